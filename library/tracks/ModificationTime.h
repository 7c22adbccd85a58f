// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's modification time as a track row keeps it, and the test of whether the file
// changed since. The row keeps the Julian day of the file's time with its fraction of a
// second (a double holds a current date to about 40 microseconds), so two tag edits saved
// within one second tell apart.
//
// Rows written before the fraction was kept hold the whole second below the file's time.
// A kept time is therefore never within a few milliseconds of a whole second, and a row
// holding a whole second compares whole seconds: an unchanged file is not read again only
// because the library learnt to see fractions.

#include "foundation/util/Paths.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace Corvelane::Data::ModificationTime {

// Nanoseconds past the second as a row keeps them: away from both whole seconds.
inline std::int32_t keptNanoseconds(std::int32_t fileNanoseconds)
{
    return std::clamp<std::int32_t>(fileNanoseconds, 2'000'000, 998'000'000);
}

// The time to store for a file, its seconds and nanoseconds as the file system gives them.
inline Util::FileTime kept(const Util::FileTime& file) { return {file.seconds, keptNanoseconds(file.nanoseconds)}; }

// The Julian day stored for a time.
inline double toJulianDay(std::int64_t seconds, std::int32_t nanoseconds)
{
    return TrackSql::toJulian(static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9);
}

// A stored day as seconds and nanoseconds; a whole second (an older row, or a time that
// did not come from a file) has no nanoseconds.
inline Util::FileTime fromJulianDay(double day)
{
    const std::int64_t seconds = TrackSql::julianToWholeSeconds(day);
    const double rest = TrackSql::julianToSeconds(day) - static_cast<double>(seconds);
    if (rest < 1e-3)
        return {seconds, 0};
    return {seconds, static_cast<std::int32_t>(std::lround(rest * 1e9))};
}

// Whether a file whose time is `file` changed after the stored day: later by more than
// the column's rounding, or, against a whole-second row, in a later second.
inline bool changedSince(const Util::FileTime& file, double storedDay)
{
    const Util::FileTime stored = fromJulianDay(storedDay);
    if (stored.nanoseconds == 0)
        return file.seconds > stored.seconds;
    const double later = static_cast<double>(file.seconds - stored.seconds)
        + static_cast<double>(keptNanoseconds(file.nanoseconds) - stored.nanoseconds) / 1e9;
    return later > 0.5e-3;
}

// Whether a file's time is another than the stored day, earlier as well as later: a copy
// put back from a backup (cp -a, rsync -a, tar x) carries its older time.
inline bool differsFrom(const Util::FileTime& file, double storedDay)
{
    const Util::FileTime stored = fromJulianDay(storedDay);
    if (stored.nanoseconds == 0)
        return file.seconds != stored.seconds;
    const double apart = static_cast<double>(file.seconds - stored.seconds)
        + static_cast<double>(keptNanoseconds(file.nanoseconds) - stored.nanoseconds) / 1e9;
    return std::fabs(apart) > 0.5e-3;
}

// A file's change time (st_ctime) in nanoseconds since 1970: set by the system at every
// write, rename or change of the file's times, and never by a program.
inline std::int64_t changeTimeOf(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// What a row keeps of its file: the modification time and, for rows stored since they were
// kept, the size and the change time.
struct StoredFile {
    double modifiedDay = 0;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> changeTime;
};

// Whether the file `st` describes is not the one the row was read from: its time, size or
// change time differ. A file rewritten with its time kept (metaflac --preserve-modtime)
// shows only in its change time; one replaced by a copy (rsync, tar, cp -a) in that and
// its older time. The inode is not compared: a new file always has a new change time, and
// some file systems (FAT, exFAT, shares without server inode numbers) number their files
// anew at every mount.
inline bool fileChanged(const struct stat& st, const StoredFile& row)
{
    if (differsFrom(Util::fileModificationTimeFull(st), row.modifiedDay))
        return true;
    if (row.size && *row.size != static_cast<std::int64_t>(st.st_size))
        return true;
    return row.changeTime && *row.changeTime != changeTimeOf(st);
}

}  // namespace Corvelane::Data::ModificationTime
