// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Statement helpers shared by the track, album and artist tasks. Database thread.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Data::TrackSql {

using Platform::SqliteConnection;
using Platform::SqliteStatement;
namespace Code = Platform::SqliteCode;

// Unix seconds <-> Julian day numbers, as the library stores dates.
inline double toJulian(double seconds) { return seconds / 86400.0 + 2440587.5; }
inline double julianToSeconds(double day) { return day * 86400.0 - 210866760000.0; }
// Truncated toward zero, but a value within a millisecond of a whole second is that second:
// a Julian day cannot hold most whole seconds exactly, and truncating 1599999999.99998
// would move every stored date back by a second at each save.
inline int64_t julianToWholeSeconds(double day)
{
    const double seconds = julianToSeconds(day);
    const double nearest = std::round(seconds);
    if (std::fabs(seconds - nearest) < 1e-3)
        return static_cast<int64_t>(nearest);
    return static_cast<int64_t>(std::trunc(seconds));
}

// The statements a whole album record and a whole artist record are read by, the id bound.
inline constexpr const char* kAlbumById =
    "SELECT title, mb_title, sort_title, sort_binary_title, sort_binary_album_artists,"
    "is_album_artist_computed, mbid, upc, label, label_id, release_date, is_reldate_year_only, "
    "rating, itunes_rating, is_rating_computed, replaygain, replaygain_peak, "
    "loudness_dynamic_range, dynamic_range_dr, mqa, frontcover_image_id, abstract, "
    "leaflet_bookmark, parent_dev_or_strmid, parent_folder, is_album_computed, composer_id, "
    "is_image_computed, sample_rate, bitdepth, audio_channels, service_id, source, favorite_date "
    "FROM albums where album_id = ? ";
inline constexpr const char* kArtistById =
    "SELECT name, mb_name, sort_name, sort_binary_name, mbid, is_performer, is_composer, "
    "is_ensemble, biography, image_id, streaming_id, service_id, source, favorite_date FROM artists "
    "WHERE artist_id = ?";

// The statement a whole track record is read by, its id bound.
inline constexpr const char* kTrackById =
    "SELECT track_id, title, sort_title, album_id, genre, composer_id, grouping, soloist_id, conductor_id, "
    "ensemble_id, instrument, period, style, mbid, isrc, rating, itunes_rating, is_rating_computed, start_frame, "
    "last_frame, length_frames, total_time_seconds, track_number, track_count, disc_number, disc_count, comment, "
    "release_date, year, added_date, modified_date, bitrate, sample_rate, bitdepth, audio_channels, mqa, bpm, "
    "play_count, last_played_date, skip_count, last_skip_date, replaygain, replaygain_peak, "
    "loudness_dynamic_range, dynamic_range_dr, itunes_persistent_id, location_bookmark, location_dev_or_strmid, "
    "location_rel_path, location_type, service_id, file_type, cue_sheet_bookmark, source, sort_binary_artists, "
    "sort_binary_album, sort_binary_album_artists, sort_binary_composer, mbdata_loaded, favorite_date, "
    "sort_binary_title FROM tracks WHERE track_id = ? ";

// The connection's kept statement for `sql` (an empty loan when it does not compile); the
// loan resets and unbinds it when it ends.
inline Platform::SqliteCachedStatement prepare(SqliteConnection& c, std::string_view sql)
{
    return c.tryCachedStatement(sql);
}

// The ", column" a light track list selects as the readable text of its first sort key: the
// readable or binary-key column of the text keys, an empty literal for the others.
inline const char* sortTextColumn(int key)
{
    switch (key) {
    case 0:
        return ", tracks.sort_title";
    case 1:
        return ", tracks.sort_binary_artists";
    case 2:
        return ", tracks.sort_binary_album";
    case 3:
        return ", tracks.sort_binary_album_artists";
    case 4:
        return ", tracks.genre";
    case 5:
        return ", tracks.sort_binary_composer";
    case 6:
        return ", tracks.grouping";
    case 7:
        return ", tracks.instrument";
    case 8:
        return ", tracks.period";
    case 9:
        return ", tracks.style";
    case 14:
        return ", tracks.comment";
    case 32:
        return ", tracks.file_type";
    default:
        return ", ''";
    }
}

// Whether the text sortTextColumn selects for a key is a binary key that sortTextsOfTracks
// turns into readable text.
inline bool sortTextIsBinaryKey(int key) { return key == 1 || key == 2 || key == 3 || key == 5; }

inline void bindOptional(SqliteStatement& s, int i, const std::optional<int64_t>& v)
{
    if (v)
        s.bindInt64(i, *v);
    else
        s.bindNull(i);
}
inline void bindOptional(SqliteStatement& s, int i, const std::optional<int32_t>& v)
{
    if (v)
        s.bindInt64(i, *v);
    else
        s.bindNull(i);
}
inline void bindOptional(SqliteStatement& s, int i, const std::optional<double>& v)
{
    if (v)
        s.bindDouble(i, *v);
    else
        s.bindNull(i);
}
inline void bindOptionalText(SqliteStatement& s, int i, const std::optional<std::string>& v)
{
    if (v)
        s.bindText(i, *v);
    else
        s.bindNull(i);
}
inline void bindOptionalBlob(SqliteStatement& s, int i, const std::optional<std::string>& v)
{
    if (v)
        s.bindBlob(i, *v);
    else
        s.bindNull(i);
}
inline void bindTextOrNull(SqliteStatement& s, int i, const std::string& v)
{
    if (v.empty())
        s.bindNull(i);
    else
        s.bindText(i, v);
}
inline void bindOptionalDate(SqliteStatement& s, int i, const std::optional<int64_t>& v)
{
    if (v)
        s.bindDouble(i, toJulian(static_cast<double>(*v)));
    else
        s.bindNull(i);
}

inline std::optional<int64_t> optInt64(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return s.columnInt64(i);
}
inline std::optional<int32_t> optInt32(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return static_cast<int32_t>(s.columnInt64(i));
}
inline std::optional<double> optDouble(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return s.columnDouble(i);
}
inline std::optional<std::string> optText(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return s.columnText(i);
}
// A NULL or zero-length blob gives nothing.
inline std::optional<std::string> optBlob(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    std::string bytes = s.columnBlob(i);
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}
inline std::optional<int64_t> optDate(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    return julianToWholeSeconds(s.columnDouble(i));
}

// The text for a LIKE with `\` as its escape character (ESCAPE '\'), so that "%" and "_"
// from outside match themselves.
inline std::string escapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\')
            out.push_back('\\');
        out.push_back(ch);
    }
    return out;
}

// Seconds since 1970 with microsecond resolution, for favourite marks.
double currentSeconds();
// Writes a favourite date (`sql` takes the Julian day or NULL, then the row id); logs
// "favorite of <what> failed with error ..." and answers false when the write failed.
// Any thread (blocks on the database thread).
bool writeFavoriteDate(LibraryDatabase& database, std::string_view sql, const std::optional<double>& seconds,
                       int64_t rowId, const std::string& what);

// Runs a statement text once; the SQLite result code.
inline int execute(SqliteConnection& c, std::string_view sql) { return c.execIgnoringResult(sql); }

}  // namespace Corvelane::Data::TrackSql
