// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/SelectionStreamingGenreListModel.h"

#include "platform/dispatch/Dispatch.h"

#include <memory>

namespace Corvelane::Controller {

// Loads one service's categories into the grid, fetches their pictures and passes an opened tile
// on to the navigate callback. Requests may be answered on any thread, so each answer is posted to
// the main thread before it touches the tiles. The fetch generation, noted when a request starts
// and compared when its answer arrives, keeps late answers out of a newer grid. Answers hold the
// model weakly, so a pending request does not keep it alive.
SelectionStreamingGenreListModel::SelectionStreamingGenreListModel(AppController* appController, ListModelMode mode,
                                                                   Streaming::Service service, std::int64_t integerId,
                                                                   Sources sources)
    : ItemsSelectionListModel(appController, mode), modelService(service), integerId(integerId),
      m_sources(std::move(sources))
{
}

SelectionStreamingGenreListModel::TilesAnswer SelectionStreamingGenreListModel::m_tilesAnswer(
    std::function<void(bool)> done)
{
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    return [weak, generation, done = std::move(done)](bool ok, std::vector<SelectionItem> tiles) {
        // The tiles sit behind a shared pointer so that copying the posted task does not copy the
        // list.
        auto shared = std::make_shared<std::vector<SelectionItem>>(std::move(tiles));
        Dispatch::runOnMain([weak, generation, done, ok, shared] {
            auto self = std::static_pointer_cast<SelectionStreamingGenreListModel>(weak.lock());
            // When the model is gone, done is not called at all.
            if (!self) return;
            // An answer to a fetch that another one replaced belongs to no grid.
            if (self->fetchGeneration() != generation) return done(false);
            if (ok) self->items = std::move(*shared);
            else self->items.clear();
            // Both counts follow the tiles actually held: 12 tiles give 12 and 12, a failed
            // request 0 and 0.
            self->totalItems = self->requestedCount = static_cast<std::int64_t>(self->items.size());
            done(ok);
        });
    };
}

void SelectionStreamingGenreListModel::fetchItems(std::function<void(bool)> done)
{
    // The answer notes the fetch generation at this point, so it must be made within the fetch it
    // belongs to.
    TilesAnswer answer = m_tilesAnswer(std::move(done));
    bool asked = false;
    // The id is both the kind and the source of the flag: 1 asks for (1, true), 4 for (4, false).
    // TIDAL is asked for list 0 whatever the id is.
    if (modelService == Streaming::Service::HRA && m_sources.hra)
        asked = m_sources.hra(static_cast<std::uint32_t>(integerId), integerId == 1, answer);
    else if (modelService == Streaming::Service::TIDAL && m_sources.tidal)
        asked = m_sources.tidal(0, answer);
    // Nothing will answer: the grid empties and the load ends rather than waiting forever.
    if (!asked) answer(false, {});
}

void SelectionStreamingGenreListModel::loadItemImage(std::size_t index)
{
    if (index >= items.size() || items[index].imageUri.empty()) return;
    // Without a downloader the tile gets empty bytes at once, the same result as a failed
    // download.
    if (!m_sources.images) return setItemImage(index, {});
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    // The tile's id travels with the request because an index alone does not tell which tile now
    // stands there.
    m_sources.images(items[index].imageUri, [weak, index, generation, id = items[index].id](
                                                bool ok, std::vector<std::uint8_t> bytes) {
        auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
        Dispatch::runOnMain([weak, index, generation, id, ok, shared] {
            auto self = std::static_pointer_cast<SelectionStreamingGenreListModel>(weak.lock());
            // The order matters: the index is checked against the current size before the tile's
            // id is read.
            if (!self || self->fetchGeneration() != generation || index >= self->items.size() ||
                self->items[index].id != id)
                return;
            self->setItemImage(index, ok && !shared->empty() ? *shared : std::vector<std::uint8_t>{});
        });
    });
}

void SelectionStreamingGenreListModel::openItem(std::size_t index)
{
    if (index >= items.size()) return;
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = items[index].name;
    item.viewType = Data::NavViewType::streamingGenre;
    item.service = items[index].service;
    // The second number is the grid's own id, shared by its tiles; the tile itself is told apart
    // by stringId.
    item.integerId = integerId;
    item.stringId = items[index].id;
    if (navigate) navigate(item);
}

}  // namespace Corvelane::Controller
