// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's and the trash's rows of a synchronisation pass's folders, read on the database
// thread a slice at a time beside the walk of the folder tree.

#include "library/sync/FolderSharedPath.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/sqlite/SqliteStatementCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// The rows of the pass's folders as the database thread reads them, a slice at a time: each
// slice is a task of its own queued behind whatever waits, so that a page's read asked
// meanwhile (a click while the start's rescan reads 100,000 rows) runs between two slices
// rather than after the whole folder. A slice ends between two paths, and the next one goes
// on past the last path read (the location's unique index orders them), so every row is read
// once and in the order one read would give. Library rows come before trash rows, each
// folder's in the order of the folders. The folders lie apart (none inside another), so no
// row is read twice.
class FolderRowRead : public std::enable_shared_from_this<FolderRowRead> {
public:
    using Entry = LocalLibraryMediaSync::FolderTrackEntry;
    using Bookmarks = std::unordered_map<std::int64_t, std::string>;

    // Queues the read into `library` and `trash` (the bookmarks of cue sheets' tracks into
    // `bookmarks`) and returns at once: the walk of the folder tree goes on meanwhile. None of
    // them may be touched before the future is ready. `counted` is told how many library rows
    // there are, on the database thread, before they are read.
    // With `countOnly` the read ends once the rows are counted, and reads none. With `keep`,
    // only the rows it keeps (told whether a row is a trash row, and its id) are read into
    // the tables; without `roomForAll`, no room is made for every library row at once. With
    // `pathsOnly`, library rows hold their id and path alone, read from the location's index
    // without the table (rows to be removed need no more).
    static std::future<void> start(LibraryDatabase& db, const std::string& deviceId, std::vector<std::string> folders,
                                   std::size_t slice, std::vector<Entry>& library, std::vector<Entry>& trash,
                                   Bookmarks& bookmarks, std::function<void(std::size_t)> counted,
                                   bool countOnly = false, std::function<bool(bool, std::int64_t)> keep = {},
                                   bool roomForAll = true, bool pathsOnly = false);

    // A read the database dropped unrun (closed meanwhile) says so to the one waiting.
    ~FolderRowRead();
    FolderRowRead(const FolderRowRead&) = delete;
    FolderRowRead& operator=(const FolderRowRead&) = delete;

private:
    FolderRowRead(LibraryDatabase& db, const std::string& deviceId, std::vector<std::string> folders,
                  std::size_t slice, std::vector<Entry>& library, std::vector<Entry>& trash, Bookmarks& bookmarks);

    // The task holds the only reference: dropped unrun, it settles the future. Each slice
    // waits while the window is asking: a page opened meanwhile reads and paints first.
    static void queueNext(std::shared_ptr<FolderRowRead> read);

    // Database thread.
    void readSlice();

    enum class Rows { library, trash, count, libraryPaths };

public:
    // The row a statement of sqlFor (or directorySql) stands on, of `path`: its text shared
    // with `last` where they share a folder, and `last` then made this row's path. A cue
    // sheet's bookmark goes into `bookmarks`.
    static Entry rowOf(Platform::SqliteStatement& s, bool library, const std::string& path, FolderSharedPath& last,
                       Bookmarks& bookmarks, bool pathOnly = false);

    // The rows of one directory alone, not of its sub-folders: below the directory's prefix
    // (2; its end 3, left out for the volume's root) with no separator after it. Parameters
    // as sqlFor's.
    static const std::string& directorySql(bool trash, bool belowRoot);

private:
    static const std::string& libraryHead();
    static const std::string& trashHead();

    // A folder's rows at any depth: a byte-exact prefix, so "Rock_Roll" never lists
    // "RockXRoll" and "Music" never lists "music". Below the volume's root, a range of the
    // location's unique index reads only those rows: a watched change of one folder costs its
    // own rows, not every row of the volume. A slice after the first starts past the last path
    // read instead of at the folder's start (`pastLast`): with both lower bounds SQLite would
    // seek by the folder's and step over every row read before, each slice longer than the
    // last. The statements live as long as the program. Parameters: the volume (1), the
    // folder's prefix and the end of its range (2, 3), the last path read (4), a count's step (5).
    static const std::string& sqlFor(Rows rows, bool belowRoot, bool pastLast);

    // The statement of the slice of `folder` past m_after, bound.
    Platform::SqliteCachedStatement prepareSlice(Rows rows, const std::string& folder);

    // Counts the library rows of the folder being counted, as many as the index gives in the
    // time of a slice's read, past the last path counted; true once every folder's are
    // counted. The rows of a path a step ends in are counted only up to the step's end: the
    // count is a bound from below, room to make, never a rule.
    bool countSlice();

    // One slice of the folder being read; true once every folder's rows are read.
    bool readFolderSlice();

    LibraryDatabase& m_db;
    const std::string m_deviceId;
    const std::vector<std::string> m_folders;
    const std::size_t m_slice;
    std::vector<Entry>& m_library;
    std::vector<Entry>& m_trash;
    Bookmarks& m_bookmarks;
    // Rows counted in the time of a slice's read.
    static constexpr std::size_t countedPerRead = 10;

    std::promise<void> m_done;
    bool m_settled = false;
    bool m_counting = true;
    std::size_t m_rowCount = 0;
    std::function<void(std::size_t)> m_counted;
    bool m_countOnly = false;
    std::function<bool(bool, std::int64_t)> m_keep;
    bool m_roomForAll = true;
    bool m_pathsOnly = false;
    bool m_inTrash = false;
    std::size_t m_folder = 0;
    std::string m_after;
    // The path of the last row read, whose text the rows after it in that folder share.
    FolderSharedPath m_lastPath;
};

}  // namespace Corvelane::Data
