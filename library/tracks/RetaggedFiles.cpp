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
        Util::BookmarkData bookmark;
    };
    std::vector<Row> rows;
    for (const RetaggedFile& file : files) {
        std::error_code error;
        const Util::FileTime time = Util::fileModificationTimeFull(file.path, error);
        if (error) continue;
        const Util::FileTime kept = ModificationTime::kept(time);
        rows.push_back({file.trackId, ModificationTime::toJulianDay(kept.seconds, kept.nanoseconds),
                        Util::bookmarkForPath(file.path)});
    }
    return database.runSync([&] {
        WriteScope scope(database, "retagged_file_times");
        if (!scope.opened()) return false;
        Platform::SqliteStatement statement(
            database.connection(),
            "UPDATE tracks SET modified_date = ?1, location_bookmark = ifnull(?2, location_bookmark) WHERE track_id = ?3");
        for (const Row& row : rows) {
            statement.reset();
            statement.bindDouble(1, row.day).bindInt64(3, row.trackId);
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
