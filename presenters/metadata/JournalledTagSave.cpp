// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/JournalledTagSave.h"

#include "presenters/metadata/AlbumEditUndo.h"

namespace Corvelane::Controller::Editor {

// Turns the result of a save into one message: the journal, library and file flags are tested in
// that order and the first one set decides, so two failures never give two texts.
std::string tagSaveErrorText(const JournalledTagSave& save)
{
    if (save.journalFailed) return metadataSaveErrorText(save.files.failures, {save.journalError});
    if (save.libraryFailed)
        return save.unrestored > 0 ? metadataUnrestoredErrorText(save.unrestored) : metadataLibrarySaveErrorText();
    // The files written went back: none of the save stands.
    if (save.filesFailed)
        return metadataNoneSavedErrorText(save.fileCount, save.files.failures, save.files.failureErrors);
    // Reached with no flag set: single files failed.
    if (save.files.failures > 0) return metadataSaveErrorText(save.files.failures, save.files.failureErrors);
    return {};
}

}  // namespace Corvelane::Controller::Editor
