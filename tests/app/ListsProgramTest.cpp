// SPDX-License-Identifier: GPL-3.0-or-later
// A companion app meets the program's lists as a user's library gives them (a few albums of
// one artist, added through the remote): saving a scroll position brings no reload of the
// view that saved it, every section of the artist's page answers, and the streaming browse
// selection and the artist's playlists answer when asked for directly. curl and
// python3-websockets are the client.

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <filesystem>
#include <string>

namespace TestFile_app_ListsProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(ListsProgram, ACompanionAppSavesAScrollPositionAndOpensAnArtistsEverySection)
{
    if (runCommand("command -v sox >/dev/null && command -v flac >/dev/null") != 0) FAIL() << "sox or flac missing";
    TempHome home;
    TempDir dir;
    const std::string music = dir.file("music");
    std::filesystem::create_directory(music);
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    const char* albums[] = {"First Record", "Second Record", "Third Record"};
    for (const char* album : albums) {
        for (int track = 1; track <= 2; ++track) {
            const std::string flac = music + "/" + album + " " + std::to_string(track) + ".flac";
            ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(flac) + " " + shellQuote(wav) + " -T TITLE=Track" +
                                 std::to_string(track) + " -T ARTIST=Band -T ALBUMARTIST=Band " +
                                 shellQuote(std::string("-TALBUM=") + album) + " -T TRACKNUMBER=" +
                                 std::to_string(track)),
                      0);
        }
    }

    const std::string terminal = dir.file("terminal.out");
    const pid_t pid = Platform::spawnProgram({programPath()}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::string port;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string log = readFile(logPath);
            port = remoteStartedPort(log);
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));
    PeerResult session;
    if (ready)
        session = runPeer({"/usr/bin/python3", sourceDir() + "/tests/app/lists_session.py", port, terminal, music,
                           std::to_string(std::size(albums))});
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0) << readFile(terminal);
    ASSERT_TRUE(ready) << readFile(terminal);

    ASSERT_EQ(session.exitStatus, 0) << session.errors << session.output;
    rapidjson::Document summary;
    summary.Parse(session.output.c_str());
    ASSERT_TRUE(!summary.HasParseError() && summary.IsObject()) << session.output;
    EXPECT_TRUE(summary["problems"].IsArray() && summary["problems"].Empty()) << session.output;
    ASSERT_TRUE(summary["sections"].IsArray()) << session.output;
    EXPECT_GE(summary["sections"].Size(), 3u) << "the library artist's albums, composer albums and playlists";
}

}  // namespace TestFile_app_ListsProgramTest
