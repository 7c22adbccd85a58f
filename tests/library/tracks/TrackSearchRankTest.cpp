// SPDX-License-Identifier: GPL-3.0-or-later
// The search ranks every match in one pass and pages through that ranking; its pages must be
// exactly what SQLite's own "ORDER BY rank" gives for the same expression, ties included,
// and its count what COUNT gives.

#include "library/db/FullTextLengths.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFullTextRank.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_library_tracks_TrackSearchRankTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

const char* const kWords[] = {"Aria", "Sonata", "Allegro", "Adagio", "Gigue", "Prelude", "Fugue", "Rondo", "Air"};
const char* const kGroupings[] = {"Baroque", "Romantic", "Aria Cycle"};

// Titles of one to five words with repeats, so that many rows tie on their score and the
// row length (title, grouping, album, artists) varies.
void fillLibrary(LibraryDatabase& db, int tracks)
{
    const std::int64_t album = insertAlbum(db, "Sonata Album");
    const std::int64_t artist = insertArtist(db, "Aria Ensemble");
    std::ostringstream sql;
    sql << "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, grouping, "
           "favorite_date, last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, "
           "bitdepth, location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES ";
    for (int i = 0; i < tracks; ++i) {
        std::string title;
        for (int w = 0, n = 1 + (i * 7) % 5; w < n; ++w)
            title += std::string(w ? " " : "") + kWords[(i * (w + 3) + w * w) % 9];
        if (i % 11 == 0) title += " " + std::to_string(i % 4);
        const std::string grouping = i % 4 == 0 ? std::string("'") + kGroupings[i % 3] + "'" : "NULL";
        sql << (i ? ", " : "") << "('" << title << "', '" << title << "', '" << title << "', X'00', "
            << (i % 3 == 0 ? std::to_string(album) : "NULL") << ", " << grouping << ", "
            << (i % 5 == 0 ? "2459000" : "NULL") << ", 1000, 1000, 1.0, 0, 1411, 44100, 16, 'dev', 'Music/" << i
            << ".flac', 'Music', 0, 'flac')";
    }
    execSql(db, "BEGIN");
    execSql(db, sql.str());
    execSql(db, "INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, " + std::to_string(artist) +
                    " FROM tracks WHERE track_id % 2 = 0");
    execSql(db, "COMMIT");
}

// What SQLite itself answers for the expression the search binds.
std::vector<std::int64_t> rankOrder(LibraryDatabase& db, const std::string& text, bool favoritesOnly)
{
    const std::string expression = "{title grouping} : (" + LibraryDatabase::ftsMatchQuery(text) + ")";
    return db.runSync([&] {
        Corvelane::Platform::SqliteStatement s(
            db.connection(), std::string("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?") +
                (favoritesOnly ? " AND is_favorite != 0" : "") + " ORDER BY rank");
        s.bindText(1, expression);
        std::vector<std::int64_t> ids;
        while (s.stepResult() == Corvelane::Platform::SqliteCode::Row) ids.push_back(s.columnInt64(0));
        return ids;
    });
}

}  // namespace

TEST(TrackSearchRank, PagesAndCountsEqualSqliteRankOrder)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    fillLibrary(*db, 900);
    // Rows the full-text triggers wrote with another artist list than the rest.
    ASSERT_GT(queryInt(*db, "SELECT COUNT(DISTINCT sz) FROM tracks_fts_docsize"), 5);

    struct Case {
        const char* text;
        const char* behaviour;
    };
    const std::vector<Case> cases{
        {"aria", "one word, also in groupings, repeated in some titles"},
        {"ar", "a prefix of several words"},
        {"a", "a one-letter prefix matching most rows"},
        {"aria sonata", "two words"},
        {"sonata aria gigue", "three words"},
        {"\"aria sonata\"", "a phrase"},
        {"allegro allegro", "a word twice"},
        {"baroque", "a grouping word"},
        {"cycle aria", "grouping and title words"},
        {"2", "a number"},
        {"ensemble", "an artist word only: no match"},
        {"zzz", "no match"},
    };
    for (const Case& c : cases) {
        for (const bool favorites : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (favorites ? " (favourites)" : "") + ": " + c.behaviour);
            const std::vector<std::int64_t> expected = rankOrder(*db, c.text, favorites);
            auto search = [&](std::int64_t offset, std::int64_t limit, std::vector<std::int64_t>& out) {
                return favorites ? Track::searchIdsInCollection(c.text, *db, offset, limit, out)
                                 : Track::searchIds(c.text, *db, offset, limit, out);
            };
            std::vector<std::int64_t> page, all;
            // A late page first: the pages before it must still come out right afterwards.
            const auto late = static_cast<std::int64_t>(expected.size() / 2);
            EXPECT_EQ(search(late, 9, page), static_cast<int>(expected.size()));
            EXPECT_EQ(page, std::vector<std::int64_t>(expected.begin() + late,
                                                      expected.begin() + std::min<std::size_t>(late + 9, expected.size())));
            for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(expected.size()); offset += 7) {
                EXPECT_EQ(search(offset, 7, page), static_cast<int>(expected.size()));
                all.insert(all.end(), page.begin(), page.end());
            }
            EXPECT_EQ(all, expected);
            EXPECT_EQ(search(0, -1, page), static_cast<int>(expected.size()));
            EXPECT_EQ(page, expected);
            EXPECT_EQ(search(static_cast<std::int64_t>(expected.size()), 5, page), static_cast<int>(expected.size()));
            EXPECT_TRUE(page.empty());
        }
    }
    // A file whose rank function was configured otherwise is ranked by SQLite as configured.
    execSql(*db, "INSERT INTO tracks_fts (tracks_fts, rank) VALUES ('rank', 'bm25(1.0, 20.0)')");
    for (const char* text : {"aria", "aria cycle"}) {
        std::vector<std::int64_t> page;
        Track::searchIds(text, *db, 0, -1, page);
        EXPECT_EQ(page, rankOrder(*db, text, false)) << text;
    }
    execSql(*db, "DELETE FROM tracks_fts_config WHERE k = 'rank'");
    // The fixture must hold ties, or the test says nothing about their order.
    EXPECT_GT(queryInt(*db, "SELECT COUNT(*) - COUNT(DISTINCT rank) FROM tracks_fts WHERE tracks_fts MATCH 'aria'"),
              50);
}

TEST(TrackSearchRank, AChangedRowIsRankedAnewAndTheShellAgrees)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    auto db = makeNewLibrary(path);
    fillLibrary(*db, 300);
    std::vector<std::int64_t> before, after;
    Track::searchIds("gigue", *db, 0, 5, before);
    ASSERT_EQ(before.size(), 5u);
    // The last of the first page becomes a short row full of the word: it moves up, which a
    // ranking kept from before the change would not show.
    execSql(*db, "UPDATE tracks SET title = 'Gigue Gigue Gigue', grouping = NULL, album_id = NULL WHERE track_id = " +
                     std::to_string(before.back()));
    Track::searchIds("gigue", *db, 0, 5, after);
    const std::vector<std::int64_t> order = rankOrder(*db, "gigue", false);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(after, std::vector<std::int64_t>(order.begin(), order.begin() + 5));
    EXPECT_NE(after, before);
    db->close();
    std::string expected;
    for (std::int64_t id : after) expected += std::to_string(id) + "\n";
    EXPECT_EQ(sqliteShell(path, "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH '{title grouping} : (\"gigue\"*)' "
                                "ORDER BY rank LIMIT 5;"),
              expected);
}

// An exact phrase searched again is gathered from its first row when its kept count, less
// the rows changed since, is still above what the pass steps before gathering; when the rows
// changed since could have taken it below, or with few matches, the pass steps as before. A
// word as typed (a prefix) is stepped to its last row, however many rows it has. Either way
// the pages are SQLite's.
TEST(TrackSearchRank, AnExactPhraseCountedBeforeIsGatheredFromItsFirstRowAndATypedWordIsStepped)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    fillLibrary(*db, 900);
    using Rank = Corvelane::Platform::SqliteFullTextRank;
    auto lastPass = [&] { return db->runSync([&] { return db->fullTextRank()->lastPass(); }); };
    struct Case {
        const char* text;
        const char* write;
        // Rows stepped before gathering on the second search; -1: nothing gathered.
        std::int64_t stepped;
    };
    const std::string keepsCounts = "INSERT OR REPLACE INTO preferences (name, value) VALUES ('probe', random())";
    const std::string rewritesARow = "UPDATE tracks SET title = title || ' Aria' WHERE track_id = 2";
    const std::string rewritesMostRows = "UPDATE tracks SET title = title || ' Aria' WHERE track_id <= 800";
    // "sonata" is in 140 rows: twenty rows rewritten could have left it in 120.
    const std::string rewritesTwentyRows = "UPDATE tracks SET title = title WHERE track_id <= 20";
    const std::vector<Case> cases{
        {"\"aria\"", keepsCounts.c_str(), 0},
        {"\"aria\"", rewritesARow.c_str(), 0},
        {"\"aria\"", rewritesMostRows.c_str(), Rank::rowsBeforeGathering},
        {"\"sonata\"", rewritesTwentyRows.c_str(), Rank::rowsBeforeGathering},
        {"\"sonata\"", keepsCounts.c_str(), 0},
        {"\"2\"", keepsCounts.c_str(), -1},
        {"a", keepsCounts.c_str(), -1},
        {"aria", keepsCounts.c_str(), -1},
        {"a", rewritesARow.c_str(), -1},
        {"sonata", rewritesTwentyRows.c_str(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " after " + c.write);
        std::vector<std::int64_t> page;
        Track::searchIds(c.text, *db, 0, 50, page);
        execSql(*db, c.write);
        const std::vector<std::int64_t> expected = rankOrder(*db, c.text, false);
        EXPECT_EQ(Track::searchIds(c.text, *db, 0, -1, page), static_cast<int>(expected.size()));
        EXPECT_EQ(page, expected);
        const Rank::Pass pass = lastPass();
        EXPECT_EQ(pass.collected ? pass.rowsBeforeCollected : -1, c.stepped);
        // The typed words have rows enough to be gathered, were they exact phrases.
        if (c.stepped >= 0 || c.text[0] != '"') {
            EXPECT_GT(static_cast<std::int64_t>(expected.size()), Rank::rowsBeforeGathering);
        }
    }
}

// The ranking reads row lengths kept in memory; after every kind of write the ranking must
// still be SQLite's, which a length kept from before the write would upset.
TEST(TrackSearchRank, RowLengthsKeptInMemoryFollowEveryWrite)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    fillLibrary(*db, 400);
    const std::int64_t artist = insertArtist(*db, "Second Ensemble Of Many Words");
    auto ranking = [&](const char* text) {
        std::vector<std::int64_t> ids;
        Track::searchIds(text, *db, 0, -1, ids);
        return ids;
    };
    auto top = [&] { return std::to_string(ranking("gigue").front()); };
    // Lengthens a row without adding the word: only its length says it ranks lower now.
    auto lengthen = [&] {
        return "UPDATE tracks SET title = title || ' Allegro Adagio Rondo Fugue Air Prelude Sonata' WHERE track_id = " +
            top();
    };
    struct Case {
        const char* behaviour;
        std::function<void()> write;
    };
    const std::vector<Case> cases{
        {"a title made longer", [&] { execSql(*db, lengthen()); }},
        {"a title made shorter",
         [&] {
             execSql(*db, "UPDATE tracks SET title = 'Gigue', grouping = NULL, album_id = NULL WHERE track_id = " +
                              std::to_string(ranking("gigue").back()));
         }},
        {"an artist linked (a column outside the search)",
         [&] {
             execSql(*db, "INSERT INTO tracks_artists (track_id, artist_id) VALUES (" + top() + ", " +
                              std::to_string(artist) + ")");
         }},
        {"a track added",
         [&] {
             execSql(*db, "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, total_time_seconds, "
                          "modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
                          "location_rel_path, parent_folder, source, file_type) VALUES ('Gigue', 'Gigue', 'Gigue', X'00', 1000, "
                          "1000, 1.0, 0, 1411, 44100, 16, 'dev', 'Music/new.flac', 'Music', 0, 'flac')");
         }},
        {"a track deleted", [&] { execSql(*db, "DELETE FROM tracks WHERE track_id = " + top()); }},
        {"a change rolled back after a search inside its transaction",
         [&] {
             const std::string change = lengthen();
             db->runSync([&] {
                 db->connection().exec("BEGIN");
                 db->connection().exec(change);
                 std::vector<std::int64_t> ids;
                 Track::searchIds("gigue", *db, 0, -1, ids);
                 EXPECT_EQ(ids, rankOrder(*db, "gigue", false)) << "inside the transaction";
                 db->connection().exec("ROLLBACK");
             });
         }},
        {"a change made while change tracking was off",
         [&] {
             const std::string change = lengthen();
             db->stopChangeTracking();
             execSql(*db, change);
             db->installChangeTracking();
         }},
        {"a write elsewhere in the file (lengths kept, ranking dropped)",
         [&] { execSql(*db, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('probe', 1)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Rank once first, so that the lengths are in memory before the write.
        const std::vector<std::int64_t> before = ranking("gigue");
        ASSERT_EQ(before, rankOrder(*db, "gigue", false));
        c.write();
        EXPECT_EQ(ranking("gigue"), rankOrder(*db, "gigue", false));
        std::vector<std::int64_t> page;
        EXPECT_EQ(Track::searchIdsInCollection("gigue", *db, 0, -1, page),
                  static_cast<int>(rankOrder(*db, "gigue", true).size()));
        EXPECT_EQ(page, rankOrder(*db, "gigue", true));
        // The lengths are in use again, or the cases above would only have tested the join.
        EXPECT_TRUE(db->runSync([&] { return static_cast<bool>(db->fullTextLengths()); }));
    }
}

// A search of several words counts each word's rows once and keeps the count for later
// searches. Every write that changes a word's rows must bring the counts up to date or drop
// them: a stale one would weigh the word as before the write and move the order away from
// SQLite's.
TEST(TrackSearchRank, KeptWordCountsFollowEveryWrite)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    fillLibrary(*db, 600);
    const char* const texts[] = {"aria sonata", "sonata aria gigue", "sonata", "air \"aria sonata\""};
    // The counts kept for the words of every text: each one still kept must equal COUNT now.
    // Returns how many were kept.
    auto checkKeptCounts = [&] {
        std::vector<std::string> keys;
        for (const char* text : texts)
            for (const std::string& phrase : LibraryDatabase::ftsMatchPhrases(LibraryDatabase::ftsMatchQuery(text)))
                keys.push_back("{title grouping} : " + phrase);
        const auto hits = db->runSync([&] {
            return db->fullTextLengths() ? db->keptPhraseHits(keys)
                                         : Corvelane::Platform::SqliteFullTextRank::PhraseHits(keys.size(), -1);
        });
        int kept = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (hits[i] < 0) continue;
            ++kept;
            EXPECT_EQ(hits[i], db->runSync([&] {
                Corvelane::Platform::SqliteStatement s(db->connection(),
                                                       "SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH ?");
                s.bindText(1, keys[i]);
                s.stepResult();
                return s.columnInt64(0);
            })) << keys[i];
        }
        return kept;
    };
    auto check = [&](const char* when) {
        for (const char* text : texts) {
            for (const bool favorites : {false, true}) {
                SCOPED_TRACE(std::string(when) + ": " + text + (favorites ? " (favourites)" : ""));
                std::vector<std::int64_t> ids;
                const int count = favorites ? Track::searchIdsInCollection(text, *db, 0, -1, ids)
                                            : Track::searchIds(text, *db, 0, -1, ids);
                const std::vector<std::int64_t> expected = rankOrder(*db, text, favorites);
                EXPECT_EQ(count, static_cast<int>(expected.size()));
                EXPECT_EQ(ids, expected);
            }
        }
    };
    const std::string newTrack =
        "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
        "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, location_rel_path, "
        "parent_folder, source, file_type) VALUES ('Sonata Aria Gigue Air', 'x', 'x', X'00', 1000, 1000, 1.0, 0, 1411, "
        "44100, 16, 'dev', 'Music/new.flac', 'Music', 0, 'flac')";
    struct Case {
        const char* behaviour;
        std::function<void()> write;
        // A few rows changed: the counts are brought up to date, not dropped.
        bool countsKept = false;
    };
    const std::vector<Case> cases{
        {"one title rewritten to hold the words",
         [&] {
             execSql(*db, "UPDATE tracks SET title = title || ' Sonata Aria Gigue' WHERE track_id = (SELECT "
                          "MIN(track_id) FROM tracks WHERE title NOT LIKE '%Sonata%' AND title NOT LIKE '%Aria%')");
         },
         true},
        {"one title rewritten without them",
         [&] {
             execSql(*db, "UPDATE tracks SET title = 'Rondo', grouping = NULL WHERE track_id = (SELECT MAX(track_id) "
                          "FROM tracks WHERE title LIKE '%Sonata%' AND title LIKE '%Aria%')");
         },
         true},
        {"one row rewritten as it was", [&] { execSql(*db, "UPDATE tracks SET title = title WHERE track_id = 7"); },
         true},
        {"one track holding the words deleted",
         [&] {
             execSql(*db, "DELETE FROM tracks WHERE track_id = (SELECT MIN(track_id) FROM tracks WHERE title LIKE "
                          "'%Sonata%' AND title LIKE '%Gigue%')");
         },
         true},
        {"one track holding the words added", [&] { execSql(*db, newTrack); }, true},
        {"rows far apart rewritten, one twice",
         [&] {
             execSql(*db, "UPDATE tracks SET title = 'Aria Air' WHERE track_id IN (3, 300, 590)");
             execSql(*db, "UPDATE tracks SET title = 'Sonata' WHERE track_id = 300");
         },
         true},
        {"one title rewritten in a transaction rolled back",
         [&] {
             db->runSync([&] {
                 db->connection().exec("BEGIN");
                 db->connection().exec("UPDATE tracks SET title = 'Gigue' WHERE track_id = 12");
                 db->connection().exec("ROLLBACK");
             });
         },
         true},
        {"a word added to a third of the titles",
         [&] { execSql(*db, "UPDATE tracks SET title = title || ' Sonata' WHERE track_id % 3 = 0"); }},
        {"a word taken out of titles",
         [&] { execSql(*db, "UPDATE tracks SET title = replace(title, 'Sonata', 'Rondo') WHERE track_id % 2 = 0"); }},
        {"tracks holding a word deleted",
         [&] { execSql(*db, "DELETE FROM tracks WHERE title LIKE '%Aria%' AND track_id % 3 = 1"); }},
        {"favourites changed (the counts take every row)",
         [&] { execSql(*db, "UPDATE tracks SET favorite_date = 2459000 WHERE track_id % 7 = 0"); }},
        {"a write made while change tracking was off",
         [&] {
             db->stopChangeTracking();
             execSql(*db, "UPDATE tracks SET title = title || ' Sonata Sonata' WHERE track_id % 5 = 2");
             db->installChangeTracking();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Twice before the write: the second search reads the counts the first one kept.
        check("before");
        check("again");
        c.write();
        const int kept = checkKeptCounts();
        if (c.countsKept) { EXPECT_GT(kept, 0); }
        check("after");
    }
}

// Lengths read ahead a slice at a time must end as a whole read of the table would, whatever
// is written between two slices.
TEST(TrackSearchRank, LengthsReadAheadFollowWritesBetweenSlices)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    fillLibrary(*db, 500);
    const std::string longer = " Allegro Adagio Rondo Fugue Air Prelude Sonata";
    struct Case {
        const char* behaviour;
        std::string sql;
        // The rows the update hook reports for the write.
        std::vector<std::int64_t> reported;
    };
    const std::vector<Case> cases{
        {"a row already read made longer", "UPDATE tracks SET title = title || '" + longer + "' WHERE track_id = 20",
         {20}},
        {"a row not yet read made longer", "UPDATE tracks SET title = title || '" + longer + "' WHERE track_id = 400",
         {400}},
        {"a row already read deleted", "DELETE FROM tracks WHERE track_id = 30", {30}},
        {"a row added past the end", "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, "
         "last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
         "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES ('Gigue', 'Gigue', "
         "'Gigue', X'00', 1000, 1000, 1.0, 0, 1411, 44100, 16, 'dev', 'Music/new.flac', 'Music', 0, 'flac')",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        FullTextLengths ahead;
        bool more = db->runSync([&] { return ahead.readAhead(db->connection(), 100); });
        ASSERT_TRUE(more);
        execSql(*db, c.sql);
        db->runSync([&] {
            for (std::int64_t rowid : c.reported) ahead.rowChanged(rowid);
            while (ahead.readAhead(db->connection(), 100)) {
            }
            ASSERT_TRUE(ahead.refresh(db->connection()));
            FullTextLengths whole;
            ASSERT_TRUE(whole.refresh(db->connection()));
            const auto got = ahead.view();
            const auto want = whole.view();
            ASSERT_TRUE(got && want);
            EXPECT_EQ(got.rows, want.rows);
            for (std::size_t rowid = 0; rowid < std::max(got.size, want.size); ++rowid) {
                const std::int32_t a = rowid < got.size ? got.byRowid[rowid] : -1;
                const std::int32_t b = rowid < want.size ? want.byRowid[rowid] : -1;
                ASSERT_EQ(a, b) << "row " << rowid;
            }
        });
    }
    // Read ahead on the database thread, the lengths are in memory for the first search.
    db->readFullTextLengthsAhead();
    std::vector<std::int64_t> ids;
    Track::searchIds("gigue", *db, 0, -1, ids);
    EXPECT_EQ(ids, rankOrder(*db, "gigue", false));
}

}  // namespace TestFile_library_tracks_TrackSearchRankTest
