#pragma once
// A file rewritten through a new file beside it: the new file is written, flushed to disk and
// renamed over the original, which until then stays untouched; a kill or a power cut leaves
// either the old file or the new one, never a half-written mix. The new file takes the
// original's owner, mode and times, and the watched-folder monitor is told both names are
// this process's own writes, so a tag save is not taken for a new or moved file.
// Any thread; one object is used by one thread at a time.

#include <memory>
#include <string>
#include <sys/stat.h>

namespace Corvelane::Platform {

class FileReplacement {
public:
    // Creates the new file beside `path` (a regular file this process may write), empty or
    // holding a copy of the original. Null when it cannot.
    static std::unique_ptr<FileReplacement> begin(const std::string& path, bool copyOriginal);
    // Removes the new file unless `commit` renamed it.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new file, open for reading and writing, and its name.
    int fd() const { return m_fd; }
    const std::string& temporaryPath() const { return m_temporary; }

    // Flushes the new file, gives it the original's owner, mode and times, renames it over
    // the original and flushes the folder. False when any step fails: the original is then
    // left as it was and the new file removed.
    bool commit();

private:
    FileReplacement() = default;
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    struct stat m_original {};
    bool m_committed = false;
};

}  // namespace Corvelane::Platform
