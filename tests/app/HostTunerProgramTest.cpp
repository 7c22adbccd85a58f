// SPDX-License-Identifier: GPL-3.0-or-later
// The program with its system tuning switched on, playing a track under its own X server: rtkit
// (a stand-in on a private system bus) is asked to raise the program's output thread, the file
// indexer's miner (a stand-in on the private session bus) is paused while the music plays, and
// the quit puts both back; a program killed while it plays leaves the indexer running.

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/HostTunerStandIns.h"
#include "tests/support/PrivateLoginManager.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace TestFile_app_HostTunerProgramTest {

using namespace Corvelane;

namespace {

constexpr const char* kLogDir = "CVL_HOST_TUNER_LOGS";

// The thread id rtkit was asked to raise, or empty.
std::string raisedThread(const std::vector<std::string>& calls)
{
    const std::string prefix = "MakeThreadRealtime ";
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0)
            return call.substr(prefix.size(), call.find(' ', prefix.size()) - prefix.size());
    return {};
}

// What the services were asked once the program, playing with the tuning on, got `signal`;
// outside the private buses, the test runs again inside them.
struct Ended {
    std::string tid;
    std::vector<std::string> rtkit;
    std::vector<std::string> miner;
};

void playUntil(int signal, Ended& ended)
{
    if (!Testing::insidePrivateLoginManager()) {
        ASSERT_TRUE(Testing::privateLoginManagerAvailable());
        ASSERT_EQ(Testing::runCommand("command -v xvfb-run && command -v setpriv && command -v sox"), 0);
        Testing::TempDir logs;
        Testing::ScopedEnv logDir(kLogDir, logs.path().string());
        std::string output;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
        EXPECT_EQ(Testing::runUnderPrivateBuses(filter, Testing::hostTunerStandIns(logs.path().string(), "{}"), &output), 0)
            << output;
        return;
    }
    const std::string logs = std::getenv(kLogDir);
    Testing::TempHome home;
    Testing::TempDir dir;
    // As the audio settings page stores its switches.
    Util::UserDefaults::setInteger("UseHostTune", 1);
    Util::UserDefaults::setInteger("HostTuneSpotlight", 1);
    const std::string output = dir.file("out.raw");
    {
        std::ofstream config(dir.file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
               << "\"\n format \"raw\"\n}\n";
    }
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("asound.conf"));
    const std::string track = dir.file("track.wav");
    ASSERT_EQ(Testing::makeFixtureFile(track, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 60, 440, "0.5")), 0);

    // Without the privilege to schedule itself (as a desktop user runs it), the output thread
    // is refused real time, which is what rtkit is asked for.
    const std::string pidFile = dir.file("program.pid");
    const std::string runLog = dir.file("run.out");
    const pid_t session = Platform::spawnProgram(
        {"/bin/sh", "-c",
         Testing::xServerRun() + " -s '-screen 0 1280x800x24' sh -c 'echo $$ > \"$0\"; exec setpriv --bounding-set "
         "-sys_nice -- \"$1\" \"$2\"' '" + pidFile + "' '" + Testing::programPath() + "' '" + track + "'"},
        {"/dev/null", runLog, runLog});
    ASSERT_GT(session, 0);
    auto& main = Dispatch::MainQueue::instance();
    pid_t program = 0;
    ASSERT_TRUE(main.runUntil([&] { return (program = std::atoi(Testing::readFile(pidFile).c_str())) > 0; },
                              std::chrono::seconds(30)))
        << Testing::readFile(runLog);
    // A second of sound reached the device while the tuning holds.
    const auto heard = [&] {
        const std::string got = Testing::readFile(output);
        const auto first = got.find_first_not_of('\0');
        return first != std::string::npos && got.size() - first >= 44100u * 8;
    };
    const bool played = main.runUntil(
        [&] { return heard() && !raisedThread(Testing::hostTunerCalls(logs + "/rtkit.log")).empty() &&
                     !Testing::hostTunerCalls(logs + "/miner.log").empty(); },
        std::chrono::seconds(60));
    const std::string tid = raisedThread(Testing::hostTunerCalls(logs + "/rtkit.log"));
    const bool programsThread =
        !tid.empty() && std::filesystem::exists("/proc/" + std::to_string(program) + "/task/" + tid);
    const auto whilePlaying = Testing::hostTunerCalls(logs + "/miner.log");
    ::kill(program, signal);
    const int status = Platform::waitForProgram(session);
    EXPECT_TRUE(played) << "sound, the raise and the pause\n" << Testing::readFile(runLog);
    EXPECT_TRUE(programsThread) << "rtkit raised thread " << tid << " of the program " << program;
    EXPECT_EQ(whilePlaying, std::vector<std::string>{"PauseForProcess \"Corvelane Forge\" \"Playing audio\""});
    if (signal == SIGTERM)
        EXPECT_EQ(status, 0) << Testing::readFile(runLog);
    else
        // The miner notices the program gone in its own time.
        EXPECT_TRUE(main.runUntil(Testing::FileHolds(logs + "/miner.log", "Released "), std::chrono::seconds(60)));
    ended = {tid, Testing::hostTunerCalls(logs + "/rtkit.log"), Testing::hostTunerCalls(logs + "/miner.log")};
}

}  // namespace

TEST(HostTunerProgram, PlayingRaisesTheOutputThreadAndPausesTheMinerUntilTheQuit)
{
    Ended ended;
    playUntil(SIGTERM, ended);
    // Outside, the test ran again in the child with the private buses.
    if (!Testing::insidePrivateLoginManager() || HasFatalFailure())
        return;
    EXPECT_EQ(ended.rtkit, (std::vector<std::string>{"MakeThreadRealtime " + ended.tid + " 20",
                                                     "MakeThreadHighPriority " + ended.tid + " 0"}))
        << "the quit put the thread back";
    EXPECT_EQ(ended.miner, (std::vector<std::string>{"PauseForProcess \"Corvelane Forge\" \"Playing audio\"", "Resume 7"}))
        << "the quit resumed the miner";
}

// A program killed while it plays has no quit to resume the miner: the pause ends as the
// program leaves the bus, or the indexer would stay paused until the miner restarts.
TEST(HostTunerProgram, AProgramKilledWhilePlayingLeavesTheIndexerRunning)
{
    Ended ended;
    playUntil(SIGKILL, ended);
    // Outside, the test ran again in the child with the private buses.
    if (!Testing::insidePrivateLoginManager() || HasFatalFailure())
        return;
    EXPECT_EQ(ended.miner, (std::vector<std::string>{"PauseForProcess \"Corvelane Forge\" \"Playing audio\"", "Released 7"}));
}

}  // namespace TestFile_app_HostTunerProgramTest
