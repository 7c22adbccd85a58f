// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/SelectionStreamingBrowseListModel.h"

#include "foundation/images/ImageConversion.h"
#include "platform/dispatch/Dispatch.h"

#include <memory>
#include <string_view>

namespace Corvelane::Controller {

// Fills a grid with TIDAL's featured categories, reusing the genre grid's answer handling and
// picture download. A fetch hands the client an answer made by the base class, which later
// replaces the tiles on the main thread. The integer id given to the base is a plain 0, because
// opening a tile sends that tile's own content kinds instead.
SelectionStreamingBrowseListModel::SelectionStreamingBrowseListModel(AppController* appController, ListModelMode mode,
                                                                     Streaming::Service service, Sources sources)
    : SelectionStreamingGenreListModel(appController, mode, service, 0, std::move(sources))
{
}

void SelectionStreamingBrowseListModel::fetchItems(std::function<void(bool)> done)
{
    // This check comes before the answer is made, since the answer would clear the tiles on
    // failure.
    if (modelService != Streaming::Service::TIDAL || !m_sources.tidal) return done(false);
    TilesAnswer answer = m_tilesAnswer(std::move(done));
    // Nothing will answer: the grid empties and the load ends rather than waiting forever.
    if (!m_sources.tidal(kFeaturedCategoryList, answer)) answer(false, {});
}

void SelectionStreamingBrowseListModel::loadItemImage(std::size_t index)
{
    static constexpr std::string_view kAsset = "localasset://";
    if (index >= items.size() || items[index].imageUri.compare(0, kAsset.size(), kAsset) != 0)
        return SelectionStreamingGenreListModel::loadItemImage(index);
    std::weak_ptr<ListModel> weak = weak_from_this();
    Dispatch::runOnMain([weak, index, name = items[index].imageUri.substr(kAsset.size())] {
        const auto self = std::static_pointer_cast<SelectionStreamingBrowseListModel>(weak.lock());
        if (!self) return;
        self->setItemImage(index, Util::namedImageData(name));
    });
}

void SelectionStreamingBrowseListModel::openItem(std::size_t index)
{
    if (index >= items.size()) return;
    Data::NavItem item;
    item.isChildOfPrevnavItem = true;
    item.name = items[index].name;
    item.viewType = Data::NavViewType::streamingBrowse;
    item.service = items[index].service;
    item.integerId = items[index].contentKinds;
    item.stringId = items[index].id;
    if (navigate) navigate(item);
}

}  // namespace Corvelane::Controller
