// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The edits a remote client makes to the library's own playlists. Each edit reads the row,
// checks it and writes it in one database task, so a desktop edit of the same playlist can
// never fall between the read and the write. Every function waits for the database thread:
// any thread but that one and the main thread. None throws; failures answer false.

#include "library/playlists/Playlist.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Remote {

// The kinds a remote client may create, rename, describe or delete: plain and rule-based
// playlists and folders. The built-in ones (history, favourites, the library views) and
// those of other sources belong to the program.
bool isRemoteEditablePlaylistType(Data::PlaylistType type);

// A new playlist at the top level or inside folder `parentId` (one that names no playlist
// counts as none); its id. Nothing when the parent is no folder (logged), or the row could
// not be written.
std::optional<std::int64_t> createLocalPlaylist(Data::LibraryDatabase& database, const std::string& title,
                                                Data::PlaylistType type, std::optional<std::int64_t> parentId);

// The playlist and, for a folder, everything below it. Refused for a built-in playlist and
// for a folder holding one.
bool removeLocalPlaylist(Data::LibraryDatabase& database, std::int64_t playlistId);
// Refused for a built-in playlist.
bool renameLocalPlaylist(Data::LibraryDatabase& database, std::int64_t playlistId, const std::string& title);
bool setLocalPlaylistDescription(Data::LibraryDatabase& database, std::int64_t playlistId,
                                 const std::string& description);
// `viewType` as an item kind: 1 tracks, 2 albums.
bool setLocalPlaylistViewType(Data::LibraryDatabase& database, std::int64_t playlistId, std::int32_t viewType);

// Deletes the entries at `positions` of a plain playlist and numbers the rest from 0.
// Positions past the end remove nothing.
bool removeLocalPlaylistTracks(Data::LibraryDatabase& database, std::int64_t playlistId,
                               const std::set<std::uint64_t>& positions);
// Moves the entries at `positions` (distinct) of a plain playlist to `to`, as
// reorderTracksInVector does, and stores the order with positions from 0.
bool reorderLocalPlaylistTracks(Data::LibraryDatabase& database, std::int64_t playlistId,
                                const std::vector<std::uint64_t>& positions, std::uint64_t to);

}  // namespace Corvelane::Remote
