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

bool storeRetaggedFileTimes(LibraryDatabase& database, const std::vector<RetaggedFile>& files)
{
    if (files.empty()) return true;
    // The times and bookmarks are read here, before the hand-over: the database thread never
    // waits on disks. A tag write puts a new file in the old one's place: its bookmark names
    // the new file, so the row still finds it at once and the folder scan knows it by it.
    struct Row {
        std::int64_t trackId;
        double day;
        std::int64_t size;
        std::int64_t changeTime;
        Util::BookmarkData bookmark;
    };
    std::vector<Row> rows;
    for (const RetaggedFile& file : files) {
        struct stat st {};
        if (::stat(file.path.c_str(), &st) != 0) continue;
        const Util::FileTime kept = ModificationTime::kept(Util::fileModificationTimeFull(st));
        rows.push_back({file.trackId, ModificationTime::toJulianDay(kept.seconds, kept.nanoseconds),
                        static_cast<std::int64_t>(st.st_size), ModificationTime::changeTimeOf(st),
                        Util::bookmarkForPath(file.path)});
    }
    return database.runSync([&] {
        WriteScope scope(database, "retagged_file_times");
        if (!scope.opened()) return false;
        Platform::SqliteStatement statement(
            database.connection(),
            "UPDATE tracks SET modified_date = ?1, location_bookmark = ifnull(?2, location_bookmark), file_size = ?4, "
            "file_change_time = ?5 WHERE track_id = ?3");
        for (const Row& row : rows) {
            statement.reset();
            statement.bindDouble(1, row.day).bindInt64(3, row.trackId);
            statement.bindInt64(4, row.size).bindInt64(5, row.changeTime);
            if (row.bookmark.empty())
                statement.bindNull(2);
            else
                statement.bindBlob(2, row.bookmark);
            if (statement.stepResult() != Platform::SqliteCode::Done) return false;
        }
        return scope.commit();
    });
}

}  // namespace Corvelane::Data
