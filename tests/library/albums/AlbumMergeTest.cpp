// SPDX-License-Identifier: GPL-3.0-or-later
// Joining duplicate albums: which album rows remain and where every track points.

#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_albums_AlbumMergeTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Saves one album row and hands back the id the save gave it. isAlbumComputed is true on each row
// made here, while artistComputed is left to the caller so that a test can join two rows that
// differ in that flag alone. The save is checked with EXPECT_TRUE because gtest's ASSERT macros
// only work in functions that return void.
int64_t album(LibraryDatabase& db, const std::string& title, const std::string& device, const std::string& folder,
              bool artistComputed = false)
{
    Album record(&db);
    record.title = title;
    record.setSortTitle(title);
    record.parentDeviceOrStreamingId = device;
    record.parentFolder = folder;
    record.isAlbumArtistComputed = artistComputed;
    record.isAlbumComputed = true;
    EXPECT_TRUE(record.save());
    return *record.albumId;
}

// The disc is written by a second statement because insertTrack is not given one. The track number
// is 1 for each track, so two tracks put on disc 1 of the same album share both numbers. The tests
// below rely on such a clash not stopping a join.
void track(LibraryDatabase& db, const std::string& title, int64_t albumId, const std::string& path, int disc)
{
    const int64_t id = insertTrack(db, title, albumId, 0, path);
    execSql(db, "UPDATE tracks SET disc_number = " + std::to_string(disc) + ", track_number = 1 WHERE track_id = "
                    + std::to_string(id));
}

}  // namespace

TEST(AlbumMerge, SameFolderAndFurtherDiscsJoinOtherReleasesStayApart)
{
    // dir is declared before db, so db is destroyed first and the database is gone before the
    // directory object that holds its file.
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    auto db = makeNewLibrary(path);
    // Same folder, titles differing in ASCII case: the album read last keeps both.
    const int64_t g1 = album(*db, "Greatest", "dev", "Music/G");
    const int64_t g2 = album(*db, "GREATEST", "dev", "Music/G");
    track(*db, "g1", g1, "Music/G/1.flac", 1);
    track(*db, "g2", g2, "Music/G/2.flac", 1);
    // Sibling disc folders: the second disc absorbs the first.
    const int64_t cd1 = album(*db, "Suites", "dev", "Music/Suites/CD1");
    const int64_t cd2 = album(*db, "Suites", "dev", "Music/Suites/CD2");
    track(*db, "s1", cd1, "Music/Suites/CD1/1.flac", 1);
    track(*db, "s2", cd2, "Music/Suites/CD2/1.flac", 2);
    // The same title on another device stays apart.
    const int64_t other = album(*db, "Suites", "usb", "Music/Suites/CD1");
    track(*db, "s3", other, "Music/Suites/CD1/1.flac", 1);
    // Two releases with disc 1 only, in sibling folders: no merge.
    const int64_t r1 = album(*db, "Live", "dev", "Music/Live 1999");
    const int64_t r2 = album(*db, "Live", "dev", "Music/Live 2004");
    // Compare with the Suites pair, which also lies in sibling folders: there the discs are 1 and
    // 2, here both are 1. Sibling folders with one title are therefore not enough; the disc
    // numbers decide.
    track(*db, "l1", r1, "Music/Live 1999/1.flac", 1);
    track(*db, "l2", r2, "Music/Live 2004/1.flac", 1);

    // Called without a set of ids, the merge looks at the whole library, so one call has to settle
    // all four layouts above.
    EXPECT_TRUE(db->runSync([&] { return mergeDuplicateAlbums(*db); }));
    // The results are read from the file by its path and not through db, so the database is closed
    // first.
    db->close();
    // Seven albums went in and five remain: g1 and cd1 are gone. The expected text lists the ids
    // in the order the albums were saved, so it also relies on later saves getting higher ids.
    EXPECT_EQ(sqliteShell(path, "SELECT album_id FROM albums ORDER BY album_id;"),
              std::to_string(g2) + "\n" + std::to_string(cd2) + "\n" + std::to_string(other) + "\n"
                  + std::to_string(r1) + "\n" + std::to_string(r2) + "\n");
    // All seven tracks are still there, and only g1 and s1 have changed album. A merge that
    // deleted an album without moving its tracks would pass the check above and fail here.
    EXPECT_EQ(sqliteShell(path, "SELECT title, album_id FROM tracks ORDER BY title;"),
              "g1|" + std::to_string(g2) + "\ng2|" + std::to_string(g2) + "\nl1|" + std::to_string(r1) + "\nl2|"
                  + std::to_string(r2) + "\ns1|" + std::to_string(cd2) + "\ns2|" + std::to_string(cd2) + "\ns3|"
                  + std::to_string(other) + "\n");
}

TEST(AlbumMerge, AComputedFlagTheUserClearedStaysCleared)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    // The row that disappears carries the flag and the later row, which stays, does not. The merge
    // must not copy true onto the survivor. The opposite layout, with the flag set on the row that
    // stays, is not covered by this test.
    const int64_t merged = album(*db, "Songs", "dev", "Music/Songs", true);
    const int64_t kept = album(*db, "Songs", "dev", "Music/Songs", false);
    track(*db, "a", merged, "Music/Songs/a.flac", 1);
    track(*db, "b", kept, "Music/Songs/b.flac", 1);
    EXPECT_TRUE(db->runSync([&] { return mergeDuplicateAlbums(*db); }));
    // With exactly one album left, the last query of this test can do without a WHERE clause.
    EXPECT_EQ(queryInt(*db, "SELECT count(*) FROM albums"), 1);
    EXPECT_EQ(queryInt(*db, "SELECT is_album_artist_computed FROM albums WHERE album_id = " + std::to_string(kept)), 0)
        << "the user's album artists must not turn into computed ones";
    EXPECT_EQ(queryInt(*db, "SELECT is_album_computed FROM albums"), 1) << "set on both, stays set";
}

TEST(AlbumMerge, MatchingAlbumHasTheSameTitleAndArtistNames)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    const int64_t a = insertArtist(*db, "A"), b = insertArtist(*db, "B");
    // Saves an album that is always titled "Duo", so the candidates differ only in their artists
    // and in the computed flag. The whole record is returned because the assertions compare
    // against its albumId.
    auto stored = [&](const std::set<int64_t>& artists, bool computed) {
        Album record(db.get());
        record.title = "Duo";
        record.setSortTitle("Duo");
        if (!artists.empty())
            record.artistIds = artists;
        record.isAlbumArtistComputed = computed;
        EXPECT_TRUE(record.save());
        return record;
    };
    Album ab = stored({a, b}, false);
    Album onlyA = stored({a}, false);
    Album query(db.get());
    // The lower-case title has to find "Duo", so the title comparison ignores case here. The
    // artists form a std::set, which makes {b, a} equal to {a, b}. The album onlyA shares one
    // artist of the two and must not be taken for a match.
    query.title = "duo";
    query.artistIds = std::set<int64_t>{b, a};
    query.albumId = 999;  // not itself
    // ASSERT rather than EXPECT, because the next line dereferences the result and must not run
    // when nothing was found.
    ASSERT_TRUE(query.findMatchingAlbum());
    EXPECT_EQ(query.findMatchingAlbum()->albumId, ab.albumId);

    // At this point the library holds ab and onlyA, both with artists that are not computed, so a
    // query without artists finds nothing. Once the computed album is saved below, the same query
    // object finds it.
    Album noArtists(db.get());
    noArtists.title = "Duo";
    EXPECT_FALSE(noArtists.findMatchingAlbum()) << "only a candidate without artists or with computed ones";
    // Title and artist equal those of onlyA. Only the computed flag differs, so the flag is what
    // makes this row acceptable.
    Album computed = stored({a}, true);
    ASSERT_TRUE(noArtists.findMatchingAlbum());
    EXPECT_EQ(noArtists.findMatchingAlbum()->albumId, computed.albumId);
    (void)onlyA;
}

TEST(AlbumMerge, ABatchJoinsOnlyWhatItsOwnAlbumsCanJoin)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    auto db = makeNewLibrary(path);
    // The batch's album and its split twin (title in another case) in one folder.
    const int64_t mine = album(*db, "Greatest", "dev", "Music/A/G");
    const int64_t twin = album(*db, "GREATEST", "dev", "Music/A/G");
    track(*db, "a1", mine, "Music/A/G/1.flac", 1);
    track(*db, "a2", twin, "Music/A/G/2.flac", 1);
    // A pair of the same title elsewhere, and a pair of another title: not the batch's.
    const int64_t far1 = album(*db, "Greatest", "dev", "Music/B/G");
    const int64_t far2 = album(*db, "Greatest", "dev", "Music/B/G");
    track(*db, "b1", far1, "Music/B/G/1.flac", 1);
    track(*db, "b2", far2, "Music/B/G/2.flac", 1);
    const int64_t x1 = album(*db, "Other", "dev", "Music/X");
    const int64_t x2 = album(*db, "Other", "dev", "Music/X");
    track(*db, "x1", x1, "Music/X/1.flac", 1);
    track(*db, "x2", x2, "Music/X/2.flac", 1);

    // The batch names mine alone, yet its twin has to be found and joined with it. Of six albums
    // five remain, since the pairs in Music/B/G and Music/X are left as they are.
    EXPECT_TRUE(db->runSync([&] { return mergeDuplicateAlbums(*db, {mine}); }));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM albums"), 5);
    // Checks only that both tracks ended on one album, not which of the two ids was kept.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(DISTINCT album_id) FROM tracks WHERE title IN ('a1', 'a2')"), 1);
    // The whole-library merge still joins the rest.
    EXPECT_TRUE(db->runSync([&] { return mergeDuplicateAlbums(*db); }));
    // One album is left for each of the folders Music/A/G, Music/B/G and Music/X. The two called
    // "Greatest" stay apart because their folders are neither the same nor siblings: the parents
    // are Music/A and Music/B.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM albums"), 3);
}

// A batch's merge reads only the groups of its own albums, each from the location index, and
// passes over groups where nothing can join without loading them. Each layout below must end
// as the merge always left it: which albums remain and which album every track is on.
TEST(AlbumMerge, ABatchFindsItsGroupsWhateverTheirFoldersAndIds)
{
    struct Stored {
        std::string title, device, folder;
        std::vector<std::pair<std::string, int>> tracks;  // file name, disc (0: none)
    };
    // Albums are named by their index in the list because their ids exist only once the case has
    // been stored. The loop below turns each index into an id through the ids vector.
    struct Case {
        const char* name;
        std::vector<Stored> albums;       // ids 1, 2, ... in this order
        std::vector<int> batch;           // indexes into albums
        std::vector<int> remaining;       // indexes, ascending
        std::map<std::string, int> owner; // track file -> index of its album at the end
    };
    // Take the case with Music/A/N and Music/AB/N: the batch is album 0, whose parent folder is
    // Music/A. Album 3 lies in the same folder and has the higher id, so it takes over a1 and
    // album 0 goes. Albums 1 and 2 could join each other, but Music/AB only shares its first
    // letters with Music/A, so they are not the batch's and both remain: {1, 2, 3}.
    const std::vector<Case> cases = {
        {"twins without disc numbers in one folder join; the later id is kept",
         {{"Plain", "dev", "Music/P/Plain", {{"a", 0}}}, {"plain", "dev", "Music/P/Plain", {{"b", 0}}}},
         {0},
         {1},
         {{"a", 1}, {"b", 1}}},
        {"one folder spelt with a doubled separator is still one folder",
         {{"Plain", "dev", "Music/P//Plain", {{"a", 0}}}, {"Plain", "dev", "Music/P/Plain", {{"b", 0}}}},
         {1},
         {1},
         {{"a", 1}, {"b", 1}}},
        {"sibling releases without disc numbers stay apart",
         {{"Live", "dev", "Music/L/Live 1", {{"a", 0}}}, {"Live", "dev", "Music/L/Live 2", {{"b", 0}}}},
         {0, 1},
         {0, 1},
         {{"a", 0}, {"b", 1}}},
        {"disc folders read in id order, not folder order: the later id keeps both discs",
         {{"Suite", "dev", "Music/S/CD2", {{"d2", 2}}}, {"Suite", "dev", "Music/S/CD1", {{"d1", 1}}}},
         {1},
         {1},
         {{"d1", 1}, {"d2", 1}}},
        {"a disc number on the kept album alone lets a sibling join",
         {{"Suite", "dev", "Music/S/Part A", {{"a", 0}}}, {"Suite", "dev", "Music/S/Part B", {{"b", 2}}}},
         {0},
         {1},
         {{"a", 1}, {"b", 1}}},
        {"a group inside another group's range is read once and keeps its album",
         {{"Deep", "dev", "Music/D/X", {{"x1", 0}}},
          {"Deep", "dev", "Music/D/Y/Z", {{"z1", 0}}},
          {"Deep", "dev", "Music/D/X", {{"x2", 0}}},
          {"Deep", "dev", "Music/D/Y/Z", {{"z2", 0}}}},
         {0, 1},
         {2, 3},
         {{"x1", 2}, {"x2", 2}, {"z1", 3}, {"z2", 3}}},
        {"a folder that only begins like the batch's parent is another group",
         {{"Near", "dev", "Music/A/N", {{"a1", 0}}},
          {"Near", "dev", "Music/AB/N", {{"b1", 0}}},
          {"Near", "dev", "Music/AB/N", {{"b2", 0}}},
          {"Near", "dev", "Music/A/N", {{"a2", 0}}}},
         {0},
         {1, 2, 3},
         {{"a1", 3}, {"a2", 3}, {"b1", 1}, {"b2", 2}}},
        {"the same folder on another device stays apart",
         {{"Dual", "dev", "Music/V/Dual", {{"a", 0}}}, {"Dual", "usb", "Music/V/Dual", {{"b", 0}}}},
         {0, 1},
         {0, 1},
         {{"a", 0}, {"b", 1}}},
        {"albums at the top of the volume, and on an unnamed device, still join",
         {{"Top", "dev", "Top", {{"a", 0}}},
          {"Top", "dev", "Top", {{"b", 0}}},
          {"Blank", "", "Music/B/Blank", {{"c", 0}}},
          {"Blank", "", "Music/B/Blank", {{"d", 0}}}},
         {0, 2},
         {1, 3},
         {{"a", 1}, {"b", 1}, {"c", 3}, {"d", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case, so albums left over from one layout cannot join those of
        // the next.
        LibraryFile file;
        LibraryDatabase& db = *file.db;
        std::vector<int64_t> ids;
        for (const Stored& made : c.albums) {
            // Ids are appended in the order of c.albums, so ids[i] belongs to albums[i]. The
            // lookups for batch, remaining and owner depend on this.
            ids.push_back(album(db, made.title, made.device, made.folder));
            for (const auto& [name, disc] : made.tracks) {
                // The folder goes into the path exactly as the case spells it, so the doubled
                // separator of "Music/P//Plain" reaches the track's path as well.
                const int64_t id = insertTrack(db, name, ids.back(), 0, made.folder + "/" + name + ".flac");
                // Disc 0 means no update at all: the column keeps what insertTrack left there,
                // which is how the cases without disc numbers are made.
                if (disc > 0)
                    execSql(db, "UPDATE tracks SET disc_number = " + std::to_string(disc) + " WHERE track_id = "
                                    + std::to_string(id));
            }
        }
        std::set<int64_t> batch;
        for (int index : c.batch)
            batch.insert(ids[static_cast<std::size_t>(index)]);
        EXPECT_TRUE(db.runSync([&] { return mergeDuplicateAlbums(db, batch); }));
        // Each id is followed by a comma, the last one included, to match the query, which appends
        // the comma to the id and concatenates with an empty separator. With ids 1 and 2 and
        // remaining {1}, both sides read "2,".
        std::string expected;
        for (int index : c.remaining)
            expected += std::to_string(ids[static_cast<std::size_t>(index)]) + ",";
        EXPECT_EQ(queryText(db, "SELECT group_concat(album_id || ',', '') FROM (SELECT album_id FROM albums "
                                "ORDER BY album_id)"),
                  expected);
        // Tracks are looked up by title alone, so their names must be unique within a case.
        for (const auto& [name, index] : c.owner)
            EXPECT_EQ(queryInt(db, "SELECT album_id FROM tracks WHERE title = '" + name + "'"),
                      ids[static_cast<std::size_t>(index)])
                << name;
    }
}

}  // namespace TestFile_library_albums_AlbumMergeTest
