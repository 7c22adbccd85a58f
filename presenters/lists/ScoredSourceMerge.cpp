#include "presenters/lists/ScoredSourceMerge.h"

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
    if (!source.buffered.empty()) {
        std::move(found.begin(), found.end(), std::back_inserter(source.buffered));
        return;
    }
    source.buffered = std::move(found);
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
    if (source.buffered.empty()) source.total = std::min(source.total, source.requested);
}

ScoredMergeOutcome mergeScoredHeads(ScoredSourceStore& store, std::size_t count, std::vector<VignetteItem>& items,
                                    std::int64_t& totalItems)
{
    ScoredMergeOutcome outcome;
    items.reserve(items.size() + count);
    std::lock_guard lock(store.mutex);
    if (totalItems == 0) {
        std::int64_t sum = 0;
        for (const auto& [key, source] : store.sources) sum = saturatingAdd(sum, source.total);
        totalItems = sum;
    }
    std::map<std::uint32_t, std::size_t> taken;
    std::optional<std::uint32_t> previous;
    while (outcome.added < count && !outcome.refill) {
        std::optional<std::uint32_t> pick;
        double best = -1.0;
        for (auto& [key, source] : store.sources) {
            const std::size_t n = taken[key];
            if (n < source.buffered.size()) {
                const double score = source.buffered[n].score;
                if (score > best || (score == best && previous != key)) {
                    pick = key;
                    best = score;
                }
            } else if (source.requested < source.total) {
                outcome.refill = key;
                break;
            }
        }
        if (outcome.refill || !pick) break;
        items.push_back(store.sources[*pick].buffered[taken[*pick]++].tile);
        ++outcome.added;
        previous = pick;
    }
    for (auto& [key, n] : taken) {
        auto& buffered = store.sources[key].buffered;
        buffered.erase(buffered.begin(), buffered.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffered.size())));
    }
    if (outcome.refill) outcome.refillOffset = store.sources[*outcome.refill].requested;
    return outcome;
}

}  // namespace Corvelane::Controller
