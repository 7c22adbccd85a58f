// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ArtistsListModel.h"

#include "presenters/lists/IndexLetters.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/text/TextFolding.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PageJson.h"
#include "controller/app/AppController.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {


// Runs the loading, paging and output shared by the artist lists, while the derived classes supply
// the tiles through fetchItems and fetchNextPage. A reload fills items and totalCount, then
// refreshes the grid, restores the scroll position when asked and computes the index letters.
// Further tiles are fetched when the last one held comes into view, or when a requested JSON page
// needs them. Portraits and pages arrive later, so their callbacks hold the model weakly and check
// its state again before using it.
void writeArtistJson(const ArtistItem& item, Data::JsonWriter& writer)
{
    using Data::writeJsonKey;
    using Data::writeJsonText;
    writer.StartObject();
    writeJsonKey(writer, "objectSource");
    writeJsonText(writer, Data::objectSourceName(item.objectSource));
    writeJsonKey(writer, "objectSourceIntId");
    writer.Int(static_cast<int>(item.objectSource));
    // The key tells the reader which kind of id it has: streamingId comes with a service,
    // artist_id is a library row.
    if (item.service) {
        writeJsonKey(writer, "service");
        writeJsonText(writer, Streaming::serviceWord(*item.service));
        writeJsonKey(writer, "streamingId");
        writer.Int64(item.id);
    } else {
        writeJsonKey(writer, "artist_id");
        writer.Int64(item.id);
    }
    writeJsonKey(writer, "name");
    writeJsonText(writer, item.name);
    if (!item.imageUri.empty()) {
        writeJsonKey(writer, "imageUri");
        writeJsonText(writer, item.imageUri);
    }
    writeJsonKey(writer, "favorite");
    // The date doubles as the favourite mark: a tile without one is written as not a favourite.
    writer.Bool(item.favoritedDate.has_value());
    writer.EndObject();
}

ArtistsListModel::~ArtistsListModel()
{
    destroyModelView(*this);
}

void ArtistsListModel::setItemSize(bool liveResizing, double size)
{
    auto* grid = gridOf(*this);
    // Without a grid the new size is not kept either.
    if (!grid) return;
    itemSize = size;
    grid->setLiveResizing(liveResizing);
    grid->updateCellSize(2);
}

void ArtistsListModel::startLoading()
{
    // Must be set before reload is called: reload sends an unstarted list back here, and the two
    // would otherwise call each other without end.
    m_started = true;
    reload(true);
}

void ArtistsListModel::reload(bool restoreScroll)
{
    // A reload that comes before the first load becomes that first load, scroll restoring
    // included, whatever was passed. The call is virtual, so a derived class also gets to attach
    // its library listener.
    if (!m_started) return startLoading();
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith([this](std::function<void(bool)> done) { fetchItems(std::move(done)); },
                 [weak, restoreScroll](bool) {
                     auto self = std::static_pointer_cast<ArtistsListModel>(weak.lock());
                     if (!self) return;
                     // An empty list whose content is not available stops here, leaving the grid,
                     // the scroll position and the letters untouched.
                     if (self->totalCount == 0 && !self->checkContentAvailable()) return;
                     self->reloadView(0, false);
                     // The grid has to know the new tiles before a position among them can be
                     // restored. Later reloads that pass false do not report an initial load
                     // again.
                     if (restoreScroll) {
                         self->restoreScrollPosition();
                         self->onInitialLoadDone(!self->items.empty());
                     }
                     self->computeIndexLetters();
                 });
}

void ArtistsListModel::computeIndexLetters()
{
    indexLetters.clear();
    // Letters need more than 50 artists, so 50 give none and 51 may. They also need every tile
    // held, since letters from the first pages alone would miss the rest of the list. The old
    // letters are cleared first and do not outlive a list that no longer qualifies.
    if (totalCount <= 50 || items.size() < totalCount || !showsIndexLetters()) return;
    // The same letters as every other list: digits, non-Latin initials and empty names each
    // keep their own, and a letter met again later is not given twice.
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(item.sortName);
    indexLetters = indexLettersOfTexts(texts);
}

void ArtistsListModel::reloadView(std::size_t index, bool singleItem)
{
    auto* grid = gridOf(*this);
    if (!grid) return;
    // The whole section disappears while there are no tiles and comes back with the first one.
    if (auto section = view->section.lock()) section->setHidden(items.empty());
    if (singleItem) grid->reloadItem(index);
    else grid->reloadAll();
}

std::size_t ArtistsListModel::firstVisibleItem() const
{
    auto* grid = gridOf(*this);
    if (!grid) return 0;
    const auto visible = grid->visibleItemIndexes();
    // Takes the smallest index rather than the first, so the grid may report its visible tiles in
    // any order. The 0 for nothing in view looks the same as the first tile; a caller that cares
    // has to ask the grid itself.
    return visible.empty() ? 0 : *std::min_element(visible.begin(), visible.end());
}

std::size_t ArtistsListModel::lastVisibleItemIndex() const
{
    auto* grid = gridOf(*this);
    if (!grid) return 0;
    const auto visible = grid->visibleItemIndexes();
    return visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
}

void ArtistsListModel::loadMoreIfNeeded(bool flag)
{
    if (mode != ListModelMode::App || items.empty() || loading || !gridOf(*this)) return;
    const std::size_t held = items.size();
    // Loads only when the last tile held is in view and the list has more: with 60 held of 200,
    // tile 59 must be visible.
    if (lastVisibleItemIndex() + 1 != held || held >= totalCount) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchNextPageWith([this](std::function<void(bool)> done) { fetchNextPage(std::move(done)); },
                        [weak, held, flag](bool ok) {
                            auto self = std::static_pointer_cast<ArtistsListModel>(weak.lock());
                            if (!self || !ok) return;
                            // The count held before the fetch is the index of the first new tile,
                            // so the grid adds the new ones without redrawing the others.
                            if (auto* grid = gridOf(*self)) grid->insertItems(held);
                            // Checks again after each page, so a window taller than one page keeps
                            // filling until its last tile is out of view, the list is complete or
                            // a page fails.
                            Dispatch::runOnMain([weak, flag] {
                                if (auto alive = weak.lock()) alive->loadMoreIfNeeded(flag);
                            });
                        });
}

namespace {

// Where an artist's portrait is read: the library's picture of the artist, or the streaming
// artist's own address (empty when it has none).
std::string portraitAddress(const ArtistItem& item)
{
    if (item.service) return item.imageUri;
    return "localdb://artistimage/" + std::to_string(item.id);
}

}  // namespace

void ArtistsListModel::configureGridItem(std::size_t index)
{
    auto* grid = gridOf(*this);
    if (mode != ListModelMode::App || !grid || index >= items.size()) return;
    const ArtistItem& artist = items[index];
    const std::string address = portraitAddress(artist);
    // Only a streaming artist can lack an address. The tile gets its placeholder at once and
    // nothing is fetched.
    if (address.empty()) return grid->setItemImage(index, {}, TilePlaceholder::missingCover);
    if (!pictureFetch) pictureFetch = appTilePictureFetch(appController);
    // Made with the first portrait needed, so a list that shows none creates no cache.
    if (!m_portraits) m_portraits = makeTilePictureCache(appController ? appController->libraryDatabase : nullptr);
    // Cached by artist and size; the answer names the artist it is for, so a tile given to
    // another artist meanwhile keeps its own.
    const std::string key = (artist.service ? std::string(Streaming::serviceWord(*artist.service)) : std::string("library")) +
                            ":" + std::to_string(artist.id) + " " + std::to_string(kPortraitPixels);
    std::weak_ptr<ListModel> weak = weak_from_this();
    requestTilePicture(
        m_portraits, index, key,
        [fetch = pictureFetch, address](Data::ImageDataCallback done) { fetch(address, kPortraitPixels, std::move(done)); },
        [weak, id = artist.id, service = artist.service](std::size_t tile, const Data::ImageBytes& bytes) {
            auto self = std::static_pointer_cast<ArtistsListModel>(weak.lock());
            // A reload may have shortened the list while the picture was on its way, so the index
            // is checked before it is used.
            if (!self || tile >= self->items.size()) return;
            const ArtistItem& shown = self->items[tile];
            auto* shownGrid = gridOf(*self);
            // Both parts are compared, since a library artist and a streaming artist may carry the
            // same number.
            if (shown.id != id || shown.service != service || !shownGrid) return;
            if (bytes && !bytes->empty()) shownGrid->setItemImage(tile, *bytes, TilePlaceholder::none);
            else shownGrid->setItemImage(tile, {}, TilePlaceholder::missingCover);
        });
}

void ArtistsListModel::openArtist(std::int64_t id, std::optional<Streaming::Service> service, const std::string& name)
{
    if (!navigate) return;
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = name;
    item.viewType = Data::NavViewType::artistDetails;
    item.service = service;
    // Holds a library row or the service's artist number; the service set beside it tells which.
    item.integerId = id;
    navigate(item);
}

void ArtistsListModel::createView()
{
    createGridView(*this, viewFactory.get());
}

void ArtistsListModel::destroyView()
{
    destroyModelView(*this);
}

void ArtistsListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    // A reset answers from the emptied list with a total of 0, neither waiting for a load nor
    // fetching a page.
    if (reset) {
        items.clear();
        totalCount = 0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    if (reset) return m_writePage(offset, limit, reply);
    // Gets the held and total counts to decide whether the page can be written now or needs
    // another fetch. The callbacks receive the base type and cast back, which holds because this
    // object is the model they are given.
    m_writePageOrFetchNext(
        offset, limit, static_cast<std::int64_t>(items.size()), static_cast<std::int64_t>(totalCount), reply,
        [](const ListModel& model) { return static_cast<const ArtistsListModel&>(model).items.size(); },
        [this](std::function<void(bool)> done) { fetchNextPage(std::move(done)); },
        [](ListModel& model, std::size_t from, std::size_t count, const PageReply& answer) {
            static_cast<ArtistsListModel&>(model).m_writePage(from, count, answer);
        });
}

void ArtistsListModel::m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    using Data::writeJsonKey;
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    // Opens the JSON object that the last EndObject below closes.
    writeTileGridPageHead(writer, *this, "artist", totalCount, offset, limit);
    writeJsonKey(writer, "initialFirstVisibleItemIndex");
    writer.Uint64(savedFirstVisibleItem());
    writeJsonKey(writer, "items");
    writer.StartArray();
    // Subtracting the offset instead of adding the limit keeps a very large limit from wrapping
    // round. With 60 artists, offset 50 and limit 25, artists 50 to 59 are written; an offset past
    // the end gives an empty array.
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) writeArtistJson(items[i], writer);
    writer.EndArray();
    // The letters were computed over the whole list, not this page, and go out with every page
    // while there are any.
    if (!indexLetters.empty()) {
        writeJsonKey(writer, "indexLetters");
        writer.StartArray();
        for (const auto& letter : indexLetters) {
            writer.StartObject();
            writeJsonKey(writer, "letter");
            Data::writeJsonText(writer, letter.letter);
            writeJsonKey(writer, "index");
            writer.Int64(letter.index);
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.EndObject();
    // The reply gets its own copy of the text, since the buffer ends with this method.
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

}  // namespace Corvelane::Controller
