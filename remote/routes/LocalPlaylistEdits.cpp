// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/LocalPlaylistEdits.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/ReorderTracksInVector.h"

#include <climits>
#include <exception>

namespace Corvelane::Remote {

using Data::LibraryDatabase;
using Data::Playlist;
using Data::PlaylistType;

namespace {

// Database thread: the outcome of a change that was or was not made. One not made is a
// failure when a write of the task could not reach the library, a refusal otherwise.
PlaylistEdit outcomeOf(LibraryDatabase& database, bool made)
{
    PlaylistEdit edit;
    if (made) {
        edit.outcome = PlaylistEdit::Outcome::made;
    } else if (const auto& failure = database.lastWriteFailure()) {
        edit.outcome = PlaylistEdit::Outcome::failed;
        edit.failure = "The library could not be written: " + failure->message;
        logMessage("Remote: a playlist edit failed: " + edit.failure, Util::LogError);
    }
    return edit;
}

// Loads playlist `playlistId` and hands it to `change`, all in one database task. A playlist
// that cannot be loaded is refused, with the error line of `operation` when it has one.
template <class Change>
PlaylistEdit changeLoadedPlaylist(LibraryDatabase& database, std::int64_t playlistId, const char* operation,
                                  Change change)
{
    try {
        return database.runSync([&] {
            database.clearWriteFailure();
            Playlist playlist(&database, playlistId);
            const bool made = change(playlist);
            return outcomeOf(database, made);
        });
    } catch (const std::exception&) {
        if (operation)
            logMessage("Remote Error in playlist identifier " + std::to_string(playlistId) + " in " + operation,
                       Util::LogError);
        return PlaylistEdit{};
    }
}

// Database thread: whether a built-in playlist lies at or below `playlist`.
bool holdsBuiltInPlaylist(const Playlist& playlist)
{
    if (!isRemoteEditablePlaylistType(playlist.type)) return true;
    if (playlist.type != PlaylistType::folder) return false;
    std::vector<Playlist> below;
    // An unreadable tree counts as holding one: nothing is deleted on a guess.
    if (!playlist.loadNonFolderDescendants(below)) return true;
    for (const auto& record : below)
        if (!isRemoteEditablePlaylistType(record.type)) return true;
    return false;
}

}  // namespace

PlaylistEdit editInOneTask(LibraryDatabase& database, const std::function<bool()>& work)
{
    return database.runSync([&] {
        database.clearWriteFailure();
        const bool made = work();
        return outcomeOf(database, made);
    });
}

void answerPlaylistEdit(ReplySlot& slot, const PlaylistEdit& edit)
{
    switch (edit.outcome) {
    case PlaylistEdit::Outcome::made: slot.write(200); break;
    case PlaylistEdit::Outcome::refused: slot.write(400); break;
    case PlaylistEdit::Outcome::failed: slot.writeServerFailure(edit.failure); break;
    }
}

bool isRemoteEditablePlaylistType(PlaylistType type)
{
    return type == PlaylistType::normal || type == PlaylistType::smart || type == PlaylistType::folder;
}

PlaylistEdit createLocalPlaylist(LibraryDatabase& database, const std::string& title, PlaylistType type,
                                 std::optional<std::int64_t> parentId)
{
    try {
        std::optional<std::int64_t> made;
        PlaylistEdit edit = editInOneTask(database, [&] {
            Playlist playlist(&database);
            if (parentId) {
                Playlist parent(&database);
                // A parent that names no playlist counts as none: the companion app's own
                // "new playlist" sends whatever folder it last showed, which may be gone.
                if (!Playlist::load(parent, *parentId)) {
                    parentId.reset();
                } else if (parent.type != PlaylistType::folder) {
                    logMessage("Remote Error: non folder parent playlist identifier " + std::to_string(*parentId)
                                   + " in createPlaylist",
                               Util::LogError);
                    return false;
                }
                if (parentId) playlist.parentId = parentId;
            }
            playlist.title = title;
            playlist.type = type;
            if (!playlist.save()) return false;
            made = playlist.playlistId;
            return true;
        });
        edit.playlistId = made;
        return edit;
    } catch (const std::exception&) {
        return PlaylistEdit{};
    }
}

PlaylistEdit removeLocalPlaylist(LibraryDatabase& database, std::int64_t playlistId)
{
    return changeLoadedPlaylist(database, playlistId, "removePlaylist",
                                [](Playlist& playlist) { return !holdsBuiltInPlaylist(playlist) && playlist.remove(); });
}

PlaylistEdit renameLocalPlaylist(LibraryDatabase& database, std::int64_t playlistId, const std::string& title)
{
    return changeLoadedPlaylist(database, playlistId, "renamePlaylist", [&](Playlist& playlist) {
        if (!isRemoteEditablePlaylistType(playlist.type)) return false;
        playlist.title = title;
        return playlist.save();
    });
}

PlaylistEdit setLocalPlaylistDescription(LibraryDatabase& database, std::int64_t playlistId,
                                         const std::string& description)
{
    return changeLoadedPlaylist(database, playlistId, "setPlaylistDescription", [&](Playlist& playlist) {
        if (!isRemoteEditablePlaylistType(playlist.type)) return false;
        playlist.description = description;
        return playlist.save();
    });
}

PlaylistEdit setLocalPlaylistViewType(LibraryDatabase& database, std::int64_t playlistId, std::int32_t viewType)
{
    // While the start's check holds the file a write would hold the database thread, and the
    // window's reads behind it, until the check's end: the view type is kept as a page's place
    // is, given to every read of the row, written behind the check, at the latest by the close.
    if (database.writesWaitForStartCheck())
        return changeLoadedPlaylist(database, playlistId, "setPlaylistViewType", [&](Playlist& playlist) {
            return playlist.keepPlace(viewType, playlist.viewScrollPosition);
        });
    return changeLoadedPlaylist(database, playlistId, "setPlaylistViewType", [&](Playlist& playlist) {
        playlist.viewType = viewType;
        return playlist.save();
    });
}

PlaylistEdit removeLocalPlaylistTracks(LibraryDatabase& database, std::int64_t playlistId,
                                       const std::set<std::uint64_t>& positions)
{
    return changeLoadedPlaylist(database, playlistId, nullptr, [&](const Playlist& playlist) {
        if (playlist.type != PlaylistType::normal) return false;
        // Stored positions are signed: one past that range names no entry.
        std::set<std::int64_t> stored;
        for (const auto position : positions)
            if (position <= static_cast<std::uint64_t>(INT64_MAX)) stored.insert(static_cast<std::int64_t>(position));
        return playlist.removeTracks(stored);
    });
}

PlaylistEdit reorderLocalPlaylistTracks(LibraryDatabase& database, std::int64_t playlistId,
                                        const std::vector<std::uint64_t>& positions, std::uint64_t to)
{
    return changeLoadedPlaylist(database, playlistId, nullptr, [&](const Playlist& playlist) {
        if (playlist.type != PlaylistType::normal) return false;
        std::vector<std::int64_t> trackIds;
        for (const auto& entry : playlist.trackEntries()) trackIds.push_back(entry.trackId);
        // Nothing to move; and a read that failed (it gives no entries) must not be
        // written back as an emptied playlist.
        if (trackIds.empty()) return true;
        reorderTracksInVector(trackIds, positions, to);
        return playlist.replaceTracks(trackIds);
    });
}

}  // namespace Corvelane::Remote
