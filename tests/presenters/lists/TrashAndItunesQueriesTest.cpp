// The trash order and the iTunes playlist reads on a library file: order clauses per sort,
// the trashed ids in that order beside the sqlite3 shell's, and iTunes ids with the top bit
// set found by the item lookup and by the sorted query alike.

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

TEST(TrashAndItunesQueries, OrderClauseFollowsTheTrashColumns)
{
    using Sorts = std::vector<TrackSortDescriptor>;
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
    Testing::execSql(*library.db,
                     "INSERT INTO trashed_tracks (track_id, title, composer_name, sample_rate, bitdepth, "
                     "total_time_seconds, location_dev_uuid, location_rel_path, file_type) VALUES "
                     "(11, 'b', 'Bach', 44100, 16, 1, 'dev', 'a', 'flac'),"
                     "(12, 'a', 'bach', 96000, 24, 1, 'dev', 'b', 'flac'),"
                     "(13, 'c', 'Arvo', 44100, 24, 1, 'dev', 'c', 'flac')");
    const std::vector<TrackSortDescriptor> sort{{5, true}, {23, false}};
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(library.db->runSync([&] { return queryTrashedTrackIds(*library.db, sort, ids); }));
    std::vector<std::int64_t> unsorted;
    ASSERT_TRUE(library.db->runSync([&] { return queryTrashedTrackIds(*library.db, std::nullopt, unsorted); }));
    EXPECT_EQ(unsorted.size(), 3u);

    library.db->close();
    const std::string shell = Testing::sqliteShell(
        library.path, "SELECT track_id FROM trashed_tracks" + trashOrderClause(sort) + ";");
    std::string listed;
    for (const auto id : ids) listed += std::to_string(id) + "\n";
    EXPECT_EQ(listed, shell);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{13, 12, 11}));
}

TEST(TrashAndItunesQueries, ItunesIdsWithTheTopBitSetMatchOnBothPaths)
{
    Testing::LibraryFile library;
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
    EXPECT_EQ(matched.positions, (std::vector<std::int64_t>{0, 1}));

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
    EXPECT_EQ(Testing::sqliteShell(library.path, "SELECT track_id FROM tracks WHERE itunes_persistent_id IN (" +
                                                     itunesIdList(items) + ") ORDER BY title DESC;"),
              std::to_string(third) + "\n" + std::to_string(first) + "\n");
}

}  // namespace TestFile_presenters_lists_TrashAndItunesQueriesTest
