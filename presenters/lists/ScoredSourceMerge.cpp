#include "presenters/lists/ScoredSourceMerge.h"

#include "foundation/dispatch/PromisedTask.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace Corvelane::Controller {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::function<void()> answerOnce(std::function<void()> done)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, done = std::move(done)] {
        if (!answered->exchange(true)) done();
    };
}

void ScoredSourceStore::addRequested(std::uint32_t key, std::int64_t count)
{
    std::lock_guard lock(mutex);
    auto& source = sources[key];
    source.requested = saturatingAdd(source.requested, std::max<std::int64_t>(count, 0));
}

void ScoredSourceStore::storeLibraryPage(std::uint32_t key, std::vector<ScoredItem> found, std::int64_t total)
{
    std::lock_guard lock(mutex);
    auto& source = sources[key];
    if (source.waiting() > 0) {
        std::move(found.begin(), found.end(), std::back_inserter(source.buffered));
        return;
    }
    source.buffered = std::move(found);
    source.head = 0;
    source.total = std::max<std::int64_t>(total, 0);
}

void ScoredSourceStore::storeStreamingPage(std::uint32_t key, std::vector<ScoredItem> found, std::int64_t total)
{
    std::lock_guard lock(mutex);
    auto& seen = seenStreamingIds[key];
    auto& source = sources[key];
    if (seen.empty()) source.total = std::max<std::int64_t>(total, 0);
    for (auto& item : found)
        if (seen.insert(item.tile.streamingId).second) source.buffered.push_back(std::move(item));
}

std::int64_t ScoredSourceStore::requestedOf(std::uint32_t key)
{
    std::lock_guard lock(mutex);
    return sources[key].requested;
}

void ScoredSourceStore::endSourceIfDry(std::uint32_t key)
{
    std::lock_guard lock(mutex);
    auto& source = sources[key];
    if (source.waiting() == 0) source.total = std::min(source.total, source.requested);
}

ScoredMergeOutcome mergeScoredHeads(ScoredSourceStore& store, std::size_t count, std::vector<VignetteItem>& items,
                                    std::int64_t& totalItems)
{
    ScoredMergeOutcome outcome;
    // Room for the page, growing geometrically: a grid paged 25 at a time must not move all
    // its tiles at every page.
    if (items.capacity() < items.size() + count) items.reserve(std::max(items.size() + count, items.capacity() * 2));
    std::lock_guard lock(store.mutex);
    if (totalItems == 0) {
        std::int64_t sum = 0;
        for (const auto& [key, source] : store.sources) sum = saturatingAdd(sum, source.total);
        totalItems = sum;
    }
    // The sources in ascending key order, looked up once.
    std::vector<std::pair<std::uint32_t, ScoredSourceResults*>> visit;
    visit.reserve(store.sources.size());
    for (auto& [key, source] : store.sources) visit.emplace_back(key, &source);
    std::optional<std::size_t> previous;
    while (outcome.added < count) {
        std::optional<std::size_t> pick;
        double best = -1.0;
        for (std::size_t i = 0; i < visit.size(); ++i) {
            ScoredSourceResults& source = *visit[i].second;
            if (source.head < source.buffered.size()) {
                const double score = source.buffered[source.head].score;
                if (score > best || (score == best && previous != i)) {
                    pick = i;
                    best = score;
                }
            } else if (source.requested < source.total) {
                outcome.refill = visit[i].first;
                outcome.refillOffset = source.requested;
                break;
            }
        }
        if (outcome.refill || !pick) break;
        ScoredSourceResults& source = *visit[*pick].second;
        // Merged entries are never read again: the tile moves out.
        items.push_back(std::move(source.buffered[source.head++].tile));
        ++outcome.added;
        previous = pick;
    }
    for (auto& [key, source] : visit) {
        if (source->head * 2 < source->buffered.size() && source->head < source->buffered.size()) continue;
        source->buffered.erase(source->buffered.begin(),
                               source->buffered.begin() + static_cast<std::ptrdiff_t>(source->head));
        source->head = 0;
    }
    return outcome;
}

void postScoredMerge(const std::shared_ptr<VignettesListModel>& grid, std::shared_ptr<ScoredSourceStore> store,
                     std::size_t count, ScoredStoreCheck isCurrent, ScoredRefill refill,
                     std::function<void(bool)> completion)
{
    std::weak_ptr<VignettesListModel> weak = grid;
    Util::postTask(Util::TaskQueue::main, [weak, store = std::move(store), count, isCurrent = std::move(isCurrent),
                                           refill = std::move(refill), completion = std::move(completion)] {
        auto alive = weak.lock();
        if (!alive || !isCurrent(*alive, *store)) return;
        alive->requestedCount = saturatingAdd(alive->requestedCount, static_cast<std::int64_t>(count));
        const ScoredMergeOutcome outcome = mergeScoredHeads(*store, count, alive->items, alive->totalItems);
        if (!outcome.refill) return completion(true);
        const std::size_t left = count - outcome.added;
        alive->requestedCount -= static_cast<std::int64_t>(left);
        const std::uint32_t key = *outcome.refill;
        refill(store, key, outcome.refillOffset, [weak, store, key, left, isCurrent, refill, completion] {
            store->endSourceIfDry(key);
            if (auto grid = weak.lock()) postScoredMerge(grid, store, left, isCurrent, refill, completion);
        });
    });
}

}  // namespace Corvelane::Controller
