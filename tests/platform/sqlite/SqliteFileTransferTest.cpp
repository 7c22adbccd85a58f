// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteFileTransfer.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_platform_sqlite_SqliteFileTransferTest {

using namespace Corvelane;
namespace fs = std::filesystem;

namespace {

// A library of ten committed rows whose writer was killed in the middle of a large
// transaction: the file holds pages of the unfinished transaction and a hot journal.
void makeFileWithHotJournal(const std::string& file)
{
    // These rows are committed before the second shell starts; they are the ten that must survive.
    ASSERT_EQ(Testing::sqliteShell(file, "CREATE TABLE t(v); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                           "WHERE x<10) INSERT INTO t SELECT x FROM c;"),
              "");
    // A cache of two pages cannot hold some 9 MB of new rows, so SQLite writes unfinished pages
    // into the file before any commit. The shell started by .shell has sqlite3 as its parent, so
    // $PPID kills sqlite3 before it can roll back; the single quotes keep the outer shell from
    // expanding it first.
    Testing::runCommand("{ printf '%s\\n' 'PRAGMA cache_size=2;' 'BEGIN;' "
                        "'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<3000) "
                        "INSERT INTO t SELECT randomblob(3000) FROM c;' '.shell kill -9 $PPID' | sqlite3 '" +
                        file + "' >/dev/null 2>&1; } 2>/dev/null");
    // An empty journal would not do: SQLite has nothing to roll back from it.
    ASSERT_TRUE(fs::exists(file + "-journal") && fs::file_size(file + "-journal") > 0) << "no hot journal made";
}

}  // namespace

TEST(SqliteFileTransfer, CopyAndMoveOfAFileWithAHotJournalCarryOnlyCommittedRows)
{
    for (const bool move : {false, true}) {
        // Each turn gets its own folder, so the move does not meet the files left by the copy.
        Testing::TempDir dir;
        const std::string from = dir.file("lib.sqlite");
        const std::string to = dir.file("other.sqlite");
        makeFileWithHotJournal(from);
        const auto result = move ? Platform::moveSqliteFile(from, to) : Platform::copySqliteFile(from, to);
        ASSERT_TRUE(result.succeeded) << result.detail;
        EXPECT_EQ(Testing::sqliteShell(to, "PRAGMA integrity_check"), "ok\n");
        // Ten rows show that the unfinished transaction was rolled back, and the integrity check
        // above that none of its pages came along.
        EXPECT_EQ(Testing::sqliteShell(to, "SELECT count(*) FROM t"), "10\n");
        EXPECT_FALSE(fs::exists(to + "-journal"));
        // A copy leaves the source in place; a move takes it away.
        EXPECT_EQ(fs::exists(from), !move);
    }
}

TEST(SqliteFileTransfer, NeverReplacesAnExistingFileAndFailsCleanly)
{
    Testing::TempDir dir;
    const std::string from = dir.file("lib.sqlite");
    // The source is a sound database, so each failure below comes from the target alone.
    ASSERT_EQ(Testing::sqliteShell(from, "CREATE TABLE t(v); INSERT INTO t VALUES(1);"), "");
    const std::string taken = dir.file("taken.sqlite");
    { std::ofstream(taken) << "someone else's file"; }

    struct Case {
        const char* name;
        bool move;
        std::string target;
    };
    // The cases share one source and run in order, so a failed move that lost it would also spoil
    // the cases after it.
    const std::vector<Case> cases = {
        {"copy onto an existing file", false, taken},
        {"move onto an existing file", true, taken},
        {"copy into a missing folder", false, dir.file("missing/lib.sqlite")},
        {"move into a missing folder", true, dir.file("missing/lib.sqlite")},
    };
    for (const auto& c : cases) {
        const auto result = c.move ? Platform::moveSqliteFile(from, c.target) : Platform::copySqliteFile(from, c.target);
        EXPECT_FALSE(result.succeeded) << c.name;
        // A failure has to carry a text that says why.
        EXPECT_FALSE(result.detail.empty()) << c.name;
        EXPECT_EQ(Testing::readFile(taken), "someone else's file") << c.name;
        EXPECT_EQ(Testing::sqliteShell(from, "SELECT count(*) FROM t"), "1\n") << c.name;
    }
    // The missing folder must not be created on the way to failing.
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

}  // namespace TestFile_platform_sqlite_SqliteFileTransferTest
