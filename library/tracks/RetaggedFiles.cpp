// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/RetaggedFiles.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "foundation/volumes/Bookmark.h"
#include "library/tracks/ModificationTime.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <system_error>

namespace Corvelane::Data {

std::vector<RetaggedFileStamp> readRetaggedFileStamps(const std::vector<RetaggedFile>& files)
{
    // Read here, before the hand-over: the database thread never waits on disks. A tag write
    // puts a new file in the old one's place: its bookmark names the new file, so the row
    // still finds it at once and the folder scan knows it by it.
    std::vector<RetaggedFileStamp> stamps;
    for (const RetaggedFile& file : files) {
        struct stat st {};
        if (::stat(file.path.c_str(), &st) != 0) continue;
        const Util::FileTime kept = ModificationTime::kept(Util::fileModificationTimeFull(st));
        stamps.push_back({file.trackId, ModificationTime::toJulianDay(kept.seconds, kept.nanoseconds),
                          static_cast<std::int64_t>(st.st_size), ModificationTime::changeTimeOf(st),
                          Util::bookmarkForPath(file.path)});
    }
    return stamps;
}

bool writeRetaggedFileStamps(Platform::SqliteConnection& connection, const std::vector<RetaggedFileStamp>& stamps)
{
    if (stamps.empty()) return true;
    Platform::SqliteStatement statement(
        connection,
        "UPDATE tracks SET modified_date = ?1, location_bookmark = ifnull(?2, location_bookmark), file_size = ?4, "
        "file_change_time = ?5 WHERE track_id = ?3");
    for (const RetaggedFileStamp& stamp : stamps) {
        statement.reset();
        statement.bindDouble(1, stamp.day).bindInt64(3, stamp.trackId);
        statement.bindInt64(4, stamp.size).bindInt64(5, stamp.changeTime);
        if (stamp.bookmark.empty())
            statement.bindNull(2);
        else
            statement.bindBlob(2, stamp.bookmark);
        if (statement.stepResult() != Platform::SqliteCode::Done) return false;
    }
    return true;
}

bool storeRetaggedFileTimes(LibraryDatabase& database, const std::vector<RetaggedFile>& files)
{
    if (files.empty()) return true;
    const std::vector<RetaggedFileStamp> stamps = readRetaggedFileStamps(files);
    return database.runSync([&] {
        WriteScope scope(database, "retagged_file_times");
        if (!scope.opened()) return false;
        return writeRetaggedFileStamps(database.connection(), stamps) && scope.commit();
    });
}

}  // namespace Corvelane::Data
