// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/lists/PlaylistTracksUndo.h"

#include "controller/app/UndoStack.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace Corvelane::Controller {

namespace {

// The ids, in their order, that still name library tracks. Throws when they cannot be read.
// Database thread.
std::vector<std::int64_t> existingPlaylistTrackIds(Data::LibraryDatabase& database, const std::vector<std::int64_t>& ids)
{
    // The ids travel as one JSON text, so a list of whatever length needs a single bound parameter
    // and the statement text stays the same for the cache. The ids 7, 3, 7 become "[7,3,7]"; no
    // ids give "[]", which yields no rows.
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
    list += "]";
    // The key of json_each is the index in the array, so ordering by it keeps the list's order and
    // its repeats: with track 3 gone, "[7,3,7]" gives 7, 7.
    auto statement = Platform::tryCachedStatement(
        database.connection(),
        "SELECT value FROM json_each(?1) WHERE value IN (SELECT track_id FROM tracks) ORDER BY key");
    if (!statement) throw std::runtime_error("Unable to read the tracks of a playlist's former list");
    statement->bindText(1, list);
    std::vector<std::int64_t> kept;
    int code;
    while ((code = statement->stepResult()) == Platform::SqliteCode::Row) kept.push_back(statement->columnInt64(0));
    // The loop also ends on an error, and a list cut short there would be written back as the
    // whole playlist.
    if (code != Platform::SqliteCode::Done) throw std::runtime_error("Unable to read the tracks of a playlist's former list");
    return kept;
}

// The list the playlist held before the write; none when nothing was written. Database thread.
std::optional<std::vector<std::int64_t>> replacePlaylistTrackList(const PlaylistTracksSnapshot& snapshot)
{
    Data::LibraryDatabase& database = *snapshot.database;
    Data::WriteScope scope(database, "playlist_tracks_restore");
    if (!scope.opened()) return std::nullopt;
    Data::Playlist playlist(&database);
    if (!playlist.reload(snapshot.playlistId) || playlist.service || playlist.type != Data::PlaylistType::normal ||
        playlist.predicateText)
        return std::nullopt;
    // Read before replaceTracks overwrites it, because this list is what the opposite step writes
    // back.
    std::vector<std::int64_t> current;
    for (const Data::PlaylistEntry& entry : playlist.trackEntries()) current.push_back(entry.trackId);
    if (!playlist.replaceTracks(existingPlaylistTrackIds(database, snapshot.trackIds)) || !scope.commit())
        return std::nullopt;
    return current;
}

}  // namespace

void restorePlaylistTracks(const PlaylistTracksSnapshot& snapshot, UndoStack* undoStack)
{
    // Stays empty without a database, after an exception and when nothing was written, so these
    // cases share the failure branch below.
    std::optional<std::vector<std::int64_t>> replaced;
    if (snapshot.database) {
        try {
            replaced = snapshot.database->runSync([&] { return replacePlaylistTrackList(snapshot); });
        } catch (const std::exception& error) {
            logMessage(std::string("Restoring a playlist's tracks failed: ") + error.what(), Util::LogError);
        }
    }
    if (!replaced) {
        if (undoStack) undoStack->reportFailure();
        return;
    }
    // The action owns its list but holds the stack by plain pointer, so the stack must outlive it.
    // Writing [1,2] over [1,2,3] records [1,2,3]; running that records [1,2] in turn.
    if (undoStack)
        undoStack->pushRedo([inverse = PlaylistTracksSnapshot(snapshot.database, snapshot.playlistId, std::move(*replaced)),
                             undoStack] { restorePlaylistTracks(inverse, undoStack); });
}

}  // namespace Corvelane::Controller
