// SPDX-License-Identifier: GPL-3.0-or-later
// Tracks in a real library file: rows written and read back, artist links, the full-text
// rows kept by the triggers, the sqlite3 shell as a peer, and the failures a save must
// report without leaving anything half-written.

#include "library/db/FullTextBatch.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/tracks/TrackTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

namespace TestFile_library_tracks_TrackDatabaseTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// The members build on each other in this order: the directory gives the path, the path the
// library. They are destroyed the other way round, so the library goes before its directory.
class TrackDatabase : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("library.sqlite");
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(path);

    // A new library track at a path of its own, not yet saved.
    Track newTrack(const std::string& title, const std::string& relPath, const std::string& device = "DEV")
    {
        // The library is given at construction so that the sort title can be turned into a key
        // with its collation. Device and path are what tell local files apart, so two tracks of
        // one test need different paths unless a clash is wanted.
        Track t(db.get());
        t.title = title;
        t.setSortTitle(title);
        t.locationDevOrStreamingId = device;
        t.locationRelPath = relPath;
        t.locationType = 1;
        t.fileType = "FLAC";
        return t;
    }
    // Three artists and an album for sampleWithRoles, in its order.
    struct Cast {
        // Tests unpack this struct by position, so a changed field order would silently swap the
        // roles: all fields have the same type.
        int64_t soloist;
        int64_t ensemble;
        int64_t conductor;
        int64_t album;
    };
    // The artists are inserted one after another into a new library, so their ids rise in the
    // order of the fields. Checks that list links by artist id rely on that.
    Cast insertCast()
    {
        const int64_t soloist = insertArtist(*db, "Yo-Yo Ma");
        const int64_t ensemble = insertArtist(*db, "Orchestra");
        const int64_t conductor = insertArtist(*db, "Conductor");
        return {soloist, ensemble, conductor, insertAlbum(*db, "Suites")};
    }
    // Every field set, on `album`, with a soloist, an ensemble and a conductor (the composer
    // too) among its artists; not yet saved.
    Track sampleWithRoles(int64_t album, int64_t soloist, int64_t ensemble, int64_t conductor)
    {
        Track t = sampleTrack(TrackType::libraryTrack);
        t.database = db.get();
        // Without an id the next save inserts a row; with one it would try to update a row that is
        // not there.
        t.track_id.reset();
        // Set again after the library, because a key made without one differs, as
        // StreamingKeysMatchLibraryKeysAfterComputing shows.
        t.setSortTitle(t.sortTitle);
        t.album_id = album;
        t.composer_id = conductor;
        // The holders of the roles are listed among the artists as well, so the stored links are
        // expected to be exactly these three.
        t.artists_ids = IdSet{soloist, ensemble, conductor};
        t.soloist_id = soloist;
        t.ensemble_id = ensemble;
        t.conductor_id = conductor;
        return t;
    }
    // Runs any query that gives one integer, not only counts; some tests use it to read a column.
    int64_t count(const std::string& sql) { return queryInt(*db, sql); }
    // Closes the library before running the SQL in the sqlite3 shell, so a test has to call this
    // last: nothing that needs db works afterwards.
    std::string shell(const std::string& sql)
    {
        // The library holds its file exclusively: the peer reads a copy taken after close.
        db->close();
        const std::string copy = dir.file("copy.sqlite");
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        return sqliteShell(copy, sql);
    }
};

}  // namespace

TEST_F(TrackDatabase, SavedTrackReloadsEqualFieldByField)
{
    const auto [a1, a2, a3, album] = insertCast();
    Track t = sampleWithRoles(album, a1, a2, a3);
    ASSERT_TRUE(t.saveSync());
    ASSERT_TRUE(t.track_id);

    Track read(db.get());
    ASSERT_TRUE(read.reload(*t.track_id));
    // The date is stored as a Julian day. Near 2459106 a double can step only by about 4.7e-10
    // days, some 40 microseconds, so the seconds come back close but not equal. The value is
    // therefore compared with a tolerance and then copied over, or the text comparison below would
    // fail.
    EXPECT_NEAR(*read.favoritedDate, *t.favoritedDate, 1e-3);
    read.favoritedDate = t.favoritedDate;
    EXPECT_EQ(trackJson(read), trackJson(t));

    // The same row is read once more by the range load, which has to fill the fields just as the
    // load of a single track does.
    auto rows = Track::loadById(db.get(), *t.track_id, true);
    std::vector<Track> list{rows};
    ASSERT_TRUE(db->runSync([&] { return Track::reloadTracks(list, 0, 1, db.get()); }));
    list[0].favoritedDate = t.favoritedDate;
    EXPECT_EQ(trackJson(list[0]), trackJson(t));

    const std::string id = std::to_string(*t.track_id);
    // Three statements give three lines: the links, the full-text row and the raw dates with the
    // bookmark. The release date 2451544.5 lies 10957 days after 2440587.5, the Julian day of the
    // Unix epoch, so it stands for 946684800 seconds.
    EXPECT_EQ(shell("SELECT group_concat(artist_id, ',') FROM (SELECT artist_id FROM tracks_artists WHERE track_id = "
                    + id + " ORDER BY artist_id);"
                    "SELECT title, grouping, is_favorite FROM tracks_fts WHERE rowid = " + id + ";"
                    "SELECT added_date, release_date, hex(location_bookmark) FROM tracks WHERE track_id = " + id + ";"),
              std::to_string(a1) + "," + std::to_string(a2) + "," + std::to_string(a3)
                  + "\nCello Suite No. 1|Suites|1\n2459106.01851852|2451544.5|01020062" "6D\n");
}

// An insert names only the columns a track has values for: tracks with different sets of
// them, saved one after the other and back again, each read back as it was saved.
TEST_F(TrackDatabase, TracksWithDifferentColumnsPresentSavedInTurnReloadEqual)
{
    const auto [a1, a2, a3, album] = insertCast();
    // The order mixes the sets of present columns: full, nearly empty, a few, nearly full, nearly
    // empty again. A value or column list left over from the save before would show in the next
    // row.
    Track full = sampleWithRoles(album, a1, a2, a3);
    Track bare = newTrack("Bare", "Music/bare.flac");
    Track some = newTrack("Some", "Music/some.flac");
    some.genre = "Baroque";
    some.year = 1720;
    some.isrc = "USRC17607839";
    Track fullAgain = sampleWithRoles(album, a3, a2, a1);
    // A second track at the sample's own path would be refused as the same file.
    fullAgain.locationRelPath = "Music/again.flac";
    fullAgain.genre.reset();
    fullAgain.bpm = 96;
    Track bareAgain = newTrack("Bare again", "Music/bare-again.flac");
    for (Track* t : {&full, &bare, &some, &fullAgain, &bareAgain}) {
        SCOPED_TRACE(t->title);
        ASSERT_TRUE(t->saveSync());
        Track read(db.get());
        ASSERT_TRUE(read.reload(*t->track_id));
        // The tracks made by newTrack have no favourite date, and reading through an empty
        // optional would be undefined.
        if (t->favoritedDate) {
            EXPECT_NEAR(*read.favoritedDate, *t->favoritedDate, 1e-3);
            read.favoritedDate = t->favoritedDate;
        }
        EXPECT_EQ(trackJson(read), trackJson(*t));
    }
    // Rows come in the order they were saved. The shell prints NULL as nothing, so "|||" is a row
    // with none of the four columns.
    EXPECT_EQ(shell("SELECT genre, year, isrc, bpm FROM tracks ORDER BY track_id;"),
              std::string(full.genre ? *full.genre : "") + "|" + (full.year ? std::to_string(*full.year) : "") + "|"
                  + full.isrc + "|" + (full.bpm ? std::to_string(*full.bpm) : "")
                  + "\n|||\nBaroque|1720|USRC17607839|\n|" + (fullAgain.year ? std::to_string(*fullAgain.year) : "")
                  + "|" + fullAgain.isrc + "|96\n|||\n");
}

// More sets of present columns than the saving thread keeps texts for: each track still
// stores exactly the values it has.
TEST_F(TrackDatabase, MoreSetsOfPresentColumnsThanAreKeptStillSaveEachAsItIs)
{
    // Each number from 0 to 299 is read as nine switches, one per optional column, so no two
    // tracks have the same set of columns. Number 5 is 1 + 4: it has a genre "g5" and an
    // instrument "i5" and nothing else.
    constexpr int sets = 300;
    for (int set = 0; set < sets; ++set) {
        Track t = newTrack("Set " + std::to_string(set), "Music/set-" + std::to_string(set) + ".flac");
        if (set & 1) t.genre = "g" + std::to_string(set);
        if (set & 2) t.grouping = "p" + std::to_string(set);
        if (set & 4) t.instrument = "i" + std::to_string(set);
        if (set & 8) t.period = "e" + std::to_string(set);
        if (set & 16) t.style = "s" + std::to_string(set);
        if (set & 32) t.comment = "c" + std::to_string(set);
        if (set & 64) t.year = 1900 + set;
        if (set & 128) t.bpm = set;
        if (set & 256) t.trackNumber = set;
        ASSERT_TRUE(t.saveSync()) << set;
    }
    // The expected text is built from the same bits. Number 5 gives "Set 5|g5||i5||||||", so a
    // value that lands in the wrong column or row changes the text.
    std::string expected;
    for (int set = 0; set < sets; ++set) {
        const auto part = [&](int bit, const std::string& text) { return (set & bit) ? text : std::string(); };
        const std::string n = std::to_string(set);
        expected += "Set " + n + "|" + part(1, "g" + n) + "|" + part(2, "p" + n) + "|" + part(4, "i" + n) + "|" +
                    part(8, "e" + n) + "|" + part(16, "s" + n) + "|" + part(32, "c" + n) + "|" +
                    part(64, std::to_string(1900 + set)) + "|" + part(128, n) + "|" + part(256, n) + "\n";
    }
    EXPECT_EQ(shell("SELECT title, genre, grouping, instrument, period, style, comment, year, bpm, track_number "
                    "FROM tracks ORDER BY track_id;"),
              expected);
}

// The album read with the track's row is the record the album's own statements give.
TEST_F(TrackDatabase, ReloadWithItsAlbumReadsWhatReloadAndTheAlbumsOwnReadGive)
{
    const auto [a1, a2, a3, album] = insertCast();
    linkAlbumArtist(*db, album, a1);
    linkAlbumArtist(*db, album, a2);
    // Nearly every column gets a value of its own, so that two columns mixed up in the joined read
    // cannot give the same record by chance.
    execSql(*db, "UPDATE albums SET mb_title = 'Suites BWV', label = 'Sony', label_id = 'S1', upc = '0123', "
                 "release_date = 2451544.5, is_reldate_year_only = 1, rating = 80, itunes_rating = 60, "
                 "replaygain = -6.5, replaygain_peak = 0.98, loudness_dynamic_range = 7.25, dynamic_range_dr = 11, "
                 "mqa = 2, abstract = 'Notes', leaflet_bookmark = x'0102', composer_id = "
                 + std::to_string(a2) + ", sample_rate = 96000, bitdepth = 24, audio_channels = 2, "
                 "favorite_date = 2459106.5 WHERE album_id = " + std::to_string(album));
    Track t = sampleWithRoles(album, a1, a2, a3);
    ASSERT_TRUE(t.saveSync());
    const int64_t id = *t.track_id;
    // The second track has no album, which covers the case where the joined read finds nothing to
    // attach.
    const int64_t bare = insertTrack(*db, "No album");

    // Turns a whole album into text, so that one comparison covers all the fields it writes.
    auto albumText = [](Album& record) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        record.toJson(writer, true);
        return std::string(buffer.GetString());
    };
    for (const int64_t trackId : {id, bare}) {
        SCOPED_TRACE(trackId);
        // One object reads track and album in two steps, the other in one; everything after this
        // compares the two.
        Track apart(db.get());
        ASSERT_TRUE(apart.reload(trackId));
        std::optional<Album> apartAlbum = apart.album();
        Track together(db.get());
        ASSERT_TRUE(together.reloadWithAlbum(trackId));
        // This has to come before together.album(), which could load a missing album by itself and
        // so hide that the joined read had not brought it.
        ASSERT_EQ(together.albumCache.has_value(), apartAlbum.has_value());
        std::optional<Album> togetherAlbum = together.album();
        EXPECT_EQ(trackJson(together), trackJson(apart));
        EXPECT_EQ(together.artists_ids, apart.artists_ids);
        if (!apartAlbum) continue;
        ASSERT_TRUE(togetherAlbum);
        EXPECT_EQ(togetherAlbum->artistIds, apartAlbum->artistIds);
        EXPECT_EQ(albumText(*togetherAlbum), albumText(*apartAlbum));
    }
    Track linked(db.get());
    ASSERT_TRUE(linked.reloadWithAlbum(id));
    // Compared with known values too, since two reads that went wrong in the same way would still
    // agree with each other.
    EXPECT_EQ(linked.albumCache->artistIds, (std::optional<std::set<int64_t>>{{a1, a2}}));
    EXPECT_EQ(linked.albumCache->labelName, "Sony");

    // A row that is gone reads nothing and keeps no album.
    EXPECT_FALSE(linked.reloadWithAlbum(bare + 100));
    EXPECT_FALSE(linked.albumCache);
}

TEST_F(TrackDatabase, DatesConvertThroughJulianDays)
{
    struct Case {
        double stored;
        int64_t seconds;
    };
    // Julian day 2440587.5 is the Unix epoch, and each day adds 86400 seconds. to_string keeps six
    // decimals, so the last case is stored as 2440587.499983, about 1.47 seconds before the epoch.
    // The whole-second fields must give -1 for it, where rounding down would give -2.
    const std::vector<Case> cases{{2440587.5, 0}, {2440588.5, 86400}, {2440587.5 - 1.5 / 86400, -1}};
    for (const Case& c : cases) {
        const int64_t id = insertTrack(*db, "t" + std::to_string(c.seconds), std::nullopt, 0,
                                       "d/" + std::to_string(c.seconds));
        execSql(*db, "UPDATE tracks SET release_date = " + std::to_string(c.stored) + ", added_date = "
                         + std::to_string(c.stored) + ", favorite_date = 2440587.5 + 0.5 / 86400 WHERE track_id = "
                         + std::to_string(id));
        Track t = Track::loadById(db.get(), id, true);
        EXPECT_EQ(t.releaseDate, c.seconds);
        EXPECT_EQ(t.addedDate, c.seconds);
        // The favourite date keeps fractions of a second, unlike the two dates above.
        EXPECT_NEAR(*t.favoritedDate, 0.5, 1e-4);
    }
}

TEST_F(TrackDatabase, SavingTheSameLocalFileTwiceKeepsOneRow)
{
    Track first = newTrack("A", "Music/a.flac");
    Track second = newTrack("A again", "Music/a.flac");
    ASSERT_TRUE(first.saveSync());
    EXPECT_FALSE(second.saveSync());
    // A refused save must not leave an id behind, or the track would pass for a stored one.
    EXPECT_FALSE(second.track_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 1);
    Track otherRange = newTrack("A, part two", "Music/a.flac");
    // The start frame is part of what makes a file's track distinct, so one file can hold several
    // tracks that begin at different frames.
    otherRange.startFrame = 1000;
    EXPECT_TRUE(otherRange.saveSync());
}

// An id removed from a track is stored as no id at all, not as an empty text that a lookup by
// id or the "has an id" test of the fingerprinting would take for one.
TEST_F(TrackDatabase, AnEmptyMusicBrainzIdOrIsrcIsStoredAsNullOnUpdate)
{
    Track t = newTrack("A", "Music/a.flac");
    t.mbid = "5b11f4ce-a62d-471e-81fc-a69a8278c7da";
    t.isrc = "GBAYE0000351";
    ASSERT_TRUE(t.saveSync());
    ASSERT_TRUE(t.track_id);
    // Kept as a tail so that each check below can add its own condition to the same row.
    const std::string where = " FROM tracks WHERE track_id = " + std::to_string(*t.track_id);
    ASSERT_EQ(count("SELECT COUNT(*)" + where + " AND mbid IS NOT NULL AND isrc IS NOT NULL"), 1);
    // The fields become empty texts, not missing values; turning them into NULL is left to the
    // save. The track has its id by now, so this takes the path of an update and not of an insert.
    t.mbid.clear();
    t.isrc.clear();
    ASSERT_TRUE(t.saveSync()) << "an update of the same row";
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND mbid IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND isrc IS NULL"), 1);
}

TEST_F(TrackDatabase, FailedSaveInsideABatchRollsBackToItsSavepointOnly)
{
    Track kept = newTrack("Kept", "Music/k.flac");
    Track duplicate = newTrack("Duplicate", "Music/k.flac");
    Track after = newTrack("After", "Music/l.flac");
    // The batch's own transaction is open during three saves. The second breaks the rule of one
    // row per local file and has to undo only its own work: undoing the whole transaction would
    // lose "Kept" and leave "After" outside it.
    const bool committed = db->runSync([&] {
        db->connection().exec("BEGIN TRANSACTION");
        const bool ok = kept.saveSync() && !duplicate.saveSync() && after.saveSync();
        db->connection().exec("COMMIT TRANSACTION");
        return ok;
    });
    EXPECT_TRUE(committed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 2);
    EXPECT_EQ(queryText(*db, "SELECT group_concat(title) FROM tracks"), "Kept,After");
    // After the commit the connection must be out of the transaction, which a save that left a
    // level open would prevent.
    EXPECT_FALSE(db->runSync([&] { return db->connection().inTransaction(); }));
}

TEST_F(TrackDatabase, UpdatesOfMissingRowsAndBrokenLinksReportFailure)
{
    Track t = newTrack("Gone", "Music/g.flac");
    ASSERT_TRUE(t.saveSync());
    // The row goes behind the track's back. The track still has its id, so the save is an update
    // that meets no row, and that has to count as a failure.
    execSql(*db, "DELETE FROM tracks");
    t.title = "Changed";
    EXPECT_FALSE(t.saveSync());

    Track linked = newTrack("Linked", "Music/h.flac");
    // No artist has this id, so the link cannot be stored. The track row inserted for the same
    // save must go as well, which the count of 0 shows.
    linked.artists_ids = IdSet{999};
    EXPECT_FALSE(linked.saveSync());
    EXPECT_FALSE(linked.track_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks"), 0);
}

// What the library's file and its journal hold and when they were last written.
std::string fileState(const std::string& path)
{
    std::string state;
    // The journal is watched too, because a write transaction that changes nothing in the end
    // could still create or touch it.
    for (const std::string& file : {path, path + "-journal"}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            state += file + " absent\n";
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The time counts besides the size and the hash: writing the same bytes again would leave
        // those two equal but move the time.
        state += file + " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " "
            + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes)) + "\n";
    }
    return state;
}

// A save of a track as its row already holds it writes nothing: not a page of the file, not
// the journal (a rescan reads a retagged file's every value again and saves them all).
TEST_F(TrackDatabase, ASaveOfWhatTheRowHoldsLeavesTheLibraryFileAsItWas)
{
    const auto [a1, a2, a3, album] = insertCast();
    Track t = sampleWithRoles(album, a1, a2, a3);
    ASSERT_TRUE(t.saveSync());
    // Taken after the first save, which inserts the row. The second save is an update with equal
    // values and is the one that must not write.
    const std::string before = fileState(path);
    ASSERT_TRUE(t.saveSync());
    EXPECT_EQ(fileState(path), before);

    Track read(db.get());
    ASSERT_TRUE(read.reload(*t.track_id));
    read.favoritedDate = t.favoritedDate;
    EXPECT_EQ(trackJson(read), trackJson(t));
}

// An update writes what changed and nothing else: each case changes one thing of a saved
// track, saves it, and the row, its artist links and its full-text row hold the change with
// everything else as it was.
TEST_F(TrackDatabase, AnUpdateStoresEachChangeAndKeepsTheRestOfTheRow)
{
    const auto [a1, a2, a3, album] = insertCast();
    const int64_t otherAlbum = insertAlbum(*db, "Partitas");
    const int64_t newcomer = insertArtist(*db, "Newcomer");
    struct Case {
        const char* name;
        std::function<void(Track&)> change;
    };
    // The lambdas that use the ids of this test capture them by reference; they run within the
    // test, while those variables still exist.
    const Case cases[] = {
        {"nothing", [](Track&) {}},
        {"the title", [](Track& t) { t.title = "Retitled"; t.setSortTitle("Retitled"); }},
        {"the genre removed", [](Track& t) { t.genre.reset(); }},
        {"another album", [&](Track& t) { t.album_id = otherAlbum; }},
        {"the track number and the time", [](Track& t) { t.trackNumber = 9; t.modifiedDate += 1; }},
        {"another artist", [&](Track& t) { t.artists_ids = IdSet{a1, a2, a3, newcomer}; }},
        {"the artists gone", [](Track& t) { t.artists_ids.reset(); }},
        {"the file's size and change time", [](Track& t) { t.fileSize = 4321; t.fileChangeTime = 99; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = sampleWithRoles(album, a1, a2, a3);
        // Each case inserts a new row, and the same path twice would be refused.
        t.locationRelPath = "Music/case-" + std::to_string(n++) + ".flac";
        t.fileSize = 1234;
        t.fileChangeTime = 42;
        ASSERT_TRUE(t.saveSync());
        c.change(t);
        ASSERT_TRUE(t.saveSync());

        Track read(db.get());
        ASSERT_TRUE(read.reload(*t.track_id));
        read.favoritedDate = t.favoritedDate;
        EXPECT_EQ(trackJson(read), trackJson(t));
        const std::string id = std::to_string(*t.track_id);
        // Both stamps are read straight from the row, so the check does not rest on how a reload
        // or trackJson treats them.
        EXPECT_EQ(queryText(*db, "SELECT file_size || ',' || file_change_time FROM tracks WHERE track_id = " + id),
                  std::to_string(*t.fileSize) + "," + std::to_string(*t.fileChangeTime));
        // The expected links follow the order of the id set, and the query lists them in the order
        // they were stored. The newcomer was inserted last and has the highest id, so an added
        // link comes at the end in both. No artists gives an empty text on both sides.
        std::string links;
        for (int64_t artist : t.artists_ids.value_or(IdSet{}))
            links += (links.empty() ? "" : ",") + std::to_string(artist);
        EXPECT_EQ(queryText(*db, "SELECT ifnull(group_concat(artist_id), '') FROM (SELECT artist_id FROM "
                                 "tracks_artists WHERE track_id = " + id + " ORDER BY rowid)"),
                  links);
        // The full-text row is checked against values worked out anew from the track's row by the
        // library's own SQL functions. ifnull is needed because joining a text with NULL gives
        // NULL.
        EXPECT_EQ(queryText(*db, "SELECT title || '|' || ifnull(album, '') || '|' || ifnull(artists, '') FROM "
                                 "tracks_fts WHERE rowid = " + id),
                  queryText(*db, "SELECT title || '|' || ifnull(get_album_title(album_id), '') || '|' || "
                                 "ifnull(get_track_artists(track_id), '') FROM tracks WHERE track_id = " + id));
    }
    // A track whose file's stamps are not known keeps those its row holds.
    Track unknown = sampleWithRoles(album, a1, a2, a3);
    unknown.locationRelPath = "Music/unknown.flac";
    unknown.fileSize = 1234;
    unknown.fileChangeTime = 42;
    ASSERT_TRUE(unknown.saveSync());
    // Resetting means "not known" here, not "clear": the new title must be stored while both
    // numbers stay.
    unknown.fileSize.reset();
    unknown.fileChangeTime.reset();
    unknown.title = "Stamps unknown";
    ASSERT_TRUE(unknown.saveSync());
    EXPECT_EQ(queryText(*db, "SELECT title || ',' || file_size || ',' || file_change_time FROM tracks WHERE track_id = "
                                 + std::to_string(*unknown.track_id)),
              "Stamps unknown,1234,42");
}

// In a batch whose full-text rows are written at its end, a save that changes only the
// track's artist links still brings its full-text row up to date: the batch writes the rows
// of the tracks it wrote, and such a save writes the track's row too.
TEST_F(TrackDatabase, ABatchedSaveThatChangesOnlyTheLinksBringsTheFullTextRowUpToDate)
{
    const int64_t first = insertArtist(*db, "First Voice");
    const int64_t second = insertArtist(*db, "Second Voice");
    Track t = newTrack("Duet", "Music/duet.flac");
    t.artists_ids = IdSet{first};
    ASSERT_TRUE(t.saveSync());
    ASSERT_EQ(queryText(*db, "SELECT artists FROM tracks_fts"), "First Voice");
    t.artists_ids = IdSet{second};
    // The order carries the test: the transaction is open before the batch starts, the save runs
    // while the full-text rows are held back, and finish writes them before the commit. If
    // deferred() were false, the rows would not be held back and the case would not be tested, so
    // that counts as a failure.
    const bool finished = db->runSync([&] {
        db->connection().execIgnoringResult("BEGIN TRANSACTION");
        FullTextBatch batch(*db);
        const bool ok = batch.deferred() && t.saveUndoneByCaller(false, nullptr) && batch.finish();
        db->connection().execIgnoringResult(ok ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
        return ok;
    });
    ASSERT_TRUE(finished);
    EXPECT_EQ(queryText(*db, "SELECT artists FROM tracks_fts"), "Second Voice");
    // The stored text alone would not show that the index was renewed, so the new name is also
    // searched for.
    EXPECT_EQ(count("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'second'"), 1);
}

TEST_F(TrackDatabase, RangeReloadDropsDeletedRowsAndKeepsSortValues)
{
    std::vector<Track> list;
    for (const char* name : {"one", "two", "three"}) {
        Track t = newTrack(name, std::string("Music/") + name);
        ASSERT_TRUE(t.saveSync());
        // A placeholder has the id and the sort value of its list entry but not yet the track's
        // fields. The range load fills those in later.
        list.push_back(Track::makeLoadingPlaceholder(db.get(), {*t.track_id, 1.0, std::string("key-") + name}));
    }
    list.push_back(Track(db.get()));  // no id: left alone
    execSql(*db, "DELETE FROM tracks WHERE title = 'two'");
    // Four entries go in: two that are found, one whose row is gone and one without an id. Only
    // the deleted one leaves the list, so three remain and the later ones move up.
    ASSERT_TRUE(db->runSync([&] { return Track::reloadTracks(list, 0, list.size(), db.get()); }));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].title, "one");
    // The sort value comes from the placeholder, not from the row, so the load has to carry it
    // over when it replaces the entry.
    EXPECT_EQ(list[0].listSortValue, "key-one");
    EXPECT_EQ(list[0].type, TrackType::libraryTrack);
    EXPECT_EQ(list[1].title, "three");
    EXPECT_EQ(list[1].listSortValue, "key-three");
    EXPECT_FALSE(list[2].track_id);
}

TEST_F(TrackDatabase, RangeLoadTakesTheStoredTitleKeyOnlyWhileKeysAreCurrent)
{
    Track t = newTrack("Zulu", "Music/z.flac");
    ASSERT_TRUE(t.saveSync());
    const std::string made = t.sortBinaryTitle;
    // A stored key the collator in use would not make (another locale's, say).
    execSql(*db, "UPDATE tracks SET sort_binary_title = X'01' WHERE track_id = " + std::to_string(*t.track_id));
    // Starts from a new placeholder each time, so the key can come only from this load and not
    // from an earlier one.
    auto rangeKey = [&] {
        std::vector<Track> list{Track::makeLoadingPlaceholder(db.get(), {*t.track_id, 1.0, ""})};
        EXPECT_TRUE(db->runSync([&] { return Track::reloadTracks(list, 0, 1, db.get()); }));
        return list.at(0).sortBinaryTitle;
    };
    // Not yet known current (the start-up check has not run, or the pass is still running):
    // the key is made from the sort title.
    EXPECT_EQ(rangeKey(), made);
    // Known current: the stored key, as the load by id and the file's own order have it.
    LibraryDatabase::recomputeSortKeys(*db, true, [](bool, std::int64_t, std::int64_t) {});
    ASSERT_TRUE(db->sortKeysCurrent());
    EXPECT_EQ(rangeKey(), "\x01");
    EXPECT_EQ(Track::loadById(db.get(), *t.track_id, true).sortBinaryTitle, "\x01");
}

TEST_F(TrackDatabase, ArtistRolesRewriteTheLinksAndTheArtistColumns)
{
    const int64_t a = insertArtist(*db, "Bernstein");
    const int64_t b = insertArtist(*db, "Anne");
    Track t = newTrack("Role", "Music/r.flac");
    t.artists_ids = IdSet{a};
    ASSERT_TRUE(t.saveSync());
    // Writes at once, without a call of saveSync. Giving a role to an artist who is not among the
    // track's artists also adds the link.
    t.setSoloistId(b);
    EXPECT_EQ(queryText(*db, "SELECT group_concat(artist_id) FROM (SELECT artist_id FROM tracks_artists ORDER BY 1)"),
              std::to_string(a) + "," + std::to_string(b));
    EXPECT_EQ(count("SELECT soloist_id FROM tracks"), b);
    auto artists = t.artists();
    ASSERT_TRUE(artists);
    // Anne has the higher id but comes first, so the artists are ordered by name and not by id.
    EXPECT_EQ(artists->front().name, "Anne");
    EXPECT_EQ(t.artistsText(), "Anne, Bernstein");
    // Clearing a role empties its column but keeps the artist on the track, so both links stay.
    // The conductor was not set before, and clearing that changes nothing.
    t.setConductorId(std::nullopt);
    t.setSoloistId(std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks_artists"), 2);
    EXPECT_EQ(count("SELECT soloist_id IS NULL FROM tracks"), 1);
}

TEST_F(TrackDatabase, FavouriteIsWrittenAndFollowsIntoTheFullTextRow)
{
    Track t = newTrack("Fav", "Music/f.flac");
    ASSERT_TRUE(t.saveSync());
    // The flag is stored at once: a date in the track's row, and 1 or 0 in the full-text row that
    // follows it.
    t.setFavorite(true);
    EXPECT_EQ(count("SELECT is_favorite FROM tracks_fts"), 1);
    EXPECT_EQ(count("SELECT favorite_date IS NOT NULL FROM tracks"), 1);
    t.setFavorite(false);
    EXPECT_EQ(count("SELECT is_favorite FROM tracks_fts"), 0);

    // This track was made without a library and never saved, so there is no row to mark and the
    // date must stay empty.
    Track file = Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 1);
    file.setFavorite(true);
    EXPECT_FALSE(file.favoritedDate);
}

TEST_F(TrackDatabase, DeletingUnderAFolderTakesThatFolderOnly)
{
    // Most rows differ from the folder in one way: "X" where "_" would match as a LIKE wildcard,
    // another case, a longer folder name, another device, an iTunes id. Three of the eight go: the
    // two files below the folder and the row whose path is "Music/Rock_1" itself.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"DEV", "Music/Rock_1/a.flac"},   {"DEV", "Music/Rock_1/sub/c.flac"}, {"DEV", "Music/RockX1/b.flac"},
        {"DEV", "music/rock_1/d.flac"},   {"DEV", "Music/Rock_1 Live/e.flac"}, {"OTHER", "Music/Rock_1/a.flac"},
        {"DEV", "Music/Rock_1/itunes.flac"}, {"DEV", "Music/Rock_1"}};
    for (const auto& [device, relPath] : rows) {
        Track t = newTrack(relPath, relPath, device);
        // The row with an iTunes id lies inside the folder but must survive the delete.
        if (relPath.find("itunes") != std::string::npos)
            t.iTunesPersistentID = 7;
        ASSERT_TRUE(t.saveSync()) << relPath;
    }
    EXPECT_TRUE(Track::deleteUnderPath("Music/Rock_1", "DEV", *db));
    EXPECT_EQ(queryText(*db, "SELECT group_concat(location_dev_or_strmid || ':' || location_rel_path, ' ') FROM "
                             "(SELECT * FROM tracks ORDER BY track_id)"),
              "DEV:Music/RockX1/b.flac DEV:music/rock_1/d.flac DEV:Music/Rock_1 Live/e.flac "
              "OTHER:Music/Rock_1/a.flac DEV:Music/Rock_1/itunes.flac");
}

TEST_F(TrackDatabase, SearchPagesThroughTitleAndGroupingWords)
{
    for (int i = 0; i < 12; ++i) {
        Track t = newTrack("Cello Suite " + std::to_string(i), "Music/s" + std::to_string(i));
        // Numbers 0, 3, 6 and 9 become favourites, which is why the search in the collection finds
        // 4 below.
        if (i % 3 == 0)
            t.favoritedDate = 1000.0;
        ASSERT_TRUE(t.saveSync());
    }
    Track grouped = newTrack("Prelude", "Music/p");
    grouped.grouping = "Cello works";
    ASSERT_TRUE(grouped.saveSync());
    // The title matches, but a temporary streaming track has no place in the results: 12 suites
    // and the prelude with its grouping make 13.
    Track streaming = newTrack("Cello stream", "Music/q");
    streaming.objectSource = ObjectSource::streamingTemp;
    ASSERT_TRUE(streaming.saveSync());

    std::vector<int64_t> ids;
    // The return value is the number of all matches, while ids gets only the page asked for.
    EXPECT_EQ(Track::searchIds("cel", *db, 0, 5, ids), 13);
    EXPECT_EQ(ids.size(), 5u);
    std::vector<int64_t> all;
    // The pages hold 5, 5 and 3 ids. Collecting them in a set proves that no id appears on two
    // pages and none is left out.
    for (int64_t offset = 0; offset < 13; offset += 5) {
        Track::searchIds("cel", *db, offset, 5, ids);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(std::set<int64_t>(all.begin(), all.end()).size(), 13u);
    // A page beyond the end is empty but still reports the full count.
    EXPECT_EQ(Track::searchIds("cello", *db, 100, 5, ids), 13);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Track::searchIds("cello works", *db, 0, 5, ids), 1);
    EXPECT_EQ(Track::searchIdsInCollection("suite", *db, 0, 50, ids), 4);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(Track::searchIds("", *db, 0, 5, ids), 0);

    // These texts mean something in the full-text query language, break its quoting or are not
    // valid UTF-8. They must be taken as plain words to search for, so that none of them makes the
    // search throw.
    for (const std::string text : {"\"", "'", "*", "a OR", "NEAR(", "-", "\"unterminated", "{title}:x", "^", "AND",
                                   "\\", "%_", "cello\" OR \"", "\x01\x02", "\xff\xfe", ":", "(((", "title:cello"}) {
        EXPECT_NO_THROW(Track::searchIds(text, *db, 0, 5, ids)) << text;
        EXPECT_NO_THROW(Track::searchIdsInCollection(text, *db, 0, 5, ids)) << text;
    }
}

TEST_F(TrackDatabase, SearchCountFollowsEveryChangeEvenOneRolledBack)
{
    std::vector<int64_t> ids;
    // Three matches are stored first, so the second search below, from offset 2, gives one id and
    // the same total of 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(newTrack("Cello " + std::to_string(i), "Music/c" + std::to_string(i)).saveSync());
    EXPECT_EQ(Track::searchIds("cello", *db, 0, 2, ids), 3);
    EXPECT_EQ(Track::searchIds("cello", *db, 2, 2, ids), 3);
    EXPECT_EQ(ids.size(), 1u);
    Track added = newTrack("Cello 3", "Music/c3");
    ASSERT_TRUE(added.saveSync());
    EXPECT_EQ(Track::searchIds("cello", *db, 0, 2, ids), 4);
    EXPECT_EQ(Track::searchIdsInCollection("cello", *db, 0, 2, ids), 0);
    // The change is made in plain SQL, not through a Track, so a remembered count has to notice
    // changes made in the database itself.
    db->runSync([&] { db->connection().exec("UPDATE tracks SET favorite_date = 2459000 WHERE track_id = " +
                                            std::to_string(*added.track_id)); });
    EXPECT_EQ(Track::searchIdsInCollection("cello", *db, 0, 2, ids), 1);
    db->runSync([&] { db->connection().exec("DELETE FROM tracks WHERE track_id = " + std::to_string(*added.track_id)); });
    EXPECT_EQ(Track::searchIds("cello", *db, 0, 2, ids), 3);

    // Counted inside a transaction that is then rolled back: the count must not outlive it.
    db->runSync([&] { db->connection().exec("BEGIN TRANSACTION"); });
    ASSERT_TRUE(newTrack("Cello 4", "Music/c4").saveSync());
    EXPECT_EQ(Track::searchIds("cello", *db, 0, 2, ids), 4);
    db->runSync([&] { db->connection().exec("ROLLBACK TRANSACTION"); });
    // The rollback takes the row away without any delete, and the count of 4 from inside the
    // transaction must not be given again.
    EXPECT_EQ(Track::searchIds("cello", *db, 0, 2, ids), 3);
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(TrackDatabase, DeviceMoveRewritesFileRowsOnly)
{
    Track file = newTrack("File", "Music/x", "OLD");
    Track streaming = newTrack("Stream", "", "OLD");
    // A streaming row keeps an account or service id in the same column that holds the device for
    // a file, so a move of the device must leave it at "OLD" even though the text matches.
    streaming.service = Corvelane::Streaming::Service::TIDAL;
    streaming.objectSource = ObjectSource::streamingTemp;
    Track other = newTrack("Other", "Music/x", "ELSEWHERE");
    ASSERT_TRUE(file.saveSync() && streaming.saveSync() && other.saveSync());
    Track::moveDeviceUuid("OLD", "NEW", *db);
    EXPECT_EQ(queryText(*db, "SELECT group_concat(location_dev_or_strmid) FROM (SELECT * FROM tracks ORDER BY 1)"),
              "NEW,OLD,ELSEWHERE");
    // No row has this device, and the call has to get through that without an exception.
    Track::moveDeviceUuid("NOBODY", "NEW", *db);
}

TEST_F(TrackDatabase, RowValuesOutsideTheirRangeReadAsZero)
{
    struct Case {
        const char* assignment;
        int mqa;
        int locationType;
    };
    // Each case pairs a value out of range with one that is in range or also out of range: 3 and
    // -1 are refused for mqa while 2 is kept, 7 and -1 for the location type while 3 is kept. One
    // bad column must not affect the other.
    const std::vector<Case> cases{{"mqa = 3, location_type = 7", 0, 0},
                                  {"mqa = 2, location_type = -1", 2, 0},
                                  {"mqa = -1, location_type = 3", 0, 3}};
    for (const Case& c : cases) {
        // The text of the assignment also serves as title and path, which gives each case a row
        // and a path of its own.
        const int64_t id = insertTrack(*db, c.assignment, std::nullopt, 0, c.assignment);
        execSql(*db, std::string("UPDATE tracks SET ") + c.assignment + ", mbid = NULL, rating = NULL WHERE track_id = "
                         + std::to_string(id));
        Track t = Track::loadById(db.get(), id, true);
        EXPECT_EQ(t.mqa, c.mqa) << c.assignment;
        EXPECT_EQ(t.locationType, c.locationType) << c.assignment;
        // NULL becomes an empty text for the id but a missing value for the rating and the
        // artists.
        EXPECT_EQ(t.mbid, "");
        EXPECT_FALSE(t.rating);
        EXPECT_FALSE(t.artists_ids);
    }
    // A load by id throws when there is no such row, whereas reload reports the failure with
    // false.
    EXPECT_THROW(Track::loadById(db.get(), 9999, true), std::runtime_error);
    Track streaming = Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 1);
    EXPECT_FALSE(streaming.reload(1));
}

TEST_F(TrackDatabase, StreamingKeysMatchLibraryKeysAfterComputing)
{
    Track library = newTrack("Das Wohltemperierte Klavier", "Music/w");
    Track streaming = Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 3);
    streaming.setSortTitle("Das Wohltemperierte Klavier");
    // Until computeSortKeys runs, this field holds plain text; the call replaces it with the key
    // made from that text.
    streaming.sortBinaryAlbum = "klavier";
    streaming.artistsCache = std::vector<Artist>{Artist("Bach", "Bach, Johann Sebastian"), Artist("Gould", "Gould")};
    // Checked first, so that the equality after computing cannot come from keys that were the same
    // all along.
    EXPECT_NE(streaming.sortBinaryTitle, library.sortBinaryTitle);
    streaming.computeSortKeys(*db);
    EXPECT_EQ(streaming.sortBinaryTitle, library.sortBinaryTitle);
    // Used only for its title key: the album key must equal the key of the same text as a title.
    Track album = newTrack("klavier", "Music/k");
    EXPECT_EQ(streaming.sortBinaryAlbum, album.sortBinaryTitle);
    EXPECT_FALSE(streaming.sortBinaryComposer);

    // Artists sort as a library track with the same artists does.
    const int64_t bach = insertArtist(*db, "Bach", 0, std::string("Bach, Johann Sebastian"));
    const int64_t gould = insertArtist(*db, "Gould");
    library.artists_ids = IdSet{bach, gould};
    library.updateArtists();
    EXPECT_EQ(streaming.sortBinaryArtists, library.sortBinaryArtists);
}

TEST_F(TrackDatabase, DeletingARowTakesItsLinksAndFullTextRowAndArtistTracksFoldDuplicates)
{
    const int64_t artist = insertArtist(*db, "Ma");
    const int64_t album = insertAlbum(*db, "Suites");
    linkAlbumArtist(*db, album, artist);
    Track performed = newTrack("Performed", "Music/1");
    performed.artists_ids = IdSet{artist};
    performed.album_id = album;
    Track composed = newTrack("Composed", "Music/2");
    composed.composer_id = artist;
    ASSERT_TRUE(performed.saveSync() && composed.saveSync());
    // The artist reaches "Performed" in two ways, by the link and as the album's artist, and
    // "Composed" as its composer. The result must still hold each track once.
    EXPECT_EQ(db->runSync([&] { return Track::idsOfArtist(artist, *db); }),
              (IdSet{*performed.track_id, *composed.track_id}));

    EXPECT_TRUE(db->runSync([&] { return performed.deleteRow(); }));
    // The object gives up its id with the row, so a later save would not try to update a row that
    // is gone.
    EXPECT_FALSE(performed.track_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks_artists"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tracks_fts"), 1);

    // The album of a deleted album id is not found, and is looked for again next time.
    execSql(*db, "DELETE FROM albums");
    // Loaded anew and pointed at the deleted album by hand. The failed lookup must leave the cache
    // empty, or the miss would be remembered.
    Track orphan = Track::loadById(db.get(), *composed.track_id, true);
    orphan.album_id = album;
    EXPECT_FALSE(orphan.album());
    EXPECT_FALSE(orphan.albumCache);
    // A missing composer is treated differently from a missing album: it throws, where album()
    // returns nothing.
    orphan.composer_id = 999;
    EXPECT_THROW(orphan.composer(), std::runtime_error);
}

}  // namespace TestFile_library_tracks_TrackDatabaseTest
