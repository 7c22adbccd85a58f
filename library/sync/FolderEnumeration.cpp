// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/FolderEnumeration.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "foundation/volumes/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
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
                       std::shared_ptr<xplatform::Semaphore> cancel, FolderListings* listings)
{
    folders.clear();
    folders.insert(root);
    entriesSeen = 0;
    struct stat rootStat {};
    if (stat(root.c_str(), &rootStat) != 0) {
        enumerationFails("error recursively enumerating ", root, errno, true);
        return false;
    }
    const bool rootInTrash = componentIsTrash(root);
    // Each folder with whether it was collected, whose listing a scan would ask for.
    std::vector<std::pair<std::string, bool>> stack{{root, true}};
    while (!stack.empty()) {
        const auto [folder, collected] = std::move(stack.back());
        stack.pop_back();
        const bool isRoot = folder == root;
        DirCloser d{opendir(folder.c_str())};
        if (!d.dir) {
            if (enumerationFails("error recursively enumerating ", folder, errno, isRoot))
                return false;
            continue;
        }
        const int fd = dirfd(d.dir);
        std::vector<std::pair<std::string, bool>> subfolders;
        FolderListings::Listing listing;
        bool listedWhole = true;
        for (;;) {
            errno = 0;
            dirent* e = readdir(d.dir);
            if (!e) {
                if (errno != 0) {
                    if (enumerationFails("error recursively enumerating ", folder, errno, isRoot))
                        return false;
                    listedWhole = false;
                }
                break;
            }
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            ++entriesSeen;
            if (cancel && cancel->wait(0))
                return false;
            const ListedEntry::Kind kind = kindOf(folder, fd, e->d_name, e->d_type);
            if (listings && collected) {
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
            if (st.st_dev != rootStat.st_dev)
                continue;
            std::string path = joined(folder, e->d_name);
            const bool trash = rootInTrash || std::strcmp(e->d_name, ".Trash") == 0
                || std::strcmp(e->d_name, ".Trashes") == 0 || componentIsTrash(path);
            subfolders.emplace_back(path, !trash);
            if (!trash)
                folders.insert(std::move(path));
        }
        if (listings && collected && listedWhole)
            listings->m_listings.insert_or_assign(folder, std::move(listing));
        // Depth first in reverse, so the stack hands folders out in directory order.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return true;
}

bool listFolder(const std::string& folder, bool foldersOnly, std::vector<ListedEntry>& entries)
{
    entries.clear();
    entries.push_back({folder, ListedEntry::Kind::folder});
    DirCloser d{opendir(folder.c_str())};
    if (!d.dir) {
        enumerationFails("error enumerating ", folder, errno, true);
        return false;
    }
    const int fd = dirfd(d.dir);
    for (;;) {
        errno = 0;
        dirent* e = readdir(d.dir);
        if (!e) {
            if (errno != 0) {
                enumerationFails("error enumerating ", folder, errno, true);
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
