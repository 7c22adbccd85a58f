// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/JournalledTagSave.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/tags/HeldTagFiles.h"
#include "library/tags/TagSaveJournal.h"
#include "platform/taglib/FileReplacement.h"

#include <cstring>
#include <memory>

namespace Corvelane::Data {

JournalledTagSave saveTagsJournalled(LibraryDatabase& database, const std::vector<std::string>& paths,
                                     bool allOrNone, const TagFilesStep& files, const TagLibraryStep& library)
{
    JournalledTagSave save;
    save.fileCount = static_cast<int>(paths.size());
    // Held until the library took the change or the files went back: no folder scan stores
    // what it read of them meanwhile.
    const HeldTagFiles::Hold held(paths);
    // From the first file written to the library's commit, a kill leaves this journal for the
    // next start, which puts every file back unless the library took the change.
    std::unique_ptr<TagSaveJournal> journal;
    const std::string folder = paths.empty() ? std::string() : TagSaveJournal::folderFor(database);
    if (!folder.empty()) {
        journal = TagSaveJournal::begin(folder, paths, &save.journalError);
        if (!journal) {
            logMessage("Tag save: no file written, as the save's journal could not be made in " + folder + ": "
                           + std::strerror(save.journalError),
                       Util::LogWarning);
            save.journalFailed = true;
            // Every file the save would have written is one that was not saved.
            save.files.failures = static_cast<int>(paths.size());
            return save;
        }
    }
    // A save that ended with every file as it was, or taken by the library, needs no journal;
    // a file that could not be put back keeps it, so the next start tries again.
    auto ended = [&](int unrestored) {
        if (journal && unrestored == 0) journal->finish(database);
    };
    if (!paths.empty()) save.files = files(journal.get());
    if ((allOrNone || save.files.putBack) && save.files.failures > 0) {
        save.filesFailed = true;
        save.unrestored = save.files.unrestored;
        ended(save.unrestored);
        return save;
    }
    if (!library(save.files, journal.get())) {
        // The library kept its rows: the files go back to the bytes they had.
        save.libraryFailed = true;
        save.unrestored = restoreWrittenFiles(save.files, save.files.withCover);
        ended(save.unrestored);
        return save;
    }
    save.files.kept.clear();
    ended(0);
    return save;
}

bool noteTagSaveInLibrary(LibraryDatabase& database, const TagSaveJournal* journal)
{
    // Committed with the change itself: a start after a kill learns from it that the new
    // files stand.
    return !journal || journal->noteLibraryStep(database.connection());
}

}  // namespace Corvelane::Data
