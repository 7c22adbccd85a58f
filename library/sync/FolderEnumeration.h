// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Walking and listing watched folders, and the path order the synchronisation relies on:
// paths compared element by element, each element by its bytes, so a folder comes directly
// before its whole sub-tree and the sub-tree before the folder's next sibling.

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Data {

// <0, 0, >0 in path order. A trailing separator is an empty last element ("/a/b/" is not
// "/a/b"); doubled separators make no difference. Any thread.
int comparePaths(std::string_view a, std::string_view b);
inline bool pathsEqual(std::string_view a, std::string_view b) { return comparePaths(a, b) == 0; }

struct PathLess {
    bool operator()(const std::string& a, const std::string& b) const { return comparePaths(a, b) < 0; }
};
using PathSet = std::set<std::string, PathLess>;

// True when `path` is `folder` or lies below it, component by component and byte for byte
// ("Music" holds "Music/x", never "Music2/x" or "music/x"). An empty folder holds every
// path. Trailing separators of the folder are ignored.
bool pathIsInFolder(std::string_view path, std::string_view folder);

// One entry of a folder listing.
struct ListedEntry {
    enum class Kind { folder, file, other };
    std::string path;
    Kind kind = Kind::other;
};

// The listings a walk made of the folders it collected, kept for a scan that follows it so
// that it lists no folder a second time: each the entries listFolder gives, as the walk found
// them, their names and kinds packed. One thread at a time.
// A folder a walk could not list, with the error the system gave (errno).
struct UnreadFolder {
    std::string path;
    int error = 0;
};

class FolderListings {
public:
    // `folder`'s listing, as listFolder fills `entries`, handed out once; false when the walk
    // kept none (it could not read the folder whole, or did not collect it).
    bool take(const std::string& folder, std::vector<ListedEntry>& entries);
    void clear() { m_listings.clear(); }
    // A walk under way keeps no more listings, and none it kept: a pass that learns meanwhile
    // that its folder has rows (a rescan, which lists each folder again as it reaches it) would
    // only let them go after the walk, 4 MB of a 100,000-track folder held beside its rows.
    // Any thread.
    void stopCollecting() { m_collecting.store(false, std::memory_order_relaxed); }
    bool collecting() const { return m_collecting.load(std::memory_order_relaxed); }

private:
    friend bool collectFolderTree(const std::string&, std::uint64_t&, PathSet&, std::shared_ptr<xplatform::Semaphore>,
                                  FolderListings*, PathSet*, std::vector<UnreadFolder>*);
    struct Listing {
        std::string names;  // each followed by a zero byte
        std::vector<ListedEntry::Kind> kinds;
    };
    std::unordered_map<std::string, Listing> m_listings;
    std::atomic<bool> m_collecting{true};
};

// The folders below `root` (the root included) into `folders`, counting every entry seen
// (files and folders) in `entriesSeen`. Symbolic links are never entered, folders of a
// Trash are not collected and folders of another file system mounted below the root are
// neither collected nor entered: their tracks belong to that volume. Permission denied, or
// operation not permitted below the root, skips the entry; any other failure, a failure
// on the root itself and a taken cancellation make the result false. With `listings`, the
// listing of every collected folder read whole is kept there. With `otherVolumes`, the top
// folder of each other file system mounted below the root (outside a Trash) is put there. With
// `unread`, each folder that could not be listed (the root included, skipped or not) is put
// there with its error; one gone between its parent's listing and its own is not. A
// tree of several folders is listed on up to four threads (as many as the caller may run on),
// all ended before this returns; the result is the same as one thread's. Any thread.
bool collectFolderTree(const std::string& root, std::uint64_t& entriesSeen, PathSet& folders,
                       std::shared_ptr<xplatform::Semaphore> cancel, FolderListings* listings = nullptr,
                       PathSet* otherVolumes = nullptr, std::vector<UnreadFolder>* unread = nullptr);

// The folder itself first, then its immediate entries in directory order (hidden ones
// included). A link counts as the kind of what it names, so a FIFO or device node behind
// a link is `other`, never `file`. False, with errno set, when the folder cannot be read.
// Any thread.
bool listFolder(const std::string& folder, bool foldersOnly, std::vector<ListedEntry>& entries);

}  // namespace Corvelane::Data
