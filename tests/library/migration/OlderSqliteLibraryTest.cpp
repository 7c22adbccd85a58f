// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/migration/OlderSqliteLibrary.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_library_migration_OlderSqliteLibraryTest {

using namespace Corvelane;
using Testing::sqliteShell;

namespace {

// A library file as the start-up leaves a new one when it offers the migration: schema,
// functions and full-text triggers, no sort-key triggers yet.
std::unique_ptr<Data::LibraryDatabase> makeFreshLibrary(const std::string& path)
{
    auto database = std::make_unique<Data::LibraryDatabase>(path);
    // A path with no library behind it yet is expected to answer 1; the schema is created only
    // after this check.
    EXPECT_EQ(database->checkSchemaVersion(), 1);
    EXPECT_EQ(database->runSync([&] { return database->createSchema(); }), 0);
    database->registerSqlFunctions();
    // Comes after createSchema because SQLite refuses a trigger on a table that does not exist.
    // Callers get a library whose triggers already fire on each insert.
    EXPECT_EQ(database->runSync([&] { return database->createTracksFtsTriggers(); }), 0);
    return database;
}

// Each row appended to this prefix must give 19 values in this order, from track_id to file_type.
// The text ends at VALUES, so the row list follows directly.
const char* kTrackColumns = "INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, "
                            "last_frame, length_frames, total_time_seconds, added_date, modified_date, bitrate, "
                            "sample_rate, bitdepth, audio_channels, release_date, year, location_dev_uuid, "
                            "location_rel_path, file_type) VALUES ";

// One migration from start to end: a temporary folder, the path of the older file, and a new
// library already open. Members are initialised in the order they are declared, so dir must stay
// first: the paths come from it, and it is destroyed last, after the library has closed. The older
// file does not exist until a test creates it.
struct Migration {
    Testing::TempDir dir;
    std::string older = dir.file("CorvelaneUltraDatabaseV2.sqlite");
    std::string library = dir.file("CorvelaneDatabase.sqlite");
    std::unique_ptr<Data::LibraryDatabase> db = makeFreshLibrary(library);
    std::vector<int> steps;

    // Runs the import inside runSync and records the number of every step it reports. It needs the
    // library open, so it must be called before the first read(), which closes it for good.
    Data::OlderSqliteImport run()
    {
        return db->runSync([&] {
            return Data::importOlderSqliteLibrary(*db, older, [&](int step) { steps.push_back(step); });
        });
    }
    // The new library as the sqlite3 shell reads it (the library closed first).
    std::string read(const std::string& sql)
    {
        // Only the first call finds a library to close; later calls go straight to the shell.
        // After it db is null, so anything that uses m.db has to come before.
        if (db) {
            db->close();
            db.reset();
        }
        return sqliteShell(library, sql);
    }
};

// Makes a single blue frame of the given size. ffmpeg picks the picture format from the extension
// of the name, so wide.png and small.jpg differ in format as well as in size.
std::string picture(const Testing::TempDir& dir, const char* name, const char* size)
{
    const std::string path = dir.file(name);
    // Made once for every test process of the build.
    EXPECT_EQ(Testing::makeFixtureFile(path, "ffmpeg -v error -y -f lavfi -i color=c=blue:s=" + std::string(size) +
                                                 " -frames:v 1 {out}"),
              0);
    return path;
}

}  // namespace

TEST(OlderSqliteLibrary, EveryTableIsTakenOverAndTheOlderFileIsOnlyRead)
{
    Migration m;
    // The two sizes fall on either side of the shrinking rule: 1200x800 must come out smaller,
    // 300x300 must come through untouched.
    const std::string wide = picture(m.dir, "wide.png", "1200x800");
    const std::string small = picture(m.dir, "small.jpg", "300x300");
    // The two database_ rows must not be carried over like SomeSetting, because they describe the
    // older file. Image 3 has no data, and artist 2 is no favourite, which gives the empty cases
    // checked below.
    std::string rows =
        "INSERT INTO preferences VALUES ('database_version', 10400), ('database_locale_version', 12), "
        "('SomeSetting', 'kept');"
        "INSERT INTO images VALUES (1, readfile('" + wide + "')), (2, readfile('" + small + "')), (3, NULL);"
        "INSERT INTO artists VALUES (1, 'Éric Serra', 'Serra, Éric', 'serra eric', 1, 0, 0), "
        "(2, 'Orchestre', 'Orchestre', 'orchestre', 0, 0, 1);"
        "INSERT INTO artists_favorites VALUES (1, 2459000.5);"
        "INSERT INTO albums (album_id, title, sort_title, sort_binary_title, parent_dev_uuid, parent_folder, "
        "frontcover_image_id) VALUES (1, 'Été', 'Été', 'ete', 'UUID-A', 'Music/Ete', 1);"
        "INSERT INTO albums_favorites VALUES (1, 2459001.5);"
        "INSERT INTO albums_artists VALUES (1, 1);";
    // The two tracks lie in CD 1 and CD 2 under the album's folder. Track 1 is deeper (24 bits)
    // and track 2 has the higher rate (96000) and the only year, so the album's values show which
    // track each was taken from.
    rows += kTrackColumns;
    rows += "(1, 'Première', 'Première', 'premiere', 1, 99, 100, 1.5, 2459000.5, 2459000.5, 1411, 44100, 24, 2, "
            "NULL, NULL, 'UUID-A', 'Music/Ete/CD 1/01.flac', 'flac'),"
            "(2, 'Deux', 'Deux', 'deux', 1, 99, 100, 1.5, 2459000.5, 2459000.5, 1411, 96000, 16, 2, "
            "NULL, 1999, 'UUID-A', 'Music/Ete/CD 2/02.flac', 'flac');"
            "INSERT INTO tracks_favorites VALUES (2, 2459002.5);"
            "INSERT INTO tracks_artists VALUES (1, 1), (2, 1);"
            "INSERT INTO playlists (playlist_id, title, type, predicate, filter_browser, parent_id) VALUES "
            "(1, 'Folder', 3, NULL, NULL, NULL), (2, 'Mine', 0, NULL, '[1]', 1), (3, 'Smart', 2, 'rating > 3', NULL, 1);"
            "INSERT INTO playlists_tracks VALUES (2, 0, 2), (2, 1, 1);"
            "INSERT INTO trashed_tracks (track_id, title, sample_rate, bitdepth, total_time_seconds, "
            "location_dev_uuid, location_rel_path, file_type) VALUES (7, 'Gone', 44100, 16, 2.5, 'UUID-A', "
            "'Music/Gone.flac', 'flac');"
            "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path, last_sync) VALUES "
            "('UUID-A', '/dev/sda1', '/media/music', 'Music', 2459000.5);"
            "INSERT INTO linked_files VALUES (1, 'booklet.pdf', 1, 2459000.5);";
    Testing::makeOlderSqliteLibrary(m.older, rows);
    // Taken once the older file is complete and before the import opens it, so any byte the import
    // wrote would change the hash.
    const std::string before = Testing::sha256OfFile(m.older);

    const auto outcome = m.run();
    EXPECT_TRUE(outcome.imported) << outcome.problem;
    // Each of the 13 steps must be reported once and in rising order; a step added to the import
    // has to be added here too.
    EXPECT_EQ(m.steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

    // The library keeps its own version, 20200, over the older 10400. The missing third row shows
    // that database_locale_version is gone after a successful import, although a fresh library has
    // one.
    EXPECT_EQ(m.read("SELECT name, value FROM preferences WHERE name IN "
                     "('database_version', 'database_locale_version', 'SomeSetting') ORDER BY name;"),
              "SomeSetting|kept\ndatabase_version|20200\n");
    // The collated name is built from name and not from sort_name: "Éric Serra" gives "Eric
    // Serra", not "Serra, Eric". The favourite date moves from its own table into a column and
    // stays NULL for artist 2, which the shell prints as nothing.
    EXPECT_EQ(m.read("SELECT artist_id, name, name_collated, typeof(name_collated), source, favorite_date "
                     "FROM artists ORDER BY artist_id;"),
              "1|Éric Serra|Eric Serra|text|0|2459000.5\n2|Orchestre|Orchestre|text|0|\n");
    // Rate and depth both come from track 2, so the deeper 24 bits of track 1 are not mixed in.
    // Its year 1999 becomes 2451179.5, the Julian day on which 1 January 1999 begins, and the flag
    // after it marks that only the year is known.
    EXPECT_EQ(m.read("SELECT album_id, title_collated, parent_dev_or_strmid, sample_rate, bitdepth, audio_channels, "
                     "release_date, is_reldate_year_only, favorite_date FROM albums;"),
              "1|Ete|UUID-A|96000|16|2|2451179.5|1|2459001.5\n");
    // Both tracks get the album's folder, Music/Ete, and not the CD 1 or CD 2 folder they lie in.
    // The 0 after the title says that genre_collated is not NULL even though no genre was given.
    EXPECT_EQ(m.read("SELECT track_id, title_collated, genre_collated IS NULL, location_dev_or_strmid, parent_folder, "
                     "typeof(parent_folder), favorite_date FROM tracks ORDER BY track_id;"),
              "1|Premiere|0|UUID-A|Music/Ete|text|\n2|Deux|0|UUID-A|Music/Ete|text|2459002.5\n");
    // Text, so that the library's own comparisons and searches find migrated rows.
    EXPECT_EQ(m.read("SELECT count(*) FROM tracks WHERE parent_folder = 'Music/Ete' AND title_collated LIKE 'prem%';"),
              "1\n");
    EXPECT_EQ(m.read("SELECT * FROM albums_artists; SELECT * FROM tracks_artists ORDER BY track_id;"),
              "1|1\n1|1\n2|1\n");
    // The folder's type 3 becomes 2 and the smart playlist's 2 becomes 1, while ids, parents and
    // track positions stay. The ifnull calls print NULL as a dash, which tells it apart from an
    // empty text.
    EXPECT_EQ(m.read("SELECT playlist_id, type, ifnull(predicate, '-'), ifnull(filter_browser, '-'), "
                     "ifnull(parent_id, '-') FROM playlists ORDER BY playlist_id;"
                     "SELECT * FROM playlists_tracks ORDER BY position;"),
              "1|2|-|-|-\n2|0|-|[1]|1\n3|1|rating > 3|-|1\n2|0|2\n2|1|1\n");
    EXPECT_EQ(m.read("SELECT track_id, title, location_dev_uuid FROM trashed_tracks;"
                     "SELECT device_uuid, mount_point, relative_path, last_sync FROM watched_folders;"
                     "SELECT * FROM linked_files;"),
              "7|Gone|UUID-A\nUUID-A|/media/music|Music|2459000.5\n1|booklet.pdf|1|2459000.5\n");
    EXPECT_EQ(Testing::sha256OfFile(m.older), before);

    // The wide cover is shrunk into a JPEG of 600 × 400; the small one keeps its bytes.
    const std::string shrunk = m.dir.file("shrunk.jpg");
    // The shell writes the stored bytes to a file of their own, since vipsheader reads files and
    // not database rows.
    m.read("SELECT writefile('" + shrunk + "', data) FROM images WHERE image_id = 1;");
    // Bytes vipsheader read before, in any test process, get the answer it gave them; a failed
    // run's words are never kept, so an empty answer is its failure.
    const std::string header = Testing::keptAnswer(shrunk, "vipsheader width height vips-loader", [&] {
        std::string said;
        return Testing::runCommand("vipsheader -f width '" + shrunk + "'; vipsheader -f height '" + shrunk +
                                       "'; vipsheader -f vips-loader '" + shrunk + "'",
                                   &said) == 0
            ? said
            : std::string();
    });
    ASSERT_FALSE(header.empty()) << "vipsheader failed";
    // Halving 1200 × 800 keeps its 3:2 shape. The loader name is decided by the content, so
    // jpegload proves that the PNG was really encoded again.
    EXPECT_EQ(header, "600\n400\njpegload\n");
    // Image 2 must have exactly the length of the file it was read from. Image 3 was NULL in the
    // older file and arrives as an empty blob.
    EXPECT_EQ(m.read("SELECT image_id, length(data), typeof(data) FROM images WHERE image_id > 1 ORDER BY image_id;"),
              std::to_string(2) + "|" + std::to_string(std::filesystem::file_size(small)) + "|blob\n3|0|blob\n");
}

TEST(OlderSqliteLibrary, PlaylistTypesOfTheOlderEditionMapOntoTheNewOnes)
{
    // Values with no counterpart (9, 10, 14 and -1) fall back to 0, the type of a plain playlist.
    // The numbers of the two editions overlap with different meanings: an older 2 becomes 1 and an
    // older 3 becomes 2, so a type must never be mapped twice.
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {0, 0},  {1, 14}, {2, 1},   {3, 2},   {4, 15},  {5, 16}, {6, 17}, {7, 3},
        {8, 4},  {9, 0},  {10, 0},  {11, 11}, {12, 12}, {13, 13}, {14, 0}, {-1, 0}};
    for (const auto& [older, type] : cases) EXPECT_EQ(Data::playlistTypeOfOlderType(older), type) << older;
}

TEST(OlderSqliteLibrary, AlbumsTakeTheBestFormatAndTheLatestDateOfTheirTracks)
{
    struct Case {
        const char* what;
        // Each text is pasted into the INSERT as five values, so it must hold exactly these five,
        // separated by commas.
        std::vector<const char*> tracks;  // sample_rate, bitdepth, audio_channels, release_date, year
        // The line the shell prints for the album, without its line break; a NULL date shows as
        // nothing between two bars.
        const char* expected;             // sample_rate|bitdepth|audio_channels|release_date|is_reldate_year_only
    };
    // Dates are Julian days. 2451000.5 lies in July 1998, so it loses to the year 2005, which
    // counts as 1 January 2005 or 2453371.5. The year 1970 becomes 2440587.5, which is the limit
    // itself and not after it, so the album gets no date. An album without tracks still gets one
    // audio channel. In the two ties, 2451179.5 and the year 1999 are the same day, and only the
    // flag at the end tells which track was kept.
    const std::vector<Case> cases = {
        {"higher rate wins over depth", {"44100, 24, 2, NULL, NULL", "96000, 16, 2, NULL, NULL"}, "96000|16|2||0"},
        {"same rate, deeper wins; most channels", {"96000, 16, 2, NULL, NULL", "96000, 24, 6, NULL, NULL"},
         "96000|24|6||0"},
        {"year alone", {"44100, 16, 2, NULL, 1999"}, "44100|16|2|2451179.5|1"},
        {"a later year beats a full date", {"44100, 16, 2, 2451000.5, NULL", "44100, 16, 2, NULL, 2005"},
         "44100|16|2|2453371.5|1"},
        {"no tracks", {}, "0|0|1||0"},
        // Only a date after 1970-01-01 is kept.
        {"a year before 1970", {"44100, 16, 2, NULL, 1965"}, "44100|16|2||0"},
        {"a full date before 1970", {"44100, 16, 2, 2436979.5, NULL"}, "44100|16|2||0"},
        {"the year 1970 itself", {"44100, 16, 2, NULL, 1970"}, "44100|16|2||0"},
        {"a date before 1970 beside a later one", {"44100, 16, 2, NULL, 1965", "44100, 16, 2, 2451000.5, NULL"},
         "44100|16|2|2451000.5|0"},
        // Equal dates: the first track's kind of date stays, whichever kind comes second.
        {"a tie keeps the full date before the year", {"44100, 16, 2, 2451179.5, NULL", "44100, 16, 2, NULL, 1999"},
         "44100|16|2|2451179.5|0"},
        {"a tie keeps the year before the full date", {"44100, 16, 2, NULL, 1999", "44100, 16, 2, 2451179.5, NULL"},
         "44100|16|2|2451179.5|1"},
    };
    // All cases share one import, each as an album of its own, so the import runs once and the
    // albums must not affect each other.
    Migration m;
    std::string rows;
    int trackId = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Album ids start at 1, so case i is read back below as album i + 1.
        const std::string album = std::to_string(i + 1);
        rows += "INSERT INTO albums (album_id, title, sort_title, sort_binary_title, parent_dev_uuid, parent_folder) "
                "VALUES (" + album + ", 'A" + album + "', 'A', 'a', 'U', 'F" + album + "');";
        for (const char* track : cases[i].tracks) {
            // The number runs on across albums, which keeps track ids and file names unique. It
            // also rises in the order the tracks are listed, and the tie cases depend on which
            // track comes first.
            const std::string id = std::to_string(++trackId);
            rows += std::string("INSERT INTO tracks (track_id, title, sort_title, sort_binary_title, album_id, "
                                "last_frame, length_frames, total_time_seconds, added_date, modified_date, bitrate, "
                                "sample_rate, bitdepth, audio_channels, release_date, year, location_dev_uuid, "
                                "location_rel_path, file_type) VALUES (") +
                    id + ", 'T', 'T', 't', " + album + ", 1, 1, 1, 2459000.5, 2459000.5, 1, " + track + ", 'U', 'F" +
                    album + "/" + id + ".flac', 'flac');";
        }
    }
    Testing::makeOlderSqliteLibrary(m.older, rows);
    // Has to come before the loop, whose first read() closes the library. If the import failed,
    // every album below would fail as well, so the test stops here.
    ASSERT_TRUE(m.run().imported);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m.read("SELECT sample_rate, bitdepth, audio_channels, release_date, is_reldate_year_only "
                         "FROM albums WHERE album_id = " + std::to_string(i + 1) + ";"),
                  std::string(cases[i].expected) + "\n")
            << cases[i].what;
}

TEST(OlderSqliteLibrary, ALesserTableMissingLeavesTheOthersTakenOver)
{
    Migration m;
    // Album 9 is there for the linked file to belong to. The table that is dropped has nothing to
    // do with either of the two counted below.
    Testing::makeOlderSqliteLibrary(m.older, "DROP TABLE trashed_tracks; INSERT INTO artists VALUES "
                                             "(1, 'A', 'A', 'a', 0, 0, 0); INSERT INTO albums (album_id, title, "
                                             "sort_title, sort_binary_title, parent_dev_uuid, parent_folder) VALUES "
                                             "(9, 'B', 'B', 'b', 'U', 'F'); INSERT INTO linked_files VALUES "
                                             "(9, 'x.pdf', 1, 2.0);");
    EXPECT_TRUE(m.run().imported);
    EXPECT_EQ(m.read("SELECT count(*) FROM artists; SELECT count(*) FROM linked_files;"), "1\n1\n");
}

// Files that are no older library, or a hostile one, are refused: the new library stays as the
// start-up made it and the file is not changed.
TEST(OlderSqliteLibrary, AFileThatIsNoOlderLibraryIsRefusedAndNothingChanges)
{
    // Each make leaves an unsuitable file at the given path; what names the case in a failure
    // message.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    // The four files fail at different depths: one has no database format at all, one has a table
    // of the right name with other columns, one is cut in half, and one has a view where a table
    // belongs.
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& path) { std::ofstream(path) << "just some text, no pages\n"; }},
        {"another program's tables",
         [](const std::string& path) { sqliteShell(path, "CREATE TABLE artists (id INTEGER, label TEXT);"
                                                         "INSERT INTO artists VALUES (1, 'x');"); }},
        {"truncated",
         [](const std::string& path) {
             // Two thousand names of 128 characters spread the table over many pages. Cutting the
             // file in half then leaves a valid beginning whose later pages are gone, so the
             // damage is not visible from the header's format alone.
             Testing::makeOlderSqliteLibrary(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                   "WHERE i < 2000) INSERT INTO artists SELECT i, hex(randomblob(64)), "
                                                   "'s', 's', 0, 0, 0 FROM n;");
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"its artists a view that calls our functions",
         [](const std::string& path) {
             // The table goes first because SQLite allows a name only once among tables and views.
             // The view offers seven columns, as many as the table takes in the other tests, so a
             // count of columns would not tell them apart.
             Testing::makeOlderSqliteLibrary(path, "DROP TABLE artists; CREATE VIEW artists AS SELECT 1 AS artist_id, "
                                                   "'x' AS name, 'x' AS sort_name, 'x' AS sort_binary_name, 0 AS "
                                                   "is_performer, 0 AS is_composer, 0 AS is_ensemble;");
         }},
    };
    for (const auto& c : cases) {
        // A new folder and a new library for every case, so rows left by one could not be blamed
        // on the next.
        Migration m;
        c.make(m.older);
        const std::string before = Testing::sha256OfFile(m.older);
        const auto outcome = m.run();
        EXPECT_FALSE(outcome.imported) << c.what;
        EXPECT_FALSE(outcome.problem.empty()) << c.what;
        // The locale row is still counted once, while a successful import leaves none, so this
        // shows that the refusal came before the preferences were touched or that the change was
        // undone. The sum of the four counts is 0 only if no table received a row.
        EXPECT_EQ(m.read("SELECT value FROM preferences WHERE name = 'database_version';"
                         "SELECT count(*) FROM preferences WHERE name = 'database_locale_version';"
                         "SELECT (SELECT count(*) FROM artists) + (SELECT count(*) FROM albums) + "
                         "(SELECT count(*) FROM images) + (SELECT count(*) FROM tracks);"),
                  "20200\n1\n0\n")
            << c.what;
        EXPECT_EQ(Testing::sha256OfFile(m.older), before) << c.what;
        // SQLite puts its rollback journal beside the database under this name, so one left here
        // would mean that the older file had been opened for writing.
        EXPECT_FALSE(std::filesystem::exists(m.older + "-journal")) << c.what;
    }
}

// The older edition stopped in the middle of a write: a read-write open would roll its journal
// back into the file. Read-only, the file and its journal stay as they are, for the older
// edition to finish.
TEST(OlderSqliteLibrary, AnUnfinishedWriteOfTheOlderEditionIsLeftAsItIs)
{
    Migration m;
    // Three thousand names of 200 characters make the table far larger than the two-page cache set
    // below, which is what forces the update to spill.
    Testing::makeOlderSqliteLibrary(m.older, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < 3000) INSERT INTO artists SELECT i, hex(randomblob(100)), "
                                             "'s', 's', 0, 0, 0 FROM n;");
    // Python's own SQLite spills the change into the file and ends without committing.
    ASSERT_EQ(Testing::runCommand("/usr/bin/python3 -c \"import os, sqlite3; c = sqlite3.connect('" + m.older +
                                  "', isolation_level=None); c.execute('PRAGMA cache_size=2'); c.execute('BEGIN'); "
                                  "c.execute('UPDATE artists SET name = hex(randomblob(100))'); os._exit(0)\""),
              0);
    const std::string journal = m.older + "-journal";
    // Without a journal the file would be an ordinary one, and the checks below would say nothing
    // about an unfinished write.
    ASSERT_TRUE(std::filesystem::exists(journal));
    // Hashed after the broken write, because the half-changed state is the one that must survive.
    const std::string file = Testing::sha256OfFile(m.older);
    const std::string journalBytes = Testing::sha256OfFile(journal);
    // A read-only connection cannot roll back the journal, and the pages in the file may mix old
    // and new content, so nothing can be taken over.
    EXPECT_FALSE(m.run().imported);
    EXPECT_EQ(m.read("SELECT count(*) FROM artists;"), "0\n");
    EXPECT_EQ(Testing::sha256OfFile(m.older), file);
    EXPECT_EQ(Testing::sha256OfFile(journal), journalBytes);
}

// The tracks' full-text rows of a library taken over are those the full-text triggers make, for
// tracks of two artists, of one and of none, with a composer, a grouping and a favourite; a
// search finds the tracks by each text; and the triggers are back in the file as they were.
TEST(OlderSqliteLibrary, TheTracksFullTextRowsAreThoseTheTriggersMake)
{
    Migration m;
    std::string rows = "INSERT INTO artists VALUES (1, 'Éric Serra', 'Serra, Éric', 'serra eric', 1, 0, 0), "
                       "(2, 'Orchestre', 'Orchestre', 'orchestre', 0, 0, 1), (3, 'Zed', 'Zed', 'zed', 1, 0, 0);"
                       "INSERT INTO albums (album_id, title, sort_title, sort_binary_title, parent_dev_uuid, "
                       "parent_folder) VALUES (1, 'Été', 'Été', 'ete', 'UUID-A', 'Music/Ete');";
    rows += kTrackColumns;
    // Track 1 is linked to artists 3 and 1, in that order, track 2 to one artist, and track 3 to
    // none and to no album. The composer and grouping are set by an UPDATE because the shared
    // column list has neither.
    rows += "(1, 'Première', 'Première', 'premiere', 1, 99, 100, 1.5, 2459000.5, 2459000.5, 1411, 44100, 24, 2, "
            "NULL, NULL, 'UUID-A', 'Music/Ete/01.flac', 'flac'),"
            "(2, 'Deux', 'Deux', 'deux', 1, 99, 100, 1.5, 2459000.5, 2459000.5, 1411, 44100, 24, 2, "
            "NULL, NULL, 'UUID-A', 'Music/Ete/02.flac', 'flac'),"
            "(3, 'Trois', 'Trois', 'trois', NULL, 99, 100, 1.5, 2459000.5, 2459000.5, 1411, 44100, 24, 2, "
            "NULL, NULL, 'UUID-A', 'Music/03.flac', 'flac');"
            "UPDATE tracks SET composer_id = 2, grouping = 'Suite' WHERE track_id = 1;"
            "INSERT INTO tracks_favorites VALUES (2, 2459002.5);"
            "INSERT INTO tracks_artists VALUES (1, 3), (1, 1), (2, 2);";
    Testing::makeOlderSqliteLibrary(m.older, rows);
    const char* const kTriggers =
        "SELECT name, sql FROM sqlite_master WHERE name IN ('tracks_fts_insert', 'tracks_artists_fts_insert') "
        "ORDER BY name";
    // Reads name and definition through the open library, so it has to be used before the first
    // m.read().
    auto triggers = [&] {
        return m.db->runSync([&] {
            std::string text;
            Platform::SqliteStatement s(m.db->connection(), kTriggers);
            while (s.step()) text += s.columnText(0) + ": " + s.columnText(1) + "\n";
            return text;
        });
    };
    const std::string triggersBefore = triggers();
    // Two empty texts would compare equal below, so the triggers must be shown to exist before the
    // import.
    ASSERT_NE(triggersBefore.find("tracks_artists_fts_insert"), std::string::npos) << triggersBefore;
    ASSERT_TRUE(m.run().imported);
    EXPECT_EQ(triggers(), triggersBefore);
    // quote() prints NULL as a bare word and a text in quotation marks, so a missing value and an
    // empty one stay different. The order by rowid makes two readings comparable.
    auto fullText = [&] {
        return m.db->runSync([&] {
            std::string text;
            Platform::SqliteStatement s(m.db->connection(), "SELECT rowid, quote(title), quote(grouping), quote(album), "
                                                            "quote(artists), quote(composer), is_favorite FROM "
                                                            "tracks_fts ORDER BY rowid");
            while (s.step()) {
                for (int column = 0; column < 7; ++column) text += (column ? "|" : "") + s.columnText(column);
                text += "\n";
            }
            return text;
        });
    };
    // Must be read before the update below, which replaces the rows the import made.
    const std::string takenOver = fullText();
    // Every row written again by the tracks' update trigger, from the rows as they are.
    m.db->runSync([&] { m.db->connection().exec("UPDATE tracks SET title = title"); });
    EXPECT_EQ(takenOver, fullText());
    // A fixed text beside the comparison, so an error shared by the import and the trigger would
    // still be noticed. Track 1 lists "Éric Serra, Zed" although Zed was linked first.
    EXPECT_EQ(takenOver, "1|'Première'|'Suite'|'Été'|'Éric Serra, Zed'|'Orchestre'|0\n"
                         "2|'Deux'|NULL|'Été'|'Orchestre'|NULL|1\n"
                         "3|'Trois'|NULL|NULL|NULL|NULL|0\n");
    // The integrity-check command makes the full-text table compare its index with its content and
    // fail if they differ. Orchestre is an artist of track 2 and the composer of track 1, so the
    // two searches by column must give different tracks.
    EXPECT_EQ(m.read("INSERT INTO tracks_fts(tracks_fts) VALUES ('integrity-check');"
                     "SELECT group_concat(rowid) FROM tracks_fts WHERE tracks_fts MATCH 'Zed';"
                     "SELECT group_concat(rowid) FROM tracks_fts WHERE tracks_fts MATCH 'artists:Orchestre';"
                     "SELECT group_concat(rowid) FROM tracks_fts WHERE tracks_fts MATCH 'composer:Orchestre';"
                     "SELECT group_concat(rowid) FROM (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH 'album:Été' "
                     "ORDER BY rowid);"
                     "SELECT group_concat(rowid) FROM tracks_fts WHERE tracks_fts MATCH 'Trois';"),
              "1\n2\n1\n1,2\n3\n");
}

// The path is the user's: characters that mean something in a URI are only characters.
TEST(OlderSqliteLibrary, AnOlderFileInAFolderWithUriCharactersIsTakenOver)
{
    Migration m;
    std::filesystem::create_directories(m.dir.file("odd ?mode=rwc#% name"));
    // Replaces the path set at construction; run() reads it only when called. Pasted unescaped
    // into a URI, the question mark would end the path and begin its options, and the # would cut
    // off the rest.
    m.older = m.dir.file("odd ?mode=rwc#% name/CorvelaneUltraDatabaseV2.sqlite");
    Testing::makeOlderSqliteLibrary(m.older, "INSERT INTO artists VALUES (1, 'A', 'A', 'a', 0, 0, 0);");
    const std::string before = Testing::sha256OfFile(m.older);
    EXPECT_TRUE(m.run().imported);
    EXPECT_EQ(m.read("SELECT name FROM artists;"), "A\n");
    EXPECT_EQ(Testing::sha256OfFile(m.older), before);
}

// Folders inside themselves (outside data) would make every walk of the playlist tree loop.
TEST(OlderSqliteLibrary, APlaylistFolderInsideItselfIsBrokenOpen)
{
    Migration m;
    // Playlists 1, 2 and 3 form a ring (1 in 2, 2 in 3, 3 in 1) and 5 is its own parent. Playlist
    // 4 hangs on the ring from outside, while 6 and 7 are a sound pair that must not change.
    Testing::makeOlderSqliteLibrary(m.older,
                                    "INSERT INTO playlists (playlist_id, title, type, parent_id) VALUES "
                                    "(1, 'A', 3, 2), (2, 'B', 3, 3), (3, 'C', 3, 1), (4, 'Inside A', 0, 1), "
                                    "(5, 'Self', 3, 5), (6, 'Top', 3, NULL), (7, 'Inside top', 0, 6);");
    ASSERT_TRUE(m.run().imported);
    // Walking up from every playlist ends at a top one within as many steps as there are playlists.
    EXPECT_EQ(m.read("WITH RECURSIVE up(start, id, depth) AS (SELECT playlist_id, parent_id, 1 FROM playlists "
                     "UNION ALL SELECT up.start, p.parent_id, depth + 1 FROM up JOIN playlists p ON p.playlist_id = "
                     "up.id WHERE depth < 20) SELECT count(*) FROM up WHERE id = start;"
                     "SELECT count(*) FROM playlists WHERE parent_id IS NULL;"
                     "SELECT parent_id FROM playlists WHERE playlist_id IN (4, 7) ORDER BY playlist_id;"),
              "0\n3\n1\n6\n")
        << "one link of each loop dropped, the others kept";
}

}  // namespace TestFile_library_migration_OlderSqliteLibraryTest
