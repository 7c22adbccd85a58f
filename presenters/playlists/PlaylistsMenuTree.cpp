// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/playlists/PlaylistsMenuTree.h"

#include "presenters/playlists/PlaylistsPanelPresenter.h"

namespace Corvelane::Playlists {

// Copies the panel's rows into the plain nodes the add-to-playlist menu reads, recursing through
// the children so that nesting and order are kept, and hands them to the bridge with the
// selection. Later changes in the panel do not reach this copy.
std::vector<Controller::PlaylistTreeNode> menuTreeOf(const std::vector<PlaylistTreeNode>& roots)
{
    std::vector<Controller::PlaylistTreeNode> nodes;
    nodes.reserve(roots.size());
    for (const auto& row : roots) {
        Controller::PlaylistTreeNode node;
        node.playlistId = row.ref.localId;
        node.streamingId = row.ref.streamingId;
        if (row.ref.isStreaming) node.service = row.ref.service;
        node.title = row.name;
        node.kind = row.type;
        node.children = menuTreeOf(row.children);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void readPlaylistsPanel(const PlaylistsPanelPresenter* panel, Controller::TrackActionsBridge& bridge)
{
    if (!panel) {
        // No panel leaves the tree unset, which differs from a panel without rows: that one gives
        // an empty list.
        bridge.playlistsTree.reset();
        bridge.selectedPlaylist.reset();
        return;
    }
    bridge.playlistsTree = menuTreeOf(panel->roots);
    bridge.selectedPlaylist = panel->selectedPlaylistRecord();
}

}  // namespace Corvelane::Playlists
