// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite wrapper: errors carry SQLite's code, savepoints keep or undo whole scopes, our
// scalar functions see their arguments and set their results, and a write-ahead log is set
// writing out only where there is one, and folded into the file at the mark asked for.

#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteSavepoint.h"
#include "platform/sqlite/SqliteStatement.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace TestFile_platform_sqlite_SqliteWrapperTest {

using namespace Corvelane::Platform;

namespace {

SqliteConnection memoryDatabase()
{
    SqliteConnection connection;
    EXPECT_EQ(connection.open(":memory:", 0x86), SqliteCode::Ok);  // read-write, create, memory
    connection.exec("CREATE TABLE t (x INTEGER UNIQUE)");
    return connection;
}

std::int64_t count(SqliteConnection& connection)
{
    SqliteStatement statement(connection, "SELECT count(*) FROM t");
    statement.step();
    return statement.columnInt64(0);
}

}  // namespace

TEST(SqliteWrapper, ErrorsCarryTheCodeAndMessage)
{
    auto connection = memoryDatabase();
    try {
        SqliteStatement(connection, "SELEKT 1");
        ADD_FAILURE();
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SqliteCode::Error);
        EXPECT_NE(std::string(error.what()).find("syntax error"), std::string::npos);
    }
    connection.exec("INSERT INTO t VALUES (1)");
    try {
        connection.exec("INSERT INTO t VALUES (1)");
        ADD_FAILURE();
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SqliteCode::Constraint);
    }
    EXPECT_FALSE(SqliteStatement::tryPrepare(connection, "SELECT * FROM missing"));
}

TEST(SqliteWrapper, SavepointsKeepOrUndoWholeScopes)
{
    struct Case {
        const char* name;
        bool releaseOuter;
        bool releaseInner;
        std::int64_t rows;
    };
    const std::vector<Case> cases = {
        {"both released", true, true, 2},
        {"inner undone", true, false, 1},
        {"outer undone", false, true, 0},
    };
    for (const auto& c : cases) {
        auto connection = memoryDatabase();
        {
            SqliteSavepoint outer(connection, "outer");
            connection.exec("INSERT INTO t VALUES (1)");
            {
                SqliteSavepoint inner(connection, "inner \"quoted\"");
                connection.exec("INSERT INTO t VALUES (2)");
                if (c.releaseInner) inner.release();
            }
            if (c.releaseOuter) outer.release();
        }
        EXPECT_EQ(count(connection), c.rows) << c.name;
        EXPECT_FALSE(connection.inTransaction()) << c.name;
    }

    // An exception inside the scope leaves nothing behind.
    auto connection = memoryDatabase();
    try {
        SqliteSavepoint savepoint(connection);
        connection.exec("INSERT INTO t VALUES (5)");
        connection.exec("INSERT INTO t VALUES (5)");
        savepoint.release();
    } catch (const SqliteError&) {
    }
    EXPECT_EQ(count(connection), 0);
}

TEST(SqliteWrapper, ScalarFunctions)
{
    auto connection = memoryDatabase();
    connection.registerFunction("describe", 1, [](SqliteFunctionCall& call) {
        if (call.isNull(0)) return call.resultText("null");
        call.resultText(std::string(call.text(0)) + "/" + std::to_string(call.int64(0)));
    });
    connection.registerFunction("empty_blob", 0, [](SqliteFunctionCall& call) { call.resultBlob(""); });
    connection.registerFunction("fails", 0, [](SqliteFunctionCall&) { throw std::runtime_error("no luck"); });

    SqliteStatement statement(connection,
                              "SELECT describe(NULL), describe('12abc'), typeof(empty_blob()), length(empty_blob())");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), "null");
    EXPECT_EQ(statement.columnText(1), "12abc/12");
    EXPECT_EQ(statement.columnText(2), "blob");
    EXPECT_EQ(statement.columnInt64(3), 0);
    EXPECT_THROW(connection.exec("SELECT fails()"), SqliteError);

    // SQLite refuses to drop a function while a statement is still stepping.
    statement.reset();
    connection.removeFunction("describe", 1);
    auto removed = SqliteStatement::tryPrepare(connection, "SELECT describe(1)");
    EXPECT_TRUE(!removed || removed->stepResult() != SqliteCode::Row);
}

TEST(SqliteWrapper, ALogIsSetWritingOutOnlyWhereTheFileHasOne)
{
    Corvelane::Testing::TempDir dir;
    const std::string path = dir.file("library.db");
    {
        SqliteConnection closed;
        EXPECT_FALSE(closed.startLogWriteback());
        auto memory = memoryDatabase();
        EXPECT_FALSE(memory.startLogWriteback());
    }
    {
        // As the library keeps its file: locked to the one connection, a rollback journal.
        SqliteConnection c;
        ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
        c.exec("PRAGMA locking_mode = EXCLUSIVE");
        c.exec("PRAGMA journal_mode = TRUNCATE");
        c.exec("CREATE TABLE t (x INTEGER UNIQUE)");
        EXPECT_FALSE(c.startLogWriteback());

        c.exec("PRAGMA journal_mode = WAL");
        c.exec("PRAGMA synchronous = NORMAL");
        c.exec("BEGIN");
        for (int i = 0; i < 2000; ++i)
            c.exec("INSERT INTO t VALUES (" + std::to_string(i) + ")");
        c.exec("COMMIT");
        ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
        EXPECT_TRUE(c.startLogWriteback());
        // Its own descriptor, closed again, leaves the connection's lock on the file.
        SqliteConnection other;
        ASSERT_EQ(other.openReadWriteCreate(path), SqliteCode::Ok);
        auto read = SqliteStatement::tryPrepare(other, "SELECT count(*) FROM t");
        EXPECT_TRUE(!read || read->stepResult() != SqliteCode::Row);
        read.reset();
        other.close();
        c.exec("INSERT INTO t VALUES (2000)");
        c.exec("PRAGMA journal_mode = TRUNCATE");
        EXPECT_FALSE(c.startLogWriteback());
    }
    SqliteConnection reopened;
    ASSERT_EQ(reopened.openReadWriteCreate(path), SqliteCode::Ok);
    EXPECT_EQ(count(reopened), 2001);
    SqliteStatement check(reopened, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");
}

namespace {

// Bytes of the main file: the log's pages reach it only when the log is folded.
std::uintmax_t fileBytes(const std::string& path) { return std::filesystem::file_size(path); }

// A file as an import keeps it: locked to the one connection, writing ahead, commits unflushed.
void openWritingAhead(SqliteConnection& c, const std::string& path)
{
    ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
    c.exec("PRAGMA locking_mode = EXCLUSIVE");
    c.exec("PRAGMA journal_mode = WAL");
    c.exec("PRAGMA synchronous = NORMAL");
    c.exec("CREATE TABLE pages (body BLOB)");
}

// One commit of `rows` rows of about a page each.
void commitPages(SqliteConnection& c, int rows)
{
    c.exec("BEGIN");
    for (int i = 0; i < rows; ++i)
        c.exec("INSERT INTO pages VALUES (randomblob(3000))");
    c.exec("COMMIT");
}

}  // namespace

// The fold's writing out of the file uses a descriptor of the file's own, and closing any
// descriptor of a file drops every lock the process holds on it: the library's lock, which
// keeps another program from writing the file while this one has it, must outlive folds.
TEST(SqliteWrapper, AFoldLeavesTheConnectionsLockOnTheFileToOtherPrograms)
{
    Corvelane::Testing::TempDir dir;
    const std::string path = dir.file("library.db");
    SqliteConnection c;
    ASSERT_EQ(c.openReadWriteCreate(path), SqliteCode::Ok);
    c.exec("PRAGMA locking_mode = EXCLUSIVE");
    c.exec("PRAGMA journal_mode = WAL");
    c.exec("CREATE TABLE t (x INTEGER)");
    c.exec("INSERT INTO t VALUES (1)");
    const std::string read = "sqlite3 " + Corvelane::Testing::shellQuote(path) + " 'SELECT count(*) FROM t' 2>&1";
    ASSERT_NE(Corvelane::Testing::runCommand(read), 0) << "the file is not locked to begin with";
    for (int fold = 0; fold < 3; ++fold) {
        c.exec("INSERT INTO t VALUES (2)");
        EXPECT_TRUE(c.checkpointLog());
        EXPECT_NE(Corvelane::Testing::runCommand(read), 0) << "another program read the file after fold " << fold;
    }
}

TEST(SqliteWrapper, TheLogIsFoldedIntoTheFileAtTheCommitThatReachesTheMark)
{
    struct Case {
        const char* behaviour;
        int mark;
        std::vector<int> commits;  // rows of each commit, about a page a row
        bool folded;               // the rows are in the main file after the last commit
    };
    const Case cases[] = {
        {"below the mark the pages stay in the log", 400, {100, 100}, false},
        {"the commit that reaches the mark folds the log", 400, {150, 150, 150}, true},
        {"one commit past the mark folds it at once", 100, {300}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.behaviour);
        Corvelane::Testing::TempDir dir;
        const std::string path = dir.file("library.db");
        SqliteConnection c;
        openWritingAhead(c, path);
        c.checkpointLogEvery(test.mark);
        int rows = 0;
        for (int commit : test.commits) {
            commitPages(c, commit);
            rows += commit;
        }
        EXPECT_EQ(fileBytes(path) >= std::uintmax_t(rows) * 3000, test.folded) << fileBytes(path);
        c.close();
        SqliteConnection reopened;
        ASSERT_EQ(reopened.openReadWriteCreate(path), SqliteCode::Ok);
        SqliteStatement counted(reopened, "SELECT count(*) FROM pages");
        ASSERT_TRUE(counted.step());
        EXPECT_EQ(counted.columnInt64(0), rows);
    }
}

TEST(SqliteWrapper, ALogIsFoldedOnRequestOnlyWhereTheFileHasOne)
{
    Corvelane::Testing::TempDir dir;
    {
        SqliteConnection closed;
        EXPECT_FALSE(closed.checkpointLog());
        auto memory = memoryDatabase();
        EXPECT_FALSE(memory.checkpointLog());
        SqliteConnection journaled;
        ASSERT_EQ(journaled.openReadWriteCreate(dir.file("journaled.db")), SqliteCode::Ok);
        journaled.exec("PRAGMA journal_mode = TRUNCATE");
        journaled.exec("CREATE TABLE t (x)");
        EXPECT_FALSE(journaled.checkpointLog());
    }
    const std::string path = dir.file("library.db");
    SqliteConnection c;
    openWritingAhead(c, path);
    // SQLite's own checkpoint left off, so only the request folds the log.
    c.exec("PRAGMA wal_autocheckpoint = 0");
    commitPages(c, 200);
    ASSERT_LT(fileBytes(path), 200u * 3000);
    EXPECT_TRUE(c.checkpointLog());
    EXPECT_GE(fileBytes(path), 200u * 3000);
    // Every page of the log is in the file: a checkpoint after it finds none left to copy.
    SqliteStatement after(c, "PRAGMA wal_checkpoint(PASSIVE)");
    ASSERT_TRUE(after.step());
    EXPECT_EQ(after.columnInt64(0), 0);
    EXPECT_EQ(after.columnInt64(1), after.columnInt64(2));
    after.reset();
    c.exec("PRAGMA journal_mode = TRUNCATE");
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    SqliteStatement check(c, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");
}

TEST(SqliteWrapper, AFoldWaitsForNoPoolWorkerWhenEveryOneIsBusy)
{
    Corvelane::Testing::TempDir dir;
    const std::string path = dir.file("library.db");
    SqliteConnection c;
    openWritingAhead(c, path);
    c.exec("PRAGMA wal_autocheckpoint = 0");
    commitPages(c, 50);
    // More blocked tasks than the pool has workers (512): the fold's writing task queues
    // behind them and cannot start until they end.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 600; ++i)
        Corvelane::Dispatch::runAsync([released] { released.wait(); });
    auto fold = std::async(std::launch::async, [&] { return c.checkpointLog(); });
    // A bound no loaded machine reaches: the fold does not wait for the pool at all.
    const bool returned = fold.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(returned);
    EXPECT_TRUE(fold.get());
    EXPECT_GE(fileBytes(path), 50u * 3000);
}

}  // namespace TestFile_platform_sqlite_SqliteWrapperTest
