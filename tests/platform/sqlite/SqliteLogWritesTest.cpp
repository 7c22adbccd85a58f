// SPDX-License-Identifier: GPL-3.0-or-later
// The write-ahead log's frames and a checkpoint's pages reach the kernel in a few large writes,
// and a writer killed at any moment leaves, for the sqlite3 shell, every transaction it was told
// had committed and none of the one it was in. A file held exclusively is scanned in a few large
// reads, which see every change written to it since.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include "tests/support/ForkedWriter.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include <unistd.h>

namespace TestFile_platform_sqlite_SqliteLogWritesTest {

using namespace Corvelane::Platform;
using namespace Corvelane::Testing;

namespace {

constexpr int rowsPerTransaction = 60;

// The calling thread's read or write calls so far, as the kernel counts them.
std::int64_t systemCalls(const char* kind)
{
    std::ifstream io("/proc/thread-self/io");
    std::string name;
    std::int64_t value = 0;
    while (io >> name >> value)
        if (name == kind)
            return value;
    return -1;
}

std::int64_t writeCalls()
{
    return systemCalls("syscw:");
}

std::int64_t readCalls()
{
    return systemCalls("syscr:");
}

std::string oneRow(SqliteConnection& c, const std::string& sql)
{
    auto s = SqliteStatement::tryPrepare(c, sql);
    if (!s || s->stepResult() != SqliteCode::Row)
        return "no row: " + c.errorMessage();
    std::string row;
    for (int i = 0; i < s->columnCount(); ++i)
        row += (i ? "|" : "") + s->columnText(i);
    return row;
}

// The library's import settings: one connection holding the file, commits written ahead.
void openForImport(SqliteConnection& c, const std::string& path, const char* synchronous, int cachePages)
{
    ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
    c.exec("PRAGMA locking_mode = EXCLUSIVE");
    auto mode = SqliteStatement::tryPrepare(c, "PRAGMA journal_mode = WAL");
    ASSERT_TRUE(mode && mode->stepResult() == SqliteCode::Row);
    ASSERT_EQ(mode->columnText(0), "wal");
    mode.reset();
    c.exec(std::string("PRAGMA synchronous = ") + synchronous);
    c.exec("PRAGMA cache_size = " + std::to_string(cachePages));
    c.exec("CREATE TABLE IF NOT EXISTS t (round INTEGER, n INTEGER, payload BLOB)");
}

// One transaction of rows of about a page each; with `rewrite`, every row is written a second
// time inside it, so that a transaction larger than its cache writes some frames twice.
void writeRound(SqliteConnection& c, int round, bool rewrite)
{
    const std::string r = std::to_string(round);
    c.exec("WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n + 1 < " +
           std::to_string(rowsPerTransaction) + ") INSERT INTO t SELECT " + r + ", n, randomblob(3000) FROM k");
    if (rewrite)
        c.exec("UPDATE t SET payload = randomblob(3000) WHERE round = " + r);
}

struct KillCase {
    const char* name;
    const char* synchronous;
    int cachePages;     // small: the transaction spills frames before its commit
    bool rewrite;       // rows written twice inside their transaction
    bool restartedLog;  // a checkpoint folded the log first, so frames overwrite older ones
    bool insideNext;    // killed inside the next transaction rather than between two
};

void PrintTo(const KillCase& k, std::ostream* out)
{
    *out << k.name;
}

class LogWritesKill : public ::testing::TestWithParam<KillCase> {};

}  // namespace

TEST_P(LogWritesKill, AKilledWriterLeavesEveryCommittedTransactionAndNoneOfTheOpenOne)
{
    const KillCase& k = GetParam();
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    constexpr int committedRounds = 5;
    ForkedWriter writer = forkWriter([&](int reports) {
        try {
            SqliteConnection c;
            openForImport(c, path, k.synchronous, k.cachePages);
            if (k.restartedLog) {
                c.exec("BEGIN");
                writeRound(c, 100, false);
                c.exec("COMMIT");
                c.exec("PRAGMA wal_checkpoint(RESTART)");
            }
            for (int round = 0;; ++round) {
                if (round == committedRounds && k.insideNext) {
                    c.exec("BEGIN");
                    writeRound(c, round, k.rewrite);
                    const char inside = 1;
                    if (write(reports, &inside, 1) != 1)
                        _exit(2);
                    pause();
                }
                c.exec("BEGIN");
                writeRound(c, round, k.rewrite);
                c.exec("COMMIT");
                const char committed = 1;
                if (write(reports, &committed, 1) != 1)
                    _exit(2);
                // Stopped right after its commit: nothing that comes later writes it out.
                if (round + 1 == committedRounds && !k.insideNext)
                    pause();
            }
        } catch (...) {
            _exit(1);
        }
    });
    ASSERT_GT(writer.pid, 0);
    const int reportsAwaited = committedRounds + (k.insideNext ? 1 : 0);
    char report = 0;
    for (int i = 0; i < reportsAwaited; ++i)
        ASSERT_EQ(read(writer.reports, &report, 1), 1) << "the writer stopped after " << i << " reports";
    killWriter(writer);

    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    std::string expected;
    for (int round = 0; round < committedRounds; ++round)
        expected += std::to_string(round) + "|" + std::to_string(rowsPerTransaction) + "\n";
    if (k.restartedLog)
        expected += "100|" + std::to_string(rowsPerTransaction) + "\n";
    EXPECT_EQ(sqliteShell(path, "SELECT round, count(*) FROM t GROUP BY round ORDER BY round;"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    LogWrites, LogWritesKill,
    ::testing::Values(KillCase{"BetweenCommits", "NORMAL", 2000, false, false, false},
                      KillCase{"InsideATransaction", "NORMAL", 2000, false, false, true},
                      KillCase{"FlushedCommits", "FULL", 2000, false, false, false},
                      KillCase{"SpilledAndRewrittenFrames", "NORMAL", 16, true, false, false},
                      KillCase{"SpilledFramesOfTheOpenTransaction", "NORMAL", 16, true, false, true},
                      KillCase{"OverAnEarlierLog", "NORMAL", 2000, false, true, false},
                      KillCase{"OverAnEarlierLogWithoutFlushes", "OFF", 2000, false, true, false}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

TEST(LogWrites, ACommitAndItsCheckpointReachTheKernelInAFewWritesEach)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    SqliteConnection c;
    openForImport(c, path, "NORMAL", 2000);
    // Two hundred rows of about a page: some two hundred frames, written as two calls each
    // by SQLite, and as many pages copied by the checkpoint.
    c.exec("BEGIN");
    const std::int64_t before = writeCalls();
    ASSERT_GE(before, 0);
    for (int round = 0; round < 4; ++round)
        writeRound(c, round, false);
    c.exec("COMMIT");
    const std::int64_t committed = writeCalls();
    c.exec("PRAGMA wal_checkpoint(PASSIVE)");
    const std::int64_t copied = writeCalls();
    const int frames = 4 * rowsPerTransaction;
    EXPECT_LE(committed - before, frames / 10) << "write calls for a commit of about " << frames << " frames";
    EXPECT_LE(copied - committed, frames / 10) << "write calls for a checkpoint of about " << frames << " pages";
    c.close();
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check; SELECT count(*), count(DISTINCT round) FROM t;"),
              "ok\n" + std::to_string(frames) + "|4\n");
}

TEST(LogWrites, AScanOfAnExclusiveFileReadsItInRunsAndSeesEveryWriteSince)
{
    for (const char* journal : {"WAL", "TRUNCATE"}) {
        SCOPED_TRACE(journal);
        TempDir dir;
        const std::string path = dir.file("library.sqlite");
        SqliteConnection c;
        ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
        c.exec("PRAGMA locking_mode = EXCLUSIVE");
        c.exec(std::string("PRAGMA journal_mode = ") + journal);
        // A cache of twenty pages: every scan of the table's 400 pages reads them from the file.
        c.exec("PRAGMA cache_size = 20");
        c.exec("CREATE TABLE t (n INTEGER, x TEXT)");
        c.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000) "
               "INSERT INTO t SELECT n, printf('%0500d', n) FROM k");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const std::int64_t before = readCalls();
        ASSERT_GE(before, 0);
        EXPECT_EQ(oneRow(c, "SELECT sum(n), sum(length(x)), sum(CAST(x AS INTEGER)) FROM t"),
                  "4501500|1500000|4501500");
        EXPECT_LE(readCalls() - before, 100) << "read calls for a scan of some 400 pages";
        // Rewritten in place: a third of the rows shorter, every row's page written again.
        c.exec("UPDATE t SET x = printf('%0400d', n * 2) WHERE n % 3 = 0");
        c.exec("UPDATE t SET n = n + 1");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(oneRow(c, "SELECT sum(n), sum(length(x)), sum(CAST(x AS INTEGER)) FROM t"),
                  "4504500|1400000|6003000");
        EXPECT_EQ(oneRow(c, "PRAGMA integrity_check"), "ok");
        c.close();
        EXPECT_EQ(sqliteShell(path, "SELECT sum(n), sum(length(x)), sum(CAST(x AS INTEGER)) FROM t;"),
                  "4504500|1400000|6003000\n");
    }
}

TEST(LogWrites, APageReadAheadAndThenWrittenIsReadAgainFromTheFile)
{
    TempDir dir;
    const std::string path = dir.file("library.sqlite");
    SqliteConnection c;
    // The library's own journal: a commit writes the pages into the file itself.
    ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
    c.exec("PRAGMA locking_mode = EXCLUSIVE");
    c.exec("PRAGMA journal_mode = TRUNCATE");
    c.exec("PRAGMA cache_size = 20");
    // A table of sixty pages ahead of the scanned one in the file, to push the scanned pages out
    // of the cache by reads that go backwards, which read nothing ahead.
    c.exec("CREATE TABLE before_t (n INTEGER PRIMARY KEY, x TEXT)");
    c.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 60) "
           "INSERT INTO before_t SELECT n, printf('%03000d', n) FROM k");
    c.exec("CREATE TABLE u (n INTEGER PRIMARY KEY, x TEXT)");
    c.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000) "
           "INSERT INTO u SELECT n, printf('%0500d', n) FROM k");
    // The scan leaves the table's last page read ahead; its last row then changes, and the
    // commit writes the page into the file under it.
    EXPECT_EQ(oneRow(c, "SELECT sum(CAST(x AS INTEGER)) FROM u"), "4501500");
    c.exec("UPDATE u SET x = printf('%0500d', 7) WHERE n = 3000");
    for (int n = 60; n >= 1; --n)
        ASSERT_EQ(oneRow(c, "SELECT length(x) FROM before_t WHERE n = " + std::to_string(n)), "3000");
    // The search reads the root and the inner page by themselves, then the last page again.
    EXPECT_EQ(oneRow(c, "SELECT CAST(x AS INTEGER) FROM u WHERE n = 3000"), "7");
    EXPECT_EQ(oneRow(c, "SELECT sum(CAST(x AS INTEGER)) FROM u"), "4498507");
}

}  // namespace TestFile_platform_sqlite_SqliteLogWritesTest
