// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/RadioSelectionListModel.h"

#include "foundation/dispatch/PromisedTask.h"

#include <algorithm>

namespace Corvelane::Controller {

// Shows one level of directory filter values and loads it page by page. m_request asks for the
// values under parentPath and applies the answer on the main thread, provided the grid is still of
// the same fetch generation. Opening a tile builds a navigation item and hands it to navigate,
// with itemViewType telling a deeper level from a final list. Pictures follow their own path,
// matched to their tile by index and id instead of by generation.
RadioSelectionListModel::RadioSelectionListModel(AppController* appController, ListModelMode mode, bool forPodcasts,
                                                 int kind, std::string parent, FilterValues values, ImageFetch images)
    : ItemsSelectionListModel(appController, mode), podcasts(forPodcasts), filterKind(kind),
      parentPath(std::move(parent)), m_values(std::move(values)), m_images(std::move(images))
{
    navigationOption = podcasts;
}

// A childFilter tile leads to another grid of values; a tile of another type leads to the stations
// or podcasts themselves.
Data::NavViewType RadioSelectionListModel::itemViewType(const SelectionItem& item) const
{
    return item.type == SelectionItemType::childFilter ? Data::NavViewType::radiosSelection
                                                       : Data::NavViewType::radiosBrowse;
}

void RadioSelectionListModel::openItem(std::size_t index)
{
    if (index >= items.size()) return;
    Data::NavItem item = navigationItem(items[index], filterKind);
    // The item leaves without a service, whatever navigationItem put there.
    item.service.reset();
    if (navigate) navigate(item);
}

void RadioSelectionListModel::loadItemImage(std::size_t index)
{
    if (index >= items.size()) return;
    const std::string address = items[index].imageUri;
    const bool web = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
    if (!web || !m_images) {
        setItemImage(index, {});
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    // The id is copied now because the index alone may name another tile by the time the bytes
    // arrive. If tile 3 was "a" when asked and is "b" on arrival, the picture is dropped.
    m_images(address, [weak, index, id = items[index].id](bool ok, std::vector<std::uint8_t> bytes) {
        auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
        Util::postTask(Util::TaskQueue::main, [weak, index, id, ok, shared] {
            auto self = std::static_pointer_cast<RadioSelectionListModel>(weak.lock());
            if (!self || index >= self->items.size() || self->items[index].id != id) return;
            // A failed download passes empty bytes, just as a tile without a web address does.
            self->setItemImage(index, ok ? *shared : std::vector<std::uint8_t>{});
        });
    });
}

void RadioSelectionListModel::fetchItems(std::function<void(bool)> done)
{
    requestedCount = kPageSize;
    nextOffset = kPageSize;
    m_request(0, true, std::move(done));
}

void RadioSelectionListModel::fetchNextPage(std::function<void(bool)> done)
{
    requestedCount += kPageSize;
    const std::int64_t offset = nextOffset;
    // Advanced before the answer, so a second call made meanwhile asks the page after this one.
    nextOffset += kPageSize;
    m_request(offset, false, std::move(done));
}

void RadioSelectionListModel::m_request(std::int64_t offset, bool first, std::function<void(bool)> done)
{
    // Without a directory the call fails at once. A later page sets the total to the tiles held,
    // so nothing seems left to load.
    if (!m_values) {
        if (first) {
            items.clear();
            totalItems = 0;
        } else {
            totalItems = static_cast<std::int64_t>(items.size());
        }
        done(false);
        return;
    }
    std::weak_ptr<ListModel> weak = weak_from_this();
    const std::uint64_t generation = fetchGeneration();
    m_values(podcasts, filterKind, parentPath, static_cast<std::uint64_t>(offset),
             [weak, generation, first, done](bool ok, std::uint64_t total, std::vector<SelectionItem> page) {
                 auto shared = std::make_shared<std::vector<SelectionItem>>(std::move(page));
                 Util::postTask(Util::TaskQueue::main, [weak, generation, first, done, ok, total, shared] {
                     auto self = std::static_pointer_cast<RadioSelectionListModel>(weak.lock());
                     if (!self) return;
                     auto& model = *self;
                     // A page asked before the grid reloaded belongs to no grid.
                     if (model.fetchGeneration() != generation) return done(false);
                     const auto reported = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
                     if (!ok) {
                         // Cleared before the size is read: a failed first page gives a total of
                         // 0, while a failure with 40 of 95 tiles shown gives 40.
                         if (first) model.items.clear();
                         model.totalItems = static_cast<std::int64_t>(model.items.size());
                         return done(false);
                     }
                     if (first) {
                         model.items = std::move(*shared);
                         model.totalItems = reported;
                     } else {
                         // The smaller total wins: 95 followed by 90 gives 90, and a later 120
                         // leaves it at 90.
                         model.totalItems = std::min(model.totalItems, reported);
                         for (auto& tile : *shared) model.items.push_back(std::move(tile));
                     }
                     model.requestedCount = static_cast<std::int64_t>(model.items.size());
                     // The offset past the total means the last page is in, so the tiles really
                     // received replace the reported number: 45 reported but 43 received ends at
                     // 43. The first page is left out and keeps the reported total.
                     if (!first && model.totalItems < model.nextOffset)
                         model.totalItems = static_cast<std::int64_t>(model.items.size());
                     done(true);
                 });
             });
}

}  // namespace Corvelane::Controller
