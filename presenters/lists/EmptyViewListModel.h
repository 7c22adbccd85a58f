// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model of a section that lists nothing: every question gets "nothing here" at once,
// without the library or a view.

#include "controller/lists/ListModel.h"

#include <string>

namespace Corvelane::Controller {

class EmptyViewListModel final : public ListModel {
public:
    static constexpr int kContentKind = 0;

    EmptyViewListModel(AppController* appController, ListModelMode mode) : ListModel(appController, mode) {}

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isEmpty() const override { return false; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // Nothing to select: an empty selection stays empty.
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}

    // The text a view shows in place of a list: the section's text id. It never changes, so
    // a view has nothing to reload.
    std::string message;
};

}  // namespace Corvelane::Controller
