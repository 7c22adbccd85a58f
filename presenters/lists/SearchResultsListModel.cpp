// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/SearchResultsListModel.h"

#include "controller/lists/LibraryTrackDeletion.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/log/Log.h"
#include "foundation/records/SearchResultItem.h"
#include "foundation/text/TextFolding.h"
#include "library/albums/Album.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>

namespace Corvelane::Controller {

namespace {

// Searches albums for one text in the library, the favourites and the streaming catalogues, and
// shows them as tiles picked by score. fetchItems opens a new store, asks the active sources for a
// first page and posts a merge after the last answer. fetchNextPage only posts another merge, and
// a merge that finds a source dry asks for its next page. Pages reach the grid only through the
// store, which its mutex guards. The rest follows library changes, deletes selected library albums
// and reads a tile's tracks.
bool isSearchResultsStreamingKey(std::uint32_t key)
{
    return key >= 5000 && key <= 5000 + static_cast<std::uint32_t>(Streaming::Service::TIDAL);
}

// A hit of the favourites index as a tile: its own score, a service album by its id, any
// other by its library row.
ScoredItem favoritesIndexItem(const Data::SearchResultItem& hit)
{
    ScoredItem scored;
    scored.score = hit.hitScore;
    VignetteItem& tile = scored.item;
    tile.objectSource = hit.objectSource;
    // The service set here decides later where the tile's tracks come from: fetchItemTracks asks a
    // client by streaming id when it is set, and reads the library by album id when it is not.
    if (hit.objectSource == Data::ObjectSource::streamingTemp && hit.streamingService) {
        tile.service = hit.streamingService;
        tile.streamingId = hit.streamingId;
    } else {
        tile.albumId = hit.localId;
    }
    tile.title = hit.title;
    tile.subtitle = hit.subtitle;
    tile.imageUri = hit.imageUrl;
    tile.imageId = hit.imageId;
    tile.favorite = true;
    tile.canFavorite = true;
    tile.playable = true;
    tile.mqa = hit.isMqa ? 1 : 0;
    tile.hiRes = hit.isHires;
    return scored;
}

// The library albums of `ids` that still load, with their artists read, in one database task.
std::vector<Data::Album> loadSearchResultAlbums(Data::LibraryDatabase& database, const std::vector<std::int64_t>& ids)
{
    std::vector<Data::Album> albums;
    albums.reserve(ids.size());
    for (std::int64_t id : ids) {
        Data::Album album(&database);
        if (!album.reload(id)) continue;
        album.artists();
        albums.push_back(std::move(album));
    }
    return albums;
}

}  // namespace

SearchResultsListModel::SearchResultsListModel(AppController* appController, ListModelMode mode, std::string query,
                                               const std::vector<std::uint32_t>& activeSources, Sources sources)
    : VignettesListModel(appController, mode), m_query(std::move(query)),
      m_activeSources(knownSourceKeys(activeSources)), m_sources(std::move(sources)),
      m_store(std::make_shared<ScoredSourceStore>())
{
    // A starting value only: fetchItems sets the page again from the clients it finds.
    pageSize = static_cast<std::size_t>(kMaxSourcePage);
}

SearchResultsListModel::~SearchResultsListModel()
{
    // Covers a list destroyed without close(), which clears the flag after removing the listener,
    // so the handle is never removed twice.
    if (m_listenerRegistered && m_sources.database) m_sources.database->removeChangeListener(m_listenerHandle);
}

// Filters unknown keys and keeps the first of repeated ones, in the given order. A repeated 5000
// would otherwise be asked for the same first page twice and move its next offset on by two pages.
// Radio and podcast keys stay in, and are answered at once without albums.
std::vector<std::uint32_t> SearchResultsListModel::knownSourceKeys(const std::vector<std::uint32_t>& keys)
{
    std::vector<std::uint32_t> kept;
    for (std::uint32_t key : keys) {
        const bool known = key == kFavoritesKey || key == kRadiosKey || key == kPodcastsKey || key == kLibraryKey ||
                           isSearchResultsStreamingKey(key);
        if (known && std::find(kept.begin(), kept.end(), key) == kept.end()) kept.push_back(key);
    }
    return kept;
}

bool SearchResultsListModel::m_isActive(std::uint32_t key) const
{
    return std::find(m_activeSources.begin(), m_activeSources.end(), key) != m_activeSources.end();
}

void SearchResultsListModel::startLoading()
{
    // A remote request without events never follows the library.
    if (mode != ListModelMode::RemoteRequest && !m_listenerRegistered && m_sources.database) {
        // The listener holds the list weakly, so the registration does not keep a list alive that
        // its users have dropped.
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_listenerHandle = m_sources.database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<SearchResultsListModel&>(*self).onDatabaseChange(changes);
        });
        m_listenerRegistered = true;
    }
    VignettesListModel::startLoading();
}

void SearchResultsListModel::close(bool saveState)
{
    if (m_listenerRegistered && m_sources.database) {
        m_sources.database->removeChangeListener(m_listenerHandle);
        // With the flag cleared, a later startLoading registers the listener again.
        m_listenerRegistered = false;
    }
    VignettesListModel::close(saveState);
}

// --- fetching ---

void SearchResultsListModel::fetchItems(std::function<void(bool)> done)
{
    items.clear();
    sections.clear();
    // totalItems has to return to 0 here, because the merge takes a new total from the sources
    // only while it is 0.
    requestedCount = totalItems = totalTracks = 0;
    totalDuration = 0.0;
    // Every fetch searches afresh: what an earlier one buffered, asked or was still to
    // answer belongs to a store nobody merges any more.
    auto store = std::make_shared<ScoredSourceStore>();
    m_store = store;
    // Cover size in pixels, at least 400: a tile of 180 points at scale 2 gives 360 and is raised
    // to 400, while 250 points at scale 2 gives 500.
    m_imageSize = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    // One page size serves all sources: the smallest default among the active catalogues, capped
    // by kMaxSourcePage. A client that reports 0 or less counts as 1, so a page is never empty by
    // request.
    std::int64_t size = kMaxSourcePage;
    for (std::uint32_t key : m_activeSources) {
        if (!isSearchResultsStreamingKey(key) || !m_sources.clients) continue;
        if (auto client = m_sources.clients(static_cast<Streaming::Service>(key - 5000)))
            size = std::min<std::int64_t>(size, std::max(client->defaultPageSize(false), 1));
    }
    pageSize = static_cast<std::size_t>(size);
    // Without sources no callback would ever bring the countdown below to its end, so the fetch
    // completes here with an empty grid.
    if (m_activeSources.empty()) return done(true);
    // Set to the full number before the first request, since a source may answer inside the loop,
    // as a catalogue without a client does. With three sources fetch_sub returns 3, 2 and 1, and
    // only the answer that sees 1 posts the merge.
    auto pending = std::make_shared<std::atomic<std::int64_t>>(static_cast<std::int64_t>(m_activeSources.size()));
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::size_t count = pageSize;
    for (std::uint32_t key : m_activeSources) {
        m_requestSourcePage(store, key, 0, size, [weak, pending, store, count, done] {
            if (pending->fetch_sub(1) != 1) return;
            if (auto alive = std::static_pointer_cast<SearchResultsListModel>(weak.lock()))
                alive->m_postMerge(store, count, done);
        });
    }
}

// Asks no source directly. The merge first uses tiles still waiting in the buffers and requests a
// page only from a source that has run dry.
void SearchResultsListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_postMerge(m_store, pageSize, std::move(done));
}

// Sends one page request to the search that fits the key. Whatever the route, the page is stored
// before `done` runs, because `done` leads to the merge that reads it.
void SearchResultsListModel::m_requestSourcePage(const std::shared_ptr<ScoredSourceStore>& store, std::uint32_t key,
                                                 std::int64_t offset, std::int64_t limit,
                                                 std::function<void()> sourceDone)
{
    // The countdown in fetchItems relies on one answer per source: with two sources, a second
    // answer from one would start the merge while the other is still searching.
    auto done = searchPageOnce(std::move(sourceDone));
    limit = std::clamp<std::int64_t>(limit, 0, kMaxSourcePage);
    offset = std::max<std::int64_t>(offset, 0);
    if (key == kLibraryKey || key == kFavoritesKey) {
        // Recorded when asked, not when answered: the next offset is the sum of the limits, even
        // if fewer albums load. A limit of 25 at offset 0 makes the next page start at 25.
        // Catalogues record their page in m_searchCatalog, where their limit may still be lowered.
        noteSearchPageAsked(*store, key, static_cast<std::uint64_t>(limit));
        if (key == kLibraryKey) return m_searchLocalAlbums(store, offset, limit, std::move(done));
        return m_searchFavoriteAlbums(store, offset, limit, std::move(done));
    }
    if (isSearchResultsStreamingKey(key)) return m_searchCatalog(store, key, offset, limit, std::move(done));
    // Radios, podcasts: no albums.
    done();
}

void SearchResultsListModel::m_searchLocalAlbums(const std::shared_ptr<ScoredSourceStore>& store, std::int64_t offset,
                                                 std::int64_t limit, std::function<void()> done)
{
    // The query and the image size are copied into the task, so the pool thread never reads the
    // model, which may be gone by then.
    Util::postTask(Util::TaskQueue::global, [store, offset, limit, done, query = m_query, imageSize = m_imageSize,
                                             database = m_sources.database] {
        std::vector<ScoredItem> found;
        std::int64_t total = 0;
        try {
            std::vector<Data::Album> albums;
            if (database) albums = database->runSync([&] {
                std::vector<std::int64_t> ids;
                // The total counts the matches of the whole search, while `ids` holds this page
                // only. Albums that fail to load shorten the page but not the total.
                total = Data::Album::searchFts(query, *database, offset, limit, ids);
                return loadSearchResultAlbums(*database, ids);
            });
            // Scored here, on the pool thread, with the artists already read.
            for (auto& album : albums)
                found.push_back(makeScoredItem(album, Data::ObjectSource::library, query, imageSize,
                                               album.favoritedDate.has_value()));
        } catch (const std::exception& error) {
            // The source still answers: with nothing, so the page is not held back.
            found.clear();
            // A total of 0 with an empty page leaves the source without more to ask, so the merge
            // goes on with the other sources.
            total = 0;
            logMessage(std::string("Album search: the library search failed: ") + error.what(), Util::LogWarning);
        }
        storeLocalSearchPage(*store, kLibraryKey, total, std::move(found));
        done();
    });
}

void SearchResultsListModel::m_searchFavoriteAlbums(const std::shared_ptr<ScoredSourceStore>& store,
                                                    std::int64_t offset, std::int64_t limit,
                                                    std::function<void()> done)
{
    // What a source of the same search finds directly is left out: the catalogues searched,
    // and the local favourites when the library is searched.
    std::set<Streaming::Service> indexServices;
    // Without an index the set of services stays empty, so the loop in the task never reaches the
    // null pointer.
    auto index = m_sources.favoritesIndex ? m_sources.favoritesIndex() : nullptr;
    if (index && m_sources.signedInServices)
        for (auto service : m_sources.signedInServices())
            if (!m_isActive(5000 + static_cast<std::uint32_t>(service))) indexServices.insert(service);
    // A null database here means that the local favourites are left out of the task below.
    auto database = m_isActive(kLibraryKey) ? nullptr : m_sources.database;
    Util::postTask(Util::TaskQueue::global, [store, offset, limit, done, index, indexServices, database,
                                             query = m_query, imageSize = m_imageSize] {
        std::vector<ScoredItem> found;
        std::int64_t total = 0;
        try {
            for (auto service : indexServices) {
                std::vector<Data::SearchResultItem> hits;
                // Each part is read at the same offset and limit, and the totals are added. With
                // 30 and 10 hits and a limit of 25, the first page brings 25 + 10 and the second 5
                // + 0; the offset asked is then 50, past the total of 40, and the source ends.
                const std::int64_t count = index->searchAlbums(query, service, offset, limit, hits);
                total = saturatingAdd(total, std::max<std::int64_t>(count, 0));
                for (const auto& hit : hits) found.push_back(favoritesIndexItem(hit));
            }
        } catch (const std::exception& error) {
            // Hits already read stay in the page and the remaining services are passed over. The
            // local favourites are still searched, as they have a try block of their own.
            logMessage(std::string("Album search: the favourites index failed: ") + error.what(), Util::LogWarning);
        }
        if (database) {
            try {
                std::int64_t count = 0;
                auto albums = database->runSync([&] {
                    std::vector<std::int64_t> ids;
                    // `count` is written inside the database task and read after it, which works
                    // because runSync returns only when the task has finished.
                    count = Data::Album::searchFavoritesFts(query, *database, offset, limit, ids);
                    return loadSearchResultAlbums(*database, ids);
                });
                total = saturatingAdd(total, std::max<std::int64_t>(count, 0));
                for (auto& album : albums)
                    found.push_back(makeScoredItem(album, Data::ObjectSource::library, query, imageSize, true));
            } catch (const std::exception& error) {
                logMessage(std::string("Album search: the favourite albums search failed: ") + error.what(),
                           Util::LogWarning);
            }
        }
        storeLocalSearchPage(*store, kFavoritesKey, total, std::move(found));
        done();
    });
}

void SearchResultsListModel::m_searchCatalog(const std::shared_ptr<ScoredSourceStore>& store, std::uint32_t key,
                                             std::int64_t offset, std::int64_t limit, std::function<void()> done)
{
    auto client = m_sources.clients ? m_sources.clients(static_cast<Streaming::Service>(key - 5000)) : nullptr;
    // Nothing is recorded for a missing client. On a first page the store gets no entry, so the
    // merge does not visit this source; on a refill the dry check ends it.
    if (!client) return done();
    // A client default of 50 with a limit of 20 asks for 20, and a default of 0 asks for 1.
    // Raising the upper bound to at least 1 keeps the two bounds of the clamp in order when the
    // limit is 0.
    const std::int64_t size = std::clamp<std::int64_t>(client->defaultPageSize(false), 1, std::max<std::int64_t>(limit, 1));
    // The size really asked is recorded, not the limit passed in: the next page would otherwise
    // skip the results between the two.
    noteSearchPageAsked(*store, key, static_cast<std::uint64_t>(size));
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The callback is handed to the client itself, so it holds the client weakly; a client storing
    // a strong pointer to itself would never be freed.
    std::weak_ptr<Streaming::StreamingServiceClient> weakClient = client;
    try {
        client->searchCatalog(
            m_query, offset, size, 0, true,
            [weak, weakClient, store, key, done, query = m_query,
             imageSize = m_imageSize](bool ok, Streaming::StreamingServiceClient::SearchResults results) {
                // The grid is gone: nobody waits for the page. Not locked here, so the last
                // reference is never dropped on the client's thread.
                if (weak.expired()) return;
                // A failed first page leaves the total at 0, so the source has no more to give. A
                // failed refill leaves the buffer empty, and the dry check ends the source.
                if (!ok) return done();
                std::set<std::string> favorites;
                if (auto alive = weakClient.lock()) {
                    // The ids are copied so that the mutex is not held while the tiles are built
                    // and scored. If the client is gone the set stays empty and the tiles show as
                    // not favourite.
                    std::lock_guard lock(alive->favoritesMutex);
                    favorites = alive->favoriteAlbumIds;
                }
                std::vector<ScoredItem> found;
                found.reserve(results.albums.size());
                for (auto& album : results.albums)
                    found.push_back(makeScoredItem(album, Data::ObjectSource::streamingTemp, query, imageSize,
                                                   favorites.count(album.parentDeviceOrStreamingId) != 0));
                // Albums this source already gave are dropped by streaming id, and only its first
                // answer sets the total. A refill made of repeats therefore adds nothing, which
                // ends the source.
                storeStreamingSearchPage(*store, key, true, results.albumsTotal, std::move(found), streamingIdOfTile);
                done();
            });
    } catch (const std::exception& error) {
        logMessage(std::string("Album search: a catalogue search failed: ") + error.what(), Util::LogWarning);
        // The client may have answered before it threw; `done` runs once, so this second call then
        // changes nothing.
        done();
    }
}

// Builds a tile from an album of the library or of a catalogue. `favorite` comes from the caller,
// since each search learns it in a different way: from the album's date, from the client's ids, or
// from having searched favourites only.
ScoredItem SearchResultsListModel::makeScoredItem(Data::Album& album, Data::ObjectSource source,
                                                  const std::string& query, std::uint64_t imageSize, bool favorite)
{
    ScoredItem scored;
    VignetteItem& tile = scored.item;
    tile.service = album.service;
    if (album.albumId) tile.albumId = *album.albumId;
    tile.objectSource = source;
    // The streaming id is set for service albums only; a library tile is found again by its album
    // id.
    if (album.service) tile.streamingId = album.parentDeviceOrStreamingId;
    tile.title = album.title;
    tile.subtitle = album.artistsText(false);
    tile.imageUri = album.imageUrl(imageSize, imageSize);
    tile.imageId = album.frontCoverImageId;
    tile.favorite = favorite;
    tile.canFavorite = true;
    tile.playable = true;
    tile.mqa = album.mqa;
    // Either a rate above 48000 or more than 16 bits is enough: 44100 at 24 bits counts, 48000 at
    // 16 bits does not. A service album must also be streamable in that quality.
    tile.hiRes = (album.sampleRate > 48000 || album.bitdepth > 16) && (!album.service || album.isHiResStreamable);
    // The better of the two matches counts, so a search for an artist also lifts albums whose
    // titles do not match: 0.2 for the title and 0.9 for the artists give 0.9.
    scored.score = std::max(Util::titleSimilarity(tile.title, query), Util::titleSimilarity(tile.subtitle, query));
    return scored;
}

// --- merging ---

void SearchResultsListModel::m_postMerge(const std::shared_ptr<ScoredSourceStore>& store, std::size_t count,
                                         std::function<void(bool)> completion)
{
    // The strong pointer lasts for this call only. The refill below captures the weak one, so a
    // merge waiting for a page does not keep a closed grid alive.
    auto self = std::static_pointer_cast<SearchResultsListModel>(shared_from_this());
    std::weak_ptr<ListModel> weak = self;
    postScoredMerge(
        self, store, count,
        // A later fetch started: this merge belongs to one nobody waits for.
        [](const VignettesListModel& grid, const ScoredSourceStore& merged) {
            // Comparing addresses is enough, because the posted merge owns its store: a newer
            // store cannot take the same address while the old one is still held.
            return static_cast<const SearchResultsListModel&>(grid).m_store.get() == &merged;
        },
        [weak](const std::shared_ptr<ScoredSourceStore>& refilled, std::uint32_t key, std::int64_t offset,
               std::function<void()> done) {
            auto alive = std::static_pointer_cast<SearchResultsListModel>(weak.lock());
            // `done` is dropped with the grid, so the merge is not posted again and its completion
            // never runs.
            if (!alive) return;
            // A refill asks for a whole page even when fewer tiles are missing; what is left over
            // waits in the buffer for the next merge.
            alive->m_requestSourcePage(refilled, key, offset, static_cast<std::int64_t>(alive->pageSize),
                                       std::move(done));
        },
        std::move(completion));
}

// --- the library ---

void SearchResultsListModel::onDatabaseChange(const Data::DbChangeSet& changes)
{
    bool albumsChanged = false;
    bool playlistsChanged = false;
    for (const auto& change : changes.inserted)
        if (isChangedTable(change.table, "playlists")) playlistsChanged = true;
    // Only library tiles are gathered, because the row ids of the change set can be compared with
    // their album ids alone.
    std::unordered_set<std::int64_t> shown;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (m_isLibraryAlbum(i)) shown.insert(items[i].albumId);
    for (const auto* rows : {&changes.deleted, &changes.updated}) {
        for (const auto& change : *rows) {
            // A changed or deleted album matters only while it is shown: an update of row 7
            // reloads the grid if a library tile has album id 7. Inserted albums do not cause a
            // reload.
            if (!albumsChanged && isChangedTable(change.table, "albums") && shown.count(change.rowid))
                albumsChanged = true;
            else if (isChangedTable(change.table, "playlists"))
                playlistsChanged = true;
        }
    }
    // A reload starts a new search with a new store. Playlist changes leave the tiles as they are
    // and only rebuild the menu.
    if (albumsChanged) reload(false);
    else if (playlistsChanged) buildMoreMenu();
}

// An index past the end gives false, so a selection that outlived its items is ignored by both
// canDelete and deleteSelection.
bool SearchResultsListModel::m_isLibraryAlbum(std::size_t index) const
{
    return index < items.size() && items[index].objectSource == Data::ObjectSource::library && !items[index].service;
}

bool SearchResultsListModel::canDelete() const
{
    const auto selected = selectedIndexes();
    // One library album in the selection is enough. In a mixed selection deleteSelection takes the
    // library albums and leaves the service albums out.
    return std::any_of(selected.begin(), selected.end(), [this](std::size_t index) { return m_isLibraryAlbum(index); });
}

void SearchResultsListModel::deleteSelection(bool)
{
    // The album ids are copied out now, because the tiles may have been replaced by the time the
    // database task runs.
    std::vector<std::int64_t> albumIds;
    for (std::size_t index : selectedIndexes())
        if (m_isLibraryAlbum(index)) albumIds.push_back(items[index].albumId);
    auto database = m_sources.database;
    if (albumIds.empty() || !database) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Collected in one database task; the main thread goes on and gets the tracks posted.
    database->runAsync([weak, database, albumIds] {
        std::vector<Data::Track> tracks;
        try {
            for (std::int64_t id : albumIds) {
                Data::Album album(database.get());
                // An album removed since the selection was made is skipped, and the others go on.
                if (!album.reload(id)) continue;
                auto own = album.tracks();
                std::move(own.begin(), own.end(), std::back_inserter(tracks));
            }
        } catch (const std::exception& error) {
            logMessage(std::string("Album search: deletion abandoned, the albums' tracks could not be read: ") +
                           error.what(),
                       Util::LogWarning);
            // Tracks read before the failure are dropped with the task, so a deletion is never
            // offered for only part of the selection.
            return;
        }
        Dispatch::runOnMain([weak, tracks = std::move(tracks)] {
            auto self = weak.lock();
            if (!self) {
                logMessage("Album search: deletion abandoned, the list was closed", Util::LogInfo);
                return;
            }
            confirmAndDeleteLibraryTracks(*self, tracks);
        });
    });
}

// Answers with the tracks of one tile, or with an empty list when the index, the album or the
// client is missing or the read fails. Library tiles are answered before the method returns,
// service tiles when the client replies.
void SearchResultsListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return answer({});
    const VignetteItem& tile = items[index];
    if (!tile.service) {
        std::vector<Data::Track> tracks;
        // An album id of 0 is taken as no album, and the database is not asked.
        if (m_sources.database && tile.albumId != 0) {
            try {
                Data::Album album(m_sources.database.get());
                if (album.reload(tile.albumId)) tracks = album.tracks();
            } catch (const std::exception&) {
                tracks.clear();
            }
        }
        return answer(std::move(tracks));
    }
    auto client = m_sources.clients ? m_sources.clients(*tile.service) : nullptr;
    if (!client) return answer({});
    // The flag is shared because copies of the callback must agree on it: whichever runs first
    // answers, and later replies are ignored.
    auto once = std::make_shared<std::atomic<bool>>(false);
    client->getAlbumTracks(tile.streamingId, [once, answer = std::move(answer)](bool ok, std::vector<Data::Track> tracks) {
        if (once->exchange(true)) return;
        answer(ok ? std::move(tracks) : std::vector<Data::Track>{});
    });
}

}  // namespace Corvelane::Controller
