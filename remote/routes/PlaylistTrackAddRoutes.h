// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The route that adds tracks a remote client names to one of its playlists.

namespace Corvelane::Remote {

class RemoteServer;

// Before the server starts.
void addPlaylistTrackAddRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
