// SPDX-License-Identifier: GPL-3.0-or-later
// A seeded monkey over the real program's window under an X server: random clicks, drags of
// 150 points, keys and wheel turns for a bounded time, on a library whose folder holds damaged
// files beside good ones, started in turn on the pages whose grids answer later. The program
// must still run at the end, and every run of it must end with status 0 and no report of the
// sanitizers in its log. It runs for minutes, so it is no part of the regular run (DISABLED_):
// scripts/monkey.sh runs it, one seed at a time, in a network of its own.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_MonkeyProgramTest {

using namespace Corvelane::Testing;
using namespace std::string_literals;

namespace {

std::string environmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Damages some of the library's files where they lie and puts broken files beside them: a
// stream cut short, frames overwritten, a header zeroed, and files that only look like music or
// pictures. After the import, so that the library holds rows for files that no longer read.
void damage(const std::string& path, std::size_t index)
{
    namespace fs = std::filesystem;
    const auto size = fs::file_size(path);
    if (index == 1) {
        fs::resize_file(path, size * 2 / 5);
    } else if (index == 3) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2));
        for (int i = 0; i < 4096; ++i) file.put(static_cast<char>((i * 97 + 13) & 0xff));
    } else if (index == 5) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(8);
        for (int i = 0; i < 34; ++i) file.put('\0');
    } else if (index == 0) {
        const fs::path folder = fs::path(path).parent_path();
        writeBytes(folder / "noise.flac", std::string(5000, '\x5a'));
        writeBytes(folder / "empty.mp3", "");
        writeBytes(folder / "header-only.wav", "RIFF\x24\x00\x00\x00WAVEfmt "s);
        writeBytes(folder / "cover.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\xff\xff\xff\xff"s);
        writeBytes(folder / "folder.jpg", "\xff\xd8\xff\xe0\x00\x10JFIF"s + std::string(300, '\x01'));
        writeBytes(folder / "broken.cue", "FILE \"missing.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 99:99:99\n");
    }
}

}  // namespace

TEST(MonkeyProgram, DISABLED_ASeededMonkeyLeavesTheProgramRunningAndEveryRunClean)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox or flac missing";
    const std::string seed = environmentOr("CORVELANE_MONKEY_SEED", "1");
    const std::string seconds = environmentOr("CORVELANE_MONKEY_SECONDS", "180");
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::vector<std::string> titles{"one", "two", "three", "four", "five", "six", "seven", "eight"};
    const std::string made = makeProgramFlacLibrary(home, music, titles, 2,
                                                    {"Record", "Record", "Record", "Second", "Second", "Third", "Third", "Third"});
    ASSERT_TRUE(made.empty()) << made;
    for (std::size_t i = 0; i < titles.size(); ++i) damage(music + "/" + std::to_string(i + 1) + ".flac", i);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    WindowSession session(home);
    session.sessionLimitSeconds = std::stoi(seconds) + 600;
    const int status = session.run("monkey_session.py", {library, session.shots.string(), seed, seconds});
    const std::string log = session.programLog();
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(200);
    EXPECT_TRUE(session.printed("monkey alive at the end yes\n")) << session.output << session.programLogTail(200);
    EXPECT_TRUE(session.printed("program faults none\n")) << session.output << session.programLogTail(200);
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "free(): invalid"})
        EXPECT_EQ(log.find(report), std::string::npos) << report << "\n" << log.substr(log.find(report), 20000);
}

}  // namespace TestFile_app_MonkeyProgramTest
