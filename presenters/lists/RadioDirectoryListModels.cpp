// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/RadioDirectoryListModels.h"

#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"

#include <atomic>

namespace Corvelane::Controller {

// Shows a directory's tiles page by page, taking them from the PageSource given here. fetchItems
// and fetchNextPage both end in m_fetch, which starts at 0 or at m_nextOffset and hands the source
// an answer callback. The answer is carried to the main thread and dropped if the grid was fetched
// again meanwhile. A first page replaces the tiles, a later one is appended.
RadioDirectoryPagedListModel::RadioDirectoryPagedListModel(AppController* appController, ListModelMode mode,
                                                           PageSource source)
    : VignettesListModel(appController, mode), m_source(std::move(source))
{
}

void RadioDirectoryPagedListModel::fetchItems(std::function<void(bool)> done)
{
    m_fetch(true, std::move(done));
}

void RadioDirectoryPagedListModel::fetchNextPage(std::function<void(bool)> done)
{
    m_fetch(false, std::move(done));
}

void RadioDirectoryPagedListModel::m_fetch(bool first, std::function<void(bool)> done)
{
    const std::int64_t offset = first ? 0 : m_nextOffset;
    // Moved on before the answer comes, so a further request does not ask for the same page; the
    // failure branches below set it back.
    m_nextOffset = offset + kDirectoryPage;
    requestedCount = first ? kDirectoryPage : requestedCount + kDirectoryPage;
    const std::uint64_t generation = fetchGeneration();
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    PageAnswer answer = [weak, done, first, offset, generation, answered](bool ok, std::uint64_t total,
                                                                         std::vector<VignetteItem> received) {
        if (answered->exchange(true)) return;
        auto page = std::make_shared<std::vector<VignetteItem>>(std::move(received));
        Dispatch::runOnMain([weak, done, page, ok, total, first, offset, generation] {
            const auto self = std::static_pointer_cast<RadioDirectoryPagedListModel>(weak.lock());
            if (!self) return;
            auto& model = *self;
            if (model.fetchGeneration() != generation) return done(false);
            if (!ok && !first && model.m_keepTilesOnFailedPage) {
                // The tiles stay and the offset returns to the failed page, so the next request
                // tries that page again.
                model.m_nextOffset = offset;
                model.requestedCount = static_cast<std::int64_t>(model.items.size());
                return done(false);
            }
            if (!ok) {
                // The grid empties; the next page asked starts over, so it never shows a
                // later page from the first tile.
                model.items.clear();
                model.totalItems = model.requestedCount = 0;
                model.m_nextOffset = 0;
                return done(false);
            }
            // Capped because a larger unsigned total would turn negative in the signed field.
            const auto reported = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
            // Read before the tiles are moved out of the page.
            const bool nothingNew = page->empty();
            if (first) {
                model.items = std::move(*page);
                model.totalItems = reported;
            } else {
                model.items.append(std::make_move_iterator(page->begin()),
                                   std::make_move_iterator(page->end()));
                // A later total never raises the first one.
                model.totalItems = std::min(model.totalItems, reported);
            }
            model.requestedCount = static_cast<std::int64_t>(model.items.size());
            // The list ends when the offset has passed the total or a later page brings nothing.
            // With pages of 20 and a total of 45, the offset is 60 after the third page, and the
            // total becomes the number of tiles held.
            if (model.m_nextOffset > model.totalItems || (!first && nothingNew))
                model.totalItems = static_cast<std::int64_t>(model.items.size());
            done(true);
        });
    };
    // A missing source, or one that returns false, becomes a failed answer. If the source had
    // already answered, the answered flag swallows this second call.
    if (!m_source || !m_source(static_cast<std::uint64_t>(offset), answer)) answer(false, 0, {});
}

}  // namespace Corvelane::Controller
