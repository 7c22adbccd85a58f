// SPDX-License-Identifier: GPL-3.0-or-later
// "bm25_sized" gives FTS5's own bm25 scores, bit for bit, whichever way a row's length
// reaches it: the size record joined in, lengths handed over from memory, or FTS5's own
// column-size call for a row the lengths lack. Lengths holding another number of rows than
// the table are refused, not trusted.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteFullTextRank.h"
#include "platform/sqlite/SqliteStatement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_platform_sqlite_SqliteFullTextRankTest {

using namespace Corvelane::Platform;

namespace {

using Scores = std::vector<std::pair<std::int64_t, double>>;

Scores scores(SqliteConnection& connection, const std::string& sql, const char* query)
{
    SqliteStatement s(connection, sql);
    s.bindText(1, query);
    Scores out;
    while (s.stepResult() == SqliteCode::Row) out.emplace_back(s.columnInt64(0), s.columnDouble(1));
    return out;
}

}  // namespace

TEST(SqliteFullTextRank, EveryWayOfReadingALengthGivesFts5sScores)
{
    SqliteConnection connection;
    ASSERT_EQ(connection.open(":memory:", 0x06 | 0x80), SqliteCode::Ok);
    connection.exec("CREATE VIRTUAL TABLE t USING fts5(a, b, c UNINDEXED)");
    // Lengths from 1 to over 300 tokens (a size record's two-byte counts), the word once or
    // repeated, in one column or both.
    std::vector<std::int32_t> byRowid(1, -1);
    for (int row = 1; row <= 60; ++row) {
        std::string a = row % 3 ? "gigue" : "sonata";
        for (int w = 0; w < (row * 37) % 11; ++w) a += w % 4 ? " air" : " gigue";
        std::string b;
        for (int w = 0; w < (row % 7 == 0 ? 300 : row % 5); ++w) b += w == 1 && row % 4 == 0 ? " gigue" : " largo";
        SqliteStatement insert(connection, "INSERT INTO t (rowid, a, b, c) VALUES (?, ?, ?, 'x y z')");
        insert.bindInt64(1, row * 2).bindText(2, a).bindText(3, b).run();
    }
    SqliteStatement sizes(connection, "SELECT id, sz FROM t_docsize");
    while (sizes.step()) {
        const std::string record = sizes.columnBlob(1);
        int length = 0;
        ASSERT_TRUE(SqliteFullTextRank::recordLength(reinterpret_cast<const unsigned char*>(record.data()),
                                                     static_cast<int>(record.size()), -1, length));
        byRowid.resize(static_cast<std::size_t>(sizes.columnInt64(0)) + 1, -1);
        byRowid[static_cast<std::size_t>(sizes.columnInt64(0))] = length;
    }
    auto rank = SqliteFullTextRank::registerOn(connection);
    ASSERT_TRUE(rank);

    std::vector<std::int32_t> oneMissing = byRowid;
    oneMissing[8] = -1;
    std::vector<std::int32_t> allZero(byRowid.size(), 0);
    const SqliteFullTextRank::Lengths exact{byRowid.data(), byRowid.size(), 60};
    struct Case {
        const char* behaviour;
        SqliteFullTextRank::Lengths lengths;
        bool joined;
        bool refused;
    };
    const std::vector<Case> cases{
        {"size record joined in", {}, true, false},
        {"lengths from memory", exact, false, false},
        {"a row the lengths lack is measured by FTS5", {oneMissing.data(), oneMissing.size(), 60}, false, false},
        {"lengths of another row count are refused", {allZero.data(), allZero.size(), 61}, false, true},
        {"lengths cut short before the last rows", {byRowid.data(), 50, 60}, false, false},
        {"no lengths and no record", {}, false, false},
    };
    for (const char* query : {"gigue", "a : gigue", "gigue air", "b : largo", "{a b} : (gigue OR largo)"}) {
        const Scores expected = scores(connection, "SELECT rowid, rank FROM t WHERE t MATCH ?", query);
        ASSERT_FALSE(expected.empty()) << query;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(query) + ": " + c.behaviour);
            rank->beginPass(c.lengths);
            const Scores got = scores(connection,
                                      c.joined ? "SELECT t.rowid, bm25_sized(t, d.sz, 0) FROM t LEFT JOIN t_docsize d "
                                                 "ON d.id = t.rowid WHERE t MATCH ?"
                                               : "SELECT rowid, bm25_sized(t, NULL, 0) FROM t WHERE t MATCH ?",
                                      query);
            rank->endPass();
            EXPECT_EQ(got, expected);
            EXPECT_EQ(rank->lastPass().lengthsRefused, c.refused);
        }
        // With the terms flag: a one-phrase query's first rows stepped one by one and the rest
        // (past a few) gathered by one call, or every row gathered by the first call, or each
        // row listed by the function as it is stepped, also with the statement keeping only
        // the rows where the function is not NULL (it then hands back the gathering call's row
        // alone); a one-phrase query's terms weighed with the phrase's frequency, scores as
        // FTS5's. Rows here repeat the word, in one column or two, so each way of counting a
        // row's instances is held to FTS5's.
        struct Way {
            const char* name;
            bool fromFirstRow;
            bool listed;
            bool filtered;
        };
        const std::vector<Way> ways{
            {"stepped first", false, false, false},
            {"gathered from the first row", true, false, false},
            {"every row listed", false, true, false},
            {"every row listed, none kept by the statement", false, true, true},
            {"gathered from the first row, only that row kept by the statement", true, true, true},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(query) + ": " + way.name);
            SqliteFullTextRank::Matches all, stepped;
            rank->beginPass(exact, &all);
            if (way.fromFirstRow) rank->gatherFromFirstRow();
            if (way.listed) rank->listEveryRow();
            SqliteStatement pass(connection, way.filtered
                                     ? "SELECT 1, NULL FROM t WHERE t MATCH ? AND bm25_sized(t, NULL, 1) IS NOT NULL"
                                     : "SELECT rowid, bm25_sized(t, NULL, 1) FROM t WHERE t MATCH ?");
            pass.bindText(1, query);
            int handedBack = 0;
            while (pass.step() && !rank->lastPass().collected) {
                ++handedBack;
                if (way.listed)
                    EXPECT_TRUE(pass.columnIsNull(1));
                else
                    stepped.emplace_back(pass.columnDouble(1), pass.columnInt64(0));
            }
            const bool onePhrase =
                std::string(query) != "gigue air" && std::string(query).find(" OR ") == std::string::npos;
            EXPECT_EQ(rank->lastPass().termsOnly, onePhrase);
            EXPECT_EQ(rank->lastPass().collected,
                      onePhrase && (way.fromFirstRow || static_cast<std::int64_t>(expected.size()) >
                                                            SqliteFullTextRank::rowsBeforeGathering));
            if (way.filtered) { EXPECT_EQ(handedBack, 0); }
            rank->endPass();
            stepped.insert(stepped.end(), all.begin(), all.end());
            Scores got;
            const double idf = SqliteFullTextRank::inverseFrequency(rank->lastPass().tableRows,
                                                                    static_cast<std::int64_t>(stepped.size()));
            for (const auto& [score, rowid] : stepped)
                got.emplace_back(rowid, onePhrase ? SqliteFullTextRank::weigh(score, idf) : score);
            EXPECT_EQ(got, expected);
        }
        // Lengths that are wrong but claim the right row count are believed: proof that the
        // lengths from memory are what the scores above were made of.
        rank->beginPass({allZero.data(), allZero.size(), 60});
        EXPECT_NE(scores(connection, "SELECT rowid, bm25_sized(t, NULL, 0) FROM t WHERE t MATCH ?", query), expected)
            << query;
        rank->endPass();
    }
}

}  // namespace TestFile_platform_sqlite_SqliteFullTextRankTest
