// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsFavoritesListModel.h"

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/FavoriteItemsOrder.h"
#include "presenters/lists/LocalFavoritesPosition.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/lists/StreamingPagedAlbumsListModel.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// The local favourites playlist keeps one scroll position; the favourite albums and radios
// grids share this view type, so they share the position.
constexpr std::int32_t kFavoriteAlbumsViewType = 2;
// The sort criterion under which tiles take the composer as subtitle and sort text. Both models
// compare against it, and the library's row query gets a flag of 1 for it.
constexpr std::int32_t kFavoriteAlbumsComposerCriterion = 4;

// Filled on a worker and handed whole to the main thread. The totals grow together with the tiles,
// so an album that is left out is missing from both.
struct FavoriteAlbumsCollection {
    std::vector<VignetteItem> tiles;
    std::int64_t tracks = 0;
    double seconds = 0.0;
};

std::uint64_t favoriteAlbumsPixels(double itemSize, double scale)
{
    // The pixel size requested for covers never falls below 400: an item size of 180 at scale 2
    // gives 360 and becomes 400, while 250 at scale 2 stays 500.
    return static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * scale)));
}

// Only the first artist counts, by sort name or by display name; an album without artists gives an
// empty text.
std::string firstArtistText(Data::Album& album, bool sortName)
{
    const auto artists = album.artists();
    if (artists.empty()) return {};
    return sortName ? artists.front().sortName : artists.front().name;
}

// The tile of a favourite album a service keeps, with its sort values. The library's grid
// (`libraryGrid`) also fills the text the index letters are made from, and under the composer
// criterion shows only composers, an empty subtitle where there is none; the service's grid
// falls back to the album artists there.
SortableVignetteItem favoriteStreamingAlbumItem(Data::Album& album, std::int32_t criterion, std::uint64_t pixels,
                                                const Platform::IcuCollator* collator, bool libraryGrid)
{
    SortableVignetteItem item;
    VignetteItem& tile = item.tile;
    tile = StreamingPagedAlbumsListModel::albumTile(album, album.service.value_or(Streaming::Service::Qobuz), pixels, {});
    // The tile builder needs some service, hence the fallback passed to it. Here the tile gets the
    // album's own value again, so an album without a service does not end up labelled with the
    // fallback.
    tile.service = album.service;
    const auto composer = album.composer();
    const bool byComposer = criterion == kFavoriteAlbumsComposerCriterion;
    if (byComposer && composer) tile.subtitle = composer->name;
    else if (byComposer && libraryGrid) tile.subtitle.clear();
    tile.canFavorite = tile.favorite = tile.playable = true;
    // Criteria other than title (1), first artist (2) and composer leave the sort text as the tile
    // builder made it, and so does the composer criterion for an album without one.
    if (libraryGrid) {
        if (criterion == 1) tile.sortText = album.sortTitle;
        else if (criterion == 2) tile.sortText = firstArtistText(album, true);
        else if (byComposer && composer) tile.sortText = composer->sortName;
    }
    // The `true` stands where the library grid passes its `mixed` flag, so service albums get
    // their sort values the same way whether or not library albums are shown beside them.
    fillFavoriteAlbumSortValues(album, true, collator, item, criterion);
    return item;
}

std::vector<Data::Album> copyFavoriteAlbums(Streaming::StreamingServiceClient& client)
{
    // The lock covers the copy alone. The returned vector is built before the lock is released,
    // and the worker then makes its tiles from its own copy without holding up others who need the
    // favourites.
    std::lock_guard lock(client.favoritesMutex);
    return client.favoriteAlbums;
}

// Publishes a collection on the main thread: the tiles, the totals and the info line; an
// empty one clears the grid with the no-album line and answers false.
void publishFavoriteAlbums(VignettesListModel& model, FavoriteAlbumsCollection& collection,
                           const std::function<void(bool)>& done)
{
    // Cleared ahead of both outcomes, so the fetch no longer counts as running when `done` is
    // called.
    model.fetchInProgress = false;
    if (collection.tiles.empty()) {
        model.items.clear();
        model.totalItems = 0;
        model.onBreadcrumbChanged({Util::localizedString("InfoLineNoAlbum")});
        return done(false);
    }
    model.totalTracks = collection.tracks;
    model.totalDuration = collection.seconds;
    model.items = std::move(collection.tiles);
    // Counted from the model's own list, because the collection's tiles have just been moved away.
    model.totalItems = static_cast<std::int64_t>(model.items.size());
    std::vector<std::string> lines{Util::infoLineAlbums(model.totalItems)};
    // A total of zero adds no duration line, so the info line then holds the album count alone.
    // The cast drops the fraction: 3599.8 seconds are formatted as 3599.
    if (model.totalDuration != 0.0) lines.push_back(Util::formatDuration(static_cast<std::int64_t>(model.totalDuration)));
    model.onBreadcrumbChanged(lines);
    done(true);
}

// A tile's tracks: a service's album from its client, a library album from the database;
// answered once, on the main thread.
void favoriteAlbumTileTracks(const VignetteItem& tile, std::shared_ptr<Streaming::StreamingServiceClient> client,
                             std::shared_ptr<Data::LibraryDatabase> database, VignettesListModel::TracksAnswer answer)
{
    // The answer and the flag are shared because `deliver` is copied into the callbacks below;
    // every copy must see the same flag for the single answer to hold.
    auto reply = std::make_shared<VignettesListModel::TracksAnswer>(std::move(answer));
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto deliver = [reply, once](std::vector<Data::Track> tracks) {
        // The exchange returns the previous value in one atomic step, so the first caller gets
        // false and goes on, and any later one gets true and is dropped, even from another thread.
        if (once->exchange(true)) return;
        Dispatch::runOnMain([reply, tracks = std::move(tracks)]() mutable { (*reply)(std::move(tracks)); });
    };
    // The tile's service decides the source, since `streamingId` identifies a service's album and
    // `albumId` a library row. A missing client or database still answers, with an empty list, so
    // the caller is not left waiting.
    if (tile.service) {
        if (!client) return deliver({});
        return client->getAlbumTracks(tile.streamingId, [deliver](bool ok, std::vector<Data::Track> tracks) {
            deliver(ok ? std::move(tracks) : std::vector<Data::Track>{});
        });
    }
    if (!database) return deliver({});
    // The job holds the shared pointer because the album inside works through a raw pointer to the
    // database, which must outlive it.
    database->runAsync([database, albumId = tile.albumId, deliver] {
        std::vector<Data::Track> tracks;
        try {
            Data::Album album(database.get(), albumId);
            tracks = album.tracks();
        } catch (const std::exception&) {
            // A failed read becomes an empty list. The delivery stands after the try block, so
            // success and failure both reach it.
            tracks.clear();
        }
        deliver(std::move(tracks));
    });
}

}  // namespace

// ---- the library's favourite albums ----

AlbumsFavoritesListModel::AlbumsFavoritesListModel(AppController* appController, ListModelMode mode,
                                                   std::shared_ptr<Data::LibraryDatabase> database,
                                                   std::shared_ptr<Data::LibraryPreferences> preferences,
                                                   SignedInClients clients)
    : VignettesListModel(appController, mode), m_database(std::move(database)), m_clients(std::move(clients))
{
    // The page opens at start over a library whose albums are elsewhere: while none is a
    // favourite, it says what it lists rather than only that it holds nothing.
    emptyNote = Util::localizedString("FavoriteAlbumsEmptyNote");
    // The sort starts from the stored choice; without preferences the members keep their initial
    // values.
    if (preferences) {
        sortCriterion = preferences->getLocalFavoriteAlbumsSortCriteria();
        sortAscending = preferences->getLocalFavoriteAlbumsSortAscending();
    }
}

AlbumsFavoritesListModel::~AlbumsFavoritesListModel()
{
    // Needed when the model goes away without `close`. After a `close` the id is already reset, so
    // the listener is not removed twice.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void AlbumsFavoritesListModel::startLoading()
{
    // Registered once, however often loading starts, and not for a model that serves a remote
    // request. It precedes the base call so that changes made while the first load runs are
    // already heard.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        // The database holds the listener, so a strong reference here would keep the model alive
        // and its destructor would never run.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<AlbumsFavoritesListModel&>(*self).libraryChanged(changes);
        });
    }
    VignettesListModel::startLoading();
}

void AlbumsFavoritesListModel::close(bool saveState)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // The reset tells the destructor that nothing is left to remove, and lets a later
    // `startLoading` register again.
    m_changeListener.reset();
    // No tile in view: the stored position stays as it was rather than pointing past the grid.
    if (mode == ListModelMode::App && saveState && view && view->grid && !view->grid->visibleItemIndexes().empty())
        m_storePosition(static_cast<int>(firstVisibleItem()), PositionWrite::behind);
    // This comes last because the position saved above is read from the view's grid.
    if (mode == ListModelMode::App) destroyView();
}

void AlbumsFavoritesListModel::setSortCriteria(const std::vector<SortCriterion>& criteria)
{
    // An empty list leaves the current order in place. Otherwise only the first criterion is used;
    // the rest are ignored.
    if (criteria.empty()) return;
    sortCriterion = static_cast<std::int32_t>(criteria.front().criterion);
    sortAscending = criteria.front().ascending;
    // In the app the new order shows at once through a fresh fetch; in the other modes the model
    // is only marked, and the reload is left for later.
    if (mode == ListModelMode::App) reload(false);
    else reloadNeeded = true;
}

void AlbumsFavoritesListModel::fetchItems(std::function<void(bool)> done)
{
    if (!m_database) return done(false);
    // Taken here, on the main thread that alone writes them.
    const std::int32_t criterion = sortCriterion;
    const bool ascending = sortAscending;
    const auto pixels = favoriteAlbumsPixels(itemSize, backingScaleFactor);
    // The worker holds the model weakly, so a running fetch does not prolong its life. Once the
    // model is gone, the results are dropped and `done` is not called.
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, done, criterion, ascending, pixels, database = m_database, clients = m_clients] {
        // Spares the work when the model disappeared while the job was queued. The same check is
        // made again on the main thread, since the model can also go during the fetch.
        if (weak.expired()) return;
        const Platform::IcuCollator* collator = database->sortCollator();
        std::vector<SortableVignetteItem> items;
        auto collection = std::make_shared<FavoriteAlbumsCollection>();
        try {
            // Every cache is copied before any tile is made, so the items are reserved once.
            std::vector<std::vector<Data::Album>> caches;
            std::size_t cached = 0;
            // Without a client lookup the loop runs over an empty list, and the grid shows library
            // albums alone.
            for (const auto& client : clients ? clients() : std::vector<std::shared_ptr<Streaming::StreamingServiceClient>>{}) {
                caches.push_back(copyFavoriteAlbums(*client));
                cached += caches.back().size();
            }
            items.reserve(cached);
            for (auto& albums : caches) {
                for (auto& album : albums) {
                    // Service albums bring their count and seconds from this helper, library
                    // albums from their own record below; both add to the same totals.
                    const auto [count, seconds] = serviceAlbumTrackTotals(album, database.get());
                    items.push_back(favoriteStreamingAlbumItem(album, criterion, pixels, collator, true));
                    collection->tracks += count;
                    collection->seconds += seconds;
                }
            }
            // Must be read before the library rows are appended, as it means that at least one
            // service album is present. Library tiles then take display titles and names as sort
            // text instead of sort titles and sort names.
            const bool mixed = !items.empty();
            // The query and the album lookups run as one job on the database side. The worker
            // waits for it, which is why the local lists can be captured by reference.
            database->runSync([&] {
                std::vector<Data::FavoriteAlbumRow> rows;
                Data::FavoritesQueries::favoriteAlbumRows(*database, static_cast<Data::FavoriteAlbumsSortCriteria>(criterion),
                                                          ascending, criterion == kFavoriteAlbumsComposerCriterion ? 1 : 0,
                                                          rows);
                // The service tiles are already in the list, so their number is added: 40 of them
                // and 200 rows reserve 240.
                items.reserve(items.size() + rows.size());
                for (const auto& row : rows) {
                    Data::Album album(database.get());
                    // A row gone meanwhile is left out, of the grid and of the totals.
                    if (!album.reload(row.albumId)) continue;
                    // Read only after the record has loaded, but added to the totals further down,
                    // next to the tile it belongs to.
                    const auto [count, seconds] = album.tracksCountAndDuration();
                    SortableVignetteItem item;
                    VignetteItem& tile = item.tile;
                    tile.albumId = row.albumId;
                    tile.objectSource = album.objectSource;
                    tile.title = row.title;
                    tile.subtitle = row.artists;
                    tile.imageId = row.frontCoverImageId;
                    tile.canFavorite = tile.favorite = tile.playable = true;
                    tile.mqa = row.mqa;
                    // Either value is enough, and both limits are exclusive: 48000 Hz at 16 bits
                    // is not marked, while 44100 Hz at 24 bits and 96000 Hz at 16 bits are.
                    tile.hiRes = album.sampleRate > 48000 || album.bitdepth > 16;
                    const auto composer = album.composer();
                    // Under other criteria, or with no composer under the composer criterion, the
                    // sort text stays as the new tile had it.
                    if (criterion == 1) tile.sortText = mixed ? album.title : album.sortTitle;
                    else if (criterion == 2) tile.sortText = firstArtistText(album, !mixed);
                    else if (criterion == kFavoriteAlbumsComposerCriterion && composer)
                        tile.sortText = mixed ? composer->name : composer->sortName;
                    // Has to run before the date is assigned below, so that the row's value is the
                    // one that remains.
                    fillFavoriteAlbumSortValues(album, mixed, collator, item, criterion);
                    // The row's own date: the album record may round it differently.
                    item.favoriteDate = row.favoritedDate;
                    items.push_back(std::move(item));
                    collection->tracks += count;
                    collection->seconds += seconds;
                }
            });
        } catch (const std::exception&) {
            // The grid keeps what it showed.
            return Dispatch::runOnMain([weak, done] {
                // If the model is gone, locking gives null and the cast keeps it null, so the test
                // below covers that case.
                auto alive = std::static_pointer_cast<AlbumsFavoritesListModel>(weak.lock());
                if (!alive) return;
                // The publishing step that normally clears this flag does not run on a failure, so
                // it is cleared here; otherwise the fetch would still count as running.
                alive->fetchInProgress = false;
                done(false);
            });
        }
        // The query ordered only the library rows, and the service tiles were put in front of
        // them, so the whole list is sorted again to merge the two.
        collection->tiles = sortedFavoriteTiles(items, criterion, ascending);
        // The collection travels in a shared pointer, so the tiles are not copied with the
        // closure; publishing then moves them into the model.
        Dispatch::runOnMain([weak, done, collection] {
            auto alive = std::static_pointer_cast<AlbumsFavoritesListModel>(weak.lock());
            if (alive) publishFavoriteAlbums(*alive, *collection, done);
        });
    });
}

void AlbumsFavoritesListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    // An index outside the current list, for instance one taken before a reload shortened it, is
    // answered at once with no tracks.
    if (index >= items.size()) return answer({});
    const VignetteItem& tile = items[index];
    std::shared_ptr<Streaming::StreamingServiceClient> client;
    if (tile.service && m_clients)
        for (auto& candidate : m_clients())
            if (candidate->serviceId() == *tile.service) client = candidate;
    // If no signed-in client matches the tile's service, `client` is still null and the answer is
    // an empty list. For a library tile the client is not looked up at all.
    favoriteAlbumTileTracks(tile, std::move(client), m_database, std::move(answer));
}

// Uses the waited write, unlike `close`, and passes on whether the position was stored.
bool AlbumsFavoritesListModel::saveFirstVisibleItem(int index) { return m_storePosition(index, PositionWrite::waited); }

// Both ways of saving go through here, so they write to the same view type that
// `savedFirstVisibleItem` reads. Without a database nothing is stored and the answer is false.
bool AlbumsFavoritesListModel::m_storePosition(int index, PositionWrite write)
{
    return m_database && storeLocalFavoritesPosition(*m_database, kFavoriteAlbumsViewType, index, write);
}

std::size_t AlbumsFavoritesListModel::savedFirstVisibleItem() const
{
    // Without a database the grid starts at its first tile.
    return m_database ? localFavoritesPosition(*m_database, kFavoriteAlbumsViewType) : 0;
}

void AlbumsFavoritesListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    // The two flags gather the whole change set first, so many changed rows lead to one reload or
    // one menu rebuild, not one for each row.
    bool albums = false;
    bool playlists = false;
    for (const auto& change : changes.inserted) {
        // Any inserted album row counts without a look at the tiles, because a new row cannot be
        // among them yet.
        albums = albums || isChangedTable(change.table, "albums");
        playlists = playlists || isChangedTable(change.table, "playlists");
    }
    for (const auto* list : {&changes.deleted, &changes.updated})
        for (const auto& change : *list) {
            playlists = playlists || isChangedTable(change.table, "playlists");
            // Stands after the playlist test so that a later playlist row is still noted once an
            // album has matched. It also avoids searching the tiles again when the reload is
            // already decided.
            if (albums || !isChangedTable(change.table, "albums")) continue;
            albums = std::any_of(items.begin(), items.end(), [&](const VignetteItem& tile) {
                // Service tiles are left out because their album is not identified by a library
                // row id, and a chance match on the number must not cause a reload.
                return !tile.service && tile.albumId == change.rowid;
            });
        }
    // The reload takes precedence; the menu is rebuilt here only when no album change concerns the
    // grid.
    if (albums) return reload(false);
    if (playlists) buildMoreMenu();
}

// ---- one service's favourite albums ----

AlbumsStreamingFavoritesListModel::AlbumsStreamingFavoritesListModel(
    AppController* appController, ListModelMode mode, Streaming::Service service,
    std::shared_ptr<Data::LibraryDatabase> database, std::shared_ptr<Data::LibraryPreferences> preferences,
    ClientLookup client)
    : VignettesListModel(appController, mode), m_database(std::move(database)), m_client(std::move(client))
{
    // The parameter hides the member of the same name, so the member has to be named through
    // `this`.
    this->service = service;
    // Reads the same two preferences as the library's favourites grid, so both start in the same
    // stored order.
    if (preferences) {
        sortCriterion = preferences->getLocalFavoriteAlbumsSortCriteria();
        sortAscending = preferences->getLocalFavoriteAlbumsSortAscending();
    }
}

void AlbumsStreamingFavoritesListModel::fetchItems(std::function<void(bool)> done)
{
    // The client is looked up anew for each fetch rather than kept, so a sign-in or sign-out since
    // the last one takes effect here.
    auto client = m_client ? m_client() : nullptr;
    // Signed out: the grid empties with the no-album line. The completion is called once; a
    // second answer for the same fetch would reach its reply twice.
    if (!client || !client->isLoggedIn()) {
        // This path does not reach the publishing step, so it resets the flag, the tiles and all
        // the totals itself before completing.
        fetchInProgress = false;
        items.clear();
        totalItems = totalTracks = 0;
        totalDuration = 0.0;
        onBreadcrumbChanged({Util::localizedString("InfoLineNoAlbum")});
        return done(false);
    }
    const std::int32_t criterion = sortCriterion;
    const bool ascending = sortAscending;
    const auto pixels = favoriteAlbumsPixels(itemSize, backingScaleFactor);
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runAsync([weak, done, client, criterion, ascending, pixels, database = m_database] {
        if (weak.expired()) return;
        // The database is optional in this grid: without one the collator is null, and the totals
        // helper below is given a null database too.
        const Platform::IcuCollator* collator = database ? database->sortCollator() : nullptr;
        // From here on the worker uses its own copy, so changes to the client's favourites show
        // only at the next fetch.
        auto albums = copyFavoriteAlbums(*client);
        std::vector<SortableVignetteItem> items;
        items.reserve(albums.size());
        auto collection = std::make_shared<FavoriteAlbumsCollection>();
        try {
            for (auto& album : albums) {
                const auto [count, seconds] = serviceAlbumTrackTotals(album, database.get());
                items.push_back(favoriteStreamingAlbumItem(album, criterion, pixels, collator, false));
                collection->tracks += count;
                collection->seconds += seconds;
            }
        } catch (const std::exception&) {
            // On a failure neither the tiles nor the totals gathered so far are published, so the
            // grid keeps its earlier content; only the running flag is cleared.
            return Dispatch::runOnMain([weak, done] {
                auto alive = std::static_pointer_cast<AlbumsStreamingFavoritesListModel>(weak.lock());
                if (!alive) return;
                alive->fetchInProgress = false;
                done(false);
            });
        }
        // The client's list comes in its own order, so the chosen criterion and direction are
        // applied here.
        collection->tiles = sortedFavoriteTiles(items, criterion, ascending);
        Dispatch::runOnMain([weak, done, collection] {
            auto alive = std::static_pointer_cast<AlbumsStreamingFavoritesListModel>(weak.lock());
            if (alive) publishFavoriteAlbums(*alive, *collection, done);
        });
    });
}

void AlbumsStreamingFavoritesListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return answer({});
    // When signed out the client is null, and a service tile is then answered with an empty list.
    favoriteAlbumTileTracks(items[index], m_client ? m_client() : nullptr, m_database, std::move(answer));
}

}  // namespace Corvelane::Controller
