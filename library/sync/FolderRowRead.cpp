// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a pass's folders read a slice at a time: the statements of a slice, a count
// and a directory's rows, and the task that reads one slice after the other.
#include "library/sync/FolderRowRead.h"

#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

// Reads the library and trash rows of a list of folders as a chain of background tasks, each but
// the last queueing the next. A first phase counts library rows folder by folder, so that room can
// be made; the second reads the library rows, then goes through the folders again for the trash.
// Both share one position, the folder's index and the last path handled, which is reset between
// folders and phases. The promise is settled once: by the last slice, an exception or the
// destructor.
std::future<void> FolderRowRead::start(LibraryDatabase& db, const std::string& deviceId,
                                        std::vector<std::string> folders, std::size_t slice,
                                        std::vector<Entry>& library, std::vector<Entry>& trash, Bookmarks& bookmarks,
                                        std::function<void(std::size_t)> counted, bool countOnly,
                                        std::function<bool(bool, std::int64_t)> keep, bool roomForAll, bool pathsOnly)
{
    // A slice of 0 would end at its first row without moving past it, and the chain would go on
    // for ever; it is taken as 1.
    auto read = std::shared_ptr<FolderRowRead>(new FolderRowRead(
        db, deviceId, std::move(folders), std::max<std::size_t>(slice, 1), library, trash, bookmarks));
    read->m_counted = std::move(counted);
    read->m_countOnly = countOnly;
    read->m_keep = std::move(keep);
    read->m_roomForAll = roomForAll;
    read->m_pathsOnly = pathsOnly;
    // The future is taken before the task is queued: queueNext takes `read` over, and the task may
    // settle and drop the object before this returns.
    std::future<void> done = read->m_done.get_future();
    queueNext(std::move(read));
    return done;
}

FolderRowRead::~FolderRowRead()
{
    // A promise takes one result only; a second one would throw out of the destructor.
    if (!m_settled)
        m_done.set_exception(std::make_exception_ptr(std::runtime_error("Database closed")));
}

FolderRowRead::FolderRowRead(LibraryDatabase& db, const std::string& deviceId, std::vector<std::string> folders,
                             std::size_t slice, std::vector<Entry>& library, std::vector<Entry>& trash,
                             Bookmarks& bookmarks)
    : m_db(db), m_deviceId(deviceId), m_folders(std::move(folders)), m_slice(slice), m_library(library),
      m_trash(trash), m_bookmarks(bookmarks)
{
}

void FolderRowRead::queueNext(std::shared_ptr<FolderRowRead> read)
{
    LibraryDatabase& db = read->m_db;
    db.runInBackground([read = std::move(read)] { read->readSlice(); });
}

void FolderRowRead::readSlice()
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
            // Set before the promise, so that the destructor leaves it alone. Once the value is
            // set the waiting thread may use the tables, and nothing here touches them again.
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

FolderRowRead::Entry FolderRowRead::rowOf(Platform::SqliteStatement& s, bool library, const std::string& path,
                                          FolderSharedPath& last, Bookmarks& bookmarks, bool pathOnly)
{
    Entry e;
    e.relPath = FolderSharedPath(path, last);
    last = e.relPath;
    e.trackId = s.columnInt64(0);
    e.pathHash = LocalLibraryMediaSync::pathHash(path);
    if (pathOnly)
        return e;
    // Column 2 differs by statement: trashHead gives the track number there, libraryHead the
    // modified date. The numbers follow the order of those column lists and change with them.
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

const std::string& FolderRowRead::directorySql(bool trash, bool belowRoot)
{
    const auto make = [](bool inTrash, bool below) {
        std::string sql = inTrash ? trashHead() : libraryHead();
        if (below)
            sql += " AND " + FolderPrefix::range("location_rel_path", 2, 3) + " AND "
                + FolderPrefix::condition("location_rel_path", 0, 2);
        // The prefix is cut off and the rest searched for a separator: with "Music/" (6 bytes),
        // "Music/a.mp3" leaves "a.mp3" and stays, "Music/Rock/b.mp3" leaves "Rock/b.mp3" and goes.
        // Parameter 2 has to be bound, as empty text, for the volume's root too: as NULL it would
        // make the test NULL and drop every row.
        sql += " AND instr(substr(CAST(location_rel_path AS BLOB), length(CAST(?2 AS BLOB)) + 1), "
               "CAST('/' AS BLOB)) = 0 ORDER BY location_rel_path";
        return sql;
    };
    static const std::string statements[] = {make(false, false), make(false, true), make(true, false),
                                             make(true, true)};
    return statements[(trash ? 2 : 0) + (belowRoot ? 1 : 0)];
}

const std::string& FolderRowRead::libraryHead()
{
    static const std::string head =
        "SELECT track_id, location_rel_path, modified_date, cue_sheet_bookmark, file_size, file_change_time "
        "FROM tracks WHERE location_dev_or_strmid = ?1 AND source = 0 AND service_id IS NULL";
    return head;
}

const std::string& FolderRowRead::trashHead()
{
    static const std::string head =
        "SELECT track_id, location_rel_path, track_number FROM trashed_tracks WHERE location_dev_uuid = ?1";
    return head;
}

const std::string& FolderRowRead::sqlFor(Rows rows, bool belowRoot, bool pastLast)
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
        // For the volume's root this bound serves the first slice as well: m_after is then empty,
        // and every non-empty path sorts after it.
        if (where == 0)
            sql += " AND location_rel_path > ?4";
        else if (where == 1)
            sql += " AND " + FolderPrefix::range("location_rel_path", 2, 3);
        else
            sql += " AND location_rel_path > ?4 AND location_rel_path < ?3";
        if (where > 0 && kind != Rows::count)
            sql += " AND " + FolderPrefix::condition("location_rel_path", 0, 2);
        // Resuming past the last path works only because a slice takes the lowest paths first. In
        // the count the order has to stand inside the sub-query with the limit, or max() could
        // name a path beyond rows not yet counted.
        sql += " ORDER BY location_rel_path";
        if (kind == Rows::count)
            sql += " LIMIT ?5)";
        return sql;
    };
    // Three forms for each kind, in the order of the enum Rows, as the index below relies on: the
    // count (2) of a first slice below the root is 2 * 3 + 1 = 7, which is make(Rows::count, 1).
    static const std::string statements[] = {
        make(Rows::library, 0),      make(Rows::library, 1),      make(Rows::library, 2),
        make(Rows::trash, 0),        make(Rows::trash, 1),        make(Rows::trash, 2),
        make(Rows::count, 0),        make(Rows::count, 1),        make(Rows::count, 2),
        make(Rows::libraryPaths, 0), make(Rows::libraryPaths, 1), make(Rows::libraryPaths, 2),
    };
    return statements[static_cast<int>(rows) * 3 + (belowRoot ? (pastLast ? 2 : 1) : 0)];
}

Platform::SqliteCachedStatement FolderRowRead::prepareSlice(Rows rows, const std::string& folder)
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

bool FolderRowRead::countSlice()
{
    auto s = prepareSlice(Rows::count, m_folders[m_folder]);
    bool folderDone = true;
    if (s) {
        const std::size_t step = m_slice * countedPerRead;
        s->bindInt64(5, static_cast<std::int64_t>(step));
        if (s->stepResult() == Code::Row) {
            const auto counted = static_cast<std::size_t>(s->columnInt64(0));
            m_rowCount += counted;
            // A full step may have more behind it, a short one has reached the folder's end. With
            // a slice of 500 the step is 5,000: 12,000 rows take steps of 5,000, 5,000 and 2,000,
            // and 10,000 rows end on a third step that counts 0.
            if (counted >= step) {
                m_after = s->columnText(1);
                folderDone = false;
            }
        }
    }
    if (!folderDone)
        return false;
    // A path left over from this folder would make the next one start past it and miss rows.
    m_after.clear();
    if (++m_folder < m_folders.size())
        return false;
    m_folder = 0;
    return true;
}

bool FolderRowRead::readFolderSlice()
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
                // With a slice of 2 and the paths a, b, b, c, the third row is still taken, as its
                // path equals m_after, and c ends the slice. The next one starts past b and steps
                // onto c again.
                folderDone = false;
                break;
            }
            ++taken;
            // Moved on before `keep` is asked: a row it turns down still counts towards the slice
            // and is not met again.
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
    // The first time round this turns to the trash and goes on with the first folder; the second
    // time the trash has been read too, and the read is done.
    if (std::exchange(m_inTrash, true))
        return true;
    return false;
}

}  // namespace Corvelane::Data
