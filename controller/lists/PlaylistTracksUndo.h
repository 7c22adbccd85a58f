// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The undo of an edit of a plain playlist's track list: the list to write back, and the step
// that writes it and records the list it replaced, so that undo and redo can alternate.

#include <cstdint>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class UndoStack;

// The track list of one playlist, in position order. A plain value: an undo action owns one.
struct PlaylistTracksSnapshot {
    PlaylistTracksSnapshot(Data::LibraryDatabase* database, std::int64_t playlistId, std::vector<std::int64_t> trackIds)
        : database(database), playlistId(playlistId), trackIds(std::move(trackIds))
    {
    }

    Data::LibraryDatabase* database = nullptr;
    std::int64_t playlistId = 0;
    std::vector<std::int64_t> trackIds;
};

// Writes the snapshot's list back into its playlist and records, through pushRedo, the list it
// replaced (restored the same way). The current list is read and the new one written in one
// database task under one savepoint, so no other write comes between them; tracks the
// library no longer holds are left out rather than failing the whole list. A playlist that is
// gone or is no plain library playlist, or a write that fails, changes nothing, records
// nothing and reports the run as failed. Main thread (waits for the database thread).
void restorePlaylistTracks(const PlaylistTracksSnapshot& snapshot, UndoStack* undoStack);

}  // namespace Corvelane::Controller
