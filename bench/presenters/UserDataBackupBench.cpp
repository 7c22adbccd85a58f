// SPDX-License-Identifier: GPL-3.0-or-later
// The user-data backup of a library of 100,000 tracks (10,000 favourite tracks, 2,000
// favourite albums, 500 artists with 200 kB pictures) beside RapidJSON writing the same
// document from records read beforehand (target: at most 1.5 times its time), and the restore
// of that document into the library beside the same matching SELECTs and UPDATEs prepared
// once (target: at most 1.5 times). Both sides run in turns; medians and ratios are printed.

#include "bench/library/LibraryBench.h"
#include "foundation/util/Base64.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/settings/UserDataBackup.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Corvelane;
using Platform::SqliteStatement;

// 100,000 tracks over 2,000 albums make 50 tracks an album; one track in ten becomes a favourite.
constexpr int kTracks = 100000;
constexpr int kAlbums = 2000;
constexpr int kArtists = 500;
// 204,800 bytes a picture, which Base64 turns into 273,068 characters. Over 500 artists that is
// about 136 million characters, so pictures make up most of the document.
constexpr int kPictureBytes = 200 * 1024;

// Track 2001 gives music/1/2001.flac. The part before the last slash has to equal the
// parent_folder stored with the track, because restorePreparedMatches cuts the folder out of this
// path to find the row.
std::string backupBenchPath(int track)
{
    return "music/" + std::to_string(track % kAlbums) + "/" + std::to_string(track) + ".flac";
}

// Fills a library on disk, then writes its backup document once. The constructor's order matters:
// the folder exists before the database file, the rows are committed before the backup is written,
// and the document then serves as the restore's input.
struct BackupBenchLibrary {
    BackupBenchLibrary()
    {
        std::filesystem::create_directories(folder);
        db = Bench::newBenchLibrary((folder / "library.sqlite").string());
        // A fixed seed, so the picture bytes are the same in each run.
        std::mt19937 random(7);
        db->runSync([&] {
            auto& c = db->connection();
            // One transaction for the whole filling; without it SQLite would commit after each of
            // more than 100,000 inserts.
            c.exec("BEGIN");
            SqliteStatement image(c, "INSERT INTO images (data, isDataUrl) VALUES (?, 0)");
            // The favourite dates are Julian days. Adding i / 1000 of a day sets neighbours 86.4
            // seconds apart, so sorting by date has no ties.
            SqliteStatement artist(c, "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source, "
                                      "image_id, favorite_date) VALUES (?, ?, ?, ?, 0, ?, 2460000.5 + ?)");
            std::string bytes(kPictureBytes, '\0');
            for (int i = 0; i < kArtists; ++i) {
                // Fills the whole buffer anew, so no two artists share a picture and the bytes
                // cover the full range, zeros included. That is why they are bound as a blob.
                for (auto& b : bytes) b = static_cast<char>(random());
                image.bindBlob(1, bytes);
                image.run();
                image.reset();
                const std::string name = "Artist " + std::to_string(i);
                artist.bindText(1, name).bindText(2, name).bindText(3, name).bindBlob(4, name);
                // lastInsertRowid is still the image inserted just above. It has to be read before
                // artist.run(), which replaces it with the artist's own id.
                artist.bindInt64(5, c.lastInsertRowid()).bindDouble(6, i / 1000.0);
                artist.run();
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so each insert ends with a reset.
                artist.reset();
            }
            SqliteStatement album(c, "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, "
                                     "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, favorite_date) "
                                     "VALUES (?, ?, ?, ?, 'VOL', ?, 44100, 16, 0, 2460000.5 + ?)");
            SqliteStatement albumArtist(c, "INSERT INTO albums_artists (album_id, artist_id) VALUES (?, ?)");
            for (int i = 0; i < kAlbums; ++i) {
                const std::string title = "Album " + std::to_string(i);
                album.bindText(1, title).bindText(2, title).bindText(3, title).bindBlob(4, title);
                album.bindText(5, "music/" + std::to_string(i)).bindDouble(6, i / 1000.0);
                album.run();
                album.reset();
                // Counts on the artists having ids 1 to 500 in the order of insertion, as they do
                // in a table that began empty. Albums 0, 500, 1000 and 1500 go to artist 1, four
                // albums to each artist.
                albumArtist.bindInt64(1, c.lastInsertRowid()).bindInt64(2, 1 + i % kArtists);
                albumArtist.run();
                albumArtist.reset();
            }
            SqliteStatement track(
                c, "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, "
                   "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                   "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type, favorite_date) VALUES "
                   "(?, ?, ?, ?, ?, 1000, 1000, ?, 0, 1411, 44100, 16, 'VOL', ?, ?, 0, 'flac', ?)");
            for (int i = 0; i < kTracks; ++i) {
                const std::string title = "Title " + std::to_string(i);
                track.bindText(1, title).bindText(2, title).bindText(3, title).bindBlob(4, title);
                // The third of a second has no exact binary form, so durations carry a full
                // fraction through the JSON. The hand-written restore compares them with ==, which
                // makes the digits matter.
                track.bindInt64(5, 1 + i % kAlbums).bindDouble(6, 100.0 + i % 300 + 1.0 / 3.0);
                track.bindText(7, backupBenchPath(i)).bindText(8, "music/" + std::to_string(i % kAlbums));
                // Tracks 0, 10, 20 and so on get a date, 8.64 seconds after the one before: 10,000
                // in all.
                if (i % 10 == 0)
                    track.bindDouble(9, 2460000.5 + i / 100000.0);
                else
                    track.bindNull(9);
                track.run();
                track.reset();
            }
            c.exec("COMMIT");
            // Has to follow the COMMIT, since SQLite does not change this setting inside a
            // transaction. From here on writes no longer wait for the disk, so the restore timings
            // show matching and updating more than syncing.
            c.exec("PRAGMA synchronous = OFF");
        });
        db->stopChangeTracking();
        playlists = std::make_unique<Data::PlaylistBackup>(*db, nullptr);
        // Written once here, outside any timing, and parsed later by the restore bench.
        document = Settings::writeUserDataBackup(*db, *playlists);
    }
    ~BackupBenchLibrary()
    {
        // playlists was built on *db, so it goes first; the folder is removed only after the
        // database has closed its file.
        playlists.reset();
        db->close();
        std::filesystem::remove_all(folder);
    }

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "cvl-bench-user-data-backup";
    std::unique_ptr<Data::LibraryDatabase> db;
    std::unique_ptr<Data::PlaylistBackup> playlists;
    std::string document;
};

// Built on the first call and kept until the program ends, so both benches use one library and the
// costly filling happens once, before either starts a clock.
BackupBenchLibrary& backupBenchLibrary()
{
    static BackupBenchLibrary library;
    return library;
}

// What the raw writer gets handed: the rows the backup reads, all in memory already.
struct PreparedBackup {
    // The image bytes are kept raw. Encoding them is left to writePreparedBackup, so the raw
    // side's time includes Base64.
    struct Picture {
        std::string name;
        std::int64_t imageId;
        std::string bytes;
    };
    // The dates in these records are seconds since 1970, converted while reading, so the writer
    // has no arithmetic left to do.
    struct Album {
        std::string title, artists, folder;
        double date;
    };
    struct Artist {
        std::string name;
        double date;
    };
    struct Track {
        std::string title, path;
        double date, duration;
    };
    std::vector<Picture> pictures;
    std::vector<Album> albums;
    std::vector<Artist> artists;
    std::vector<Track> tracks;
};

// Runs the four SELECTs on the database thread and copies the results out, so that the raw side
// later needs no database. Called before the timed rounds.
PreparedBackup prepareBackupRecords(Data::LibraryDatabase& db)
{
    PreparedBackup records;
    db.runSync([&] {
        auto& c = db.connection();
        // The inner join leaves out artists without a picture.
        SqliteStatement pictures(c, "SELECT artists.name, images.image_id, images.data FROM artists JOIN images USING "
                                    "(image_id) WHERE artists.source = 0");
        while (pictures.step()) {
            const std::string blob = pictures.columnBlob(2);
            records.pictures.push_back({pictures.columnText(0), pictures.columnInt64(1), blob});
        }
        SqliteStatement albums(c, "SELECT title, get_album_artists(album_id), parent_folder, favorite_date FROM albums "
                                  "WHERE favorite_date IS NOT NULL AND source != 1 ORDER BY favorite_date");
        // Turns Julian days into Unix seconds: 210,866,760,000 is 2440587.5 days, the Julian date
        // of the start of 1970, times 86,400. A date of 2460000.5 is 19,413 days later and gives
        // 1,677,283,200.
        while (albums.step())
            records.albums.push_back({albums.columnText(0), albums.columnText(1), albums.columnText(2),
                                      albums.columnDouble(3) * 86400 - 210866760000.0});
        SqliteStatement artists(c, "SELECT name, favorite_date FROM artists WHERE favorite_date IS NOT NULL AND "
                                   "source != 1 ORDER BY favorite_date");
        while (artists.step())
            records.artists.push_back({artists.columnText(0), artists.columnDouble(1) * 86400 - 210866760000.0});
        SqliteStatement tracks(c, "SELECT title, location_rel_path, favorite_date, total_time_seconds FROM tracks "
                                  "WHERE favorite_date IS NOT NULL AND source != 1 ORDER BY favorite_date");
        // Columns follow the SELECT, not the struct: the date is column 2 and the duration column
        // 3, which is also the order of the Track fields after title and path.
        while (tracks.step())
            records.tracks.push_back({tracks.columnText(0), tracks.columnText(1),
                                      tracks.columnDouble(2) * 86400 - 210866760000.0, tracks.columnDouble(3)});
    });
    return records;
}

// The keys and nesting are written out by hand and have to follow the backup's own layout, or the
// two sides would no longer do comparable work. The byte counts printed by the bench show when the
// documents drift apart.
std::string writePreparedBackup(const PreparedBackup& records)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("artistsPictures");
    writer.StartArray();
    for (const auto& picture : records.pictures) {
        writer.StartObject();
        writer.Key("name");
        writer.String(picture.name.c_str());
        writer.Key("picture");
        writer.StartObject();
        writer.Key("image_id");
        writer.Int64(picture.imageId);
        writer.Key("isDataUrl");
        writer.Bool(false);
        writer.Key("imageData");
        const std::string base64 = Audio::base64Encode(picture.bytes);
        // Passing the length spares RapidJSON a search for the terminator through some 273,000
        // characters.
        writer.String(base64.c_str(), static_cast<rapidjson::SizeType>(base64.size()));
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("favorites");
    writer.StartObject();
    writer.Key("albums");
    writer.StartArray();
    for (const auto& album : records.albums) {
        writer.StartObject();
        writer.Key("title");
        writer.String(album.title.c_str());
        writer.Key("favoritedAt");
        writer.Double(album.date);
        writer.Key("artists");
        writer.String(album.artists.c_str());
        writer.Key("parentDeviceUuid");
        // Written as a constant because the library stores this one device for all its albums and
        // tracks; the records don't carry it.
        writer.String("VOL");
        writer.Key("parentFolder");
        writer.String(album.folder.c_str());
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("artists");
    writer.StartArray();
    for (const auto& artist : records.artists) {
        writer.StartObject();
        writer.Key("name");
        writer.String(artist.name.c_str());
        writer.Key("favoritedAt");
        writer.Double(artist.date);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("tracks");
    writer.StartArray();
    for (const auto& track : records.tracks) {
        writer.StartObject();
        writer.Key("title");
        writer.String(track.title.c_str());
        writer.Key("favoritedAt");
        writer.Double(track.date);
        writer.Key("duration");
        writer.Double(track.duration);
        writer.Key("deviceUuid");
        writer.String("VOL");
        writer.Key("relPath");
        writer.String(track.path.c_str());
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    writer.Key("playlists");
    // The bench library is given no playlists, so the array is empty.
    writer.StartArray();
    writer.EndArray();
    writer.EndObject();
    // Copies the finished text into a string, so this last copy is part of the raw side's time.
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Our side reads the library and writes the document; the raw side only writes it from records
// already in memory. The ratio therefore includes what our reading costs.
void BM_UserDataBackupBesideRapidJson(benchmark::State& state)
{
    auto& library = backupBenchLibrary();
    const PreparedBackup records = prepareBackupRecords(*library.db);
    Bench::Interleaved times;
    std::size_t ourBytes = 0, rawBytes = 0;
    for (auto _ : state)
        times.run(
            3,
            [&] {
                const auto start = Bench::Clock::now();
                // Keeping the size uses the result, and the string itself is freed before the
                // clock is read.
                ourBytes = Settings::writeUserDataBackup(*library.db, *library.playlists).size();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                rawBytes = writePreparedBackup(records).size();
                return Bench::secondsSince(start);
            });
    // Has to come before the printf below, which reads ours_ms, raw_ms and ratio back from the
    // counters; asking for a counter that is not there would add one with the value 0.
    times.report(state);
    state.counters["bytes"] = static_cast<double>(ourBytes);
    std::printf("backup: ours %.0f ms (%zu bytes), RapidJSON from records %.0f ms (%zu bytes), ratio %.2f\n",
                state.counters["ours_ms"].value, ourBytes, state.counters["raw_ms"].value, rawBytes,
                state.counters["ratio"].value);
}

// The matching the restore does, written once by hand: one prepared statement per lookup and
// per update, all on the database thread.
void restorePreparedMatches(Data::LibraryDatabase& db, const rapidjson::Document& document)
{
    // One call for the whole restore, so the raw side pays for a single hand-over to the database
    // thread.
    db.runSync([&] {
        auto& c = db.connection();
        c.exec("BEGIN");
        // Serves both the pictures and the favourite artists further down. Names match regardless
        // of ASCII case, and among duplicates the lowest id wins.
        SqliteStatement artist(c, "SELECT artist_id, image_id FROM artists WHERE source = 0 AND name = ? COLLATE "
                                  "NOCASE ORDER BY artist_id LIMIT 1");
        SqliteStatement image(c, "UPDATE images SET data = ?, isDataUrl = 0 WHERE image_id = ?");
        for (const auto& entry : document["artistsPictures"].GetArray()) {
            artist.bindText(1, entry["name"].GetString());
            // An artist that is not found, or has no image row to overwrite, is passed over
            // without decoding its picture.
            if (artist.step() && !artist.columnIsNull(1)) {
                const std::string bytes = Audio::base64Decode(entry["picture"]["imageData"].GetString());
                image.bindBlob(1, bytes).bindInt64(2, artist.columnInt64(1));
                image.run();
                image.reset();
            }
            // Needed on a hit as well as a miss: after a hit the statement still stands on its row
            // and could not be bound again.
            artist.reset();
        }
        const auto& favorites = document["favorites"];
        // Finds albums through their tracks' device and folder rather than the album's own folder
        // column. GROUP BY brings the 50 tracks of an album down to one row.
        SqliteStatement album(c, "SELECT album.album_id, album.title, get_album_artists(album.album_id) FROM albums "
                                 "album JOIN tracks ON tracks.album_id = album.album_id WHERE album.source = 0 AND "
                                 "tracks.location_dev_or_strmid = ? AND tracks.parent_folder = ? GROUP BY "
                                 "album.album_id ORDER BY tracks.sort_binary_album");
        SqliteStatement albumDate(c, "UPDATE albums SET favorite_date = ? WHERE album_id = ?");
        for (const auto& entry : favorites["albums"].GetArray()) {
            album.bindText(1, entry["parentDeviceUuid"].GetString()).bindText(2, entry["parentFolder"].GetString());
            // A folder can hold several albums, so title and artists decide, compared exactly; the
            // first match is dated and the rest are left unread.
            while (album.step())
                if (album.columnText(1) == entry["title"].GetString() &&
                    album.columnText(2) == entry["artists"].GetString()) {
                    // The inverse of the conversion in prepareBackupRecords: 1,677,283,200 /
                    // 86,400 is 19,413, and adding 2440587.5 gives 2460000.5 again.
                    albumDate.bindDouble(1, entry["favoritedAt"].GetDouble() / 86400 + 2440587.5)
                        .bindInt64(2, album.columnInt64(0));
                    albumDate.run();
                    albumDate.reset();
                    break;
                }
            // The break above leaves the SELECT in the middle of its rows; the reset ends it
            // before the next entry is bound.
            album.reset();
        }
        SqliteStatement artistDate(c, "UPDATE artists SET favorite_date = ? WHERE artist_id = ?");
        for (const auto& entry : favorites["artists"].GetArray()) {
            artist.bindText(1, entry["name"].GetString());
            // Unlike the picture pass, this needs only the artist itself, so one without an image
            // still gets its date.
            if (artist.step()) {
                artistDate.bindDouble(1, entry["favoritedAt"].GetDouble() / 86400 + 2440587.5)
                    .bindInt64(2, artist.columnInt64(0));
                artistDate.run();
                artistDate.reset();
            }
            artist.reset();
        }
        // The folder and the full path are both compared, so the two bound values have to agree:
        // music/1/2001.flac is looked up together with music/1.
        SqliteStatement track(c, "SELECT track_id, total_time_seconds FROM tracks WHERE source = 0 AND "
                                 "location_dev_or_strmid = ? AND parent_folder = ? AND location_rel_path = ?");
        SqliteStatement trackDate(c, "UPDATE tracks SET favorite_date = ? WHERE track_id = ?");
        for (const auto& entry : favorites["tracks"].GetArray()) {
            const std::string path = entry["relPath"].GetString();
            track.bindText(1, entry["deviceUuid"].GetString())
                .bindText(2, path.substr(0, path.rfind('/')))
                .bindText(3, path);
            // The path alone does not settle it, since several rows may share one file. The
            // duration picks the row, with no tolerance, and the first equal one is dated.
            while (track.step())
                if (track.columnDouble(1) == entry["duration"].GetDouble()) {
                    trackDate.bindDouble(1, entry["favoritedAt"].GetDouble() / 86400 + 2440587.5)
                        .bindInt64(2, track.columnInt64(0));
                    trackDate.run();
                    trackDate.reset();
                    break;
                }
            track.reset();
        }
        // Pictures and dates are committed together, so the raw side pays for one commit.
        c.exec("COMMIT");
    });
}

// Both sides write into the same library in turns, from a document taken from that library, so
// each round finds the same rows to match and overwrites them with what they came from.
void BM_UserDataRestoreBesidePreparedSelects(benchmark::State& state)
{
    auto& library = backupBenchLibrary();
    rapidjson::Document document;
    // Parsed once before the rounds, so neither side's time includes parsing the large document.
    Settings::parseUserDataBackup(library.document, document);
    Bench::Interleaved times;
    std::size_t missed = 0;
    for (auto _ : state)
        times.run(
            3,
            [&] {
                const auto start = Bench::Clock::now();
                // New in each round, so the missed lists hold the misses of one restore and don't
                // add up.
                Settings::RestoreState restored;
                Settings::restoreUserDataDocument(*library.db, *library.playlists, document, restored,
                                                  std::make_shared<std::atomic<bool>>(false), {});
                // Overwritten in each round: the number reported is that of the last one. It shows
                // whether the restore found its rows, without which its time would mean little.
                missed = restored.missedAlbums.size() + restored.missedTracks.size() +
                         restored.missedArtists.size() + restored.missedArtistPictures.size();
                return Bench::secondsSince(start);
            },
            [&] {
                const auto start = Bench::Clock::now();
                restorePreparedMatches(*library.db, document);
                return Bench::secondsSince(start);
            });
    times.report(state);
    state.counters["missed"] = static_cast<double>(missed);
    std::printf("restore: ours %.0f ms, prepared SELECTs %.0f ms, ratio %.2f, %zu not found\n",
                state.counters["ours_ms"].value, state.counters["raw_ms"].value, state.counters["ratio"].value,
                missed);
}

}  // namespace

// One iteration already holds the rounds of both sides, so the framework's own time is their sum.
// The figures to read are the counters and the printed line.
BENCHMARK(BM_UserDataBackupBesideRapidJson)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_UserDataRestoreBesidePreparedSelects)->Iterations(1)->Unit(benchmark::kSecond);
