// SPDX-License-Identifier: GPL-3.0-or-later
// The library's favourite albums and tracks by each criterion and direction.

#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace TestFile_library_favorites_FavoritesQueriesTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Tests the favourites queries against a real library database. The fixture inserts albums and
// tracks, sets the columns a test cares about with a piece of SQL and remembers each title by its
// id, so an order of ids can be compared as text such as "A,B,C". Each test adds rows that must be
// left out, such as a streamed item or one without a favourite date, beside the ones it expects.
// The queries themselves run inside the database's runSync.
struct Library : LibraryFile {
    // Filled by album() and track() only; an id inserted in another way would show up in titles()
    // as an empty name.
    std::map<int64_t, std::string> names;

    // The second argument is the assignment list of an UPDATE and is joined in as it stands, so a
    // test can set columns that insertAlbum does not offer.
    int64_t album(const std::string& title, const std::string& set)
    {
        const int64_t id = insertAlbum(*db, title);
        execSql(*db, "UPDATE albums SET " + set + " WHERE album_id = " + std::to_string(id));
        names[id] = title;
        return id;
    }
    int64_t track(const std::string& title, const std::string& set)
    {
        const int64_t id = insertTrack(*db, title);
        execSql(*db, "UPDATE tracks SET " + set + " WHERE track_id = " + std::to_string(id));
        names[id] = title;
        return id;
    }
    std::string titles(const std::vector<int64_t>& ids)
    {
        std::string text;
        for (int64_t id : ids)
            text += (text.empty() ? "" : ",") + names[id];
        return text;
    }
};

}  // namespace

// B is inserted before A, so an order that merely followed insertion would fail. The plain id
// query and the row query are run for each case and must agree.
TEST(FavoritesQueries, AlbumsByEachCriterionAndDirection)
{
    Library library;
    const int64_t bach = insertArtist(*library.db, "Bach"), zelenka = insertArtist(*library.db, "Zelenka");
    // A and B share the artists key x'02', which makes criterion 2 fall back on the title for
    // these two.
    library.album("B", "favorite_date = 2451545.5, sort_binary_album_artists = x'02', release_date = 3, composer_id = "
                           + std::to_string(zelenka));
    library.album("A", "favorite_date = 2451544.5, sort_binary_album_artists = x'02', release_date = 1, mqa = 7, "
                       "composer_id = " + std::to_string(bach));
    library.album("C", "favorite_date = 2451546.5, sort_binary_album_artists = x'01', release_date = 2");
    // Has the latest favourite date of all, but source 1 keeps it out of each list.
    library.album("Streamed", "favorite_date = 2451547.5, source = 1");
    // No favourite date, so it is no favourite.
    library.album("Plain", "rating = 1");

    struct Case {
        int criterion;
        bool ascending;
        const char* expected;
    };
    // Criteria 0 and 1 give the same order here because titles and dates both run A, B, C.
    // Criterion 2 descending puts key x'02' before x'01' and still lists A before B. Criterion 3
    // follows release dates 1, 2 and 3, which belong to A, C and B.
    const std::vector<Case> cases = {
        {0, true, "A,B,C"}, {0, false, "C,B,A"}, {1, true, "A,B,C"}, {1, false, "C,B,A"},
        {2, true, "C,A,B"}, {2, false, "A,B,C"},  // the title tie-break stays ascending
        {3, true, "A,C,B"}, {3, false, "B,C,A"},
        {4, true, "C,A,B"},  // no composer first when ascending
        {4, false, "B,A,C"},
    };
    for (const Case& c : cases) {
        const auto criterion = static_cast<FavoriteAlbumsSortCriteria>(c.criterion);
        const std::vector<int64_t> ids =
            library.db->runSync([&] { return FavoritesQueries::favoriteAlbumIds(*library.db, criterion, c.ascending); });
        EXPECT_EQ(library.titles(ids), c.expected) << c.criterion << (c.ascending ? " asc" : " desc");
        std::vector<FavoriteAlbumRow> rows;
        library.db->runSync([&] {
            // The argument before the rows is 1 for the composer criterion. With it the artists
            // field holds the composer's name, as the checks after the loop show.
            return FavoritesQueries::favoriteAlbumRows(*library.db, criterion, c.ascending, c.criterion == 4 ? 1 : 0,
                                                       rows);
        });
        // Has to stop the test on a mismatch, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(rows.size(), ids.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].albumId, ids[i]);
    }

    std::vector<FavoriteAlbumRow> rows;
    library.db->runSync([&] {
        // Ascending by composer gives C without one, then A with Bach, then B with Zelenka; the
        // rows below are checked at those places.
        return FavoritesQueries::favoriteAlbumRows(*library.db, FavoriteAlbumsSortCriteria::composer, true, 1, rows);
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].artists, "") << "no composer";
    EXPECT_EQ(rows[1].artists, "Bach");
    EXPECT_EQ(rows[1].mqa, 0) << "7 is no MQA value";
    // The column holds a Julian day and the row gives seconds since 1970: (2451544.5 - 2440587.5)
    // days is 10957, times 86400 is 946684800.
    EXPECT_EQ(rows[1].favoritedDate, 946684800.0);
}

TEST(FavoritesQueries, TracksByEachCriterionAndTotalsOfFavouriteAlbums)
{
    Library library;
    // t1 and t2 share album and artists and differ in the disc, with t1 on the later one, so ties
    // between them are visible.
    library.track("t1", "favorite_date = 2440587.5, sort_binary_album = x'02', sort_binary_artists = x'01', "
                        "sort_binary_composer = x'03', disc_number = 2");
    library.track("t2", "favorite_date = 2440588.5, sort_binary_album = x'02', sort_binary_artists = x'01', "
                        "sort_binary_composer = x'01', disc_number = 1");
    library.track("t3", "favorite_date = 2440589.5, sort_binary_album = x'01', sort_binary_artists = x'02', "
                        "sort_binary_composer = x'02'");
    library.track("streamed", "favorite_date = 2440590.5, source = 1");

    struct Case {
        int criterion;
        bool ascending;
        const char* expected;
    };
    // Criterion 1 ascending gives t3 of album x'01', then t2 on disc 1 and t1 on disc 2.
    // Descending, the albums swap but the discs still run upwards, hence t2, t1, t3. The number 9
    // lies beyond the criteria 0 to 4 tried here and still returns all three tracks.
    const std::vector<Case> cases = {
        {0, true, "t1,t2,t3"}, {0, false, "t3,t2,t1"}, {1, true, "t3,t2,t1"}, {1, false, "t2,t1,t3"},
        {2, false, "t3,t2,t1"}, {3, true, "t1,t2,t3"}, {4, true, "t2,t3,t1"}, {9, true, "t1,t2,t3"},
    };
    for (const Case& c : cases) {
        std::vector<FavoriteTrackEntry> entries;
        library.db->runSync([&] {
            return FavoritesQueries::favoriteTrackEntries(
                *library.db, static_cast<FavoriteTracksSortCriteria>(c.criterion), c.ascending, entries);
        });
        std::vector<int64_t> ids;
        for (const auto& entry : entries)
            ids.push_back(entry.trackId);
        EXPECT_EQ(library.titles(ids), c.expected) << c.criterion << (c.ascending ? " asc" : " desc");
        if (c.criterion == 0 && c.ascending) {
            // t1 has Julian day 2440587.5, which is the start of 1970, so its date must come out
            // as zero seconds.
            EXPECT_EQ(entries.front().favoritedDate, 0.0);
        }
    }

    // There are favourite tracks at this point but no favourite album, and the totals must count
    // by the album.
    EXPECT_EQ(library.db->runSync([&] { return FavoritesQueries::favoriteAlbumTrackTotals(*library.db); }),
              (std::pair<int32_t, double>{0, 0.0}));
    const int64_t favourite = library.album("Fav", "favorite_date = 2451544.5");
    // Dated like the other album but with source 1, so its one track must not raise the count to
    // three.
    const int64_t streamed = library.album("Streamed", "favorite_date = 2451544.5, source = 1");
    insertTrack(*library.db, "on fav", favourite);
    insertTrack(*library.db, "on fav 2", favourite);
    insertTrack(*library.db, "on streamed", streamed);
    // The two tracks of the favourite album give a count of 2 and a sum of 2.0. Neither track is a
    // favourite itself.
    EXPECT_EQ(library.db->runSync([&] { return FavoritesQueries::favoriteAlbumTrackTotals(*library.db); }),
              (std::pair<int32_t, double>{2, 2.0}));
}

// The favourite albums' track totals read those albums' tracks by the album index, not every
// track of the library: the library's page cache would keep the whole table once read.
TEST(FavoritesQueries, FavouriteAlbumTotalsReadOnlyThoseAlbumsTracks)
{
    Library library;
    const int64_t favourite = library.album("Fav", "favorite_date = 2451544.5");
    const int64_t plain = library.album("Plain", "rating = 1");
    const int64_t streamed = library.album("Streamed", "favorite_date = 2451544.5, source = 1");
    // One transaction spares SQLite a commit for each of the 3000 inserts.
    inOneTransaction(*library.db, [&] {
        for (int i = 0; i < 3000; ++i)
            insertTrack(*library.db, "other " + std::to_string(i), plain);
        insertTrack(*library.db, "on fav", favourite);
        insertTrack(*library.db, "on fav 2", favourite);
        insertTrack(*library.db, "on streamed", streamed);
        // Rows of a real library's width: the table spans about a thousand pages.
        execSql(*library.db, "UPDATE tracks SET comment = printf('%.1000c', 'x')");
    });
    const int64_t pages = queryInt(*library.db, "SELECT page_count FROM pragma_page_count");
    // The page limit at the end means something only if the file is much larger than it, so a
    // small file stops the test here.
    ASSERT_GT(pages, 1000);
    const auto [totals, pagesRead] = library.db->runSync([&] {
        sqlite3* handle = library.db->connection().handle();
        // Frees what the connection's page cache can give up, so pages left from the inserts are
        // not served from memory and missed by the count.
        library.db->connection().execIgnoringResult("PRAGMA shrink_memory");
        int now = 0;
        int highest = 0;
        // The last argument 1 resets the miss counter after reading it. The second call then
        // reports the misses of the totals query alone.
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 1);
        const auto read = FavoritesQueries::favoriteAlbumTrackTotals(*library.db);
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &now, &highest, 0);
        return std::pair{read, now};
    });
    EXPECT_EQ(totals, (std::pair<int32_t, double>{2, 2.0}));
    // Reading the whole tracks table would take many hundreds of pages, while a few index lookups
    // stay far below 50.
    EXPECT_LT(pagesRead, 50) << "of " << pages << " pages";
}

// The favourite dates and the name keys run in opposite directions, so a query that mixed up the
// two criteria would give the reversed list.
TEST(FavoritesQueries, ArtistsByEachCriterionAndAFailedStatementSaysSo)
{
    Library library;
    // Names are not recorded as the fixture does for albums and tracks, because the rows returned
    // here carry the name themselves.
    auto artist = [&](const std::string& name, const std::string& set) {
        const int64_t id = insertArtist(*library.db, name);
        execSql(*library.db, "UPDATE artists SET " + set + " WHERE artist_id = " + std::to_string(id));
    };
    artist("Bach", "favorite_date = 2440588.5, sort_binary_name = x'02'");
    artist("Arne", "favorite_date = 2440587.5, sort_binary_name = x'03'");
    artist("Corelli", "favorite_date = 2440589.5, sort_binary_name = x'01'");
    artist("Streamed", "favorite_date = 2440590.5, source = 1");
    // Together with the streamed artist this one must be missing from each list: its favourite
    // date is null.
    artist("Cleared", "favorite_date = NULL");

    struct Case {
        int criterion;
        bool ascending;
        std::string names;
    };
    for (const auto& c : std::vector<Case>{{0, true, "Arne,Bach,Corelli"}, {0, false, "Corelli,Bach,Arne"},
                                           {1, true, "Corelli,Bach,Arne"}, {1, false, "Arne,Bach,Corelli"}}) {
        std::vector<FavoriteArtistRow> rows;
        EXPECT_TRUE(library.db->runSync(
            [&] { return FavoritesQueries::favoriteArtistRows(*library.db, c.criterion, c.ascending, rows); }));
        std::string names;
        for (const auto& row : rows) names += (names.empty() ? "" : ",") + row.name;
        EXPECT_EQ(names, c.names) << c.criterion << c.ascending;
    }
    // Any other criterion: the same three, in no promised order; dates in seconds since 1970.
    std::vector<FavoriteArtistRow> rows;
    EXPECT_TRUE(library.db->runSync([&] { return FavoritesQueries::favoriteArtistRows(*library.db, 2, true, rows); }));
    ASSERT_EQ(rows.size(), 3u);
    // Keyed by name, since the order for this criterion is not promised and only the pairs can be
    // compared.
    std::map<std::string, double> dates;
    for (const auto& row : rows) dates[row.name] = row.favoritedDate;
    EXPECT_EQ(dates, (std::map<std::string, double>{{"Arne", 0.0}, {"Bach", 86400.0}, {"Corelli", 172800.0}}));

    // With the table gone the statement cannot be prepared. The query must report that with false
    // and not as an empty list that looks like success.
    execSql(*library.db, "ALTER TABLE artists RENAME TO artists_gone");
    // Emptied first, so that rows left from the call before are not taken for rows added by the
    // failed one.
    rows.clear();
    EXPECT_FALSE(library.db->runSync([&] { return FavoritesQueries::favoriteArtistRows(*library.db, 0, true, rows); }));
    EXPECT_TRUE(rows.empty());
}
}  // namespace TestFile_library_favorites_FavoritesQueriesTest
