// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The undo and redo of an album save: the files get their recorded tags back first, then the
// library its recorded rows, and the opposite change is recorded for the other direction.

#include "presenters/metadata/AlbumLibrarySave.h"

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class UndoStack;
}

namespace Corvelane::Controller::Editor {

// Receives the text of a failed save, undo or redo, ready for a popup. Any thread.
using EditFailureReport = std::function<void(const std::string& text)>;

// Beside the errno values of failed files: a track left out as it shares its file with other
// tracks (a cue sheet's), which no save of one track may retag.
inline constexpr int kSharedFileFailure = -1;
// A track whose file the save could not reach: gone, a link to nothing or to itself, below a
// folder that may not be entered, or on a volume that is not mounted (Data::kFileRefusedWrite is -2).
inline constexpr int kUnreachableFile = -3;

// The "MetadataErrorSave" text with the number of failed files ("MetadataErrorSaveOne" for
// one), followed by each reason `errors` (the errno of each failed file's step) names, once
// each: a full disk, a file that refused the write itself (Data::kFileRefusedWrite), a read-only
// folder, any other in the system's words, a file that could not be read (errno 0), a file
// that could not be reached (kUnreachableFile) and a file shared by several tracks
// (kSharedFileFailure). At most 199 bytes, cut between characters. Any thread.
std::string metadataSaveErrorText(int failedFiles, const std::vector<int>& errors = {});
// Files written whose library step failed and that could not be put back: the next start
// puts them back.
std::string metadataUnrestoredErrorText(int files);
// A save refused before any file was written, as its picture could not be read.
std::string metadataPictureErrorText(int files);
// The message of a save whose files were written but whose library step failed, so that the
// files were put back as they were.
std::string metadataLibrarySaveErrorText();
// The message of a save of `files` files that stands all or nothing and stopped at
// `failedFiles` of them (their reasons in `errors`, as above): every file written went back,
// so it says that none was saved ("MetadataErrorSaveNone"), then why. One file is told as
// metadataSaveErrorText tells it. Any thread.
std::string metadataNoneSavedErrorText(int files, int failedFiles, const std::vector<int>& errors);

// What a save that went as the panel said it would did: "1 file saved." or "N files saved.",
// then the tracks it left as they share their file with other tracks, by title (at most
// three named, more counted). Any thread.
std::string metadataSavedReportText(int filesWritten, const std::vector<std::string>& sharedTracksLeft);

// Records the undo of a finished album save under "AlbumMetadataChangesSave". Any thread.
void pushAlbumEditUndo(UndoStack& stack, AlbumEditRecord record, EditFailureReport report);

// Puts the files and rows of `record` back. When a file cannot be written, the files already
// written get their tags of a moment ago back and the library is not touched; when the
// library step fails, every file is put back too, so files and rows never disagree. On
// success the inverse lands on the other side of `stack` (inside its undo or redo); on
// failure `report` gets the text and nothing is recorded. Any thread but the database one.
bool runAlbumEditRestore(UndoStack& stack, const AlbumEditRecord& record, const EditFailureReport& report);

}  // namespace Corvelane::Controller::Editor
