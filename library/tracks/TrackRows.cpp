#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"

#include <new>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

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

int32_t clamped(int64_t value, uint64_t max) { return static_cast<uint64_t>(value) <= max ? static_cast<int32_t>(value) : 0; }

// The columns both statements share, from `first` (the album_id-less run that starts at
// genre in the row list is read field by field by the callers).
struct Columns {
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
    if (ids.empty())
        return std::nullopt;
    return ids;
}

// The tail both column lists share, from mbid onwards, at offset `o` (mbid's column).
void readTail(Track& t, const SqliteStatement& s, int o)
{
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

}  // namespace

std::string_view Track::rowColumnList()
{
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
    t.loading = true;
    Columns c{s};
    t.track_id = s.columnInt64(0);
    t.title = c.text(1);
    // Making a collation key costs more than reading the rest of the row: the stored key is
    // taken while the library says its keys are those of the collator in use.
    if (db && db->sortKeysCurrent() && s.columnCount() > 60 && !s.columnIsNull(60)) {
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
    readTail(t, s, 13);
    t.sortBinaryArtists = optBlob(s, 54);
    t.sortBinaryAlbum = optBlob(s, 55);
    t.sortBinaryAlbumArtists = optBlob(s, 56);
    t.sortBinaryComposer = optBlob(s, 57);
    t.mbDataLoaded = s.columnInt64(58) != 0;
    t.favoritedDate = optDouble(s, 59);
    if (t.favoritedDate)
        t.favoritedDate = julianToSeconds(*t.favoritedDate);
    if (db)
        db->runSync([&] { return t.loadArtistIds(); }, 0);
    t.loading = false;
    return t;
}

bool Track::loadArtistIds()
{
    artists_ids = track_id ? readArtistIds(database->connection(), *track_id) : std::nullopt;
    return true;
}

bool Track::m_reloadBody(int64_t trackId)
{
    SqliteConnection& connection = database->connection();
    auto statement = prepare(connection, kReloadById);
    if (!statement) {
        logMessage("reload of track " + std::to_string(trackId) + " failed: " + connection.errorMessage(),
                   Util::LogWarning);
        return false;
    }
    statement->bindInt64(1, trackId);
    const int code = statement->stepResult();
    if (code != Code::Row) {
        if (code != Code::Done)
            logMessage("reload of track " + std::to_string(trackId) + " failed: " + connection.errorMessage(),
                       Util::LogWarning);
        return false;
    }
    const SqliteStatement& s = *statement;
    Columns c{s};
    track_id = trackId;
    title = c.text(0);
    sortTitle = c.text(1);
    sortBinaryTitle = s.columnIsNull(2) ? std::string() : s.columnBlob(2);
    sortBinaryArtists = optBlob(s, 3);
    album_id = optInt64(s, 4);
    sortBinaryAlbum = optBlob(s, 5);
    sortBinaryAlbumArtists = optBlob(s, 6);
    genre = optText(s, 7);
    composer_id = optInt64(s, 8);
    sortBinaryComposer = optBlob(s, 9);
    grouping = optText(s, 10);
    soloist_id = optInt64(s, 11);
    conductor_id = optInt64(s, 12);
    ensemble_id = optInt64(s, 13);
    instrument = optText(s, 14);
    period = optText(s, 15);
    style = optText(s, 16);
    readTail(*this, s, 17);
    mbDataLoaded = s.columnInt64(58) != 0;
    favoritedDate = optDouble(s, 59);
    if (favoritedDate)
        favoritedDate = julianToSeconds(*favoritedDate);
    type = TrackType::libraryTrack;
    statement.release();
    artistsCache.reset();
    artists_ids = readArtistIds(connection, trackId);
    return true;
}

bool Track::reload(int64_t trackId)
{
    if (!m_isLibraryType() || !database)
        return false;
    loading = true;
    bool result = false;
    try {
        result = database->runSync([&] { return m_reloadBody(trackId); }, 0);
    } catch (...) {
        loading = false;
        throw;
    }
    albumCache.reset();
    composerCache.reset();
    artistsCache.reset();
    loading = false;
    return result;
}

bool Track::reloadTracks(std::vector<Track>& tracks, size_t first, size_t last, LibraryDatabase* db)
{
    last = std::min(last, tracks.size());
    if (!db || first >= last)
        return true;
    SqliteConnection& connection = db->connection();
    auto statement = prepare(connection, kTrackById);
    if (!statement) {
        logMessage("reload of tracks failed: " + connection.errorMessage(), Util::LogWarning);
        return false;
    }
    std::vector<size_t> missing;
    for (size_t i = first; i < last; ++i) {
        Track& element = tracks[i];
        if (!element.track_id)
            continue;
        statement->bindInt64(1, *element.track_id);
        const int code = statement->stepResult();
        if (code == Code::Row) {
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
            missing.push_back(i);
        } else {
            // A busy or failing database is not a deleted row: keep every element.
            logMessage("reload of tracks failed: " + connection.errorMessage(), Util::LogWarning);
            return false;
        }
        statement->reset();
        statement->clearBindings();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*it));
    return true;
}

}  // namespace Corvelane::Data
