// SPDX-License-Identifier: GPL-3.0-or-later
// Integrity check, VACUUM, orphan and streaming-track removal, and sort-key recomputation.

#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/sqlite/SqliteFunctionCall.h"

#include <atomic>
#include <functional>
#include <map>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace TestFile_library_db_MaintenanceTest {

using namespace Corvelane::Testing;
using Corvelane::Data::LibraryDatabase;

namespace {

void pump()
{
    Corvelane::Dispatch::MainQueue::instance().runPending();
}

// A library at `path` of 1,200 tracks, all with a key no collator makes, whose locale changed:
// opened for the start's pass to recompute every key; null when it did not open so.
std::unique_ptr<LibraryDatabase> openWithOutdatedTrackKeys(const std::string& path)
{
    {
        auto db = makeNewLibrary(path);
        execSql(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                     "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, "
                     "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
                     "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) SELECT "
                     "'Track ' || i, '', CASE i % 3 WHEN 0 THEN 'öst ' WHEN 1 THEN 'zulu ' ELSE 'Äpple ' END || i, "
                     "X'00', 1000, 1000, 1.0, 0, 1411, 44100, 16, 'dev', i || '.flac', '', 0, 'flac' FROM n");
        if (!db->setDatabaseLocale("sv_SE")) return nullptr;
    }
    auto db = std::make_unique<LibraryDatabase>(path);
    if (db->checkSchemaVersion() != 0) return nullptr;
    db->ensureSqlFunctions();
    return db;
}

// The pass reports its end with a last "not running" report on the main queue.
template <class Reports>
void waitForPassEnd(const Reports& reports)
{
    Corvelane::Dispatch::MainQueue::instance().runUntil(
        [&] { return !reports.empty() && !std::get<0>(reports.back()); }, std::chrono::minutes(2));
}

std::string s(std::int64_t value)
{
    return std::to_string(value);
}

std::string names(LibraryDatabase& db, const std::string& table, const std::string& column)
{
    return queryText(db, "SELECT group_concat(" + column + ", ',') FROM (SELECT " + column + " FROM " + table +
                             " ORDER BY 1)");
}

}  // namespace

// Albums kept and not, artists in every role and none, images used and not.
void fillOrphanFixture(LibraryDatabase& db)
{
    execSql(db, "INSERT INTO images (image_id, data) VALUES (1, x'01'), (2, x'02'), (3, x'03'), (4, x'04')");
    auto kept = insertAlbum(db, "Kept");
    auto empty = insertAlbum(db, "Empty");
    auto track = insertTrack(db, "Track", kept);
    std::map<std::string, std::int64_t> a;
    for (const char* name : {"Linked", "OnEmptyAlbum", "Conductor", "Soloist", "Ensemble", "AlbumComposer",
                             "Favourite", "Unused", "Composer"})
        a[name] = insertArtist(db, name);
    linkTrackArtist(db, track, a["Linked"]);
    linkAlbumArtist(db, empty, a["OnEmptyAlbum"]);
    execSql(db, "UPDATE tracks SET conductor_id = " + s(a["Conductor"]) + ", soloist_id = " + s(a["Soloist"]) +
                    ", ensemble_id = " + s(a["Ensemble"]) + ", composer_id = " + s(a["Composer"]));
    execSql(db, "UPDATE albums SET composer_id = " + s(a["AlbumComposer"]) + ", frontcover_image_id = 1 WHERE "
                "album_id = " + s(kept));
    execSql(db, "UPDATE albums SET frontcover_image_id = 2 WHERE album_id = " + s(empty));
    execSql(db, "UPDATE artists SET favorite_date = 2460000.5 WHERE name = 'Favourite'");
    execSql(db, "INSERT INTO playlists (title, image_id) VALUES ('List', 3)");
}

// The sweep made stage by stage, each stage a task of its own, leaves after each stage what the
// whole sweep leaves of that stage's table, and the tables of the later stages as they were.
TEST(LibraryMaintenance, OrphanRemovalStageByStageLeavesWhatTheWholeRemovalLeaves)
{
    using Stage = LibraryDatabase::OrphanStage;
    struct After {
        Stage stage;
        const char* albums;
        const char* artists;
        const char* images;
    };
    const char* every = "AlbumComposer,Composer,Conductor,Ensemble,Favourite,Linked,OnEmptyAlbum,Soloist,Unused";
    const char* kept = "AlbumComposer,Composer,Conductor,Ensemble,Favourite,Linked,Soloist";
    const std::vector<After> stages = {{Stage::albums, "Kept", every, "1,2,3,4"},
                                       {Stage::artists, "Kept", kept, "1,2,3,4"},
                                       {Stage::images, "Kept", kept, "1,3"}};
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    fillOrphanFixture(*db);
    for (const After& after : stages) {
        EXPECT_EQ(db->deleteOrphans(after.stage), 0);
        EXPECT_EQ(names(*db, "albums", "title"), after.albums);
        EXPECT_EQ(names(*db, "artists", "name"), after.artists);
        EXPECT_EQ(names(*db, "images", "image_id"), after.images);
        EXPECT_FALSE(db->runSync([&] { return db->connection().inTransaction(); }));
    }
    // The roles are still in place: nothing was cleared through the foreign keys.
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE conductor_id IS NOT NULL AND soloist_id IS NOT NULL "
                            "AND ensemble_id IS NOT NULL AND composer_id IS NOT NULL"),
              1);
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM albums WHERE composer_id IS NOT NULL"), 1);
}

TEST(LibraryMaintenance, OrphanRemovalKeepsEveryArtistStillReferenced)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    execSql(*db, "INSERT INTO images (image_id, data) VALUES (1, x'01'), (2, x'02'), (3, x'03'), (4, x'04')");
    auto kept = insertAlbum(*db, "Kept");
    auto empty = insertAlbum(*db, "Empty");
    auto track = insertTrack(*db, "Track", kept);
    std::map<std::string, std::int64_t> a;
    for (const char* name : {"Linked", "OnEmptyAlbum", "Conductor", "Soloist", "Ensemble", "AlbumComposer",
                             "Favourite", "Unused", "Composer"})
        a[name] = insertArtist(*db, name);
    linkTrackArtist(*db, track, a["Linked"]);
    linkAlbumArtist(*db, empty, a["OnEmptyAlbum"]);
    execSql(*db, "UPDATE tracks SET conductor_id = " + s(a["Conductor"]) + ", soloist_id = " + s(a["Soloist"]) +
                     ", ensemble_id = " + s(a["Ensemble"]) + ", composer_id = " + s(a["Composer"]));
    execSql(*db, "UPDATE albums SET composer_id = " + s(a["AlbumComposer"]) + ", frontcover_image_id = 1 WHERE "
                 "album_id = " + s(kept));
    execSql(*db, "UPDATE albums SET frontcover_image_id = 2 WHERE album_id = " + s(empty));
    execSql(*db, "UPDATE artists SET favorite_date = 2460000.5 WHERE name = 'Favourite'");
    execSql(*db, "INSERT INTO playlists (title, image_id) VALUES ('List', 3)");

    // Pictures only: the empty album and its cover stay.
    EXPECT_EQ(db->deleteOrphans(true), 0);
    EXPECT_EQ(names(*db, "images", "image_id"), "1,2,3");
    EXPECT_EQ(names(*db, "albums", "title"), "Empty,Kept");

    EXPECT_EQ(db->deleteOrphans(false), 0);
    EXPECT_EQ(names(*db, "albums", "title"), "Kept");
    EXPECT_EQ(names(*db, "artists", "name"),
              "AlbumComposer,Composer,Conductor,Ensemble,Favourite,Linked,Soloist");
    EXPECT_EQ(names(*db, "images", "image_id"), "1,3");
    // The roles are still in place: nothing was cleared through the foreign keys.
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE conductor_id IS NOT NULL AND soloist_id IS NOT NULL "
                            "AND ensemble_id IS NOT NULL"),
              1);
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM albums WHERE composer_id IS NOT NULL"), 1);

    // A second run finds nothing to do.
    EXPECT_EQ(db->deleteOrphans(false), 0);
    EXPECT_EQ(names(*db, "artists", "name"), "AlbumComposer,Composer,Conductor,Ensemble,Favourite,Linked,Soloist");
}

TEST(LibraryMaintenance, AFailedRemovalIsReportedAndRolledBack)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    execSql(*db, "INSERT INTO images (image_id, data) VALUES (1, x'01'), (2, x'02')");
    execSql(*db, "CREATE TEMP TRIGGER refuse BEFORE DELETE ON images WHEN old.image_id = 2 BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_NE(db->deleteOrphans(true), 0);
    EXPECT_EQ(names(*db, "images", "image_id"), "1,2");
    EXPECT_FALSE(db->runSync([&] { return db->connection().inTransaction(); }));
}

TEST(LibraryMaintenance, StreamingTracksStayWhileSomethingKeepsThem)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    auto favouriteArtist = insertArtist(*db, "Fav", 1);
    execSql(*db, "UPDATE artists SET favorite_date = 1 WHERE artist_id = " + s(favouriteArtist));
    auto favouriteAlbum = insertAlbum(*db, "FavAlbum", 1);
    execSql(*db, "UPDATE albums SET favorite_date = 1 WHERE album_id = " + s(favouriteAlbum));
    auto artistsAlbum = insertAlbum(*db, "ArtistsAlbum", 1);
    linkAlbumArtist(*db, artistsAlbum, favouriteArtist);

    struct Row {
        const char* title;
        int source;
        std::optional<std::int64_t> album;
        const char* extra;
    };
    const std::vector<Row> rows = {
        {"inPlaylist", 1, std::nullopt, ""},
        {"favourite", 1, std::nullopt, "favorite_date = 2460000.5"},
        {"favouriteZero", 1, std::nullopt, "favorite_date = 0"},
        {"onFavouriteAlbum", 1, favouriteAlbum, ""},
        {"onArtistsAlbum", 1, artistsAlbum, ""},
        {"conductedByFavourite", 1, std::nullopt, ""},
        {"unreferenced", 1, std::nullopt, ""},
        {"local", 0, std::nullopt, ""},
        {"openedFileNamedByTheQueue", 2, std::nullopt, ""},
        {"openedFile", 2, std::nullopt, ""},
    };
    std::set<std::int64_t> named;
    for (const auto& row : rows) {
        auto id = insertTrack(*db, row.title, row.album, row.source, std::string(row.title) + ".flac");
        if (std::string(row.title) == "openedFileNamedByTheQueue") named.insert(id);
        std::string extra = row.extra;
        if (std::string(row.title) == "conductedByFavourite") extra = "conductor_id = " + s(favouriteArtist);
        if (!extra.empty()) execSql(*db, "UPDATE tracks SET " + extra + " WHERE track_id = " + s(id));
        if (std::string(row.title) == "inPlaylist") {
            execSql(*db, "INSERT OR IGNORE INTO playlists (playlist_id, title) VALUES (1, 'P')");
            execSql(*db, "INSERT INTO playlists_tracks VALUES (1, 0, " + s(id) + ")");
        }
    }
    EXPECT_EQ(db->deleteUnreferencedStreamingTracks(named), 0);
    EXPECT_EQ(names(*db, "tracks", "title"),
              "conductedByFavourite,favourite,inPlaylist,local,onArtistsAlbum,onFavouriteAlbum,"
              "openedFileNamedByTheQueue");

    execSql(*db, "DELETE FROM playlists_tracks");
    EXPECT_EQ(db->deleteUnreferencedStreamingTracks(), 0);
    EXPECT_EQ(names(*db, "tracks", "title"), "conductedByFavourite,favourite,local,onArtistsAlbum,onFavouriteAlbum");
}

// The removal of unused streaming tracks reads the whole tracks table once: what it read
// leaves the page cache when it ends, instead of staying in the library's large one, and the
// library's setting is its own again. It still removes what nothing keeps, and only that.
TEST(LibraryMaintenance, TheStreamingTracksRemovalKeepsNoPagesItReadCached)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    inOneTransaction(*db, [&] {
        for (int i = 0; i < 3000; ++i) insertTrack(*db, "local " + s(i), std::nullopt, 0, "local" + s(i) + ".flac");
        insertTrack(*db, "unreferenced", std::nullopt, 1, "unreferenced.flac");
        // Rows of a real library's width: the table spans about a thousand pages.
        execSql(*db, "UPDATE tracks SET comment = printf('%.1000c', 'x')");
    });
    const std::string setting = queryText(*db, "PRAGMA cache_size");
    const auto cachedBytes = [&] {
        return db->runSync([&] {
            int now = 0;
            int highest = 0;
            sqlite3_db_status(db->connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &now, &highest, 0);
            return now;
        });
    };
    // Every page of the table in the cache first, as the lists leave it.
    queryInt(*db, "SELECT sum(length(comment)) FROM tracks");
    ASSERT_GT(cachedBytes(), 3 * 1024 * 1024);
    EXPECT_EQ(db->deleteUnreferencedStreamingTracks(), 0);
    EXPECT_LT(cachedBytes(), 256 * 1024);
    EXPECT_EQ(queryText(*db, "PRAGMA cache_size"), setting);
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE source = 1"), 0);
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks"), 3000);
}

TEST(LibraryMaintenance, IntegrityCheckAndVacuumReportTheTruth)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    auto db = makeNewLibrary(path);
    std::vector<std::string> results;
    db->integrityCheck([&](const std::string& result) { results.push_back(result); });
    db->vacuum([&](bool succeeded) { results.push_back(succeeded ? "vacuumed" : "vacuum failed"); });
    // VACUUM cannot run inside a transaction: a failure must be reported as one.
    db->runAsync([&] { db->connection().exec("BEGIN TRANSACTION"); });
    db->vacuum([&](bool succeeded) { results.push_back(succeeded ? "vacuumed" : "vacuum failed"); });
    db->runAsync([&] { db->connection().exec("ROLLBACK TRANSACTION"); });
    Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return results.size() == 3; },
                                                        std::chrono::minutes(2));
    EXPECT_EQ(results, (std::vector<std::string>{"ok", "vacuumed", "vacuum failed"}));

    // Change tracking is back after each of them.
    std::vector<Corvelane::Data::DbChangeSet> sets;
    db->addChangeListener([&](const Corvelane::Data::DbChangeSet& set) { sets.push_back(set); });
    execSql(*db, "INSERT INTO images (data) VALUES (x'00')");
    pump();
    EXPECT_EQ(sets.size(), 1u);

    // A file damaged inside a table page opens, and the check names the damage.
    execSql(*db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                 "INSERT INTO images (data) SELECT randomblob(40) FROM n");
    std::int64_t root = queryInt(*db, "SELECT rootpage FROM sqlite_master WHERE name = 'IMAGES'");
    std::int64_t pageSize = queryInt(*db, "PRAGMA page_size");
    db.reset();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((root - 1) * pageSize);
        file << std::string(8, '\x5a');
    }
    LibraryDatabase damaged(path);
    std::string verdict;
    damaged.integrityCheck([&](const std::string& result) { verdict = result; });
    Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return !verdict.empty(); }, std::chrono::minutes(2));
    EXPECT_NE(verdict, "ok");
    EXPECT_FALSE(verdict.empty());
}

TEST(LibrarySortKeys, RecomputationRewritesEveryKeyWithProgress)
{
    using Report = std::tuple<bool, std::int64_t, std::int64_t>;
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    std::vector<Report> reports;
    auto record = [&](bool running, std::int64_t total, std::int64_t done) { reports.emplace_back(running, total, done); };
    {
        auto db = makeNewLibrary(path);
        auto one = insertArtist(*db, "Zebra");
        auto two = insertArtist(*db, "The Band", 0, "");
        auto album = insertAlbum(*db, "Album");
        linkAlbumArtist(*db, album, one);
        for (const char* title : {"zulu", "öst", "Äpple"}) {
            auto track = insertTrack(*db, title, album);
            linkTrackArtist(*db, track, two);
        }
        execSql(*db, "UPDATE artists SET sort_binary_name = CAST('artist the' AS BLOB) WHERE artist_id = " + s(two));

        // Current keys: nothing to do.
        LibraryDatabase::recomputeSortKeys(*db, true, record);
        EXPECT_EQ(reports, (std::vector<Report>{{false, 0, 0}}));

        // A locale change takes effect at the next start.
        reports.clear();
        EXPECT_TRUE(db->setDatabaseLocale("sv_SE"));
        EXPECT_LT(db->numericSortKey("öst"), db->numericSortKey("zulu"));
    }
    EXPECT_EQ(sqliteShell(path, "SELECT value FROM preferences WHERE name LIKE 'database_locale%' ORDER BY name;"),
              "sv_SE\n0\n");

    auto db = std::make_unique<LibraryDatabase>(path);
    ASSERT_EQ(db->checkSchemaVersion(), 0);
    db->ensureSqlFunctions();
    LibraryDatabase::recomputeSortKeys(*db, true, record);
    waitForPassEnd(reports);
    EXPECT_EQ(reports, (std::vector<Report>{{true, 17, 0}, {true, 17, 1}, {true, 17, 17}, {false, 17, 17}}));

    EXPECT_EQ(queryText(*db, "SELECT group_concat(title, ',') FROM (SELECT title FROM tracks ORDER BY sort_binary_title)"),
              "zulu,Äpple,öst");
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE sort_binary_title = collated_string(sort_title) AND "
                            "sort_binary_album = collated_string('Album')"),
              3);
    // "artist the" got its name back as sort name, and its key follows.
    EXPECT_EQ(queryText(*db, "SELECT sort_name FROM artists WHERE name = 'The Band'"), "The Band");
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE sort_binary_artists = collated_string('The Band')"), 3);
    EXPECT_EQ(queryInt(*db, "SELECT value FROM preferences WHERE name = 'database_locale_version'"), 70);
    db.reset();
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
}

// Each track row is written once by the pass, with every one of its keys: a row written once a
// key rewrote the row and its full-text entry five times over. A track of no album and no
// composer keeps its empty album and composer keys.
TEST(LibrarySortKeys, ThePassWritesEachTrackRowOnceWithAllItsKeys)
{
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    std::int64_t withAll = 0;
    std::int64_t alone = 0;
    {
        auto db = makeNewLibrary(path);
        const auto composer = insertArtist(*db, "Zebra");
        const auto band = insertArtist(*db, "Band");
        const auto album = insertAlbum(*db, "Album");
        linkAlbumArtist(*db, album, band);
        withAll = insertTrack(*db, "öst", album, 0, "Music/öst.flac");
        linkTrackArtist(*db, withAll, band);
        alone = insertTrack(*db, "zulu", std::nullopt, 0, "Music/zulu.flac");
        execSql(*db, "UPDATE tracks SET composer_id = " + s(composer) + " WHERE track_id = " + s(withAll));
        execSql(*db, "UPDATE tracks SET sort_binary_title = X'00', sort_binary_artists = X'00', sort_binary_location = "
                     "NULL, sort_binary_composer = CASE WHEN composer_id IS NULL THEN NULL ELSE X'00' END, "
                     "sort_binary_album = CASE WHEN album_id IS NULL THEN NULL ELSE X'00' END, "
                     "sort_binary_album_artists = CASE WHEN album_id IS NULL THEN NULL ELSE X'00' END");
        ASSERT_TRUE(db->setDatabaseLocale("sv_SE"));
    }
    auto db = std::make_unique<LibraryDatabase>(path);
    ASSERT_EQ(db->checkSchemaVersion(), 0);
    db->ensureSqlFunctions();
    db->runSync([&] {
        db->connection().exec("CREATE TEMP TABLE written (track_id INTEGER)");
        db->connection().exec("CREATE TEMP TRIGGER track_written AFTER UPDATE ON main.tracks BEGIN INSERT INTO "
                              "written VALUES (new.track_id); END");
    });
    std::vector<std::tuple<bool, std::int64_t, std::int64_t>> reports;
    LibraryDatabase::recomputeSortKeys(*db, true, [&](bool running, std::int64_t total, std::int64_t done) {
        reports.emplace_back(running, total, done);
    });
    waitForPassEnd(reports);
    ASSERT_FALSE(reports.empty());
    // The work measure counts the keys made: two artists, the album's two, the tracks' six.
    EXPECT_EQ(reports.back(), std::make_tuple(false, std::int64_t(2 + 2 + 4 * 2 + 1), std::int64_t(2 + 2 + 4 * 2 + 1)));

    EXPECT_EQ(queryText(*db, "SELECT group_concat(track_id || 'x' || n, ',') FROM (SELECT track_id, count(*) AS n "
                             "FROM written GROUP BY track_id ORDER BY track_id)"),
              s(withAll) + "x1," + s(alone) + "x1");
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE track_id = " + s(withAll) +
                            " AND sort_binary_title = collated_string('öst') AND sort_binary_artists = "
                            "collated_string('Band') AND sort_binary_composer = collated_string('Zebra') AND "
                            "sort_binary_album = collated_string('Album') AND sort_binary_album_artists = "
                            "collated_string('Band') AND sort_binary_location = collated_string('Music/öst.flac')"),
              1);
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM tracks WHERE track_id = " + s(alone) +
                            " AND sort_binary_title = collated_string('zulu') AND sort_binary_composer IS NULL AND "
                            "sort_binary_album IS NULL AND sort_binary_album_artists IS NULL AND "
                            "sort_binary_location = collated_string('Music/zulu.flac')"),
              1);
}

TEST(LibrarySortKeys, TheTrackKeysGoInBatchesThatLetOtherTasksThrough)
{
    using Report = std::tuple<bool, std::int64_t, std::int64_t>;
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    auto db = openWithOutdatedTrackKeys(path);
    ASSERT_TRUE(db);

    // When the pass writes track 600's key, another thread queues a task that looks at the
    // library: it must run before the pass has finished.
    struct Seen {
        bool ran = false;
        std::int64_t version = -1;
        std::int64_t stale = -1;
    } seen;
    const char* staleSql = "SELECT count(*) FROM tracks WHERE sort_binary_title != collated_string(sort_title)";
    db->runSync([&] {
        db->connection().registerFunction("queue_probe", 0, [&](Corvelane::Platform::SqliteFunctionCall& call) {
            std::thread([&] {
                db->runAsync([&] {
                    seen.ran = true;
                    seen.version = queryInt(*db, "SELECT value FROM preferences WHERE name = 'database_locale_version'");
                    seen.stale = queryInt(*db, staleSql);
                });
            }).join();
            call.resultNull();
        });
        db->connection().exec("CREATE TEMP TRIGGER probe AFTER UPDATE OF sort_binary_title ON main.tracks WHEN "
                              "new.track_id = 600 BEGIN SELECT queue_probe(); END");
    });
    std::vector<Report> reports;
    LibraryDatabase::recomputeSortKeys(*db, true, [&](bool running, std::int64_t total, std::int64_t done) {
        reports.emplace_back(running, total, done);
    });
    waitForPassEnd(reports);

    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.version, 0);
    EXPECT_GT(seen.stale, 0);
    EXPECT_LT(seen.stale, 1200);
    // Every key is current at the end, and the progress display went up and closed.
    EXPECT_EQ(queryInt(*db, staleSql), 0);
    EXPECT_EQ(queryInt(*db, "SELECT value FROM preferences WHERE name = 'database_locale_version'"), 70);
    EXPECT_EQ(queryText(*db, "SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM tracks WHERE track_id "
                             "IN (1, 2, 3) ORDER BY sort_binary_title)"),
              "1,2,3");
    ASSERT_GT(reports.size(), 3u);
    EXPECT_EQ(reports.front(), Report(true, std::get<1>(reports.front()), 0));
    EXPECT_EQ(reports.back(), Report(false, std::get<1>(reports.front()), std::get<1>(reports.front())));
    for (std::size_t i = 1; i + 1 < reports.size(); ++i)
        EXPECT_LE(std::get<2>(reports[i - 1]), std::get<2>(reports[i]));
}

// The keys' rows reach the change listeners once the pass has ended, in one publication, not
// a batch at a time: each would have a page that follows the library read it again and wait
// for the next batch. While the pass writes track 600's key, the main queue runs what was
// posted to it so far; no row of the tracks has come by then.
TEST(LibrarySortKeys, TheKeysRowsReachTheListenersOnceThePassHasEnded)
{
    using Report = std::tuple<bool, std::int64_t, std::int64_t>;
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    auto db = openWithOutdatedTrackKeys(path);
    ASSERT_TRUE(db);
    db->installChangeTracking();
    pump();
    struct Seen {
        int publications = 0;
        int beforeTheEnd = 0;
        std::set<std::int64_t> tracks;
    } seen;
    db->addChangeListener([&](const Corvelane::Data::DbChangeSet& changes) {
        bool tracks = false;
        for (const auto& change : changes.updated) {
            if (change.table != "tracks" && change.table != "TRACKS") continue;
            tracks = true;
            seen.tracks.insert(change.rowid);
        }
        if (!tracks) return;
        ++seen.publications;
        if (!db->sortKeysCurrent()) ++seen.beforeTheEnd;
    });
    db->runSync([&] {
        db->connection().registerFunction("main_queue_probe", 0, [&](Corvelane::Platform::SqliteFunctionCall& call) {
            // Behind whatever the earlier batches posted: run once they have been handed over.
            auto ran = std::make_shared<std::promise<void>>();
            auto future = ran->get_future();
            Corvelane::Dispatch::runOnMain([ran] { ran->set_value(); });
            future.wait();
            call.resultNull();
        });
        db->connection().exec("CREATE TEMP TRIGGER probe AFTER UPDATE OF sort_binary_title ON main.tracks WHEN "
                              "new.track_id = 600 BEGIN SELECT main_queue_probe(); END");
    });
    std::vector<Report> reports;
    LibraryDatabase::recomputeSortKeys(*db, true, [&](bool running, std::int64_t total, std::int64_t done) {
        reports.emplace_back(running, total, done);
    });
    waitForPassEnd(reports);
    // The rows go out once the pass's last task is over, just after its last report.
    ASSERT_TRUE(Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return seen.tracks.size() >= 1200; },
                                                                    std::chrono::minutes(1)));
    EXPECT_EQ(seen.beforeTheEnd, 0);
    EXPECT_EQ(seen.publications, 1);
    EXPECT_EQ(seen.tracks.size(), 1200u);
}

// A pass stopped while it writes track 600's key ends with that batch: the tasks queued behind
// it find no more of it, the keys after that batch stay as they were and the version mark
// outdated, for the next start to do the pass again.
TEST(LibrarySortKeys, AStoppedPassEndsAtItsBatchAndLeavesTheKeysMarkedOutdated)
{
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    auto db = openWithOutdatedTrackKeys(path);
    ASSERT_TRUE(db);
    db->runSync([&] {
        db->connection().registerFunction("stop_probe", 0, [&](Corvelane::Platform::SqliteFunctionCall& call) {
            db->stopSortKeyPass();
            call.resultNull();
        });
        db->connection().exec("CREATE TEMP TRIGGER probe AFTER UPDATE OF sort_binary_title ON main.tracks WHEN "
                              "new.track_id = 600 BEGIN SELECT stop_probe(); END");
    });
    bool ended = false;
    LibraryDatabase::recomputeSortKeys(*db, true, [&](bool running, std::int64_t, std::int64_t) {
        if (!running) ended = true;
    });
    const char* staleSql = "SELECT count(*) FROM tracks WHERE sort_binary_title = X'00'";
    // Rounds each queued behind whatever the pass queued: a pass still going writes more keys
    // between two of them and queues its next batch behind each.
    constexpr int kRounds = 8;
    std::vector<std::int64_t> stale;
    std::size_t queuedAtLast = 1;
    std::atomic<bool> done{false};
    std::function<void()> round = [&] {
        stale.push_back(queryInt(*db, staleSql));
        if (static_cast<int>(stale.size()) < kRounds) {
            db->runBehind(round);
            return;
        }
        queuedAtLast = db->queuedTaskCount();
        done = true;
    };
    db->runBehind(round);
    ASSERT_TRUE(Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return done.load(); }, std::chrono::minutes(1)));
    pump();
    // The batch holding track 600 was written whole, and nothing after it.
    ASSERT_EQ(stale.size(), static_cast<std::size_t>(kRounds));
    EXPECT_GT(stale.back(), 0);
    EXPECT_LT(stale.back(), 600);
    EXPECT_EQ(stale[kRounds - 2], stale.back());
    EXPECT_EQ(stale[kRounds - 3], stale.back());
    EXPECT_EQ(queuedAtLast, 0u);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(db->sortKeysCurrent());
    EXPECT_EQ(queryInt(*db, "SELECT value FROM preferences WHERE name = 'database_locale_version'"), 0);
    db.reset();
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
}

TEST(LibraryMaintenance, ClosingWhileACheckOrVacuumIsPendingEndsQuietly)
{
    for (bool destroy : {false, true}) {
        TempDir dir;
        auto db = makeNewLibrary(dir.file("lib.sqlite"));
        pump();
        int completions = 0;
        // Both tasks run and post their completions (main-thread tasks run in order, so the
        // empty task after them has them done); the library closes before they are served.
        db->integrityCheck([&](const std::string&) { ++completions; });
        db->vacuum([&](bool) { ++completions; });
        db->runSync([] { return 0; });
        if (destroy)
            db.reset();
        else
            db->close();
        EXPECT_NO_THROW(pump()) << (destroy ? "destroyed" : "closed");
        EXPECT_EQ(completions, 0) << (destroy ? "destroyed" : "closed");
    }
}

// The last owner goes on the database thread while a check's completion, on the main thread,
// waits there to bring change tracking back: the close strands that wait instead of waiting
// for it, both ends go on, and the completion is not called for a library that is gone.
TEST(LibraryMaintenance, TheLastOwnerGoingOnTheDatabaseThreadWhileACheckRestoresTrackingEndsBoth)
{
    TempDir dir;
    std::atomic<bool> gone{false};
    auto db = std::shared_ptr<LibraryDatabase>(makeNewLibrary(dir.file("lib.sqlite")).release(), [&gone](LibraryDatabase* library) {
        delete library;
        gone = true;
    });
    pump();
    int completions = 0;
    db->integrityCheck([&](const std::string&) { ++completions; });
    std::promise<void> started, go;
    // Queued from the main thread behind the check: it runs once the check has posted its
    // completion, and holds the last owner.
    db->runAsync([owner = db, &started, goSignal = go.get_future().share()] {
        started.set_value();
        goSignal.wait();
    });
    LibraryDatabase* raw = db.get();
    db.reset();
    // Lets the task end once the completion's hand-over is queued behind it.
    std::thread opener([&] {
        started.get_future().wait();
        while (raw->queuedTaskCount() == 0) std::this_thread::yield();
        go.set_value();
    });
    EXPECT_TRUE(Corvelane::Dispatch::MainQueue::instance().runUntil([&] { return gone.load(); }, std::chrono::minutes(2)));
    opener.join();
    pump();
    EXPECT_EQ(completions, 0);
}

TEST(LibraryMaintenance, OrphanRemovalInsideACallersTransactionUsesASavepoint)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    insertAlbum(*db, "Empty");
    insertArtist(*db, "Unused");
    const int result = db->runSync([&] {
        db->connection().exec("BEGIN TRANSACTION");
        const int code = db->deleteOrphans(false);
        db->connection().exec("COMMIT TRANSACTION");
        return code;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM albums"), 0);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM artists"), 0);
}

}  // namespace TestFile_library_db_MaintenanceTest
