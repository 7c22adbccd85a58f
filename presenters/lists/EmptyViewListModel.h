#pragma once
// The model of a section that lists nothing: every question gets "nothing here" at once,
// without the library or a view.

#include "presenters/lists/ListModel.h"

namespace Corvelane::Controller {

class EmptyViewListModel final : public ListModel {
public:
    static constexpr int kContentKind = 0;

    int contentKind() const override { return kContentKind; }
    double itemHeight() const override { return 25.0; }
    bool isComplete() const override { return false; }
    bool isEmpty() const override { return false; }
    void reload() override {}
    void updatePlayingItem() override {}
    void buildMoreMenu() override {}
    std::size_t firstVisibleItem() const override { return 0; }
    void writePageJson(std::size_t first, std::size_t count, PageCompletion completion) override;
    bool hasSelection() const override { return false; }
    bool canSelectPrevious() const override { return false; }
    bool canSelectNext() const override { return false; }
    void selectNext() override {}
    void selectPrevious() override {}
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}
};

}  // namespace Corvelane::Controller
