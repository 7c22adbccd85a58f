// SPDX-License-Identifier: GPL-3.0-or-later
// The program as a user with files named in another character set meets it: a music folder
// holding a file whose name is Latin-1 and a folder whose name is not UTF-8 is added through
// the remote; the library takes both in with their names' bytes as they are on disk (sqlite3
// reads them), shows the undecodable byte replaced, and both play through the system's
// default ALSA device (here ALSA's own "file" plugin).

#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace TestFile_app_ByteNamesProgramTest {

using namespace Corvelane;

namespace {

// The raw samples of `file` as the shared device takes them with the default settings: 32-bit
// integers, the widest format it runs at, which hold every 16-bit sample exactly.
std::string rawSamples(const Testing::TempDir& dir, const std::string& file, const std::string& name)
{
    const std::string raw = dir.file(name + ".s32");
    EXPECT_EQ(Testing::runCommand("sox " + Testing::shellQuote(file) + " -b 32 -e signed-integer -t raw " +
                                  Testing::shellQuote(raw)),
              0);
    return Testing::readFile(raw);
}

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(ByteNamesProgram, AFileAndAFolderNamedInLatin1AreImportedAndPlayed)
{
    Testing::TempHome home;
    const Testing::TempDir& dir = home.dir();
    const std::string output = dir.file("out.raw");
    const std::string config = dir.file("asound.conf");
    std::ofstream(config) << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \""
                          << output << "\"\n format \"raw\"\n}\n";
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", config);

    // "café" in Latin-1: the 0xE9 byte starts no UTF-8 sequence.
    const std::string latin1 = "caf\xE9";
    const std::string music = dir.file("music");
    const std::string namedFile = music + "/Plain/" + latin1 + ".flac";
    const std::string inFolder = music + "/" + latin1 + " disc/01.flac";
    std::filesystem::create_directories(music + "/Plain");
    std::filesystem::create_directories(music + "/" + latin1 + " disc");
    const std::string wav1 = dir.file("one.wav");
    const std::string wav2 = dir.file("two.wav");
    ASSERT_EQ(Testing::runCommand("sox -D -n -r 44100 -b 16 -c 2 " + wav1 + " synth 0.6 whitenoise vol 0.5"), 0);
    ASSERT_EQ(Testing::runCommand("sox -D -n -r 44100 -b 16 -c 2 " + wav2 + " synth 0.4 pinknoise vol 0.5"), 0);
    // The first has no title: the library takes its name for one.
    ASSERT_EQ(Testing::runCommand("flac -s -f -o " + Testing::shellQuote(namedFile) + " " + wav1 +
                                  " -T ARTIST=Band -T ALBUM=Names -T TRACKNUMBER=1"),
              0);
    ASSERT_EQ(Testing::runCommand("flac -s -f -o " + Testing::shellQuote(inFolder) + " " + wav2 +
                                  " -T TITLE=inside -T ARTIST=Band -T ALBUM=Names -T TRACKNUMBER=2"),
              0);
    const std::string first = rawSamples(dir, wav1, "one");
    const std::string second = rawSamples(dir, wav2, "two");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    Testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    Testing::ScopedEnv display("DISPLAY", std::nullopt);
    const std::string terminal = dir.file("terminal.out");
    const pid_t pid = Platform::spawnProgram({Testing::programPath()}, {"/dev/null", terminal, terminal});
    ASSERT_GT(pid, 0);
    const std::string logPath = home.dataHome() + "/Corvelane/corvelane_forge.log";
    std::string port;
    const bool ready = Dispatch::MainQueue::instance().runUntil(
        [&] {
            const std::string log = Testing::readFile(logPath);
            port = Testing::remoteStartedPort(log);
            return !port.empty() && log.find("Start-up finished") != std::string::npos;
        },
        std::chrono::seconds(60));
    Testing::PeerResult session;
    if (ready)
        session = Testing::runPeer({"/usr/bin/python3", Testing::sourceDir() + "/tests/app/byte_names_session.py", port,
                                    terminal, music, "2"});
    // Both tracks went out, the one named in Latin-1 first and the one in the folder after it.
    const bool played = ready && session.exitStatus == 0 &&
                        Dispatch::MainQueue::instance().runUntil(
                            [&] {
                                const std::string got = Testing::readFile(output);
                                const auto at = got.find(first);
                                return at != std::string::npos && got.find(second, at) != std::string::npos;
                            },
                            std::chrono::seconds(60));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Platform::waitForProgram(pid), 0) << Testing::readFile(terminal);
    ASSERT_TRUE(ready) << Testing::readFile(terminal);
    ASSERT_EQ(session.exitStatus, 0) << session.output << session.errors << Testing::readFile(logPath);
    EXPECT_TRUE(played) << session.output << Testing::readFile(logPath);

    // The stored paths hold the names' bytes as the disk does; the title made of the name
    // shows the undecodable byte as U+FFFD.
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string rows = Testing::sqliteShell(
        library, "SELECT hex(location_rel_path) || '|' || title FROM tracks ORDER BY track_number;");
    const std::string firstRow = hexOf("/Plain/" + latin1 + ".flac") + "|caf\xEF\xBF\xBD\n";
    const std::string secondRow = hexOf("/" + latin1 + " disc/01.flac") + "|inside\n";
    const auto firstAt = rows.find(firstRow);
    EXPECT_NE(firstAt, std::string::npos) << rows;
    EXPECT_NE(rows.find(secondRow, firstAt), std::string::npos) << rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_NE(session.output.find("title caf\xEF\xBF\xBD\n"), std::string::npos) << session.output;
    EXPECT_NE(session.output.find("title inside\n"), std::string::npos) << session.output;
}

}  // namespace TestFile_app_ByteNamesProgramTest
