// SPDX-License-Identifier: GPL-3.0-or-later
// The trash order and the iTunes playlist reads on a library file: order clauses per sort,
// the trashed ids in that order beside the sqlite3 shell's, iTunes ids with the top bit set
// found by the item lookup and by the sorted query alike, and the album rows and totals of an
// iTunes playlist beside the shell's.

#include "presenters/lists/TrashAndItunesQueries.h"

#include "library/db/LibraryDatabase.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <limits>

namespace TestFile_presenters_lists_TrashAndItunesQueriesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::TrackSortDescriptor;

// The clause begins with a space so it can be appended directly to a statement. Without a usable
// sort it is an empty string, which leaves that statement valid.
TEST(TrashAndItunesQueries, OrderClauseFollowsTheTrashColumns)
{
    using Sorts = std::vector<TrackSortDescriptor>;
    // A sort with no trash column is skipped without disturbing its neighbours: {15, 0, 31} gives
    // title and then path, with no stray comma. Text columns compare without case, numeric ones
    // such as the disc number plainly.
    const std::vector<std::pair<std::optional<Sorts>, std::string>> cases = {
        {std::nullopt, ""},
        {Sorts{}, ""},
        {Sorts{{15, true}}, ""},  // rating: no trash column
        {Sorts{{13, false}}, " ORDER BY disc_number DESC"},
        {Sorts{{5, true}, {23, false}}, " ORDER BY composer_name COLLATE NOCASE ASC, bitdepth DESC"},
        {Sorts{{15, true}, {0, false}, {31, true}},
         " ORDER BY title COLLATE NOCASE DESC, location_rel_path COLLATE NOCASE ASC"},
    };
    for (const auto& [sorts, expected] : cases) EXPECT_EQ(trashOrderClause(sorts), expected);
}

TEST(TrashAndItunesQueries, TrashedIdsComeInTheOrderTheShellGives)
{
    Testing::LibraryFile library;
    // "Bach" and "bach" are equal without case, so the bit depth decides between them: 24 puts 12
    // before 11. "Arvo" comes first, which gives 13, 12, 11; a case-sensitive order would put 11
    // before 12.
    Testing::execSql(*library.db,
                     "INSERT INTO trashed_tracks (track_id, title, composer_name, sample_rate, bitdepth, "
                     "total_time_seconds, location_dev_uuid, location_rel_path, file_type) VALUES "
                     "(11, 'b', 'Bach', 44100, 16, 1, 'dev', 'a', 'flac'),"
                     "(12, 'a', 'bach', 96000, 24, 1, 'dev', 'b', 'flac'),"
                     "(13, 'c', 'Arvo', 44100, 24, 1, 'dev', 'c', 'flac')");
    const std::vector<TrackSortDescriptor> sort{{5, true}, {23, false}};
    std::vector<std::int64_t> ids;
    // The query runs inside runSync, which also hands its result back, so the ids can be read as
    // soon as the call returns.
    ASSERT_TRUE(library.db->runSync([&] { return queryTrashedTrackIds(*library.db, sort, ids); }));
    std::vector<std::int64_t> unsorted;
    ASSERT_TRUE(library.db->runSync([&] { return queryTrashedTrackIds(*library.db, std::nullopt, unsorted); }));
    // Without a sort no order is promised, so only the number of ids is checked.
    EXPECT_EQ(unsorted.size(), 3u);

    // The library is closed before the shell opens the same file.
    library.db->close();
    const std::string shell = Testing::sqliteShell(
        library.path, "SELECT track_id FROM trashed_tracks" + trashOrderClause(sort) + ";");
    std::string listed;
    for (const auto id : ids) listed += std::to_string(id) + "\n";
    EXPECT_EQ(listed, shell);
    // The shell uses the same order clause as the query, so the two would agree on a wrong one
    // too. The ids written out here settle that.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{13, 12, 11}));
}

TEST(TrashAndItunesQueries, ItunesIdsWithTheTopBitSetMatchOnBothPaths)
{
    Testing::LibraryFile library;
    // As a signed number this id is negative. Both the lookup and the list written into SQL must
    // keep that value, or the stored row would not match.
    const std::int64_t topBit = std::numeric_limits<std::int64_t>::min() + 5;  // 0x8000000000000005
    const auto first = Testing::insertTrack(*library.db, "First");
    const auto third = Testing::insertTrack(*library.db, "Third");
    Testing::execSql(*library.db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(topBit) +
                                      " WHERE track_id = " + std::to_string(first) +
                                      "; UPDATE tracks SET itunes_persistent_id = 77 WHERE track_id = " +
                                      std::to_string(third));
    // The second item is not in the library.
    const std::vector<std::int64_t> items{topBit, 12345, 77};
    PositionedTracks matched;
    ASSERT_TRUE(library.db->runSync([&] { return matchItunesPlaylistItems(*library.db, items, matched); }));
    ASSERT_EQ(matched.tracks.size(), 2u);
    EXPECT_EQ(matched.tracks[0].track_id, first);
    EXPECT_EQ(matched.tracks[1].track_id, third);
    // Positions count the matches, not the playlist's places: the missing second item leaves no
    // gap, so the third item gets 1 and not 2.
    EXPECT_EQ(matched.positions, (std::vector<std::int64_t>{0, 1}));

    // Descending titles put "Third" before "First", the reverse of the playlist, so the result
    // shows that the statement's own order is kept.
    const std::string sql = "SELECT " + std::string(Data::Track::rowColumnList()) +
                            " FROM tracks WHERE itunes_persistent_id IN (" + itunesIdList(items) +
                            ") ORDER BY title DESC";
    PositionedTracks sorted;
    ASSERT_TRUE(library.db->runSync([&] { return runTrackQuery(*library.db, sql, sorted); }));
    ASSERT_EQ(sorted.tracks.size(), 2u);
    EXPECT_EQ(sorted.tracks[0].track_id, third);
    EXPECT_EQ(sorted.tracks[1].track_id, first);

    // A statement that does not compile is a failure, not an empty success.
    PositionedTracks broken;
    EXPECT_FALSE(library.db->runSync([&] { return runTrackQuery(*library.db, "SELECT nothing FROM", broken); }));

    library.db->close();
    // The shell gets the same id list and must find both rows, which confirms that the negative id
    // is valid SQL as written.
    EXPECT_EQ(Testing::sqliteShell(library.path, "SELECT track_id FROM tracks WHERE itunes_persistent_id IN (" +
                                                     itunesIdList(items) + ") ORDER BY title DESC;"),
              std::to_string(third) + "\n" + std::to_string(first) + "\n");
}

namespace {

// The album tiles as the shell prints the query's rows: id|title|cover|mqa|playable|favourite|subtitle.
std::string tileRows(const std::vector<VignetteItem>& tiles)
{
    // A missing cover is printed as nothing and the flags as 1 or 0, matching the ifnull and the
    // comparisons in the shell's statement further down. The two texts are compared whole, so each
    // tile must end with a line break.
    std::string rows;
    for (const auto& tile : tiles)
        rows += std::to_string(tile.albumId) + "|" + tile.title + "|" +
                (tile.imageId ? std::to_string(*tile.imageId) : std::string()) + "|" + std::to_string(tile.mqa) + "|" +
                (tile.playable ? "1" : "0") + "|" + (tile.favorite ? "1" : "0") + "|" + tile.subtitle + "\n";
    return rows;
}

// The statement as the shell runs it: the bound id array written in as a literal.
std::string withIdArray(const std::string& sql, const std::string& idArray)
{
    // The shell has no value bound to ?1, so the two characters are replaced by the quoted array.
    // The arrays hold numbers, commas and brackets, so nothing in them needs escaping. One
    // occurrence is replaced, and a statement without it is returned unchanged.
    std::string text = sql;
    const auto at = text.find("?1");
    if (at != std::string::npos) text.replace(at, 2, "'" + idArray + "'");
    return text;
}

}  // namespace

// One playlist is read through the album query and the totals query, then both are repeated in the
// shell on the closed file. The data makes the two shown albums differ in cover, favourite,
// composer and volume, so a mixed-up column would show.
TEST(TrashAndItunesQueries, ItunesPlaylistAlbumRowsAndTotalsAreWhatTheShellSelects)
{
    using Testing::execSql;
    Testing::LibraryFile library;
    auto& db = *library.db;
    const std::int64_t topBit = std::numeric_limits<std::int64_t>::min() + 9;
    // The image row is added first so that the album's cover id refers to something that exists.
    execSql(db, "INSERT INTO images (image_id, data) VALUES (7, x'00')");
    const auto composer = Testing::insertArtist(db, "Clara");
    // Lit: a cover, a favourite, a composer, on the mounted volume. Bare: none of them, on a
    // volume that is not mounted. Elsewhere: no track of the playlist.
    const auto lit = Testing::insertAlbum(db, "Lit");
    const auto bare = Testing::insertAlbum(db, "Bare");
    const auto elsewhere = Testing::insertAlbum(db, "Elsewhere");
    execSql(db, "UPDATE albums SET frontcover_image_id = 7, favorite_date = 2460000.5, mqa = 2, composer_id = " +
                    std::to_string(composer) + ", parent_dev_or_strmid = 'v1' WHERE album_id = " + std::to_string(lit) +
                    "; UPDATE albums SET parent_dev_or_strmid = 'v9' WHERE album_id = " + std::to_string(bare));
    struct Row {
        std::int64_t album;
        const char* albumTitle;
        std::int64_t itunesId;
        int seconds;
    };
    // The playlist's tracks last 100 + 50 + 30 = 180 seconds. The track on "Elsewhere" lasts 1000,
    // so counting it by mistake would be plain in the sum.
    for (const Row& row : {Row{lit, "Lit", 21, 100}, Row{lit, "Lit", topBit, 50}, Row{bare, "Bare", 23, 30},
                           Row{elsewhere, "Elsewhere", 24, 1000}}) {
        const auto track = Testing::insertTrack(db, "t" + std::to_string(row.itunesId), row.album);
        execSql(db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(row.itunesId) +
                        ", total_time_seconds = " + std::to_string(row.seconds) + ", sort_binary_album = '" +
                        row.albumTitle + "'" +
                        " WHERE track_id = " + std::to_string(track));
    }
    // The ids are in neither track nor album order, and 404 belongs to no track, so the order must
    // come from the query and the unknown id must be passed over.
    const std::string idArray = "[" + itunesIdList({23, topBit, 21, 404}) + "]";
    const std::string noMatch = "[" + itunesIdList({404, 405}) + "]";
    // "Lit" is on v1 and "Bare" on v9, so one tile can be played and the other cannot.
    const std::set<std::string> mounted{"v1"};

    // The album composer as subtitle: plain SQL the shell can run as it stands.
    const std::string query = itunesPlaylistAlbumsQuery(std::vector<TrackSortDescriptor>{{2, false}}, 1);
    std::vector<VignetteItem> tiles;
    ASSERT_TRUE(db.runSync([&] { return readItunesAlbumRows(db, query, idArray, mounted, tiles); }));
    std::vector<VignetteItem> none;
    // An array that matches no track still reads successfully and gives no tiles.
    ASSERT_TRUE(db.runSync([&] { return readItunesAlbumRows(db, query, noMatch, mounted, none); }));
    EXPECT_TRUE(none.empty());
    // The results start at -1 so that a zero found later must have been written by the call.
    std::int64_t count = -1;
    double seconds = -1.0;
    ASSERT_TRUE(db.runSync(
        [&] { return countItunesPlaylistTracks(kItunesPlaylistTracksCondition, db, idArray, count, seconds); }));
    std::int64_t noCount = -1;
    double noSeconds = -1.0;
    ASSERT_TRUE(db.runSync(
        [&] { return countItunesPlaylistTracks(kItunesPlaylistTracksCondition, db, noMatch, noCount, noSeconds); }));
    // A statement that does not compile is logged and yields nothing, never a failure.
    std::vector<VignetteItem> broken;
    // This differs from runTrackQuery, where a statement that does not compile returns false. A
    // caller of the album rows or the totals cannot tell such a failure from an empty playlist by
    // the return value.
    EXPECT_TRUE(db.runSync([&] { return readItunesAlbumRows(db, "SELECT nothing FROM", idArray, mounted, broken); }));
    EXPECT_TRUE(broken.empty());
    std::int64_t brokenCount = -1;
    double brokenSeconds = -1.0;
    EXPECT_TRUE(db.runSync(
        [&] { return countItunesPlaylistTracks(" WHERE nothing(", db, idArray, brokenCount, brokenSeconds); }));
    // The -1 values are overwritten even when the statement fails, so the caller reads zeros and
    // not what was there before.
    EXPECT_EQ(brokenCount, 0);
    EXPECT_EQ(brokenSeconds, 0.0);

    // "Lit" has two tracks in the playlist and still gives one tile, and "Elsewhere" has none and
    // is left out.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].title, "Lit");  // album title, descending
    EXPECT_EQ(tiles[0].imageId, std::optional<std::int64_t>(7));
    EXPECT_TRUE(tiles[0].favorite);
    EXPECT_TRUE(tiles[0].playable);
    EXPECT_EQ(tiles[0].subtitle, "Clara");
    EXPECT_FALSE(tiles[1].imageId);
    EXPECT_FALSE(tiles[1].favorite);
    EXPECT_FALSE(tiles[1].playable);  // shown, but its volume is not mounted
    EXPECT_EQ(tiles[1].subtitle, "");
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.objectSource, Data::ObjectSource::library);
        EXPECT_FALSE(tile.service);
        EXPECT_TRUE(tile.canFavorite);
        EXPECT_FALSE(tile.isPlaylist);
        EXPECT_FALSE(tile.isItunes);
    }
    // The three are the tracks with ids 21, 23 and the one with the top bit set.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(seconds, 180.0);
    EXPECT_EQ(noCount, 0);
    // In SQL a sum over no rows is NULL; the function returns it as 0.0, while the shell prints it
    // as nothing in the last check.
    EXPECT_EQ(noSeconds, 0.0);

    library.db->close();
    // The tile's fields are rebuilt around the same query: the volume test stands in for the
    // mounted set, and a missing cover or composer name becomes an empty text. The outer select
    // adds no order of its own, so the rows come as the inner query sorts them.
    const std::string shellRows = Testing::sqliteShell(
        library.path, "SELECT album_id, title, ifnull(frontcover_image_id, ''), mqa, parent_dev_or_strmid IN ('v1'), "
                      "favorite_date IS NOT NULL, ifnull(name, '') FROM (" + withIdArray(query, idArray) + ");");
    EXPECT_EQ(tileRows(tiles), shellRows);
    const std::string countSql = std::string("SELECT count(*), sum(total_time_seconds) FROM tracks") +
                                 kItunesPlaylistTracksCondition;
    // The literal result gives the totals a check that does not depend on the library's own
    // reading of them.
    EXPECT_EQ(Testing::sqliteShell(library.path, withIdArray(countSql, idArray) + ";"), "3|180.0\n");
    EXPECT_EQ(Testing::sqliteShell(library.path, withIdArray(countSql, noMatch) + ";"), "0|\n");
}

}  // namespace TestFile_presenters_lists_TrashAndItunesQueriesTest
