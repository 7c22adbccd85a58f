// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table view that draws nothing: it keeps what the page told it of its own scrolling. Made
// for every model by its factory, each model a table of its own.

#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"

#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Testing {

struct StillTableView final : Controller::TableViewPort {
    void detach() override {}
    void reloadAll() override {}
    void reloadRow(std::size_t) override {}
    std::optional<std::size_t> firstVisibleRow() const override { return std::nullopt; }
    void scrollTo(std::size_t, bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    void setScrollFrozen(bool frozen) override { frozenTold.push_back(frozen); }

    std::vector<bool> frozenTold;
};

struct StillTableFactory final : Controller::ListViewFactory {
    std::shared_ptr<Controller::GridViewPort> makeGridView(Controller::ListModel&) override { return nullptr; }
    std::shared_ptr<Controller::TableViewPort> makeTableView(Controller::ListModel&) override
    {
        tables.push_back(std::make_shared<StillTableView>());
        return tables.back();
    }
    std::vector<std::shared_ptr<StillTableView>> tables;
};

}  // namespace Corvelane::Testing
