// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlist tree as the companion application browses and rearranges it: one level of
// playlists at a time, and a playlist moved into a folder or to the top.

namespace Corvelane::Remote {

class RemoteServer;

// Before the server starts.
void addPlaylistRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
