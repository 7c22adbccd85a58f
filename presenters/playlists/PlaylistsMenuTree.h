// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists panel's tree and selection as the transport views' add-to-playlist menu reads
// them, taken as they are at the moment the menu opens. Main thread.

#include "controller/actions/TrackActions.h"

#include <vector>

namespace Corvelane::Playlists {

struct PlaylistTreeNode;
class PlaylistsPanelPresenter;

// The rows of `roots` with their identities, titles and kinds, in the panel's order.
std::vector<Controller::PlaylistTreeNode> menuTreeOf(const std::vector<PlaylistTreeNode>& roots);

// Fills the bridge's tree and selected playlist from `panel`; clears both without a panel.
void readPlaylistsPanel(const PlaylistsPanelPresenter* panel, Controller::TrackActionsBridge& bridge);

}  // namespace Corvelane::Playlists
