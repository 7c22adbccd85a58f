// SPDX-License-Identifier: GPL-3.0-or-later
// The window sessions' own footing under a real X server: a session that never ends is ended
// with everything it started, and says so, and leaves nothing of the X server behind; the
// sessions' own window lookups find what xdotool finds, and their keys and clicks reach a window
// as xdotool's do; their walks of the accessibility tree leave out only what they may; their
// servers hold the system's keymap, whether they read it from the system's files or as kept.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_app_WindowSessionTest {

using namespace Corvelane;

TEST(WindowSession, ASessionPastItsLimitIsEndedWithWhatItStartedAndSaysSo)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    window.sessionLimitSeconds = 5;
    // The script waits for a child of its own that never ends: the run returns only when the
    // limit ends the child too, which holds the output open.
    const int status = window.run("endless_session.sh", {});
    EXPECT_TRUE(status == 124 || status == 137) << status << "\n" << window.output;
    EXPECT_NE(window.output.find("the session did not end within 5 s\n"), std::string::npos) << window.output;
    // The X server's authority file is the display reservation's, removed as the session ends:
    // xvfb-run's own folder for it outlived every session a limit ended.
    const std::size_t at = window.output.find("authority: ");
    ASSERT_NE(at, std::string::npos) << window.output;
    const std::string authority = window.output.substr(at + 11, window.output.find('\n', at) - at - 11);
    EXPECT_EQ(authority.find("/xvfb-run."), std::string::npos) << authority;
    EXPECT_FALSE(std::filesystem::exists(authority)) << authority;
    // The next server, on the display number this one let go of (the lowest free one is taken
    // first), has an authority file of its own: beside the whole suite another session was
    // seen on the number at once, and its file was taken for one left behind.
    const std::string next = Testing::xServerRun() +
                             " sh -c 'echo \"$XAUTHORITY\"; test -e \"$0\" && echo present || echo gone' " +
                             Testing::shellQuote(authority);
    FILE* pipe = popen(next.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string seen;
    char chunk[512];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) seen.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << seen;
    const std::string nextAuthority = seen.substr(0, seen.find('\n'));
    EXPECT_NE(nextAuthority, authority) << seen;
    EXPECT_NE(seen.find("\ngone\n"), std::string::npos) << seen;
    EXPECT_FALSE(std::filesystem::exists(nextAuthority)) << nextAuthority;
}

// A session ended at its limit while the program it started still runs says where each of the
// program's threads was: its stacks, read while it ran, follow the log's tail, the main thread's
// among them. A session that ran no program says nothing of threads.
TEST(WindowSession, ASessionPastItsLimitGivesTheStacksOfTheProgramItStillRan)
{
    struct Case {
        const char* script;
        bool program;
    };
    for (const Case& at : {Case{"stuck_program_session.sh", true}, Case{"endless_session.sh", false}}) {
        SCOPED_TRACE(at.script);
        Testing::TempHome home;
        Testing::WindowSession window(home);
        window.sessionLimitSeconds = 10;
        const int status = window.run(at.script, {});
        EXPECT_TRUE(status == 124 || status == 137) << status << "\n" << window.output;
        const std::size_t ended = window.output.find("the session did not end within 10 s\n");
        ASSERT_NE(ended, std::string::npos) << window.output;
        const std::size_t threads = window.output.find("the program's threads (process ", ended);
        if (!at.program) {
            EXPECT_EQ(threads, std::string::npos) << window.output;
            continue;
        }
        ASSERT_NE(threads, std::string::npos) << window.output;
        // The process the session started, not another test's copy of the program.
        const std::size_t started = window.output.find("program started: ");
        ASSERT_NE(started, std::string::npos) << window.output;
        const std::string pid = window.output.substr(started + 17, window.output.find('\n', started) - started - 17);
        EXPECT_EQ(window.output.compare(threads + 31, pid.size() + 2, pid + "):"), 0) << window.output.substr(threads);
        // Its main thread's stack among them: the thread whose number is the process's.
        EXPECT_NE(window.output.find("(LWP " + pid + ") ", threads), std::string::npos) << window.output.substr(threads);
        EXPECT_NE(window.output.find("\n#0 ", threads), std::string::npos) << window.output.substr(threads);
    }
}

// What the session bus and the services it starts write to their error output reaches the
// test apart from the session's own lines, never inside one: a service that writes half a
// line, waits for the session to print a line of its own and then writes the rest leaves that
// line whole, and its own line is kept whole beside.
TEST(WindowSession, WhatTheBusSaysNeverSplitsALineTheSessionPrinted)
{
    Testing::TempHome home;
    const std::filesystem::path services = std::filesystem::path(home.dataHome()) / "dbus-1" / "services";
    std::filesystem::create_directories(services);
    std::ofstream(services / "com.corvelane.test.HalfLines.service")
        << "[D-BUS Service]\nName=com.corvelane.test.HalfLines\nExec=" << Testing::sourceDir()
        << "/tests/app/half_lines_service.sh\n";
    Testing::WindowSession window(home);
    window.sessionLimitSeconds = 90;
    ASSERT_EQ(window.run("bus_words_session.sh", {}), 0) << window.output;
    EXPECT_EQ(window.missingInOrder({"between", "done"}), "") << window.output;
    EXPECT_NE(window.busOutput.find("half a line, then the rest\n"), std::string::npos) << window.busOutput;
}

// The sessions ask the X server of their windows over a connection of their own, where an
// xdotool was started for each look: each lookup gives what xdotool gives, on shown and hidden
// windows, windows inside others, titles in either property, letter case and processes; the
// screen's size, and a window resized as xdotool resizes it. The pixels of a window of known
// colours, of parts of it and of the screen, read through memory shared with the server, are
// those a read down the connection gives, byte for byte, and reads neither can make give none.
TEST(WindowSession, TheSessionsOwnWindowLookupsFindWhatXdotoolFinds)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    ASSERT_EQ(window.run("x_windows_session.py", {}), 0) << window.output;
    EXPECT_EQ(window.missingInOrder({"20 lookups, 20 the same", "pixel reads differing 0 read through shared memory 5",
                                     "resizes declined [False, False, False, False]", "close sent True", "close message True", "done"}), "")
        << window.output;
}

// The sessions type keys and move and click the pointer from their own connection to the X
// server, where an xdotool was started for each: a window receives the same events from each of
// them as from xdotool's `key` (modifiers, letters that need Shift, media keys, several keys in
// one call, and typed without the pause after each press and release), `mousemove ... click` (in
// a window and on the screen, each button), moves alone and a drag, and what they leave to xdotool
// they do not send at all.
TEST(WindowSession, TheSessionsOwnKeysAndClicksReachAWindowAsXdotoolsDo)
{
    Testing::TempHome home;
    Testing::WindowSession window(home);
    ASSERT_EQ(window.run("x_input_session.py", {}), 0) << window.output;
    EXPECT_EQ(window.missingInOrder({"declined [False, False, False, False, False, False, False, False, False] []", "35 cases, 35 the same", "done"}), "")
        << window.output;
}

// The sessions' walks of the program's accessibility tree skip questions whose answers they
// know: the children of the roles that hold none, and what hidden objects hold. Measured by a
// reader asking every object of the window on the Tracks page everything: no object of those
// roles holds anything, and a walk of what is shown lists exactly what lies outside hidden
// objects, the hidden pages leaving some out. The walks' calls go through a channel of the
// sessions' own to the bus: every call they send, asked of every object of the window and of one
// gone, answers there as it does through python-dbus. A lazy walk's names and extents, read each
// way a check reads them (names, extents, both, a name's matches on show, from the last entry
// back), are each object's own, and read in the walk's order take a round trip a role, not one
// an object.
TEST(WindowSession, TheSessionsWalksOfTheTreeLeaveOutOnlyWhatHiddenObjectsHold)
{
    Testing::TempHome home;
    std::vector<std::string> titles, albums;
    for (int track = 1; track <= 12; ++track) {
        titles.push_back("Song " + std::to_string(track));
        albums.push_back("Album " + std::to_string(track % 3));
    }
    const std::string made = Testing::makeProgramFlacLibrary(home, home.dir().file("music"), titles, 1, albums);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::WindowSession window(home);
    ASSERT_EQ(window.run("walk_session.py", {library, window.shots.string()}), 0) << window.output << window.programLog();
    std::vector<std::string> lines = {"window mapped yes", "leaf roles holding objects []", "channel made yes",
                                      "channel answers compared many", "channel answers differing 0 []",
                                      "shown-only walk missing 0 extra 0", "left out under hidden objects some"};
    for (const std::string way : {"names", "extents", "names and extents", "a name's matches", "backwards"}) {
        lines.push_back("lazy reads " + way + " objects many differing 0 []");
        // Read from the last entry back, each read asks what comes after it: already read.
        if (way != "backwards") lines.push_back("lazy reads " + way + " round trips a role's at a time");
    }
    lines.push_back("done");
    EXPECT_EQ(window.missingInOrder(lines), "") << window.output;
    EXPECT_EQ(window.output.find("cells 0\n"), std::string::npos) << window.output;
}

// The sessions' X servers start on a keymap kept beside the display reservations, made from
// what a server on the system's keyboard files held, where each server compiled those files
// afresh. In turn: none kept yet, kept, kept but older than the system's files (and mapping A to
// Q, which a server must not take), a folder left without its rules, and kept again. Each
// server holds the system's keymap, key for key; it reads the kept one (its parts named "kept")
// only when one whole and newer than the system's files is there, and a server on the system's
// files leaves one for the next. The dumps differ only by their parts' names and by the
// entries of a key type that map a modifier combination to the first level, which every
// combination not listed maps to anyway.
TEST(WindowSession, EveryServerHoldsTheKeymapOfTheSystemsKeyboardFiles)
{
    struct Case {
        const char* name;
        // What is done to the kept keymap before the server starts.
        std::function<void(const std::filesystem::path& kept)> before;
        bool readsKept;
    };
    const auto older = [](const std::filesystem::path& kept) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kept))
            if (entry.is_regular_file())
                std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() -
                                                                   std::chrono::hours(24 * 365 * 30));
    };
    const auto nothing = [](const std::filesystem::path&) {};
    const std::vector<Case> cases = {
        {"none kept yet", nothing, false},
        {"kept by the server before", nothing, true},
        {"kept before the system's files changed, A mapped to Q",
         [&](const std::filesystem::path& kept) {
             const std::string symbols = (kept / "symbols" / "kept").string();
             std::string text = Testing::readFile(symbols);
             const std::size_t at = text.find("key <AC01>");
             ASSERT_NE(at, std::string::npos);
             const std::size_t end = text.find('}', at);
             text.replace(at, end - at + 1, "key <AC01> { [ q, Q ] }");
             std::ofstream(symbols, std::ios::trunc) << text;
             older(kept);
         },
         false},
        {"a folder left without its rules",
         [](const std::filesystem::path& kept) { std::filesystem::remove_all(kept / "rules"); }, false},
        {"kept again", nothing, true},
    };
    const auto normalised = [](const std::string& dump) {
        std::string out;
        std::size_t at = 0;
        while (at < dump.size()) {
            std::size_t end = dump.find('\n', at);
            if (end == std::string::npos) end = dump.size();
            std::string line = dump.substr(at, end - at);
            at = end + 1;
            if (line.find("map[") != std::string::npos && line.ends_with("= Level1;")) continue;
            if (line.starts_with("xkb_") && line.find('"') != std::string::npos) line = line.substr(0, line.find(' '));
            out += line + "\n";
        }
        return out;
    };
    // A keymap folder of its own; the display numbers stay reserved where every other
    // session's are, which a server on a number another one holds would take down.
    Testing::TempDir keymaps;
    const std::filesystem::path kept = keymaps.path() / "keymap";
    const Testing::ScopedEnv keymap("CORVELANE_X_KEYMAP", kept.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::filesystem::exists(kept)) c.before(kept);
        Testing::TempDir folder;
        std::string output;
        ASSERT_EQ(Testing::runCommand(Testing::xServerRun() + " -s '-screen 0 800x600x24' " +
                                          Testing::shellQuote(Testing::sourceDir() + "/tests/app/kept_keymap_session.sh") +
                                          " " + Testing::shellQuote(folder.path().string()) + " 2>&1",
                                      &output),
                  0)
            << output;
        const std::string raw = Testing::readFile(folder.file("session.xkb"));
        EXPECT_EQ(raw.find("xkb_symbols \"kept\"") != std::string::npos, c.readsKept) << raw.substr(0, 200);
        const std::string session = normalised(raw);
        const std::string system = normalised(Testing::readFile(folder.file("system.xkb")));
        ASSERT_NE(system.find("key <AC01>"), std::string::npos) << system;
        EXPECT_EQ(session, system);
        // What the next server reads: a whole keymap, with the system's keys.
        ASSERT_TRUE(std::filesystem::exists(kept / "rules" / "kept")) << "no keymap kept";
        const std::string symbols = Testing::readFile((kept / "symbols" / "kept").string());
        EXPECT_EQ(symbols.find("key <AC01> { [ q, Q ] }"), std::string::npos) << "the changed keymap stayed";
    }
}

}  // namespace TestFile_app_WindowSessionTest
