// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/SyncPassState.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/ImportJournal.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LeftoverTagCopies.h"
#include "library/tags/HeldTagFiles.h"
#include "library/sync/AudioFileNames.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/SyncFiles.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/FolderHandle.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string lastElement(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using SyncFiles::parentOf;

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Marks every row of `rows` at or below the folder `relFolder` ("" for all) found.
void countRowsBelow(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::string& relFolder,
                    LocalLibraryMediaSync::FoundMarks& found)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].relPath.isIn(relFolder))
            found[i] = true;
}

void countRowsWithPath(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::string& rel,
                       LocalLibraryMediaSync::FoundMarks& found)
{
    const auto [first, last] = LocalLibraryMediaSync::entriesWithPath(rows, LocalLibraryMediaSync::pathHash(rel), rel);
    for (std::size_t i = first; i < last; ++i)
        found[i] = true;
}

}  // namespace

std::string folderKey(const std::string& relativePath)
{
    return FolderPrefix::below(relativePath);
}

void LocalLibraryMediaSync::Pass::setStatus(const std::string& text)
{
    std::lock_guard lock(sync.requestsMutex);
    running->statusText = text;
}

bool LocalLibraryMediaSync::Pass::stopRequested()
{
    if (stop->wait(0))
        scanIncomplete = true;
    return scanIncomplete;
}

void LocalLibraryMediaSync::Pass::markFound(const std::vector<FolderTrackEntry>& rows, FoundMarks& found,
                                            const FolderTrackEntry& entry, bool isFound)
{
    if (const std::size_t at = indexOfEntry(rows, entry); at < rows.size())
        found[at] = isFound;
}

bool LocalLibraryMediaSync::Pass::isFound(const std::vector<FolderTrackEntry>& rows, const FoundMarks& found,
                                          const FolderTrackEntry& entry)
{
    const std::size_t at = indexOfEntry(rows, entry);
    return at < rows.size() && found[at];
}

const std::string* LocalLibraryMediaSync::Pass::cueSheetBookmarkOf(const FolderTrackEntry& row) const
{
    if (cueSheetBookmarks.empty())
        return nullptr;
    const auto at = cueSheetBookmarks.find(row.trackId);
    return at == cueSheetBookmarks.end() ? nullptr : &at->second;
}

void LocalLibraryMediaSync::Pass::releaseRows()
{
    std::vector<FolderTrackEntry>().swap(libraryRows);
    std::vector<FolderTrackEntry>().swap(trashRows);
    std::unordered_map<std::int64_t, std::string>().swap(cueSheetBookmarks);
    FoundMarks().swap(foundTracks);
    FoundMarks().swap(foundTrashed);
    rowsByInode.reset();
    PathSet().swap(folderSet);
    rowsByDirectory = false;
    heldDirectory.reset();
    dropNextRead();
    rowsAhead.clear();
    rowsAheadCount = 0;
    scanAt.reset();
    aheadFrom.reset();
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
}

namespace {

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
                                   bool roomForAll = true, bool pathsOnly = false)
    {
        auto read = std::shared_ptr<FolderRowRead>(new FolderRowRead(
            db, deviceId, std::move(folders), std::max<std::size_t>(slice, 1), library, trash, bookmarks));
        read->m_counted = std::move(counted);
        read->m_countOnly = countOnly;
        read->m_keep = std::move(keep);
        read->m_roomForAll = roomForAll;
        read->m_pathsOnly = pathsOnly;
        std::future<void> done = read->m_done.get_future();
        queueNext(std::move(read));
        return done;
    }

    // A read the database dropped unrun (closed meanwhile) says so to the one waiting.
    ~FolderRowRead()
    {
        if (!m_settled)
            m_done.set_exception(std::make_exception_ptr(std::runtime_error("Database closed")));
    }
    FolderRowRead(const FolderRowRead&) = delete;
    FolderRowRead& operator=(const FolderRowRead&) = delete;

private:
    FolderRowRead(LibraryDatabase& db, const std::string& deviceId, std::vector<std::string> folders,
                  std::size_t slice, std::vector<Entry>& library, std::vector<Entry>& trash, Bookmarks& bookmarks)
        : m_db(db), m_deviceId(deviceId), m_folders(std::move(folders)), m_slice(slice), m_library(library),
          m_trash(trash), m_bookmarks(bookmarks)
    {
    }

    // The task holds the only reference: dropped unrun, it settles the future. Each slice
    // waits while the window is asking: a page opened meanwhile reads and paints first.
    static void queueNext(std::shared_ptr<FolderRowRead> read)
    {
        LibraryDatabase& db = read->m_db;
        db.runInBackground([read = std::move(read)] { read->readSlice(); });
    }

    // Database thread.
    void readSlice()
    {
        try {
            if (m_counting) {
                if (countSlice()) {
                    // Room for every library row at once: grown row by row, the table would at
                    // its last growth hold its old and its new storage, twice its rows' size.
                    m_counting = false;
                    if (m_roomForAll && !m_countOnly)
                        m_library.reserve(m_rowCount);
                    if (m_counted)
                        m_counted(m_rowCount);
                    if (m_countOnly) {
                        m_settled = true;
                        m_done.set_value();
                        return;
                    }
                }
            } else if (readFolderSlice()) {
                m_settled = true;
                m_done.set_value();
                return;
            }
        } catch (...) {
            m_settled = true;
            m_done.set_exception(std::current_exception());
            return;
        }
        queueNext(shared_from_this());
    }

    enum class Rows { library, trash, count, libraryPaths };

public:
    // The row a statement of sqlFor (or directorySql) stands on, of `path`: its text shared
    // with `last` where they share a folder, and `last` then made this row's path. A cue
    // sheet's bookmark goes into `bookmarks`.
    static Entry rowOf(Platform::SqliteStatement& s, bool library, const std::string& path, FolderSharedPath& last,
                       Bookmarks& bookmarks, bool pathOnly = false)
    {
        Entry e;
        e.relPath = FolderSharedPath(path, last);
        last = e.relPath;
        e.trackId = s.columnInt64(0);
        e.pathHash = LocalLibraryMediaSync::pathHash(path);
        if (pathOnly)
            return e;
        if (!library) {
            e.setTrackNumber(s.columnIsNull(2) ? 0 : static_cast<std::int32_t>(s.columnInt64(2)));
        } else {
            e.modifiedDay = s.columnDouble(2);
            e.setFileStamps(s.columnOptionalInt64(4), s.columnOptionalInt64(5));
            if (!s.columnIsNull(3)) {
                std::string bytes = s.columnBlob(3);
                if (!bytes.empty())
                    bookmarks.insert_or_assign(e.trackId, std::move(bytes));
            }
        }
        return e;
    }

    // The rows of one directory alone, not of its sub-folders: below the directory's prefix
    // (2; its end 3, left out for the volume's root) with no separator after it. Parameters
    // as sqlFor's.
    static const std::string& directorySql(bool trash, bool belowRoot)
    {
        const auto make = [](bool inTrash, bool below) {
            std::string sql = inTrash ? trashHead() : libraryHead();
            if (below)
                sql += " AND " + FolderPrefix::range("location_rel_path", 2, 3) + " AND "
                    + FolderPrefix::condition("location_rel_path", 0, 2);
            sql += " AND instr(substr(CAST(location_rel_path AS BLOB), length(CAST(?2 AS BLOB)) + 1), "
                   "CAST('/' AS BLOB)) = 0 ORDER BY location_rel_path";
            return sql;
        };
        static const std::string statements[] = {make(false, false), make(false, true), make(true, false),
                                                 make(true, true)};
        return statements[(trash ? 2 : 0) + (belowRoot ? 1 : 0)];
    }

private:
    static const std::string& libraryHead()
    {
        static const std::string head =
            "SELECT track_id, location_rel_path, modified_date, cue_sheet_bookmark, file_size, file_change_time "
            "FROM tracks WHERE location_dev_or_strmid = ?1 AND source = 0 AND service_id IS NULL";
        return head;
    }
    static const std::string& trashHead()
    {
        static const std::string head =
            "SELECT track_id, location_rel_path, track_number FROM trashed_tracks WHERE location_dev_uuid = ?1";
        return head;
    }

    // A folder's rows at any depth: a byte-exact prefix, so "Rock_Roll" never lists
    // "RockXRoll" and "Music" never lists "music". Below the volume's root, a range of the
    // location's unique index reads only those rows: a watched change of one folder costs its
    // own rows, not every row of the volume. A slice after the first starts past the last path
    // read instead of at the folder's start (`pastLast`): with both lower bounds SQLite would
    // seek by the folder's and step over every row read before, each slice longer than the
    // last. The statements live as long as the program. Parameters: the volume (1), the
    // folder's prefix and the end of its range (2, 3), the last path read (4), a count's step (5).
    static const std::string& sqlFor(Rows rows, bool belowRoot, bool pastLast)
    {
        // The count reads the location's index alone, many times faster a row than the rows,
        // and its range alone: a bound, it needs no exact rule.
        // The id and the path alone: the location's index holds them, and the table is not read.
        static const std::string pathsHead = "SELECT track_id, location_rel_path FROM tracks WHERE "
                                             "location_dev_or_strmid = ?1 AND source = 0 AND service_id IS NULL";
        static const std::string countHead = "SELECT count(*), max(location_rel_path) FROM (SELECT location_rel_path "
                                             "FROM tracks WHERE location_dev_or_strmid = ?1 AND source = 0 AND "
                                             "service_id IS NULL";
        const auto make = [](Rows kind, int where) {
            std::string sql = kind == Rows::library ? libraryHead()
                : kind == Rows::trash              ? trashHead()
                : kind == Rows::libraryPaths       ? pathsHead
                                                   : countHead;
            if (where == 0)
                sql += " AND location_rel_path > ?4";
            else if (where == 1)
                sql += " AND " + FolderPrefix::range("location_rel_path", 2, 3);
            else
                sql += " AND location_rel_path > ?4 AND location_rel_path < ?3";
            if (where > 0 && kind != Rows::count)
                sql += " AND " + FolderPrefix::condition("location_rel_path", 0, 2);
            sql += " ORDER BY location_rel_path";
            if (kind == Rows::count)
                sql += " LIMIT ?5)";
            return sql;
        };
        static const std::string statements[] = {
            make(Rows::library, 0),      make(Rows::library, 1),      make(Rows::library, 2),
            make(Rows::trash, 0),        make(Rows::trash, 1),        make(Rows::trash, 2),
            make(Rows::count, 0),        make(Rows::count, 1),        make(Rows::count, 2),
            make(Rows::libraryPaths, 0), make(Rows::libraryPaths, 1), make(Rows::libraryPaths, 2),
        };
        return statements[static_cast<int>(rows) * 3 + (belowRoot ? (pastLast ? 2 : 1) : 0)];
    }

    // The statement of the slice of `folder` past m_after, bound.
    Platform::SqliteCachedStatement prepareSlice(Rows rows, const std::string& folder)
    {
        const std::string prefix = FolderPrefix::below(folder);
        const bool pastLast = !m_after.empty();
        auto s = prepare(m_db.connection(), sqlFor(rows, !prefix.empty(), pastLast));
        if (!s)
            return s;
        s->bindText(1, m_deviceId);
        if (!prefix.empty())
            s->bindText(2, prefix).bindText(3, FolderPrefix::pastBelow(folder));
        if (prefix.empty() || pastLast)
            s->bindText(4, m_after);
        return s;
    }

    // Counts the library rows of the folder being counted, as many as the index gives in the
    // time of a slice's read, past the last path counted; true once every folder's are
    // counted. The rows of a path a step ends in are counted only up to the step's end: the
    // count is a bound from below, room to make, never a rule.
    bool countSlice()
    {
        auto s = prepareSlice(Rows::count, m_folders[m_folder]);
        bool folderDone = true;
        if (s) {
            const std::size_t step = m_slice * countedPerRead;
            s->bindInt64(5, static_cast<std::int64_t>(step));
            if (s->stepResult() == Code::Row) {
                const auto counted = static_cast<std::size_t>(s->columnInt64(0));
                m_rowCount += counted;
                if (counted >= step) {
                    m_after = s->columnText(1);
                    folderDone = false;
                }
            }
        }
        if (!folderDone)
            return false;
        m_after.clear();
        if (++m_folder < m_folders.size())
            return false;
        m_folder = 0;
        return true;
    }

    // One slice of the folder being read; true once every folder's rows are read.
    bool readFolderSlice()
    {
        const bool library = !m_inTrash;
        auto s = prepareSlice(library ? (m_pathsOnly ? Rows::libraryPaths : Rows::library) : Rows::trash,
                              m_folders[m_folder]);
        bool folderDone = true;
        if (s) {
            std::vector<Entry>& out = library ? m_library : m_trash;
            std::size_t taken = 0;
            while (s->stepResult() == Code::Row) {
                std::string path = s->columnText(1);
                // The rows of one path (a cue sheet's tracks) stay in one slice.
                if (taken >= m_slice && path != m_after) {
                    folderDone = false;
                    break;
                }
                ++taken;
                m_after = path;
                if (m_keep && !m_keep(!library, s->columnInt64(0)))
                    continue;
                out.push_back(rowOf(*s, library, path, m_lastPath, m_bookmarks, library && m_pathsOnly));
            }
        }
        if (!folderDone)
            return false;
        m_after.clear();
        if (++m_folder < m_folders.size())
            return false;
        m_folder = 0;
        if (std::exchange(m_inTrash, true))
            return true;
        return false;
    }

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

// Waits for the rows read beside the walk, also when the pass leaves early by an exception:
// the read writes into the pass. Once read, the rows are sorted by path hash on the pass's
// own thread, and their marks made.
// Sorts `rows` by path hash, each hash's rows in the order they came. An order of positions is
// sorted and the rows then moved along its cycles: a stable sort of the rows themselves would
// hold half their number again in its buffer (7 MB at 100,000 rows).
void sortByHash(std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows)
{
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].pathHash < rows[b].pathHash; });
    // Position j takes the row at order[j]; a position done points at itself.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i)
            continue;
        LocalLibraryMediaSync::FolderTrackEntry held = std::move(rows[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = order[j];
            order[j] = static_cast<std::uint32_t>(j);
            if (from == i) {
                rows[j] = std::move(held);
                break;
            }
            rows[j] = std::move(rows[from]);
            j = from;
        }
    }
}

class ListedRows {
public:
    using Entry = LocalLibraryMediaSync::FolderTrackEntry;
    using Marks = LocalLibraryMediaSync::FoundMarks;

    ListedRows(std::future<void> reading, std::vector<Entry>& library, std::vector<Entry>& trash, Marks& libraryFound,
               Marks& trashFound)
        : m_reading(std::move(reading)), m_library(library), m_trash(trash), m_libraryFound(libraryFound),
          m_trashFound(trashFound)
    {
    }
    ~ListedRows()
    {
        if (m_reading.valid())
            m_reading.wait();
    }
    ListedRows(const ListedRows&) = delete;
    ListedRows& operator=(const ListedRows&) = delete;

    // Rethrows what the read threw, as the read in place did.
    void await()
    {
        if (m_reading.valid())
            m_reading.get();
    }

    // Sorts the rows read by their path hash, the order of each hash's rows kept, and makes
    // their marks. Before any row is marked.
    void sort()
    {
        sortByHash(m_library);
        sortByHash(m_trash);
        m_libraryFound.assign(m_library.size(), false);
        m_trashFound.assign(m_trash.size(), false);
    }

private:
    std::future<void> m_reading;
    std::vector<Entry>& m_library;
    std::vector<Entry>& m_trash;
    Marks& m_libraryFound;
    Marks& m_trashFound;
};

std::string displayName(const std::string& folderPath)
{
    std::string name = lastElement(folderPath);
    if (name == ".")
        name = lastElement(parentOf(folderPath));
    return name;
}

// Queues `read` on the database thread as background work, which gives way while the window
// asks: the future is ready once it ran, with what it threw, or with "Database closed" when the
// database dropped it unrun.
std::future<void> readInBackground(LibraryDatabase& db, std::function<void()> read)
{
    struct Reply {
        std::promise<void> promise;
        bool settled = false;
        ~Reply()
        {
            if (!settled)
                promise.set_exception(std::make_exception_ptr(std::runtime_error("Database closed")));
        }
    };
    auto reply = std::make_shared<Reply>();
    std::future<void> done = reply->promise.get_future();
    db.runInBackground([reply, read = std::move(read)] {
        reply->settled = true;
        try {
            read();
            reply->promise.set_value();
        } catch (...) {
            reply->promise.set_exception(std::current_exception());
        }
    });
    return done;
}

void markFromIds(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::vector<bool>& ids,
                 LocalLibraryMediaSync::FoundMarks& found)
{
    found.assign(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t id = rows[i].trackId;
        found[i] = id >= 0 && static_cast<std::uint64_t>(id) < ids.size() && ids[static_cast<std::size_t>(id)];
    }
}

}  // namespace

void LocalLibraryMediaSync::Pass::noteRowsHeld()
{
    const std::size_t held = libraryRows.size() + trashRows.size() + rowsAheadCount;
    std::size_t most = sync.mostRowsHeld.load();
    while (held > most && !sync.mostRowsHeld.compare_exchange_weak(most, held)) {
    }
}

void LocalLibraryMediaSync::Pass::keepHeldMarks()
{
    if (!rowsByDirectory)
        return;
    const auto keep = [](const std::vector<FolderTrackEntry>& rows, const FoundMarks& found, std::vector<bool>& ids) {
        for (std::size_t i = 0; i < rows.size() && i < found.size(); ++i) {
            const std::int64_t id = rows[i].trackId;
            if (found[i] && id >= 0 && static_cast<std::uint64_t>(id) < ids.size())
                ids[static_cast<std::size_t>(id)] = true;
        }
    };
    keep(libraryRows, foundTracks, foundIds);
    keep(trashRows, foundTrashed, foundTrashIds);
}

void LocalLibraryMediaSync::Pass::holdDirectoryRows(const std::string& directory)
{
    if (heldDirectory && *heldDirectory == directory)
        return;
    keepHeldMarks();
    libraryRows.clear();
    trashRows.clear();
    cueSheetBookmarks.clear();
    // Directories read ahead that the scan passed without asking (no audio file in them)
    // hold no marks: they go.
    const auto passOver = [&] {
        while (!rowsAhead.empty() && rowsAhead.front().directory != directory) {
            rowsAheadCount -= rowsAhead.front().library.size() + rowsAhead.front().trash.size();
            rowsAhead.pop_front();
        }
    };
    passOver();
    if (rowsAhead.empty() && nextRead) {
        takeNextRead();
        passOver();
    }
    if (rowsAhead.empty()) {
        // Not read ahead (the first directory, or one the scan came to otherwise): read with
        // the folders after the one scanned.
        std::vector<std::string> directories = {directory};
        aheadFrom.reset();
        if (scanAt) {
            aheadFrom = std::next(*scanAt);
            foldersFrom(*aheadFrom, directories);
        }
        AheadRead read;
        readInBackground(db(), [&] { readDirectories(directories, read); }).get();
        if (aheadFrom)
            for (std::size_t i = 1; i < read.folders && *aheadFrom != folderSet.end(); ++i)
                ++*aheadFrom;
        keepRead(std::move(read));
        passOver();
    }
    if (!rowsAhead.empty()) {
        DirectoryRows& ahead = rowsAhead.front();
        libraryRows = std::move(ahead.library);
        trashRows = std::move(ahead.trash);
        cueSheetBookmarks = std::move(ahead.bookmarks);
        rowsAheadCount -= libraryRows.size() + trashRows.size();
        rowsAhead.pop_front();
    }
    sortByHash(libraryRows);
    sortByHash(trashRows);
    markFromIds(libraryRows, foundIds, foundTracks);
    markFromIds(trashRows, foundTrashIds, foundTrashed);
    heldDirectory = directory;
    noteRowsHeld();
    // The next folders' rows are read while the scan looks at these: the scan waits for the
    // database thread (which gives way to the window) only when it is further behind.
    if (!nextRead)
        startNextRead();
}

void LocalLibraryMediaSync::Pass::foldersFrom(PathSet::const_iterator at, std::vector<std::string>& directories) const
{
    // As far as a slice's rows or a few hundred folders: one task of the database thread for
    // them all, rather than one for every directory. Each task gives way while the window
    // asks, as a slice of a whole read does: tasks of fewer rows would wait the more often.
    constexpr std::size_t directoriesAtMost = 256;
    for (; at != folderSet.end() && directories.size() < directoriesAtMost; ++at)
        directories.push_back(FolderPrefix::exact(Util::relativePathUnder(*at, request.mountPoint, false).value_or("")));
}

void LocalLibraryMediaSync::Pass::readDirectories(const std::vector<std::string>& directories, AheadRead& read) const
{
    const std::size_t slice = std::max<std::size_t>(sync.rowReadSlice, 1);
    LibraryDatabase& database = *sync.database;
    for (const std::string& folder : directories) {
        if (read.rowCount >= slice)
            break;
        ++read.folders;
        DirectoryRows& rows = read.rows.emplace_back();
        rows.directory = folder;
        const std::string prefix = FolderPrefix::below(folder);
        for (const bool trash : {false, true}) {
            auto s = prepare(database.connection(), FolderRowRead::directorySql(trash, !prefix.empty()));
            if (!s)
                continue;
            s->bindText(1, request.deviceId).bindText(2, prefix);
            if (!prefix.empty())
                s->bindText(3, FolderPrefix::pastBelow(folder));
            std::vector<FolderTrackEntry>& out = trash ? rows.trash : rows.library;
            const std::int64_t last = trash ? lastTrashId : lastTrackId;
            FolderSharedPath lastPath;
            while (s->stepResult() == Code::Row) {
                if (s->columnInt64(0) > last)
                    continue;
                const std::string path = s->columnText(1);
                out.push_back(FolderRowRead::rowOf(*s, !trash, path, lastPath, rows.bookmarks));
            }
        }
        read.rowCount += rows.library.size() + rows.trash.size();
    }
}

void LocalLibraryMediaSync::Pass::keepRead(AheadRead&& read)
{
    for (DirectoryRows& rows : read.rows)
        rowsAhead.push_back(std::move(rows));
    rowsAheadCount += read.rowCount;
}

void LocalLibraryMediaSync::Pass::startNextRead()
{
    if (!aheadFrom || *aheadFrom == folderSet.end())
        return;
    auto directories = std::make_shared<std::vector<std::string>>();
    foldersFrom(*aheadFrom, *directories);
    nextRead = std::make_shared<AheadRead>();
    // Runs on the database thread while this one scans; it touches only what it was given and
    // the pass's settings for the read, which stay as they are until it is waited for.
    nextReadDone = readInBackground(db(), [this, read = nextRead, directories] { readDirectories(*directories, *read); });
}

void LocalLibraryMediaSync::Pass::takeNextRead()
{
    std::shared_ptr<AheadRead> read = std::move(nextRead);
    nextRead.reset();
    nextReadDone.get();
    for (std::size_t i = 0; i < read->folders && *aheadFrom != folderSet.end(); ++i)
        ++*aheadFrom;
    keepRead(std::move(*read));
}

void LocalLibraryMediaSync::Pass::dropNextRead()
{
    if (!nextRead)
        return;
    nextRead.reset();
    try {
        nextReadDone.get();
    } catch (...) {
        // The rows read ahead are let go whatever became of their read.
    }
}

void LocalLibraryMediaSync::Pass::letGoOfDirectoryRows()
{
    keepHeldMarks();
    std::vector<FolderTrackEntry>().swap(libraryRows);
    std::vector<FolderTrackEntry>().swap(trashRows);
    cueSheetBookmarks.clear();
    heldDirectory.reset();
    dropNextRead();
    rowsAhead.clear();
    rowsAheadCount = 0;
    rowsByDirectory = false;
}

void LocalLibraryMediaSync::Pass::holdAllRows()
{
    letGoOfDirectoryRows();
    const std::int64_t lastTrack = lastTrackId;
    const std::int64_t lastTrash = lastTrashId;
    FolderRowRead::start(
        db(), request.deviceId, folderRelPaths, sync.rowReadSlice, libraryRows, trashRows, cueSheetBookmarks, {},
        false, [lastTrack, lastTrash](bool trash, std::int64_t id) { return id <= (trash ? lastTrash : lastTrack); })
        .get();
    sortByHash(libraryRows);
    sortByHash(trashRows);
    markFromIds(libraryRows, foundIds, foundTracks);
    markFromIds(trashRows, foundTrashIds, foundTrashed);
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
    noteRowsHeld();
}

void LocalLibraryMediaSync::Pass::holdRowsNotFound()
{
    letGoOfDirectoryRows();
    const std::int64_t lastTrack = lastTrackId;
    const std::int64_t lastTrash = lastTrashId;
    const std::vector<bool>& tracks = foundIds;
    const std::vector<bool>& trashed = foundTrashIds;
    // The index alone is read many times faster a row than the rows: slices of as many more
    // take a task each as long as a slice of rows.
    constexpr std::size_t indexRowsPerRow = 8;
    FolderRowRead::start(
        db(), request.deviceId, folderRelPaths, sync.rowReadSlice * indexRowsPerRow, libraryRows, trashRows,
        cueSheetBookmarks, {}, false,
        [&, lastTrack, lastTrash](bool trash, std::int64_t id) {
            const std::vector<bool>& found = trash ? trashed : tracks;
            if (id > (trash ? lastTrash : lastTrack))
                return false;
            return id < 0 || static_cast<std::uint64_t>(id) >= found.size() || !found[static_cast<std::size_t>(id)];
        },
        false, true)
        .get();
    sortByHash(libraryRows);
    sortByHash(trashRows);
    foundTracks.assign(libraryRows.size(), false);
    foundTrashed.assign(trashRows.size(), false);
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
    noteRowsHeld();
}

// A file system mounted below a watched folder (a disc's, a folder moved in with one inside)
// is a volume of its own: its top folder is watched as that volume's, so that its tracks are
// imported with its identity and kept, unavailable, while it is away, as a disk unplugged.
void LocalLibraryMediaSync::m_adoptOtherVolumes(std::vector<std::string> paths)
{
    if (paths.empty()) return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runOnMain([weak, paths = std::move(paths)] {
        const auto self = weak.lock();
        if (!self) return;
        const auto watched = WatchedFolders::load(self->database);
        for (const std::string& path : paths) {
            const std::string mountPoint = Util::volumeMountPoint(path);
            const std::string deviceId = Util::volumeUuidForPath(path, false);
            const auto relative = mountPoint.empty() ? std::nullopt : Util::relativePathUnder(path, mountPoint, false);
            if (!relative || deviceId.empty()) {
                logMessage("Local Library Sync: the file system mounted at " + path + " has no identity to be watched by",
                           Util::LogError);
                continue;
            }
            if (std::any_of(watched.begin(), watched.end(), [&](const WatchedFolder& folder) {
                    return folder.device_uuid == deviceId && pathIsInFolder(*relative, folder.relative_path);
                }))
                continue;
            const auto volume = Util::volumeInfoForPath(path);
            if (SynchronizedFolders::add(self, path, deviceId, volume ? volume->source : std::string(), mountPoint) != 0)
                continue;
            logMessage("Local Library Sync: " + path + " is watched as a volume of its own, mounted at " + mountPoint,
                       Util::LogInfo);
            self->syncFolder(path, true, true, deviceId, mountPoint);
        }
    });
}

// A folder the walk could not read keeps its tracks as they were, and its new files stay out
// until it can: the listener is told which, and why, rather than the log alone.
void LocalLibraryMediaSync::m_tellUnreadFolders(std::vector<UnreadFolder> folders)
{
    if (folders.empty()) return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runOnMain([weak, folders = std::move(folders)] {
        const auto self = weak.lock();
        if (self && self->onFoldersUnread) self->onFoldersUnread(folders);
    });
}

void LocalLibraryMediaSync::m_run(Pass& p)
{
    p.heldTagFilesSince = HeldTagFiles::now();
    const SyncRequest& r = p.request;
    auto relative = Util::relativePathUnder(r.folderPath, r.mountPoint, false);
    const std::string lowered = relative ? lowerAscii(*relative) : std::string();
    if (!relative || (lowered.rfind("volumes/", 0) == 0 && r.mountPoint.rfind("/Volumes/", 0) != 0)) {
        if (relative)
            logMessage("Local Library Sync: discard sync on a NAS folder with a wrong mount point", Util::LogError);
        std::lock_guard lock(requestsMutex);
        std::erase(runningRequests, p.running);
        return;
    }
    p.folderRelPath = *relative;
    p.folderRelPaths = {p.folderRelPath};
    // The folders of the requests taken in with this one, full paths in the order of their
    // paths below the volume.
    std::vector<std::string> folderPaths = {r.folderPath};
    for (const auto& also : p.alsoRunning) {
        folderPaths.push_back(also->folderPath);
        p.folderRelPaths.push_back(Util::relativePathUnder(also->folderPath, r.mountPoint, false).value_or(""));
    }

    const std::string name = displayName(r.folderPath);
    Dispatch::runOnMainAndWait([&] {
        onSyncStateChanged();
        if (backgroundMonitor)
            p.taskId = backgroundMonitor->add(BackgroundActivity::scanning, name, p.stop, 0);
    });

    // Every pass reads and writes the library's file in a bound of its own: the library's bound,
    // sized for reading lists, would keep every page a rescan reads of its rows (a 200,000-track
    // library's whole file) long after the pass. The rows are counted first, in the rescan's
    // smaller bound: the count reads the location index once, whose pages (11 MB of a
    // 100,000-track folder) the import's bound kept until the count ended, the pass's peak.
    database->runSync(
        [&] {
            p.boundPageCache(rescanPageCacheKiB);
            return true;
        },
        0);
    // The rows are read while the tree is walked; a scan of new folders below a known one
    // needs them before it walks.
    // Which folders to scan. The walk's listings are kept for a first import's scan: it lists
    // each folder once. A later pass lists each folder again as it reaches it, so a file
    // removed since the walk is removed from the library by this pass already: its walk stops
    // keeping them once the rows are counted.
    FolderListings walkListings;
    // A folder with rows is rescanned in that bound; one without takes the import's once its
    // rows are counted. The read is waited for (rowsRead) before the pass ends.
    // A full rescan of one folder only counts its rows while the tree is walked: with rows, it
    // holds those of one directory at a time (Pass::rowsByDirectory).
    const bool byDirectory = r.fullRescan && r.onlyFiles.empty() && p.alsoRunning.empty();
    std::size_t rowsCounted = 0;
    const auto counted = [&p, &walkListings, &rowsCounted, rescan = rescanPageCacheKiB, import = importPageCacheKiB](
                             std::size_t rows) {
        rowsCounted = rows;
        p.boundPageCache(rows > 0 ? rescan : import);
        if (rows > 0)
            walkListings.stopCollecting();
    };
    ListedRows rowsRead(FolderRowRead::start(*database, r.deviceId, p.folderRelPaths, rowReadSlice, p.libraryRows,
                                             p.trashRows, p.cueSheetBookmarks, counted, byDirectory),
                        p.libraryRows, p.trashRows, p.foundTracks, p.foundTrashed);

    std::vector<UnreadFolder> unread;
    if (r.fullRescan) {
        p.scanIncomplete = !collectFolderTree(r.folderPath, p.entriesSeen, p.folderSet, p.stop, &walkListings,
                                              &p.otherVolumes, &unread);
        m_adoptOtherVolumes({p.otherVolumes.begin(), p.otherVolumes.end()});
        m_tellUnreadFolders(std::move(unread));
        rowsRead.await();
        if (byDirectory && rowsCounted > 0) {
            database->runSync(
                [&] {
                    for (const bool trash : {false, true}) {
                        auto s = database->connection().tryCachedStatement(
                            trash ? "SELECT max(track_id) FROM trashed_tracks" : "SELECT max(track_id) FROM tracks");
                        const std::int64_t last =
                            s && s->stepResult() == Platform::SqliteCode::Row ? s->columnInt64(0) : 0;
                        (trash ? p.lastTrashId : p.lastTrackId) = last;
                    }
                    return true;
                },
                0);
            p.rowsByDirectory = p.lastTrackId >= 0 && p.lastTrashId >= 0 && p.lastTrackId < Pass::largestMarkedId
                && p.lastTrashId < Pass::largestMarkedId;
            if (p.rowsByDirectory) {
                p.foundIds.assign(static_cast<std::size_t>(p.lastTrackId) + 1, false);
                p.foundTrashIds.assign(static_cast<std::size_t>(p.lastTrashId) + 1, false);
            }
        }
        // The rows only counted, and not held by directory: all of them, as a pass of several
        // folders reads them.
        if (byDirectory && !p.rowsByDirectory)
            FolderRowRead::start(*database, r.deviceId, p.folderRelPaths, rowReadSlice, p.libraryRows, p.trashRows,
                                 p.cueSheetBookmarks, {})
                .get();
        // Let go before the rows' sort, the pass's largest moment.
        if (!p.libraryRows.empty() || !p.trashRows.empty() || p.rowsByDirectory)
            walkListings.clear();
        rowsRead.sort();
    } else if (r.includeSubfolders) {
        rowsRead.await();
        rowsRead.sort();
        PathSet known;
        for (const auto* rows : {&p.libraryRows, &p.trashRows})
            for (const auto& row : *rows)
                known.insert(parentOf(row.relPath.str()));
        for (const auto& folder : p.folderRelPaths)
            known.erase(folder);
        // The entries below each folder of the pass, as its walks count them: the progress
        // shown is out of all of them.
        p.entriesSeen = 0;
        for (const auto& folderPath : folderPaths) {
            std::vector<ListedEntry> listing;
            if (!listFolder(folderPath, true, listing)) {
                p.scanIncomplete = true;
                unread.push_back({folderPath, errno});
            }
            for (const auto& entry : listing) {
                if (p.stopRequested())
                    break;
                const std::string& path = entry.path;
                if (path.find("/.Trash/") != std::string::npos || path.find("/.Trashes/") != std::string::npos
                    || lastElement(path) == ".Trash" || lastElement(path) == ".Trashes")
                    continue;
                auto rel = Util::relativePathUnder(path, r.mountPoint, false);
                if (rel && known.count(*rel)) {
                    known.erase(*rel);
                    countRowsBelow(p.libraryRows, *rel, p.foundTracks);
                    countRowsBelow(p.trashRows, *rel, p.foundTrashed);
                    continue;
                }
                // A folder an earlier walk took in (a listing starts with the folder itself) is
                // neither walked nor counted twice; each walk counts its own tree.
                if (p.folderSet.count(path))
                    continue;
                PathSet walked, others;
                std::vector<UnreadFolder> unreadBelow;
                std::uint64_t seen = 0;
                if (!collectFolderTree(path, seen, walked, p.stop, &walkListings, &others, &unreadBelow))
                    p.scanIncomplete = true;
                m_adoptOtherVolumes({others.begin(), others.end()});
                unread.insert(unread.end(), unreadBelow.begin(), unreadBelow.end());
                p.entriesSeen += seen;
                p.folderSet.insert(walked.begin(), walked.end());
            }
        }
        m_tellUnreadFolders(std::move(unread));
    } else {
        p.folderSet.insert(folderPaths.begin(), folderPaths.end());
        rowsRead.await();
        rowsRead.sort();
    }
    p.noteRowsHeld();
    p.firstImport = !p.rowsByDirectory && p.libraryRows.empty() && p.trashRows.empty();
    if (!p.firstImport)
        walkListings.clear();
    if (p.firstImport && r.onlyFiles.empty())
        p.tagsAhead = std::make_unique<Tags::TagReadAhead>();
    p.holdFullTextMerges = p.firstImport && r.onlyFiles.empty() && r.fullRescan;
    // Into a library that holds tracks elsewhere the rows go with their indexes: building those
    // again would cost more than the import saves.
    if (p.firstImport && r.onlyFiles.empty())
        database->runSync(
            [&] {
                {
                    auto s = database->connection().tryCachedStatement("SELECT NOT EXISTS (SELECT 1 FROM tracks)");
                    p.deferTrackIndexes = s && s->stepResult() == Platform::SqliteCode::Row && s->columnInt64(0) == 1;
                }
                // Once that read is done: the journal changes only with no statement running.
                if (p.deferTrackIndexes)
                    p.importJournal = ImportJournal::begin(database->connection());
                return true;
            },
            0);
    p.trackBatch.reserve(p.batchCapacity());
    p.loadLinkedFolders();

    if (!p.scanIncomplete) {
        p.setStatus("Scanning " + std::to_string(p.entriesSeen) + " files");
        Dispatch::runOnMainAndWait([&] {
            if (!backgroundMonitor)
                return;
            backgroundMonitor->clear(p.taskId);
            std::string synchName = lastElement(r.folderPath);
            if (synchName == ".")
                synchName = lastElement(parentOf(r.folderPath));
            if (synchName.empty())
                synchName = r.folderPath;
            // The scan counts every entry of every listing, and a listing starts with its
            // folder: the walk counted that folder once among its parent's entries.
            p.taskId = backgroundMonitor->add(BackgroundActivity::synching, synchName, p.stop,
                                              static_cast<double>(p.entriesSeen + p.folderSet.size()));
        });
        std::optional<std::string> pendingArtwork;
        // A folder's entries as the scan takes them: in path order, leftover tag copies gone.
        const auto listForScan = [&](const std::string& folder, std::vector<ListedEntry>& listing) {
            if (!walkListings.take(folder, listing) && !listFolder(folder, false, listing))
                return false;
            removeLeftoverTagCopies(listing);
            logMessage("Local Library Sync: syncing folder (" + std::to_string(listing.size()) + " files) " + folder,
                       Util::LogDebug);
            // Every entry is the folder's path and one name (the folder itself comes first),
            // so path order is the byte order of the names.
            const std::size_t namesAt = folder.size() + (folder.empty() || folder.back() != '/' ? 1 : 0);
            std::stable_sort(listing.begin(), listing.end(), [namesAt](const ListedEntry& a, const ListedEntry& b) {
                return std::string_view(a.path).substr(std::min(namesAt, a.path.size()))
                    < std::string_view(b.path).substr(std::min(namesAt, b.path.size()));
            });
            return true;
        };
        // With tags read ahead, the next folder's files are queued as the scan begins a folder:
        // the readers, faster than the scan, would else run out of files at the end of every
        // folder, each of them put to sleep and woken again for the next one.
        std::vector<ListedEntry> nextListing;
        std::optional<bool> nextListed;
        for (auto at = p.folderSet.begin(); at != p.folderSet.end(); ++at) {
            const std::string& folder = *at;
            // A batch that failed meanwhile ends the scan here, as one written in place would.
            while (!p.batchWrites.empty() &&
                   p.batchWrites.front().outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                p.awaitOldestBatchWrite();
            if (p.scanIncomplete)
                break;
            std::vector<ListedEntry> listing;
            const bool queued = nextListed.has_value();
            const bool listed = queued ? *nextListed : listForScan(folder, listing);
            if (queued)
                listing.swap(nextListing);
            nextListed.reset();
            if (!listed) {
                p.scanIncomplete = true;
                break;
            }
            p.scanAt = at;
            if (!queued)
                p.readFolderTagsAhead(listing);
            if (p.tagsAhead && std::next(at) != p.folderSet.end()) {
                nextListed = listForScan(*std::next(at), nextListing);
                if (*nextListed)
                    p.readFolderTagsAhead(nextListing);
            }
            // Disc sub-folders share their parent's album folder: the artwork step runs once
            // for the album folder, over the pictures and booklets of all of them, so one
            // disc folder without pictures never clears what its parent provides.
            auto rel = Util::relativePathUnder(folder, r.mountPoint, false);
            std::optional<std::string> albumFolder;
            if (rel)
                albumFolder = albumFolderOfPath(FolderPrefix::below(*rel) + "track.flac");
            if (pendingArtwork && (!albumFolder || !pathsEqual(*albumFolder, *pendingArtwork)))
                p.queueFolderArtwork(*pendingArtwork);
            pendingArtwork = albumFolder;
            if (!albumFolder) {
                p.imageCandidates.clear();
                p.leafletCandidates.clear();
            }
            p.cueUsedFiles.clear();
            for (const auto& entry : listing) {
                if (p.stopRequested())
                    break;
                ++p.scannedCount;
                if (p.cueUsedFiles.count(entry.path))
                    continue;
                // A change waiting behind a run of unchanged files is stored within its time too.
                if (p.scanEntry(entry) || p.batchStartedAt)
                    p.writeBatchIfDue();
            }
        }
        if (pendingArtwork)
            p.queueFolderArtwork(*pendingArtwork);
        p.tagsAhead.reset();
        p.writeTrackBatch();
        p.storeFileStamps();
        const std::int64_t scanned = p.scannedCount;
        const std::int64_t taskId = p.taskId;
        std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
        Dispatch::runOnMain([weak, taskId, scanned] {
            if (auto self = weak.lock(); self && self->backgroundMonitor)
                self->backgroundMonitor->setDone(taskId, static_cast<double>(scanned));
        });
    }

    // Before anything reads the library by them: the vanished rows' removal and the orphans'.
    p.restoreTrackIndexes();

    // Removing what has gone needs the folder on the volume the rows were made from: an
    // unmounted volume leaves an empty mount directory on another file system, where every
    // track would look vanished.
    // The folders of the pass whose rows stay whatever the scan found: not (or no longer)
    // on the volume, or shown through another mount.
    std::vector<bool> kept(folderPaths.size(), false);
    if (!p.scanIncomplete) {
        const std::string identity = Util::volumeUuidForPath(r.folderPath, false);
        if (!Util::isSameVolumeIdentifier(identity, r.deviceId)) {
            logMessage("Local Library Sync: " + r.folderPath + " is not on the volume " + r.deviceId
                           + " any more; nothing is removed",
                       Util::LogWarning);
            p.scanIncomplete = true;
        } else {
            // The other folders are on the volume when they are on the first one's file system.
            struct stat own {};
            const bool ownRead = ::stat(r.folderPath.c_str(), &own) == 0;
            const std::vector<bool> covered = Util::foldersCoveredByAnotherMount(r.mountPoint, folderPaths);
            for (std::size_t i = 0; i < folderPaths.size(); ++i) {
                struct stat st {};
                if (i > 0 && (!ownRead || ::stat(folderPaths[i].c_str(), &st) != 0 || st.st_dev != own.st_dev)) {
                    logMessage("Local Library Sync: " + folderPaths[i] + " is not on the volume " + r.deviceId
                                   + " any more; nothing is removed",
                               Util::LogWarning);
                    kept[i] = true;
                } else if (covered[i]) {
                    logMessage("Local Library Sync: another mount lies over " + folderPaths[i] + "; nothing is removed",
                               Util::LogWarning);
                    kept[i] = true;
                }
            }
            if (std::find(kept.begin(), kept.end(), false) == kept.end())
                p.scanIncomplete = true;
        }
    }
    if (!p.scanIncomplete) {
        if (p.rowsByDirectory)
            p.holdRowsNotFound();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i]) {
                countRowsBelow(p.libraryRows, p.folderRelPaths[i], p.foundTracks);
                countRowsBelow(p.trashRows, p.folderRelPaths[i], p.foundTrashed);
            }
        p.setStatus("Completing scan: removing tracks not existing any more");
        p.removeVanished();
    }
    p.releaseRows();
    if (!p.scanIncomplete) {
        // Stamp the watched folder that holds each folder of the pass; the innermost wins.
        // Folders of one watched folder stamp it once.
        auto folders = WatchedFolders::load(database);
        std::set<WatchedFolder*> stamped;
        for (const auto& folderRelPath : p.folderRelPaths) {
            WatchedFolder* best = nullptr;
            for (auto& f : folders) {
                if (f.device_uuid != r.deviceId || !pathIsInFolder(folderRelPath, f.relative_path))
                    continue;
                if (!best || f.relative_path.size() > best->relative_path.size())
                    best = &f;
            }
            if (best) {
                stamped.insert(best);
            } else {
                logMessage("Local Library Sync: Files synchronization: error setting watched folder sync date as there is "
                               + std::to_string(folders.size()) + " folders",
                           Util::LogError);
            }
        }
        for (WatchedFolder* f : stamped) {
            f->last_sync = nowSeconds();
            f->save();
        }
    }

    p.setStatus("Completing scan: cleaning");
    // Orphans come from rows this pass deleted or re-pointed; a pass that changed nothing
    // leaves none behind. The sweep reads the whole library, so it runs once the queue is
    // drained (runNextRequest): a thousand folders changed at once pay for one sweep, not
    // one each.
    if (p.wroteSomething) {
        std::lock_guard lock(requestsMutex);
        m_orphansLeft = true;
    }
    // The batches wrote every full-text row as its own small segments; after a pass that wrote
    // many, they are merged into one, which searches read fastest. Merging the segments gives
    // the index a rebuild from the rows would give, without reading and splitting every text
    // again.
    if (r.fullRescan && (p.fullTextMergesHeld || p.importedCount >= static_cast<std::int64_t>(p.entriesSeen / 3))) {
        database->runSync(
            [&] {
                for (const char* sql : {"INSERT INTO tracks_fts(tracks_fts) VALUES('optimize')",
                                        "INSERT INTO artists_fts(artists_fts) VALUES('optimize')",
                                        "INSERT INTO albums_fts(albums_fts) VALUES('optimize')"})
                    database->connection().execIgnoringResult(sql);
                return true;
            },
            1);
    }
    p.restoreJournal();
    p.restorePageCache();
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    const bool incomplete = p.scanIncomplete;
    const std::int64_t taskId = p.taskId;
    Dispatch::runOnMainAndWait([&] { m_completeSync(weak, r, incomplete, taskId, p.alsoRunning); });
    logMessage("Local Library Sync: sync complete for folder " + r.folderPath, Util::LogDebug);
}

bool LocalLibraryMediaSync::Pass::scanEntry(const ListedEntry& entry)
{
    const SyncRequest& r = request;
    const std::string& path = entry.path;
    const bool limited = !r.onlyFiles.empty();
    const bool folderMode = !r.fullRescan && !r.includeSubfolders;
    auto rel = Util::relativePathUnder(path, r.mountPoint, false);

    if (limited && std::find(r.onlyFiles.begin(), r.onlyFiles.end(), path) == r.onlyFiles.end()) {
        if (entry.kind == ListedEntry::Kind::folder && folderMode) {
            if (rel) {
                countRowsBelow(libraryRows, *rel, foundTracks);
                countRowsBelow(trashRows, *rel, foundTrashed);
            }
        } else if (rel) {
            countRowsWithPath(libraryRows, *rel, foundTracks);
            countRowsWithPath(trashRows, *rel, foundTrashed);
        }
        return false;
    }
    {
        // The text changes with every entry: it is written in place, in the capacity it has.
        std::lock_guard lock(sync.requestsMutex);
        running->statusText.assign("Scanning ")
            .append(std::to_string(scannedCount))
            .append("/")
            .append(std::to_string(entriesSeen))
            .append(": ")
            .append(path);
    }

    if (entry.kind == ListedEntry::Kind::folder) {
        if (folderMode) {
            if (!rel)
                return false;
            countRowsBelow(libraryRows, *rel, foundTracks);
            countRowsBelow(trashRows, *rel, foundTrashed);
        }
        return true;
    }
    // FIFOs, sockets and device nodes are never opened: reading one would block or never end.
    if (entry.kind != ListedEntry::Kind::file)
        return true;

    const std::string ext = Util::dottedExtension(path);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") {
        imageCandidates.push_back(path);
        return false;
    }
    if (ext == ".pdf") {
        leafletCandidates.push_back(path);
        return false;
    }
    if (!isAudioFileCandidate(path) || !rel)
        return true;
    if (rowsByDirectory) {
        const std::size_t slash = rel->rfind('/');
        const std::string_view directory =
            slash == std::string::npos ? std::string_view() : std::string_view(*rel).substr(0, slash);
        if (!heldDirectory || *heldDirectory != directory)
            holdDirectoryRows(std::string(directory));
    }

    const std::uint64_t hash = pathHash(*rel);
    const auto [first, last] = entriesWithPath(libraryRows, hash, *rel);
    // The rows are copied only for a file that goes to the import: an unchanged file, the
    // common case of a rescan, costs no copy. Rows whose cue sheet has gone are left out.
    std::vector<std::size_t> gone;
    bool modified = false;
    if (first == last) {
        const auto [tf, tl] = entriesWithPath(trashRows, hash, *rel);
        if (tf != tl) {
            for (std::size_t i = tf; i < tl; ++i)
                foundTrashed[i] = true;
            return false;
        }
        // A file no row of its directory names may be a track moved from another one.
        if (rowsByDirectory) {
            holdAllRows();
            return scanEntry(entry);
        }
        if (adoptMovedTrack(path, *rel))
            return false;
        modified = true;  // new
    } else {
        for (std::size_t i = first; i < last; ++i)
            foundTracks[i] = true;
        struct stat fileStatus {};
        const bool fileTimeRead = ::stat(path.c_str(), &fileStatus) == 0;
        const Util::FileTime fileTime = Util::fileModificationTimeFull(fileStatus);
        for (std::size_t i = first; i < last; ++i) {
            const FolderTrackEntry& row = libraryRows[i];
            const std::string* bookmark = cueSheetBookmarkOf(row);
            if (bookmark) {
                std::string sheetPath;
                bool stale = false;
                if (!Util::resolveVolumePath(*bookmark, sheetPath, stale, false) || stale) {
                    foundTracks[i] = false;
                    gone.push_back(i);
                    modified = true;
                    continue;
                }
                std::error_code sheetError;
                const Util::FileTime sheetTime = Util::fileModificationTimeFull(sheetPath, sheetError);
                if (!sheetError && ModificationTime::changedSince(sheetTime, row.modifiedDay)) {
                    modified = true;
                    break;
                }
            }
            // A cue sheet's row keeps the later of the sheet's and the file's times: only
            // a later time tells there. A file of its own is read again whenever it is not
            // the file the row was read from.
            if (!modified && fileTimeRead
                && (bookmark
                        ? ModificationTime::changedSince(fileTime, row.modifiedDay)
                        : ModificationTime::fileChanged(fileStatus,
                                                        {row.modifiedDay, row.fileSize(), row.fileChangeTime()}))) {
                modified = true;
                break;
            }
        }
        if (!modified) {
            if (fileTimeRead)
                for (std::size_t i = first; i < last; ++i) {
                    const FolderTrackEntry& row = libraryRows[i];
                    if (!cueSheetBookmarkOf(row) && (!row.fileSize() || !row.fileChangeTime()))
                        stampsToStore.push_back({row.trackId, static_cast<std::int64_t>(fileStatus.st_size),
                                                 ModificationTime::changeTimeOf(fileStatus)});
                }
            countRowsWithPath(trashRows, *rel, foundTrashed);
            if (!limited)
                return false;
        }
    }
    // A changed file's import may read rows of other directories (a sheet's, a moved file's).
    if (rowsByDirectory) {
        holdAllRows();
        return scanEntry(entry);
    }
    std::vector<FolderTrackEntry> rows;
    std::vector<FolderTrackEntry> goneRows;
    for (std::size_t i = first; i < last; ++i)
        (std::find(gone.begin(), gone.end(), i) == gone.end() ? rows : goneRows).push_back(libraryRows[i]);
    // The tracks of a sheet that has gone go now, not with the vanished ones at the end: the
    // file's own track starts where the sheet's first did and could not be stored beside it.
    removeRowsNow(goneRows, 1);
    // An import may save artists, albums and images before its batch is written.
    wroteSomething = true;
    if (importFile(path, ext, *rel, rows, limited))
        ++importedCount;
    return true;
}

void LocalLibraryMediaSync::Pass::readFolderTagsAhead(const std::vector<ListedEntry>& listing)
{
    if (!tagsAhead)
        return;
    std::vector<std::string> paths;
    for (const auto& entry : listing) {
        if (entry.kind != ListedEntry::Kind::file || !isAudioFileCandidate(entry.path))
            continue;
        // Sheets and disc images name the files they read; those are read as they come.
        const std::string ext = Util::dottedExtension(entry.path);
        if (ext != ".cue" && ext != ".iso")
            paths.push_back(entry.path);
    }
    if (paths.empty())
        return;
    // The readers look at and open each file by its name in the folder, held open once for
    // its files. A folder gone since it was listed is not held: its files are looked for by
    // their paths, and fail there as they would have.
    tagsAhead->add(std::move(paths), Platform::FolderHandle::open(listing.front().path));
}

bool LocalLibraryMediaSync::Pass::laterPassBatchDue()
{
    if (trackBatch.empty())
        return scannedCount % 100 == 99;
    if (trackBatch.size() >= laterPassBatchTracks)
        return true;
    const auto now = sync.batchClock();
    if (!batchStartedAt) {
        batchStartedAt = now;
        return false;
    }
    return now - *batchStartedAt >= laterPassBatchAge;
}

void LocalLibraryMediaSync::Pass::writeBatchIfDue()
{
    // Listeners hear of a first import's rows, and the progress shown moves, once per this
    // many scanned entries.
    constexpr std::int64_t publishEvery = 1000;
    constexpr std::int64_t progressEvery = 100;
    constexpr std::int64_t firstImportFirstBatch = 250;
    // The points below fall on scanned entries, but this step does not see every entry: a
    // picture, a booklet or a file a sheet took passes nothing on. A point passed since the
    // last look is due now; else a batch due at a cover would wait for the next point, and a
    // failure there would cost both batches.
    const std::int64_t lookedAt = std::exchange(dueLookedAt, scannedCount);
    const auto due = [&](std::int64_t every) { return (scannedCount + 1) / every > (lookedAt + 1) / every; };
    // Every commit costs the disk several flushes. A folder's first import has nothing stored
    // to keep current, so it commits as seldom as changes are published: a crash costs at
    // most the files of one batch, read again by the next pass. A later pass commits by its
    // changes and their age (laterPassBatchDue), which bounds what a crash costs the same way.
    // A first import's database thread has nothing to do until its first batch is handed
    // over: a short one sets it writing sooner, and its rows reach the lists sooner.
    const bool firstBatchDue =
        firstImport && lookedAt < firstImportFirstBatch - 1 && scannedCount >= firstImportFirstBatch - 1;
    const bool batchDue = batchPictureBytes >= maxBatchPictureBytes
        || (firstImport ? due(firstImportBatchEntries) || firstBatchDue : laterPassBatchDue());
    if (batchDue) {
        // A later pass's batches are seldom: listeners hear of each once it has committed.
        const bool laterPassChanges = !firstImport && !trackBatch.empty();
        // The scan reads on while this batch is written; what it wrote is published once it
        // has committed.
        writeTrackBatch(false);
        if (due(publishEvery) || firstBatchDue || laterPassChanges) {
            if (batchWrites.empty())
                publishAfterWrite = true;
            else
                batchWrites.back().publish = true;
        }
    }
    if (!batchDue && !due(progressEvery))
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = sync.weak_from_this();
    const std::int64_t id = taskId;
    const std::int64_t scanned = scannedCount;
    Dispatch::runOnMain([weak, id, scanned] {
        if (auto self = weak.lock(); self && self->backgroundMonitor)
            self->backgroundMonitor->setDone(id, static_cast<double>(scanned));
    });
}

}  // namespace Corvelane::Data
