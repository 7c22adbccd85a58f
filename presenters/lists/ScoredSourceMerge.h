// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The merge behind the search grids that put one text to several sources at once: each source
// answers page by page in its own order, its scored tiles wait in a buffer of their own, and
// the grid takes next the best-scored head among the buffers. A buffer that runs dry while its
// source still has matches stops the merge until that source's next page is in.
//
// Threads: sources store their pages from any thread under the store's mutex; the merge runs
// on the main thread, which alone touches the grid's tiles.

#include "presenters/lists/SearchMerge.h"
#include "presenters/lists/VignetteItem.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// The shared search merge over grid tiles.
using ScoredItem = ScoredResult<VignetteItem>;
using ScoredSourceResults = SearchSourceResults<VignetteItem>;
// The results of one fetch of a search grid. A reload makes a new store, so answers of an
// earlier fetch land where nobody merges any more.
using ScoredSourceStore = SearchMergeState<VignetteItem, std::string>;
using ScoredMergeOutcome = SearchMergePass;

// The id by which a streaming source's repeated tile is recognised.
inline const std::string& streamingIdOfTile(const VignetteItem& tile)
{
    return tile.streamingId;
}

// Appends up to `count` tiles to `items`, best head first; equal heads go to the last visited
// tied source that did not give the previous tile, so ties alternate. Only heads are compared:
// a source's results keep their order. While `totalItems` is 0 it becomes the sum of the
// sources' totals (saturating). Main thread.
ScoredMergeOutcome mergeScoredHeads(ScoredSourceStore& store, std::size_t count, std::vector<VignetteItem>& items,
                                    std::int64_t& totalItems);

// Asks the source `key` of `store` for its page at `offset`; `done` once the page is stored
// (or the source has nothing), on any thread.
using ScoredRefill = std::function<void(const std::shared_ptr<ScoredSourceStore>& store, std::uint32_t key,
                                        std::int64_t offset, std::function<void()> done)>;
// Whether `store` is still the one the grid merges from.
using ScoredStoreCheck = std::function<bool(const VignettesListModel& grid, const ScoredSourceStore& store)>;

// Posts to the main queue the merge of `count` tiles of `store` into `grid` (held weakly) and
// its counters: a dry source with matches left is refilled through `refill` and the merge goes
// on with the count still missing, so `completion` is called once, with true, however many
// refills the page needed. A refill that brought nothing ends its source, whatever total it
// claimed. Nothing happens once the grid is gone or `isCurrent` says another fetch started.
// Any thread.
void postScoredMerge(const std::shared_ptr<VignettesListModel>& grid, std::shared_ptr<ScoredSourceStore> store,
                     std::size_t count, ScoredStoreCheck isCurrent, ScoredRefill refill,
                     std::function<void(bool)> completion);

// a + b held inside the int64 range, for counts that come from services. Any thread.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace Corvelane::Controller
