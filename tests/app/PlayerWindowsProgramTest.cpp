// SPDX-License-Identifier: GPL-3.0-or-later
// The program's player windows under a real X server: the transport bar's play button starts
// playback as the desktop's media controls report it, the bar shows the title and a running
// time, a drag of its position slider seeks once, its mini-player button swaps the windows and
// the mini player's close button swaps them back; the mini player's place is stored with
// point decimals also under a locale that writes decimal commas.

#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/PreferenceText.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_PlayerWindowsProgramTest {

using namespace Corvelane;

// The whole desktop session runs first, driven by a shell script that prints what it saw. The
// checks come afterwards and read that output, the screenshot files and the program's database. A
// new step therefore needs both a line printed by the script and a check here.
TEST(PlayerWindowsProgram, TheBarPlaysAndSeeksTheMiniPlayerSwapsWithTheMainWindowAndKeepsItsPlace)
{
    // The lookups are joined with &&, so a single missing tool gives a non-zero status. That fails
    // the test with a message rather than skipping it.
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v playerctl && command -v sox && command -v sqlite3 && "
                            "command -v localedef") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, sqlite3 or localedef missing";
    // Declared before the environment guards and the bus, whose paths lie inside it: locals are
    // destroyed in reverse order, so the folder's owner goes last.
    Testing::TempHome home;
    {
        // The inner block closes the stream, so the configuration is fully on disk before the
        // program starts. ALSA's null device takes the sound without needing a sound card.
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    // This variable replaces ALSA's usual top configuration file, which is why the file written
    // above first includes the system's own alsa.conf.
    Testing::ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    // A German number format: a frame written through the locale would read "12,00".
    const std::string locales = Testing::localeFolder("de_DE.UTF-8");
    ASSERT_FALSE(locales.empty());
    // glibc looks for compiled locales in this folder, so the German one need not be installed on
    // the machine.
    Testing::ScopedEnv locpath("LOCPATH", locales);
    Testing::ScopedEnv numeric("LC_NUMERIC", std::string("de_DE.UTF-8"));
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        files[i] = home.dir().file(std::string(1, char('a' + i)) + ".flac");
        ASSERT_EQ(Testing::makeFixtureFile(files[i], Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 30, 440, "0.3")), 0);
    }
    // Preferences have to be in place before runCommand, which returns when the session has
    // already ended.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    // Qt picks its platform plugin from this variable. A value such as "offscreen" taken over from
    // the test runner would keep the windows off the X server, where xdotool looks for them.
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    // The pictures go under the working directory, not the temporary home, so they can still be
    // looked at after the test.
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string log = home.dir().file("program.out");
    std::string output;
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    // The commands nest: the X server wraps the bus, and the bus wraps the script, so the script
    // and the program share both. Paths stand in single quotes against spaces, and 2>&1 brings
    // error messages into the output that failures print.
    const int status = Testing::runCommand(
        Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
            "/tests/app/player_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + files[0] + "' '" +
            files[1] + "' '" + shots.string() + "' 2>&1",
        &output);
    ASSERT_EQ(status, 0) << output << Testing::readFile(log);
    // Each line is looked for anywhere in the output, so their order is not checked. The closing
    // newline matters: "seeks 1\n" does not match "seeks 12\n", as a bare "seeks 1" would.
    const char* expected[] = {
        "status at start Playing\n", "status after a click Paused\n", "status after play Playing\n",           "elapsed advances\n",      "bar shot written\n",
        "seeks 1\n",                   "mini player mapped\n", "main window unmapped\n", "mini normal shot written\n",
        "mini player moved\n",         "mini tech shot written\n", "main window back\n", "program status 0\n",
    };
    for (const char* line : expected) EXPECT_NE(output.find(line), std::string::npos) << line << output;
    const auto title = output.find("title ");
    ASSERT_NE(title, std::string::npos) << output;
    // "title " is six characters long, so this is the first character of the title. A newline
    // there means the bar showed an empty one.
    EXPECT_NE(output[title + 6], '\n') << "the bar shows a title: " << output;
    const auto at = output.find("position after drag ");
    ASSERT_NE(at, std::string::npos) << output;
    // The number starts after the 20 characters of the label. stoi stops at the first character
    // that is not a digit, so "15\n" reads as 15.
    const int seconds = std::stoi(output.substr(at + 20));
    // A range, not one value: the slider is dragged by pixels and playback runs on before the
    // position is read.
    EXPECT_GE(seconds, 10) << output;
    EXPECT_LE(seconds, 20) << output;
    for (const char* shot : {"player-bar.png", "player-mini-normal.png", "player-mini-tech.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
    // The place kept: the move, as an offset from the screen's centre, in point decimals.
    const std::string frame = Testing::sqliteShell(home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                   "SELECT value FROM preferences WHERE name = 'MiniPlayerWindowFrame'");
    EXPECT_NE(frame.find('.'), std::string::npos) << frame;
    // Three commas separate four numbers, as in "12.5,30.0,300.0,200.0". Written with decimal
    // commas, the same frame would hold seven.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), ','), 3) << "four numbers, no decimal commas: " << frame;
    const auto saved = Data::PreferenceText::readRect(frame);
    ASSERT_TRUE(saved.has_value()) << frame;
    // A window left at the centre would have an offset of zero, so this shows that the move itself
    // was stored.
    EXPECT_NE(saved->x, 0.0) << frame;
}

TEST(PlayerWindowsProgram, TheMiniPlayersPlusAndMoreButtonsAddThePlayingTrackToAPlaylist)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v sox && command -v flac && command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sox, flac or sqlite3 missing";
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string music = home.dir().file("music");
    // The helper returns an empty string on success and otherwise the text shown by the assertion.
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first"}, 60);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // Added before the program starts, so the playlist is already in the library when the menus
    // are opened.
    Testing::sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    std::string output;
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = Testing::runCommand(
        Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
            "/tests/app/mini_player_menu_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + music +
            "/1.flac' 2>&1",
        &output);
    ASSERT_EQ(status, 0) << output << Testing::readFile(log);
    // Each button's menu: its title entry, then the library's playlists.
    for (const char* button : {"plusButton", "moreButton"}) {
        SCOPED_TRACE(button);
        // The newline straight after "Mix"; makes this the whole menu: a further entry would break
        // the match.
        EXPECT_NE(output.find(std::string(button) + " menu \"Add to Playlist\" (off); \"Mix\";\n"), std::string::npos)
            << output;
        EXPECT_NE(output.find(std::string(button) + " chose Mix\n"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("program status 0\n"), std::string::npos) << output;
    // Each button adds the track once, and a playlist may hold the same track twice, hence
    // "first,first". If one button did nothing, the result would be "first".
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT group_concat(t.title) FROM playlists_tracks JOIN tracks t "
                                            "USING (track_id) JOIN playlists p USING (playlist_id) WHERE p.title = 'Mix'"),
              "first,first\n")
        << Testing::readFile(log);
}

TEST(PlayerWindowsProgram, OnAShortScreenTheTechnicalPageScrollsUnderTheWheelWithoutAScrollerTakingRoom)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v sox") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sox missing";
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string file = home.dir().file("a.flac");
    ASSERT_EQ(Testing::makeFixtureFile(file, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 60, 440, "0.3")), 0);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 1);
    // The program starts with the mini player, as an administrator may have it do.
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the program can read it.
    std::ofstream(home.dataHome() + "/Corvelane/adminconfig.json") << R"({"startWithMiniPlayer": true})";
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    std::string output;
    // 600 points high: the technical page (625 with its band) does not fit.
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = Testing::runCommand(
        Testing::xServerRun() + " -s '-screen 0 1024x600x24' " + bus.run() + " '" + Testing::sourceDir() +
            "/tests/app/mini_player_scroll_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + file + "' 2>&1",
        &output);
    ASSERT_EQ(status, 0) << output << Testing::readFile(log);
    const auto at = output.find("mini height ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_LE(std::stoi(output.substr(at + 12)), 600) << "the window stays on the screen: " << output;
    // The prefix "at the bottom " is 14 characters long. It is skipped below so that sscanf starts
    // at "Mini player page".
    const auto bottom = output.find("at the bottom Mini player page scrolled to ");
    ASSERT_NE(bottom, std::string::npos) << output;
    int value = 0, max = 0, viewport = 0, width = 0;
    // sscanf returns how many numbers it filled in. "scrolled to 80 of 80, viewport 300 of 300
    // wide" gives four; fewer means the line has another form and the values below would mean
    // nothing.
    ASSERT_EQ(std::sscanf(output.c_str() + bottom + 14, "Mini player page scrolled to %d of %d, viewport %d of %d wide",
                          &value, &max, &viewport, &width),
              4)
        << output;
    // Needed beside the next check: on a page that fits, value and max would both be 0 and compare
    // equal without any scrolling.
    EXPECT_GT(max, 0) << "the page is taller than its room";
    EXPECT_EQ(value, max);
    EXPECT_EQ(viewport, width) << "no scroller takes any of the page's width";
    // Shows that the wheel also works upwards, back to the start of the page.
    EXPECT_NE(output.find("at the top Mini player page scrolled to 0 of "), std::string::npos) << output;
    EXPECT_NE(output.find("program status 0\n"), std::string::npos) << output;
}

}  // namespace TestFile_app_PlayerWindowsProgramTest
