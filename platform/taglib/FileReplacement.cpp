// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/taglib/FileReplacement.h"

#include "platform/inotify/FolderWatcher.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

namespace Corvelane::Platform {

namespace {

bool copyWhole(int in, int out, off_t size)
{
    off_t done = 0;
    while (done < size) {
        // The kernel copies (or shares the blocks of) what it can; plain reads do the rest.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return false;
        break;
    }
    std::vector<char> buffer(1 << 16);
    while (done < size) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, buffer.data() + written, std::size_t(n - written), done + written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += w;
        }
        done += n;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The files this process is saving now, once for each hidden file a save of it may hold. A
// file is noted before its hidden file is made: a folder scan that lists the new name before
// the save could note that name would otherwise take it for a leftover and delete it under
// the save.
std::mutex liveOwnersMutex;
std::multiset<std::string>& liveOwners()
{
    static std::multiset<std::string> owners;
    return owners;
}

void noteLive(const std::string& ownerPath, bool live)
{
    const std::lock_guard<std::mutex> lock(liveOwnersMutex);
    if (live) {
        liveOwners().insert(ownerPath);
    } else if (const auto found = liveOwners().find(ownerPath); found != liveOwners().end()) {
        liveOwners().erase(found);
    }
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// A hidden name beside `path`: the same file system, so a rename is atomic; and no audio
// extension, so a copy a kill left behind is never taken for a track.
std::string hiddenTemplate(const std::string& path, const char* kind)
{
    const std::string folder = folderOf(path);
    return (folder == "/" ? std::string() : folder) + "/." + nameOf(path) + "." + kind + "-XXXXXX";
}

// A new hidden file named from `name` (its last six characters filled in as mkostemp fills
// them), made only once that name is noted as this process's own write: the watcher may read
// the file's creation before this thread goes on, and must find it ours. -1 with errno when
// none could be made.
int makeOwnHiddenFile(std::string& name)
{
    static constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t at = name.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = at; i < name.size(); ++i)
            name[i] = characters[random() % (sizeof characters - 1)];
        FolderWatcher::noteOwnWrite(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (hiddenFileMadeForTests)
                hiddenFileMadeForTests(name);
            return fd;
        }
        const int code = errno;
        FolderWatcher::noteOwnWriteEnded(name);
        if (code != EEXIST) {
            errno = code;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// The descriptors the locks below hold at once, at most: a save of thousands of files keeps
// every kept original until the library took it, and must not run out of descriptors for
// the files themselves. Past it, the copies' fresh change times speak for them.
constexpr int mostHeldHiddenFiles = 128;
std::atomic<int> heldHiddenFiles{0};

// An open-file-description lock on the file at `path`, held while the returned descriptor is
// open: another process, on this machine or (where the file system passes locks on) at
// another computer sharing the folder, then sees the hidden file as in use. -1 when the file
// system takes no locks or enough are held; the hidden file's fresh change time then speaks
// for it. The descriptor goes back through releaseHiddenFile.
int holdHiddenFile(const std::string& path)
{
    if (heldHiddenFiles.fetch_add(1) >= mostHeldHiddenFiles) {
        heldHiddenFiles.fetch_sub(1);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (fd >= 0)
            ::close(fd);
        heldHiddenFiles.fetch_sub(1);
        return -1;
    }
    return fd;
}

void releaseHiddenFile(int& fd)
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
    heldHiddenFiles.fetch_sub(1);
}

constexpr const char* temporaryKind = "tagtmp";
constexpr const char* keptKind = "tagkeep";

// A second name for the original under a fresh hidden name, else a copy of it there. Empty,
// errno telling why, when neither can be made.
std::string keepOriginal(const std::string& path, off_t size)
{
    std::string kept = hiddenTemplate(path, keptKind);
    noteLive(path, true);
    const int fd = makeOwnHiddenFile(kept);
    if (fd < 0) {
        noteLive(path, false);
        return {};
    }
    ::close(fd);
    ::unlink(kept.c_str());
    if (::link(path.c_str(), kept.c_str()) == 0)
        return kept;
    const int out = ::open(kept.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = out >= 0 && in >= 0 && copyWhole(in, out, size) && ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    if (!ok) {
        const int code = errno;
        ::unlink(kept.c_str());
        FolderWatcher::noteOwnWriteEnded(kept);
        noteLive(path, false);
        errno = code;
        return {};
    }
    return kept;
}

}  // namespace

void (*hiddenFileMadeForTests)(const std::string& path) = nullptr;

bool replacementInUse(const std::string& path)
{
    const std::string owner = replacementOwnerName(nameOf(path));
    if (owner.empty())
        return false;
    const std::string folder = folderOf(path);
    const std::string ownerPath = (folder == "/" ? std::string() : folder) + "/" + owner;
    {
        const std::lock_guard<std::mutex> lock(liveOwnersMutex);
        if (liveOwners().count(ownerPath) > 0)
            return true;
    }
    return replacementHeld(path);
}

bool replacementHeld(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Another user's copy (made readable by its owner alone) cannot be asked: it is theirs to
    // clean up, and counts as held.
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    // Asked as an open file description of its own, so that a save of this very process
    // counts as well; POSIX record locks of other programs show the same way.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::string replacementOwnerName(const std::string& fileName)
{
    if (fileName.size() < 2 || fileName[0] != '.')
        return {};
    for (const char* kind : {temporaryKind, keptKind}) {
        const std::string marker = std::string(".") + kind + "-";
        const std::size_t at = fileName.rfind(marker);
        // Six characters of mkostemp follow the marker, and a name lies before it.
        if (at == std::string::npos || at < 2 || fileName.size() != at + marker.size() + 6)
            continue;
        return fileName.substr(1, at - 1);
    }
    return {};
}

KeptOriginal::KeptOriginal(std::string path, std::string kept)
    : m_path(std::move(path)), m_kept(std::move(kept)), m_hold(holdHiddenFile(m_kept))
{
}

KeptOriginal::~KeptOriginal()
{
    if (!m_done)
        ::unlink(m_kept.c_str());
    releaseHiddenFile(m_hold);
    FolderWatcher::noteOwnWriteEnded(m_kept);
    noteLive(m_path, false);
}

bool KeptOriginal::restore()
{
    if (m_done)
        return false;
    FolderWatcher::noteOwnWrite(m_path);
    FolderWatcher::noteOwnWrite(m_kept);
    const bool renamed = ::rename(m_kept.c_str(), m_path.c_str()) == 0;
    FolderWatcher::noteOwnWriteEnded(m_path);
    FolderWatcher::noteOwnWriteEnded(m_kept);
    if (!renamed)
        return false;
    m_done = true;
    // The kept copy is the file again: nobody need be told it is in use.
    releaseHiddenFile(m_hold);
    const int folder = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::unique_ptr<FileReplacement> FileReplacement::begin(const std::string& path, bool copyOriginal, int* error)
{
    auto failed = [error](int code) -> std::unique_ptr<FileReplacement> {
        if (error)
            *error = code;
        return nullptr;
    };
    std::unique_ptr<FileReplacement> r(new FileReplacement());
    // Through a symbolic link the file it points at is replaced, and the link stays a link.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return failed(errno);
    r->m_path = resolved;
    std::free(resolved);
    const int original = ::open(r->m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (original < 0)
        return failed(errno);
    int code = 0;
    bool usable = ::fstat(original, &r->m_original) == 0 && S_ISREG(r->m_original.st_mode);
    if (usable && ::access(r->m_path.c_str(), W_OK) != 0) {
        code = errno;
        usable = false;
    }
    if (usable) {
        r->m_temporary = hiddenTemplate(r->m_path, temporaryKind);
        r->m_given = path;
        FolderWatcher::noteOwnWrite(path);
        FolderWatcher::noteOwnWrite(r->m_path);
        noteLive(r->m_path, true);
        r->m_fd = makeOwnHiddenFile(r->m_temporary);
        if (r->m_fd < 0)
            code = errno;
        else
            r->m_hold = holdHiddenFile(r->m_temporary);
    }
    bool ok = r->m_fd >= 0;
    if (ok && copyOriginal && !copyWhole(original, r->m_fd, r->m_original.st_size)) {
        code = errno;
        ok = false;
    }
    ::close(original);
    if (!ok)
        return failed(code);
    return r;
}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
    releaseHiddenFile(m_hold);
    if (!m_temporary.empty()) {
        // What the replacement left (the new file, or the original after a failure) is ours;
        // a change after it is another program's.
        FolderWatcher::noteOwnWriteEnded(m_temporary);
        FolderWatcher::noteOwnWriteEnded(m_path);
        if (m_given != m_path)
            FolderWatcher::noteOwnWriteEnded(m_given);
        noteLive(m_path, false);
    }
}

bool FileReplacement::commit(std::unique_ptr<KeptOriginal>* keep,
                             const std::function<bool(const std::string&, const std::string&)>& beforeRename)
{
    if (m_fd < 0 || m_committed)
        return false;
    auto failed = [this] {
        m_error = errno;
        return false;
    };
    // Owner first: changing it may clear the set-id bits the mode then puts back. An owner
    // this process may not give (another user's file) keeps the new file this process's.
    if (::fchown(m_fd, m_original.st_uid, m_original.st_gid) != 0 && ::geteuid() == 0)
        return failed();
    const timespec times[2] = {m_original.st_atim, m_original.st_mtim};
    // A full disk may only show at the flush or the close of the new file.
    bool ok = ::fchmod(m_fd, m_original.st_mode & 07777) == 0 && ::futimens(m_fd, times) == 0 && ::fsync(m_fd) == 0;
    if (!ok)
        m_error = errno;
    if (::close(m_fd) != 0 && ok) {
        m_error = errno;
        ok = false;
    }
    m_fd = -1;
    FolderWatcher::noteOwnWrite(m_path);
    if (!ok)
        return false;
    std::unique_ptr<KeptOriginal> kept;
    if (keep) {
        const std::string keptPath = keepOriginal(m_path, m_original.st_size);
        if (keptPath.empty())
            return failed();
        kept.reset(new KeptOriginal(m_path, keptPath));
        if (beforeRename && !beforeRename(m_path, keptPath))
            return failed();
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        return failed();
    m_committed = true;
    // The new file has its place: no hidden name is left to hold.
    releaseHiddenFile(m_hold);
    if (keep)
        *keep = std::move(kept);
    // The rename itself reaches the disk with the folder's own flush.
    const int folder = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace Corvelane::Platform
