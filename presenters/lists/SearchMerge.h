// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <iterator>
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

// a + b held at the top of the range, for counts that come from services.
inline std::uint64_t saturatingSearchSum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

template <class Item>
struct SearchSourceResults {
    // The matches the source reports; 0 until its first page is stored.
    std::uint64_t total = 0;
    // The sum of the limits asked of the source so far: the offset of its next page.
    std::uint64_t requestedOffset = 0;
    // Delivered, in the source's order; the entries before `head` are picked already (moved
    // out), and are dropped once they are the larger part.
    std::vector<ScoredResult<Item>> buffer;
    std::size_t head = 0;
    // A page asked because the source ran dry brought nothing (or failed): the source ends,
    // whatever total it reported, so a source repeating itself is not asked page after page.
    bool ended = false;

    std::size_t waiting() const { return buffer.size() - head; }
    bool hasMore() const { return !ended && requestedOffset < total; }
};

// One search run. A restart makes a new state, so pages still arriving for an earlier run
// land in a state nobody merges any more.
template <class Item, class StreamingId>
struct SearchMergeState {
    std::mutex mutex;
    // Ascending key order is the merge's order of visit.
    std::map<std::uint32_t, SearchSourceResults<Item>> sources;
    std::map<std::uint32_t, std::set<StreamingId>> seenStreamingIds;
    // Picked and not yet shown, for a list that merges off the main thread.
    std::vector<Item> merged;
    // The sum of the sources' totals, taken at the first merge that finds it above 0.
    std::uint64_t availableTotal = 0;
};

// How a merge pass ended: every pick made, or stopped for the next page of `refill`, which
// starts at `refillOffset`, with `remaining` picks still to make.
struct SearchMergePass {
    std::size_t picked = 0;
    std::optional<std::uint32_t> refill;
    std::uint64_t refillOffset = 0;
    std::size_t remaining = 0;
};

// Picks up to `count` results into `out`, best head first. Among equal heads the source that
// did not give the previous pick wins, and of several the last in key order, so two sources of
// equal scores alternate. The first head visited is a candidate whatever its score, so a
// result scored below every other (or not comparable at all) is still shown, last. Only heads are compared: a source's results keep their order. A
// source whose buffer ran out while it has more stops the pass: its next page must come
// first. The caller holds the state's mutex.
template <class Item, class Out>
SearchMergePass mergeSearchSources(std::map<std::uint32_t, SearchSourceResults<Item>>& sources, std::size_t count,
                                   Out& out)
{
    SearchMergePass pass;
    // Room for the page, growing geometrically: a list paged 25 at a time must not move all
    // its entries at every page.
    if (out.capacity() < out.size() + count) out.reserve(std::max(out.size() + count, out.capacity() * 2));
    // The sources in ascending key order, looked up once.
    std::vector<std::pair<std::uint32_t, SearchSourceResults<Item>*>> visit;
    visit.reserve(sources.size());
    for (auto& [key, source] : sources) visit.emplace_back(key, &source);
    std::optional<std::size_t> previous;
    while (pass.picked < count) {
        std::optional<std::size_t> pick;
        double best = 0.0;
        for (std::size_t i = 0; i < visit.size(); ++i) {
            SearchSourceResults<Item>& source = *visit[i].second;
            if (source.head < source.buffer.size()) {
                const double score = source.buffer[source.head].score;
                if (!pick || score > best || (score == best && previous != i)) {
                    pick = i;
                    best = score;
                }
            } else if (source.hasMore()) {
                pass.refill = visit[i].first;
                pass.refillOffset = source.requestedOffset;
                break;
            }
        }
        if (pass.refill || !pick) break;
        SearchSourceResults<Item>& source = *visit[*pick].second;
        // Picked entries are never read again: the item moves out.
        out.push_back(std::move(source.buffer[source.head++].item));
        ++pass.picked;
        previous = pick;
    }
    for (auto& [key, source] : visit) {
        if (source->head * 2 < source->buffer.size() && source->head < source->buffer.size()) continue;
        source->buffer.erase(source->buffer.begin(), source->buffer.begin() + static_cast<std::ptrdiff_t>(source->head));
        source->head = 0;
    }
    if (pass.refill) pass.remaining = count - pass.picked;
    return pass;
}

// The run's total, the sum of the totals the sources reported with their first pages, taken
// while it is 0; it counts results that later turn out to be duplicates or cannot be loaded.
// The caller holds the mutex.
template <class Item, class StreamingId>
std::uint64_t takeSearchTotal(SearchMergeState<Item, StreamingId>& state)
{
    if (state.availableTotal == 0) {
        std::uint64_t sum = 0;
        for (const auto& [key, source] : state.sources) sum = saturatingSearchSum(sum, source.total);
        state.availableTotal = sum;
    }
    return state.availableTotal;
}

// Records a page asked of `key` (creating its entry). Locks.
template <class Item, class StreamingId>
void noteSearchPageAsked(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, std::uint64_t limit)
{
    std::lock_guard lock(state.mutex);
    auto& offset = state.sources[key].requestedOffset;
    offset = saturatingSearchSum(offset, limit);
}

// Stores one streaming page: the source's first answer sets the total; a result whose id the
// source already gave (on this page or an earlier one) is dropped. A failed page stores
// nothing. Returns how many results were new. Locks.
template <class Item, class StreamingId, class IdOf>
std::size_t storeStreamingSearchPage(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, bool ok,
                              std::int64_t total, std::vector<ScoredResult<Item>> found, IdOf idOf)
{
    std::lock_guard lock(state.mutex);
    auto& source = state.sources[key];
    auto& seen = state.seenStreamingIds[key];
    if (!ok) return 0;
    if (seen.empty()) source.total = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    std::size_t added = 0;
    for (auto& result : found) {
        if (!seen.insert(idOf(result.item)).second) continue;
        source.buffer.push_back(std::move(result));
        ++added;
    }
    return added;
}

// Stores one page of a source searched in the library (the library, My Music): appended to
// results still waiting, else replacing them and setting the total. Locks.
template <class Item, class StreamingId>
void storeLocalSearchPage(SearchMergeState<Item, StreamingId>& state, std::uint32_t key, std::int64_t total,
                          std::vector<ScoredResult<Item>> found)
{
    std::lock_guard lock(state.mutex);
    auto& source = state.sources[key];
    if (source.waiting() > 0) {
        std::move(found.begin(), found.end(), std::back_inserter(source.buffer));
        return;
    }
    source.buffer = std::move(found);
    source.head = 0;
    source.total = total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

// After the page asked of a dry source is stored: when it brought nothing the source is at
// its end, whatever total it claimed. Locks.
template <class Item, class StreamingId>
void endSearchSourceIfDry(SearchMergeState<Item, StreamingId>& state, std::uint32_t key)
{
    std::lock_guard lock(state.mutex);
    auto& source = state.sources[key];
    if (source.waiting() == 0) source.ended = true;
}

}  // namespace Corvelane::Controller
