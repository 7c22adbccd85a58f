#pragma once
// The section that shows one PDF document (an album booklet) instead of a list: no items, no
// selection, nothing to page through for a remote client. The document view itself belongs
// to the window. Main thread.

#include "controller/lists/ListModel.h"

#include <string>

namespace Corvelane::Controller {

class PdfViewListModel final : public ListModel {
public:
    static constexpr int kContentKind = 1;

    // `bookletLocation` is a file or web address.
    PdfViewListModel(AppController* appController, ListModelMode mode, std::string bookletLocation)
        : ListModel(appController, mode), bookletLocation(std::move(bookletLocation))
    {
    }

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    // Never "empty": the empty-list message must not cover a booklet.
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return false; }
    // Redraws the document and, when asked, tells the page the load is done (with items).
    void reload(bool notify) override;
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    std::size_t firstVisibleItem() const override { return 0; }
    // A booklet has no item page: the reply is the empty text.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    bool hasSelection() const override { return false; }
    bool canSelectPrevious() const override { return false; }
    bool canSelectNext() const override { return false; }
    void selectNext() override {}
    void selectPrevious() override {}
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}

    const std::string bookletLocation;
};

}  // namespace Corvelane::Controller
