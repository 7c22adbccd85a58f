// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The save of the track editor's edits and its undo and redo: the changed fields go into
// each file's tags first, then into the rows of the tracks whose files took them, all rows
// in one savepoint; a failed database step puts every written file back, so files and rows
// never disagree.

#include "library/tags/TrackFileInfo.h"
#include "library/tracks/RetaggedFiles.h"
#include "library/tracks/Track.h"
#include "presenters/metadata/AlbumEditUndo.h"
#include "presenters/metadata/TrackMetadataPresenter.h"

#include <functional>
#include <vector>

namespace Corvelane::Controller {

class UndoStack;

// Which fields of the edit differ from the selection, by the editor's rules: a field the
// tracks disagree on counts only once a value was typed; title, sort title and track number
// only for one track.
struct TrackFieldChanges {
    bool title = false, grouping = false, artists = false, composer = false, genre = false;
    bool trackNumber = false, trackCount = false, discNumber = false, discCount = false;
    bool year = false, bpm = false, rating = false;
    bool soloist = false, conductor = false, ensemble = false;
    bool instrument = false, style = false, period = false, album = false, comment = false;

    bool any() const;
    bool operator==(const TrackFieldChanges&) const = default;
};
TrackFieldChanges trackFieldChanges(const TrackMetadataPresenter::EditCopies& copies);

// What a save or a restore changed, enough to put it back.
struct TrackEditRecord {
    Data::LibraryDatabase* database = nullptr;
    // The rows of the tracks written, as they were.
    std::vector<Data::Track> rowsBefore;
    // Each written file's tags as read just before the write.
    std::vector<Tags::TrackFileInfo> tagsBefore;
    std::vector<Data::RetaggedFile> retaggedFiles;
    bool withCover = false;
};

struct TrackEditOutcome {
    // Files that could not be read or written (their rows untouched), or every file when the
    // database step failed (every file put back).
    int failures = 0;
    // The errno of each failed file's write that had one (a full disk, a read-only folder).
    std::vector<int> failureErrors;
    bool databaseFailed = false;
    // After a failed database step: written files that could not be put back.
    int unrestored = 0;
    // A save that stopped at a file and put every written file back (a full disk): none of
    // these files, tracks left out counted, was saved.
    int noneSavedOf = 0;
    // The tracks left out as they share their file with other tracks (counted in `failures`
    // with kSharedFileFailure, as the panel says before the save), by title; and the files
    // the save wrote.
    std::vector<std::string> sharedFilesLeft;
    int filesWritten = 0;
    TrackEditRecord record;
};

// Writes the changed fields of `copies` into the files, then the rows, reporting k of n
// after each track. Any thread but the database one.
TrackEditOutcome applyTrackEdits(Data::LibraryDatabase& database, const TrackMetadataPresenter::EditCopies& copies,
                                 const std::function<void(float)>& progress);

// One track's rating from the table's stars: 0 to 100 (20 a star), none to clear it, into the
// file's rating fields alone, then into the track's row. Refused (nothing written, no record)
// for a track that has no file of its own or that already has this rating. Any thread but the
// database one.
TrackEditOutcome applyTrackRating(Data::LibraryDatabase& database, const Data::Track& track,
                                  std::optional<std::int32_t> rating);

// Puts the files, then the rows of `record` back; on success the inverse lands on the other
// side of `stack`, on failure `report` gets the text and nothing is recorded. Any thread but
// the database one.
bool runTrackEditRestore(UndoStack& stack, const TrackEditRecord& record, const Editor::EditFailureReport& report);
// Records the undo of a finished save under "TrackMetadataChangesSave". Main thread.
void pushTrackEditUndo(UndoStack& stack, TrackEditRecord record, Editor::EditFailureReport report);

// The presenter's save work over `database` and `stack`: the undo is recorded when the
// presenter completes the save, after the save's own clean-up.
TrackMetadataPresenter::SaveWork makeTrackEditSaveWork(Data::LibraryDatabase& database, UndoStack& stack,
                                                       Editor::EditFailureReport report);

}  // namespace Corvelane::Controller
