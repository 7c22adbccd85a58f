// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routes that create playlists and change them: create, delete, rename, description,
// view type, and the removal and reordering of a playlist's tracks. Library playlists are
// changed on a worker thread that waits for the database; streaming playlists need their
// service's client.

namespace Corvelane::Remote {

class RemoteServer;

// Registers POST /playlist/create, DELETE /playlist, POST /playlist/rename,
// POST /playlist/description, POST /playlist/viewtype, DELETE /playlist/tracks and
// POST /playlist/tracks/reorder. Before the server starts.
void addPlaylistEditRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
