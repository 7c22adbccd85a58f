// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A grid view that draws nothing: the test says which tiles are in view and reads where the
// model inserted a next page. Made for every model by its factory.

#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Testing {

struct StillGridView final : Controller::GridViewPort {
    void detach() override {}
    void reloadAll() override {}
    void reloadItem(std::size_t) override {}
    void insertItems(std::size_t from) override { inserted.push_back(from); }
    std::vector<std::size_t> visibleItemIndexes() const override { return visible; }
    void scrollTo(std::size_t, bool) override {}
    bool viewAppeared() const override { return true; }
    void setViewAppeared(bool) override {}
    bool isLoaded() const override { return true; }
    void setNeedToReload(bool) override {}
    void updateCellSize(int) override {}
    void setLiveResizing(bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    void setItemImage(std::size_t, const std::vector<std::uint8_t>&, Controller::TilePlaceholder) override {}
    void setItemAsset(std::size_t, const std::string&) override {}

    std::vector<std::size_t> visible;
    std::vector<std::size_t> inserted;
};

struct StillGridFactory final : Controller::ListViewFactory {
    std::shared_ptr<Controller::GridViewPort> makeGridView(Controller::ListModel&) override { return grid; }
    std::shared_ptr<Controller::TableViewPort> makeTableView(Controller::ListModel&) override { return nullptr; }
    std::shared_ptr<StillGridView> grid = std::make_shared<StillGridView>();
};

}  // namespace Corvelane::Testing
