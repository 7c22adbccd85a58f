// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every save of tags into files ends through here, so that a save killed at any point is all
// or nothing once the program starts again: a journal names the files before the first is
// touched, each file's kept original is noted in it before the file is replaced, the library
// step records the journal inside its own savepoint, and a step that fails puts every
// written file back. The next start settles a journal left behind (settleCutShortTagSaves).

#include "library/tags/TagFileWrites.h"

#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class TagSaveJournal;

struct JournalledTagSave {
    // The files step's result; its kept originals are gone once the save is over.
    TagFileWrite files;
    // How many files the save was given.
    int fileCount = 0;
    // No journal could be made (its errno in `journalError`): no file was touched.
    bool journalFailed = false;
    int journalError = 0;
    // The library step failed: every written file was put back, but `unrestored`.
    bool libraryFailed = false;
    int unrestored = 0;
    // A file failed in an all-or-nothing save, or met a full disk in any save: the others
    // were put back (but `unrestored`) and the library step never ran.
    bool filesFailed = false;

    // The library took the change (files that failed aside, in a save that allows them).
    bool saved() const { return !journalFailed && !libraryFailed && !filesFailed; }
};

// The files step: writes the files, noting each kept original in `journal` (null for a
// library without a file).
using TagFilesStep = std::function<TagFileWrite(TagSaveJournal* journal)>;
// The library step, given what the files step wrote: true when it committed. It must call
// noteTagSaveInLibrary inside its savepoint, so that its commit and the journal's record are one.
using TagLibraryStep = std::function<bool(const TagFileWrite& files, const TagSaveJournal* journal)>;

// Runs a save of tags into `paths` and then into `database`. With `allOrNone`, a file that
// fails ends the save (the files step put the others back) before the library step; without
// it, the library step takes the files that were written, unless one met a full disk: that
// save ends as an all-or-nothing one does. Any thread (on the database one,
// the library step runs there at once); blocks on the files.
JournalledTagSave saveTagsJournalled(LibraryDatabase& database, const std::vector<std::string>& paths,
                                     bool allOrNone, const TagFilesStep& files, const TagLibraryStep& library);

// Records, inside the library step's savepoint, that the library took the save of `journal`
// (none: nothing to record). False when it could not: the step must then fail. Database thread.
bool noteTagSaveInLibrary(LibraryDatabase& database, const TagSaveJournal* journal);

}  // namespace Corvelane::Data
