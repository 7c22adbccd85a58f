// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/TrackSql.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"

#include <chrono>

namespace Corvelane::Data::TrackSql {

double currentSeconds()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Scaling whole microseconds keeps the fraction of a second: 1500000 becomes about 1.5.
    return static_cast<double>(micros) * 0.000001;
}

bool writeFavoriteDate(LibraryDatabase& database, std::string_view sql, const std::optional<double>& seconds,
                       int64_t rowId, const std::string& what)
{
    // Stays empty only on success: the callback returns early on Done, and each other path fills
    // it, so it doubles as the result after the blocking call.
    std::string failure;
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (s) {
                // A missing date is written as NULL, clearing the mark, while 0 seconds is a real
                // date and binds 2440587.5.
                if (seconds)
                    s->bindDouble(1, toJulian(*seconds));
                else
                    s->bindNull(1);
                s->bindInt64(2, rowId);
                if (s->stepResult() == Code::Done)
                    return;
            }
            failure = database.connection().errorMessage();
            // An empty message would read as success below, so a failure gets some text.
            if (failure.empty())
                failure = "unknown error";
        },
        0);
    if (failure.empty())
        return true;
    logMessage("favorite of " + what + " failed with error " + failure, Util::LogError);
    return false;
}

}  // namespace Corvelane::Data::TrackSql
