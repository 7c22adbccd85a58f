// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PlaylistsSearchListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// Fills a grid with playlists whose titles resemble a search text, drawn from the library database
// and from streaming clients. fetchItems clears the grid, starts a new store and asks each source
// for its first page through m_fetchSourcePage. The last source to report starts m_mergeResults,
// which passes the store to postScoredMerge together with a callback that leads back to
// m_fetchSourcePage for further pages. fetchNextPage merges again from the same store. A source
// key packs two numbers, type times 1000 plus service, so 5002 is type 5, service 2.
constexpr std::uint32_t kLibrarySource = 6;
constexpr std::uint32_t kStreamingSource = 5;

// Builds the tile and scores the playlist's title against the query. albumId holds the library
// playlist's id, or 0 when there is none, and streamingId is filled only for a service playlist;
// fetchItemTracks and openItem later find the playlist through these two fields.
PlaylistsSearchListModel::ScoredItem scoredItem(const Data::Playlist& playlist, Data::ObjectSource source,
                                               const std::string& query, std::uint64_t imageSize, bool userPlaylist)
{
    PlaylistsSearchListModel::ScoredItem scored;
    VignetteItem& tile = scored.item;
    tile.service = playlist.service;
    tile.isPlaylist = true;
    tile.albumId = playlist.playlistId.value_or(0);
    tile.objectSource = source;
    if (playlist.service) tile.streamingId = playlist.streamingId;
    tile.title = playlist.title;
    const auto urls = playlist.imageUrls(static_cast<std::int32_t>(imageSize));
    if (!urls.empty()) tile.imageUri = urls.front();
    tile.imageId = playlist.imageId;
    tile.favorite = userPlaylist;
    scored.score = Util::titleSimilarity(playlist.title, query);
    return scored;
}

}  // namespace

PlaylistsSearchListModel::PlaylistsSearchListModel(AppController* appController, ListModelMode mode,
                                                   std::string query, std::vector<std::uint32_t> sourceKeys,
                                                   std::shared_ptr<Data::LibraryDatabase> database,
                                                   ClientLookup clients)
    : VignettesListModel(appController, mode), m_query(std::move(query)),
      m_sourceKeys(searchableSources(sourceKeys)), m_database(std::move(database)), m_clients(std::move(clients))
{
}

std::vector<std::uint32_t> PlaylistsSearchListModel::searchableSources(const std::vector<std::uint32_t>& keys)
{
    std::vector<std::uint32_t> kept;
    for (std::uint32_t key : keys) {
        const std::uint32_t type = key / 1000;
        const std::uint32_t service = key % 1000;
        // For example 5002 and 6000 pass, while 1000, 7000 and 5003 are dropped. Repeated keys are
        // kept, and each one counts as a source of its own in fetchItems.
        if (type >= 2 && type <= 6 && service <= 2) kept.push_back(key);
    }
    return kept;
}

void PlaylistsSearchListModel::fetchItems(std::function<void(bool)> done)
{
    items.clear();
    requestedCount = totalItems = totalTracks = 0;
    totalDuration = 0.0;
    auto state = std::make_shared<SearchState>();
    // Replacing the pointer is what makes a running merge stale: m_mergeResults compares store
    // addresses. Callbacks of the earlier fetch keep the old store alive through their own shared
    // pointers.
    m_searchState = state;
    // Never below 400: an item size of 150 at scale 2 gives 300 and becomes 400, while 250 at
    // scale 2 gives 500.
    m_imageSize = static_cast<std::uint64_t>(std::max(400.0, std::floor(itemSize * backingScaleFactor)));
    m_pageSize = 25;
    // The page size becomes the smallest default among the chosen streaming services, within 1 to
    // 25. Defaults of 50 and 10 give 10, and a default of 0 counts as 1.
    for (std::uint32_t key : m_sourceKeys) {
        if (key / 1000 != kStreamingSource || !m_clients) continue;
        if (auto client = m_clients(static_cast<Streaming::Service>(key % 1000)))
            m_pageSize = std::min<std::size_t>(m_pageSize, std::max(client->defaultPageSize(false), 1));
    }
    // Without sources no callback would ever count down, so the merge is started here on the empty
    // store.
    if (m_sourceKeys.empty()) return m_mergeResults(state, m_pageSize, std::move(done));
    // Sources may report from different threads, hence the atomic. fetch_sub returns the value
    // before the subtraction: three sources see 3, 2 and 1, and the one that sees 1 starts the
    // merge.
    auto countdown = std::make_shared<std::atomic<std::int64_t>>(static_cast<std::int64_t>(m_sourceKeys.size()));
    // The callbacks hold the model weakly, so a pending search does not keep a closed list alive.
    // Once the model is gone, done is not called.
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::size_t pageSize = m_pageSize;
    for (std::uint32_t key : m_sourceKeys) {
        m_fetchSourcePage(state, key, 0, pageSize, [weak, countdown, done, state, pageSize] {
            auto alive = std::static_pointer_cast<PlaylistsSearchListModel>(weak.lock());
            if (!alive || countdown->fetch_sub(1) != 1) return;
            alive->m_mergeResults(state, pageSize, done);
        });
    }
}

void PlaylistsSearchListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_mergeResults(m_searchState, m_pageSize, std::move(done));
}

// Asks one source for one page and puts the answer in the given store before reporting. The store
// is a parameter rather than read from m_searchState, because a reload may have replaced the
// member by the time the answer comes.
void PlaylistsSearchListModel::m_fetchSourcePage(const std::shared_ptr<SearchState>& state, std::uint32_t key,
                                                 std::uint64_t offset, std::uint64_t limit,
                                                 std::function<void()> sourceDone)
{
    auto done = searchPageOnce(std::move(sourceDone));
    const std::uint32_t type = key / 1000;
    // Copied here because the callbacks run on other threads and may outlive the model; they
    // capture values and never the model itself.
    const std::uint64_t imageSize = m_imageSize;
    if (type == kStreamingSource) {
        const auto service = static_cast<Streaming::Service>(key % 1000);
        auto client = m_clients ? m_clients(service) : nullptr;
        if (!client) return done();
        // The smaller of the service's default and the limit: a default of 20 with a limit of 25
        // asks for 20. A negative default is raised to 0 first, as it would turn into a huge
        // number when made unsigned.
        const auto size = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(client->defaultPageSize(false), 0)), limit);
        noteSearchPageAsked(*state, key, size);
        client->searchCatalog(
            m_query, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(size), 3, true,
            [state, key, done, client, imageSize, query = m_query](bool ok,
                                                                   Streaming::StreamingServiceClient::SearchResults results) {
                // Taken when the answer arrives, and used to mark the results the user already
                // has. The callback's shared pointer keeps the client alive until then.
                const auto users = client->cachedUserPlaylistsCopy();
                std::vector<ScoredItem> found;
                if (ok) {
                    for (const auto& playlist : results.playlists) {
                        const bool mine = std::any_of(users.begin(), users.end(), [&](const Data::Playlist& user) {
                            return user.isSamePlaylist(playlist);
                        });
                        found.push_back(scoredItem(playlist, Data::ObjectSource::streamingTemp, query, imageSize, mine));
                    }
                }
                // A service repeating a playlist, on one page or a later one, shows it once.
                storeStreamingSearchPage(*state, key, ok, results.playlistsTotal, std::move(found), streamingIdOfTile);
                done();
            });
        return;
    }
    // Nothing is searched for the remaining types or without a database, but the source still
    // reports, otherwise the countdown in fetchItems would never reach its end.
    if (type != kLibrarySource || !m_database) return done();
    noteSearchPageAsked(*state, key, limit);
    // The search and the loads block on the database, so they run on a global queue. The task
    // shares ownership of the database and can finish after the model is gone.
    Util::postTask(Util::TaskQueue::global, [state, key, offset, limit, imageSize, query = m_query,
                                             database = m_database, done] {
        std::vector<ScoredItem> found;
        std::int32_t total = 0;
        if (!query.empty()) {
            std::vector<std::int64_t> ids;
            try {
                total = Data::Playlist::searchFts(query, *database, static_cast<std::int64_t>(offset),
                                                  static_cast<std::int64_t>(limit), ids);
                for (std::int64_t id : ids) {
                    Data::Playlist playlist(database.get());
                    // A playlist deleted since the search is skipped.
                    if (Data::Playlist::load(playlist, id))
                        found.push_back(scoredItem(playlist, Data::ObjectSource::library, query, imageSize, false));
                }
            } catch (const std::exception&) {
                // A failure halfway also drops the tiles already built, so the store receives an
                // empty page with total 0 and not a partial one.
                found.clear();
                total = 0;
            }
        }
        storeLocalSearchPage(*state, key, total, std::move(found));
        done();
    });
}

// Needs a model owned by a shared pointer, since shared_from_this throws otherwise. The refill
// callback holds the model weakly and asks for pages of m_pageSize.
void PlaylistsSearchListModel::m_mergeResults(const std::shared_ptr<SearchState>& state, std::size_t count,
                                              std::function<void(bool)> completion)
{
    auto self = std::static_pointer_cast<PlaylistsSearchListModel>(shared_from_this());
    std::weak_ptr<ListModel> weak = self;
    postScoredMerge(
        self, state, count,
        // A reload started since: this merge belongs to a fetch nobody waits for.
        [](const VignettesListModel& grid, const ScoredSourceStore& merged) {
            return static_cast<const PlaylistsSearchListModel&>(grid).m_searchState.get() == &merged;
        },
        [weak](const std::shared_ptr<SearchState>& refilled, std::uint32_t key, std::int64_t offset,
               std::function<void()> done) {
            auto alive = std::static_pointer_cast<PlaylistsSearchListModel>(weak.lock());
            if (!alive) return;
            alive->m_fetchSourcePage(refilled, key, static_cast<std::uint64_t>(offset), alive->m_pageSize,
                                     std::move(done));
        },
        std::move(completion));
}

// A bad index, a missing client or a playlist that fails to load answers with an empty list, so
// the caller is not left waiting. Library tiles are answered before returning, service tiles from
// the client's callback.
void PlaylistsSearchListModel::fetchItemTracks(std::size_t index, TracksAnswer answer)
{
    if (index >= items.size()) return answer({});
    const VignetteItem& tile = items[index];
    if (tile.objectSource == Data::ObjectSource::library) {
        std::vector<Data::Track> tracks;
        Data::Playlist playlist(m_database.get());
        // The database is tested first, so load is not reached without one. A failure in tracks
        // discards whatever it had already added.
        if (!m_database || !Data::Playlist::load(playlist, tile.albumId) || !playlist.tracks(true, tracks))
            tracks.clear();
        return answer(std::move(tracks));
    }
    auto client = tile.service && m_clients ? m_clients(*tile.service) : nullptr;
    if (!client) return answer({});
    auto answered = std::make_shared<std::atomic<bool>>(false);
    client->getPlaylist(tile.streamingId, 0, client->maxItemCount(),
                        [answered, answer = std::move(answer)](bool ok, const Data::Playlist* playlist) {
                            // Only the first callback gets through; a repeated one would otherwise
                            // answer the same request twice.
                            if (answered->exchange(true)) return;
                            std::vector<Data::Track> tracks;
                            if (ok && playlist) playlist->tracks(false, tracks);
                            answer(std::move(tracks));
                        });
}

void PlaylistsSearchListModel::openItem(std::size_t index)
{
    // The index comes from a view or a remote client.
    if (index >= items.size()) return;
    const VignetteItem& tile = items[index];
    Data::NavItem item;
    item.viewType = Data::NavViewType::playlistDetails;
    // Service playlists are identified by a string id, library playlists by the integer id that
    // scoredItem stored in albumId.
    if (tile.service) {
        item.service = tile.service;
        item.stringId = tile.streamingId;
    } else {
        item.integerId = tile.albumId;
    }
    navigate(item);
}

}  // namespace Corvelane::Controller
