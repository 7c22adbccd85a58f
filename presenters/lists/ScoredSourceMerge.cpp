// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/ScoredSourceMerge.h"

#include "foundation/dispatch/PromisedTask.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace Corvelane::Controller {

// Fills a grid with the best-scored tiles of several source buffers, in main-queue steps that
// pause whenever a source must deliver another page. postScoredMerge posts a task that picks tiles
// through mergeScoredHeads under the store's mutex. The task then either completes or calls the
// refill, whose answer posts the merge again for the tiles still missing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

ScoredMergeOutcome mergeScoredHeads(ScoredSourceStore& store, std::size_t count, std::vector<VignetteItem>& items,
                                    std::int64_t& totalItems)
{
    std::lock_guard lock(store.mutex);
    if (totalItems == 0 && !store.sources.empty())
        totalItems = static_cast<std::int64_t>(
            std::min<std::uint64_t>(takeSearchTotal(store), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    return mergeSearchSources(store.sources, count, items);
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
        // The full count is added first and the part not picked is taken back below. With a count
        // of 25 and 10 picked before a source runs dry, 25 - 15 leaves 10, and the next pass adds
        // the other 15.
        alive->requestedCount = saturatingAdd(alive->requestedCount, static_cast<std::int64_t>(count));
        const ScoredMergeOutcome outcome = mergeScoredHeads(*store, count, alive->items.edit(), alive->totalItems);
        if (!outcome.refill) return completion(true);
        const std::size_t left = outcome.remaining;
        alive->requestedCount -= static_cast<std::int64_t>(left);
        const std::uint32_t key = *outcome.refill;
        refill(store, key, static_cast<std::int64_t>(std::min<std::uint64_t>(outcome.refillOffset, std::numeric_limits<std::int64_t>::max())), [weak, store, key, left, isCurrent, refill, completion] {
            // This must come before the next merge: a source that is still empty but claims more
            // would otherwise stop that pass too and be asked again.
            endSearchSourceIfDry(*store, key);
            if (auto grid = weak.lock()) postScoredMerge(grid, store, left, isCurrent, refill, completion);
        });
    });
}

}  // namespace Corvelane::Controller
