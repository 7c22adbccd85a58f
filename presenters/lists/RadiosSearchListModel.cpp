#include "presenters/lists/RadiosSearchListModel.h"

#include "foundation/text/TextFolding.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

namespace {

constexpr std::uint32_t kMyMusicSourceType = 2;
constexpr std::uint32_t kDirectorySourceType = 3;

}  // namespace

RadiosSearchListModel::RadiosSearchListModel(AppController* appController, ListModelMode mode, bool podcasts,
                                             std::string text, std::vector<std::uint32_t> keys, Sources sources)
    : VignettesListModel(appController, mode), searchesPodcasts(podcasts), queryText(std::move(text)),
      sourceKeys(std::move(keys)), m_sources(std::move(sources))
{
}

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
    const auto state = m_state;
    if (sourceKeys.empty()) return m_scheduleMerge(state, kMergePage, std::move(done));
    auto pending = std::make_shared<std::atomic<std::int64_t>>(static_cast<std::int64_t>(sourceKeys.size()));
    std::weak_ptr<ListModel> weak = weak_from_this();
    for (const auto key : sourceKeys) {
        m_fetchFromSource(state, key, 0, kMergePage, [weak, state, pending, done] {
            const auto self = std::static_pointer_cast<RadiosSearchListModel>(weak.lock());
            if (!self) return;
            if (pending->fetch_sub(1) - 1 <= 0) self->m_scheduleMerge(state, kMergePage, done);
        });
    }
}

void RadiosSearchListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_scheduleMerge(m_state, kMergePage, std::move(done));
}

void RadiosSearchListModel::m_fetchFromSource(const std::shared_ptr<SearchState>& state, std::uint32_t key,
                                              std::uint64_t offset, std::uint64_t limit, std::function<void()> done)
{
    const std::uint32_t type = key / 1000;
    std::weak_ptr<ListModel> weak = weak_from_this();
    if (type == kMyMusicSourceType && m_sources.favorites) {
        {
            std::lock_guard lock(state->lock);
            state->buffers[key].requested += limit;
        }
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
                found.clear();
            }
            std::vector<ScoredItem> scored;
            for (auto& item : found) scored.push_back({scoreOf(sources, item.title, text), std::move(item)});
            {
                std::lock_guard lock(state->lock);
                auto& buffer = state->buffers[key];
                if (scored.empty() && offset > 0) buffer.exhausted = true;
                if (buffer.results.empty()) buffer.reportedTotal = static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0));
                std::move(scored.begin(), scored.end(), std::back_inserter(buffer.results));
            }
            Dispatch::runOnMain([done] { done(); });
        });
        return;
    }
    if (type == kDirectorySourceType && m_sources.directory) {
        {
            std::lock_guard lock(state->lock);
            state->buffers[key].requested += limit;
        }
        auto answered = std::make_shared<std::atomic<bool>>(false);
        const bool asked = m_sources.directory(
            queryText, offset, searchesPodcasts,
            [weak, state, key, offset, done, answered, sources = m_sources, text = queryText](
                bool ok, std::uint64_t total, std::vector<VignetteItem> received) {
                if (answered->exchange(true)) return;
                // Checked without taking ownership: the model is let go on the main thread only.
                if (weak.expired()) return;
                std::vector<ScoredItem> scored;
                // Scored on this thread, outside the lock.
                if (ok)
                    for (auto& item : received) scored.push_back({scoreOf(sources, item.title, text), std::move(item)});
                {
                    std::lock_guard lock(state->lock);
                    auto& buffer = state->buffers[key];
                    auto& seen = state->seenIds[key];
                    if (!ok) {
                        buffer.exhausted = true;
                    } else {
                        if (seen.empty() && offset == 0) buffer.reportedTotal = total;
                        std::size_t added = 0;
                        for (auto& entry : scored) {
                            if (std::find(seen.begin(), seen.end(), entry.item.streamingId) != seen.end()) continue;
                            seen.push_back(entry.item.streamingId);
                            buffer.results.push_back(std::move(entry));
                            ++added;
                        }
                        // A page with nothing new would be asked again and again.
                        if (added == 0) buffer.exhausted = true;
                    }
                }
                Dispatch::runOnMain([done] { done(); });
            });
        if (!asked) {
            std::lock_guard lock(state->lock);
            state->buffers[key].exhausted = true;
        }
        if (!asked) Dispatch::runOnMain([done] { done(); });
        return;
    }
    // A source type without results answers at once.
    Dispatch::runOnMain([done] { done(); });
}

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

void RadiosSearchListModel::m_merge(const std::shared_ptr<SearchState>& state, std::int64_t count,
                                    std::function<void(bool)> done)
{
    // The merge of an earlier search completes without touching this one's grid.
    if (state != m_state) return done(false);
    requestedCount += count;
    items.reserve(items.size() + static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    std::int64_t merged = 0;
    std::optional<std::uint32_t> refillKey;
    std::uint64_t refillOffset = 0;
    {
        std::lock_guard lock(state->lock);
        if (totalItems == 0 && !state->buffers.empty()) {
            std::uint64_t sum = 0;
            for (const auto& [key, buffer] : state->buffers) sum += buffer.reportedTotal;
            totalItems = static_cast<std::int64_t>(std::min<std::uint64_t>(sum, INT64_MAX));
        }
        std::map<std::uint32_t, std::size_t> cursor;
        std::optional<std::uint32_t> lastKey;
        while (merged < count) {
            std::optional<std::uint32_t> candidate;
            double best = 0.0;
            bool mustRefill = false;
            for (auto& [key, buffer] : state->buffers) {
                const std::size_t at = cursor[key];
                if (at < buffer.results.size()) {
                    const double score = buffer.results[at].score;
                    // The first buffer with an item is a candidate whatever its score; with equal
                    // scores the choice moves away from the source of the previous item.
                    if (!candidate || score > best) {
                        candidate = key;
                        best = score;
                    } else if (score == best && lastKey != key) {
                        candidate = key;
                    }
                    continue;
                }
                if (!buffer.exhausted && buffer.requested < buffer.reportedTotal) {
                    refillKey = key;
                    refillOffset = buffer.requested;
                    mustRefill = true;
                    break;
                }
            }
            if (mustRefill || !candidate) break;
            auto& buffer = state->buffers[*candidate];
            items.push_back(buffer.results[cursor[*candidate]++].item);
            lastKey = candidate;
            ++merged;
        }
        for (auto& [key, buffer] : state->buffers) {
            const auto at = std::min(cursor[key], buffer.results.size());
            buffer.results.erase(buffer.results.begin(), buffer.results.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (!refillKey) {
        requestedCount = static_cast<std::int64_t>(items.size());
        return done(true);
    }
    const std::int64_t remaining = count - merged;
    requestedCount -= remaining;
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchFromSource(state, *refillKey, refillOffset, kMergePage, [weak, state, remaining, done] {
        const auto self = std::static_pointer_cast<RadiosSearchListModel>(weak.lock());
        if (!self) return;
        self->m_scheduleMerge(state, remaining, done);
    });
}

void RadiosSearchListModel::fetchItemTracks(std::size_t, TracksAnswer answer)
{
    // A directory tile has no tracks of its own here.
    answer({});
}

}  // namespace Corvelane::Controller
