#include "library/tracks/RetaggedFiles.h"

#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tracks/ModificationTime.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <system_error>

namespace Corvelane::Data {

bool storeRetaggedFileTimes(LibraryDatabase& database, const std::vector<RetaggedFile>& files)
{
    if (files.empty()) return true;
    // The times are read here, before the hand-over: the database thread never waits on disks.
    std::vector<std::pair<std::int64_t, double>> days;
    for (const RetaggedFile& file : files) {
        std::error_code error;
        const Util::FileTime time = Util::fileModificationTimeFull(file.path, error);
        if (error) continue;
        const Util::FileTime kept = ModificationTime::kept(time);
        days.emplace_back(file.trackId, ModificationTime::toJulianDay(kept.seconds, kept.nanoseconds));
    }
    return database.runSync([&] {
        WriteScope scope(database, "retagged_file_times");
        if (!scope.opened()) return false;
        Platform::SqliteStatement statement(database.connection(),
                                            "UPDATE tracks SET modified_date = ? WHERE track_id = ?");
        for (const auto& [trackId, day] : days) {
            statement.reset();
            statement.bindDouble(1, day).bindInt64(2, trackId);
            if (statement.stepResult() != Platform::SqliteCode::Done) return false;
        }
        return scope.commit();
    });
}

}  // namespace Corvelane::Data
