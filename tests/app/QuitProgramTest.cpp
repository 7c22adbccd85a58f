// SPDX-License-Identifier: GPL-3.0-or-later
// The program quitting on SIGTERM or SIGHUP: the save chain runs in order, the library is closed last
// and the exit status is 0.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/app/WindowSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace TestFile_app_QuitProgramTest {

using namespace Corvelane;

// SIGHUP is what a closed terminal sends: it must take the same path as SIGTERM.
TEST(QuitProgram, QuitSignalsRunTheSaveChainInOrderAndExitWithZero)
{
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        Testing::TempHome home;
        const std::string errors = home.dir().file("program.err");
        const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", "/dev/null", errors});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            Testing::FileHolds(errors, "Start-up finished"),
            std::chrono::seconds(60)))
            << Testing::readFile(errors);
        ::kill(pid, signal);
        EXPECT_EQ(Platform::waitForProgram(pid), 0);

        const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
        const std::string quitLine = std::string("Quit on ") + name;
        const char* order[] = {quitLine.c_str(),          "Application terminating", "Saving the application state",
                               "Playback stopped",        "Pages closed",            "Library pruned",          "Synchronisations stopped",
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
}

// Started under nohup, the program leaves the hangup ignored: a SIGHUP sent before a SIGTERM
// (the lower number, taken first when both wait) ends nothing, and the SIGTERM quits.
TEST(QuitProgram, AHangupIgnoredAtStartStaysIgnored)
{
    Testing::TempHome home;
    const std::string errors = home.dir().file("program.err");
    const pid_t pid =
        Platform::spawnProgram({"/usr/bin/nohup", Testing::programPath()}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        Testing::FileHolds(errors, "Start-up finished"),
        std::chrono::seconds(60)))
        << Testing::readFile(errors);
    ::kill(pid, SIGHUP);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0);
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_EQ(log.find("Quit on SIGHUP"), std::string::npos) << log;
    EXPECT_NE(log.find("Quit on SIGTERM"), std::string::npos) << log;
}

// A library that ends the process with exit() from inside the window's main loop (the web
// engine does when it cannot start its sandbox): the process ends with that status, the
// windows never torn down by the static destructors that once crashed in the main window's.
TEST(QuitProgram, AnExitCalledFromInsideTheWindowsLoopEndsWithItsStatus)
{
    if (Testing::runCommand("command -v gdb >/dev/null") != 0) GTEST_SKIP() << "gdb missing";
    Testing::TempHome home;
    Testing::WindowSession session(home);
    ASSERT_EQ(session.run("exit_from_loop_session.sh", {}), 0) << session.output << session.programLog();
    if (session.printed("attached no\n")) GTEST_SKIP() << "gdb cannot attach to the program here";
    EXPECT_TRUE(session.printed("attached yes\n")) << session.output;
    EXPECT_TRUE(session.printed("status 3\n")) << session.output << session.programLog();
}

namespace {

constexpr const char* kFullDiskMarker = "CVL_QUIT_FULL_DISK_NAMESPACE";

// The program started with `files` and an ALSA default that swallows the sound; its standard
// error goes to `errors`. Returns once it says the start-up finished.
pid_t startProgram(const std::vector<std::string>& files, const std::string& errors)
{
    std::vector<std::string> argv{Testing::programPath()};
    argv.insert(argv.end(), files.begin(), files.end());
    const pid_t pid = Platform::spawnProgram(argv, {"/dev/null", "/dev/null", errors});
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        Testing::FileHolds(errors, "Start-up finished"),
        std::chrono::seconds(60)))
        << Testing::readFile(errors);
    return pid;
}

}  // namespace

// The library on a disk that is full when the program quits: the failure is logged with its
// reason, the queue saved by the run before stays as it was, and the exit status says it.
// The small disk is a tmpfs mounted in a private mount namespace.
TEST(QuitProgram, AFullDiskAtQuitIsLoggedKeepsTheSavedQueueAndFails)
{
    if (!std::getenv(kFullDiskMarker)) {
        const auto run =
            Testing::runSelfInNamespace("-m --propagation private", kFullDiskMarker, "QuitProgram.AFullDiskAtQuit*");
        if (!run.permitted)
            GTEST_SKIP() << "mount namespaces are not permitted here";
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        return;
    }
    Testing::TempHome home;
    const std::string disk = home.dir().file("disk");
    std::filesystem::create_directories(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string library = disk + "/lib.sqlite";
    Util::UserDefaults::setString("DatabaseV4Location", library);
    Util::UserDefaults::setInteger("DatabaseCreateNew", 1);
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(Testing::makeFixtureFile(home.dir().file(std::string(name) + ".wav"),
                                           "sox -n -r 44100 -b 16 -c 2 {out} synth 5 sine 440 vol 0.3"),
                  0);

    pid_t pid = startProgram({home.dir().file("one.wav"), home.dir().file("two.wav")}, home.dir().file("first.err"));
    ::kill(pid, SIGTERM);
    ASSERT_EQ(Platform::waitForProgram(pid), 0);
    const std::string queueQuery = "SELECT value FROM preferences WHERE name IN ('SavedPlayQueue', 'SavedPlayingPosition')"
                                   " ORDER BY name";
    const std::string saved = Testing::sqliteShell(library, queueQuery);
    ASSERT_NE(saved.find("\n"), std::string::npos) << "nothing saved by the first run";

    pid = startProgram({home.dir().file("three.wav")}, home.dir().file("second.err"));
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 1);
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_NE(log.find("The play queue was not saved: database or disk is full"), std::string::npos) << log;
    std::filesystem::remove(disk + "/filler");
    EXPECT_EQ(Testing::sqliteShell(library, queueQuery), saved);
    EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
}

// A file named on the command line that is not there is said on the terminal (standard
// error) and in the log; the program starts all the same.
TEST(QuitProgram, AMissingCommandLineFileIsSaidOnTheTerminalAndInTheLog)
{
    Testing::TempHome home;
    const std::string missing = home.dir().file("gone.flac");
    const std::string errors = home.dir().file("program.err");
    const pid_t pid = startProgram({missing}, errors);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0);
    const std::string line = "Cannot open " + missing + ": No such file or directory";
    const std::string terminal = Testing::readFile(errors);
    EXPECT_EQ(terminal.rfind(line + "\n", 0), 0u) << "said first, before the log starts:\n" << terminal;
    EXPECT_EQ(terminal.find(line, 1), std::string::npos) << "said once on the terminal:\n" << terminal;
    const std::string log = Testing::readFile(home.dataHome() + "/Corvelane/corvelane_forge.log");
    EXPECT_NE(log.find("[warning]: " + line), std::string::npos) << log;
}

// The window quit with the play-queue page shown: its list stops listening to the library
// before the library goes, every time (a list closed after the library wrote into freed memory
// in most runs).
TEST(QuitProgram, TheWindowQuitsCleanlyWithThePlayQueuePageShownEveryTime)
{
    constexpr int kRuns = 20;
    Testing::TempHome home;
    Testing::WindowSession session(home);
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    std::vector<std::string> arguments{home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string(),
                                       std::to_string(kRuns)};
    for (const char* name : {"one", "two"}) {
        const std::string file = home.dir().file(std::string(name) + ".flac");
        ASSERT_EQ(Testing::makeFixtureFile(file, "sox -n -r 44100 -b 16 -c 2 {out} synth 3 sine 440 vol 0.3"), 0);
        arguments.push_back(file);
    }
    EXPECT_EQ(session.run("quit_queue_session.py", arguments), 0) << session.output << session.programLog();
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(session.printed("run " + std::to_string(run) + " page tracksPlayQueue\n")) << session.output;
        EXPECT_TRUE(session.printed("run " + std::to_string(run) + " status 0\n")) << session.output;
    }
}

}  // namespace TestFile_app_QuitProgramTest
