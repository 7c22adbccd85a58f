// SPDX-License-Identifier: GPL-3.0-or-later
// The library file's format as the sqlite3 shell sees it, and the rules the schema enforces.

#include "library/db/UniqueRowLookup.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace TestFile_library_db_SchemaTest {

using namespace Corvelane::Testing;
using Corvelane::Data::LibraryDatabase;

namespace {

// Objects of the file, shadow tables of the full-text indexes and automatic indexes left out.
const char* objectsQuery =
    "SELECT type || ' ' || name FROM sqlite_master WHERE sql NOT NULL AND name NOT LIKE '%\\_fts\\_%' ESCAPE '\\' "
    "ORDER BY rowid;";

}  // namespace

// The failure is provoked by capping the process's file size at zero around one createSchema call,
// then the same LibraryDatabase is used again. This shows that a failed creation leaves neither an
// open transaction nor half-made tables that would block a second try.
TEST(LibrarySchema, ACreationTheFileSystemRefusesIsReportedAsAFailure)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    // Constructed before the cap is set, so the failure measured below is that of createSchema and
    // not of the constructor.
    LibraryDatabase database(path);
    // The file may not grow at all, as on a full disk: no family of the schema can commit.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write past the size limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write fails with EFBIG instead, which SQLite can report as an error.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copied so that the hard limit stays as it was: only the soft limit drops to 0, and an
    // unprivileged process may raise that again up to the hard one.
    rlimit capped = old;
    capped.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    const int schema = database.createSchema();
    // The limit holds for the whole process, so it is lifted before anything is checked; the
    // result waits in `schema` until then.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(schema, 0);
    // With room again, the same calls succeed on the same connection.
    EXPECT_EQ(database.createSchema(), 0);
    EXPECT_EQ(database.createTracksFtsTriggers(), 0);
}

// Only createSchema runs here, so the file holds tables without the triggers and indexes that
// start-up adds. The database object is a temporary, gone before the shell opens the file.
TEST(LibrarySchema, NewFileHoldsExactlyTheTablesAndFirstRows)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    { LibraryDatabase(path).createSchema(); }

    // Rows come in the order the objects were created, so moving a table within the schema changes
    // this text too. The filter needs an underscore after `_fts`: `tracks_fts` stays in the list,
    // while a shadow table such as `tracks_fts_data` drops out.
    EXPECT_EQ(sqliteShell(path, objectsQuery),
              "table PREFERENCES\ntable IMAGES\ntable ALBUMS\ntable ARTISTS\ntable ALBUMS_ARTISTS\ntable PLAYLISTS\n"
              "table TRACKS\ntable TRACKS_ARTISTS\ntable PLAYLISTS_TRACKS\ntable TRASHED_TRACKS\n"
              "table WATCHED_FOLDERS\ntable linked_files\ntable USER_AUDIO_DEVICES\ntable MFR_AUDIO_DEVICES\n"
              "table tracks_fts\ntable artists_fts\ntable albums_fts\ntable playlists_fts\n");
    // The join gives one row per column, so each number is a table's column count, and a column
    // added to the schema must be counted here. This pattern has no underscore after `_fts`, so it
    // leaves out the full-text tables themselves as well.
    EXPECT_EQ(sqliteShell(path, "SELECT m.name, count(*) FROM sqlite_master m, pragma_table_info(m.name) "
                                "WHERE m.type = 'table' AND m.name NOT LIKE '%\\_fts%' ESCAPE '\\' "
                                "GROUP BY m.name ORDER BY m.rowid;"),
              "PREFERENCES|2\nIMAGES|5\nALBUMS|36\nARTISTS|16\nALBUMS_ARTISTS|2\nPLAYLISTS|11\nTRACKS|71\n"
              "TRACKS_ARTISTS|2\nPLAYLISTS_TRACKS|3\nTRASHED_TRACKS|19\nWATCHED_FOLDERS|8\nlinked_files|4\n"
              "USER_AUDIO_DEVICES|7\nMFR_AUDIO_DEVICES|11\n");
    // Columns whose constraints are easy to get subtly wrong: type, not-null, default, key.
    EXPECT_EQ(sqliteShell(path, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('TRACKS') "
                                "WHERE name IN ('track_id','added_date','start_frame','parent_folder','source',"
                                "'mbdata_loaded','favorite_date','sort_binary_title');"),
              "track_id|INTEGER|1||1\nsort_binary_title|TEXT|1||0\nstart_frame|INTEGER|1|0|0\n"
              "added_date|DOUBLE|1|julianday('now')|0\nparent_folder|TEXT|1||0\nsource|INTEGER|1||0\n"
              "mbdata_loaded|BOOLEAN|1|FALSE|0\nfavorite_date|DOUBLE|0||0\n");
    // A reference declared without its ON DELETE clause would read NO ACTION here. The table names
    // appear as the REFERENCES clauses spell them, hence the lower case.
    EXPECT_EQ(sqliteShell(path, "SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list('TRACKS') "
                                "ORDER BY \"from\";"),
              "albums|album_id|SET NULL\nartists|composer_id|SET NULL\nartists|conductor_id|SET NULL\n"
              "artists|ensemble_id|SET NULL\nartists|soloist_id|SET NULL\n");
    // typeof is checked beside the value because the shell prints the integer 70 and the text '70'
    // alike, although SQLite does not treat them as equal when no column affinity converts them.
    EXPECT_EQ(sqliteShell(path, "SELECT name, typeof(value), value FROM preferences ORDER BY name;"),
              "database_locale|text|en_US\ndatabase_locale_version|integer|70\ndatabase_version|integer|20200\n");
}

TEST(LibrarySchema, StartUpAddsTheTriggersAndIndexesInOrder)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    { makeNewLibrary(path); }
    // The inner query sorts by rowid and group_concat joins the names as they arrive, so the text
    // pins the order of creation as well as the set of triggers.
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                "WHERE type = 'trigger' ORDER BY rowid);"),
              "tracks_fts_insert tracks_fts_update tracks_fts_delete tracks_artists_fts_insert "
              "tracks_artists_fts_delete artists_fts_insert artists_fts_update artists_fts_delete albums_fts_insert "
              "albums_fts_update albums_fts_delete albums_artists_fts_insert albums_artists_fts_delete "
              "playlists_fts_insert playlists_fts_update playlists_fts_delete album_title_to_track "
              "album_artists_to_track album_delete_to_track artist_update artist_delete "
              "track_location_key_update\n");
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text, so `sql NOT
    // NULL` leaves just those the schema names.
    EXPECT_EQ(sqliteShell(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                "WHERE type = 'index' AND sql NOT NULL ORDER BY rowid);"),
              "albums_titles albums_mbids albums_artists_titles albums_location albums_favorites albums_images "
              "albums_composers reverse_albums_artists artists_mbids artists_favorites artists_names playlists_titles "
              "playlists_parent tracks_albumtitle tracks_albumartist tracks_album_idx tracks_genre tracks_itunes "
              "tracks_album tracks_composer tracks_soloist tracks_conductor tracks_ensemble tracks_favorites "
              "tracks_parent_folder reverse_tracks_artists tracks_library_totals tracks_library_order "
              "tracks_location_unkeyed\n");
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
}

// Scans and imports look artists up by name once a file or so: the lookup must find its row
// through an index, in a new library and in one made before the index, which gets it at its
// next open.
TEST(LibrarySchema, AnArtistIsLookedUpByNameThroughAnIndexInNewAndOlderFiles)
{
    // EXPLAIN QUERY PLAN describes the search without running it, so no artist has to be stored.
    // The NOCASE collation matters: SQLite can use an index for this comparison only if the
    // indexed column has the same collation.
    const std::string plan = "EXPLAIN QUERY PLAN SELECT artist_id FROM artists WHERE source = 0 AND name = 'Band' "
                             "COLLATE NOCASE;";
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    { makeNewLibrary(path); }
    // Both terms must appear in the parentheses. With `source=?` alone the index would still be
    // used, but every artist of that source would be read to find one name.
    EXPECT_NE(sqliteShell(path, plan).find("INDEX artists_names (source=? AND name=?)"), std::string::npos) << sqliteShell(path, plan);
    sqliteShell(path, "DROP INDEX artists_names;");
    // Proves that the drop took effect; otherwise the last expectation could pass on the index
    // made at the start.
    ASSERT_NE(sqliteShell(path, plan).find("SCAN"), std::string::npos) << "the older file reads the whole table";
    {
        // Nothing else touches the file between the drop and the last plan, so the index has to
        // come back through this constructor or checkSchemaVersion. The block closes the
        // connection before the shell reads again.
        LibraryDatabase database(path);
        ASSERT_EQ(database.checkSchemaVersion(), 0);
    }
    EXPECT_NE(sqliteShell(path, plan).find("INDEX artists_names (source=? AND name=?)"), std::string::npos) << sqliteShell(path, plan);
}

// One small library is taken apart by a list of deletions, each followed by counts of what the
// foreign keys did to the rows that pointed at the deleted ones.
TEST(LibrarySchema, ForeignKeysCascadeOrClear)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    execSql(*db, "INSERT INTO images (image_id, data) VALUES (7, x'00')");
    // Two artists keep the two rules apart. The composer is referenced by columns that are set to
    // null, the performer by link rows that are deleted, so removing the composer leaves the links
    // for the later steps.
    auto composer = insertArtist(*db, "Composer");
    auto performer = insertArtist(*db, "Performer");
    auto album = insertAlbum(*db, "Album");
    auto track = insertTrack(*db, "Track", album);
    linkTrackArtist(*db, track, performer);
    linkAlbumArtist(*db, album, performer);
    execSql(*db, "UPDATE tracks SET composer_id = " + std::to_string(composer) + ", soloist_id = " +
                     std::to_string(composer) + ", conductor_id = " + std::to_string(composer) +
                     ", ensemble_id = " + std::to_string(composer));
    execSql(*db, "UPDATE albums SET frontcover_image_id = 7, composer_id = " + std::to_string(composer));
    execSql(*db, "INSERT INTO linked_files VALUES (" + std::to_string(album) + ", 'booklet.pdf', 0, 0)");
    // The folder carries the image and the child does not. Once the image is gone, the count of
    // playlists without one goes from 1 to 2, which also shows that the folder itself was kept.
    execSql(*db, "INSERT INTO playlists (playlist_id, title, image_id) VALUES (1, 'Folder', 7)");
    execSql(*db, "INSERT INTO playlists (playlist_id, title, parent_id) VALUES (2, 'Child', 1)");

    // A null `action` means a further check on what the previous deletion did.
    struct Step {
        const char* action;
        const char* check;
        std::int64_t expected;
    };
    // The steps share one database, so their order counts. Albums go while the performer still
    // exists, so an empty albums_artists is owed to the album's deletion; the track outlives both,
    // so an empty tracks_artists is owed to the artist's.
    const std::vector<Step> steps = {
        {"DELETE FROM images WHERE image_id = 7",
         "SELECT count(*) FROM albums WHERE frontcover_image_id IS NULL", 1},
        {nullptr, "SELECT count(*) FROM playlists WHERE image_id IS NULL", 2},
        {"DELETE FROM artists WHERE name = 'Composer'",
         "SELECT count(*) FROM tracks WHERE composer_id IS NULL AND soloist_id IS NULL AND conductor_id IS NULL AND "
         "ensemble_id IS NULL",
         1},
        {nullptr, "SELECT count(*) FROM albums WHERE composer_id IS NULL", 1},
        {"DELETE FROM playlists WHERE playlist_id = 1", "SELECT count(*) FROM playlists WHERE parent_id IS NULL", 1},
        {"DELETE FROM albums", "SELECT count(*) FROM tracks WHERE album_id IS NULL", 1},
        {nullptr, "SELECT count(*) FROM albums_artists", 0},
        {nullptr, "SELECT count(*) FROM linked_files", 0},
        {"DELETE FROM artists", "SELECT count(*) FROM tracks_artists", 0},
    };
    for (const auto& step : steps) {
        if (step.action) execSql(*db, step.action);
        EXPECT_EQ(queryInt(*db, step.check), step.expected) << step.check;
    }
}

// In SQL `= NULL` is never true, so a look-up by a key with absent parts has to match null against
// null explicitly. Each hit below is paired with a miss that differs in part of the key.
TEST(LibrarySchema, LocalRowsAreFoundByTheirUniqueKeyDespiteNulls)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    auto local = insertTrack(*db, "Song", std::nullopt, 0, "Artist/Album/01.flac");
    execSql(*db, "INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, location_dev_uuid, "
                 "location_rel_path, file_type) VALUES ('Gone', 44100, 16, 1.0, 'dev', 'x/1.flac', 'flac')");
    auto artist = insertArtist(*db, "Local Artist");

    db->runSync([&] {
        auto& c = db->connection();
        // SQLite's UNIQUE lets these duplicates in (NULLs are distinct); the look-up finds the row.
        EXPECT_EQ(Corvelane::Data::findTrackRow(c, std::nullopt, "dev", "Artist/Album/01.flac", 0, 0), local);
        // The start frame is part of the key: the row is stored at 0, so asking for 500 at the
        // same path finds nothing.
        EXPECT_EQ(Corvelane::Data::findTrackRow(c, std::nullopt, "dev", "Artist/Album/01.flac", 0, 500), std::nullopt);
        // An absent service matches only rows without one, and a given service does not fall back
        // to them.
        EXPECT_EQ(Corvelane::Data::findTrackRow(c, 1, "dev", "Artist/Album/01.flac", 0, 0), std::nullopt);
        EXPECT_EQ(Corvelane::Data::findArtistRow(c, "Local Artist", std::nullopt, std::nullopt, 0), artist);
        EXPECT_EQ(Corvelane::Data::findArtistRow(c, "Local Artist", 2, 55, 1), std::nullopt);
        EXPECT_TRUE(Corvelane::Data::findTrashedTrackRow(c, "dev", "x/1.flac", std::nullopt, std::nullopt));
        EXPECT_FALSE(Corvelane::Data::findTrashedTrackRow(c, "dev", "x/1.flac", 1, std::nullopt));
    });
}

// A batch reads the rows stored over its paths' range at once instead of looking each path up:
// for every path, the range read holds it exactly when the look-up finds it and it lies in
// the range, by bytes (a path with "é" sorts after every ASCII one), and only rows without a
// service, on the device and of the source asked.
TEST(LibrarySchema, TheRangeReadHoldsWhatTheLookUpFindsForEveryPathOfTheRange)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("lib.sqlite"));
    for (const char* path : {"A/a/1.flac", "A/b/1.flac", "A/b/2.flac", "B/c/1.flac", "B/\xc3\xa9/1.flac", "C/1.flac"})
        insertTrack(*db, "Song", std::nullopt, 0, path);
    // This path must now be found at 500 and no longer at 0, which is why the loop below tries
    // both starts.
    execSql(*db, "UPDATE tracks SET start_frame = 500 WHERE location_rel_path = 'A/b/2.flac'");
    // This row and the next two lie inside the A/b paths but differ in source, service or device,
    // so a range read that forgot one of those conditions would return a row too many.
    insertTrack(*db, "Other source", std::nullopt, 1, "A/b/3.flac");
    const std::int64_t serviced = insertTrack(*db, "Serviced", std::nullopt, 0, "A/b/4.flac");
    execSql(*db, "UPDATE tracks SET service_id = 1 WHERE track_id = " + std::to_string(serviced));
    const std::int64_t elsewhere = insertTrack(*db, "Elsewhere", std::nullopt, 0, "A/b/5.flac");
    execSql(*db, "UPDATE tracks SET location_dev_or_strmid = 'other' WHERE track_id = " + std::to_string(elsewhere));

    // Besides the stored paths, this names the three rows to be left out and A/b/9.flac, which is
    // never stored, so the comparison also covers paths the look-up misses.
    const std::vector<std::string> paths = {"A/a/1.flac", "A/b/1.flac", "A/b/2.flac", "A/b/3.flac", "A/b/4.flac",
                                            "A/b/5.flac", "B/c/1.flac", "B/\xc3\xa9/1.flac", "C/1.flac", "A/b/9.flac"};
    // Ends are inclusive and need not be stored: B/c/1.flac to itself holds one row, and B/d to
    // the "é" path holds only the latter, as B/c sorts before B/d and byte 0xC3 after `d`. D to E
    // holds none.
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"A/a/1.flac", "C/1.flac"}, {"A/b/1.flac", "A/b/9.flac"}, {"B/c/1.flac", "B/c/1.flac"},
        {"B/d", "B/\xc3\xa9/1.flac"}, {"D", "E"}, {"", "\xff"},
    };
    db->runSync([&] {
        auto& c = db->connection();
        for (const auto& [first, last] : ranges) {
            // The limit of 100 is far above the rows stored, so a missing row here is never due to
            // the limit.
            const auto rows = Corvelane::Data::trackLocationsBetween(c, "dev", first, last, 0, 100);
            for (const std::string& path : paths)
                for (std::int64_t start : {0, 500}) {
                    const bool found = Corvelane::Data::findTrackRow(c, std::nullopt, "dev", path, 0, start).has_value();
                    const bool read = std::find(rows.begin(), rows.end(), std::pair(path, start)) != rows.end();
                    // std::string compares its characters as unsigned bytes, the order the range
                    // read must follow too. For example, A/b/2.flac at 500 is expected from
                    // A/b/1.flac to A/b/9.flac, but not from B/c/1.flac to itself, where it is
                    // found yet out of range.
                    EXPECT_EQ(read, found && first <= path && path <= last)
                        << path << " at " << start << " in [" << first << ", " << last << "]";
                }
        }
        // At most the rows asked for: a caller given that many knows it may lack some.
        EXPECT_EQ(Corvelane::Data::trackLocationsBetween(c, "dev", "A", "C", 0, 2).size(), 2u);
        // The same range holds five rows under source 0, C/1.flac sorting after the end `C`, but
        // under source 1 just this one, returned with its start frame.
        EXPECT_EQ(Corvelane::Data::trackLocationsBetween(c, "dev", "A", "C", 1, 100),
                  (std::vector<std::pair<std::string, std::int64_t>>{{"A/b/3.flac", 0}}));
    });
}

}  // namespace TestFile_library_db_SchemaTest
