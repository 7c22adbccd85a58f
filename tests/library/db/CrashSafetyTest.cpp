// SPDX-License-Identifier: GPL-3.0-or-later
// A process killed in the middle of savepoint-wrapped writes leaves a sound file in which
// every operation is there whole or not at all.

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteSavepoint.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFile_library_db_CrashSafetyTest {

using namespace Corvelane::Testing;
using Corvelane::Data::LibraryDatabase;

namespace {

// The writer puts this many rows in each operation, and the parent takes a group of any other size
// as a torn one.
constexpr int rowsPerOperation = 25;

// The child: runs operations until killed, telling the parent after each one.
[[noreturn]] void writeUntilKilled(const std::string& path, int round, int reportFd)
{
    try {
        // Opened after the fork, so the connection and its thread belong to the child alone.
        LibraryDatabase db(path);
        for (int operation = 0;; ++operation) {
            db.runSync([&] {
                auto& connection = db.connection();
                Corvelane::Platform::SqliteSavepoint savepoint(connection, "operation");
                Corvelane::Platform::SqliteStatement insert(
                    connection, "INSERT INTO images (data, service_image_id) VALUES (randomblob(2000), ?)");
                for (int row = 0; row < rowsPerOperation; ++row) {
                    // All rows of one operation share an id such as "round1op4", so counting rows
                    // by id shows whether it is whole.
                    insert.bindText(1, "round" + std::to_string(round) + "op" + std::to_string(operation));
                    insert.run();
                    insert.reset();
                }
                savepoint.release();
            });
            char done = 1;
            // Sent only after the savepoint is released, so each byte the parent reads stands for
            // a finished operation.
            if (write(reportFd, &done, 1) != 1) _exit(2);
        }
    } catch (...) {
        // _exit keeps the forked child from running the test program's own exit handlers or
        // returning into the test.
        _exit(1);
    }
}

}  // namespace

TEST(LibraryCrashSafety, KilledWritersLeaveWholeOperations)
{
    TempDir dir;
    std::string path = dir.file("lib.sqlite");
    { LibraryDatabase(path).createSchema(); }

    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeUntilKilled(path, round, fds[1]);
        }
        // With the parent's write end closed, a child that dies early makes read return 0 instead
        // of blocking forever.
        close(fds[1]);
        // Let a few operations finish, then kill the writer wherever it is.
        char done;
        // Waits for 8, 13 and then 18 operations, so the kill comes at a different depth each
        // round.
        for (int finished = 0; finished < 8 + round * 5; ++finished) ASSERT_EQ(read(fds[0], &done, 1), 1);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        // False if the child left by itself through _exit, with 1 or 2.
        EXPECT_TRUE(WIFSIGNALED(status));

        EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n") << "round " << round;
        // Lists only groups of the wrong size, so no output means success. Rows of earlier rounds
        // are checked again, as the file is kept.
        std::istringstream counts(sqliteShell(
            path, "SELECT count(*) FROM images GROUP BY service_image_id HAVING count(*) != " + std::to_string(rowsPerOperation) + ";"));
        std::string partial;
        EXPECT_FALSE(std::getline(counts, partial)) << "an operation was cut in half: " << partial;
        // At least, not exactly: the child may finish more operations between the last byte read
        // and the kill.
        EXPECT_GE(std::stoi(sqliteShell(path, "SELECT count(DISTINCT service_image_id) FROM images WHERE "
                                                  "service_image_id LIKE 'round" + std::to_string(round) + "op%';")),
                  8 + round * 5);
    }
}

}  // namespace TestFile_library_db_CrashSafetyTest
