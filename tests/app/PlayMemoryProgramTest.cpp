// SPDX-License-Identifier: GPL-3.0-or-later
// The program's memory over a long listening session: tracks of every format played one after
// another from the library's tracks page, as a listener double-clicks row after row. What a
// play leaves behind must not add up: after the last the program holds what it held once
// every format had played, give or take a track's worth.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace TestFile_app_PlayMemoryProgramTest {

using namespace Corvelane;

namespace {

std::string remotePort(const std::string& log)
{
    const std::string marker = "Remote started on port ";
    const auto at = log.find(marker);
    if (at == std::string::npos) return {};
    const auto end = log.find_first_not_of("0123456789", at + marker.size());
    return log.substr(at + marker.size(), end - at - marker.size());
}

}  // namespace

TEST(PlayMemoryProgram, HundredsOfPlaysOfEveryFormatLeaveTheMemoryOfTheFirst)
{
    Testing::TempHome home;
    Testing::TempDir dir;
    const std::string music = dir.file("music");
    std::filesystem::create_directories(music);
    // One-second tracks of each kind of loader: FLAC, WAVE, AIFF, WavPack and DSD (DSF and
    // DSDIFF), twelve of each.
    constexpr int kEach = 12;
    int made = 0;
    for (int i = 0; i < kEach; ++i) {
        const std::string tone = "synth 1 sine " + std::to_string(300 + 20 * i) + " vol 0.3";
        for (const char* kind : {"flac", "wav", "aiff"}) {
            const std::string file = music + "/" + kind + std::to_string(i) + "." + kind;
            ASSERT_EQ(Testing::makeFixtureFile(file, std::string("sox -n -r 44100 -b 16 -c 2 {out} ") + tone), 0);
            ++made;
        }
        const std::string wav = dir.file("pack" + std::to_string(i) + ".wav");
        ASSERT_EQ(Testing::makeFixtureFile(wav, "sox -n -r 48000 -b 24 -c 2 {out} " + tone), 0);
        ASSERT_EQ(Testing::runCommand("wavpack -q -y '" + wav + "' -o '" + music + "/pack" + std::to_string(i) +
                                      ".wv'"),
                  0);
        ++made;
        const std::string base = dir.file("dsd" + std::to_string(i));
        ASSERT_TRUE(Testing::makeDsdFiles(base, Testing::dsdTone(500 + 30 * i, 0.4, 2822400, 1.0, 2), 2822400, 2));
        std::filesystem::rename(base + ".dsf", music + "/dsd" + std::to_string(i) + ".dsf");
        std::filesystem::rename(base + ".dff", music + "/dsd" + std::to_string(i) + ".dff");
        made += 2;
    }

    // The device: ALSA's file plugin, whose growing file tells that a play's samples arrived.
    const std::string device = dir.file("device.raw");
    const std::string config = dir.file("asound.conf");
    std::ofstream(config) << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \""
                          << device << "\"\n format \"raw\"\n}\n";
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", config);
    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::nullopt);
    const std::string terminal = dir.file("terminal.out");
    const std::string log = home.dataHome() + "/Corvelane/corvelane_forge.log";
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    std::string port;
    const bool started = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string text = Testing::readFile(log);
            port = remotePort(text);
            return !port.empty() && text.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));

    // Six passes over the page: more plays than the edits an undo history keeps, so that
    // whatever each play leaves behind shows past any bound of that history. Measured from the
    // third: over the first passes the allocator's free lists settle, a megabyte and a half that
    // then holds however long the plays go on (twelve passes end where five did), and which
    // with a loaded machine's timing put the fourth pass past the bound from the first.
    const int plays = 6 * made;
    std::string report;
    int status = -1;
    if (started)
        status = Testing::runCommand("python3 '" + Testing::sourceDir() + "/tests/app/replay_memory.py' " + port +
                                         " '" + terminal + "' " + std::to_string(pid) + " '" + music + "' " +
                                         std::to_string(made) + " " + std::to_string(plays) + " '" + device + "'",
                                     &report);
    ::kill(pid, SIGTERM);
    const int quitStatus = Platform::waitForProgram(pid);
    ASSERT_TRUE(started) << Testing::readFile(terminal);
    ASSERT_EQ(status, 0) << report << Testing::readFile(log);
    EXPECT_EQ(quitStatus, 0);

    std::istringstream words(report.substr(report.rfind("rss ")));
    std::string label;
    long firstKb = 0, lastKb = 0;
    words >> label >> firstKb >> lastKb;
    ASSERT_GT(firstKb, 0) << report;
    std::cout << "growth over the plays " << lastKb - firstKb << " kB (" << firstKb << " to " << lastKb << ")\n";
    // A track's worth: a one-second track of the widest kind here as the device's slot holds
    // it (DSD64 as 2.8 MHz bytes, PCM as 64-bit samples) is under a megabyte; 2 MB leaves the
    // allocator its slack. Each replaced queue kept whole added about 4 KB a library track,
    // over 20 MB a pass here.
    EXPECT_LT(lastKb - firstKb, 2 * 1024) << "over the third pass at least " << firstKb << " kB, over the last of "
                                          << plays << " plays at least " << lastKb << " kB";
}

}  // namespace TestFile_app_PlayMemoryProgramTest
