// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"

#include <charconv>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// The order of the columns is a contract: readTrackReloadColumns() reads 0 to 16, 58 and 59 by
// number, and readTail() reads 17 to 57. The list must stay plain column names, because
// qualifiedTrackRowColumns() splits it at each comma and ends it at " FROM ".
constexpr const char* kReloadById =
    "SELECT title, sort_title, sort_binary_title, sort_binary_artists, album_id, sort_binary_album, "
    "sort_binary_album_artists, genre, composer_id, sort_binary_composer, grouping, soloist_id, conductor_id, "
    "ensemble_id, instrument, period, style, mbid, isrc, rating, itunes_rating, is_rating_computed, start_frame, "
    "last_frame, length_frames, total_time_seconds, track_number, track_count, disc_number, disc_count, comment, "
    "release_date, year, added_date, modified_date, bitrate, sample_rate, bitdepth, audio_channels, mqa, bpm, "
    "play_count, last_played_date, skip_count, last_skip_date, replaygain, replaygain_peak, "
    "loudness_dynamic_range, dynamic_range_dr, itunes_persistent_id, location_bookmark, location_dev_or_strmid, "
    "location_rel_path, location_type, service_id, file_type, cue_sheet_bookmark, source, mbdata_loaded, "
    "favorite_date FROM tracks WHERE track_id = ?";

// The cast to unsigned turns a negative value into a huge one, so one comparison covers both ends.
// With a `max` of 2, the value 2 stays 2, while 3 and -1 both become 0: what is out of range is
// dropped, not cut to the limit.
int32_t clamped(int64_t value, uint64_t max) { return static_cast<uint64_t>(value) <= max ? static_cast<int32_t>(value) : 0; }

// The columns both statements share, from `first` (the album_id-less run that starts at
// genre in the row list is read field by field by the callers).
struct Columns {
    // A reference, so the statement must outlive this reader and stand on a row while it is used.
    const SqliteStatement& s;
    std::string text(int i) const { return s.columnIsNull(i) ? std::string() : s.columnText(i); }
    int32_t int32(int i) const { return static_cast<int32_t>(s.columnInt64(i)); }
};

std::optional<IdSet> readArtistIds(SqliteConnection& c, int64_t trackId)
{
    auto statement = prepare(c, "SELECT artist_id FROM tracks_artists WHERE track_id = ?");
    if (!statement)
        return std::nullopt;
    statement->bindInt64(1, trackId);
    IdSet ids;
    while (statement->stepResult() == Code::Row)
        ids.insert(statement->columnInt64(0));
    // A track without links gets no set rather than an empty one, as in idSetOfList(), so both
    // ways of reloading leave `artists_ids` alike.
    if (ids.empty())
        return std::nullopt;
    return ids;
}

// The tail both column lists share, from mbid onwards, at offset `o` (mbid's column).
void readTail(Track& t, const SqliteStatement& s, int o)
{
    // `o` is 17 for kReloadById and 13 for the rows of fromRow(), so the rating at o + 2 is column
    // 19 in one and 15 in the other. The run covers 41 columns, up to the source at o + 40. A
    // column added or moved within it must change in both statements, along with the fixed numbers
    // that follow it.
    Columns c{s};
    t.mbid = c.text(o);
    t.isrc = c.text(o + 1);
    t.rating = optInt32(s, o + 2);
    t.iTunesRating = optInt32(s, o + 3);
    t.ratingComputed = s.columnInt64(o + 4) != 0;
    t.startFrame = s.columnInt64(o + 5);
    t.lastFrame = s.columnInt64(o + 6);
    t.lengthFrames = s.columnInt64(o + 7);
    t.totalTime = s.columnDouble(o + 8);
    t.trackNumber = optInt32(s, o + 9);
    t.trackCount = optInt32(s, o + 10);
    t.discNumber = optInt32(s, o + 11);
    t.discCount = optInt32(s, o + 12);
    t.comment = optText(s, o + 13);
    t.releaseDate = optDate(s, o + 14);
    t.year = optInt32(s, o + 15);
    t.addedDate = julianToWholeSeconds(s.columnDouble(o + 16));
    {
        // The stored Julian day is split into whole seconds and nanoseconds; both fields must be
        // set together, since a save puts the day together from the two.
        const Util::FileTime modified = ModificationTime::fromJulianDay(s.columnDouble(o + 17));
        t.modifiedDate = modified.seconds;
        t.modifiedNanoseconds = modified.nanoseconds;
    }
    t.bitrate = c.int32(o + 18);
    t.sampleRate = c.int32(o + 19);
    t.bitdepth = c.int32(o + 20);
    t.audioChannels = c.int32(o + 21);
    t.mqa = clamped(s.columnInt64(o + 22), 2);
    t.bpm = optInt32(s, o + 23);
    t.playCount = c.int32(o + 24);
    t.lastPlayedDate = optDate(s, o + 25);
    t.skipCount = c.int32(o + 26);
    t.lastSkipDate = optDate(s, o + 27);
    t.replayGain = optDouble(s, o + 28);
    t.replayGainPeak = optDouble(s, o + 29);
    t.loudnessDR = optDouble(s, o + 30);
    t.drRating = optInt32(s, o + 31);
    t.iTunesPersistentID = optInt64(s, o + 32);
    t.locationBookmark = optBlob(s, o + 33);
    t.locationDevOrStreamingId = c.text(o + 34);
    t.locationRelPath = c.text(o + 35);
    t.locationType = clamped(s.columnInt64(o + 36), 3);
    if (auto service = optInt32(s, o + 37))
        t.service = static_cast<Streaming::Service>(*service);
    else
        t.service.reset();
    t.fileType = c.text(o + 38);
    t.cueSheetBookmark = optBlob(s, o + 39);
    t.objectSource = static_cast<ObjectSource>(c.int32(o + 40));
}

// Binds `trackId` and steps onto the track's row: false when the statement did not compile,
// the row is gone, or the step failed (the first and the last logged).
bool stepOntoTrackRow(SqliteConnection& connection, Platform::SqliteCachedStatement& statement, int64_t trackId)
{
    // It reads the connection's latest error, so it has to run straight after the call that
    // failed.
    const auto failed = [&] {
        logMessage("reload of track " + std::to_string(trackId) + " failed: " + connection.errorMessage(),
                   Util::LogWarning);
        return false;
    };
    if (!statement)
        return failed();
    statement->bindInt64(1, trackId);
    const int code = statement->stepResult();
    // The statement is left standing on the row: the caller must read its columns before releasing
    // or resetting it.
    if (code == Code::Row)
        return true;
    // Done without a row means that the track is no longer stored, which is an answer and not an
    // error, so it is not logged.
    return code == Code::Done ? false : failed();
}

// The columns of kReloadById, from the first, into `t`: the track's own row without its
// artist links.
void readTrackReloadColumns(Track& t, const SqliteStatement& s, int64_t trackId)
{
    // Fields are assigned directly and the stored sort keys are taken as they are, so nothing is
    // computed or written back while the row is read.
    Columns c{s};
    // The id is not among the selected columns, so it comes from the caller, who looked the row up
    // by it.
    t.track_id = trackId;
    t.title = c.text(0);
    t.sortTitle = c.text(1);
    t.sortBinaryTitle = s.columnIsNull(2) ? std::string() : s.columnBlob(2);
    t.sortBinaryArtists = optBlob(s, 3);
    t.album_id = optInt64(s, 4);
    t.sortBinaryAlbum = optBlob(s, 5);
    t.sortBinaryAlbumArtists = optBlob(s, 6);
    t.genre = optText(s, 7);
    t.composer_id = optInt64(s, 8);
    t.sortBinaryComposer = optBlob(s, 9);
    t.grouping = optText(s, 10);
    t.soloist_id = optInt64(s, 11);
    t.conductor_id = optInt64(s, 12);
    t.ensemble_id = optInt64(s, 13);
    t.instrument = optText(s, 14);
    t.period = optText(s, 15);
    t.style = optText(s, 16);
    readTail(t, s, 17);
    // These two columns follow the shared run, which ends at 57 here.
    t.mbDataLoaded = s.columnInt64(58) != 0;
    t.favoritedDate = optDouble(s, 59);
    // The row holds a Julian day and the field holds seconds; a track that is not a favorite has
    // neither.
    if (t.favoritedDate)
        t.favoritedDate = julianToSeconds(*t.favoritedDate);
    t.type = TrackType::libraryTrack;
}

// The select list of `statement` ("SELECT a, b FROM ..."), each plain column name prefixed
// with `table`, and how many columns it names.
std::pair<std::string, int> qualifiedTrackRowColumns(std::string_view statement, std::string_view table)
{
    // The list starts after the first space, behind SELECT. "SELECT a, b FROM t" with table "x"
    // gives "x.a, x.b" and 2. The prefix is needed in the joined statement, where a bare name such
    // as album_id, found in both tables, would be ambiguous.
    const std::size_t from = statement.find(' ') + 1;
    const std::string_view list = statement.substr(from, statement.find(" FROM ") - from);
    std::string qualified;
    int count = 0;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        // The last name has no comma after it and runs to the end of the list.
        if (end == std::string_view::npos) end = list.size();
        std::string_view name = list.substr(start, end - start);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!qualified.empty()) qualified += ", ";
        qualified.append(table).append(".").append(name);
        ++count;
        start = end + 1;
    }
    return {std::move(qualified), count};
}

// One step reads the track's row (kReloadById's columns, first), its album's row
// (kAlbumById's columns), the album's id (NULL: no album row) and the artist links of both as
// id lists.
struct TrackWithAlbumStatement {
    std::string sql;
    int albumColumn = 0;
    int albumIdColumn = 0;
    int trackArtistsColumn = 0;
    int albumArtistsColumn = 0;
};
const TrackWithAlbumStatement& trackWithAlbumStatement()
{
    // Built once, on the first call, and shared from then on.
    static const TrackWithAlbumStatement statement = [] {
        const auto [trackColumns, trackCount] = qualifiedTrackRowColumns(kReloadById, "tracks");
        const auto [albumColumns, albumCount] = qualifiedTrackRowColumns(kAlbumById, "albums");
        TrackWithAlbumStatement made;
        // The LEFT JOIN keeps a track whose album row does not exist. The links come from
        // subqueries because joining them would return one row for each pair of links instead of a
        // single row.
        made.sql = "SELECT " + trackColumns + ", " + albumColumns
            + ", albums.album_id, "
              "(SELECT group_concat(artist_id) FROM tracks_artists WHERE tracks_artists.track_id = tracks.track_id), "
              "(SELECT group_concat(artist_id) FROM albums_artists WHERE albums_artists.album_id = albums.album_id) "
              "FROM tracks LEFT JOIN albums ON albums.album_id = tracks.album_id WHERE tracks.track_id = ?";
        // Columns count from 0, so the number of track columns is also the index of the first
        // album column. The track list has 60 names: the album starts at 60, and with n album
        // columns the album's id is at 60 + n, the track's artists at 61 + n and the album's at 62
        // + n. Counting instead of fixed numbers keeps this right when either list grows.
        made.albumColumn = trackCount;
        made.albumIdColumn = trackCount + albumCount;
        made.trackArtistsColumn = made.albumIdColumn + 1;
        made.albumArtistsColumn = made.albumIdColumn + 2;
        return made;
    }();
    return statement;
}

// The ids of a group_concat column ("3,1,2"); none for NULL or an empty list.
std::optional<IdSet> idSetOfList(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i))
        return std::nullopt;
    // The view points at text owned by the statement, so it is parsed completely before the
    // statement moves on.
    const std::string_view list = s.columnTextView(i);
    IdSet ids;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        int64_t id = 0;
        const auto [next, error] = std::from_chars(list.data() + start, list.data() + end, id);
        // A piece counts only if it is a number to its very end; "12x" would be skipped.
        if (error == std::errc() && next == list.data() + end) ids.insert(id);
        start = end + 1;
    }
    if (ids.empty())
        return std::nullopt;
    return ids;
}

}  // namespace

std::string_view Track::rowColumnList()
{
    // The view points into kTrackById itself, without a copy. The cut is the text between the
    // first space and " FROM tracks".
    static const std::string_view list = [] {
        const std::string_view all(kTrackById);
        const std::size_t from = all.find(' ') + 1;
        return all.substr(from, all.find(" FROM tracks") - from);
    }();
    return list;
}

Track Track::fromRow(const Platform::SqliteStatement& s, LibraryDatabase* db)
{
    Track t(db);
    // Setters called while the row is read must not write to the database; updateArtists() returns
    // at once while this is set.
    t.loading = true;
    Columns c{s};
    t.track_id = s.columnInt64(0);
    t.title = c.text(1);
    // Making a collation key costs more than reading the rest of the row: the stored key is
    // taken while the library says its keys are those of the collator in use.
    if (db && db->sortKeysCurrent() && s.columnCount() > 60 && !s.columnIsNull(60)) {
        // Column 60 is the 61st, which not every statement passed in has to select; hence the
        // check of the column count before it is read.
        t.sortTitle = c.text(2);
        t.sortBinaryTitle = s.columnBlob(60);
    } else {
        t.setSortTitle(c.text(2));
    }
    t.album_id = optInt64(s, 3);
    t.genre = optText(s, 4);
    t.composer_id = optInt64(s, 5);
    t.grouping = optText(s, 6);
    t.soloist_id = optInt64(s, 7);
    t.conductor_id = optInt64(s, 8);
    t.ensemble_id = optInt64(s, 9);
    t.instrument = optText(s, 10);
    t.period = optText(s, 11);
    t.style = optText(s, 12);
    // The shared run takes columns 13 to 53, and the numbers below go on from 54.
    readTail(t, s, 13);
    t.sortBinaryArtists = optBlob(s, 54);
    t.sortBinaryAlbum = optBlob(s, 55);
    t.sortBinaryAlbumArtists = optBlob(s, 56);
    t.sortBinaryComposer = optBlob(s, 57);
    t.mbDataLoaded = s.columnInt64(58) != 0;
    t.favoritedDate = optDouble(s, 59);
    if (t.favoritedDate)
        t.favoritedDate = julianToSeconds(*t.favoritedDate);
    // The artist links are not part of the row and need a query of their own, made while `s` still
    // stands on its row. Without a database `artists_ids` stays unset.
    if (db)
        db->runSync([&] { return t.loadArtistIds(); }, 0);
    t.loading = false;
    return t;
}

bool Track::loadArtistIds()
{
    // Needs `database` to be set whenever the track has an id. The result is true also for a track
    // without artists, as that is no failure.
    artists_ids = track_id ? readArtistIds(database->connection(), *track_id) : std::nullopt;
    return true;
}

bool Track::m_reloadBody(int64_t trackId)
{
    SqliteConnection& connection = database->connection();
    auto statement = prepare(connection, kReloadById);
    if (!stepOntoTrackRow(connection, statement, trackId))
        return false;
    readTrackReloadColumns(*this, *statement, trackId);
    // The row has been copied into the fields, so the statement is given back before the links are
    // queried.
    statement.release();
    artistsCache.reset();
    artists_ids = readArtistIds(connection, trackId);
    return true;
}

bool Track::m_reloadWithAlbumBody(int64_t trackId, std::optional<Album>& album)
{
    SqliteConnection& connection = database->connection();
    const TrackWithAlbumStatement& joined = trackWithAlbumStatement();
    auto statement = prepare(connection, joined.sql);
    if (!stepOntoTrackRow(connection, statement, trackId))
        return false;
    // The statement is kept to the end of the method, because the album and both id lists are read
    // from the same row.
    const SqliteStatement& s = *statement;
    readTrackReloadColumns(*this, s, trackId);
    artistsCache.reset();
    artists_ids = idSetOfList(s, joined.trackArtistsColumn);
    // The joined album id is NULL when `album_id` names an album that does not exist. `album` then
    // stays empty, and a later album() call tries to load it by itself.
    if (album_id && !s.columnIsNull(joined.albumIdColumn)) {
        album.emplace(database);
        album->readRow(s, joined.albumColumn, *album_id);
        album->artistIds = idSetOfList(s, joined.albumArtistsColumn);
    }
    return true;
}

bool Track::m_reload(int64_t trackId, bool withAlbum)
{
    if (!m_isLibraryType() || !database)
        return false;
    // Set for the whole read and cleared on each way out, including the exception below; left set,
    // it would make every later updateArtists() return without writing.
    loading = true;
    bool result = false;
    std::optional<Album> album;
    try {
        result = database->runSync(
            [&] { return withAlbum ? m_reloadWithAlbumBody(trackId, album) : m_reloadBody(trackId); }, 0);
    } catch (...) {
        loading = false;
        throw;
    }
    // Without the album read alongside, the next album() reads it.
    albumCache = std::move(album);
    // The caches are dropped even when the reload failed, so the next accessor reads afresh. The
    // row's own fields keep their old values if no row was found.
    composerCache.reset();
    artistsCache.reset();
    loading = false;
    return result;
}

bool Track::reloadWithAlbum(int64_t trackId)
{
    return m_reload(trackId, true);
}

bool Track::reload(int64_t trackId)
{
    return m_reload(trackId, false);
}

// Reloads the elements from `first` up to but not including `last`, and erases those whose row is
// gone, so the vector can shrink and later indexes can shift. True also means that there was
// nothing to do.
bool Track::reloadTracks(std::vector<Track>& tracks, size_t first, size_t last, LibraryDatabase* db)
{
    last = std::min(last, tracks.size());
    if (!db || first >= last)
        return true;
    SqliteConnection& connection = db->connection();
    // One statement serves the whole range and is bound again for each track.
    auto statement = prepare(connection, kTrackById);
    if (!statement) {
        logMessage("reload of tracks failed: " + connection.errorMessage(), Util::LogWarning);
        return false;
    }
    std::vector<size_t> missing;
    for (size_t i = first; i < last; ++i) {
        Track& element = tracks[i];
        // An element without an id has no row to read and stays as it is.
        if (!element.track_id)
            continue;
        statement->bindInt64(1, *element.track_id);
        const int code = statement->stepResult();
        if (code == Code::Row) {
            // The sort value belongs to the list and is not in the track's row, so it is saved
            // before the element is destroyed and put back afterwards.
            std::string sortValue = std::move(element.listSortValue);
            // The fresh record is built straight in the element's place: a record is over
            // 3 KB, and moving one in took more cache misses than reading its row.
            element.~Track();
            try {
                ::new (static_cast<void*>(&element)) Track(fromRow(*statement, db));
            } catch (...) {
                // The vector must still hold a record; a default one allocates nothing.
                ::new (static_cast<void*>(&element)) Track(db);
                throw;
            }
            element.listSortValue = std::move(sortValue);
        } else if (code == Code::Done) {
            // Only noted here: erasing now would shift the elements that the loop has yet to
            // visit.
            missing.push_back(i);
        } else {
            // A busy or failing database is not a deleted row: keep every element.
            logMessage("reload of tracks failed: " + connection.errorMessage(), Util::LogWarning);
            // Elements replaced so far keep their fresh data, and those noted as missing stay in
            // the vector.
            return false;
        }
        statement->reset();
        statement->clearBindings();
    }
    // The indexes are ascending, so erasing from the back keeps the earlier ones valid. With {2,
    // 5}, element 5 goes first and then 2; the other way round, the element meant by 5 would
    // already have moved to 4.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*it));
    return true;
}

}  // namespace Corvelane::Data
