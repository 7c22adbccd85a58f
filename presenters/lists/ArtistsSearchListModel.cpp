// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ArtistsSearchListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/SearchResultItem.h"
#include "foundation/text/TextFolding.h"
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// The grid marks a favourite by the presence of its date; search hits carry none of their own.
void markArtistSearchFavorite(ArtistItem& item, bool favorite)
{
    // A favourite that has no date yet gets 0.0, so the optional is set and the grid shows the
    // mark; a date already there is kept. A tile that is no favourite loses its date.
    if (favorite) item.favoritedDate = item.favoritedDate.value_or(0.0);
    else item.favoritedDate.reset();
}

// Reads the whole text as a signed decimal id and gives 0 for anything else: "123" gives 123,
// while "12a", an empty text and a number beyond 64 bits all give 0.
std::int64_t artistSearchStreamingId(const std::string& text)
{
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The end check refuses trailing characters, which from_chars alone would accept: for "12a" it
    // stops at the "a" without an error.
    return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

// Handed to storeStreamingSearchPage as the way to read a hit's id. On a streaming tile this is
// the service's own artist id, set by makeArtistListItem.
std::int64_t streamingIdOfArtistItem(const ArtistItem& item)
{
    return item.id;
}

}  // namespace

// The query, the composer choice and the source keys are const, so a model serves one search for
// its whole life; another text or another choice of sources needs a new model. Nothing is searched
// until fetchItems.
ArtistsSearchListModel::ArtistsSearchListModel(AppController* appController, ListModelMode mode, std::string query,
                                               bool composers, std::vector<std::uint32_t> activeSources,
                                               Sources sources)
    : ArtistsListModel(appController, mode), m_query(std::move(query)), m_composers(composers),
      m_activeSources(distinctSearchSources(activeSources)), m_sources(std::move(sources))
{
}

// Uses its arguments alone and no model state, which is why both the client callbacks and the pool
// task can call it off the main thread. The service decides which id space the tile's id belongs
// to.
ScoredResult<ArtistItem> ArtistsSearchListModel::makeArtistListItem(const Data::Artist& artist,
                                                                    const std::string& query, std::uint64_t pixels,
                                                                    bool favorite)
{
    ScoredResult<ArtistItem> scored;
    ArtistItem& item = scored.item;
    item.objectSource = artist.objectSource;
    if (artist.service) {
        item.service = artist.service;
        item.id = artist.streamingId;
        item.imageUri = artist.imageUrl(pixels, pixels);
    } else if (artist.artist_id) {
        item.id = *artist.artist_id;
        if (artist.image_id) item.imageUri = "localdb://image/" + std::to_string(*artist.image_id);
    }
    item.name = artist.name;
    item.sortName = artist.sortName;
    markArtistSearchFavorite(item, favorite);
    // The score compares the displayed name with the query, not the sort name.
    scored.score = Util::titleSimilarity(artist.name, query);
    return scored;
}

void ArtistsSearchListModel::fetchItems(std::function<void(bool)> done)
{
    // Fails without an owner: every step below holds the model weakly.
    auto self = shared_from_this();
    // The grid and both counts start again from zero, because the merge appends to items and
    // m_requestResults adds to requestedCount.
    items.clear();
    requestedCount = totalCount = 0;
    // Each run gets its own merge state. Answers still on their way from an earlier run land in
    // the old state, and m_requestResults drops them because that state is no longer m_state.
    auto state = std::make_shared<MergeState>();
    m_state = state;
    // Tile size in device pixels, rounded down, with 400 as the floor: 180 points at scale 2 give
    // 360 and so 400, while 250 points at scale 2 give 500.
    m_imagePixels = static_cast<std::uint64_t>(
        std::max(static_cast<double>(kSmallestImagePixels), std::floor(itemSize * backingScaleFactor)));
    // Set before the run starts, since the first requests, the later pages and the refills all use
    // this size.
    m_pageSize = searchRunPageSize(m_activeSources, m_sources.clients, kLargestPage,
                                   [](const Streaming::StreamingServiceClient& client) { return client.defaultPageSize(false); });
    // The first callback asks a source for its page at offset 0; the second makes the first merge,
    // which fills the grid and ends in done.
    startSearchRun(*this, m_activeSources, state, m_pageSize,
                   [this](const std::shared_ptr<MergeState>& run, std::uint32_t key, std::uint64_t pageSize,
                          std::function<void()> answered) { m_fetchSourcePage(run, key, 0, pageSize, std::move(answered)); },
                   [done](ListModel& alive, const std::shared_ptr<MergeState>& run, std::uint64_t pageSize) {
                       static_cast<ArtistsSearchListModel&>(alive).m_requestResults(run, pageSize, done);
                   });
}

// Goes on with the current run's state, so hits already fetched but not yet shown are used first;
// a source is asked again only when the merge reports that it needs a refill.
void ArtistsSearchListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_requestResults(m_state, m_pageSize, std::move(done));
}

// Asks the source named by key for one page, stores the hits in the run's state and then calls
// sourceDone. A catalogue is asked through its client, the library and My Music on the pool. A
// source that cannot be asked completes at once with nothing stored; once the model is gone, a
// late answer neither stores nor completes.
void ArtistsSearchListModel::m_fetchSourcePage(const std::shared_ptr<MergeState>& state, std::uint32_t key,
                                               std::uint64_t offset, std::uint64_t limit,
                                               std::function<void()> sourceDone)
{
    auto completion = searchPageOnce(std::move(sourceDone));
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Copied here because the answer is handled on another thread, while fetchItems may change the
    // member on the main thread.
    const std::uint64_t pixels = m_imagePixels;
    if (const auto service = searchSourceService(key)) {
        auto client = m_sources.clients ? m_sources.clients(*service) : nullptr;
        // A service without a client has nothing to give: it must not hold the search back.
        if (!client) return completion();
        // No more than the client's own page size is asked, and at least one: a limit of 25 with a
        // client default of 10 asks for 10, and a default of 0 asks for 1.
        limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::max(client->defaultPageSize(false), 1)));
        // Noted before the search is sent, so the state knows of the request by the time an answer
        // arrives, and with the reduced limit that the request really carries.
        noteSearchPageAsked(*state, key, limit);
        // Handles success and failure alike. Holding the client keeps it, its mutex and its
        // favourites alive until the answer has been handled.
        auto store = [weak, state, key, completion, client, pixels, query = m_query](
                         bool ok, Streaming::StreamingServiceClient::SearchResults results) {
            if (weak.expired()) return;
            std::set<std::int64_t> favorites;
            {
                // The favourites are copied under the lock, so the tiles can be built and scored
                // without holding up other users of the set.
                std::lock_guard lock(client->favoritesMutex);
                favorites = client->favoriteArtistIds;
            }
            std::vector<ScoredResult<ArtistItem>> found;
            if (ok)
                for (const auto& artist : results.artists)
                    found.push_back(makeArtistListItem(artist, query, pixels, favorites.count(artist.streamingId) != 0));
            // A failed answer is stored too, with ok false and no hits. Storing comes before
            // completion, because completion leads to the merge that reads the state.
            storeStreamingSearchPage(*state, key, ok, results.artistsTotal, std::move(found), streamingIdOfArtistItem);
            completion();
        };
        try {
            client->searchCatalog(m_query, static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX)),
                                  static_cast<std::int64_t>(limit), 2, true, store);
        } catch (const std::exception&) {
            // A search that throws is treated as a failed answer, so the source still completes
            // and the run does not wait for it.
            store(false, {});
        }
        return;
    }
    if ((key != kSearchSourceLibrary && key != kSearchSourceMyMusic) || !m_sources.database) return completion();
    noteSearchPageAsked(*state, key, limit);
    // The task works on copies: it runs on the pool, where the model may disappear at any time,
    // and its copy of the sources keeps the database alive.
    Util::postTask(Util::TaskQueue::global, [weak, state, key, offset, limit, completion, pixels, query = m_query,
                                             composers = m_composers, sources = m_sources,
                                             active = m_activeSources] {
        if (weak.expired()) return;
        auto& database = *sources.database;
        // My Music uses this to leave out whatever another chosen source already delivers.
        const auto isActive = [&](std::uint32_t source) {
            return std::find(active.begin(), active.end(), source) != active.end();
        };
        std::vector<ScoredResult<ArtistItem>> found;
        std::int64_t total = 0;
        // Loads each artist of the ids on the database thread, once for the page.
        auto loadArtists = [&](const std::vector<std::int64_t>& ids) {
            database.runSync([&] {
                for (std::int64_t id : ids) {
                    Data::Artist artist(&database);
                    // An artist gone since the search is left out; the total still counts it.
                    if (!artist.load(id)) continue;
                    // Here the artist's own stored date decides whether it is a favourite; the
                    // tile receives only the mark, not that date.
                    found.push_back(makeArtistListItem(artist, query, pixels, artist.favoritedDate.has_value()));
                }
            });
        };
        try {
            std::vector<std::int64_t> ids;
            const auto first = static_cast<std::int64_t>(offset);
            const auto count = static_cast<std::int64_t>(limit);
            if (key == kSearchSourceLibrary) {
                total = Data::Artist::searchFts(query, database, composers, first, count, ids);
                loadArtists(ids);
            } else {
                // Both lookups may be unset; then there is no index or no signed-in service, and
                // only the library favourites remain to be searched.
                const auto index = sources.favoritesIndex ? sources.favoritesIndex() : nullptr;
                const auto signedIn = sources.signedInServices ? sources.signedInServices() : std::set<Streaming::Service>{};
                if (index) {
                    for (Streaming::Service service : signedIn) {
                        // A service whose whole catalogue is searched as a source of its own is
                        // skipped, or its favourite artists would be found twice.
                        if (isActive(kSearchSourceStreamingBase + static_cast<std::uint32_t>(service))) continue;
                        std::vector<Data::SearchResultItem> hits;
                        // Every service is asked with the same offset and count, and the totals
                        // add up. With a count of 25, two services and the library's favourites,
                        // one My Music page may ask for 75 hits.
                        total += index->searchArtists(query, service, composers, first, count, hits);
                        for (const auto& hit : hits) {
                            ScoredResult<ArtistItem> scored;
                            ArtistItem& item = scored.item;
                            item.objectSource = hit.objectSource;
                            if (hit.objectSource == Data::ObjectSource::streamingTemp) {
                                if (hit.streamingService) item.service = hit.streamingService;
                                // An id text that is not a whole number leaves the tile with id 0.
                                item.id = artistSearchStreamingId(hit.streamingId);
                            } else {
                                item.id = hit.localId;
                            }
                            item.name = hit.title;
                            // The picture stored in the library is preferred; the hit's own
                            // address is used only when there is none.
                            item.imageUri = hit.imageId ? "localdb://image/" + std::to_string(*hit.imageId) : hit.imageUrl;
                            markArtistSearchFavorite(item, true);
                            // These hits keep the score the index gave them; titleSimilarity is
                            // not applied to them.
                            scored.score = hit.hitScore;
                            found.push_back(std::move(scored));
                        }
                    }
                }
                // With the library among the sources its favourites are found there already, so
                // they are searched here only without it.
                if (!isActive(kSearchSourceLibrary)) {
                    ids.clear();
                    total += Data::Artist::searchFavoritesFts(query, database, composers, first, count, ids);
                    loadArtists(ids);
                }
            }
        } catch (const std::exception&) {
            // A query the index refuses, or a closed library: the source has nothing.
            found.clear();
            total = 0;
        }
        storeLocalSearchPage(*state, key, total, std::move(found));
        completion();
    });
}

// Moves up to count of the best hits from the state into the grid. When the merge needs more from
// a source, that source's next page is fetched and the method runs again on the main thread for
// what remains, so done is called once, after the last round.
void ArtistsSearchListModel::m_requestResults(const std::shared_ptr<MergeState>& state, std::size_t count,
                                              std::function<void(bool)> done)
{
    // A restarted search: this merge belongs to a run nobody waits for.
    if (state != m_state) return;
    requestedCount += count;
    SearchMergePass pass;
    std::uint64_t offset = 0;
    {
        // Sources store their pages from other threads, so the total, the merge and the refill
        // offset are read under one lock. It is released before done or a fetch runs.
        std::lock_guard lock(state->mutex);
        totalCount = static_cast<std::size_t>(std::min<std::uint64_t>(takeSearchTotal(*state), SIZE_MAX));
        pass = mergeSearchSources(state->sources, count, items);
        if (pass.refill) offset = state->sources[*pass.refill].requestedOffset;
    }
    if (!pass.refill) return done(true);
    const std::size_t remaining = pass.remaining;
    // The next round adds the remainder again, so it is taken off here. For a count of 20 with 6
    // left over, the counter goes from 20 to 14 and back to 20. The min keeps the unsigned counter
    // from wrapping below zero.
    requestedCount -= std::min(remaining, requestedCount);
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint32_t key = *pass.refill;
    // A refill asks for a full page even when only a few hits remain to be filled; the surplus
    // waits in the state for later requests.
    m_fetchSourcePage(state, key, offset, m_pageSize, [weak, state, key, remaining, done] {
        endSearchSourceIfDry(*state, key);
        // The merge writes into the grid's items, so the next round has to go back to the main
        // thread.
        Util::postTask(Util::TaskQueue::main, [weak, state, remaining, done] {
            if (auto alive = std::static_pointer_cast<ArtistsSearchListModel>(weak.lock()))
                alive->m_requestResults(state, remaining, done);
        });
    });
}

}  // namespace Corvelane::Controller
