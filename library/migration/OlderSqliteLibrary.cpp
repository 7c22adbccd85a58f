// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/OlderSqliteLibrary.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/strings/DateText.h"
#include "foundation/text/TextFolding.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/SqlHelpers.h"
#include "library/db/WriteScope.h"
#include "library/migration/NewLibrarySetUp.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvelane::Data {

namespace {

using Platform::SqliteConnection;
using Platform::SqliteFunctionCall;
using Platform::SqliteStatement;

// Covers wider than this are shrunk on the way in.
constexpr unsigned kCoverLimit = 600;
constexpr float kCoverQuality = 0.8f;

// One copy: the older tables it reads (each must be a real table of the older file, never a
// view, whose SQL is outside data) and the statement that writes the new one. A core table
// that cannot be copied makes the whole import fail; any other is skipped with a log line.
struct TableCopy {
    const char* table;
    std::vector<const char*> sources;
    const char* sql;
    bool core;
};

const TableCopy kPreferences{"preferences", {"preferences"},
                             "INSERT INTO main.preferences (name, value) SELECT name, value FROM oldDb.preferences",
                             false};
const TableCopy kImages{"images", {"images"},
                        "INSERT INTO main.images (image_id, data) SELECT image_id, migrate_image_data(data) "
                        "FROM oldDb.images",
                        false};
const TableCopy kArtists{
    "artists",
    {"artists", "artists_favorites"},
    "INSERT INTO main.artists (artist_id, name, name_collated, sort_name, sort_binary_name, is_performer, "
    "is_composer, is_ensemble, source, favorite_date) "
    "SELECT oldDb.artists.artist_id, name, migrate_collated_string(name), sort_name, sort_binary_name, "
    "is_performer, is_composer, is_ensemble, 0, oldDb.artists_favorites.favorited_at "
    "FROM oldDb.artists LEFT OUTER JOIN oldDb.artists_favorites "
    "ON oldDb.artists.artist_id = oldDb.artists_favorites.artist_id",
    true};
const TableCopy kAlbums{
    "albums",
    {"albums", "albums_favorites"},
    "INSERT INTO main.albums (album_id, title, title_collated, sort_title, sort_binary_title, "
    "sort_binary_album_artists, is_album_artist_computed, upc, rating, itunes_rating, is_rating_computed, "
    "replaygain, replaygain_peak, loudness_dynamic_range, dynamic_range_dr, mqa, frontcover_image_id, "
    "leaflet_bookmark, parent_dev_or_strmid, parent_folder, is_album_computed, composer_id, is_image_computed, "
    "sample_rate, bitdepth, audio_channels, source, favorite_date) "
    "SELECT oldDb.albums.album_id, title, migrate_collated_string(title), sort_title, sort_binary_title, "
    "sort_binary_album_artists, is_album_artist_computed, upc, rating, itunes_rating, is_rating_computed, "
    "replaygain, replaygain_peak, loudness_dynamic_range, dynamic_range_dr, mqa, frontcover_image_id, "
    "leaflet_bookmark, parent_dev_uuid, parent_folder, is_album_computed, composer_id, is_image_computed, "
    "44100, 16, 2, 0, oldDb.albums_favorites.favorited_at "
    "FROM oldDb.albums LEFT OUTER JOIN oldDb.albums_favorites "
    "ON oldDb.albums.album_id = oldDb.albums_favorites.album_id",
    true};
const TableCopy kAlbumsArtists{"albums_artists", {"albums_artists"},
                               "INSERT INTO main.albums_artists (album_id, artist_id) SELECT album_id, artist_id "
                               "FROM oldDb.albums_artists",
                               false};
const TableCopy kPlaylists{
    "playlists",
    {"playlists"},
    "INSERT INTO main.playlists (playlist_id, title, type, viewtype, view_scroll_position, predicate, "
    "filter_browser, is_browser_expanded, parent_id) "
    "SELECT playlist_id, title, newPlaylistType(type), viewtype, view_scroll_position, predicate, "
    "filter_browser, is_browser_expanded, parent_id FROM oldDb.playlists",
    true};
const TableCopy kTracks{
    "tracks",
    {"tracks", "tracks_favorites"},
    "INSERT INTO main.tracks (track_id, title, title_collated, sort_title, sort_binary_title, sort_binary_artists, "
    "album_id, sort_binary_album, sort_binary_album_artists, genre, genre_collated, composer_id, "
    "sort_binary_composer, grouping, grouping_collated, soloist_id, conductor_id, ensemble_id, instrument, "
    "instrument_collated, period, period_collated, style, style_collated, isrc, rating, itunes_rating, "
    "is_rating_computed, start_frame, last_frame, length_frames, total_time_seconds, track_number, track_count, "
    "disc_number, disc_count, comment, release_date, year, added_date, modified_date, bitrate, sample_rate, "
    "bitdepth, audio_channels, mqa, bpm, play_count, last_played_date, skip_count, last_skip_date, replaygain, "
    "replaygain_peak, loudness_dynamic_range, dynamic_range_dr, itunes_persistent_id, location_bookmark, "
    "location_dev_or_strmid, location_rel_path, parent_folder, location_type, file_type, cue_sheet_bookmark, "
    "source, favorite_date) "
    "SELECT oldDb.tracks.track_id, title, migrate_collated_string(title), sort_title, sort_binary_title, "
    "sort_binary_artists, album_id, sort_binary_album, sort_binary_album_artists, genre, "
    "migrate_collated_string(genre), composer_id, sort_binary_composer, grouping, "
    "migrate_collated_string(grouping), soloist_id, conductor_id, ensemble_id, instrument, "
    "migrate_collated_string(instrument), period, migrate_collated_string(period), style, "
    "migrate_collated_string(style), isrc, rating, itunes_rating, is_rating_computed, start_frame, last_frame, "
    "length_frames, total_time_seconds, track_number, track_count, disc_number, disc_count, comment, "
    "release_date, year, added_date, modified_date, bitrate, sample_rate, bitdepth, audio_channels, mqa, bpm, "
    "play_count, last_played_date, skip_count, last_skip_date, replaygain, replaygain_peak, "
    "loudness_dynamic_range, dynamic_range_dr, itunes_persistent_id, location_bookmark, location_dev_uuid, "
    "location_rel_path, compute_parent_folder(location_rel_path), location_type, file_type, cue_sheet_bookmark, "
    "0, oldDb.tracks_favorites.favorited_at "
    "FROM oldDb.tracks LEFT OUTER JOIN oldDb.tracks_favorites "
    "ON oldDb.tracks.track_id = oldDb.tracks_favorites.track_id",
    true};
const TableCopy kTracksArtists{"tracks_artists", {"tracks_artists"},
                               "INSERT INTO main.tracks_artists (track_id, artist_id) SELECT track_id, artist_id "
                               "FROM oldDb.tracks_artists",
                               false};
const TableCopy kPlaylistsTracks{"playlists_tracks", {"playlists_tracks"},
                                 "INSERT INTO main.playlists_tracks (playlist_id, position, track_id) "
                                 "SELECT playlist_id, position, track_id FROM oldDb.playlists_tracks",
                                 false};
const TableCopy kTrashedTracks{
    "trashed_tracks",
    {"trashed_tracks"},
    "INSERT INTO main.trashed_tracks (track_id, title, album_title, artists_names, composer_name, genre, grouping, "
    "sample_rate, bitdepth, total_time_seconds, disc_number, track_number, itunes_persistent_id, "
    "location_bookmark, location_dev_uuid, location_rel_path, location_type, file_type, cue_sheet_bookmark) "
    "SELECT track_id, title, album_title, artists_names, composer_name, genre, grouping, sample_rate, bitdepth, "
    "total_time_seconds, disc_number, track_number, itunes_persistent_id, location_bookmark, location_dev_uuid, "
    "location_rel_path, location_type, file_type, cue_sheet_bookmark FROM oldDb.trashed_tracks",
    false};
const TableCopy kWatchedFolders{
    "watched_folders",
    {"watched_folders"},
    "INSERT INTO main.watched_folders (device_uuid, device_path, mount_point, relative_path, last_event_id, "
    "last_sync, location_bookmark, mount_point_bookmark) "
    "SELECT device_uuid, device_path, mount_point, relative_path, last_event_id, last_sync, location_bookmark, "
    "mount_point_bookmark FROM oldDb.watched_folders",
    false};
const TableCopy kLinkedFiles{"linked_files", {"linked_files"},
                             "INSERT INTO main.linked_files (album_id, filename, type, modified_date) "
                             "SELECT album_id, filename, type, modified_date FROM oldDb.linked_files",
                             false};

// The tracks' full-text rows, as the tracks' insert trigger writes each (source 0 only), for
// every track at once: written after the artists' links, each row takes its artists in the
// same write, where the triggers wrote it with the track and then again for each of its links.
const char* const kTracksFullText =
    "INSERT INTO tracks_fts(rowid, title, grouping, album, artists, composer, is_favorite) "
    "SELECT track_id, title, grouping, get_album_title(album_id), get_track_artists(track_id), "
    "get_artist_name(composer_id), favorite_date IS NOT NULL FROM tracks WHERE source = 0";
// The triggers that write those rows row by row during the two copies.
constexpr const char* kTracksFullTextTriggers[] = {"tracks_fts_insert", "tracks_artists_fts_insert"};

// Julian day of 1970-01-01T00:00Z, and the same in seconds.
constexpr double kJulianDayOfEpoch = 2440587.5;
constexpr double kJulianSecondsOfEpoch = 210866760000.0;

class Import {
public:
    Import(LibraryDatabase& database, const std::function<void(int)>& step)
        : m_database(database), m_connection(database.connection()), m_step(step)
    {
    }

    // False when a core table could not be copied, or the scope not kept.
    bool copyAll(std::string& problem)
    {
        WriteScope scope(m_database, "older_library");
        if (!scope.opened()) {
            problem = "cannot write the new library: " + scope.error();
            return false;
        }
        SqliteConnection& c = m_connection;
        SqlHelpers::runOnce(c, "DELETE FROM main.preferences");
        copy(kPreferences);
        setVersion();
        // Loads the older library's collation locale (or the system's) and brings the schema's
        // lesser items up to date; the start-up recomputes the sort keys, as the locale version
        // is dropped.
        m_database.checkSchemaVersion();
        auto drop = SqliteStatement::tryPrepare(c, "DELETE FROM PREFERENCES WHERE name = ?");
        if (drop) drop->bindText(1, "database_locale_version").stepResult();
        report(2);

        c.registerFunction("migrate_image_data", 1, &migrateImageData);
        copy(kImages);
        report(3);
        c.removeFunction("migrate_image_data", 1);
        c.registerFunction("migrate_collated_string", 1, &migrateCollatedString);
        bool complete = copy(kArtists);
        report(4);
        complete = complete && copy(kAlbums);
        report(5);
        complete = complete && copy(kAlbumsArtists);
        report(6);
        c.registerFunction("newPlaylistType", 1,
                           [](SqliteFunctionCall& call) { call.resultInt64(playlistTypeOfOlderType(call.int64(0))); });
        complete = complete && copy(kPlaylists) && breakPlaylistCycles();
        c.removeFunction("newPlaylistType", 1);
        report(7);
        c.registerFunction("compute_parent_folder", 1, &computeParentFolder);
        const bool fullTextOnce = complete && setAsideTracksFullTextTriggers();
        complete = complete && copy(kTracks);
        report(8);
        c.removeFunction("compute_parent_folder", 1);
        complete = complete && copy(kTracksArtists);
        if (fullTextOnce) complete = restoreTracksFullTextTriggers(complete) && complete;
        report(9);
        complete = complete && copy(kPlaylistsTracks);
        report(10);
        complete = complete && copy(kTrashedTracks);
        complete = complete && copy(kWatchedFolders);
        report(11);
        complete = complete && copy(kLinkedFiles);
        report(12);
        complete = complete && recomputeAlbums();
        report(13);
        c.removeFunction("migrate_collated_string", 1);
        if (!complete) {
            problem = m_problem;
            return false;
        }
        // Kept with the rows: a start cut short after this commit does not take the older
        // library over again, and one cut before it finds the take-over still owed.
        if (!writeNewLibrarySetUp(c, NewLibrarySetUp::TookOver)) {
            problem = "cannot write the new library: " + c.errorMessage();
            return false;
        }
        if (!scope.commit()) {
            problem = "cannot write the new library: " + scope.error();
            return false;
        }
        return true;
    }

private:
    void report(int number)
    {
        if (m_step) m_step(number);
    }

    void setVersion()
    {
        auto s = SqliteStatement::tryPrepare(m_connection, "INSERT OR REPLACE INTO PREFERENCES (name, value) VALUES (?,?)");
        if (s) s->bindText(1, "database_version").bindInt64(2, LibraryDatabase::currentSchemaVersion).stepResult();
    }

    bool isOlderTable(const char* name)
    {
        auto s = SqliteStatement::tryPrepare(m_connection, "SELECT type FROM oldDb.sqlite_master WHERE name = ?");
        if (!s) return false;
        s->bindText(1, name);
        return s->stepResult() == Platform::SqliteCode::Row && s->columnText(0) == "table";
    }

    // Takes the tracks' full-text insert triggers out of the file for the copies of the tracks
    // and their artists' links, keeping their statements as the file stored them. False, with
    // the triggers as they were, when the file does not hold both or one could not be dropped:
    // the copies then write the rows through them.
    bool setAsideTracksFullTextTriggers()
    {
        std::vector<std::string> found;
        for (const char* name : kTracksFullTextTriggers) {
            auto s = SqliteStatement::tryPrepare(m_connection,
                                                 "SELECT sql FROM main.sqlite_master WHERE type = 'trigger' AND name = ?");
            if (!s || s->bindText(1, name).stepResult() != Platform::SqliteCode::Row) return false;
            found.push_back(s->columnText(0));
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (SqlHelpers::runOnce(m_connection, std::string("DROP TRIGGER ") + kTracksFullTextTriggers[i]) ==
                Platform::SqliteCode::Done) {
                m_setAsideTriggers.push_back(found[i]);
                continue;
            }
            restoreTracksFullTextTriggers(false);
            return false;
        }
        return true;
    }

    // With `copied`, writes the tracks' full-text rows; then puts the triggers back. False when
    // either failed, which fails the take-over: its transaction is not kept.
    bool restoreTracksFullTextTriggers(bool copied)
    {
        bool ok = true;
        if (copied && SqlHelpers::runOnce(m_connection, kTracksFullText) != Platform::SqliteCode::Done) {
            m_problem = "its tracks cannot be indexed for search (" + m_connection.errorMessage() + ")";
            ok = false;
        }
        for (const std::string& sql : std::exchange(m_setAsideTriggers, {})) {
            if (SqlHelpers::runOnce(m_connection, sql) == Platform::SqliteCode::Done) continue;
            if (ok) m_problem = "its tracks cannot be indexed for search (" + m_connection.errorMessage() + ")";
            ok = false;
        }
        return ok;
    }

    // One copy statement; a failed statement undoes its own rows. False only for a core table
    // (or once the transaction itself was lost).
    bool copy(const TableCopy& copy)
    {
        std::string why;
        for (const char* source : copy.sources)
            if (why.empty() && !isOlderTable(source)) why = std::string("no table ") + source;
        if (why.empty()) {
            auto statement = SqliteStatement::tryPrepare(m_connection, copy.sql);
            if (!statement)
                why = m_connection.errorMessage();
            else if (statement->stepResult() != Platform::SqliteCode::Done)
                why = m_connection.errorMessage();
        }
        if (why.empty()) return true;
        if (copy.core || !m_connection.inTransaction()) {
            m_problem = std::string("its ") + copy.table + " cannot be read (" + why + ")";
            return false;
        }
        logMessage(std::string("Older library: ") + copy.table + " left out (" + why + ")", Util::LogWarning);
        return true;
    }

    // The parents come from outside data: a chain that leads back to itself would make every
    // walk up or down the playlist tree loop for ever. The link that closes a loop is dropped.
    bool breakPlaylistCycles()
    {
        std::map<std::int64_t, std::int64_t> parents;
        SqliteStatement all(m_connection, "SELECT playlist_id, parent_id FROM playlists WHERE parent_id IS NOT NULL");
        while (all.step()) parents[all.columnInt64(0)] = all.columnInt64(1);
        std::set<std::int64_t> acyclic;
        SqliteStatement drop(m_connection, "UPDATE playlists SET parent_id = NULL WHERE playlist_id = ?",
                             SqliteStatement::Lifetime::Persistent);
        for (const auto& entry : parents) {
            std::set<std::int64_t> path;
            std::int64_t current = entry.first;
            for (auto up = parents.find(current); up != parents.end() && !acyclic.count(current);
                 up = parents.find(current)) {
                path.insert(current);
                if (path.count(up->second)) {
                    drop.reset();
                    if (drop.bindInt64(1, current).stepResult() != Platform::SqliteCode::Done) {
                        m_problem = "its playlists cannot be put in order (" + m_connection.errorMessage() + ")";
                        return false;
                    }
                    logMessage("Older library: playlist " + std::to_string(current) +
                                   " was inside a folder inside itself; it is put at the top",
                               Util::LogWarning);
                    parents.erase(up);
                    break;
                }
                current = up->second;
            }
            acyclic.insert(path.begin(), path.end());
        }
        return true;
    }

    // What an album takes from its tracks: the best format and the latest date.
    struct AlbumFormat {
        std::uint32_t rate = 0, depth = 0, channels = 1;
        // Seconds since 1970: only a later date replaces it, so an album whose tracks are
        // dated at or before 1970-01-01 keeps no date, as the older edition showed none.
        std::int64_t latest = 0;
        bool yearOnly = false;
    };

    // The tracks are read once: the new library has no index on their album yet, so a query
    // per album would read every track for every album. In the tracks' order, so that of two
    // equally dated tracks the first one decides.
    bool recomputeAlbums()
    {
        std::unordered_map<std::int64_t, AlbumFormat> formats;
        SqliteStatement tracks(m_connection, "SELECT album_id, sample_rate, bitdepth, audio_channels, release_date, "
                                             "year FROM tracks WHERE album_id IS NOT NULL ORDER BY track_id");
        while (tracks.step()) {
            AlbumFormat& album = formats[tracks.columnInt64(0)];
            const auto rowRate = static_cast<std::uint32_t>(tracks.columnInt64(1));
            const auto rowDepth = static_cast<std::uint32_t>(tracks.columnInt64(2));
            if (rowRate > album.rate || (rowRate == album.rate && rowDepth > album.depth)) {
                album.rate = rowRate;
                album.depth = rowDepth;
            }
            album.channels = std::max(album.channels, static_cast<std::uint32_t>(tracks.columnInt64(3)));
            std::optional<std::int64_t> date;
            bool rowYearOnly = false;
            if (!tracks.columnIsNull(4)) {
                date = static_cast<std::int64_t>(tracks.columnDouble(4) * 86400.0 - kJulianSecondsOfEpoch);
            } else if (!tracks.columnIsNull(5)) {
                std::tm first{};
                first.tm_year = static_cast<int>(tracks.columnInt64(5)) - 1900;
                first.tm_mday = 1;
                date = Util::epochFromDate(first);
                rowYearOnly = true;
            }
            // Equal dates keep the first track's kind of date.
            if (date && *date > album.latest) {
                album.latest = *date;
                album.yearOnly = rowYearOnly;
            }
        }
        std::vector<std::int64_t> ids;
        SqliteStatement all(m_connection, "SELECT album_id FROM albums");
        while (all.step()) ids.push_back(all.columnInt64(0));
        SqliteStatement update(m_connection,
                               "UPDATE albums SET sample_rate = ?, bitdepth = ?, audio_channels = ?, "
                               "release_date = ?, is_reldate_year_only = ? WHERE album_id = ?",
                               SqliteStatement::Lifetime::Persistent);
        for (std::int64_t id : ids) {
            const auto found = formats.find(id);
            static const AlbumFormat kNoFormat{};
            const AlbumFormat& album = found == formats.end() ? kNoFormat : found->second;
            update.reset();
            update.bindInt64(1, album.rate).bindInt64(2, album.depth).bindInt64(3, album.channels);
            if (album.latest > 0)
                update.bindDouble(4, static_cast<double>(album.latest) / 86400.0 + kJulianDayOfEpoch);
            else
                update.bindNull(4);
            update.bindInt64(5, album.yearOnly ? 1 : 0).bindInt64(6, id);
            if (update.stepResult() != Platform::SqliteCode::Done) {
                m_problem = "its albums cannot be updated (" + m_connection.errorMessage() + ")";
                return false;
            }
        }
        return true;
    }

    static void migrateImageData(SqliteFunctionCall& call)
    {
        const std::string_view bytes = call.isNull(0) ? std::string_view() : call.blob(0);
        if (bytes.empty()) return call.resultBlob(std::string_view());
        Util::ImageBytes data(bytes.begin(), bytes.end());
        // A picture the decoder refuses keeps its bytes, as it came.
        Util::scaleImageData(data, kCoverLimit, kCoverQuality);
        call.resultBlob(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }

    // The collated columns hold text, as the library's own writes store them: a blob would
    // never equal a bound text nor match a LIKE search.
    static void migrateCollatedString(SqliteFunctionCall& call)
    {
        const std::string_view text = call.isNull(0) ? std::string_view() : call.text(0);
        call.resultText(text.empty() ? std::string() : Util::removeDiacritics(text));
    }

    static void computeParentFolder(SqliteFunctionCall& call)
    {
        std::string_view path = call.isNull(0) ? std::string_view() : call.text(0);
        path = path.substr(0, path.find('\0'));
        call.resultText(path.empty() ? std::string() : albumFolderOfPath(path));
    }

    LibraryDatabase& m_database;
    SqliteConnection& m_connection;
    const std::function<void(int)>& m_step;
    std::string m_problem;
    // The statements of the triggers taken out of the file, as it stored them.
    std::vector<std::string> m_setAsideTriggers;
};

}  // namespace

int playlistTypeOfOlderType(std::int64_t olderType)
{
    static constexpr int kNewTypes[] = {14, 1, 2, 15, 16, 17, 3, 4, 0, 0, 11, 12, 13};
    if (olderType < 1 || olderType > 13) return 0;
    return kNewTypes[olderType - 1];
}

std::string readOnlyDatabaseUri(const std::string& path)
{
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec) absolute = path;
    std::string uri = "file:";
    for (unsigned char ch : absolute) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~';
        if (plain) {
            uri += static_cast<char>(ch);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", ch);
            uri += escaped;
        }
    }
    return uri + "?mode=ro";
}

OlderSqliteImport importOlderSqliteLibrary(LibraryDatabase& database, const std::string& olderPath,
                                           const std::function<void(int)>& step)
{
    SqliteConnection& c = database.connection();
    OlderSqliteImport result;
    // What the older file holds, damaged or not a database at all, says nothing of the library.
    struct OtherFile {
        SqliteConnection& c;
        explicit OtherFile(SqliteConnection& connection) : c(connection) { c.beginOtherFile(); }
        ~OtherFile() { c.endOtherFile(); }
    } otherFile(c);
    {
        auto attach = SqliteStatement::tryPrepare(c, "ATTACH ? AS oldDb");
        if (!attach || attach->bindText(1, readOnlyDatabaseUri(olderPath)).stepResult() != Platform::SqliteCode::Done) {
            result.problem = "cannot open it (" + c.errorMessage() + ")";
            logMessage("Older library " + olderPath + " not taken over: " + result.problem, Util::LogError);
            return result;
        }
    }
    if (step) step(1);
    Import import(database, step);
    std::string problem;
    result.imported = import.copyAll(problem);
    SqlHelpers::runOnce(c, "DETACH oldDb");
    if (!result.imported) {
        result.problem = problem;
        // The scope was rolled back: the new library's own locale and collators again.
        database.checkSchemaVersion();
        logMessage("Older library " + olderPath + " not taken over: " + problem, Util::LogError);
    }
    return result;
}

}  // namespace Corvelane::Data
