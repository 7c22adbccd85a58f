// SPDX-License-Identifier: GPL-3.0-or-later
// A first import killed in the middle of a batch, after an earlier batch committed: the file
// is sound, opening it as the program does gives it back every index and its own journal, and
// a new pass stores the whole tree.

#include "foundation/volumes/Volumes.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ForkedWriter.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace Corvelane::Testing {
namespace TestFile_library_sync_InterruptedImportTest {
namespace {

namespace fs = std::filesystem;

constexpr int files = 2500;
// Past the first batch (under 1,000 tracks) and inside the second.
constexpr int insertsBeforeTheKill = 1500;

const char* const indexesSql = "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name;";
const char* const triggersSql = "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name;";

struct Killer {
    int reportFd = -1;
    int inserts = 0;
};

int countInserts(unsigned, void* context, void*, void* text)
{
    auto* killer = static_cast<Killer*>(context);
    if (std::strncmp(static_cast<const char*>(text), "INSERT INTO tracks (", 20) != 0 || ++killer->inserts != insertsBeforeTheKill)
        return 0;
    // Holds the database thread inside the batch's transaction until the parent kills us.
    char reached = 1;
    if (write(killer->reportFd, &reached, 1) != 1)
        _exit(2);
    for (;;)
        pause();
}

// A new library at `path` and the first import of `root`, stopped for good at the chosen
// insert.
[[noreturn]] void importUntilKilled(const std::string& path, const std::string& root, int reportFd)
{
    try {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        auto database = makeNewLibrary(path);
        Killer killer{reportFd};
        database->runSync([&] { sqlite3_trace_v2(database->connection().handle(), SQLITE_TRACE_STMT, countInserts, &killer); });
        auto media = Data::LocalLibraryMediaSync::create(database.get(), true);
        media->syncFolder(root, true, false, Util::volumeUuidForPath(root, false), Util::volumeMountPoint(root));
        Dispatch::MainQueue::instance().runUntil([&] { return media->isIdle(); }, std::chrono::hours(1));
    } catch (...) {
    }
    _exit(1);
}

constexpr const char* libraryVariable = "CVL_KILLED_IMPORT_LIBRARY";
constexpr const char* rootVariable = "CVL_KILLED_IMPORT_ROOT";
constexpr const char* reportVariable = "CVL_KILLED_IMPORT_REPORTS";

// The writer, in a program of its own: a test program has the worker threads of the tests it
// ran before, which a child forked from it would wait for in vain. Run by the test below only.
TEST(InterruptedImport, DISABLED_ImportUntilKilled)
{
    const char* path = std::getenv(libraryVariable);
    const char* root = std::getenv(rootVariable);
    const char* reports = std::getenv(reportVariable);
    if (!path || !root || !reports)
        GTEST_SKIP() << "run by AKilledFirstImport...";
    importUntilKilled(path, root, std::atoi(reports));
}

TEST(InterruptedImport, AKilledFirstImportLeavesALibraryThatOpensWithItsIndexesAndAReimportCompletes)
{
    TempDir dir;
    const std::string root = dir.file("Music");
    const std::string seed = dir.file("seed.flac");
    ASSERT_TRUE(makeSoxTone(seed, 8000, 1, 0.02, "-b 16"));
    ASSERT_EQ(runCommand("metaflac --set-tag=ARTIST=Bulk --set-tag=ALBUM=Bulk --set-tag=TITLE=Copy " + shellQuote(seed)),
              0);
    for (int i = 0; i < files; ++i) {
        const fs::path folder = fs::path(root) / ("Album " + std::to_string(1000 + i / 10));
        fs::create_directories(folder);
        fs::copy_file(seed, folder / (std::to_string(i % 10) + ".flac"));
    }
    const std::string path = dir.file("library.db");

    ForkedWriter child = forkWriter([&](int reportFd) {
        setenv(libraryVariable, path.c_str(), 1);
        setenv(rootVariable, root.c_str(), 1);
        setenv(reportVariable, std::to_string(reportFd).c_str(), 1);
        // Its test report would mix with this one's.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execl("/proc/self/exe", "cvl_tests_library", "--gtest_filter=InterruptedImport.DISABLED_ImportUntilKilled",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    });
    ASSERT_GE(child.pid, 0);
    char reached = 0;
    const ssize_t got = read(child.reports, &reached, 1);
    const int status = killWriter(child);
    ASSERT_EQ(got, 1) << "the import ended before its second batch";
    ASSERT_TRUE(WIFSIGNALED(status));

    // What the kill left: the first batch's rows, in a sound file. The import wrote ahead to
    // its log, which holds them still; whoever opens the file reads them from there.
    EXPECT_TRUE(fs::exists(path + "-wal"));
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    const int committed = std::stoi(sqliteShell(path, "SELECT count(*) FROM tracks;"));
    EXPECT_GT(committed, 0);
    EXPECT_LT(committed, insertsBeforeTheKill);

    SyncFixture f;  // its own new library, for the indexes a library is made with
    f.media.reset();
    f.database->close();
    const std::string complete = sqliteShell(f.libraryPath, indexesSql);
    // The batch the kill cut short had taken its insert triggers out; the file has them all.
    EXPECT_EQ(sqliteShell(path, triggersSql), sqliteShell(f.libraryPath, triggersSql));
    // Opened as the program opens a library it finds.
    f.database = std::make_unique<Data::LibraryDatabase>(path);
    // The file's header still names the log as its journal; the opening gives it its own back.
    EXPECT_EQ(f.text("PRAGMA journal_mode"), "truncate");
    EXPECT_FALSE(fs::exists(path + "-wal"));
    f.media = Data::LocalLibraryMediaSync::create(f.database.get(), true);
    ASSERT_EQ(f.database->checkSchemaVersion(), 0);
    f.database->ensureSqlFunctions();
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), committed);
    f.sync(root);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks"), files);
    EXPECT_EQ(f.count("SELECT count(*) FROM tracks_fts"), files);
    f.settle();
    f.database->close();
    EXPECT_EQ(sqliteShell(path, indexesSql), complete);
    EXPECT_EQ(sqliteShell(path, "PRAGMA integrity_check;"), "ok\n");
    f.database.reset();
}

}  // namespace
}  // namespace TestFile_library_sync_InterruptedImportTest
}  // namespace Corvelane::Testing
