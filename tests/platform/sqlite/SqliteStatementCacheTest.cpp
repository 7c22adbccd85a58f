// SPDX-License-Identifier: GPL-3.0-or-later
// The statement cache: a text is compiled once, every loan ends with the statement reset and
// unbound (also when the user throws), nested loans of one text get statements of their own,
// and closing the connection finalises what the cache holds.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteStatement.h"
#include "platform/sqlite/SqliteStatementCache.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace TestFile_platform_sqlite_SqliteStatementCacheTest {

using namespace Corvelane::Platform;

namespace {

SqliteConnection tableOfThree(const std::string& path = ":memory:")
{
    SqliteConnection connection;
    EXPECT_EQ(connection.open(path, 0x06 | (path == ":memory:" ? 0x80 : 0)), SqliteCode::Ok);
    connection.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    return connection;
}

}  // namespace

TEST(SqliteStatementCache, ATextIsCompiledOnceAndFoundAgainByItsFinalText)
{
    auto connection = tableOfThree();
    auto& cache = connection.statementCache();
    const std::string prefix = "SELECT v FROM t WHERE v = ?";
    for (int value = 1; value <= 3; ++value) {
        // A text built anew each time (as dynamic SQL is) still finds the kept statement.
        auto statement = connection.cachedStatement(prefix + std::string(" ORDER BY v"));
        statement->bindInt64(1, value);
        ASSERT_TRUE(statement->step());
        EXPECT_EQ(statement->columnInt64(0), value);
    }
    EXPECT_EQ(cache.prepareCount(), 1u);
    { auto other = connection.cachedStatement("SELECT v FROM t ORDER BY v DESC"); }
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.prepareCount(), 2u);
}

TEST(SqliteStatementCache, EveryLoanEndsResetAndUnboundEvenWhenItsUserThrows)
{
    auto connection = tableOfThree();
    try {
        auto statement = connection.cachedStatement("SELECT v FROM t WHERE v >= ?");
        statement->bindInt64(1, 2);
        ASSERT_TRUE(statement->step());
        throw std::runtime_error("the task failed half-way through its rows");
    } catch (const std::runtime_error&) {
    }
    // A statement left mid-way would still read t, and SQLite refuses to drop a table that
    // a running statement reads.
    auto again = connection.cachedStatement("SELECT v FROM t WHERE v >= ?");
    EXPECT_EQ(connection.statementCache().prepareCount(), 1u);
    // The old binding is gone: NULL compares to nothing.
    EXPECT_FALSE(again->step());
    again.release();
    EXPECT_NO_THROW(connection.exec("DROP TABLE t"));
}

TEST(SqliteStatementCache, NestedLoansOfOneTextGetStatementsOfTheirOwn)
{
    auto connection = tableOfThree();
    const char* sql = "SELECT v FROM t WHERE v > ? ORDER BY v";
    auto outer = connection.cachedStatement(sql);
    outer->bindInt64(1, 0);
    std::string pairs;
    while (outer->step()) {
        auto inner = connection.cachedStatement(sql);
        inner->bindInt64(1, outer->columnInt64(0));
        while (inner->step()) pairs += std::to_string(outer->columnInt64(0)) + std::to_string(inner->columnInt64(0)) + " ";
    }
    EXPECT_EQ(pairs, "12 13 23 ");
    EXPECT_EQ(connection.statementCache().size(), 1u);
}

TEST(SqliteStatementCache, TextsThatDoNotCompileAreRefusedAndNotKept)
{
    auto connection = tableOfThree();
    EXPECT_FALSE(connection.tryCachedStatement("SELECT * FROM missing"));
    EXPECT_THROW(connection.cachedStatement("SELEKT 1"), SqliteError);
    EXPECT_EQ(connection.statementCache().size(), 0u);
}

TEST(SqliteStatementCache, TheLeastRecentlyUsedIdleStatementMakesRoom)
{
    auto connection = tableOfThree();
    SqliteStatementCache cache(2);
    auto held = cache.acquire(connection, "SELECT 1");
    { auto second = cache.acquire(connection, "SELECT 2"); }
    { auto third = cache.acquire(connection, "SELECT 3"); }
    EXPECT_EQ(cache.size(), 2u);
    // "SELECT 1" is lent out, so "SELECT 2" went; "SELECT 1" is found again after its loan.
    held.release();
    { auto first = cache.acquire(connection, "SELECT 1"); }
    EXPECT_EQ(cache.prepareCount(), 3u);
    { auto second = cache.acquire(connection, "SELECT 2"); }
    EXPECT_EQ(cache.prepareCount(), 4u);
}

TEST(SqliteStatementCache, ClosingFinalisesTheKeptStatementsAndReleasesTheFile)
{
    Corvelane::Testing::TempDir dir;
    const std::string path = dir.file("cache.sqlite");
    auto connection = tableOfThree(path);
    { auto statement = connection.cachedStatement("SELECT count(*) FROM t"); }
    // A loan still open at close keeps its statement until it ends.
    auto open = connection.cachedStatement("SELECT v FROM t");
    ASSERT_TRUE(open->step());
    connection.close();
    EXPECT_EQ(connection.statementCache().size(), 0u);
    open.release();
    // The file is whole and writable by a new connection.
    SqliteConnection reopened;
    ASSERT_EQ(reopened.open(path, 0x02), SqliteCode::Ok);
    reopened.exec("INSERT INTO t VALUES (4)");
    auto count = reopened.cachedStatement("SELECT count(*) FROM t");
    ASSERT_TRUE(count->step());
    EXPECT_EQ(count->columnInt64(0), 4);
}

TEST(SqliteStatementCache, AKeptStatementFollowsASchemaChange)
{
    auto connection = tableOfThree();
    { auto statement = connection.cachedStatement("SELECT * FROM t"); EXPECT_EQ(statement->columnCount(), 1); }
    connection.exec("ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'x'");
    auto statement = connection.cachedStatement("SELECT * FROM t");
    ASSERT_TRUE(statement->step());
    EXPECT_EQ(statement->columnCount(), 2);
    EXPECT_EQ(statement->columnText(1), "x");
}

}  // namespace TestFile_platform_sqlite_SqliteStatementCacheTest
