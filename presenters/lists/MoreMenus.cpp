// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/MoreMenus.h"

#include "controller/actions/TrackActions.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/playlists/PlaylistsMenuTree.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <memory>
#include <stdexcept>

namespace Corvelane::Controller {

LocalPlayQueue* ownPlayQueue(const std::shared_ptr<PlayQueue>& queue)
{
    auto* local = dynamic_cast<LocalPlayQueue*>(queue.get());
    return local && !local->isITunesQueue() ? local : nullptr;
}

namespace {

// The library's playlists as the panel holds them, once it has read them: a menu built after
// each fill of a list then never waits for the database thread, busy as it may be with a
// synchronisation. None without such a panel.
std::optional<std::vector<PlaylistTreeNode>> panelPlaylistsTree(const ListModel& model)
{
    const AppController* app = model.appController;
    auto* panel = app && app->services
                      ? dynamic_cast<Playlists::PlaylistsPanelPresenter*>(app->services->playlistsPanel.get())
                      : nullptr;
    if (!panel) return std::nullopt;
    // A change of the playlists the panel has heard and not yet read (the panel, made with the
    // window, hears each change before any list does, and reads it on the database thread):
    // the menu takes the playlists as last read, and is built again once the panel has them.
    if (panel->treeRebuildPending()) {
        std::weak_ptr<const ListModel> weak = model.weak_from_this();
        panel->whenTreeFollows(&model, [weak] {
            if (const auto list = std::const_pointer_cast<ListModel>(weak.lock())) list->buildMoreMenu();
        });
    }
    for (const auto& root : panel->roots)
        if (root.type == Data::PlaylistType::sourceGroup && !root.ref.isStreaming && !root.ref.isItunes)
            return Playlists::menuTreeOf({root});
    // Not read yet.
    return std::nullopt;
}

std::optional<MenuItem> addToPlaylistMenuItem(const std::vector<PlaylistTreeNode>& tree,
                                              std::optional<std::int64_t> leftOut,
                                              const std::function<void(std::int64_t playlistId)>& add)
{
    MenuItem item(Util::localizedString("MoreMenuAddToPlaylist"), nullptr);
    for (const auto& group : tree) {
        for (auto& entry : libraryPlaylistItems(group.children, leftOut, add)) item.children.push_back(std::move(entry));
    }
    if (item.children.empty()) return std::nullopt;
    return item;
}

}  // namespace

std::optional<MenuItem> addToPlaylistMenuItem(ListModel& model, Data::LibraryDatabase* database,
                                              std::optional<std::int64_t> leftOut)
{
    std::weak_ptr<ListModel> weak = model.weak_from_this();
    return addToPlaylistMenuItem(model, database, leftOut, [weak](std::int64_t playlistId) {
        auto self = weak.lock();
        if (!self) return;
        self->addToPlaylist(playlistId, self->selectedIndexes());
    });
}

std::optional<MenuItem> addToPlaylistMenuItem(const ListModel& model, Data::LibraryDatabase* database,
                                              std::optional<std::int64_t> leftOut,
                                              const std::function<void(std::int64_t playlistId)>& add)
{
    if (!database) return std::nullopt;
    if (const auto tree = panelPlaylistsTree(model)) return addToPlaylistMenuItem(*tree, leftOut, add);
    return addToPlaylistMenuItem(database, leftOut, add);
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
    return addToPlaylistMenuItem(tree, leftOut, add);
}

}  // namespace Corvelane::Controller
