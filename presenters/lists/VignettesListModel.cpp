// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/VignettesListModel.h"

#include "controller/actions/TrackActions.h"
#include "controller/analysis/CoverMosaic.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/IndexLetters.h"
#include "presenters/lists/MoreMenus.h"
#include "presenters/lists/PageJson.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <mutex>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

namespace {

// Good enough for a tile, a third the size of a lossless picture.
constexpr int kMosaicJpegQuality = 85;

// The grid's list of visible places is not assumed to be sorted, hence the search for the largest.
// Nothing visible gives 0, the same as the first tile.
std::size_t highestVisible(const std::vector<std::size_t>& visible)
{
    return visible.empty() ? 0 : *std::max_element(visible.begin(), visible.end());
}

}  // namespace

// `playable` is part of the key, so a tile whose device has gone away no longer equals its earlier
// copy. The title and the object source are not compared; playingTileIndex adds the source itself.
bool sameListItemKey(const VignetteItem& a, const VignetteItem& b)
{
    return a.service == b.service && a.albumId == b.albumId && a.streamingId == b.streamingId &&
           a.isItunes == b.isItunes && a.isPlaylist == b.isPlaylist && a.playable == b.playable;
}

// Looks for the playing tile in two passes: first the tile the queue was started from, then, if
// there is none or it is not in this list, the first tile that the track's own album or playlist
// ids point to.
std::optional<std::size_t> playingTileIndex(const std::vector<VignetteItem>& items, const Data::Track& track,
                                            const VignetteItem* source)
{
    if (source) {
        const auto started = std::find_if(items.begin(), items.end(),
                                          [source](const VignetteItem& item) {
                                              // A station and a feed may share their directory id.
                                              return sameListItemKey(item, *source) &&
                                                     item.objectSource == source->objectSource;
                                          });
        if (started != items.end()) return static_cast<std::size_t>(started - items.begin());
    }
    // An album id is trusted as a library row only for these two track types; for other tracks the
    // library branch below matches nothing.
    const bool inLibrary = track.type == Data::TrackType::libraryTrack || track.type == Data::TrackType::libraryReference;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const VignetteItem& item = items[index];
        if (item.isPlaylist) {
            // The tile's service has to be set before the two are compared, as two empty optionals
            // are equal. The test for an empty playlist id likewise keeps a track without one from
            // matching a tile without one.
            if (item.service && item.service == track.service && !track.parentPlaylistId.empty() &&
                track.parentPlaylistId == item.streamingId)
                return index;
        } else if (item.service) {
            // The album's streaming id comes from the track's cached album, so a track without
            // that cache cannot mark an album tile of a service.
            if (item.service == track.service && track.albumCache && !item.streamingId.empty() &&
                track.albumCache->parentDeviceOrStreamingId == item.streamingId)
                return index;
        } else if (item.objectSource == Data::ObjectSource::library && !item.isItunes) {
            // iTunes tiles, radios and podcasts without a service match nothing in this pass; they
            // can be marked only through `source` above.
            if (inLibrary && track.album_id && *track.album_id == item.albumId) return index;
        }
    }
    return std::nullopt;
}

// The class name is written out because a virtual call in a destructor does not reach a derived
// class anyway: a subclass with more to tear down has to do it in its own destructor.
VignettesListModel::~VignettesListModel()
{
    if (view) VignettesListModel::destroyView();
}

void VignettesListModel::setItemSize(bool liveResizing, double size)
{
    if (!view || !view->grid) return;
    // The size is stored before the grid recomputes its cells, since configureItemView derives the
    // pixel size of covers from it. Without a grid the new size is not kept.
    itemSize = size;
    view->grid->setLiveResizing(liveResizing);
    view->grid->updateCellSize(2);
}

// An iTunes queue, an empty queue and no queue at all end alike: `current` stays unset and the
// mark is taken away. `source` is held here as a shared pointer so that the raw pointer passed on
// stays valid during the search.
void VignettesListModel::updatePlayingItem(std::optional<bool>)
{
    const std::shared_ptr<PlayQueue> queue = playQueue ? playQueue() : nullptr;
    std::optional<Data::Track> current;
    std::shared_ptr<const VignetteItem> source;
    if (queue && !queue->isITunesQueue()) {
        current = queue->playingTrack();
        source = queue->playingSource();
    }
    m_markPlaying(current ? playingTileIndex(items, *current, source.get()) : std::nullopt);
}

void VignettesListModel::setPlaybackState(int state)
{
    ListModel::setPlaybackState(state);
    // The stored index may be older than the tiles, so it is checked against the present count
    // before the grid is told.
    if (view && view->grid && playingItemIndex && *playingItemIndex < items.size())
        view->grid->setItemPlaying(*playingItemIndex, true, !paused);
}

// Moves the mark from the old tile to the new one. The old tile is cleared only if the index
// differs, so marking the same tile again just refreshes its paused state.
void VignettesListModel::m_markPlaying(std::optional<std::size_t> index)
{
    GridViewPort* grid = view ? view->grid.get() : nullptr;
    if (grid && playingItemIndex && *playingItemIndex < items.size() && playingItemIndex != index)
        grid->setItemPlaying(*playingItemIndex, false, false);
    // The index is kept even without a grid, so a later change of playback state can still find
    // the tile once a view exists.
    playingItemIndex = index;
    if (grid && index && *index < items.size()) grid->setItemPlaying(*index, true, !paused);
}

void VignettesListModel::startLoading()
{
    // The flag has to be set before the call: reload sends a model that has not started back here,
    // and the two would call each other without end.
    m_started = true;
    reload(true);
}

void VignettesListModel::reload(bool restoreScroll)
{
    // A first reload becomes a start, which restores the scroll place whatever `restoreScroll`
    // says.
    if (!m_started) return startLoading();
    if (!loading) fetchInProgress = true;
    // A reload asked while another runs is folded into that one: the place to restore is kept
    // for the next load that brings tiles (the window's first page loads before the library
    // has its tiles, and reloads as they come).
    if (restoreScroll) m_restoreOwed = true;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_reloadWith([this](std::function<void(bool)> done) { fetchItems(m_lettersThen(std::move(done))); },
                 [weak, restoreScroll](bool) {
                     auto self = std::static_pointer_cast<VignettesListModel>(weak.lock());
                     if (!self) return;
                     // An empty list whose source is missing keeps what the grid showed.
                     if (self->totalItems == 0 && !self->checkContentAvailable()) return;
                     // The order matters. The selection and the playing index are moved to the new
                     // tiles first, then the grid is redrawn, and only after that is it scrolled,
                     // when it knows the tiles to scroll to.
                     self->m_followSelectedTiles();
                     self->updatePlayingItem(std::nullopt);
                     self->reloadView(0, false);
                     if (self->m_restoreOwed && !self->items.empty()) {
                         self->m_restoreOwed = false;
                         self->restoreScrollPosition();
                     }
                     // A plain reload may pay an owed scroll restore above, but only a load that
                     // was itself asked to restore reports the initial load as done.
                     if (!restoreScroll) return;
                     self->onInitialLoadDone(!self->items.empty());
                 });
}

// Holds copies of the naming fields, not a pointer to the tile, because the tile list is replaced
// on a reload while the selection has to outlive it.
VignettesListModel::TileIdentity::TileIdentity(const VignetteItem& tile)
    : service(tile.service), isPlaylist(tile.isPlaylist), isItunes(tile.isItunes), albumId(tile.albumId),
      objectSource(tile.objectSource), streamingId(tile.streamingId), groupPredValue(tile.groupPredValue)
{
    // A renamed album is the same album: the title names only a tile nothing else names.
    if (albumId == 0 && streamingId.empty() && groupPredValue.empty()) title = tile.title;
}

// An empty stored title means the ids decide alone: album 42 renamed from "A" to "B" is still the
// selected one. `playable` is left out on purpose of the comparison's result: an album whose
// device goes away stays selected.
bool VignettesListModel::TileIdentity::names(const VignetteItem& tile) const
{
    return tile.albumId == albumId && tile.service == service && tile.isPlaylist == isPlaylist &&
           tile.isItunes == isItunes && tile.objectSource == objectSource && tile.streamingId == streamingId &&
           tile.groupPredValue == groupPredValue && (title.empty() || tile.title == title);
}

void VignettesListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    ListModel::setSelectedIndexes(indexes);
    // The identities are taken from `m_selection` as the base class left it, one entry per place
    // and in the same order. A place beyond the tiles gets an empty entry, so the two lists keep
    // equal length, which selectedIndexes relies on.
    m_selectedTiles.clear();
    m_selectedTiles.reserve(m_selection.size());
    const auto& tiles = items.values();
    for (const std::size_t index : m_selection)
        m_selectedTiles.push_back(index < tiles.size() ? std::optional<TileIdentity>(tiles[index]) : std::nullopt);
}

// Finds where the selected tiles are now, without changing the stored selection. With places 2 and
// 5 stored, the tile of 2 now at 7 and the tile of 5 gone, the answer is 7 alone.
std::vector<std::size_t> VignettesListModel::selectedIndexes() const
{
    // A family that set the places itself keeps them as they are.
    if (m_selectedTiles.size() != m_selection.size()) return m_selection;
    const auto& tiles = items.values();
    std::vector<std::size_t> found;
    found.reserve(m_selection.size());
    for (std::size_t at = 0; at < m_selection.size(); ++at) {
        const std::size_t index = m_selection[at];
        const auto& tile = m_selectedTiles[at];
        // Still in its place, as it is but between a reload's tiles and the end of that reload.
        if (!tile || (index < tiles.size() && tile->names(tiles[index]))) {
            found.push_back(index);
            continue;
        }
        // The search starts at the front, so of several tiles with the same identity the first one
        // is taken.
        const auto moved = std::find_if(tiles.begin(), tiles.end(), [&](const VignetteItem& now) { return tile->names(now); });
        if (moved != tiles.end()) found.push_back(static_cast<std::size_t>(moved - tiles.begin()));
    }
    // Two entries may have landed on the same tile. The sort has to come first, as std::unique
    // drops only neighbours that are equal.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Makes the answer of selectedIndexes the stored selection, which also records fresh identities
// for the new places. An unchanged answer returns early, so the base class is not told of a
// selection that did not move.
void VignettesListModel::m_followSelectedTiles()
{
    if (m_selection.empty() || m_selectedTiles.size() != m_selection.size()) return;
    const auto now = selectedIndexes();
    if (now == m_selection) return;
    setSelectedIndexes(now);
}

// Wraps a fetch's completion. `done` is called in every case, also after a failed fetch or when
// the model is gone; only the letters depend on both.
std::function<void(bool)> VignettesListModel::m_lettersThen(std::function<void(bool)> done)
{
    // The letters follow every published fetch and page, in every mode, before anyone is
    // told: the last page of a paged grid is when all its tiles are held.
    std::weak_ptr<ListModel> weak = weak_from_this();
    return [weak, done = std::move(done)](bool ok) {
        if (auto self = weak.lock(); self && ok) self->computeIndexLetters();
        done(ok);
    };
}

// Brings the grid up to date in one of three ways: one tile, a reload left for when the grid
// appears, or a batch of section changes planned against what was shown last.
void VignettesListModel::reloadView(std::size_t index, bool singleItem)
{
    if (!view || !view->grid) return;
    // The library's albums grid keeps its section on a stacked page while it is empty, and so
    // does a grid filling its page whose empty list says what it would show.
    if (auto section = view->section.lock())
        section->setHidden(items.empty() && contentKind() != 10 && (emptyNote.empty() || !isStandalone));
    GridViewPort& grid = *view->grid;
    if (singleItem) {
        // An index without a place in the present sections is ignored, as the tile may have gone
        // since the reload was asked for.
        if (indexPathOf(index)) grid.reloadItem(index);
        return;
    }
    if (!grid.viewAppeared()) {
        // The grid does the whole reload once it comes on screen; one loaded but still not
        // shown is reloaded shortly all the same.
        grid.setNeedToReload(true);
        m_rememberShown();
        return reloadGridOnceLoaded(*this, index);
    }
    grid.setCollapsibleGroups(collapsibleGroups());
    grid.updateCellSize(2);
    const std::size_t shown = grid.sectionCount();
    const bool firstFill = shown == 0;
    // Stays unset when the grid has no sections or their number differs from what is shown; a
    // comparison section by section would then pair groups that do not belong together.
    std::optional<std::vector<std::size_t>> changed;
    if (!sections.empty() && shown == gridSectionCount(sections))
        changed = changedGridSections(m_shownItems, m_shownSections, items, sections);
    const GridSectionBatch batch = planGridSections(shown, sections.size(), changed);
    if (batch.full) grid.reloadAll();
    else grid.applySectionBatch(batch);
    // This has to follow changedGridSections. Recorded earlier, the new tiles would be compared
    // with themselves and no section would count as changed.
    m_rememberShown();
    if (batch.full && firstFill) m_afterFirstFill();
}

void VignettesListModel::m_afterFirstFill()
{
    // Once the first tiles are laid out: a first page that leaves the end of the grid in view
    // brings the next one, and the more menu gets its entries. The grid keeps its scroller
    // inside its own bounds, so nothing follows for it.
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The task holds a weak pointer, so a page closed within these 200 milliseconds gets neither
    // step.
    Dispatch::runOnMainAfter(std::chrono::milliseconds(200), [weak] {
        if (auto self = weak.lock()) {
            self->loadMoreIfNeeded(true);
            self->buildMoreMenu();
        }
    });
}

// Keeps the tiles and sections the grid was last given, as the base for the next comparison in
// reloadView. That comparison runs only for a grid with sections, so one without them keeps no
// copy.
void VignettesListModel::m_rememberShown()
{
    if (sections.empty()) {
        m_shownItems.clear();
        m_shownSections.clear();
        return;
    }
    // Only the tiles that changed are copied: a change to one album in a large library must
    // not copy every tile.
    if (m_shownItems.size() != items.size()) {
        // With another number of tiles the places no longer correspond, so the list is copied
        // whole. Otherwise 10,000 tiles with one change cost 10,000 comparisons but one copy.
        m_shownItems = items;
    } else {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!(m_shownItems[i] == items[i])) m_shownItems[i] = items[i];
    }
    m_shownSections = sections;
}

// With itemIndexOf this translates between the flat index, which the tiles, the selection and the
// playing mark use, and the grid's place within a section. Both go by the present `sections`, so a
// path kept across a reload may name another tile.
std::optional<GridIndexPath> VignettesListModel::indexPathOf(std::size_t index) const
{
    return gridIndexPathOf(sections, items.size(), index);
}

std::optional<std::size_t> VignettesListModel::itemIndexOf(const GridIndexPath& path) const
{
    return gridItemIndexOf(sections, items.size(), path);
}

void VignettesListModel::restoreScrollPosition()
{
    if (mode != ListModelMode::App || !view || !view->grid) return;
    // Place 0 counts as nothing to restore, since an unscrolled grid already shows it.
    const auto inside = [this](std::size_t index) { return index > 0 && index < items.size(); };
    // The given place wins over the saved one. It is tested for a positive value before the cast,
    // as a negative number would become a huge unsigned one. With 100 tiles, 0 given and 40 saved
    // the grid goes to 40; with 120 saved it stays where it is.
    std::size_t index = initialFirstVisibleItem > 0 ? static_cast<std::size_t>(initialFirstVisibleItem) : 0;
    if (!inside(index)) index = savedFirstVisibleItem();
    if (inside(index)) view->grid->scrollTo(index, false);
}

// Gives 0 also when there is no grid or nothing is visible, so 0 does not prove that the first
// tile is on screen.
std::size_t VignettesListModel::firstVisibleItem() const
{
    if (!view || !view->grid) return 0;
    const auto visible = view->grid->visibleItemIndexes();
    return visible.empty() ? 0 : *std::min_element(visible.begin(), visible.end());
}

namespace {

// The covers at `urls`, each fetched at `pixels`, composed once all have answered into one
// square picture of that size, as JPEG. A cover that cannot be had leaves its place empty.
void fetchCoverMosaic(const TilePictureFetch& fetch, const std::vector<std::string>& urls, std::uint32_t pixels,
                      Data::ImageDataCallback done)
{
    // Shared by the callbacks of all covers and freed with the last of them. `lock` guards
    // `covers` and `waiting`, as the answers may come on different threads.
    struct Gathered {
        std::mutex lock;
        std::vector<std::vector<std::uint8_t>> covers;
        std::size_t waiting = 0;
        Data::ImageDataCallback done;
    };
    auto gathered = std::make_shared<Gathered>();
    // Each cover has its slot before the first fetch, so the picture keeps the order of `urls`
    // whatever order the answers come in.
    gathered->covers.resize(urls.size());
    // The count has to be complete before the first fetch, which may answer at once. `urls` must
    // not be empty: without an answer nothing would count down and `done` would not be called.
    // configureItemView comes here with two covers or more.
    gathered->waiting = urls.size();
    gathered->done = std::move(done);
    for (std::size_t i = 0; i < urls.size(); ++i)
        fetch(urls[i], pixels, [gathered, i, pixels](bool ok, Data::ImageBytes bytes) {
            {
                std::lock_guard hold(gathered->lock);
                if (Data::isPicture(ok, bytes)) gathered->covers[i] = *bytes;
                // Counting down under the lock lets exactly one answer see zero: four covers go 3,
                // 2, 1, 0. After that no callback writes to `covers`, so the drawing reads them
                // without the lock.
                if (--gathered->waiting != 0) return;
            }
            // The last answer may come on the main thread: the drawing is done elsewhere.
            Dispatch::runAsync([gathered, pixels] {
                std::vector<std::uint8_t> jpeg;
                try {
                    jpeg = Audio::makeCoverMosaic(gathered->covers, pixels, pixels).encodeJpeg(kMosaicJpegQuality);
                } catch (const std::exception&) {
                    // An empty result stands for failure below, so a picture that cannot be drawn
                    // or encoded still answers `done`, with false and no bytes.
                    jpeg.clear();
                }
                const bool made = !jpeg.empty();
                gathered->done(made, made ? std::make_shared<const std::vector<std::uint8_t>>(std::move(jpeg)) : nullptr);
            });
        });
}

}  // namespace

// Asks for the picture of one tile: the tile gives an address, the grid's scale a pixel size, and
// the shared picture cache runs the fetch chosen here. The bytes come back later through
// m_showCover, which checks that the tile still wants them.
void VignettesListModel::configureItemView(std::size_t index)
{
    if (mode != ListModelMode::App || index >= items.size() || !view || !view->grid) return;
    const VignetteItem& item = items[index];
    const std::string address = vignetteImageAddress(item);
    if (address.empty()) return view->grid->setItemImage(index, {}, TilePlaceholder::missingCover);
    // Made on first need and then kept, so a fetch set beforehand is used as it is.
    if (!coverFetch) coverFetch = appTilePictureFetch(appController);
    if (!m_covers) {
        // The cache is built once, on the given picture library if there is one, else on the
        // application's, else on none. Later changes to either do not reach it.
        m_covers = makeTilePictureCache(pictureLibrary ? pictureLibrary
                                        : appController ? appController->libraryDatabase
                                                        : nullptr);
        if (pictureClock) m_covers->clock = pictureClock;
    }
    const std::uint32_t pixels = tilePicturePixels(itemSize, view->grid->backingScaleFactor());
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The branches below capture copies of the addresses, not the tile itself: `items` may be
    // replaced before the fetch runs, and a reference into it would dangle.
    std::function<void(Data::ImageDataCallback)> fetch;
    // A tile of covers and no picture of its own shows its one cover, or several composed at
    // its size.
    if (!item.imageId && item.imageUri.empty() && item.imageUrls.size() >= 2)
        fetch = [fetch = coverFetch, urls = item.imageUrls, pixels](Data::ImageDataCallback done) {
            fetchCoverMosaic(fetch, urls, pixels, std::move(done));
        };
    else if (!item.imageId && item.imageUri.empty() && item.imageUrls.size() == 1)
        fetch = [fetch = coverFetch, url = item.imageUrls.front(), pixels](Data::ImageDataCallback done) {
            fetch(url, pixels, std::move(done));
        };
    else
        fetch = [fetch = coverFetch, address, pixels](Data::ImageDataCallback done) { fetch(address, pixels, std::move(done)); };
    requestTilePicture(m_covers, index, address + " " + std::to_string(pixels), fetch,
                       [weak, address](std::size_t tile, const Data::ImageBytes& bytes) {
                           if (auto self = std::static_pointer_cast<VignettesListModel>(weak.lock()))
                               self->m_showCover(tile, address, bytes);
                       });
}

// `index` is the tile's place when it asked. After a reload another album may stand there, which
// comparing the addresses brings out. The size is not compared, so a cover fetched for the former
// tile size is still shown.
void VignettesListModel::m_showCover(std::size_t index, const std::string& address, const Data::ImageBytes& bytes)
{
    // A tile that shows another picture since it asked gets nothing.
    if (index >= items.size() || vignetteImageAddress(items[index]) != address || !view || !view->grid) return;
    if (bytes && !bytes->empty()) view->grid->setItemImage(index, *bytes, TilePlaceholder::none);
    else view->grid->setItemImage(index, {}, TilePlaceholder::missingCover);
}

// The functions below dereference collapsedGroupTitles only after this has returned true, which is
// what rules out a null list.
bool VignettesListModel::collapsibleGroups() const
{
    return contentKind() == 10 && collapsedGroupTitles() != nullptr;
}

// A collapsed group is remembered by its heading and not by its number, so it stays collapsed when
// groups are added or reordered. Groups with the same heading share one state.
bool VignettesListModel::isGroupCollapsed(std::size_t group) const
{
    if (!collapsibleGroups() || group >= sections.size()) return false;
    const auto& titles = *collapsedGroupTitles();
    return std::find(titles.begin(), titles.end(), sections[group].heading) != titles.end();
}

bool VignettesListModel::collapseGroup(std::size_t group, bool collapsed)
{
    if (!collapsibleGroups() || group >= sections.size()) return false;
    auto& titles = *collapsedGroupTitles();
    const auto found = std::find(titles.begin(), titles.end(), sections[group].heading);
    // Asking for the state the group already has changes nothing and returns false. Past this line
    // `found` is a valid entry whenever the group is to be expanded, so the erase below is sound.
    if (collapsed == (found != titles.end())) return false;
    if (collapsed) titles.push_back(sections[group].heading);
    else titles.erase(found);
    return true;
}

bool VignettesListModel::collapseAll(bool expand)
{
    if (!collapsibleGroups()) return false;
    auto& titles = *collapsedGroupTitles();
    // Clearing first also drops headings of groups that are no longer in the list, and it keeps a
    // heading from being added a second time.
    titles.clear();
    if (!expand)
        for (const auto& group : sections) titles.push_back(group.heading);
    return true;
}

void VignettesListModel::createView()
{
    createGridView(*this, viewFactory.get());
}

void VignettesListModel::destroyView()
{
    destroyModelView(*this);
}

// Fetches one more page if the last tile held is on screen, then asks itself again, so a tall
// window fills page by page.
void VignettesListModel::loadMoreIfNeeded(bool flag)
{
    if (mode != ListModelMode::App || items.empty() || loading || !view || !view->grid) return;
    const std::size_t held = items.size();
    const std::size_t last = highestVisible(view->grid->visibleItemIndexes());
    const auto lastTile = static_cast<std::int64_t>(last);
    // With 100 tiles held and requested out of 250, seeing tile 99 passes the tests and fetches.
    // Seeing only up to tile 80 does not, nor does a request that already covers 200. The tile is
    // compared as a signed number because `totalItems - 1` may be -1.
    if (last + 1 != held || lastTile >= totalItems - 1 || lastTile < requestedCount - 1) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchNextPageWith([this](std::function<void(bool)> done) { fetchNextPage(m_lettersThen(std::move(done))); },
                        [weak, held, flag](bool ok) {
        auto self = std::static_pointer_cast<VignettesListModel>(weak.lock());
        if (!self || !ok) return;
        if (self->canInsertNextPage() && self->view && self->view->grid) {
            // `held` was taken before the fetch, so it is the place where the new tiles begin.
            self->view->grid->insertItems(held);
            // An insert bypasses reloadView, so the base for the next comparison has to be renewed
            // here.
            self->m_rememberShown();
        } else {
            self->reloadView(0, false);
        }
        // Pages keep coming while the end of the grid stays in view.
        Dispatch::runOnMain([weak, flag] {
            // The chain ends by the tests at the top: when the last tile held is out of view, when
            // all tiles are held, or when the view is gone.
            if (auto alive = weak.lock()) alive->loadMoreIfNeeded(flag);
        });
    });
}

// Serves one page to a remote client. A reset empties the model and answers from the empty list at
// once. Otherwise the page waits for the first load, is written from the tiles held, or has the
// next page fetched first.
void VignettesListModel::writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset)
{
    if (reset) {
        items.clear();
        sections.clear();
        requestedCount = totalItems = totalTracks = 0;
        totalDuration = 0.0;
    } else if (m_deferPageUntilLoaded(m_loaded, offset, limit, reply)) {
        return;
    }
    if (reset) return m_writePage(offset, limit, reply);
    // The base class knows only ListModel, so it is given functions that cast back. The casts hold
    // because the model passed to them is this one.
    m_writePageOrFetchNext(
        offset, limit, requestedCount, totalItems, reply,
        [](const ListModel& model) { return static_cast<const VignettesListModel&>(model).items.size(); },
        [this](std::function<void(bool)> done) { fetchNextPage(m_lettersThen(std::move(done))); },
        [](ListModel& model, std::size_t from, std::size_t count, const PageReply& answer) {
            static_cast<VignettesListModel&>(model).m_writePage(from, count, answer);
        });
}

void VignettesListModel::m_writePage(std::size_t offset, std::size_t limit, const PageReply& reply)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    // The total is raised to at least 0 before the cast, as a negative count would be sent as a
    // huge one.
    writePageHead(writer, *this, showsPlaylists ? "playlist" : "album", offset, limit,
                  static_cast<std::size_t>(std::max<std::int64_t>(totalItems, 0)));
    // Written as a difference so that a very large `limit` cannot overflow `offset + limit`. With
    // 60 tiles, offset 50 and limit 25 write tiles 50 to 59; an offset past the end writes none.
    for (std::size_t i = offset; i < items.size() && i - offset < limit; ++i) writeVignetteJson(items[i], writer);
    writePageTail(writer, *this, savedFirstVisibleItem(), totalDuration, totalTracks);
    reply(std::string(buffer.GetString(), buffer.GetSize()));
}

// The waiting form of copyAsync, for callers that need the text at once. If the tracks do not
// arrive in time the text is empty.
std::string VignettesListModel::copy()
{
    std::vector<std::size_t> wanted;
    for (std::size_t index : selectedIndexes())
        if (index < items.size()) wanted.push_back(index);
    auto tracks = tracksAtHand(wanted);
    if (!tracks) return {};
    std::vector<const Data::Track*> pointers;
    // The pointers refer into `*tracks`, which therefore must not grow or go away before the
    // document is written.
    for (const auto& track : *tracks) pointers.push_back(&track);
    return writeTracksDocument(pointers);
}

// Tells two cases apart: no value means the wait ran out, an empty list means the tiles brought no
// tracks.
std::optional<std::vector<Data::Track>> VignettesListModel::tracksAtHand(const std::vector<std::size_t>& indexes,
                                                                         std::chrono::milliseconds wait)
{
    assert(Dispatch::isMainThread());
    // Filled on the main thread, where the wait below reads it.
    auto answer = std::make_shared<std::optional<std::vector<Data::Track>>>();
    // The answer is shared and not a local captured by reference, since it may arrive after the
    // wait has given up and this function has returned.
    m_collectTracks(indexes, [answer](std::vector<Data::Track> tracks) { *answer = std::move(tracks); });
    // The main queue has to keep running here: m_collectTracks delivers through it, and a plain
    // block of this thread would hold back the very answer it waits for.
    Dispatch::MainQueue::instance().runUntil([answer] { return answer->has_value(); }, wait);
    return std::move(*answer);
}

// Has no time limit, so slow tiles delay the text but do not empty it. With nothing selected
// `done` still gets a document, written from no tracks.
void VignettesListModel::copyAsync(std::function<void(std::string)> done)
{
    std::vector<std::size_t> wanted;
    for (std::size_t index : selectedIndexes())
        if (index < items.size()) wanted.push_back(index);
    m_collectTracks(wanted, [done = std::move(done)](std::vector<Data::Track> tracks) {
        std::vector<const Data::Track*> pointers;
        for (const auto& track : tracks) pointers.push_back(&track);
        done(writeTracksDocument(pointers));
    });
}

// Fetches the tracks of several tiles side by side and hands them over as one list on the main
// thread, in the order of `indexes`. For tiles 4 and 1, the tracks of 4 come first even if 1
// answers sooner.
void VignettesListModel::m_collectTracks(const std::vector<std::size_t>& indexes,
                                         std::function<void(std::vector<Data::Track>)> done)
{
    struct Collect {
        std::mutex mutex;
        std::vector<std::vector<Data::Track>> parts;
        std::size_t waiting = 0;
        std::function<void(std::vector<Data::Track>)> done;
    };
    auto collect = std::make_shared<Collect>();
    collect->done = std::move(done);
    collect->parts.resize(indexes.size());
    // Set before the loop starts, since a fetch may answer at once and a count still growing could
    // reach zero too early.
    collect->waiting = indexes.size();
    // Runs after the last answer, when no callback writes to `parts` any more, so it joins them
    // without the lock.
    auto finish = [collect] {
        Dispatch::runOnMain([collect] {
            std::vector<Data::Track> tracks;
            for (auto& part : collect->parts) std::move(part.begin(), part.end(), std::back_inserter(tracks));
            collect->done(std::move(tracks));
        });
    };
    // Without a tile no answer would come to trigger the end, so an empty request is finished
    // directly.
    if (indexes.empty()) return finish();
    for (std::size_t slot = 0; slot < indexes.size(); ++slot) {
        fetchItemTracks(indexes[slot], [collect, slot, finish](std::vector<Data::Track> delivered) {
            bool last = false;
            {
                std::lock_guard lock(collect->mutex);
                collect->parts[slot] = std::move(delivered);
                last = --collect->waiting == 0;
            }
            // Called after the lock is released, so `done` and whatever it starts do not run under
            // it.
            if (last) finish();
        });
    }
}

namespace {

}  // namespace

void VignettesListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // An index out of range is still answered, with no tracks. m_collectTracks counts answers, and
    // a silent return would leave its caller waiting.
    if (index >= items.size()) return answer({});
    directory.tileTracks(items[index], std::move(answer));
}

// True means that the tracks were asked for, not that they play: they arrive later, and the queue
// is replaced only then.
bool VignettesListModel::playFrom(std::size_t index, bool start)
{
    // Views and remote clients name tiles by index: one that is not there plays nothing.
    if (!start || index >= items.size()) return false;
    auto queue = playQueue ? playQueue() : nullptr;
    if (!ownPlayQueue(queue)) return false;
    // The tile is copied because a reload may replace `items` before its tracks arrive. The queue
    // receives the copy together with the tracks.
    auto tile = std::make_shared<const VignetteItem>(items[index]);
    m_collectTracks({index}, [queue, tile](std::vector<Data::Track> tracks) {
        // A tile that brought no track must not cost the user the queue.
        if (tracks.empty()) return;
        if (auto* local = ownPlayQueue(queue))
            local->setTracks(std::move(tracks), 0, true, Util::localizedString("PlayQueueUndoSetTracks"), true, false,
                             tile);
    });
    return true;
}

// An empty list means every tile, but a list of bad indexes does not. With three tiles, no index
// gives 0, 1 and 2, while 1 and 9 give 1, and 9 alone gives none, on which the callers return
// false.
std::vector<std::size_t> VignettesListModel::m_tilesNamed(const std::vector<std::size_t>& indexes) const
{
    std::vector<std::size_t> tiles;
    if (indexes.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) tiles.push_back(i);
    } else {
        for (std::size_t index : indexes)
            if (index < items.size()) tiles.push_back(index);
    }
    return tiles;
}

bool VignettesListModel::m_queueTiles(const std::vector<std::size_t>& indexes, bool next)
{
    const std::vector<std::size_t> tiles = m_tilesNamed(indexes);
    auto queue = playQueue ? playQueue() : nullptr;
    if (tiles.empty() || !ownPlayQueue(queue)) return false;
    // The application controller outlives its pages: what was done is said on its info line,
    // which a reader hears, as a track table's menu says it.
    AppController* app = appController;
    // The task keeps the queue and not the model, so tracks asked for are still queued if the page
    // closes meanwhile.
    m_collectTracks(tiles, [queue, next, app](std::vector<Data::Track> tracks) {
        auto* local = ownPlayQueue(queue);
        if (tracks.empty() || !local) return;
        // Counted now because the list is moved into the queue before the info line is written.
        const std::size_t count = tracks.size();
        if (next) local->playNext(std::move(tracks));
        else local->appendTracks(std::move(tracks), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
        if (app)
            app->showInfoLine(next ? countedTracksText("PlayQueueNext1Track", "PlayQueueNextTracks", count)
                                   : countedTracksText("PlayQueueAdded1Track", "PlayQueueAddedTracks", count),
                              4.0);
    });
    return true;
}

bool VignettesListModel::playNext(const std::vector<std::size_t>& indexes)
{
    return m_queueTiles(indexes, true);
}

bool VignettesListModel::addToPlayQueue(const std::vector<std::size_t>& indexes)
{
    return m_queueTiles(indexes, false);
}

// True says that the tracks are being gathered. Unlike m_queueTiles, the edit is dropped if the
// page closes before they arrive.
bool VignettesListModel::addToPlaylist(std::int64_t playlistId, const std::vector<std::size_t>& indexes)
{
    const std::vector<std::size_t> tiles = m_tilesNamed(indexes);
    if (tiles.empty() || !appController || !appController->libraryDatabase) return false;
    // The library and the undo stack live as long as the application controller, which
    // outlives its pages; the weak model only says whether the page still wants the edit.
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_collectTracks(tiles, [weak, playlistId](std::vector<Data::Track> tracks) {
        auto self = weak.lock();
        if (!self || tracks.empty() || !self->appController) return;
        try {
            // The title is unset when there is no playlist to name as the target of the edit, and
            // then no info line is shown.
            const auto title = appendToLibraryPlaylist(self->appController->libraryDatabase.get(),
                                                       self->appController->undoStack.get(), playlistId, tracks,
                                                       "AddTracksToPlaylistUndo");
            // Said on the info line a reader hears, as from a track table.
            if (title)
                self->appController->showInfoLine(Playlists::PlaylistsPanelPresenter::addedTracksText(
                                                      "PlaylistAdded1Track", "PlaylistAddedTracks", tracks.size(), *title),
                                                  4.0);
        } catch (const std::exception&) {
            // A track that cannot be stored leaves the playlist as it was.
        }
    });
    return true;
}

void VignettesListModel::buildMoreMenu()
{
    if (!appController || !appController->services || !appController->services->playlistsPanel) return;
    // The menu can be built more than once, so the old entries go first. When the services are
    // missing the function has returned before this, leaving the menu as it was.
    moreMenu.clear();
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The menu is a tile's: with its tile gone from the grid since it opened, an entry does
    // nothing (the actions take no tiles for every tile).
    moreMenu.emplace_back(Util::localizedString("MoreMenuPlayNext"), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (const auto tiles = self->selectedIndexes(); !tiles.empty()) self->playNext(tiles);
    });
    moreMenu.emplace_back(Util::localizedString("MoreMenuAddToPlayQueue"), [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (const auto tiles = self->selectedIndexes(); !tiles.empty()) self->addToPlayQueue(tiles);
    });
    // The entry is optional, so the menu may end with the two queue entries alone.
    if (auto add = addToPlaylistMenuItem(*this, appController->libraryDatabase.get(), std::nullopt,
                                         [weak](std::int64_t playlistId) {
                                             auto self = weak.lock();
                                             if (!self) return;
                                             if (const auto tiles = self->selectedIndexes(); !tiles.empty())
                                                 self->addToPlaylist(playlistId, tiles);
                                         }))
        moreMenu.push_back(std::move(*add));
}

void VignettesListModel::computeIndexLetters()
{
    // Cleared before the tests, so letters of an earlier, longer list do not stay when the new one
    // gets none.
    indexLetters.clear();
    // Letters need the whole list: 51 tiles all held get them, 50 do not, and 300 tiles with 100
    // held wait until the last page is in.
    if (totalItems <= 50 || static_cast<std::int64_t>(items.size()) < totalItems || !showsIndexLetters()) return;
    std::vector<std::string> texts;
    texts.reserve(items.size());
    // One text per tile, empty ones included, so a place in `texts` is also the tile's index.
    for (const auto& tile : items) texts.push_back(tile.sortText);
    indexLetters = indexLettersOfTexts(texts);
}

}  // namespace Corvelane::Controller
