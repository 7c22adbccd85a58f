// SPDX-License-Identifier: GPL-3.0-or-later
// Version check and upgrades of files made older with the sqlite3 shell.

#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <tuple>

namespace TestFile_library_db_VersionsTest {

using namespace Corvelane::Testing;
using Corvelane::Data::LibraryDatabase;
using Report = std::tuple<bool, int, int>;

namespace {

// A current file with two tracks, then taken back to an older format by the shell.
std::string makeFileAtVersion(const TempDir& dir, int version)
{
    // The library is created in the current format, and only what the older version lacked is then
    // taken out.
    std::string path = dir.file("v" + std::to_string(version) + ".sqlite");
    {
        // The inner block closes the library before the shell changes the file.
        auto db = makeNewLibrary(path);
        // The two paths cover a track inside a disc folder and one at the top level, which matter
        // when the upgrade fills parent_folder.
        insertTrack(*db, "Disc two", std::nullopt, 0, "Artist/Album/CD 2/01.flac");
        insertTrack(*db, "Loose", std::nullopt, 0, "01.flac");
    }
    std::string sql = "DROP TABLE USER_AUDIO_DEVICES; DROP TABLE MFR_AUDIO_DEVICES; DROP INDEX tracks_genre;";
    // The index has to go first, as SQLite refuses to drop a column that an index still uses.
    if (version == 20000)
        sql += "DROP INDEX tracks_parent_folder; ALTER TABLE tracks DROP COLUMN parent_folder;";
    sql += "UPDATE preferences SET value = " + std::to_string(version) + " WHERE name = 'database_version';";
    sqliteShell(path, sql);
    return path;
}

// Runs the upgrade and returns its progress reports in the order they arrived, as finished flag,
// count and step.
std::vector<Report> upgrade(LibraryDatabase& db)
{
    std::vector<Report> reports;
    LibraryDatabase::upgradeSchema(db, [&](bool finished, int count, int step) {
        EXPECT_TRUE(Corvelane::Dispatch::isMainThread());
        reports.emplace_back(finished, count, step);
    });
    // Callbacks waiting in the main queue run here, while the vector they hold by reference still
    // exists; without this they would not be in the result.
    Corvelane::Dispatch::MainQueue::instance().runPending();
    return reports;
}

}  // namespace

TEST(LibraryVersions, OlderFilesUpgradeToTheCurrentFormat)
{
    struct Case {
        int version;
        std::vector<Report> reports;
    };
    // From 20000 the steps count from 0 to 3 of 3, and a separate last report repeats step 3 with
    // the finished flag set. From 20100 there is just the finishing report with a count of 0.
    const std::vector<Case> cases = {
        {20000, {{false, 3, 0}, {false, 3, 1}, {false, 3, 2}, {false, 3, 3}, {true, 3, 3}}},
        {20100, {{true, 0, 0}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = makeFileAtVersion(dir, c.version);
        {
            LibraryDatabase db(path);
            // 2 means an older file that needs the upgrade, 0 a current one. The same open object
            // has to report 0 afterwards, without being reopened.
            EXPECT_EQ(db.checkSchemaVersion(), 2);
            EXPECT_EQ(upgrade(db), c.reports) << c.version;
            EXPECT_EQ(db.checkSchemaVersion(), 0);
        }
        // typeof shows that the version is stored as an integer and the flag as text.
        EXPECT_EQ(sqliteShell(path, "SELECT name, typeof(value), value FROM preferences WHERE name IN "
                                    "('database_version', 'RecomputeSortKeysAtNextStart') ORDER BY name;"),
                  "RecomputeSortKeysAtNextStart|text|1\ndatabase_version|integer|20200\n");
        EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM sqlite_master WHERE name IN ('USER_AUDIO_DEVICES', "
                                    "'MFR_AUDIO_DEVICES', 'tracks_genre', 'tracks_parent_folder');"),
                  "4\n");
        // From 20000 the folder is worked out from the path: the disc folder "CD 2" is skipped,
        // leaving 'Artist/Album', and a file at the top level gets empty text. From 20100 the
        // column already exists and its empty values stay as they are.
        EXPECT_EQ(sqliteShell(path, "SELECT location_rel_path || ' -> ' || quote(parent_folder) FROM tracks ORDER BY 1;"),
                  c.version == 20000 ? "01.flac -> ''\nArtist/Album/CD 2/01.flac -> 'Artist/Album'\n"
                                     : "01.flac -> ''\nArtist/Album/CD 2/01.flac -> ''\n");
        EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    }
}

TEST(LibraryVersions, UnknownAndNewerVersions)
{
    struct Case {
        std::string setUp;
        int check;
        std::vector<Report> reports;
    };
    // 20199 counts as older, but no upgrade starts from it, so the single report finishes with
    // step -1. 20201 is newer than the current format and gives 3. A version of 0 and a deleted
    // version row both give 1.
    const std::vector<Case> cases = {
        {"UPDATE preferences SET value = 20199 WHERE name = 'database_version'", 2, {{true, 0, -1}}},
        {"UPDATE preferences SET value = 20201 WHERE name = 'database_version'", 3, {}},
        {"UPDATE preferences SET value = 0 WHERE name = 'database_version'", 1, {}},
        {"DELETE FROM preferences WHERE name = 'database_version'", 1, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = dir.file("lib.sqlite");
        { LibraryDatabase(path).createSchema(); }
        sqliteShell(path, c.setUp + ";");
        LibraryDatabase db(path);
        EXPECT_EQ(db.checkSchemaVersion(), c.check) << c.setUp;
        // An empty list means that the upgrade is not run for this case, not that it is expected
        // to stay silent.
        if (!c.reports.empty()) {
            EXPECT_EQ(upgrade(db), c.reports) << c.setUp;
        }
        if (c.check == 3) {
            EXPECT_EQ(db.readSchemaVersion(), 20201);
        }
    }
}

// checkSchemaVersion also mends the file it checks. It returns 0 for each kind of damage here, so
// the repair can be seen only by probing the file afterwards.
TEST(LibraryVersions, TheCheckRepairsACurrentFile)
{
    struct Case {
        const char* damage;
        const char* probe;
        const char* expected;
    };
    // The device table is judged by its columns. The four-column one is replaced and loses its
    // row, giving 0 rows and 11 columns, while a row in the current layout survives.
    const std::vector<Case> cases = {
        // An earlier upgrade wrote the version before making these tables.
        {"DROP TABLE USER_AUDIO_DEVICES; DROP TABLE MFR_AUDIO_DEVICES;",
         "SELECT count(*) FROM sqlite_master WHERE name IN ('USER_AUDIO_DEVICES', 'MFR_AUDIO_DEVICES');", "2\n"},
        {"DROP INDEX tracks_genre;", "SELECT tbl_name FROM sqlite_master WHERE name = 'tracks_genre';", "TRACKS\n"},
        {"DELETE FROM preferences WHERE name = 'database_locale';",
         "SELECT value FROM preferences WHERE name = 'database_locale';", "en_US\n"},
        {"DROP TABLE MFR_AUDIO_DEVICES; CREATE TABLE MFR_AUDIO_DEVICES (model_id TEXT, device_type TEXT, "
         "manufacturer TEXT, model_name TEXT); INSERT INTO MFR_AUDIO_DEVICES VALUES ('m', 't', 'x', 'old');",
         "SELECT count(*) || '|' || (SELECT count(*) FROM pragma_table_info('MFR_AUDIO_DEVICES')) FROM "
         "MFR_AUDIO_DEVICES;",
         "0|11\n"},
        // The current layout keeps its rows.
        {"INSERT INTO MFR_AUDIO_DEVICES (model_id, device_type, manufacturer, device_models) VALUES ('m', 't', 'x', "
         "'[]');",
         "SELECT count(*) FROM MFR_AUDIO_DEVICES;", "1\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = dir.file("lib.sqlite");
        { makeNewLibrary(path); }
        sqliteShell(path, c.damage);
        {
            // The block closes the database before the shell probes the file.
            LibraryDatabase db(path);
            EXPECT_EQ(db.checkSchemaVersion(), 0) << c.damage;
        }
        EXPECT_EQ(sqliteShell(path, c.probe), c.expected) << c.damage;
    }
}

}  // namespace TestFile_library_db_VersionsTest
