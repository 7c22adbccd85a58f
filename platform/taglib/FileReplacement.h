// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file rewritten through a new file beside it: the new file is written, flushed to disk and
// renamed over the original, which until then stays untouched; a kill or a power cut leaves
// either the old file or the new one, never a half-written mix. The new file takes the
// original's owner, mode and times, and the watched-folder monitor is told both names are
// this process's own writes, so a tag save is not taken for a new or moved file.
// Any thread; one object is used by one thread at a time.

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace Corvelane::Platform {

// The file as it was before a replacement, kept under a hidden name beside it until the
// caller knows whether the save stands: a later step that fails puts it back byte for byte.
// Both hidden files carry a lock for as long as they are in use, which other processes and
// computers sharing the folder see (replacementHeld).
// The kept copy goes when the object does, unless it was put back. The names it uses,
// `.<name>.tagkeep-XXXXXX`, like the new file's, carry no audio extension.
class KeptOriginal {
public:
    ~KeptOriginal();
    KeptOriginal(const KeptOriginal&) = delete;
    KeptOriginal& operator=(const KeptOriginal&) = delete;

    // Renames the kept file back over the path. False when that fails: the kept copy then
    // stays where it is, for the next start's clean-up to find, and the path keeps the
    // replacement.
    bool restore();
    const std::string& path() const { return m_path; }
    const std::string& keptPath() const { return m_kept; }

private:
    friend class FileReplacement;
    KeptOriginal(std::string path, std::string kept);
    std::string m_path;
    std::string m_kept;
    // Holds the kept copy's lock while it may still be put back.
    int m_hold = -1;
    bool m_done = false;
};

// The hidden names a replacement puts beside `name` while it runs ("tagtmp") and while a
// save's later steps may still undo it ("tagkeep"). Empty when `fileName` (a name without
// folder) is none of them; else the name of the file it belongs to.
std::string replacementOwnerName(const std::string& fileName);
// Whether the hidden file at `path` may belong to a save running now, so that a clean-up of
// leftovers must let it be: a save of the file it is named after in this process, or a lock
// held on it (replacementHeld).
bool replacementInUse(const std::string& path);
// Whether anyone holds the lock a running replacement keeps on its hidden files for their
// whole life: another process of this machine, this one, or another computer on a share
// whose file system passes locks on. A copy this process may not read (another user's)
// counts as held. Any thread.
bool replacementHeld(const std::string& path);

// Hears each hidden file a replacement makes, at once after it is made (tests).
extern void (*hiddenFileMadeForTests)(const std::string& path);

class FileReplacement {
public:
    // Creates the new file beside `path` (a regular file this process may write), empty or
    // holding a copy of the original. Null when it cannot, with the failed step's errno in
    // `error` when given (0 when the path is no regular file).
    static std::unique_ptr<FileReplacement> begin(const std::string& path, bool copyOriginal, int* error = nullptr);
    // Removes the new file unless `commit` renamed it.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new file, open for reading and writing, and its name.
    int fd() const { return m_fd; }
    const std::string& temporaryPath() const { return m_temporary; }

    // Flushes the new file, gives it the original's owner, mode and times, renames it over
    // the original and flushes the folder. False when any step fails: the original is then
    // left as it was and the new file removed. With `keep`, the original is kept aside
    // first (a second name for the same file, or a copy where the file system has no
    // links) and handed over; a failure to keep it fails the commit. `beforeRename`, when
    // given, hears the file's own path (links resolved) and the kept copy's once that is
    // there, before the new file takes the original's place: answering false (errno set)
    // fails the commit, the original untouched.
    bool commit(std::unique_ptr<KeptOriginal>* keep = nullptr,
                const std::function<bool(const std::string& path, const std::string& keptPath)>& beforeRename = {});
    // The errno of the step that failed the last commit; 0 when none did or it set none.
    int error() const { return m_error; }

private:
    FileReplacement() = default;
    std::string m_path;
    std::string m_temporary;
    // The path as the caller gave it (a link to `m_path`, or the same).
    std::string m_given;
    int m_fd = -1;
    struct stat m_original {};
    // Holds the new file's lock from its making to its rename.
    int m_hold = -1;
    bool m_committed = false;
    int m_error = 0;
};

}  // namespace Corvelane::Platform
