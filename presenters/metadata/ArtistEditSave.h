// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The save of the artist editor and the restore its undo and redo run: the artist row and a
// new picture row in one savepoint first, then the credits in every file of the artist's
// tracks.

#include "library/artists/Artist.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/RetaggedFiles.h"
#include "presenters/metadata/AlbumEditUndo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {
class UndoStack;
}

namespace Corvelane::Controller::Editor {

struct ArtistEditRecord {
    // The artist row as it was before; its picture id still names the old picture row.
    Data::Artist artist;
    // Every file the save rewrote, its tags as read just before.
    std::vector<Tags::TrackFileInfo> fileTags;
    // Those files and their tracks, whose rows take the files' new times after each write.
    std::vector<Data::RetaggedFile> retaggedFiles;
    Data::LibraryDatabase* database = nullptr;
};

enum class ArtistSaveStatus {
    saved,
    // Another library artist already has the new name (ASCII case ignored): nothing changed.
    nameTaken,
    // The row or the picture could not be written: nothing changed.
    failed,
};

struct ArtistSaveOutcome {
    ArtistSaveStatus status = ArtistSaveStatus::failed;
    // Tracks whose files kept the old credits: disc images, cue sheets, unreadable rows and
    // files that could not be written. The row is saved all the same and the rest retagged.
    int failures = 0;
    // Beside the files that could not be written, the errno of the step that failed each (0
    // when it had none): the reasons the message gives.
    std::vector<int> failureErrors;
    // A save that stopped at a file and put every written file back (a full disk): none of
    // these files, tracks left out counted, took the new credit.
    int noneSavedOf = 0;
    ArtistEditRecord record;
};

// Stores `edited` (a library artist loaded as `loaded`, with the user's edits) and, when
// given, `picture` as a new image row (scaled so its larger side is at most 600 pixels), so
// the old row stays for the undo. When the name or sort name changed, every file of a track
// that names the artist as performer, composer or album artist gets the new credit in place
// of the old one, before the row; the file's other credits stay. A row that cannot be stored
// puts every file back, and a save killed before the row was stored has its files put back
// by the next start. Any thread but the database one.
ArtistSaveOutcome saveArtistEdit(Data::LibraryDatabase& database, const Data::Artist& loaded, Data::Artist edited,
                                 const std::optional<std::vector<std::uint8_t>>& picture);

// Writes `record`'s tags back into its files and its artist row back; `inverse` gets what
// stood before, for the opposite direction. False, nothing changed, when the artist row is
// gone or could not be stored (every file put back then); a file that cannot be written is
// counted in `failedFiles`, its reason in `failureErrors` when given. Any thread but the
// database one.
bool restoreArtistEdit(const ArtistEditRecord& record, ArtistEditRecord& inverse, int& failedFiles,
                       std::vector<int>* failureErrors = nullptr);

// Records the undo of a finished artist save under "ArtistMetadataChangesSave". Any thread.
void pushArtistEditUndo(UndoStack& stack, ArtistEditRecord record, EditFailureReport report);

}  // namespace Corvelane::Controller::Editor
