// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/AlbumsOthersFromArtistListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "library/albums/Album.h"
#include "library/albums/AlbumQueries.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "presenters/lists/AlbumSortCriteria.h"
#include "presenters/lists/StreamingPagedAlbumsListModel.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// Loads the list in two steps: the library tiles are read on the global queue, then the first
// service page is asked for, and both are published together in one main-thread task;
// fetchNextPage later appends further service pages. A StreamingPage carries the finished tiles
// together with the raw number of albums received, because the left-out album takes a place in the
// service's paging but gets no tile. Work off the main thread uses captured copies and reaches the
// model through a weak pointer, and an answer whose fetch generation is no longer current is
// dropped. The library listener attached by startLoading feeds libraryChanged, which may start a
// new load.
struct StreamingPage {
    std::vector<VignetteItem> tiles;
    std::int64_t received = 0;
    bool excludedSeen = false;
};

// The service's albums as tiles, without the left-out one.
StreamingPage streamingTiles(std::vector<Data::Album>& albums, Streaming::Service service, std::uint64_t imageSize,
                             const std::optional<std::string>& excluded, Streaming::StreamingServiceClient& client)
{
    StreamingPage page;
    // Counted before the left-out album is skipped. With 50 albums received and the left-out one
    // among them, this is 50 while only 49 tiles are made, so the next request starts at offset 50
    // and does not fetch the last album again.
    page.received = static_cast<std::int64_t>(albums.size());
    // One copy of the favourites serves the whole page, so its tiles are all built against the
    // same set.
    const auto favorites = copyLockedIdSet(client.favoritesMutex, client.favoriteAlbumIds);
    for (auto& album : albums) {
        // An unset id leaves nothing out. The comparison is by the service's album id as text,
        // unlike the library side, which compares row numbers.
        if (excluded && *excluded == album.parentDeviceOrStreamingId) {
            page.excludedSeen = true;
            continue;
        }
        page.tiles.push_back(StreamingPagedAlbumsListModel::albumTile(album, service, imageSize, favorites));
    }
    return page;
}

}  // namespace

AlbumsOthersFromArtistListModel::AlbumsOthersFromArtistListModel(AppController* appController, ListModelMode mode,
                                                                 Source source,
                                                                 std::shared_ptr<Data::LibraryDatabase> database,
                                                                 ClientLookup client)
    : VignettesListModel(appController, mode), m_source(std::move(source)), m_database(std::move(database)),
      m_client(std::move(client))
{
    // Read from m_source because the parameter has already been moved from. The field is
    // inherited, so it cannot be set in the initialiser list.
    service = m_source.service;
}

AlbumsOthersFromArtistListModel::~AlbumsOthersFromArtistListModel()
{
    // Covers a model destroyed without close(). After close() the id is reset, so the listener is
    // not removed twice.
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
}

void AlbumsOthersFromArtistListModel::close(bool)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    // Forgetting the id marks the model as detached: the destructor then has nothing to remove,
    // and a later startLoading may attach again.
    m_changeListener.reset();
    if (mode == ListModelMode::App) destroyView();
}

void AlbumsOthersFromArtistListModel::startLoading()
{
    // The listener id doubles as the guard against a second registration when loading is started
    // again. Attaching comes before the load, so changes made while it runs are reported too.
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        // Holds the model weakly, since a strong pointer kept by the database would keep the list
        // alive until the listener was removed. The lock keeps the model alive for the length of
        // the call.
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<AlbumsOthersFromArtistListModel&>(*self).libraryChanged(changes);
        });
    }
    VignettesListModel::startLoading();
}

void AlbumsOthersFromArtistListModel::fetchItems(std::function<void(bool)> done)
{
    items.clear();
    sections.clear();
    totalItems = 0;
    // Everything the fetch needs is taken here, on the main thread.
    auto client = m_source.streamingArtistId && m_client ? m_client() : nullptr;
    std::int64_t limit = 0;
    // Without a client the limit stays 0 and adds nothing to requestedCount. A set fetchLimit
    // replaces the service's page size for this first page only; fetchNextPage uses the default
    // size.
    if (client) limit = fetchLimit ? static_cast<std::int64_t>(*fetchLimit) : client->defaultPageSize(false);
    // Device pixels rounded down, but at least 400: a tile of 180 at scale 2 gives 360 and asks
    // for 400, one of 250 asks for 500.
    const auto imageSize = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    const auto generation = fetchGeneration();
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Captures copies of the source and the database pointer, so the queries touch no member of
    // the model. The weak pointer is locked only in the main-thread task.
    Util::postTask(Util::TaskQueue::global, [weak, done, client, limit, imageSize, generation, source = m_source,
                                             database = m_database] {
        auto library = std::make_shared<std::vector<VignetteItem>>();
        if (source.localArtistId && database) {
            try {
                database->runSync([&] {
                    if (!source.asComposer) {
                        Data::queryArtistAlbums(*database, *source.localArtistId, *library);
                    } else {
                        Data::queryComposerAlbums(*database, *source.localArtistId, true, *library);
                        Data::queryComposerAlbums(*database, *source.localArtistId, false, *library);
                    }
                });
            } catch (const std::exception&) {
                // A failing library query ends the whole fetch; the service is not asked.
                return done(false);
            }
            if (source.excludedAlbumId) {
                auto shown = std::find_if(library->begin(), library->end(),
                                          [&](const VignetteItem& t) { return t.albumId == *source.excludedAlbumId; });
                // Removed before publish counts the tiles, so the erased one is in neither
                // localTileCount nor the total.
                if (shown != library->end()) library->erase(shown);
            }
        }
        // An unset page means no service was asked; an empty page with total 0 means the service
        // failed. Both keep the library tiles, but they differ in what is reported to done when
        // the list is empty.
        auto publish = [weak, done, generation, library, limit](std::optional<StreamingPage> page,
                                                                std::int64_t total) {
            Util::postTask(Util::TaskQueue::main, [=] {
                auto alive = std::static_pointer_cast<AlbumsOthersFromArtistListModel>(weak.lock());
                // A newer fetch has taken over, so this result must not overwrite its tiles or
                // counters. Done is not called for it.
                if (!alive || alive->fetchGeneration() != generation) return;
                auto& model = *alive;
                model.items = *library;
                model.localTileCount = static_cast<std::int64_t>(library->size());
                model.m_streamingReceived = page ? page->received : 0;
                model.m_excludedSeen = page && page->excludedSeen;
                std::int64_t count = model.localTileCount;
                if (page) {
                    // With 3 library tiles, a service total of 120 and the left-out album on this
                    // page, the count is 3 + 120 - 1 = 122. Until that album turns up on a page,
                    // the total still includes it.
                    count += total - (page->excludedSeen ? 1 : 0);
                    std::move(page->tiles.begin(), page->tiles.end(), std::back_inserter(model.items));
                }
                // The total never falls below the tiles held, even when the service reports too
                // small a number.
                model.totalItems = std::max<std::int64_t>(count, static_cast<std::int64_t>(model.items.size()));
                model.requestedCount = model.localTileCount + (page ? limit : 0);
                // A library-only list succeeds even when empty. Once a service was involved, an
                // empty list counts as a failure.
                done(!page || !model.items.empty());
            });
        };
        if (!client) return publish(std::nullopt, 0);
        auto once = std::make_shared<std::atomic<bool>>(false);
        client->getArtistAlbums(*source.streamingArtistId, 0, limit,
                                [publish, once, client, source, imageSize](bool ok, std::int64_t total,
                                                                           std::vector<Data::Album> albums) {
                                    // The first answer wins. The flag is atomic because a repeated
                                    // answer may arrive on another thread.
                                    if (once->exchange(true)) return;
                                    // A failed page leaves the library tiles alone.
                                    if (!ok) return publish(StreamingPage{}, 0);
                                    publish(streamingTiles(albums, source.service, imageSize,
                                                           source.excludedStreamingAlbumId, *client),
                                            total);
                                });
    });
}

void AlbumsOthersFromArtistListModel::fetchNextPage(std::function<void(bool)> done)
{
    auto client = m_source.streamingArtistId && m_client ? m_client() : nullptr;
    if (!client) return done(false);
    const std::int64_t pageSize = client->defaultPageSize(false);
    // Raised before the request goes out, so the page counts as requested while its answer is
    // pending.
    requestedCount += pageSize;
    // The service's own count of what it sent: the left-out album takes a place there too.
    const std::int64_t offset = m_streamingReceived;
    const auto imageSize = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    const auto generation = fetchGeneration();
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto once = std::make_shared<std::atomic<bool>>(false);
    client->getArtistAlbums(
        *m_source.streamingArtistId, offset, pageSize,
        [weak, done, generation, once, client, source = m_source, imageSize](bool ok, std::int64_t total,
                                                                             std::vector<Data::Album> albums) {
            if (once->exchange(true)) return;
            auto page = std::make_shared<StreamingPage>();
            // Tiles are built on the thread that brings the answer; only the finished page crosses
            // to the main thread. A failed answer leaves the page empty.
            if (ok) *page = streamingTiles(albums, source.service, imageSize, source.excludedStreamingAlbumId, *client);
            Util::postTask(Util::TaskQueue::main, [weak, done, generation, ok, total, page] {
                auto alive = std::static_pointer_cast<AlbumsOthersFromArtistListModel>(weak.lock());
                if (!alive || alive->fetchGeneration() != generation) return;
                if (!ok) return done(false);
                auto& model = *alive;
                // The offset moves only after a successful page, so a failed one is asked for
                // again from the same place.
                model.m_streamingReceived += page->received;
                // Stays set once the album was seen: found on the first page, it still lowers the
                // total computed after the third.
                model.m_excludedSeen = model.m_excludedSeen || page->excludedSeen;
                std::move(page->tiles.begin(), page->tiles.end(), std::back_inserter(model.items));
                model.totalItems = model.localTileCount + total - (model.m_excludedSeen ? 1 : 0);
                model.totalItems = std::max<std::int64_t>(model.totalItems, static_cast<std::int64_t>(model.items.size()));
                done(true);
            });
        });
}

void AlbumsOthersFromArtistListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return answer({});
    const VignetteItem& tile = items[index];
    if (tile.service) {
        auto client = m_client ? m_client() : nullptr;
        if (!client) return answer({});
        auto once = std::make_shared<std::atomic<bool>>(false);
        return client->getAlbumTracks(tile.streamingId,
                                      [once, answer = std::move(answer)](bool ok, std::vector<Data::Track> tracks) {
                                          if (once->exchange(true)) return;
                                          // A failed request looks the same to the caller as an
                                          // album without tracks: an empty list.
                                          answer(ok ? std::move(tracks) : std::vector<Data::Track>{});
                                      });
    }
    if (!m_database) return answer({});
    std::vector<Data::Track> tracks;
    try {
        // Loading the album or its tracks may throw, for instance for a row deleted since the tile
        // was made; the answer is then empty.
        Data::Album album(m_database.get(), tile.albumId);
        tracks = album.tracks();
    } catch (const std::exception&) {
        tracks.clear();
    }
    answer(std::move(tracks));
}

void AlbumsOthersFromArtistListModel::libraryChanged(const Data::DbChangeSet& changes)
{
    // Shown albums changed or gone, and playlists, decide as in every album grid; a new album
    // belongs here only when it is credited to the artist.
    Data::DbChangeSet withoutInserted = changes;
    // Insertions are taken out of the shared decision because it would not know whose album was
    // added. They are judged one by one below.
    withoutInserted.inserted.clear();
    const AlbumGridChange decided = albumGridChange(withoutInserted, items);
    bool reloadWanted = decided.reload;
    bool menuWanted = decided.playlists;
    for (const auto& change : changes.inserted) {
        if (isChangedTable(change.table, "playlists")) menuWanted = true;
        // Once a reload is decided no further album is loaded, but the loop goes on so that
        // playlist insertions are still noticed.
        if (reloadWanted || !m_source.localArtistId || !m_database || !isChangedTable(change.table, "albums")) continue;
        try {
            const Data::Album album(m_database.get(), change.rowid);
            reloadWanted = album.artistIds && album.artistIds->count(*m_source.localArtistId) != 0;
        } catch (const std::exception&) {
            // An album that cannot be loaded is none of ours.
        }
    }
    // One reload answers the whole change set, however many albums changed. The menu is rebuilt
    // here only when no reload is started.
    if (reloadWanted) reload(false);
    else if (menuWanted) buildMoreMenu();
}

}  // namespace Corvelane::Controller
