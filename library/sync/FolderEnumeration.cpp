// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/FolderEnumeration.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Trash.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/process/UsableCores.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace Corvelane::Data {

namespace {

// Hands out the elements of a path after its root, one at a time and without copying:
// "a//b/" gives a, b and one empty element. Paths are compared in every sort and set of a
// scan, so this must not allocate.
class ElementCursor {
public:
    explicit ElementCursor(std::string_view path) : m_path(path) { skipSeparators(); }

    // False once every element was handed out.
    bool next(std::string_view& element)
    {
        if (m_trailingEmpty) {
            m_trailingEmpty = false;
            element = {};
            return true;
        }
        if (m_pos >= m_path.size())
            return false;
        const std::size_t end = m_path.find('/', m_pos);
        if (end == std::string_view::npos) {
            element = m_path.substr(m_pos);
            m_pos = m_path.size();
            return true;
        }
        element = m_path.substr(m_pos, end - m_pos);
        m_pos = end;
        skipSeparators();
        m_trailingEmpty = m_pos == m_path.size();
        return true;
    }

private:
    void skipSeparators()
    {
        while (m_pos < m_path.size() && m_path[m_pos] == '/')
            ++m_pos;
    }

    std::string_view m_path;
    std::size_t m_pos = 0;
    bool m_trailingEmpty = false;
};

// The index of the first byte where the two differ, or the shorter one's length: eight bytes
// at a time, since paths of one tree share long beginnings.
std::size_t firstDifference(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

int compareBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string joined(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path + name;
}

bool componentIsTrash(const std::string& path)
{
    ElementCursor elements(path);
    std::string_view element;
    while (elements.next(element))
        if (element == ".Trash" || element == ".Trashes")
            return true;
    return false;
}

// Whether a failure at `path` ends the enumeration; logs it either way.
bool enumerationFails(const char* what, const std::string& path, int error, bool isRoot)
{
    logMessage(std::string("Local Library Sync: ") + what + path + " : " + std::strerror(error), Util::LogError);
    if (isRoot)
        return true;
    return error != EACCES && error != EPERM;
}

// An entry that cannot be examined is left out with a line naming its folder, never silently.
ListedEntry::Kind unexamined(const std::string& folder, const char* name)
{
    // Taken first: building the line may touch errno. An entry gone meanwhile is no fault.
    const int error = errno;
    if (error != ENOENT)
        logMessage("Local Library Sync: left out " + Util::utf8WithReplacement(name) + " in folder " + folder + " : " +
                       std::strerror(error),
                   Util::LogError);
    return ListedEntry::Kind::other;
}

ListedEntry::Kind kindOf(const std::string& folder, int dirFd, const char* name, unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return ListedEntry::Kind::folder;
    case DT_REG:
        return ListedEntry::Kind::file;
    case DT_LNK: {
        // A link to a regular file is read as the file; a link to a folder is not entered.
        struct stat st {};
        if (fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
            return ListedEntry::Kind::file;
        return ListedEntry::Kind::other;
    }
    case DT_UNKNOWN: {
        struct stat st {};
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return unexamined(folder, name);
        if (S_ISDIR(st.st_mode))
            return ListedEntry::Kind::folder;
        if (S_ISREG(st.st_mode))
            return ListedEntry::Kind::file;
        if (S_ISLNK(st.st_mode) && fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
            return ListedEntry::Kind::file;
        return ListedEntry::Kind::other;
    }
    default:
        return ListedEntry::Kind::other;
    }
}

struct DirCloser {
    DIR* dir;
    ~DirCloser()
    {
        if (dir)
            closedir(dir);
    }
};

}  // namespace

int comparePaths(std::string_view a, std::string_view b)
{
    const bool rootA = !a.empty() && a.front() == '/';
    const bool rootB = !b.empty() && b.front() == '/';
    if (rootA != rootB)
        return rootA ? 1 : -1;
    // The elements before the first differing byte are the same, and where no separator is
    // doubled from there on (nearly every path a scan sorts) that byte decides: where one
    // path's element ends there ("/" or its end) and the other's goes on, the shorter element
    // comes first.
    const std::size_t at = firstDifference(a, b);
    const std::size_t from = at == 0 ? 0 : at - 1;
    if (a.find("//", from) == std::string_view::npos && b.find("//", from) == std::string_view::npos) {
        const bool endA = at == a.size();
        const bool endB = at == b.size();
        if (endA && endB)
            return 0;
        const bool stopA = endA || a[at] == '/';
        const bool stopB = endB || b[at] == '/';
        if (stopA != stopB)
            return stopA ? -1 : 1;
        if (!stopA)
            return static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]) ? -1 : 1;
        // One has ended where the other goes on past a separator: its elements lead the other's.
        return endA ? -1 : 1;
    }
    ElementCursor ca(a);
    ElementCursor cb(b);
    std::string_view ea;
    std::string_view eb;
    for (;;) {
        const bool moreA = ca.next(ea);
        const bool moreB = cb.next(eb);
        if (!moreA || !moreB)
            return moreA == moreB ? 0 : (moreA ? 1 : -1);
        if (int c = compareBytes(ea, eb))
            return c;
    }
}

bool pathIsInFolder(std::string_view path, std::string_view folder)
{
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty())
        return true;
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

bool FolderListings::take(const std::string& folder, std::vector<ListedEntry>& entries)
{
    const auto found = m_listings.find(folder);
    if (found == m_listings.end())
        return false;
    const Listing& listing = found->second;
    entries.clear();
    entries.reserve(listing.kinds.size() + 1);
    entries.push_back({folder, ListedEntry::Kind::folder});
    const char* name = listing.names.data();
    for (const ListedEntry::Kind kind : listing.kinds) {
        entries.push_back({joined(folder, name), kind});
        name += std::strlen(name) + 1;
    }
    m_listings.erase(found);
    return true;
}

bool collectFolderTree(const std::string& root, std::uint64_t& entriesSeen, PathSet& folders,
                       std::shared_ptr<xplatform::Semaphore> cancel, FolderListings* listings, PathSet* otherVolumes,
                       std::vector<UnreadFolder>* unread)
{
    folders.clear();
    if (otherVolumes) otherVolumes->clear();
    if (unread) unread->clear();
    folders.insert(root);
    entriesSeen = 0;
    struct stat rootStat {};
    if (stat(root.c_str(), &rootStat) != 0) {
        const int error = errno;
        enumerationFails("error recursively enumerating ", root, error, true);
        if (unread) unread->push_back({root, error});
        return false;
    }
    const bool rootInTrash = componentIsTrash(root);
    // A folder still to be listed, with whether it was collected, whose listing a scan would
    // ask for.
    using Pending = std::pair<std::string, bool>;
    // What one walker found.
    struct Found {
        std::uint64_t seen = 0;
        PathSet folders;
        PathSet otherVolumes;
        std::vector<UnreadFolder> unread;
        std::unordered_map<std::string, FolderListings::Listing> listings;
    };
    // The folders still to be listed, shared by the walkers. A large tree is listed on
    // several threads: most of a walk is the kernel's, reading one folder at a time, while the
    // import that waits for it has nothing else to do.
    struct Walk {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Pending> pending;
        // Walkers listing a folder, whose subfolders may still come.
        std::size_t listing = 0;
        // A failure or the cancellation ended the walk: its result is false.
        std::atomic<bool> ended{false};
    } walk;

    // Lists one folder into `found`, its subfolders to be walked into `subfolders` in
    // directory order. False when the walk fails there.
    const auto listOne = [&](const std::string& folder, bool collected, Found& found,
                             std::vector<Pending>& subfolders) {
        const bool isRoot = folder == root;
        DirCloser d{opendir(folder.c_str())};
        if (!d.dir) {
            const int error = errno;
            // A folder removed since its parent was listed is gone, not unreadable.
            if (isRoot || error != ENOENT) found.unread.push_back({folder, error});
            return !enumerationFails("error recursively enumerating ", folder, error, isRoot);
        }
        const int fd = dirfd(d.dir);
        FolderListings::Listing listing;
        bool listedWhole = true;
        for (;;) {
            errno = 0;
            dirent* e = readdir(d.dir);
            if (!e) {
                if (errno != 0) {
                    const int error = errno;
                    found.unread.push_back({folder, error});
                    if (enumerationFails("error recursively enumerating ", folder, error, isRoot))
                        return false;
                    listedWhole = false;
                }
                break;
            }
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            ++found.seen;
            if (walk.ended.load(std::memory_order_relaxed) || (cancel && cancel->wait(0)))
                return false;
            const ListedEntry::Kind kind = kindOf(folder, fd, e->d_name, e->d_type);
            if (listings && collected && listings->collecting()) {
                listing.names.append(e->d_name).push_back('\0');
                listing.kinds.push_back(kind);
            }
            if (kind != ListedEntry::Kind::folder)
                continue;
            struct stat st {};
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                unexamined(folder, e->d_name);
                continue;
            }
            // A file system mounted inside the folder is another volume, with its own identity.
            if (st.st_dev != rootStat.st_dev) {
                if (!rootInTrash && !componentIsTrash(joined(folder, e->d_name)))
                    found.otherVolumes.insert(joined(folder, e->d_name));
                continue;
            }
            std::string path = joined(folder, e->d_name);
            const bool trash = rootInTrash || std::strcmp(e->d_name, ".Trash") == 0
                || std::strcmp(e->d_name, ".Trashes") == 0 || componentIsTrash(path);
            if (!trash)
                found.folders.insert(path);
            subfolders.emplace_back(std::move(path), !trash);
        }
        if (listings && collected && listedWhole && listings->collecting())
            found.listings.insert_or_assign(folder, std::move(listing));
        else if (listings && !found.listings.empty() && !listings->collecting())
            decltype(found.listings)().swap(found.listings);
        return true;
    };

    // Takes folders until none is left and no walker may add one, or the walk has ended.
    // A lowered priority does not keep the walkers off the cores the window could use: each
    // waits between two folders while the window asks.
    const auto walker = [&](Found& found) {
        std::vector<Pending> subfolders;
        Platform::WindowGiveWay giveWay;
        std::unique_lock lock(walk.mutex);
        for (;;) {
            walk.changed.wait(lock, [&] { return walk.ended || !walk.pending.empty() || walk.listing == 0; });
            if (walk.ended || walk.pending.empty())
                return;
            const Pending next = std::move(walk.pending.back());
            walk.pending.pop_back();
            ++walk.listing;
            lock.unlock();
            giveWay.step();
            subfolders.clear();
            const bool listed = listOne(next.first, next.second, found, subfolders);
            lock.lock();
            --walk.listing;
            if (!listed)
                walk.ended = true;
            // In reverse, so that one walker alone takes the folders in directory order.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                walk.pending.push_back(std::move(*it));
            if (walk.ended || walk.listing == 0 || walk.pending.size() > 1)
                walk.changed.notify_all();
        }
    };

    std::vector<Found> found(1);
    std::vector<Pending> top;
    const bool rootListed = listOne(root, true, found[0], top);
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        walk.pending.push_back(std::move(*it));
    if (rootListed) {
        // A folder of a few subfolders is listed here alone: a thread would cost more.
        const std::size_t helpers = walk.pending.size() < 2 ? 0 : std::min<std::size_t>(Platform::usableCores(), 4) - 1;
        found.resize(1 + helpers);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back([&, i] { walker(found[1 + i]); });
        walker(found[0]);
        for (auto& thread : threads)
            thread.join();
    }
    for (Found& part : found) {
        entriesSeen += part.seen;
        folders.merge(part.folders);
        if (otherVolumes) otherVolumes->merge(part.otherVolumes);
        if (unread) unread->insert(unread->end(), part.unread.begin(), part.unread.end());
        if (listings && listings->collecting())
            listings->m_listings.merge(part.listings);
    }
    return rootListed && !walk.ended;
}

bool listFolder(const std::string& folder, bool foldersOnly, std::vector<ListedEntry>& entries)
{
    entries.clear();
    entries.push_back({folder, ListedEntry::Kind::folder});
    DirCloser d{opendir(folder.c_str())};
    if (!d.dir) {
        const int error = errno;
        enumerationFails("error enumerating ", folder, error, true);
        errno = error;
        return false;
    }
    const int fd = dirfd(d.dir);
    for (;;) {
        errno = 0;
        dirent* e = readdir(d.dir);
        if (!e) {
            if (errno != 0) {
                const int error = errno;
                enumerationFails("error enumerating ", folder, error, true);
                errno = error;
                return false;
            }
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const ListedEntry::Kind kind = kindOf(folder, fd, e->d_name, e->d_type);
        if (foldersOnly && kind != ListedEntry::Kind::folder)
            continue;
        entries.push_back({joined(folder, e->d_name), kind});
    }
    return true;
}

}  // namespace Corvelane::Data
