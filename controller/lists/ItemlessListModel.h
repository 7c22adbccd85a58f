// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list model without items of its own (a settings page, a document, an analysis page, the
// search page's own header model): nothing to select, no playing item, no menu.

#include "controller/lists/ListModel.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

class ItemlessListModel : public ListModel {
public:
    using ListModel::ListModel;

    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    std::size_t firstVisibleItem() const override { return 0; }
    bool hasSelection() const override { return false; }
    bool canSelectPrevious() const override { return false; }
    bool canSelectNext() const override { return false; }
    void selectNext() override {}
    void selectPrevious() override {}
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}
};

}  // namespace Corvelane::Controller
