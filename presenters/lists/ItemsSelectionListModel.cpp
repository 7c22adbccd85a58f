// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ItemsSelectionListModel.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/records/NavItemJson.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <chrono>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Holds a grid of selection tiles and passes each change on to the grid port, where one is
// attached. A load or a next page fills items through the concrete class's fetch; the completion
// then updates the grid and posts another check for more tiles to the main thread. The remote page
// is written from the same items, so it needs no view. Completions hold the model weakly and do
// nothing once it is gone.
constexpr std::size_t kNoVisibleTile = 100000;
constexpr std::string_view kAssetPrefix = "localasset://";

}  // namespace

TilePlaceholder selectionPlaceholder(int contentKind, int radioCategory)
{
    if (contentKind != 7) return TilePlaceholder::missingCover;
    if (radioCategory == 2) return TilePlaceholder::radioLocation;
    if (radioCategory == 3) return TilePlaceholder::radioLanguage;
    return TilePlaceholder::none;
}

ItemsSelectionListModel::~ItemsSelectionListModel()
{
    destroyModelView(*this);
}

void ItemsSelectionListModel::setItemSize(bool liveResizing, double size)
{
    auto* grid = gridOf(*this);
    if (!grid) return;
    itemSize = size;
    grid->setLiveResizing(liveResizing);
    grid->updateCellSize(2);
}

void ItemsSelectionListModel::reload(bool restoreScroll)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The fetch is handed over rather than called, so that the base can hold a second reload back
    // until this one has answered.
    m_reloadWith([this](std::function<void(bool)> done) { fetchItems(std::move(done)); },
                 [weak, restoreScroll](bool ok) {
                     auto self = std::static_pointer_cast<ItemsSelectionListModel>(weak.lock());
                     if (!self) return;
                     // The index belonged to the tiles just replaced. This and the redraw happen
                     // after a failed load too; only the search for more tiles and the menu need a
                     // success.
                     self->playingItemIndex.reset();
                     self->reloadView(0, false);
                     if (restoreScroll) self->onInitialLoadDone(!self->items.empty());
                     if (!ok) return;
                     Dispatch::runOnMain([weak, restoreScroll] {
                         auto alive = weak.lock();
                         if (!alive) return;
                         alive->loadMoreIfNeeded(restoreScroll);
                         alive->buildMoreMenu();
                     });
                 });
}

void ItemsSelectionListModel::reloadView(std::size_t index, bool singleItem)
{
    auto* grid = gridOf(*this);
    if (!grid) return;
    // Done before the single-tile return, so the section's visibility follows items on every path.
    if (auto section = view->section.lock()) section->setHidden(items.empty());
    if (singleItem) return grid->reloadItem(index);
    if (grid->viewAppeared()) {
        grid->updateCellSize(2);
        // The posted reload looks the grid up again, since the model or its view may be gone by
        // the time it runs.
        std::weak_ptr<ListModel> weak = weak_from_this();
        Dispatch::runOnMain([weak] {
            auto self = weak.lock();
            if (auto* alive = self ? gridOf(*self) : nullptr) alive->reloadAll();
        });
        return;
    }
    // The grid is not on screen yet: try again shortly, once it has been loaded.
    grid->setNeedToReload(true);
    reloadGridOnceLoaded(*this, index);
}

std::size_t ItemsSelectionListModel::firstVisibleItem() const
{
    auto* grid = gridOf(*this);
    if (!grid) return 0;
    const auto visible = grid->visibleItemIndexes();
    // The smallest index is searched for because the port's order is not relied on.
    return visible.empty() ? kNoVisibleTile : *std::min_element(visible.begin(), visible.end());
}

std::size_t ItemsSelectionListModel::lastVisibleItemIndex() const
{
    auto* grid = gridOf(*this);
    if (!grid) return 0;
    const auto visible = grid->visibleItemIndexes();
    return visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
}

void ItemsSelectionListModel::loadMoreIfNeeded(bool flag)
{
    if (mode != ListModelMode::App || items.empty() || loading || !gridOf(*this)) return;
    const std::size_t held = items.size();
    const auto last = static_cast<std::int64_t>(lastVisibleItemIndex());
    // Goes on only when the last tile held is in view, the total is not reached and the tiles
    // asked for so far are all in. With 50 held, 50 requested and 120 in total, last must be 49:
    // 48 fails the first test. Signed arithmetic keeps totalItems - 1 at -1 when the total is 0.
    if (last + 1 != static_cast<std::int64_t>(held) || last >= totalItems - 1 || last < requestedCount - 1) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchNextPageWith([this](std::function<void(bool)> done) { fetchNextPage(std::move(done)); },
                        [weak, held, flag](bool ok) {
                            auto self = std::static_pointer_cast<ItemsSelectionListModel>(weak.lock());
                            if (!self || !ok) return;
                            // held was taken before the fetch, so it is the index of the first new
                            // tile.
                            self->insertItems(held);
                            // Checks again, as one page may not fill the view; a failed fetch or a
                            // failed test above ends the chain.
                            Dispatch::runOnMain([weak, flag] {
                                if (auto alive = weak.lock()) alive->loadMoreIfNeeded(flag);
                            });
                        });
}

void ItemsSelectionListModel::createView()
{
    createGridView(*this, viewFactory.get());
}

void ItemsSelectionListModel::destroyView()
{
    destroyModelView(*this);
}

void ItemsSelectionListModel::insertItems(std::size_t from)
{
    if (auto* grid = gridOf(*this)) grid->insertItems(from);
}

void ItemsSelectionListModel::setItemImage(std::size_t index, const std::vector<std::uint8_t>& imageBytes)
{
    auto* grid = gridOf(*this);
    // An image can arrive after items was cleared or refilled, so its index is checked here.
    if (!grid || index >= items.size()) return;
    const std::string& uri = items[index].imageUri;
    if (uri.compare(0, kAssetPrefix.size(), kAssetPrefix) == 0) grid->setItemAsset(index, uri.substr(kAssetPrefix.size()));
    if (!imageBytes.empty()) return grid->setItemImage(index, imageBytes, TilePlaceholder::none);
    grid->setItemImage(index, {}, selectionPlaceholder(contentKind(), radioCategory()));
}

Data::NavItem ItemsSelectionListModel::navigationItem(const SelectionItem& item, std::optional<int> integerId) const
{
    Data::NavItem nav;
    nav.isChildOfPrevnavItem = true;
    nav.name = item.name;
    nav.viewType = itemViewType(item);
    nav.service = item.service;
    // Presence decides, not value: an integerId of 0 still replaces contentKinds.
    nav.integerId = integerId ? *integerId : item.contentKinds;
    nav.stringId = item.id;
    nav.option = navigationOption;
    return nav;
}

void ItemsSelectionListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        totalItems = 0;
        items.clear();
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    // After a reset the page is answered at once, with no tiles and a total of 0, and no fetch is
    // started.
    if (reset) return m_writePage(offset, limit, reply);
    m_writePageOrFetchNext(
        offset, limit, requestedCount, totalItems, reply,
        [](const ListModel& model) { return static_cast<const ItemsSelectionListModel&>(model).items.size(); },
        [this](std::function<void(bool)> done) { fetchNextPage(std::move(done)); },
        [](ListModel& model, std::size_t from, std::size_t count, const PageReply& answer) {
            static_cast<ItemsSelectionListModel&>(model).m_writePage(from, count, answer);
        });
}

void ItemsSelectionListModel::m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    using Data::writeJsonKey;
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writeTileGridPageHead(writer, *this, "selectionItem",
                          static_cast<std::size_t>(std::max<std::int64_t>(totalItems, 0)), offset, limit);
    writeJsonKey(writer, "items");
    writer.StartArray();
    const auto integerId = navigationIntegerId();
    // Subtracting offset avoids the overflow offset + limit could have with a very large limit.
    // With 50 items, offset 40 and limit 20 give tiles 40 to 49; an offset past the end gives an
    // empty array.
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) {
        writer.StartObject();
        writeJsonKey(writer, "item");
        writeSelectionItemJson(items[i], writer);
        writeJsonKey(writer, "navigationItem");
        Data::navItemToJson(navigationItem(items[i], integerId), writer);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace Corvelane::Controller
