// SPDX-License-Identifier: GPL-3.0-or-later
// The program quitting on SIGTERM or SIGHUP: the save chain runs in order, the library is closed last
// and the exit status is 0.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/app/WindowSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    if (Testing::runCommand("command -v gdb >/dev/null") != 0) FAIL() << "gdb missing";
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

namespace {

// A step of the start held from outside, with the quit coming while it is held: where it is held
// (the library file's check, or the folder synchronisation's place), the progress of the quit
// after which the step is let go, and whether the program must still be running then (a pass
// that reaches the library must end before the library goes).
struct HeldQuit {
    const char* place;
    const char* letGoAt;
    bool outlivesTheHold;
};

const HeldQuit kHeldQuits[] = {
    // The quit's first writes wait for the check, as every write does: let go as it begins.
    {"check", "Application terminating", false},
    {"walk", "Library pruned", false},
    {"scan", "At quit, waiting for the folder synchronisation to stop", true},
    {"write", "At quit, waiting for the folder synchronisation to stop", true},
    {"sweep", "At quit, waiting for the folder synchronisation to stop", true},
};

// True once the child has ended, left for waitForProgram to reap.
bool programEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A library the program took in from a watched folder, which gained a file while it was not
// running: the start's pass writes its track, and the sweep follows the pass that wrote. The
// navigation saved by the import is gone, for the quit to save it again. Empty when made.
std::string makeLibraryToSyncAtStart(const Testing::TempHome& home, const std::string& library)
{
    const std::string music = home.dir().file("music");
    if (auto made = Testing::makeProgramFlacLibrary(home, music, {"Song1", "Song2", "Song3", "Song4"}, 1,
                                                    {"First Record", "First Record", "Second Record", "Second Record"});
        !made.empty())
        return made;
    const std::string wav =
        Testing::cachedFixtureFile(Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 1, 440, "0.1"), ".wav");
    if (wav.empty()) return "no tone";
    if (Testing::makeTaggedFlac(music + "/9.flac", wav, {"TITLE=Added While Away", "ARTIST=Band", "ALBUM=Third Record"})
        != 0)
        return "no new file";
    return Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                         "('LibrarySyncFoldersAtStartup', '1');"
                                         "DELETE FROM preferences WHERE name = 'LibrarySavedNavigationHistory'");
}

void expectLibraryWholeAndStateSaved(const std::string& library, const std::string& log)
{
    EXPECT_EQ(Testing::sqliteShell(library, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT count(*) FROM preferences WHERE name = "
                                            "'LibrarySavedNavigationHistory'"),
              "1\n")
        << log;
}

// The program started with `held` held, quit by `signal` while it is, and the step let go at
// the quit's progress the case names.
void heldQuit(const HeldQuit& held, int signal, const std::string& pipe, const std::string& errors)
{
    const bool check = std::string(held.place) == "check";
    Testing::ScopedEnv holdCheck("CORVELANE_HOLD_START_CHECK", check ? std::optional<std::string>(pipe)
                                                                     : std::nullopt);
    Testing::ScopedEnv holdSync("CORVELANE_HOLD_START_SYNC",
                                check ? std::nullopt : std::optional<std::string>(std::string(held.place) + ":" + pipe));
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", "/dev/null", errors});
    ASSERT_GT(pid, 0);
    // The program reads the pipe once it has come to the held step: opened for writing
    // then, and kept open until the let-go.
    int writer = -1;
    struct LetGo {
        int& fd;
        ~LetGo()
        {
            if (fd >= 0) ::close(std::exchange(fd, -1));
        }
    } letGo{writer};
    const bool came = Dispatch::MainQueue::instance().runUntil(
        [&] {
            writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            return writer >= 0 || programEnded(pid);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(came && writer >= 0) << "the start never came to the held " << held.place << "\n"
                                     << Testing::readFile(errors);
    ::kill(pid, signal);
    Testing::FileHolds logged(errors, held.letGoAt);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return logged() || programEnded(pid); },
                                                         std::chrono::seconds(60)))
        << Testing::readFile(errors);
    if (held.outlivesTheHold) {
        EXPECT_FALSE(programEnded(pid)) << "the program ended while its synchronisation was still held\n"
                                        << Testing::readFile(errors);
    }
    ::close(std::exchange(writer, -1));
    EXPECT_EQ(Platform::waitForProgramWithin(pid, std::chrono::seconds(60)), 0) << Testing::readFile(errors);
}

}  // namespace

// A quit signal at every held moment of the start's work: the program ends with status 0 (no
// abort from a pass that reached the library after it was freed), the library file whole and the
// navigation saved, and a pass held while the quit went on had to end before the program did.
TEST(QuitProgram, AQuitSignalWhileTheStartsCheckOrSynchronisationRunsEndsCleanly)
{
    for (const auto& held : kHeldQuits)
        for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
            SCOPED_TRACE(std::string(held.place) + " " + name);
            Testing::TempHome home;
            const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
            ASSERT_EQ(makeLibraryToSyncAtStart(home, library), "");
            const std::string pipe = home.dir().file("hold");
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
            const std::string errors = home.dir().file("program.err");
            heldQuit(held, signal, pipe, errors);
            if (HasFatalFailure()) return;
            expectLibraryWholeAndStateSaved(library, Testing::readFile(errors));
            // Nothing the stopped pass left undone is lost: the next start takes the new file in.
            EXPECT_EQ(Testing::programTracksAfterStart(home, 5), "");
        }
}

// The same moments with the window closed, as its close button does, also while a global
// search the window began runs beside them.
TEST(QuitProgram, TheWindowClosedWhileTheStartsCheckOrSynchronisationRunsEndsCleanly)
{
    for (const auto& held : kHeldQuits)
        for (const char* search : {"-", "st"}) {
            SCOPED_TRACE(std::string(held.place) + " search " + search);
            Testing::TempHome home;
            const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
            ASSERT_EQ(makeLibraryToSyncAtStart(home, library), "");
            Testing::WindowSession session(home);
            ASSERT_EQ(session.run("quit_held_session.py", {held.place, held.letGoAt, home.dir().file("hold"), search}), 0)
                << session.output << session.programLogTail(80);
            EXPECT_TRUE(session.printed("\"problems\": []")) << session.output << session.programLogTail(80);
            if (held.outlivesTheHold) {
                EXPECT_TRUE(session.printed("running at the let-go: yes\n"))
                    << "the program ended while its synchronisation was still held\n"
                    << session.output << session.programLogTail(80);
            }
            EXPECT_TRUE(session.printed("\"exit\": 0}")) << session.output << session.programLogTail(80);
            expectLibraryWholeAndStateSaved(library, session.programLogTail(80));
        }
}

}  // namespace TestFile_app_QuitProgramTest
