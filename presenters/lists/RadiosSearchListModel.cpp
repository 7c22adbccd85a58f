// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/RadiosSearchListModel.h"

#include "foundation/text/TextFolding.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

// Searches radios or podcasts in several sources at once and merges the scored results into one
// grid. fetchItems asks each source for a first page and merges once all have answered;
// fetchNextPage merges further from the buffers and goes back to a source only when the merge
// calls for a refill. The buffers live in a SearchState made anew for each search and shared with
// the threads that fill them. Those threads score and store, while the grid itself changes on the
// main thread.
constexpr std::uint32_t kMyMusicSourceType = 2;
constexpr std::uint32_t kDirectorySourceType = 3;

}  // namespace

RadiosSearchListModel::RadiosSearchListModel(AppController* appController, ListModelMode mode, bool podcasts,
                                             std::string text, std::vector<std::uint32_t> keys, Sources sources)
    : VignettesListModel(appController, mode), searchesPodcasts(podcasts), queryText(std::move(text)),
      sourceKeys(std::move(keys)), m_sources(std::move(sources))
{
}

// Uses the similarity measure that came with the sources, or titleSimilarity when there is none.
// It is static and works on what it is given, so the pool and the directory's threads can call it
// without touching the model.
double RadiosSearchListModel::scoreOf(const Sources& sources, const std::string& title, const std::string& text)
{
    const double score = sources.similarity ? sources.similarity(title, text) : Util::titleSimilarity(title, text);
    // A score that cannot be compared ranks last rather than never.
    return std::isnan(score) ? -HUGE_VAL : score;
}

void RadiosSearchListModel::fetchItems(std::function<void(bool)> done)
{
    items.clear();
    requestedCount = totalItems = totalTracks = 0;
    totalDuration = 0.0;
    // A new search: the buffers, their counts and the ids seen start empty, and whatever the
    // earlier search still receives goes to its own buffers.
    m_state = std::make_shared<SearchState>();
    // The callbacks hold this copy, not m_state, which a later search replaces.
    const auto state = m_state;
    // With no source to wait for, no callback would ever start the merge, so it is scheduled
    // directly.
    if (sourceKeys.empty()) return m_scheduleMerge(state, kMergePage, std::move(done));
    // Set to the full number before the first request goes out; counting up inside the loop would
    // let a quick source reach zero while others were still to be asked.
    auto pending = std::make_shared<std::atomic<std::int64_t>>(static_cast<std::int64_t>(sourceKeys.size()));
    std::weak_ptr<ListModel> weak = weak_from_this();
    for (const auto key : sourceKeys) {
        m_fetchFromSource(state, key, 0, kMergePage, [weak, state, pending, done] {
            const auto self = std::static_pointer_cast<RadiosSearchListModel>(weak.lock());
            if (!self) return;
            // fetch_sub returns the value before the subtraction. With three sources the results
            // are 2, 1 and 0, and only the last one schedules the merge, so the first tiles are
            // chosen with every source heard.
            if (pending->fetch_sub(1) - 1 <= 0) self->m_scheduleMerge(state, kMergePage, done);
        });
    }
}

// Asks no source itself: m_merge does that if the buffers run short.
void RadiosSearchListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_scheduleMerge(m_state, kMergePage, std::move(done));
}

// Gets one page from one source into its buffer, then runs done on the main thread. Each branch
// has to reach done while the model lives, failures included, because fetchItems counts these
// calls and m_merge continues from them.
void RadiosSearchListModel::m_fetchFromSource(const std::shared_ptr<SearchState>& state, std::uint32_t key,
                                              std::uint64_t offset, std::uint64_t limit, std::function<void()> done)
{
    // The thousands of the key give the source type: 2001 is type 2, the favourites, and 3005 is
    // type 3, the directory.
    const std::uint32_t type = key / 1000;
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (type == kMyMusicSourceType && m_sources.favorites) {
        // Noted before the task is handed over, so it comes before the page is stored, however
        // quickly the pool runs.
        noteSearchPageAsked(*state, key, limit);
        Dispatch::runAsync([weak, state, key, offset, limit, done, podcasts = searchesPodcasts, text = queryText,
                            sources = m_sources] {
            // Checked without taking ownership: the model is let go on the main thread only.
            if (weak.expired()) return;
            const auto& favorites = sources.favorites;
            std::vector<VignetteItem> found;
            std::int64_t total = 0;
            try {
                total = favorites(text, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(limit), podcasts, found);
            } catch (const std::exception&) {
                // Drops what was found before the exception; total is still 0, as the assignment
                // did not happen.
                found.clear();
            }
            std::vector<ScoredItem> scored;
            // Braces evaluate from left to right, so the title is scored before the item is moved.
            for (auto& item : found) scored.push_back({scoreOf(sources, item.title, text), std::move(item)});
            // A further page with nothing: the favourites have no more for this search.
            const bool dry = scored.empty() && offset > 0;
            storeLocalSearchPage(*state, key, total, std::move(scored));
            if (dry) m_endSource(*state, key);
            Dispatch::runOnMain([done] { done(); });
        });
        return;
    }
    if (type == kDirectorySourceType && m_sources.directory) {
        noteSearchPageAsked(*state, key, limit);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        const bool asked = m_sources.directory(
            queryText, offset, searchesPodcasts,
            [weak, state, key, offset, done, answered, sources = m_sources, text = queryText](
                bool ok, std::uint64_t total, std::vector<VignetteItem> received) {
                // Only the first answer counts. A second one would run done again and lower the
                // count in fetchItems twice for one source.
                if (answered->exchange(true)) return;
                // Checked without taking ownership: the model is let go on the main thread only.
                if (weak.expired()) return;
                std::vector<ScoredItem> scored;
                // Scored on this thread, outside the lock.
                if (ok)
                    for (auto& item : received) scored.push_back({scoreOf(sources, item.title, text), std::move(item)});
                const auto reported = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
                // A failed page, or one with nothing new, would be asked again and again.
                if (storeStreamingSearchPage(*state, key, ok, reported, std::move(scored), streamingIdOfTile) == 0)
                    m_endSource(*state, key);
                Dispatch::runOnMain([done] { done(); });
            });
        // A request that was not made gets no answer to wait for: the source is ended and done
        // runs from here, or the first merge would wait forever.
        if (!asked) m_endSource(*state, key);
        if (!asked) Dispatch::runOnMain([done] { done(); });
        return;
    }
    // A source type without results answers at once.
    Dispatch::runOnMain([done] { done(); });
}

// Goes through the main queue whatever the calling thread, and holds the model weakly: if it is
// gone by then, neither the merge nor done runs.
void RadiosSearchListModel::m_scheduleMerge(const std::shared_ptr<SearchState>& state, std::int64_t count,
                                            std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak, state, count, done] {
        const auto self = std::static_pointer_cast<RadiosSearchListModel>(weak.lock());
        if (!self) return;
        self->m_merge(state, count, done);
    });
}

// Moves up to count of the scored items into the grid. When a source has to be refilled first, it
// fetches that page and schedules itself for the rest, so done(true) comes only after a pass that
// needs no refill.
void RadiosSearchListModel::m_merge(const std::shared_ptr<SearchState>& state, std::int64_t count,
                                    std::function<void(bool)> done)
{
    // The merge of an earlier search completes without touching this one's grid.
    if (state != m_state) return done(false);
    requestedCount += count;
    const ScoredMergeOutcome pass = mergeScoredHeads(*state, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                                                     items.edit(), totalItems);
    if (!pass.refill) {
        // Fewer tiles than asked may have been available, so the count falls back to what the grid
        // holds.
        requestedCount = static_cast<std::int64_t>(items.size());
        return done(true);
    }
    const auto remaining = static_cast<std::int64_t>(pass.remaining);
    // The next pass adds the remainder again. If 20 were asked and 8 remain, the count goes from
    // 20 down to 12 here and back to 20 when m_merge runs with 8.
    requestedCount -= remaining;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchFromSource(state, *pass.refill, pass.refillOffset, kMergePage, [weak, state, remaining, done] {
        const auto self = std::static_pointer_cast<RadiosSearchListModel>(weak.lock());
        if (!self) return;
        self->m_scheduleMerge(state, remaining, done);
    });
}

// Reached from the pool, from the directory's threads and from the thread that asked, hence the
// lock. Callers come here after their store call has returned.
void RadiosSearchListModel::m_endSource(SearchState& state, std::uint32_t key)
{
    std::lock_guard lock(state.mutex);
    state.sources[key].ended = true;
}

}  // namespace Corvelane::Controller
