// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/RadioPodcastsListModel.h"

#include "foundation/dispatch/PromisedTask.h"
#include "library/tracks/Track.h"

#include <algorithm>

namespace Corvelane::Controller {

// Pages the podcasts of one radio into the grid. fetchItems and fetchNextPage pick the offset;
// m_request asks the feed for it and carries the answer back to the main thread, where the grid is
// changed. Each request remembers the fetch generation, so a late answer leaves a newer grid
// alone. A failure of the first page or of a later one empties the grid.
RadioPodcastsListModel::RadioPodcastsListModel(AppController* appController, ListModelMode mode, std::int64_t radio,
                                               Feeds feeds)
    : VignettesListModel(appController, mode), radioId(radio), m_feeds(std::move(feeds))
{
}

void RadioPodcastsListModel::fetchItems(std::function<void(bool)> done)
{
    requestedCount = kPageSize;
    nextOffset = static_cast<std::uint64_t>(kPageSize);
    m_request(0, true, std::move(done));
}

void RadioPodcastsListModel::fetchNextPage(std::function<void(bool)> done)
{
    requestedCount += kPageSize;
    const std::uint64_t offset = nextOffset;
    // Moved on when the page is asked, not when it arrives: two calls in a row ask offsets 20 and
    // 40 rather than 20 twice.
    nextOffset += static_cast<std::uint64_t>(kPageSize);
    m_request(offset, false, std::move(done));
}

void RadioPodcastsListModel::m_request(std::uint64_t offset, bool first, std::function<void(bool)> done)
{
    // A failed page leaves an empty grid with nothing more to ask for.
    const auto failed = [](RadioPodcastsListModel& model) {
        model.items.clear();
        model.totalItems = 0;
    };
    // Fails on the spot: done runs before m_request returns, not in a later task.
    if (!m_feeds || radioId <= 0) {
        failed(*this);
        done(false);
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    m_feeds(static_cast<std::uint64_t>(radioId), offset,
            [weak, generation, first, failed, done](bool ok, std::uint64_t total, std::vector<VignetteItem> page) {
                // Held through a pointer because the captures of the task below are const: the
                // tiles can still be moved out instead of copied.
                auto shared = std::make_shared<std::vector<VignetteItem>>(std::move(page));
                Util::postTask(Util::TaskQueue::main, [weak, generation, first, failed, done, ok, total, shared] {
                    auto self = std::static_pointer_cast<RadioPodcastsListModel>(weak.lock());
                    // With the model gone, done is not called at all.
                    if (!self) return;
                    auto& model = *self;
                    // A page asked before the grid reloaded belongs to no grid.
                    if (model.fetchGeneration() != generation) return done(false);
                    if (!ok) {
                        failed(model);
                        return done(false);
                    }
                    // Capped before the cast, since a larger unsigned total could turn negative.
                    const auto reported = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
                    if (first) {
                        model.items = std::move(*shared);
                        model.totalItems = reported;
                    } else {
                        // A later page can lower the total but not raise it.
                        model.totalItems = static_cast<std::int64_t>(
                            std::min(static_cast<std::uint64_t>(model.totalItems), static_cast<std::uint64_t>(reported)));
                        for (auto& tile : *shared) model.items.push_back(std::move(tile));
                    }
                    model.requestedCount = static_cast<std::int64_t>(model.items.size());
                    // Once the offset passes the total, the tiles held decide. With 45 reported,
                    // the third page moves the offset to 60; if only 43 tiles came, the total
                    // becomes 43.
                    if (!first && model.nextOffset > static_cast<std::uint64_t>(model.totalItems))
                        model.totalItems = static_cast<std::int64_t>(model.items.size());
                    done(true);
                });
            });
}

}  // namespace Corvelane::Controller
