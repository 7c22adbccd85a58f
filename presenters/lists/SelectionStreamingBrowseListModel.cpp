#include "presenters/lists/SelectionStreamingBrowseListModel.h"

namespace Corvelane::Controller {

SelectionStreamingBrowseListModel::SelectionStreamingBrowseListModel(AppController* appController, ListModelMode mode,
                                                                     Streaming::Service service, Sources sources)
    : SelectionStreamingGenreListModel(appController, mode, service, 0, std::move(sources))
{
}

void SelectionStreamingBrowseListModel::fetchItems(std::function<void(bool)> done)
{
    if (modelService != Streaming::Service::TIDAL || !m_sources.tidal) return done(false);
    TilesAnswer answer = m_tilesAnswer(std::move(done));
    // Nothing will answer: the grid empties and the load ends rather than waiting forever.
    if (!m_sources.tidal(kFeaturedCategoryList, answer)) answer(false, {});
}

void SelectionStreamingBrowseListModel::openItem(std::size_t index)
{
    if (index >= items.size()) return;
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = items[index].name;
    item.viewType = Data::NavViewType::streamingBrowse;
    item.service = items[index].service;
    item.integerId = items[index].integerId;
    item.stringId = items[index].id;
    if (navigate) navigate(item);
}

}  // namespace Corvelane::Controller
