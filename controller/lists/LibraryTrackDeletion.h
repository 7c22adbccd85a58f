// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Removing tracks from the library: the confirmation, the one deletion transaction every list
// uses, and the undo "DeleteTracks" that brings back exactly the tracks it removed. The audio
// files are never touched: each removed track is remembered in the trash list instead.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/images/ImageRecord.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class ListModel;
class UndoStack;

// One entry of a plain playlist that held a removed track. `position` is the entry's place in
// the playlist's order counted from 0 (not the stored number, which may start anywhere and
// have gaps), so that putting the entries back in ascending order lands each where it stood.
struct PlaylistMembership {
    std::int64_t playlistId = 0;
    std::int64_t trackId = 0;
    std::int32_t position = 0;
    bool operator==(const PlaylistMembership&) const = default;
};

// Everything needed to re-create removed tracks, read before anything is removed. A plain
// value: the undo action owns one.
struct TrackDeletionSnapshot {
    TrackDeletionSnapshot() = default;
    // The library tracks among `tracks` (each item once; references are read from their rows,
    // and a track whose row cannot be read is left out), their artists and composers, their
    // albums, the covers and pictures of those, and every playlist entry of the tracks. Any
    // thread (waits for the database thread, in line there).
    TrackDeletionSnapshot(Data::LibraryDatabase& database, const std::vector<Data::Track>& tracks);

    // Keeps only the tracks of `trackIds` and their playlist entries. Any thread.
    void keepOnly(const std::set<std::int64_t>& trackIds);

    Data::LibraryDatabase* database = nullptr;
    std::vector<Data::Track> tracks;
    std::vector<PlaylistMembership> playlistMemberships;
    std::vector<Data::Artist> artists;
    std::vector<Data::Album> albums;
    std::vector<Data::ImageRecord> images;
};

// Removes the local library tracks among `tracks` in one transaction: per track, in order and
// inside a savepoint of its own, a reference is first read from its row, its trash row is
// stored and its `tracks` row deleted (its playlist entries go with it). A track that is not a
// local file, whose row is gone, or whose trash or delete step fails is skipped, the savepoint
// undoing whatever it had written. The playlists that held the removed tracks are then
// numbered 0 to n-1 again. Returns the ids removed; absent, with the library exactly as it
// was, when the transaction itself failed (reading the playlists, renumbering, the commit).
// Database thread (any thread waits for it).
std::optional<std::set<std::int64_t>> deleteLibraryTracksTransaction(Data::LibraryDatabase& database,
                                                                     const std::vector<Data::Track>& tracks);

// Re-creates the tracks of `snapshot` in one transaction: artists, pictures and albums are
// reused when their rows still hold what was recorded, else inserted again; the tracks are
// inserted under new ids, leave the trash list and get their plain-playlist entries back at
// their places; orphans are removed and the albums' totals recomputed. `recreated` gets the
// new tracks. False, with the library exactly as it was, when the transaction failed. A track
// whose insert is refused (its file was added again meanwhile) stays out and keeps its trash
// row. Any thread (waits for the database thread).
bool restoreDeletedTracks(const TrackDeletionSnapshot& snapshot, std::vector<Data::Track>& recreated);

// The undo (while `undoStack` runs an undo) or the redo of a deletion: re-creates the tracks,
// or removes again those the undo re-created. Each direction, when it changed the library,
// records the other one on `undoStack`; a direction that failed records nothing and leaves
// the library as it was. Main thread (waits for the database thread).
void undoRedoTrackDeletion(const TrackDeletionSnapshot& snapshot, UndoStack* undoStack);

// The pending deletion the confirmation's answer carries out.
struct LibraryTrackDeletion {
    std::weak_ptr<ListModel> weakModel;
    ListModel* model = nullptr;
    std::vector<Data::Track> tracks;
};

// Asks whether to remove `tracks` from the library (in the window and on remote clients)
// unless the user switched the warning off, then removes them. Nothing for no tracks. Main
// thread.
void confirmAndDeleteLibraryTracks(ListModel& model, const std::vector<Data::Track>& tracks);

// Removes the tracks of `deletion` when its model still exists, then the orphans, and records
// the undo "DeleteTracks" when something was removed. A failed transaction changes nothing and
// is named in the info line. Main thread (waits for the database thread).
void deleteLibraryTracks(const LibraryTrackDeletion& deletion);

}  // namespace Corvelane::Controller
