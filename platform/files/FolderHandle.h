// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder held open so that its entries are looked at and opened by name: the kernel then
// walks one element of a path rather than every element from the root, which for the files
// of a deep library costs more than the look or the open itself.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

namespace Corvelane::Platform {

class FolderHandle {
public:
    // The folder at `path`, or null when it cannot be opened (gone, not a folder, no search
    // permission). The handle names that folder from then on, also once it was renamed or
    // another was put at its path. Any thread.
    static std::shared_ptr<const FolderHandle> open(const std::string& path);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The path the folder was opened at.
    const std::string& path() const { return m_path; }
    // The name of `path` in this folder when `path` is this folder's path, one separator and
    // one element, else empty: the caller then goes by the whole path.
    std::string_view entryName(std::string_view path) const;

    // lstat (or stat, following a link) of the entry `name`: 0, or -1 with errno. Any thread.
    int examine(const char* name, struct stat& st, bool followLink) const;
    // The entry `name` opened for reading, never waiting on a FIFO or a device: a descriptor
    // the caller closes, or -1 with errno. Any thread.
    int openToRead(const char* name) const;

private:
    FolderHandle(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::string m_path;
};

// A file named by its whole path and, where its folder is held open, by that folder and its
// name in it: looked at and opened by the name then, else by the path.
struct FileInFolder {
    const std::string& path;
    const FolderHandle* folder = nullptr;

    // As FolderHandle's, through the folder when it holds the path's file.
    int examine(struct stat& st, bool followLink) const;
    int openToRead() const;
};

}  // namespace Corvelane::Platform
