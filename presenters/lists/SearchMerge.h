#pragma once
// The merge shared by the search lists that gather one kind of result from several sources
// (the library, My Music, each streaming catalogue): every source is read a page at a time,
// and its results are picked best score first, a source being asked for its next page only
// when its next result decides the next pick. Header only: the result type differs per list.
//
// A search source key is sidebar kind x 1000 + service: 2000 My Music, 5000 to 5002 the
// catalogues of the streaming services, 6000 the local library; any other key finds nothing.

#include "foundation/dispatch/PromisedTask.h"
#include "foundation/records/StreamingService.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Corvelane::Controller {

inline constexpr std::uint32_t kSearchSourceMyMusic = 2000;
inline constexpr std::uint32_t kSearchSourceStreamingBase = 5000;
inline constexpr std::uint32_t kSearchSourceLibrary = 6000;

// The streaming service a key names; none for any other key (5003 and up included).
inline std::optional<Streaming::Service> searchSourceService(std::uint32_t key)
{
    if (key < kSearchSourceStreamingBase || key > kSearchSourceStreamingBase + 2) return std::nullopt;
    return static_cast<Streaming::Service>(key - kSearchSourceStreamingBase);
}

// The keys in their order, each once: a key given twice would ask its source twice for
// every page.
inline std::vector<std::uint32_t> distinctSearchSources(const std::vector<std::uint32_t>& keys)
{
    std::vector<std::uint32_t> kept;
    std::set<std::uint32_t> seen;
    for (std::uint32_t key : keys)
        if (seen.insert(key).second) kept.push_back(key);
    return kept;
}

// A page's completion that runs once, whatever a client or a task does with it.
inline std::function<void()> searchPageOnce(std::function<void()> done)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, done = std::move(done)] {
        if (!answered->exchange(true)) done();
    };
}

// Asks every key for its first page with `fetchPage(key, completion)`; the completion that
// brings the last answer runs `allAnswered`, on whatever thread gave it. No key: at once.
template <class FetchPage>
void askEverySearchSource(const std::vector<std::uint32_t>& keys, const FetchPage& fetchPage,
                          std::function<void()> allAnswered)
{
    if (keys.empty()) return allAnswered();
    auto countdown = std::make_shared<std::atomic<std::size_t>>(keys.size());
    for (std::uint32_t key : keys)
        fetchPage(key, [countdown, allAnswered] {
            if (countdown->fetch_sub(1) == 1) allAnswered();
        });
}

// The page of a search run: `largest`, lowered to the smallest page of an active catalogue
// whose client exists; `pageOf` reads a client's page size (taken as at least 1).
template <class Clients, class PageOf>
std::uint64_t searchRunPageSize(const std::vector<std::uint32_t>& keys, const Clients& clients, std::uint64_t largest,
                                const PageOf& pageOf)
{
    std::uint64_t page = largest;
    for (std::uint32_t key : keys) {
        const auto service = searchSourceService(key);
        if (!service || !clients) continue;
        if (auto client = clients(*service))
            page = std::min<std::uint64_t>(page, static_cast<std::uint64_t>(std::max(pageOf(*client), 1)));
    }
    return page;
}

// Starts a run: every key is asked for its first page of `pageSize`, and once the last has
// answered `merge(state, pageSize)` runs on the main queue, on the model while it still
// exists.
template <class Model, class State, class FetchPage, class Merge>
void startSearchRun(Model& model, const std::vector<std::uint32_t>& keys, const std::shared_ptr<State>& state,
                    std::uint64_t pageSize, const FetchPage& fetchPage, Merge merge)
{
    std::weak_ptr<Model> weak = std::static_pointer_cast<Model>(model.shared_from_this());
    askEverySearchSource(
        keys, [&](std::uint32_t key, std::function<void()> answered) { fetchPage(state, key, pageSize, std::move(answered)); },
        [weak, state, pageSize, merge] {
            Util::postTask(Util::TaskQueue::main, [weak, state, pageSize, merge] {
                if (auto alive = weak.lock()) merge(*alive, state, pageSize);
            });
        });
}

template <class Item>
struct ScoredResult {
    double score = 0.0;
    Item item;
};

template <class Item>
struct SearchSourceResults {
    // The matches the source reports; 0 until its first page is stored.
    std::uint64_t total = 0;
    // The sum of the limits asked of the source so far: the offset of its next page.
    std::uint64_t requestedOffset = 0;
    // Delivered and not yet picked, in the source's order; consumed from the front.
    std::vector<ScoredResult<Item>> buffer;
    // A page that brought nothing new (or failed) ends the source, whatever total it
    // reported: a source repeating itself is not asked page after page.
    bool ended = false;

    bool hasMore() const { return !ended && requestedOffset < total; }
};

// One search run. A restart makes a new state, so pages still arriving for an earlier run
// land in a state nobody merges any more.
template <class Item, class StreamingId>
struct SearchMergeState {
    std::mutex mutex;
    std::map<std::uint32_t, SearchSourceResults<Item>> sources;
    std::map<std::uint32_t, std::set<StreamingId>> seenStreamingIds;
    // Picked and not yet shown.
    std::vector<Item> merged;
    // The sum of the sources' totals, taken at the run's first merge.
    std::uint64_t availableTotal = 0;
    bool totalTaken = false;
};

// How a merge pass ended: every pick made, or stopped for the next page of `refill` with
// `remaining` picks still to make.
struct SearchMergePass {
    std::size_t picked = 0;
    std::optional<std::uint32_t> refill;
    std::size_t remaining = 0;
};

// Picks up to `count` results into `out`, best score first. Among equal scores the source
// that did not give the previous pick wins, and of several the last in key order, so two
// sources of equal scores alternate. A source whose buffer ran out while it has more stops
// the pass: its next page must come first. Picked results leave their buffers. The caller
// holds the state's mutex.
template <class Item>
SearchMergePass mergeSearchSources(std::map<std::uint32_t, SearchSourceResults<Item>>& sources, std::size_t count,
                                   std::vector<Item>& out)
{
    SearchMergePass pass;
    std::map<std::uint32_t, std::size_t> cursor;
    std::optional<std::uint32_t> lastKey;
    while (pass.picked < count) {
        double best = -1.0;
        std::optional<std::uint32_t> chosen;
        for (auto& [key, source] : sources) {
            const std::size_t at = cursor[key];
            if (at < source.buffer.size()) {
                const double score = source.buffer[at].score;
                if (score > best || (score == best && lastKey != key)) {
                    best = score;
                    chosen = key;
                }
            } else if (source.hasMore()) {
                pass.refill = key;
                break;
            }
        }
        if (pass.refill || !chosen) break;
        auto& source = sources[*chosen];
        out.push_back(std::move(source.buffer[cursor[*chosen]++].item));
        lastKey = chosen;
        ++pass.picked;
    }
    for (auto& [key, used] : cursor) {
        auto& buffer = sources[key].buffer;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(used, buffer.size())));
    }
    if (pass.refill) pass.remaining = count - pass.picked;
    return pass;
}

// Takes the run's total once, from the totals the sources reported with their first pages;
// it counts results that later turn out to be duplicates or cannot be loaded. The caller
// holds the mutex.
template <class Item, class StreamingId>
std::uint64_t takeSearchTotal(SearchMergeState<Item, StreamingId>& state)
{
    if (!state.totalTaken) {
        std::uint64_t sum = 0;
        for (const auto& [key, source] : state.sources)
            sum = source.total > UINT64_MAX - sum ? UINT64_MAX : sum + source.total;
        state.availableTotal = sum;
        state.totalTaken = true;
    }
    return state.availableTotal;
}

// Records a page asked of `key` (creating its entry). Locks.
template <class Item, class StreamingId>
void noteSearchPageAsked(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, std::uint64_t limit)
{
    std::lock_guard lock(state.mutex);
    auto& offset = state.sources[key].requestedOffset;
    offset = limit > UINT64_MAX - offset ? UINT64_MAX : offset + limit;
}

// Stores one streaming page: the first stored page sets the total; a result whose id came
// on an earlier page is dropped. A failed page, or one that brought nothing new, ends the
// source. Locks.
template <class Item, class StreamingId, class IdOf>
void storeStreamingSearchPage(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, bool ok,
                              std::int64_t total, std::vector<ScoredResult<Item>> found, IdOf idOf)
{
    std::lock_guard lock(state.mutex);
    auto& source = state.sources[key];
    auto& seen = state.seenStreamingIds[key];
    if (!ok) {
        source.ended = true;
        return;
    }
    if (seen.empty()) source.total = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    std::size_t added = 0;
    for (auto& result : found) {
        if (!seen.insert(idOf(result.item)).second) continue;
        source.buffer.push_back(std::move(result));
        ++added;
    }
    if (added == 0) source.ended = true;
}

// Stores one page of a source searched in the library (the library, My Music): appended to
// results still waiting, else replacing them and setting the total. An empty page ends the
// source. Locks.
template <class Item, class StreamingId>
void storeLocalSearchPage(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, std::int64_t total,
                          std::vector<ScoredResult<Item>> found)
{
    std::lock_guard lock(state.mutex);
    auto& source = state.sources[key];
    if (found.empty()) source.ended = true;
    if (!source.buffer.empty()) {
        for (auto& result : found) source.buffer.push_back(std::move(result));
        return;
    }
    source.buffer = std::move(found);
    source.total = total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

}  // namespace Corvelane::Controller
