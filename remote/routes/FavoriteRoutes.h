// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourites routes: mark or unmark a track, album, artist, radio station or podcast,
// and follow or stop following a streaming playlist.

namespace Corvelane::Remote {

class RemoteServer;

// Before the server starts.
void addFavoriteRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
