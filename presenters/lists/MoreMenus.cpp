// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/MoreMenus.h"

#include "controller/actions/TrackActions.h"
#include "controller/lists/ListModel.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"

#include <memory>
#include <stdexcept>

namespace Corvelane::Controller {

LocalPlayQueue* ownPlayQueue(const std::shared_ptr<PlayQueue>& queue)
{
    auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
    return local && !local->isITunesQueue() ? local : nullptr;
}

std::optional<MenuItem> addToPlaylistMenuItem(ListModel& model, Data::LibraryDatabase* database,
                                              std::optional<std::int64_t> leftOut)
{
    std::weak_ptr<ListModel> weak = model.weak_from_this();
    return addToPlaylistMenuItem(database, leftOut, [weak](std::int64_t playlistId) {
        auto self = weak.lock();
        if (!self) return;
        self->addToPlaylist(playlistId, self->selectedIndexes());
    });
}

std::optional<MenuItem> addToPlaylistMenuItem(Data::LibraryDatabase* database, std::optional<std::int64_t> leftOut,
                                              const std::function<void(std::int64_t playlistId)>& add)
{
    if (!database) return std::nullopt;
    std::vector<PlaylistTreeNode> tree;
    try {
        tree = libraryPlaylistsTree(*database);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    MenuItem item(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
    for (const auto& group : tree) {
        for (auto& entry : libraryPlaylistItems(group.children, leftOut, add)) item.children.push_back(std::move(entry));
    }
    if (item.children.empty()) return std::nullopt;
    return item;
}

}  // namespace Corvelane::Controller
