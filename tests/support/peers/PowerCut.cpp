// SPDX-License-Identifier: GPL-3.0-or-later
// A kill or a power cut at a chosen call of a program under test, preloaded into it
// (LD_PRELOAD). It watches the files whose paths start with CVL_CUT_FILES, and their folder,
// through the C library's calls: every creation, write, flush, truncation and removal of them
// is counted (a flush of the folder too), and the count so far is kept in the first eight bytes of the file CVL_CUT_COUNT
// (mapped shared, so the test reads it while and after the program runs); the next eight
// count the files a power cut changed back or took away. The call numbered
// CVL_CUT_AT (from 1; 0 or unset only counts) does not happen: the program ends there with
// SIGKILL. With CVL_CUT_KIND=power it first undoes what the disk was never told to keep, as
// a cut of the power leaves a disk that keeps nothing it was not made to flush: each file
// goes back to what it held at its last flush (or when first touched in this run), a file
// made since the folder's last flush is gone, and one removed since then is back.
// Renames are not watched: the library's files are never renamed.
//
//   CVL_CUT_FILES=/home/x/.local/share/Corvelane/CorvelaneDatabase.sqlite CVL_CUT_AT=120
//   CVL_CUT_KIND=power CVL_CUT_COUNT=/tmp/count LD_PRELOAD=.../libcvl_power_cut.so program

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using FdFn = int (*)(int);
using TruncateFn = int (*)(int, off_t);
using UnlinkFn = int (*)(const char*);

template <class Fn>
Fn below(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// What a watched file must hold after a cut.
struct Kept {
    // Its entry does not survive a cut: made since the folder's last flush.
    bool madeSinceFolderFlush = false;
    // Removed since the folder's last flush: a cut brings it back.
    bool removed = false;
    // Its bytes at the last flush, or when first touched; none until touched.
    std::optional<std::string> bytes;
};

class Cut {
public:
    static Cut& instance()
    {
        static Cut cut;
        return cut;
    }

    bool active() const { return !m_prefix.empty(); }

    // The watched path `path` names, or empty.
    std::string watchedFile(const char* path) const
    {
        if (!active() || !path) return {};
        const std::string given(path);
        const auto slash = given.rfind('/');
        const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
        if (name.compare(0, m_prefixName.size(), m_prefixName) != 0) return {};
        if (real(slash == std::string::npos ? std::string(".") : given.substr(0, slash)) != m_folder) return {};
        return m_folder + "/" + name;
    }
    // Only a path that ends in the folder's name is resolved: every file the program opens
    // comes here.
    bool isFolder(const char* path) const
    {
        if (!active() || !path) return false;
        std::string given(path);
        while (given.size() > 1 && given.back() == '/') given.pop_back();
        const std::string name = m_folder.substr(m_folder.rfind('/') + 1);
        if (given.size() < name.size() || given.compare(given.size() - name.size(), name.size(), name) != 0)
            return false;
        return real(given) == m_folder;
    }

    void opened(int fd, const std::string& file, bool existed)
    {
        std::lock_guard lock(m_mutex);
        m_fds[fd] = file;
        Kept& kept = m_files[file];
        // Made again after a removal the folder never flushed: a cut brings the old one back.
        if (!existed && !kept.removed) {
            kept.madeSinceFolderFlush = true;
            kept.bytes = std::string();
        }
        kept.removed = false;
    }
    void openedFolder(int fd)
    {
        std::lock_guard lock(m_mutex);
        m_fds[fd] = m_folder;
    }
    void closed(int fd)
    {
        std::lock_guard lock(m_mutex);
        m_fds.erase(fd);
    }

    // The watched file or folder behind `fd`, or empty.
    std::string fileOf(int fd)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_fds.find(fd);
        return found == m_fds.end() ? std::string() : found->second;
    }

    // Counts a call that changes `file` and cuts when it is the chosen one; keeps the file's
    // bytes first when this is its first change.
    void beforeChange(const std::string& file)
    {
        std::lock_guard lock(m_mutex);
        if (file != m_folder) {
            Kept& kept = m_files[file];
            if (!kept.bytes) kept.bytes = contents(file);
        }
        count();
    }
    void flushed(const std::string& file)
    {
        std::lock_guard lock(m_mutex);
        if (file == m_folder) {
            for (auto it = m_files.begin(); it != m_files.end();) {
                it->second.madeSinceFolderFlush = false;
                it = it->second.removed ? m_files.erase(it) : std::next(it);
            }
            return;
        }
        m_files[file].bytes = contents(file);
    }
    void removed(const std::string& file)
    {
        std::lock_guard lock(m_mutex);
        Kept& kept = m_files[file];
        if (kept.madeSinceFolderFlush)
            m_files.erase(file);
        else
            kept.removed = true;
    }

private:
    Cut()
    {
        m_open = below<OpenFn>("open64");
        m_pwrite = below<PwriteFn>("pwrite64");
        m_truncate = below<TruncateFn>("ftruncate64");
        m_close = below<FdFn>("close");
        m_unlink = below<UnlinkFn>("unlink");
        const char* files = std::getenv("CVL_CUT_FILES");
        if (!files || !*files) return;
        const std::string path(files);
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return;
        m_folder = real(path.substr(0, slash));
        m_prefixName = path.substr(slash + 1);
        m_prefix = m_folder.empty() ? std::string() : path;
        if (const char* at = std::getenv("CVL_CUT_AT")) m_cutAt = std::strtoll(at, nullptr, 10);
        const char* kind = std::getenv("CVL_CUT_KIND");
        m_power = kind && std::strcmp(kind, "power") == 0;
        if (const char* counter = std::getenv("CVL_CUT_COUNT")) {
            const int fd = m_open(counter, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && m_truncate(fd, 2 * sizeof(std::int64_t)) == 0) {
                void* mapped = mmap(nullptr, 2 * sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (mapped != MAP_FAILED) m_counter = static_cast<std::int64_t*>(mapped);
            }
            if (fd >= 0) m_close(fd);
        }
    }

    static std::string real(const std::string& path)
    {
        char resolved[PATH_MAX];
        return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    std::string contents(const std::string& file) const
    {
        std::string bytes;
        const int fd = m_open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return bytes;
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
        m_close(fd);
        return bytes;
    }

    void count()
    {
        ++m_calls;
        if (m_counter) *m_counter = m_calls;
        if (m_cutAt <= 0 || m_calls != m_cutAt) return;
        if (m_power) undoWhatWasNotFlushed();
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);
    }

    void undoWhatWasNotFlushed()
    {
        std::int64_t undone = 0;
        for (const auto& [file, kept] : m_files) {
            if (kept.madeSinceFolderFlush) {
                if (m_unlink(file.c_str()) == 0) ++undone;
                continue;
            }
            if (!kept.bytes) continue;
            struct stat now {};
            if (::stat(file.c_str(), &now) == 0 && contents(file) == *kept.bytes) continue;
            ++undone;
            const int fd = m_open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            const std::string& bytes = *kept.bytes;
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t wrote = m_pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
                if (wrote <= 0) break;
                done += static_cast<size_t>(wrote);
            }
            m_truncate(fd, static_cast<off_t>(bytes.size()));
            m_close(fd);
        }
        if (m_counter) m_counter[1] = undone;
    }

    OpenFn m_open = nullptr;
    PwriteFn m_pwrite = nullptr;
    TruncateFn m_truncate = nullptr;
    FdFn m_close = nullptr;
    UnlinkFn m_unlink = nullptr;
    std::string m_prefix;
    std::string m_prefixName;
    std::string m_folder;
    long long m_cutAt = 0;
    long long m_calls = 0;
    bool m_power = false;
    std::int64_t* m_counter = nullptr;
    std::recursive_mutex m_mutex;
    std::map<int, std::string> m_fds;
    std::map<std::string, Kept> m_files;
};

int openWatched(OpenFn next, const char* path, int flags, mode_t mode)
{
    Cut& cut = Cut::instance();
    const std::string file = cut.watchedFile(path);
    struct stat before {};
    const bool existed = file.empty() || ::stat(path, &before) == 0;
    if (!file.empty() && !existed && (flags & O_CREAT)) cut.beforeChange(file);
    const int fd = next(path, flags, mode);
    if (fd < 0) return fd;
    if (!file.empty())
        cut.opened(fd, file, existed);
    else if (cut.isFolder(path))
        cut.openedFolder(fd);
    return fd;
}

// An open of either name, its mode taken from the arguments only where the flags give one.
int openWith(const char* name, const char* path, int flags, va_list arguments)
{
    const bool withMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = withMode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    return openWatched(below<OpenFn>(name), path, flags, mode);
}

int flushWatched(FdFn next, int fd)
{
    Cut& cut = Cut::instance();
    const std::string file = cut.active() ? cut.fileOf(fd) : std::string();
    if (file.empty()) return next(fd);
    cut.beforeChange(file);
    const int result = next(fd);
    if (result == 0) cut.flushed(file);
    return result;
}

void beforeWrite(int fd)
{
    Cut& cut = Cut::instance();
    if (!cut.active()) return;
    if (const std::string file = cut.fileOf(fd); !file.empty()) cut.beforeChange(file);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWith("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWith("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int close(int fd)
{
    static const FdFn next = below<FdFn>("close");
    if (Cut::instance().active()) Cut::instance().closed(fd);
    return next(fd);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    static const WriteFn next = below<WriteFn>("write");
    beforeWrite(fd);
    return next(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    static const PwriteFn next = below<PwriteFn>("pwrite");
    beforeWrite(fd);
    return next(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
    static const PwriteFn next = below<PwriteFn>("pwrite64");
    beforeWrite(fd);
    return next(fd, buffer, size, offset);
}

int ftruncate(int fd, off_t length) noexcept
{
    static const TruncateFn next = below<TruncateFn>("ftruncate");
    beforeWrite(fd);
    return next(fd, length);
}

int ftruncate64(int fd, off_t length) noexcept
{
    static const TruncateFn next = below<TruncateFn>("ftruncate64");
    beforeWrite(fd);
    return next(fd, length);
}

int fsync(int fd)
{
    static const FdFn next = below<FdFn>("fsync");
    return flushWatched(next, fd);
}

int fdatasync(int fd)
{
    static const FdFn next = below<FdFn>("fdatasync");
    return flushWatched(next, fd);
}

int unlink(const char* path) noexcept
{
    static const UnlinkFn next = below<UnlinkFn>("unlink");
    Cut& cut = Cut::instance();
    const std::string file = cut.watchedFile(path);
    if (file.empty()) return next(path);
    cut.beforeChange(file);
    const int result = next(path);
    if (result == 0) cut.removed(file);
    return result;
}

}  // extern "C"
