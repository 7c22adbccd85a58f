// SPDX-License-Identifier: GPL-3.0-or-later
// The stored collation key of a track's file location: what the sorted reads order by, kept by
// the save and by a rename, made for a file written before it existed, and made on the spot
// only for a row that holds none.

#include "foundation/text/TextFolding.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>
#include <vector>

namespace TestFile_library_db_LocationKeyTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Names whose collated order differs from their byte order: a number read by value, case and
// an accent that do not count first.
const std::vector<std::string> kPaths{"Music/Track 10.flac", "Music/track 2.flac", "Music/Ärger.flac",
                                      "Music/Track 1.flac", "Music/zebra.flac"};

std::string s(std::int64_t value)
{
    return std::to_string(value);
}

// The library's tracks by file location, as the tracks page reads them.
std::string locationOrder(LibraryDatabase& db, bool ascending = true)
{
    const Playlist library = Playlist::localLibrary(db, 1);
    std::vector<TrackListEntry> entries;
    library.trackEntries(true, std::nullopt, std::vector<TrackSortDescriptor>{{31, ascending}}, entries);
    std::string order;
    for (const auto& entry : entries)
        order += (order.empty() ? "" : ",")
            + queryText(db, "SELECT location_rel_path FROM tracks WHERE track_id = " + s(entry.track_id));
    return order;
}

// The same order made in memory from the database's own collator.
std::string collatedOrder(LibraryDatabase& db, std::vector<std::string> paths, bool ascending = true)
{
    std::sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        const std::string ka = Util::collationKey(a, db.sortCollator()), kb = Util::collationKey(b, db.sortCollator());
        return ascending ? ka < kb : kb < ka;
    });
    std::string order;
    for (const auto& path : paths)
        order += (order.empty() ? "" : ",") + path;
    return order;
}

// Replaces collated_string with one that counts its calls (and gives the same keys).
std::shared_ptr<std::atomic<int>> countKeysMade(LibraryDatabase& db)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    db.runSync([&] {
        db.connection().registerFunction("collated_string", 1, [&db, calls](Platform::SqliteFunctionCall& call) {
            ++*calls;
            const std::string_view text = call.isNull(0) ? std::string_view() : call.text(0);
            call.resultBlob(text.empty() ? std::string() : Util::collationKey(text, db.sortCollator()));
        });
    });
    return calls;
}

std::int64_t staleKeys(LibraryDatabase& db)
{
    return queryInt(db, "SELECT count(*) FROM tracks WHERE sort_binary_location IS NOT "
                        "collated_string(location_rel_path)");
}

}  // namespace

TEST(LibraryLocationKeys, TheSaveAndARenameKeepTheKeyAndTheSortReadsIt)
{
    LibraryFile f;
    LibraryDatabase& db = *f.db;
    for (const std::string& path : kPaths) {
        Track track(&db);
        track.title = path;
        track.setSortTitle(path);
        track.locationDevOrStreamingId = "dev";
        track.locationRelPath = path;
        track.fileType = "FLAC";
        ASSERT_TRUE(track.saveSync()) << path;
    }
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks WHERE sort_binary_location IS NULL"), 0);
    EXPECT_EQ(staleKeys(db), 0);

    // A rename by a writer that knows nothing of the key: the trigger makes it again.
    execSql(db, "UPDATE tracks SET location_rel_path = 'Music/Track 3.flac' WHERE location_rel_path = 'Music/zebra.flac'");
    EXPECT_EQ(staleKeys(db), 0);
    std::vector<std::string> paths = kPaths;
    paths.back() = "Music/Track 3.flac";

    // With every key stored, sorting by location makes none.
    const auto calls = countKeysMade(db);
    EXPECT_EQ(locationOrder(db), collatedOrder(db, paths));
    EXPECT_EQ(locationOrder(db, false), collatedOrder(db, paths, false));
    EXPECT_EQ(calls->load(), 0);

    // A row written with the triggers set aside holds none: it is keyed on the spot, in order.
    execSql(db, "UPDATE tracks SET sort_binary_location = NULL WHERE location_rel_path = 'Music/Track 10.flac'");
    EXPECT_EQ(locationOrder(db), collatedOrder(db, paths));
    EXPECT_EQ(calls->load(), 1);
}

TEST(LibraryLocationKeys, AFileMadeBeforeTheKeyGetsItAtItsNextStartWithEveryRowKept)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    {
        auto db = makeNewLibrary(path);
        for (const std::string& location : kPaths)
            insertTrack(*db, location, std::nullopt, 0, location);
    }
    // The file as the format was before the key: no column, no trigger, no index of the
    // library's order or of the rows without a key; nor the index of the library's totals,
    // which came later still.
    sqliteShell(path, "DROP INDEX tracks_library_order; DROP INDEX tracks_location_unkeyed; "
                      "DROP TRIGGER track_location_key_update; ALTER TABLE tracks DROP COLUMN sort_binary_location; "
                      "DROP INDEX tracks_library_totals;");
    const std::string totalsPlan = "EXPLAIN QUERY PLAN SELECT count(track_id), sum(total_time_seconds) FROM tracks "
                                   "WHERE source = 0;";
    ASSERT_EQ(sqliteShell(path, totalsPlan).find("tracks_library_totals"), std::string::npos);
    const std::string columns = sqliteShell(path, "SELECT group_concat(name, ', ') FROM pragma_table_info('tracks');");
    ASSERT_EQ(columns.find("sort_binary_location"), std::string::npos);
    // Quoted: the binary keys would print raw bytes, line ends among them.
    const std::string rowsQuery =
        ".mode quote\nSELECT " + columns.substr(0, columns.size() - 1) + " FROM tracks ORDER BY track_id;";
    const std::string everyRowBefore = sqliteShell(path, rowsQuery);
    ASSERT_EQ(std::count(everyRowBefore.begin(), everyRowBefore.end(), '\n'), 5);

    using Report = std::tuple<bool, std::int64_t, std::int64_t>;
    std::vector<Report> reports;
    {
        LibraryDatabase db(path);
        ASSERT_EQ(db.checkSchemaVersion(), 0);
        db.ensureSqlFunctions();
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'sort_binary_location'"), 1);
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM sqlite_master WHERE name = 'track_location_key_update'"), 1);
        // Before the pass the rows hold no key, and the order is already the collated one.
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks WHERE sort_binary_location IS NULL"), 5);
        EXPECT_EQ(locationOrder(db), collatedOrder(db, kPaths));

        // The start's sort-key pass, which the open asked for, stores them.
        LibraryDatabase::recomputeSortKeys(db, true, [&](bool running, std::int64_t total, std::int64_t done) {
            reports.emplace_back(running, total, done);
        });
        Dispatch::MainQueue::instance().runUntil([&] { return !reports.empty() && !std::get<0>(reports.back()); },
                                                 std::chrono::minutes(2));
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::get<0>(reports.front()));
        EXPECT_EQ(staleKeys(db), 0);
        const auto calls = countKeysMade(db);
        EXPECT_EQ(locationOrder(db), collatedOrder(db, kPaths));
        EXPECT_EQ(calls->load(), 0);
        db.close();
    }
    // Every row as it was, in every column it had.
    EXPECT_EQ(sqliteShell(path, rowsQuery), everyRowBefore);
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    // The open made the totals' index, and the header's count reads it alone.
    EXPECT_NE(sqliteShell(path, totalsPlan).find("COVERING INDEX tracks_library_totals"), std::string::npos)
        << sqliteShell(path, totalsPlan);
    EXPECT_EQ(sqliteShell(path, "SELECT count(track_id), sum(total_time_seconds) FROM tracks WHERE source = 0;"),
              sqliteShell(path, "SELECT count(*), sum(total_time_seconds) FROM tracks NOT INDEXED WHERE source = 0;"));

    // And the two indexes of the key: the library's order and its rows still without one.
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE name IN "
                                "('tracks_library_order', 'tracks_location_unkeyed') ORDER BY name);"),
              "tracks_library_order tracks_location_unkeyed\n");

    // The next open finds the column and asks for nothing more.
    LibraryDatabase again(path);
    ASSERT_EQ(again.checkSchemaVersion(), 0);
    EXPECT_EQ(queryInt(again, "SELECT value FROM preferences WHERE name = 'database_locale_version'"), 70);
}

// A library written before the rows kept their files' size and change time gets the two
// columns at its next open, every row kept as it was and the new columns empty; a save then
// fills them, and an open after that changes nothing.
TEST(LibraryFileStamps, AFileMadeBeforeTheStampsGetsTheirColumnsAtItsNextStartWithEveryRowKept)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    {
        auto db = makeNewLibrary(path);
        for (const std::string& location : kPaths)
            insertTrack(*db, location, std::nullopt, 0, location);
    }
    sqliteShell(path, "ALTER TABLE tracks DROP COLUMN file_size; ALTER TABLE tracks DROP COLUMN file_change_time;");
    const std::string columns = sqliteShell(path, "SELECT group_concat(name, ', ') FROM pragma_table_info('tracks');");
    ASSERT_EQ(columns.find("file_size"), std::string::npos);
    ASSERT_EQ(columns.find("file_change_time"), std::string::npos);
    const std::string rowsQuery =
        ".mode quote\nSELECT " + columns.substr(0, columns.size() - 1)
        + " FROM tracks WHERE track_id > (SELECT min(track_id) FROM tracks) ORDER BY track_id;";
    const std::string everyRowBefore = sqliteShell(path, rowsQuery);
    ASSERT_EQ(std::count(everyRowBefore.begin(), everyRowBefore.end(), '\n'), 4);
    {
        LibraryDatabase db(path);
        ASSERT_EQ(db.checkSchemaVersion(), 0);
        db.ensureSqlFunctions();
        EXPECT_EQ(queryInt(db, "SELECT count(*) FROM tracks WHERE file_size IS NULL AND file_change_time IS NULL"), 5);
        Track track = Track::loadById(&db, queryInt(db, "SELECT min(track_id) FROM tracks"), true);
        track.fileSize = 1234;
        track.fileChangeTime = 1'700'000'000'123'456'789;
        ASSERT_TRUE(track.saveSync());
        // A save of a record that holds none keeps what the row has.
        Track loaded = Track::loadById(&db, *track.track_id, true);
        loaded.title = "Saved again";
        ASSERT_TRUE(loaded.saveSync());
        db.close();
    }
    // The rows the saves did not touch, in every column they had.
    EXPECT_EQ(sqliteShell(path, rowsQuery), everyRowBefore);
    EXPECT_EQ(sqliteShell(path, "SELECT file_size, file_change_time FROM tracks WHERE file_size IS NOT NULL;"),
              "1234|1700000000123456789\n");
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    LibraryDatabase again(path);
    ASSERT_EQ(again.checkSchemaVersion(), 0);
    EXPECT_EQ(queryInt(again, "SELECT count(*) FROM pragma_table_info('tracks') WHERE name IN ('file_size', "
                              "'file_change_time')"),
              2);
}

}  // namespace TestFile_library_db_LocationKeyTest
