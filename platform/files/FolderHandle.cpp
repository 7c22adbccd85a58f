// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/FolderHandle.h"

#include <fcntl.h>
#include <unistd.h>

namespace Corvelane::Platform {

std::shared_ptr<const FolderHandle> FolderHandle::open(const std::string& path)
{
    // O_PATH: the handle only names the folder, so a folder that may be searched but not
    // listed is held as well as the whole path would reach its files.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<const FolderHandle>(new FolderHandle(fd, path));
}

FolderHandle::~FolderHandle() { ::close(m_fd); }

std::string_view FolderHandle::entryName(std::string_view path) const
{
    std::string_view folder = m_path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (path.size() <= folder.size() + 1 || path.substr(0, folder.size()) != folder)
        return {};
    std::string_view name = path.substr(folder.size());
    if (name.front() != '/' && folder != "/")
        return {};
    if (name.front() == '/')
        name.remove_prefix(1);
    // Only a name: "." and ".." name other entries than the path's own spelling would after
    // a rename, and a separator would leave this folder.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return {};
    return name;
}

int FolderHandle::examine(const char* name, struct stat& st, bool followLink) const
{
    return ::fstatat(m_fd, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW);
}

int FolderHandle::openToRead(const char* name) const
{
    return ::openat(m_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

namespace {

// The name within `path`'s own bytes, so that it ends with the path's terminating zero.
const char* nameIn(const FileInFolder& file)
{
    if (!file.folder)
        return nullptr;
    const std::string_view name = file.folder->entryName(file.path);
    return name.empty() ? nullptr : file.path.c_str() + (file.path.size() - name.size());
}

}  // namespace

int FileInFolder::examine(struct stat& st, bool followLink) const
{
    if (const char* name = nameIn(*this))
        return folder->examine(name, st, followLink);
    return followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
}

int FileInFolder::openToRead() const
{
    if (const char* name = nameIn(*this))
        return folder->openToRead(name);
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace Corvelane::Platform
