// SPDX-License-Identifier: GPL-3.0-or-later
// The store of the edition before the older SQLite library, written by the sqlite3 shell and
// Python's property-list writer, taken over into a new library: every table as sqlite3 reads
// it afterwards, the progress triples, and hostile stores refused with the new library and
// the store itself unchanged.

#include "library/migration/CoreDataImport.h"

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/secrets/SecretStore.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/CoreDataStoreFixtures.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_library_migration_CoreDataImportTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

using Report = std::tuple<std::int64_t, std::int64_t, bool>;

// Pairs the value the import returned with the progress triples it sent, kept in order of arrival,
// so that a test can check the first, the last and those between.
struct Imported {
    Data::CoreDataImport outcome;
    std::vector<Report> reports;
};

// Runs the import inside runSync of the new library and hands back its outcome. A triple is
// recorded before onReport sees it, and an exception from onReport travels through the progress
// callback into the import, which lets a test make the run fail at a chosen step. A call that
// names no secret store gets a fresh one, because a default argument is evaluated anew for each
// call.
Imported importStore(Data::LibraryDatabase& database, const std::string& store,
                     std::shared_ptr<Platform::SecretStore> secrets = std::make_shared<Testing::MemorySecretStore>(),
                     std::function<void(const Report&)> onReport = {})
{
    Imported result;
    result.outcome = database.runSync([&] {
        return Data::importCoreDataStore(
            database, store,
            [&](std::int64_t total, std::int64_t done, bool finished) {
                // The order of a triple is total, done, finished; the expectations below build
                // their Report values the same way.
                result.reports.emplace_back(total, done, finished);
                if (onReport) onReport(result.reports.back());
            },
            secrets);
    });
    return result;
}

// Every object kind of the store, with the cases the import must tell apart.
std::string storeRows()
{
    // The fixed Z_PK values tie the tables together, so changing one row moves expectations
    // elsewhere. Some rows exist to be dropped: image 2 holds text, artist 3 and album 2 have
    // empty names, track 4 has no path, playlist entry 3 points at track 4, and entry 5 repeats
    // position 0 of playlist 1. Dates are seconds since the start of 2001, as Core Data stores
    // them.
    return "INSERT INTO ZIMAGE VALUES (1, 1, 1, X'0102'), (2, 1, 1, 'not bytes'), (3, 1, 1, X'03');"
           "INSERT INTO ZARTIST VALUES (1, 2, 1, 'A' || char(13) || char(10) || 'B', 1, 0, 0), "
           "(2, 2, 1, 'Band', 0, 0, 0), (3, 2, 1, '', 1, 0, 0), (4, 2, 1, 'Solo', 0, 0, 1);"
           "INSERT INTO ZALBUM VALUES (1, 3, 1, 'Album One', 80, 60, X'AA', 3), (2, 3, 1, '', NULL, NULL, NULL, NULL);"
           "INSERT INTO Z_3ALBUMARTIST VALUES (1, 1), (1, 3);"
           "INSERT INTO ZGENRE VALUES (1, 5, 1, 'Rock');"
           "INSERT INTO ZTRACK (Z_PK, Z_ENT, Z_OPT, ZTITLE, ZGENRE, ZLOCATIONDEVUUID, ZALBUM, ZENDFRAME, ZLOCATIONTYPE, "
           "ZADDEDDATE, ZTRACKNUMBER, ZLOCATIONRELPATH, ZCONDUCTOR, ZFILETYPE) VALUES "
           "(1, 4, 1, 'One', 1, 'DEV', 1, 12345, 5, 100.9, 1, 'Music/Album One/01.flac', 4, 'flac');"
           "INSERT INTO ZTRACK (Z_PK, Z_ENT, Z_OPT, ZRATING, ZLOCATIONRELPATH, ZLASTMODIFIEDDATE) VALUES "
           "(2, 4, 1, 60, 'Volumes/Disk/Music/Band/Album/01 Song.flac', 5000.5), "
           "(3, 4, 1, NULL, 'Volumes/Disk/Music/Band/Album/02 Other.flac', 7000), (4, 4, 1, NULL, NULL, 9000), "
           "(5, 4, 1, NULL, 'Live.2001/x.flac', NULL);"
           "INSERT INTO Z_4ARTIST VALUES (1, 2);"
           "INSERT INTO Z_4SOLOIST VALUES (1, 4);"
           "INSERT INTO ZPLAYLIST (Z_PK, Z_ENT, Z_OPT, ZNAME, ZVIEWTYPE, ZPREDICATE, ZPARENT, ZKIND, ZDATASOURCE) VALUES "
           "(1, 6, 1, 'Plain', 1, NULL, NULL, 0, NULL),"
           "(2, 6, 1, 'Smart', 0, " + archivedRuleBlob("genreNone") + ", NULL, 2, NULL),"
           "(3, 6, 1, 'Folder', 2, NULL, NULL, 3, NULL),"
           "(4, 6, 1, 'Child', NULL, NULL, 3, 0, NULL),"
           "(5, 6, 1, 'Gone', NULL, NULL, 3, 6, NULL),"
           "(6, 6, 1, 'iTunes imported', NULL, NULL, NULL, 3, 2),"
           "(7, 6, 1, 'Sub', NULL, NULL, 6, 3, NULL),"
           "(8, 6, 1, 'Deep', NULL, NULL, 7, 0, NULL),"
           "(9, 6, 1, 'Odd', NULL, NULL, NULL, 9, NULL),"
           "(10, 6, 1, 'Bad rule', NULL, " + archivedRuleBlob("windowRoot") + ", NULL, 2, NULL);"
           "INSERT INTO ZPLAYLISTENTRY VALUES (1, 7, 1, 1, 0, 1), (2, 7, 1, 1, 5, 2), (3, 7, 1, 1, 1, 4), "
           "(4, 7, 1, 8, 0, 3), (5, 7, 1, 1, 0, 3);"
           "INSERT INTO ZTRASHEDTRACK (Z_PK, Z_ENT, Z_OPT, ZLOCATIONRELPATH, ZTITLE, ZDISCNUMBER, ZTRACKNUMBER, "
           "ZLOCATIONTYPE, ZLOCATIONDEVUUID) VALUES (1, 8, 1, 'Music/x.flac', 'Gone song', 0, 7, 2, 'DEV'), "
           "(2, 8, 1, NULL, 'No path', 1, 1, 1, NULL);"
           "INSERT INTO ZWATCHFOLDER VALUES (1, 9, 1, '/dev/sdb1', '/media/u/Disk', 'Music', NULL, X'01', X'02'),"
           "(2, 9, 1, '/dev/sdc1', '/media/u/Other', 'Music', 'UUID-2', X'01', NULL);" +
           coreDataPreferenceRows(1);
}

}  // namespace

TEST(CoreDataImport, EveryKindOfObjectLandsInTheNewLibraryAndTheStoreStaysAsItWas)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Library.storedata");
    makeCoreDataStore(store, storeRows());
    // The hash is taken before the import and compared at the very end, so that a write to the
    // store at any moment in between shows.
    const std::string before = sha256OfFile(store);
    LibraryFile file;
    auto secrets = std::make_shared<Testing::MemorySecretStore>();
    const Imported imported = importStore(*file.db, store, secrets);
    // A fatal check, because every query below would otherwise fail on an empty library and bury
    // the one message that tells why.
    ASSERT_TRUE(imported.outcome.imported) << imported.outcome.problem;

    // 3 images, 4 artists, 2 × 2 albums, 5 tracks, 10 playlists, 2 trashed tracks, plus one,
    // plus the two albums made for folders.
    ASSERT_FALSE(imported.reports.empty());
    EXPECT_EQ(imported.reports.front(), Report(29, 0, false));
    // The total grows during the run from 29 to 31, as the folder albums are known only once the
    // tracks have been seen. The last report stands at 25 of 31, so the end is told by the flag
    // and not by done reaching the total.
    EXPECT_EQ(imported.reports.back(), Report(31, 25, true));
    // A second finished report would tell a listener twice that the import had ended.
    EXPECT_EQ(std::count_if(imported.reports.begin(), imported.reports.end(), [](const Report& r) { return std::get<2>(r); }), 1);

    auto& db = *file.db;
    // The inner select sorts before group_concat joins the rows, so the text follows the ids. The
    // same shape is used in the queries below wherever several rows are compared.
    EXPECT_EQ(queryText(db, "SELECT group_concat(hex(data), ',') FROM (SELECT data FROM images ORDER BY image_id)"),
              "0102,03")
        << "the image that held no bytes is left out, the next one keeps its own object";
    // The name in the store holds a carriage return and a line feed, and each becomes one space,
    // hence two spaces between A and B. Artist 3 with its empty name yields no row. The last two
    // digits are is_performer and is_ensemble: Band had neither in the store and ends with 10.
    EXPECT_EQ(queryText(db, "SELECT group_concat(name || '|' || sort_name || '|' || is_performer || is_ensemble, ',') "
                            "FROM (SELECT * FROM artists ORDER BY artist_id)"),
              "A  B|A  B|10,Band|Band|10,Solo|Solo|01")
        << "line breaks become spaces; Band is the album artist of its folder's album, so a performer now";
    // The cover is compared with the newest image rather than with the number 3, since keys of the
    // store are translated to new ids and image 2 was left out. No column here is wrapped in
    // ifnull, so a NULL in one of them would make the whole text NULL and fail the comparison.
    EXPECT_EQ(queryText(db, "SELECT title || '|' || rating || '|' || hex(leaflet_bookmark) || '|' || "
                            "(frontcover_image_id = (SELECT max(image_id) FROM images)) || '|' || "
                            "(SELECT group_concat(a.name) FROM albums_artists l JOIN artists a USING (artist_id) "
                            "WHERE l.album_id = albums.album_id) || '|' || parent_folder || '|' || parent_dev_or_strmid "
                            "FROM albums WHERE is_album_computed = 0"),
              "Album One|80|AA|1|A  B|Music/Album One|DEV")
        << "the album artist that was not imported is dropped; the first track gives the album its folder";
    // Tracks 2 and 3 lie in the same folder and share one made album. Without a device,
    // 'Volumes/Disk/Music/Band/Album' shrinks to 'Music/Band/Album'; the last part gives the title
    // and the part above it the album artist, Band. 'Live.2001' is titled 'Live' but keeps its
    // full name as folder.
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || '|' || parent_folder || '|' || "
                            "ifnull(sort_binary_album_artists = (SELECT sort_binary_name FROM artists WHERE name = 'Band'), '-') "
                            "|| '|' || (SELECT count(*) FROM albums_artists l WHERE l.album_id = albums.album_id), ',') "
                            "FROM (SELECT * FROM albums WHERE is_album_computed = 1 ORDER BY album_id) albums"),
              "Album|Music/Band/Album|1|1,Live|Live.2001|-|0")
        << "a folder without parent gets no album artist";
    // In SQL one NULL operand turns a whole || chain into NULL, and group_concat skips NULL, so
    // columns that may be empty go through ifnull; without it the row would vanish from the text.
    // Rating and is_rating_computed stand side by side: 801 is the album's 80 marked as computed,
    // 600 is the track's own 60. A track without title takes its file name, extension included,
    // and location type 5 of the store arrives as 0.
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || '|' || ifnull(genre, '-') || '|' || ifnull(rating, '-') || "
                            "is_rating_computed || '|' || last_frame || '|' || location_type || '|' || "
                            "ifnull((SELECT title FROM albums a WHERE a.album_id = tracks.album_id), '-') || '|' || "
                            "ifnull(conductor_id, '-') || '|' || ifnull(soloist_id, '-'), ',') "
                            "FROM (SELECT * FROM tracks ORDER BY track_id) tracks"),
              "One|Rock|801|12345|0|Album One|3|3,"
              "01 Song.flac|-|600|0|0|Album|-|-,"
              "02 Other.flac|-|-0|0|0|Album|-|-,"
              "x.flac|-|-0|0|0|Live|-|-")
        << "the rating of the album fills an unrated track";
    // 2440587.5 is the Julian day of the Unix epoch, and 2001 begins 978307200 s after it. 100.9
    // is cut to 100, giving 978307300; had the fraction been kept, round would give 978307301. The
    // rounding itself only absorbs the error of a day count held as a floating-point number.
    EXPECT_EQ(queryInt(db, "SELECT CAST(round((added_date - 2440587.5) * 86400) AS INTEGER) FROM tracks WHERE track_id = 1"), 978307300) << "the fraction dropped";
    // Store artist 4 has become artist 3 here, because the nameless artist before it was dropped.
    // Links must therefore go through the map from old keys to new ids.
    EXPECT_EQ(queryText(db, "SELECT group_concat(artist_id) FROM tracks_artists WHERE track_id = 1 ORDER BY artist_id"),
              "2,3")
        << "the one track artist and the conductor (the soloist is the same artist)";

    // Kinds 0, 2 and 3 become types 0, 1 and 2, and the unknown kind 9 falls back to 0. View type
    // 1 becomes 2, while 0, 2 and NULL become 1. 'Bad rule' keeps its place as a smart playlist
    // with a NULL predicate: an archive that cannot be taken over costs the rule, not the
    // playlist. 'Deep' is a plain list under 'Sub', so it goes and 'Sub' stays.
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || '|' || type || '|' || viewtype || '|' || "
                            "ifnull((SELECT title FROM playlists p WHERE p.playlist_id = playlists.parent_id), '-') || '|' || "
                            "(predicate IS NOT NULL), ',') FROM (SELECT * FROM playlists ORDER BY playlist_id) playlists"),
              "Plain|0|2|-|0,Smart|1|1|-|1,Folder|2|1|-|0,Child|0|1|Folder|0,iTunes imported|2|1|-|0,"
              "Sub|2|1|iTunes imported|0,Odd|0|1|-|0,Bad rule|1|1|-|0")
        << "kind 6 is never imported; below the iTunes folder only folders stay";
    // Entry 1 and entry 5 both claim position 0, and track 1 wins over track 3. Position 5 is not
    // moved down to 1, although the entry at 1 is gone.
    EXPECT_EQ(queryText(db, "SELECT group_concat(position || ':' || track_id, ',') FROM (SELECT * FROM playlists_tracks "
                            "WHERE playlist_id = (SELECT playlist_id FROM playlists WHERE title = 'Plain') ORDER BY position)"),
              "0:1,5:2")
        << "positions kept with their gap; the entry of a track that was not imported is dropped, and of two "
           "entries at one position the first";
    // Disc number 0 means no disc and arrives as NULL, while track number 7 is kept. The second
    // trashed row has no path and leaves nothing.
    EXPECT_EQ(queryText(db, "SELECT group_concat(title || '|' || ifnull(disc_number, '-') || '|' || track_number || '|' || "
                            "location_type || '|' || location_dev_uuid, ',') FROM trashed_tracks"),
              "Gone song|-|7|2|DEV");
    // Only the first of the two folders arrives. Its last_event_id of -1 and empty last_sync show
    // that it starts without any sync state.
    EXPECT_EQ(queryText(db, "SELECT group_concat(device_uuid || '|' || mount_point || '|' || relative_path || '|' || "
                            "last_event_id || '|' || ifnull(last_sync, '-'), ',') FROM watched_folders"),
              "/dev/sdb1|/media/u/Disk|Music|-1|-")
        << "no volume id: the device path stands for it; no mount point bookmark: not imported";

    // The preferences, their object keys resolved through the import's own maps.
    Data::LibraryPreferences preferences(db, secrets);
    // The expected id is looked up by title, not written as 7, since the saved rows must name the
    // playlist by its new id.
    EXPECT_EQ(preferences.getValue("LibrarySavedSourceListExpandedRows"),
              "[{\"Id\":" + queryText(db, "SELECT playlist_id FROM playlists WHERE title = 'Sub'") + ",\"IsItunes\":false}]");
    EXPECT_EQ(queryInt(db, "SELECT favorite_date IS NOT NULL FROM albums WHERE title = 'Album One'"), 1);
    // 978316200 is 978307200 + 9000. The 9000 belongs to track 4, which has no path and is not
    // imported itself, so the latest change is sought among the rows of the store and not among
    // the new tracks.
    EXPECT_EQ(preferences.getValue("LibraryLastiTunesSynchronization"), "978316200")
        << "the latest change among the store's tracks, not that of an arbitrary one";
    EXPECT_EQ(preferences.getStreamingPassword(Streaming::Service::Qobuz), "hash-pw");
    // The password must be readable through the secret store alone. Both sides are cast to BLOB so
    // that instr searches bytes, whether a value was stored as text or as binary.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM preferences WHERE instr(CAST(value AS BLOB), CAST('hash-pw' AS BLOB)) > 0"), 0);
    // A temporary index of this name must not stay in the schema of the new library.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM sqlite_master WHERE name = 'tracks_album_idx_temp'"), 0);

    // The library is closed before another process opens its file. integrity_check prints ok, and
    // foreign_key_check prints one row per broken link and nothing otherwise, so a bare ok covers
    // both.
    file.db->close();
    EXPECT_EQ(sqliteShell(file.path, "PRAGMA integrity_check; PRAGMA foreign_key_check;"), "ok\n");
    EXPECT_EQ(sha256OfFile(store), before) << "the store is only ever read through a copy";
}

TEST(CoreDataImport, AStoreOfTheEarliestModelTakesTheLastChangeAsTheAddedDate)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Earliest.storedata");
    // Dropping the column gives the table the shape of the earliest model, where ZADDEDDATE does
    // not exist at all, which is a different case from a NULL in it.
    makeCoreDataStore(store, "ALTER TABLE ZTRACK DROP COLUMN ZADDEDDATE;"
                             "INSERT INTO ZTRACK (Z_PK, Z_ENT, Z_OPT, ZLOCATIONRELPATH, ZLASTMODIFIEDDATE) VALUES "
                             "(1, 4, 1, 'Music/A/x.flac', 5000.5);");
    const std::string before = sha256OfFile(store);
    LibraryFile file;
    ASSERT_TRUE(importStore(*file.db, store).outcome.imported);
    // 978307200 + 5000 = 978312200: the time of the last change stands in for the added date,
    // again without its fraction.
    EXPECT_EQ(queryInt(*file.db, "SELECT CAST(round((added_date - 2440587.5) * 86400) AS INTEGER) FROM tracks"), 978312200);
    EXPECT_EQ(sha256OfFile(store), before) << "the store's model is never brought up in place";
}

TEST(CoreDataImport, CommitsStillInTheWriteAheadLogAreTakenOverAndTheStoreIsNotCheckpointed)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Wal.storedata");
    // The journal mode is recorded in the database file, so the connection opened below works in
    // write-ahead mode without asking for it.
    makeCoreDataStore(store, "PRAGMA journal_mode = WAL;");
    // The older edition still running: its last rows are in the log, not in the main file.
    Platform::SqliteConnection writer;
    // The writer has to stay open until the last hash is taken. When the last connection closes,
    // SQLite checkpoints the log into the main file and removes it, and the test would lose its
    // subject.
    ASSERT_EQ(writer.openReadWriteCreate(store), 0);
    // Switches off the automatic checkpoint, so the row inserted next stays in the log however
    // large the log grows.
    writer.exec("PRAGMA wal_autocheckpoint = 0");
    writer.exec("INSERT INTO ZARTIST VALUES (1, 2, 1, 'Late', 0, 0, 0)");
    const std::string before = sha256OfFile(store);
    const std::string logBefore = sha256OfFile(store + "-wal");
    LibraryFile file;
    ASSERT_TRUE(importStore(*file.db, store).outcome.imported);
    // The row exists only in the log, so a copy of the main file alone would yield no artist here.
    EXPECT_EQ(queryText(*file.db, "SELECT group_concat(name) FROM artists"), "Late");
    EXPECT_EQ(sha256OfFile(store), before);
    EXPECT_EQ(sha256OfFile(store + "-wal"), logBefore);
}

TEST(CoreDataImport, PlaylistFoldersInsideEachOtherAreBrokenOpen)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Loop.storedata");
    // A and B are each other's parent, C is its own parent, and D hangs below A without being part
    // of the loop.
    makeCoreDataStore(store, "INSERT INTO ZPLAYLIST (Z_PK, Z_ENT, Z_OPT, ZNAME, ZPARENT, ZKIND) VALUES "
                             "(1, 6, 1, 'A', 2, 3), (2, 6, 1, 'B', 1, 3), (3, 6, 1, 'C', 3, 0), (4, 6, 1, 'D', 1, 0);");
    LibraryFile file;
    ASSERT_TRUE(importStore(*file.db, store).outcome.imported);
    // Of the two links between A and B just one is given up: A becomes a root and B stays below
    // it. C loses its link to itself, and D keeps its parent.
    EXPECT_EQ(queryText(*file.db, "SELECT group_concat(title || ':' || ifnull((SELECT title FROM playlists p WHERE "
                                  "p.playlist_id = playlists.parent_id), '-'), ',') FROM (SELECT * FROM playlists "
                                  "ORDER BY playlist_id) playlists"),
              "A:-,B:A,C:-,D:A")
        << "the link that closes a loop is dropped, so every walk of the tree ends";
}

TEST(CoreDataImport, ArchivedFilterColumnsBecomeTheFilterBrowserOfThePlaylist)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Filters.storedata");
    // Band is inserted after Solo but expected before it in the selection, so sorting by id would
    // be noticed. Playlists 2 to 6 carry contents that cannot be used: wrong types, a huge or
    // misshapen archive, damaged bytes behind a valid signature, and text where bytes belong.
    makeCoreDataStore(store, "INSERT INTO ZARTIST VALUES (1, 2, 1, 'Other', 1, 0, 0), (2, 2, 1, 'Solo', 1, 0, 0), "
                             "(3, 2, 1, 'Band', 1, 0, 0);"
                             "INSERT INTO ZALBUM VALUES (1, 3, 1, 'Album One', NULL, NULL, NULL, NULL);"
                             "INSERT INTO ZTRACK (Z_PK, Z_ENT, Z_OPT, ZTITLE, ZALBUM, ZLOCATIONRELPATH) VALUES "
                             "(1, 4, 1, 'One', 1, 'Music/Album One/01.flac');"
                             "INSERT INTO ZPLAYLIST (Z_PK, Z_ENT, Z_OPT, ZNAME, ZFILTERBROWSER, ZKIND) VALUES "
                             "(1, 6, 1, 'Columns', " + archivedFilterBrowserBlob("coreData") + ", 0),"
                             "(2, 6, 1, 'Wrong type', " + archivedFilterBrowserBlob("coreDataWrongType") + ", 0),"
                             "(3, 6, 1, 'Huge', " + archivedFilterBrowserBlob("coreDataHuge") + ", 0),"
                             "(4, 6, 1, 'Array', " + archivedFilterBrowserBlob("coreDataArray") + ", 0),"
                             "(5, 6, 1, 'Damaged', CAST('bplist00 damaged' AS BLOB), 0),"
                             "(6, 6, 1, 'Text', 'not bytes', 0);");
    LibraryFile file;
    const Imported imported = importStore(*file.db, store);
    ASSERT_TRUE(imported.outcome.imported) << imported.outcome.problem;
    const std::string band = queryText(*file.db, "SELECT artist_id FROM artists WHERE name = 'Band'");
    const std::string solo = queryText(*file.db, "SELECT artist_id FROM artists WHERE name = 'Solo'");
    const std::string album = queryText(*file.db, "SELECT album_id FROM albums WHERE title = 'Album One'");
    // With an empty id the expected text below would be built from nothing, and a selection that
    // failed to resolve might match it.
    ASSERT_FALSE(band.empty() || solo.empty() || album.empty());
    // Rows are joined by line feeds, as the JSON itself is full of commas. The five unusable
    // archives leave their playlists in the library with a NULL filter_browser.
    EXPECT_EQ(queryText(*file.db, "SELECT group_concat(title || '|' || ifnull(filter_browser, '-'), char(10)) FROM "
                                  "(SELECT * FROM playlists ORDER BY playlist_id)") + "\n",
              "Columns|[{\"title\":\"All\"},"
              "{\"selection\":[\"" + band + "\",\"" + solo + "\"],\"title\":\"Artists\",\"criteria\":0},"
              "{\"selection\":[\"60\",\"80\"],\"hasNullSelected\":true,\"title\":\"Ratings\",\"criteria\":13},"
              "{\"selection\":[\"40\"],\"title\":\"\",\"criteria\":13},"
              "{\"selection\":[\"" + album + "\"],\"title\":\"Albums\",\"criteria\":2},"
              "{\"selection\":[\"44100\",\"88200\"],\"title\":\"Rates\",\"criteria\":16},"
              "{\"selection\":[\"Rock\",\"Jazz\"],\"title\":\"Genres\",\"criteria\":5}]\n"
              "Wrong type|-\nHuge|-\nArray|-\nDamaged|-\nText|-\n")
        << "names and titles become ids in the order given, unknown ones add nothing; years, MQA, unknown key "
           "paths, single values, empty compounds and columns past the titles are dropped";
}

TEST(CoreDataImport, AnEmptyStoreReportsOneStepOfOne)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Empty.storedata");
    // With no rows the total is just the one extra step, so it never becomes zero and a share of
    // done to total can always be computed.
    makeCoreDataStore(store, "");
    LibraryFile file;
    const Imported imported = importStore(*file.db, store);
    ASSERT_TRUE(imported.outcome.imported) << imported.outcome.problem;
    ASSERT_GE(imported.reports.size(), 2u);
    // Written as i + 1 < size because size is unsigned. Every report before the last must still
    // stand at 0 of 1.
    for (std::size_t i = 0; i + 1 < imported.reports.size(); ++i) EXPECT_EQ(imported.reports[i], Report(1, 0, false)) << i;
    EXPECT_EQ(imported.reports.back(), Report(1, 1, true));
}

TEST(CoreDataImport, HostileStoresAreRefusedAndLeaveTheNewLibraryAsItWas)
{
    TempHome home;
    TempDir dir;
    // The problem is a part of the expected message, not the whole of it. An empty problem marks a
    // store that is imported in spite of its fault and selects the other branch below.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a text file", [](const std::string& path) { std::ofstream(path) << "not a store\n"; }, "not a database"},
        {"a truncated store",
         [](const std::string& path) {
             makeCoreDataStore(path, storeRows());
             // 3000 bytes keep the 100-byte header with SQLite's signature, so the file still
             // counts as a database and is refused as damaged, not as a foreign file.
             std::filesystem::resize_file(path, 3000);
         },
         "damaged"},
        {"another program's database",
         [](const std::string& path) { makeOlderSqliteLibrary(path, "INSERT INTO preferences VALUES ('a', 'b');"); },
         "not a library store"},
        {"entity tables whose catalogue loops",
         [](const std::string& path) {
             // Entities 4 and 5, tracks and genres, name each other as parent. Following Z_SUPER
             // upwards would never end unless the import guards against it.
             makeCoreDataStore(path, storeRows() + "UPDATE Z_PRIMARYKEY SET Z_SUPER = 5 WHERE Z_ENT = 4;"
                                                   "UPDATE Z_PRIMARYKEY SET Z_SUPER = 4 WHERE Z_ENT = 5;");
         },
         ""},
    };
    for (const auto& c : cases) {
        // The address difference is the index of the case and gives each store its own file. It
        // works only while c is a reference into the vector, not a copy.
        const std::string store = dir.file("store" + std::to_string(&c - cases.data()) + ".storedata");
        c.make(store);
        const std::string before = sha256OfFile(store);
        LibraryFile file;
        // A new library already has a schema and may have preferences, so both are recorded first
        // and compared later instead of being expected empty.
        const std::string tablesBefore = queryText(*file.db, "SELECT group_concat(name) FROM sqlite_master");
        const std::string preferencesBefore = queryText(*file.db, "SELECT group_concat(name || value) FROM preferences");
        const Imported imported = importStore(*file.db, store);
        if (*c.problem) {
            EXPECT_FALSE(imported.outcome.imported) << c.what;
            EXPECT_NE(imported.outcome.problem.find(c.problem), std::string::npos) << c.what << ": " << imported.outcome.problem;
            EXPECT_EQ(queryText(*file.db, "SELECT group_concat(name || value) FROM preferences"), preferencesBefore) << c.what;
            EXPECT_EQ(queryInt(*file.db, "SELECT (SELECT count(*) FROM artists) + (SELECT count(*) FROM albums) + "
                                         "(SELECT count(*) FROM tracks) + (SELECT count(*) FROM images)"),
                      0)
                << c.what;
        } else {
            // A catalogue without roots for two entities: their objects are not found, the
            // rest is imported.
            EXPECT_TRUE(imported.outcome.imported) << c.what << ": " << imported.outcome.problem;
            // No track is found, yet the three named artists arrive, so a broken entity does not
            // stop the others.
            EXPECT_EQ(queryInt(*file.db, "SELECT count(*) FROM tracks"), 0) << c.what;
            EXPECT_EQ(queryInt(*file.db, "SELECT count(*) FROM artists"), 3) << c.what;
        }
        // Checked for refused and imported stores alike: no helper table or index may remain after
        // either.
        EXPECT_EQ(queryText(*file.db, "SELECT group_concat(name) FROM sqlite_master"), tablesBefore) << c.what;
        EXPECT_EQ(sha256OfFile(store), before) << c.what;
    }
}

TEST(CoreDataImport, AFailureMidwayLeavesTheNewLibraryAsTheStartUpMadeIt)
{
    TempHome home;
    TempDir dir;
    const std::string store = dir.file("Library.storedata");
    makeCoreDataStore(store, storeRows());
    LibraryFile file;
    const std::string preferencesBefore = queryText(*file.db, "SELECT group_concat(name || value) FROM preferences");
    // The report after the playlists stands for any failure once rows were written.
    const Imported imported = importStore(*file.db, store, std::make_shared<Testing::MemorySecretStore>(), [](const Report& report) {
        if (std::get<1>(report) >= 20) throw std::runtime_error("the disk is full");
    });
    // importStore returns normally: the exception ends as an outcome with its text in problem and
    // does not reach the caller.
    EXPECT_FALSE(imported.outcome.imported);
    EXPECT_NE(imported.outcome.problem.find("the disk is full"), std::string::npos) << imported.outcome.problem;
    EXPECT_EQ(queryInt(*file.db, "SELECT (SELECT count(*) FROM artists) + (SELECT count(*) FROM albums) + "
                                 "(SELECT count(*) FROM tracks) + (SELECT count(*) FROM playlists_tracks) + "
                                 "(SELECT count(*) FROM images)"),
              0);
    EXPECT_EQ(queryText(*file.db, "SELECT group_concat(name || value) FROM preferences"), preferencesBefore);
}

TEST(CoreDataImport, AlbumFoldersAndTitleStems)
{
    struct Case {
        const char* path;
        bool hasDevice;
        const char* folder;
    };
    // A leading 'Volumes/Disk' is removed only when no device is known. For 'Volumes/Disk/x.flac'
    // nothing would be left after removing it, so there the folder stays whole.
    for (const Case& c : std::vector<Case>{
             {"Volumes/Disk/Music/Band/Album/01 Song.flac", false, "Music/Band/Album"},
             {"Volumes/Disk/Music/Band/Album/01 Song.flac", true, "Volumes/Disk/Music/Band/Album"},
             {"Volumes/Disk/x.flac", false, "Volumes/Disk"},
             {"Music/Album/x.flac", false, "Music/Album"},
         })
        EXPECT_EQ(Data::coreDataAlbumFolder(c.path, c.hasDevice), c.folder) << c.path;
    // Only the part from the last dot on is cut, so 'a.b.c' gives 'a.b'. A dot at the very start
    // does not count, or '.hidden' would become an empty title.
    for (const auto& [name, stem] : std::vector<std::pair<std::string, std::string>>{
             {"Live.2001", "Live"}, {".hidden", ".hidden"}, {".", "."}, {"..", ".."}, {"a.b.c", "a.b"}, {"Plain", "Plain"}})
        EXPECT_EQ(Data::coreDataNameStem(name), stem) << name;
}

}  // namespace TestFile_library_migration_CoreDataImportTest
