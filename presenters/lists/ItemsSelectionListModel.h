// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selection-grid family: tiles that each open a further selection or a final list (the
// browse categories and genres of a streaming service, the countries, languages and genres of
// the radio directory). The concrete classes supply the tiles and what each opens; the family
// keeps them, pages them, draws them through the grid port and writes the remote page.
// Main thread.

#include "controller/lists/ListModel.h"
#include "foundation/records/NavItem.h"
#include "presenters/lists/SelectionItem.h"
#include "presenters/lists/ports/GridViewPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

class ListViewFactory;

// The picture a selection tile without an image gets: for the radio selection (content kind
// 7) the location picture in category 2, the language picture in category 3, none otherwise;
// the missing cover for every other kind. Any thread.
TilePlaceholder selectionPlaceholder(int contentKind, int radioCategory);

class ItemsSelectionListModel : public ListModel {
public:
    using ListModel::ListModel;
    ~ItemsSelectionListModel() override;

    bool isEmpty() const override { return items.empty(); }
    void setItemSize(bool liveResizing, double size) override;
    // One load at a time; a reload asked meanwhile runs after it.
    void reload(bool restoreScroll) override;
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void reloadView(std::size_t index, bool singleItem) override;
    // The first tile in view; 100000 when none is, 0 without a view.
    std::size_t firstVisibleItem() const override;
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // Tiles cannot be selected.
    bool hasSelection() const override { return false; }
    bool canSelectPrevious() const override { return false; }
    bool canSelectNext() const override { return false; }
    void selectNext() override {}
    void selectPrevious() override {}
    std::vector<std::size_t> selectedIndexes() const override { return {}; }
    void setSelectedIndexes(const std::vector<std::size_t>&) override {}
    void loadMoreIfNeeded(bool flag) override;
    void createView() override;
    void destroyView() override;

    // Family operations, in their order.
    // Starts fetching the image of a tile; ends, on the main thread, in setItemImage.
    virtual void loadItemImage(std::size_t index) = 0;
    // The page kind the tile's navigation item opens.
    virtual Data::NavViewType itemViewType(const SelectionItem& item) const = 0;
    // When set, the integerId of every tile's navigation item; else each tile's contentKinds.
    virtual std::optional<int> navigationIntegerId() const = 0;
    virtual void openItem(std::size_t index) = 0;
    // Fills items, totalItems and requestedCount, then answers once (any thread).
    virtual void fetchItems(std::function<void(bool)> done) = 0;
    virtual void fetchNextPage(std::function<void(bool)> done) { done(false); }
    // The radio category shown (radio selection only): chooses the tiles' placeholder.
    virtual int radioCategory() const { return 0; }

    // The tiles from `from` to the last are new.
    void insertItems(std::size_t from);
    // Shows an image (or, for no bytes, the asset or placeholder) on a tile in view.
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& imageBytes);
    // The last tile in view; 0 when none is or without a view.
    std::size_t lastVisibleItemIndex() const;
    // The navigation item that tile `index` opens.
    Data::NavItem navigationItem(const SelectionItem& item, std::optional<int> integerId) const;

    std::vector<SelectionItem> items;
    std::int64_t requestedCount = 0;
    std::int64_t totalItems = 0;
    bool navigationOption = false;
    std::shared_ptr<ListViewFactory> viewFactory;

private:
    void m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply);
};

}  // namespace Corvelane::Controller
