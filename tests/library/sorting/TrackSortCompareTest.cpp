// SPDX-License-Identifier: GPL-3.0-or-later
// In-memory comparisons of sort keys against the order the database gives for the same key.

#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TestFile_library_sorting_TrackSortCompareTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Sort keys 0 to 32 are run over one small library in both directions, once through SQL's ORDER BY
// and once through std::sort on values read from the same rows, and the two id lists must agree.
// Both sides break ties by ascending id, as equal rows could otherwise come out in either order.
// Track records are then compared directly, with and without a database to supply the collator,
// and bare value sets are sorted by a list of criteria. A comparison answers 0 for before, 1 for
// equal and 2 for after.
struct Row {
    std::int64_t id;
    TrackSortValues values;
};

}  // namespace

TEST(TrackSortCompare, EveryKeySortsInMemoryAsInSql)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("sort.sqlite"));
    const auto artistA = insertArtist(*db, "Éva");
    const auto artistB = insertArtist(*db, "eva");
    const auto albumA = insertAlbum(*db, "Zulu");
    const auto albumB = insertAlbum(*db, "alpha");
    struct Fixture {
        const char* title;
        const char* genre;  // null for none
        const char* path;
        const char* numbers;  // SQL assignments of the numeric columns
    };
    // Texts that differ only in case, accent or the digits of a number meet here, as do a NULL
    // rating and a rating of 0. A numeric column that a row does not name keeps what insertTrack
    // stored.
    const std::vector<Fixture> rows = {
        {"Song 10", "Électro", "Disc 10/01.flac", "rating = 3, year = 1999, bpm = 120, release_date = 2450000.5"},
        {"song 2", "electro", "Disc 2/01.flac", "rating = 0, year = 2001, play_count = 4, loudness_dynamic_range = 7.5"},
        {"Song 2", nullptr, "disc 2/02.flac", "rating = NULL, year = NULL, last_played_date = 2460000.25"},
        {"Ähnlich", "Zouk", "Disc 1/10 a.flac", "rating = 5, bitrate = 900, sample_rate = 96000"},
        {"ahnlich", "", "Disc 1/9 a.flac", "rating = 3, track_number = 2, disc_number = 1, skip_count = 2"},
        {"B", "Jazz", "b.flac", "track_number = 10, disc_number = 2, bpm = 60, mqa = 1"},
        {"a", "jazz", "B.flac", "track_number = 1, total_time_seconds = 12.5, last_skip_date = 2459000"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto id = insertTrack(*db, rows[i].title, i % 2 ? albumA : albumB, 0, rows[i].path);
        // Rows 0, 3 and 6 get "eva" and the other four "Éva", so rows tie on the artist and the id
        // has to decide between them.
        linkTrackArtist(*db, id, i % 3 ? artistA : artistB);
        // A null genre is stored as SQL NULL, while row 4's empty one becomes '', a different
        // value to sort. The text goes in between plain quotes, so a fixture value must not hold a
        // single quote itself.
        const std::string genre = rows[i].genre ? "'" + std::string(rows[i].genre) + "'" : "NULL";
        execSql(*db, "UPDATE tracks SET genre = " + genre + ", grouping = " + genre + ", comment = " + genre +
                         ", location_rel_path = '" + rows[i].path + "', " + rows[i].numbers +
                         " WHERE track_id = " + std::to_string(id));
    }
    for (std::int32_t key = 0; key <= 32; ++key) {
        for (bool ascending : {true, false}) {
            const TrackSortDescriptor d{key, ascending};
            const std::string sql = "SELECT tracks.track_id, " + TrackSortDescriptor::sqlColumn(d, "tracks") +
                                    " FROM tracks ORDER BY " + TrackSortDescriptor::sqlOrderTerm(d, "tracks") +
                                    ", tracks.track_id";
            auto inSqlOrder = db->runSync([&] {
                Corvelane::Platform::SqliteStatement statement(db->connection(), sql);
                std::vector<Row> found;
                while (statement.step()) {
                    Row row{statement.columnInt64(0), {}};
                    // Column 1 is the sort column, after the id in column 0. The value is read
                    // inside the runSync call, while the statement still stands on its row.
                    row.values.setFromColumn(key, statement, 1, db->sortCollator());
                    found.push_back(std::move(row));
                }
                return found;
            });
            auto inMemory = inSqlOrder;
            // Reversing first means the sort has to rebuild the order: left in SQL order, the rows
            // could pass with a comparison that found them all equal.
            std::reverse(inMemory.begin(), inMemory.end());
            std::sort(inMemory.begin(), inMemory.end(), [&](const Row& a, const Row& b) {
                const int c = TrackSortDescriptor::compareSortValues(d, a.values, b.values);
                // The id stays ascending when the key is descending, as in the SQL text, where the
                // direction belongs to the key's own term. An answer of 2 gives false, and so does
                // a row compared with itself, which std::sort requires.
                return c == 1 ? a.id < b.id : c == 0;
            });
            std::vector<std::int64_t> sqlIds, memoryIds;
            for (const auto& r : inSqlOrder) sqlIds.push_back(r.id);
            for (const auto& r : inMemory) memoryIds.push_back(r.id);
            EXPECT_EQ(sqlIds, memoryIds) << "key " << key << (ascending ? " ascending" : " descending");
        }
    }
    // Numbers inside file names compare by value; the collator, not the bytes, orders genres.
    const auto pathOrder = db->runSync([&] {
        Corvelane::Platform::SqliteStatement statement(
            db->connection(), "SELECT location_rel_path FROM tracks WHERE location_rel_path LIKE 'Disc 1%' ORDER BY " +
                                  TrackSortDescriptor::sqlOrderTerm({31, true}, ""));
        std::vector<std::string> paths;
        while (statement.step()) paths.push_back(statement.columnText(0));
        return paths;
    });
    // By bytes "Disc 1/10 a.flac" would come before "Disc 1/9 a.flac", since '1' is below '9'. By
    // value 9 precedes 10, and folder 1 precedes folder 10.
    EXPECT_EQ(pathOrder, (std::vector<std::string>{"Disc 1/9 a.flac", "Disc 1/10 a.flac", "Disc 10/01.flac"}));
}

TEST(TrackSortCompare, TrackRecords)
{
    Track unrated, unrated2, zero, disc2, disc10, genreAccent, genrePlain;
    zero.rating = 0;
    disc2.locationRelPath = "Disc 2/01.flac";
    disc10.locationRelPath = "Disc 10/01.flac";
    struct Case {
        TrackSortDescriptor descriptor;
        const Track* first;
        const Track* second;
        int expected;
    };
    // For key 10, a missing rating sorts before 0 when ascending and after it when descending, and
    // two missing ratings are equal. Key 33 lies past the keys tested above and finds any
    // difference equal, here a rating of 0 against none.
    const std::vector<Case> cases = {
        {{10, true}, &unrated, &unrated2, 1},
        {{10, true}, &unrated, &zero, 0},
        {{10, false}, &unrated, &zero, 2},
        {{10, false}, &zero, &unrated, 0},
        {{31, true}, &disc2, &disc10, 2},  // without a collator: bytes
        {{33, true}, &zero, &unrated, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackSortDescriptor::compareTracks(c.descriptor, *c.first, *c.second, nullptr), c.expected)
            << c.descriptor.key;

    TempDir dir;
    auto db = makeNewLibrary(dir.file("collate.sqlite"));
    EXPECT_EQ(TrackSortDescriptor::compareTracks({31, true}, disc2, disc10, db.get()), 0);
    genreAccent.genre = "Électro";
    genrePlain.genre = "folk";
    EXPECT_EQ(TrackSortDescriptor::compareTracks({4, true}, genreAccent, genrePlain, db.get()), 0);
    // Without the collator the first byte of "É", 0xC3, is above 'f' (0x66), so the answer turns
    // from 0 to 2.
    EXPECT_EQ(TrackSortDescriptor::compareTracks({4, true}, genreAccent, genrePlain, nullptr), 2);

    // Album ascending, then track number.
    std::vector<TrackSortValues> items(3);
    // The values are indexed by key, so each item fills slots 2 and 12, the ones these two
    // criteria read.
    const std::vector<TrackSortDescriptor> byAlbum = {{2, true}, {12, true}};
    items[0].values[2] = std::string("b");
    items[0].values[12] = std::int64_t{1};
    items[1].values[2] = std::string("a");
    items[1].values[12] = std::int64_t{2};
    items[2].values[2] = std::string("a");
    items[2].values[12] = std::int64_t{1};
    std::sort(items.begin(), items.end(),
              [&](const auto& a, const auto& b) { return TrackSortDescriptor::sortsBefore(byAlbum, a, b); });
    // The items start as (b, 1), (a, 2), (a, 1) and must end as (a, 1), (a, 2), (b, 1). A 1 in
    // front shows that the second criterion settled the tie between the two "a" albums.
    EXPECT_EQ(std::get<std::int64_t>(*items[0].values[12]), 1);
    EXPECT_EQ(std::get<std::string>(*items[2].values[2]), "b");
    EXPECT_EQ(TrackSortDescriptor::keyDisplayName(33), "");
    EXPECT_EQ(TrackSortDescriptor::keyDisplayName(11), "Duration");
}

}  // namespace TestFile_library_sorting_TrackSortCompareTest
