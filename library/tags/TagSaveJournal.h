// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A save that rewrites several files and then the library stays all or nothing when the
// program is killed in between. Before the first file is touched, a journal file names the
// save; each file's kept original (Platform::KeptOriginal) is noted in it, on disk, before
// the new file takes the original's place; and the save's library step records the save's
// name inside its own savepoint, so the library's commit and that record are one. The next
// start settles every journal left behind: a save the library took keeps its new files and
// loses the kept originals; any other gets every kept original back over its file.

#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class LibraryDatabase;

class TagSaveJournal {
public:
    // The folder of the journals of saves into `database`: beside its file, so a journal
    // is only ever settled against the library it names. Empty for a library without a file.
    static std::string folderFor(const LibraryDatabase& database);
    // Makes the journal in `folder` (created when missing), naming the `files` the save
    // may touch, with it and the folder flushed to disk. Null when it cannot, with the errno
    // of the failed step in `error` when given. Any thread.
    static std::unique_ptr<TagSaveJournal> begin(const std::string& folder, const std::vector<std::string>& files,
                                                 int* error = nullptr);
    // Leaves the journal on disk unless `finish` removed it: a save that never said how it
    // ended is settled by the next start.
    ~TagSaveJournal();
    TagSaveJournal(const TagSaveJournal&) = delete;
    TagSaveJournal& operator=(const TagSaveJournal&) = delete;

    // Notes, on disk before it returns, that `path` is about to be replaced and its original
    // is kept at `keptPath`. False, errno set, when it could not: the file must not be replaced
    // then. Any thread; one at a time.
    bool noteKept(const std::string& path, const std::string& keptPath);
    // Records in the library that the save's library step took the change. Database thread,
    // inside the step's savepoint. False when it could not (the step must then fail).
    bool noteLibraryStep(Platform::SqliteConnection& connection) const;
    // The save is over: its library step committed and its kept originals are gone, or every
    // file was put back. The journal goes, then its record in the library. Any thread but the
    // database one.
    void finish(LibraryDatabase& database);

    const std::string& path() const { return m_path; }

private:
    TagSaveJournal() = default;
    void m_remove();
    std::string m_path;
    std::string m_name;
    int m_fd = -1;
};

// What a start found of saves cut short.
struct SettledTagSaves {
    // Journals whose save the library had taken: their new files stay.
    int kept = 0;
    // Journals whose save the library never took, and the files they put back.
    int undone = 0;
    int filesPutBack = 0;
    // Files whose kept original could not be put back; their journal stays for the next try.
    int filesLeft = 0;
};

// Settles every journal in `folder` (see above), each file's restore flushed with its folder,
// and logs what it did; the copies the save left beside the files it names (its new files
// under their hidden names, originals it kept but never noted) go too. Run at the start, before a folder scan takes the kept originals for
// leftovers. Any thread but the database one; blocks on the files.
SettledTagSaves settleCutShortTagSaves(LibraryDatabase& database, const std::string& folder);

}  // namespace Corvelane::Data
