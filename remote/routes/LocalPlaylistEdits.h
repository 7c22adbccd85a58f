// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The edits a remote client makes to the library's own playlists. Each edit reads the row,
// checks it and writes it in one database task, so a desktop edit of the same playlist can
// never fall between the read and the write. Every function waits for the database thread:
// any thread but that one and the main thread. None throws.

#include "library/playlists/Playlist.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Remote {

class ReplySlot;

// What became of an edit: made; refused, since the request names nothing it may change
// that way (an unknown or built-in playlist, a wrong kind); or failed, since the library
// could not be written (a full disk, an I/O error, a file made read-only), with the reason
// in words.
struct PlaylistEdit {
    enum class Outcome { made, refused, failed };
    Outcome outcome = Outcome::refused;
    std::string failure;
    // The new playlist's id, for a creation that was made.
    std::optional<std::int64_t> playlistId;

    bool made() const { return outcome == Outcome::made; }
};

// Runs `work`, which answers whether it made its change, as one database task: a change not
// made is a failure when a write of the task could not reach the library, a refusal
// otherwise.
PlaylistEdit editInOneTask(Data::LibraryDatabase& database, const std::function<bool()>& work);

// The answer to an edit: 200 when made, 400 when refused, 500 with the reason in words
// (serverFailureBody) when the library could not be written: a full disk is no fault of the
// request.
void answerPlaylistEdit(ReplySlot& slot, const PlaylistEdit& edit);

// The kinds a remote client may create, rename, describe or delete: plain and rule-based
// playlists and folders. The built-in ones (history, favourites, the library views) and
// those of other sources belong to the program.
bool isRemoteEditablePlaylistType(Data::PlaylistType type);

// A new playlist at the top level or inside folder `parentId` (one that names no playlist
// counts as none), with its id. Refused when the parent is no folder (logged).
PlaylistEdit createLocalPlaylist(Data::LibraryDatabase& database, const std::string& title, Data::PlaylistType type,
                                 std::optional<std::int64_t> parentId);

// The playlist and, for a folder, everything below it. Refused for a built-in playlist and
// for a folder holding one.
PlaylistEdit removeLocalPlaylist(Data::LibraryDatabase& database, std::int64_t playlistId);
// Refused for a built-in playlist.
PlaylistEdit renameLocalPlaylist(Data::LibraryDatabase& database, std::int64_t playlistId, const std::string& title);
PlaylistEdit setLocalPlaylistDescription(Data::LibraryDatabase& database, std::int64_t playlistId,
                                         const std::string& description);
// `viewType` as an item kind: 1 tracks, 2 albums.
PlaylistEdit setLocalPlaylistViewType(Data::LibraryDatabase& database, std::int64_t playlistId, std::int32_t viewType);

// Deletes the entries at `positions` of a plain playlist and numbers the rest from 0.
// Positions past the end remove nothing.
PlaylistEdit removeLocalPlaylistTracks(Data::LibraryDatabase& database, std::int64_t playlistId,
                                       const std::set<std::uint64_t>& positions);
// Moves the entries at `positions` (distinct) of a plain playlist to `to`, as
// reorderTracksInVector does, and stores the order with positions from 0.
PlaylistEdit reorderLocalPlaylistTracks(Data::LibraryDatabase& database, std::int64_t playlistId,
                                        const std::vector<std::uint64_t>& positions, std::uint64_t to);

}  // namespace Corvelane::Remote
