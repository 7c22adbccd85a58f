// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/Track.h"

#include "foundation/log/Log.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/UniqueRowLookup.h"
#include "library/db/WriteScope.h"
#include "foundation/text/TextFolding.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/SortKeys.h"
#include "library/tracks/TrackInserts.h"
#include "library/tracks/TrackSql.h"

#include <bitset>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// The columns an update writes, in the order of their parameters ?1 to ?65; the track's id
// is ?66. The file's size and change time keep what the row holds when the track has none.
constexpr const char* updateColumns[] = {
    "title", "title_collated", "sort_title", "sort_binary_title", "sort_binary_artists", "album_id",
    "sort_binary_album", "sort_binary_album_artists", "genre", "composer_id", "sort_binary_composer", "grouping",
    "soloist_id", "conductor_id", "ensemble_id", "instrument", "period", "style", "mbid", "isrc", "rating",
    "itunes_rating", "is_rating_computed", "start_frame", "last_frame", "length_frames", "total_time_seconds",
    "track_number", "track_count", "disc_number", "disc_count", "comment", "release_date", "year", "added_date",
    "modified_date", "bitrate", "sample_rate", "bitdepth", "audio_channels", "mqa", "bpm", "play_count",
    "last_played_date", "skip_count", "last_skip_date", "replaygain", "replaygain_peak", "loudness_dynamic_range",
    "dynamic_range_dr", "itunes_persistent_id", "location_bookmark", "location_dev_or_strmid", "location_rel_path",
    "parent_folder", "location_type", "service_id", "file_type", "cue_sheet_bookmark", "source", "mbdata_loaded",
    "favorite_date", "sort_binary_location", "file_size", "file_change_time",
};
constexpr int kUpdatedColumns = static_cast<int>(std::size(updateColumns));
constexpr int kUpdateTrackId = kUpdatedColumns + 1;
using UpdatedColumns = std::bitset<kUpdatedColumns>;

// What column `i` (from 0) is set to: its parameter, or for the file's stamps the value the row
// keeps when the parameter is null.
std::string updatedValue(int i)
{
    const std::string parameter = "?" + std::to_string(i + 1);
    const std::string_view name = updateColumns[i];
    if (name == "file_size" || name == "file_change_time")
        return "ifnull(" + parameter + ", " + std::string(name) + ")";
    return parameter;
}

// For each updated column, whether the row already holds what the update would store: SQLite
// compares as it stores (the column's affinity applied to the value, no column declares a
// collation), so a column found equal is left out of the update with the row unchanged.
const std::string& sameValuesSql()
{
    static const std::string sql = [] {
        std::string text = "SELECT ";
        for (int i = 0; i < kUpdatedColumns; ++i)
            text.append(i ? ", " : "").append(updateColumns[i]).append(" IS ").append(updatedValue(i));
        return text + " FROM tracks WHERE track_id = ?" + std::to_string(kUpdateTrackId);
    }();
    return sql;
}

// The update of the columns in `changed` only, made once per set on each thread that saves
// (kept as insertSql keeps its texts). Every column named in an update rewrites the entries of
// each index that holds it, whether its value changed or not: an update of the whole row
// rewrote some fifteen indexes' pages for a retagged title.
const std::string& updateSql(const UpdatedColumns& changed)
{
    constexpr std::size_t keptSets = 256;
    thread_local std::unordered_map<UpdatedColumns, std::string> made;
    if (made.size() >= keptSets && !made.count(changed))
        made.clear();
    auto [it, added] = made.try_emplace(changed);
    if (!added)
        return it->second;
    std::string text = "UPDATE tracks SET ";
    bool first = true;
    for (int i = 0; i < kUpdatedColumns; ++i) {
        if (!changed[i])
            continue;
        text.append(first ? "" : ", ").append(updateColumns[i]).append(" = ").append(updatedValue(i));
        first = false;
    }
    it->second = text + " WHERE track_id = ?" + std::to_string(kUpdateTrackId);
    return it->second;
}

std::optional<int64_t> serviceNumber(const std::optional<Streaming::Service>& s)
{
    if (!s)
        return std::nullopt;
    return static_cast<int64_t>(*s);
}

std::optional<double> julianOf(const std::optional<double>& seconds)
{
    if (!seconds)
        return std::nullopt;
    return toJulian(*seconds);
}

std::optional<Bytes> bookmarkOrNull(const std::optional<Bytes>& b)
{
    return (b && !b->empty()) ? b : std::nullopt;
}

// The columns an insert names only when the track has a value for them, with how each binds
// at a position. The insert's text depends only on which of them are present.
struct OptionalColumn {
    const char* name;
    bool (*engaged)(const Track&);
    void (*bind)(const Track&, SqliteStatement&, int);
};

const OptionalColumn optionalColumns[] = {
    {"sort_binary_artists", [](const Track& t) { return t.sortBinaryArtists.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindBlobInPlace(i, *t.sortBinaryArtists); }},
    {"album_id", [](const Track& t) { return t.album_id.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.album_id); }},
    {"sort_binary_album", [](const Track& t) { return t.sortBinaryAlbum.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindBlobInPlace(i, *t.sortBinaryAlbum); }},
    {"sort_binary_album_artists", [](const Track& t) { return t.sortBinaryAlbumArtists.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindBlobInPlace(i, *t.sortBinaryAlbumArtists); }},
    {"genre", [](const Track& t) { return t.genre.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.genre); }},
    {"composer_id", [](const Track& t) { return t.composer_id.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.composer_id); }},
    {"sort_binary_composer", [](const Track& t) { return t.sortBinaryComposer.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindBlobInPlace(i, *t.sortBinaryComposer); }},
    {"grouping", [](const Track& t) { return t.grouping.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.grouping); }},
    {"soloist_id", [](const Track& t) { return t.soloist_id.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.soloist_id); }},
    {"conductor_id", [](const Track& t) { return t.conductor_id.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.conductor_id); }},
    {"ensemble_id", [](const Track& t) { return t.ensemble_id.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.ensemble_id); }},
    {"instrument", [](const Track& t) { return t.instrument.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.instrument); }},
    {"period", [](const Track& t) { return t.period.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.period); }},
    {"style", [](const Track& t) { return t.style.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.style); }},
    {"mbid", [](const Track& t) { return !t.mbid.empty(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, t.mbid); }},
    {"isrc", [](const Track& t) { return !t.isrc.empty(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, t.isrc); }},
    {"rating", [](const Track& t) { return t.rating.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.rating); }},
    {"itunes_rating", [](const Track& t) { return t.iTunesRating.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.iTunesRating); }},
    {"track_number", [](const Track& t) { return t.trackNumber.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.trackNumber); }},
    {"track_count", [](const Track& t) { return t.trackCount.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.trackCount); }},
    {"disc_number", [](const Track& t) { return t.discNumber.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.discNumber); }},
    {"disc_count", [](const Track& t) { return t.discCount.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.discCount); }},
    {"comment", [](const Track& t) { return t.comment.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindTextInPlace(i, *t.comment); }},
    {"release_date", [](const Track& t) { return t.releaseDate.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { bindOptionalDate(s, i, t.releaseDate); }},
    {"year", [](const Track& t) { return t.year.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.year); }},
    {"bpm", [](const Track& t) { return t.bpm.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.bpm); }},
    {"last_played_date", [](const Track& t) { return t.lastPlayedDate.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { bindOptionalDate(s, i, t.lastPlayedDate); }},
    {"last_skip_date", [](const Track& t) { return t.lastSkipDate.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { bindOptionalDate(s, i, t.lastSkipDate); }},
    {"replaygain", [](const Track& t) { return t.replayGain.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindDouble(i, *t.replayGain); }},
    {"replaygain_peak", [](const Track& t) { return t.replayGainPeak.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindDouble(i, *t.replayGainPeak); }},
    {"loudness_dynamic_range", [](const Track& t) { return t.loudnessDR.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindDouble(i, *t.loudnessDR); }},
    {"dynamic_range_dr", [](const Track& t) { return t.drRating.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.drRating); }},
    {"itunes_persistent_id", [](const Track& t) { return t.iTunesPersistentID.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.iTunesPersistentID); }},
    {"location_bookmark", [](const Track& t) { return t.locationBookmark.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { bindOptionalBlob(s, i, bookmarkOrNull(t.locationBookmark)); }},
    {"service_id", [](const Track& t) { return t.service.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, static_cast<int64_t>(*t.service)); }},
    {"cue_sheet_bookmark", [](const Track& t) { return t.cueSheetBookmark.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { bindOptionalBlob(s, i, bookmarkOrNull(t.cueSheetBookmark)); }},
    {"file_size", [](const Track& t) { return t.fileSize.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.fileSize); }},
    {"file_change_time", [](const Track& t) { return t.fileChangeTime.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindInt64(i, *t.fileChangeTime); }},
    {"favorite_date", [](const Track& t) { return t.favoritedDate.has_value(); },
     [](const Track& t, SqliteStatement& s, int i) { s.bindDouble(i, toJulian(*t.favoritedDate)); }},
};

static_assert(std::size(optionalColumns) <= 64, "the present columns are kept as bits of one word");

// The insert for a set of present columns, made once per set on each thread that saves:
// a library's tracks share a few sets, and the text is some 700 characters long. A library
// whose tracks vary in many columns at once starts the kept texts afresh now and then rather
// than keep every set it ever met. The text stays valid until the thread's next call.
const std::string& insertSql(std::uint64_t present)
{
    constexpr std::size_t keptSets = 256;
    thread_local std::unordered_map<std::uint64_t, std::string> made;
    if (made.size() >= keptSets && !made.count(present))
        made.clear();
    auto [it, added] = made.try_emplace(present);
    if (!added)
        return it->second;
    std::string columns = "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, is_rating_computed, "
                          "start_frame, last_frame, length_frames, total_time_seconds, modified_date, "
                          "bitrate, sample_rate, bitdepth, audio_channels, mqa, play_count, skip_count, "
                          "location_dev_or_strmid, location_rel_path, parent_folder, location_type, file_type, "
                          "added_date, source, mbdata_loaded, sort_binary_location";
    std::string values = ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    for (std::size_t column = 0; column < std::size(optionalColumns); ++column) {
        if (present & (std::uint64_t{1} << column)) {
            columns.append(", ").append(optionalColumns[column].name);
            values.append(", ?");
        }
    }
    it->second = columns + values + ")";
    return it->second;
}

constexpr const char* kInsertLink = "INSERT INTO tracks_artists (track_id, artist_id) VALUES (?, ?)";

// With `held`, the links go through the writer's statement, left reset for its next use.
bool insertLinks(SqliteConnection& c, int64_t trackId, const std::optional<IdSet>& ids, TrackInserts* held)
{
    if (!ids || ids->empty())
        return true;
    Platform::SqliteCachedStatement loan;
    SqliteStatement* insert = held ? held->link() : nullptr;
    if (!held && (loan = prepare(c, kInsertLink)))
        insert = &*loan;
    if (!insert)
        return false;
    for (int64_t id : *ids) {
        insert->bindInt64(1, trackId).bindInt64(2, id);
        const bool done = insert->stepResult() == Code::Done;
        insert->reset();
        if (!done)
            return false;
    }
    return true;
}

}  // namespace

SqliteStatement* TrackInserts::insert(std::uint64_t present)
{
    for (auto& [columns, statement] : m_inserts)
        if (columns == present)
            return statement ? &*statement : nullptr;
    m_inserts.emplace_back(present, prepare(m_connection, insertSql(present)));
    return m_inserts.back().second ? &*m_inserts.back().second : nullptr;
}

SqliteStatement* TrackInserts::link()
{
    if (!m_link)
        m_link = prepare(m_connection, kInsertLink);
    return m_link ? &*m_link : nullptr;
}

bool Track::saveSync()
{
    if (type != TrackType::libraryTrack || !database)
        return false;
    return database->runSync([this] { return m_saveBody(); }, 0);
}

bool Track::saveUndoneByCaller(bool locationFree, TrackInserts* inserts)
{
    if (type != TrackType::libraryTrack || !database)
        return false;
    const bool ownUndo = !database->connection().inTransaction();
    return m_saveBody(ownUndo, locationFree && !ownUndo, ownUndo ? nullptr : inserts);
}

void Track::prepareSaveKeys()
{
    m_preparedTitle = PreparedKey{title, Util::removeDiacritics(title)};
    const std::string& relPath = locationRelPath.native();
    m_preparedLocation = PreparedLocation{relPath, librarySortKey(database, relPath), albumFolderOfPath(relPath)};
}

std::string Track::albumFolder() const
{
    const std::string& relPath = locationRelPath.native();
    return m_preparedLocation && m_preparedLocation->from == relPath ? m_preparedLocation->albumFolder
                                                                    : albumFolderOfPath(relPath);
}

bool Track::m_saveBody(bool ownUndo, bool locationFree, TrackInserts* inserts)
{
    SqliteConnection& c = database->connection();
    const bool update = track_id.has_value();
    // A text prepared from what the track still holds is bound as it is, without a copy;
    // one the track no longer matches is made again here, into a local that outlives the binds.
    std::string madeTitle;
    const std::string& titleCollated = m_preparedTitle && m_preparedTitle->from == title
                                           ? m_preparedTitle->key
                                           : (madeTitle = Util::removeDiacritics(title));
    const std::string& relPath = locationRelPath.native();
    const bool locationPrepared = m_preparedLocation && m_preparedLocation->from == relPath;
    std::string madeFolder;
    std::string madeLocation;
    const std::string& parentFolder =
        locationPrepared ? m_preparedLocation->albumFolder : (madeFolder = albumFolderOfPath(relPath));
    const std::string& locationKey =
        locationPrepared ? m_preparedLocation->key : (madeLocation = librarySortKey(database, relPath));

    const std::string what = update ? "update for track " : "save for track ";
    // A savepoint costs every save its open and release and a copy of each page it touches;
    // a caller that undoes a failure itself spares that.
    std::optional<WriteScope> scope;
    if (ownUndo) {
        scope.emplace(*database, "track_save");
        if (!scope->opened()) {
            logMessage(what + title + " failed with error " + scope->error(), Util::LogError);
            return false;
        }
    }
    // The id a rolled-back insert was given names nothing: a later save must insert again,
    // also when something throws before the end.
    struct ForgetNewId {
        std::optional<int64_t>& id;
        bool keep = false;
        ~ForgetNewId()
        {
            if (!keep)
                id.reset();
        }
    };
    std::optional<ForgetNewId> forgetNewId;
    if (!update)
        forgetNewId.emplace(ForgetNewId{track_id});
    bool ok = false;
    std::string failure;

    if (update) {
        // Every value as the update binds it, ?1 to ?65 in the order of updateColumns, and the
        // track's id: the same for the look at what the row holds and for the update.
        const auto bindValues = [&](SqliteStatement& s) {
            int i = 1;
            s.bindTextInPlace(i++, title);
            s.bindTextInPlace(i++, titleCollated);
            s.bindTextInPlace(i++, sortTitle);
            s.bindBlobInPlace(i++, sortBinaryTitle);
            bindOptionalBlob(s, i++, sortBinaryArtists);
            bindOptional(s, i++, album_id);
            bindOptionalBlob(s, i++, sortBinaryAlbum);
            bindOptionalBlob(s, i++, sortBinaryAlbumArtists);
            bindOptionalText(s, i++, genre);
            bindOptional(s, i++, composer_id);
            bindOptionalBlob(s, i++, sortBinaryComposer);
            bindOptionalText(s, i++, grouping);
            bindOptional(s, i++, soloist_id);
            bindOptional(s, i++, conductor_id);
            bindOptional(s, i++, ensemble_id);
            bindOptionalText(s, i++, instrument);
            bindOptionalText(s, i++, period);
            bindOptionalText(s, i++, style);
            bindTextOrNull(s, i++, mbid);
            bindTextOrNull(s, i++, isrc);
            bindOptional(s, i++, rating);
            bindOptional(s, i++, iTunesRating);
            s.bindInt64(i++, ratingComputed ? 1 : 0);
            s.bindInt64(i++, startFrame);
            s.bindInt64(i++, lastFrame);
            s.bindInt64(i++, lengthFrames);
            s.bindDouble(i++, totalTime);
            bindOptional(s, i++, trackNumber);
            bindOptional(s, i++, trackCount);
            bindOptional(s, i++, discNumber);
            bindOptional(s, i++, discCount);
            bindOptionalText(s, i++, comment);
            bindOptionalDate(s, i++, releaseDate);
            bindOptional(s, i++, year);
            s.bindDouble(i++, toJulian(static_cast<double>(addedDate)));
            s.bindDouble(i++, ModificationTime::toJulianDay(modifiedDate, modifiedNanoseconds));
            s.bindInt64(i++, bitrate);
            s.bindInt64(i++, sampleRate);
            s.bindInt64(i++, bitdepth);
            s.bindInt64(i++, audioChannels);
            s.bindInt64(i++, mqa);
            bindOptional(s, i++, bpm);
            s.bindInt64(i++, playCount);
            bindOptionalDate(s, i++, lastPlayedDate);
            s.bindInt64(i++, skipCount);
            bindOptionalDate(s, i++, lastSkipDate);
            bindOptional(s, i++, replayGain);
            bindOptional(s, i++, replayGainPeak);
            bindOptional(s, i++, loudnessDR);
            bindOptional(s, i++, drRating);
            bindOptional(s, i++, iTunesPersistentID);
            bindOptionalBlob(s, i++, bookmarkOrNull(locationBookmark));
            s.bindTextInPlace(i++, locationDevOrStreamingId);
            s.bindTextInPlace(i++, relPath);
            s.bindTextInPlace(i++, parentFolder);
            s.bindInt64(i++, locationType);
            bindOptional(s, i++, serviceNumber(service));
            s.bindTextInPlace(i++, fileType);
            bindOptionalBlob(s, i++, bookmarkOrNull(cueSheetBookmark));
            s.bindInt64(i++, static_cast<int64_t>(objectSource));
            s.bindInt64(i++, mbDataLoaded ? 1 : 0);
            bindOptional(s, i++, julianOf(favoritedDate));
            s.bindBlobInPlace(i++, locationKey);
            bindOptional(s, i++, fileSize);
            bindOptional(s, i++, fileChangeTime);
            s.bindInt64(kUpdateTrackId, *track_id);
        };
        // Only what differs from the row is written: the columns whose values changed, and the
        // artist links when they are others.
        UpdatedColumns changed;
        bool rowFound = false;
        if (auto same = prepare(c, sameValuesSql())) {
            bindValues(*same);
            const int step = same->stepResult();
            ok = step == Code::Row || step == Code::Done;
            rowFound = step == Code::Row;
            for (int i = 0; rowFound && i < kUpdatedColumns; ++i)
                changed[i] = same->columnInt64(i) == 0;
        }
        // Updating a row that is gone writes nothing; saying so keeps callers from
        // believing the track is stored.
        if (ok && !rowFound) {
            ok = false;
            failure = "no row with track_id " + std::to_string(*track_id);
        }
        bool linksChanged = false;
        if (ok) {
            auto links = prepare(c, "SELECT artist_id FROM tracks_artists WHERE track_id = ? ORDER BY rowid");
            ok = static_cast<bool>(links);
            if (ok) {
                links->bindInt64(1, *track_id);
                // The links as a save writes them: the set's ids in its order.
                static const IdSet noArtists;
                const IdSet& wantedIds = artists_ids ? *artists_ids : noArtists;
                auto wanted = wantedIds.begin();
                const auto wantedEnd = wantedIds.end();
                int step = Code::Row;
                while (!linksChanged && (step = links->stepResult()) == Code::Row) {
                    linksChanged = wanted == wantedEnd || *wanted != links->columnInt64(0);
                    if (!linksChanged)
                        ++wanted;
                }
                ok = linksChanged || step == Code::Done;
                linksChanged = linksChanged || wanted != wantedEnd;
            }
        }
        // A change of links alone writes the row too: a batch's full-text rows are those of
        // the rows it wrote (FullTextBatch.h).
        if (ok && linksChanged && changed.none())
            changed.set(0);
        if (ok && changed.any()) {
            auto s = prepare(c, updateSql(changed));
            ok = static_cast<bool>(s);
            if (ok) {
                bindValues(*s);
                ok = s->stepResult() == Code::Done;
            }
        }
        if (ok && linksChanged) {
            auto del = prepare(c, "DELETE FROM tracks_artists WHERE track_id = ?");
            ok = static_cast<bool>(del);
            if (ok) {
                del->bindInt64(1, *track_id);
                ok = del->stepResult() == Code::Done;
            }
            if (ok)
                ok = insertLinks(c, *track_id, artists_ids, nullptr);
        }
    } else {
        // The table's uniqueness rule never fires for rows without a service (NULLs differ
        // in SQLite); looking the row up first keeps one row per local file and range.
        std::optional<int64_t> existing;
        if (!locationFree)
            existing = findTrackRow(c, serviceNumber(service), locationDevOrStreamingId, relPath,
                                    static_cast<int64_t>(objectSource), startFrame);
        if (existing)
            failure = "UNIQUE constraint failed: the track's location is stored as track " + std::to_string(*existing);

        if (failure.empty()) {
            std::uint64_t present = 0;
            for (std::size_t column = 0; column < std::size(optionalColumns); ++column)
                if (optionalColumns[column].engaged(*this))
                    present |= std::uint64_t{1} << column;
            Platform::SqliteCachedStatement loan;
            SqliteStatement* s = inserts ? inserts->insert(present) : nullptr;
            if (!inserts && (loan = prepare(c, insertSql(present))))
                s = &*loan;
            if (s) {
                int i = 1;
                s->bindTextInPlace(i++, title);
                s->bindTextInPlace(i++, titleCollated);
                s->bindTextInPlace(i++, sortTitle);
                s->bindBlobInPlace(i++, sortBinaryTitle);
                s->bindInt64(i++, ratingComputed ? 1 : 0);
                s->bindInt64(i++, startFrame);
                s->bindInt64(i++, lastFrame);
                s->bindInt64(i++, lengthFrames);
                s->bindDouble(i++, totalTime);
                s->bindDouble(i++, ModificationTime::toJulianDay(modifiedDate, modifiedNanoseconds));
                s->bindInt64(i++, bitrate);
                s->bindInt64(i++, sampleRate);
                s->bindInt64(i++, bitdepth);
                s->bindInt64(i++, audioChannels);
                s->bindInt64(i++, mqa);
                s->bindInt64(i++, playCount);
                s->bindInt64(i++, skipCount);
                s->bindTextInPlace(i++, locationDevOrStreamingId);
                s->bindTextInPlace(i++, relPath);
                s->bindTextInPlace(i++, parentFolder);
                s->bindInt64(i++, locationType);
                s->bindTextInPlace(i++, fileType);
                s->bindDouble(i++, toJulian(static_cast<double>(addedDate)));
                s->bindInt64(i++, static_cast<int64_t>(objectSource));
                s->bindInt64(i++, mbDataLoaded ? 1 : 0);
                s->bindBlobInPlace(i++, locationKey);
                for (std::size_t column = 0; column < std::size(optionalColumns); ++column)
                    if (present & (std::uint64_t{1} << column))
                        optionalColumns[column].bind(*this, *s, i++);
                ok = s->stepResult() == Code::Done;
                // A held insert keeps its bindings, which point at this save's texts, until
                // the next save binds every one of them again before its step.
                if (inserts)
                    s->reset();
            }
            if (ok) {
                track_id = c.lastInsertRowid();
                ok = insertLinks(c, *track_id, artists_ids, inserts);
            }
        }
    }

    if (!ok || !failure.empty()) {
        if (!scope)
            return false;
        logMessage(what.substr(0, what.size() - 1) + " rollback " + title + " result: "
                       + (failure.empty() ? c.errorMessage() : failure),
                   Util::LogWarning);
        scope->rollback();
        return false;
    }
    // A commit that fails (disk full, I/O error) is a failure: the work is rolled back and
    // the caller is told, never left believing the track is stored.
    if (scope && !scope->commit()) {
        logMessage(what + title + " failed with error " + scope->error(), Util::LogError);
        return false;
    }
    if (forgetNewId)
        forgetNewId->keep = true;
    return true;
}

}  // namespace Corvelane::Data
