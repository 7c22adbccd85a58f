// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/WatchedFolder.h"

#include "foundation/log/Log.h"
#include "foundation/records/AdminLists.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/tracks/TrackSql.h"

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// Empty bytes are stored as NULL, and blobOrEmpty turns NULL back into empty bytes, so a missing
// bookmark survives saving and loading unchanged.
void bindBookmark(SqliteStatement& s, int i, const std::string& bytes)
{
    if (bytes.empty())
        s.bindNull(i);
    else
        s.bindBlob(i, bytes);
}

// NULL stays apart from a real date: a folder without a stored sync gives no value instead of a
// time of zero. The column holds a Julian day, written by save() through toJulian.
std::optional<std::int64_t> readSyncDate(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return julianToWholeSeconds(s.columnDouble(i));
}

std::string blobOrEmpty(const SqliteStatement& s, int i)
{
    return s.columnIsNull(i) ? std::string() : s.columnBlob(i);
}

}  // namespace

// Adds a slash only where one is missing: "/Volumes/A" with "Music" gives "/Volumes/A/Music", and
// "/" with "Music" gives "/Music". An empty mount point leaves the relative path as it is.
std::string WatchedFolders::joinPath(const std::string& mountPoint, const std::string& relativePath)
{
    // A path that is already absolute wins over the mount point, which is then ignored.
    if (!relativePath.empty() && relativePath.front() == '/')
        return relativePath;
    if (relativePath.empty())
        return mountPoint;
    if (mountPoint.empty() || mountPoint.back() == '/')
        return mountPoint + relativePath;
    return mountPoint + "/" + relativePath;
}

std::string WatchedFolder::fullPath() const { return WatchedFolders::joinPath(mount_point, relative_path); }

// Fills this object from the row with that device and relative path. False covers both no such row
// and a statement that could not be prepared or run.
bool WatchedFolder::find(const std::string& deviceUuid, const std::string& relativePath)
{
    const bool found = database->runSync(
        [&] {
            auto s = prepare(database->connection(),
                             "SELECT rowid, device_path, mount_point, last_event_id, last_sync, location_bookmark, "
                             "mount_point_bookmark FROM watched_folders WHERE device_uuid = ? AND relative_path = ?");
            if (!s)
                return false;
            s->bindText(1, deviceUuid).bindText(2, relativePath);
            if (s->stepResult() != Code::Row)
                return false;
            rowid = s->columnInt64(0);
            device_path = s->columnText(1);
            mount_point = s->columnText(2);
            // SQLite integers are signed, so the id travels as the same 64 bits: the largest
            // unsigned value is stored as -1 and cast back to itself here.
            last_event_id = static_cast<std::uint64_t>(s->columnInt64(3));
            last_sync = readSyncDate(*s, 4);
            location_bookmark = blobOrEmpty(*s, 5);
            mount_point_bookmark = blobOrEmpty(*s, 6);
            return true;
        },
        0);
    // Set even when nothing was found, so a fresh object already carries its key and can be
    // completed and passed to save() as a new row.
    device_uuid = deviceUuid;
    relative_path = relativePath;
    return found;
}

// The rowid decides what happens: without one a row is inserted, with one that row is updated.
// Both statements take the first eight values in the same order, so one set of bindings serves
// both; a new column has to go into both texts at the same position.
bool WatchedFolder::save()
{
    return database->runSync(
        [&] {
            SqliteConnection& c = database->connection();
            const bool insert = !rowid.has_value();
            auto s = prepare(c, insert ? "INSERT OR REPLACE INTO watched_folders (device_uuid, device_path, mount_point, "
                                         "relative_path, last_event_id, last_sync, location_bookmark, "
                                         "mount_point_bookmark) VALUES ( ?, ?, ?, ?, ?, ?, ?, ? )"
                                       : "UPDATE watched_folders SET device_uuid = ? , device_path = ? , mount_point = ? "
                                         ", relative_path = ? , last_event_id = ?, last_sync = ?, location_bookmark = "
                                         "?, mount_point_bookmark = ? WHERE rowid = ?");
            // Stays false when the statement could not be prepared, so that failure and a failed
            // step end in the same log entry.
            bool ok = false;
            if (s) {
                s->bindText(1, device_uuid).bindText(2, device_path).bindText(3, mount_point).bindText(4, relative_path);
                s->bindInt64(5, static_cast<std::int64_t>(last_event_id));
                if (last_sync)
                    s->bindDouble(6, toJulian(static_cast<double>(*last_sync)));
                else
                    s->bindNull(6);
                bindBookmark(*s, 7, location_bookmark);
                bindBookmark(*s, 8, mount_point_bookmark);
                if (!insert)
                    s->bindInt64(9, *rowid);
                ok = s->stepResult() == Code::Done;
            }
            if (!ok) {
                logMessage("save for localWatchFolder " + device_uuid + " " + device_path + " failed with error "
                               + c.errorMessage(),
                           Util::LogError);
                return false;
            }
            // Taken in the same database block as the insert, because the connection's last rowid
            // changes with its next insert. From here on save() updates this row.
            if (insert)
                rowid = c.lastInsertRowid();
            return true;
        },
        0);
}

bool WatchedFolder::remove()
{
    // An object that was never stored, or was already removed, has nothing to delete and counts as
    // success.
    if (!rowid)
        return true;
    return database->runSync(
        [&] {
            auto s = prepare(database->connection(), "DELETE FROM watched_folders WHERE rowid = ?");
            if (!s)
                return false;
            s->bindInt64(1, *rowid);
            if (s->stepResult() != Code::Done)
                return false;
            // Cleared only after the delete went through. A failed removal can thus be tried
            // again, and a save() after a successful one inserts a new row instead of updating one
            // that is gone.
            rowid.reset();
            return true;
        },
        0);
}

// Returns the stored folders, limited and completed by the administrator's list when there is one.
// With rows for /m/A and /m/B and a list of /m/B and /m/C, the result is B, then C newly saved;
// the row of A is left out of the result but not deleted here.
std::vector<WatchedFolder> WatchedFolders::load(LibraryDatabase* database)
{
    // The block only reads the table. The matching against the list follows outside it, where
    // save() enters the database again by itself.
    std::vector<WatchedFolder> rows = database->runSync(
        [database] {
            std::vector<WatchedFolder> result;
            auto s = prepare(database->connection(),
                             "SELECT rowid, device_uuid, device_path, mount_point, relative_path, last_event_id, "
                             "last_sync, location_bookmark, mount_point_bookmark FROM watched_folders ORDER BY "
                             "device_uuid, relative_path");
            if (!s)
                return result;
            while (s->stepResult() == Code::Row) {
                WatchedFolder f;
                f.database = database;
                f.rowid = s->columnInt64(0);
                f.device_uuid = s->columnText(1);
                f.device_path = s->columnText(2);
                f.mount_point = s->columnText(3);
                f.relative_path = s->columnText(4);
                f.last_event_id = static_cast<std::uint64_t>(s->columnInt64(5));
                f.last_sync = readSyncDate(*s, 6);
                f.location_bookmark = blobOrEmpty(*s, 7);
                f.mount_point_bookmark = blobOrEmpty(*s, 8);
                result.push_back(std::move(f));
            }
            return result;
        },
        0);

    const auto& adminPaths = Controller::syncedLibraryPaths;
    if (adminPaths.empty())
        return rows;
    std::vector<WatchedFolder> kept;
    for (auto& row : rows) {
        // Built before the row is moved from, since the comparisons below need the path.
        const std::string full = row.fullPath();
        for (const auto& path : adminPaths)
            if (pathsEqual(full, path)) {
                kept.push_back(std::move(row));
                // The row is moved out by now, so it must not be compared or added a second time.
                break;
            }
    }
    const std::size_t keptCount = kept.size();
    for (const auto& path : adminPaths) {
        bool known = false;
        for (std::size_t i = 0; i < keptCount && !known; ++i)
            known = pathsEqual(kept[i].fullPath(), path);
        if (known)
            continue;
        WatchedFolder f;
        f.database = database;
        f.device_uuid = Util::volumeUuidForPath(path, false);
        f.mount_point = Util::volumeMountPoint(path);
        // Without a mount point the relative path cannot be worked out, so the listed folder is
        // left out of this result and nothing is stored. A later load tries it again.
        if (f.mount_point.empty())
            continue;
        auto relative = Util::relativePathUnder(path, f.mount_point, false);
        if (!relative)
            continue;
        f.relative_path = *relative;
        // Without a recorded source, a volume without UUID would be known by nothing.
        if (auto info = Util::volumeInfoForPath(path))
            f.device_path = info->source;
        f.location_bookmark = Util::bookmarkForPath(path);
        f.mount_point_bookmark = Util::bookmarkForPath(f.mount_point);
        // Gives the new folder its rowid, so the next load finds it in the table. If saving fails,
        // the folder is still returned, but without a rowid.
        f.save();
        kept.push_back(std::move(f));
    }
    return kept;
}

}  // namespace Corvelane::Data
