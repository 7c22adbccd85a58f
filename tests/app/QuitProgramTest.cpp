// The program quitting on SIGTERM: the save chain runs in order, the library is closed last
// and the exit status is 0.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

using namespace Corvelane;

TEST(QuitProgram, SigtermRunsTheSaveChainInOrderAndExitsWithZero)
{
    Testing::TempHome home;
    const std::string errors = home.dir().file("program.err");
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return Testing::readFile(errors).find("Start-up finished") != std::string::npos; },
        std::chrono::seconds(60)))
        << Testing::readFile(errors);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0);

    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    const char* order[] = {"Quit on SIGTERM",         "Application terminating", "Saving the application state",
                           "Playback stopped",        "Library pruned",          "Synchronisations stopped",
                           "Workers stopped",         "Library database closed"};
    std::size_t at = 0;
    for (const char* line : order) {
        const auto found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " missing or out of order in:\n" << log;
        EXPECT_EQ(log.find(line, found + 1), std::string::npos) << line << " written twice";
        at = found;
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT count(*) FROM preferences WHERE name = 'LibrarySavedNavigationHistory'"
                                            " AND json_array_length(value) = 1"),
              "1\n");
    EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
}
