#pragma once
// The merge behind the search grids that put one text to several sources at once: each source
// answers page by page in its own order, its scored tiles wait in a buffer of their own, and
// the grid takes next the best-scored head among the buffers. A buffer that runs dry while its
// source still has matches stops the merge until that source's next page is in.
//
// Threads: sources store their pages from any thread under the store's mutex; the merge runs
// on the main thread, which alone touches the grid's tiles.

#include "presenters/lists/VignetteItem.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct ScoredItem {
    double score = 0.0;
    VignetteItem tile;
};

struct ScoredSourceResults {
    // The matches the source reports; 0 until its first answer is stored. Never negative.
    std::int64_t total = 0;
    // Asked of the source so far: also the offset of its next page.
    std::int64_t requested = 0;
    // Received, in the source's own order; the entries before `head` are merged already
    // (moved out), and are dropped once they are the larger part.
    std::vector<ScoredItem> buffered;
    std::size_t head = 0;

    std::size_t waiting() const { return buffered.size() - head; }
};

// The results of one fetch of a search grid. A reload makes a new store, so answers of an
// earlier fetch land where nobody merges any more.
struct ScoredSourceStore {
    std::mutex mutex;
    // Ascending key order is the merge's order of visit.
    std::map<std::uint32_t, ScoredSourceResults> sources;
    std::map<std::uint32_t, std::set<std::string>> seenStreamingIds;
    // Which fetch of its grid the store belongs to.
    std::uint64_t generation = 0;

    // Counts `count` more results asked of the source (saturating). Any thread.
    void addRequested(std::uint32_t key, std::int64_t count);
    // A page of a library source: appended to what waits, or, into an empty buffer, with the
    // page's total. Any thread.
    void storeLibraryPage(std::uint32_t key, std::vector<ScoredItem> found, std::int64_t total);
    // A page of a streaming source: its first answer sets the total, and an id the source
    // already gave (on this page or an earlier one) is dropped. Any thread.
    void storeStreamingPage(std::uint32_t key, std::vector<ScoredItem> found, std::int64_t total);
    std::int64_t requestedOf(std::uint32_t key);
    // A source whose refill brought nothing is at its end, whatever total it claimed. Any
    // thread.
    void endSourceIfDry(std::uint32_t key);
};

struct ScoredMergeOutcome {
    std::size_t added = 0;
    // A dry source with matches still to fetch: the merge stopped for its next page, which
    // starts at `refillOffset`.
    std::optional<std::uint32_t> refill;
    std::int64_t refillOffset = 0;
};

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

// `done` callable any number of times from any thread; only the first call counts.
std::function<void()> answerOnce(std::function<void()> done);

}  // namespace Corvelane::Controller
