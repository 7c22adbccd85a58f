// SPDX-License-Identifier: GPL-3.0-or-later
// The mini player window of the real program under an X server without a window manager, read
// through the accessibility tree and the screen's pixels (tests/app/mini_player_session.py):
// after the queue played to its end it still names its last track and its buttons act; its
// page switch is a named button with its face; its full-screen button covers the screen and
// gives the window its place back; Escape leaves it from any control, Return presses its
// plain buttons; under a window manager the main window comes back from it on the screen.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_app_MiniPlayerProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

bool peersPresent()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                      "command -v playerctl && command -v gdbus && command -v sox && command -v flac && "
                      "command -v metaflac && command -v convert && /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
}

// Two tagged files of `seconds` each, First with a red cover and Last with a blue one; their paths.
std::vector<std::string> twoFiles(const TempHome& home, int seconds)
{
    const std::string wav = cachedFixtureFile(steadyToneRecipe("-r 44100 -b 16 -c 2", seconds, 440, "0.2"), ".wav");
    EXPECT_FALSE(wav.empty());
    std::vector<std::string> files;
    // Each on an album of its own: a cover is its album's.
    for (const auto& [title, colour, album] : {std::tuple{"First", "red", "Dawn"}, std::tuple{"Last", "blue", "Dusk"}}) {
        const std::string cover = home.dir().file(std::string(title) + ".png");
        const std::string file = home.dir().file(std::string(title) + ".flac");
        EXPECT_EQ(runCommand("convert -size 300x300 xc:" + std::string(colour) + " " + shellQuote(cover)), 0);
        EXPECT_EQ(makeTaggedFlac(file, wav, {std::string("TITLE=") + title, "ARTIST=Band", std::string("ALBUM=") + album}), 0);
        EXPECT_EQ(runCommand("metaflac --import-picture-from=" + shellQuote(cover) + " " + shellQuote(file)), 0);
        files.push_back(file);
    }
    return files;
}

// The program opens on the mini player, as an administrator may have it do.
void startWithTheMiniPlayer(const TempHome& home)
{
    std::filesystem::create_directories(home.dataHome() + "/Corvelane");
    std::ofstream(home.dataHome() + "/Corvelane/adminconfig.json") << R"({"startWithMiniPlayer": true})";
}

// What the session printed: its one JSON line (the X server's farewell may follow it).
rapidjson::Document summaryOf(const std::string& output)
{
    rapidjson::Document summary;
    const auto line = output.rfind("{\"problems\"");
    summary.Parse(line == std::string::npos ? "{}" : output.substr(line, output.find('\n', line) - line).c_str());
    return summary;
}

std::string text(const rapidjson::Value& value)
{
    if (value.IsString()) return value.GetString();
    if (value.IsInt()) return std::to_string(value.GetInt());
    if (value.IsArray()) {
        std::string joined;
        for (const auto& item : value.GetArray()) joined += (joined.empty() ? "" : " ") + text(item);
        return joined;
    }
    return value.IsNull() ? "null" : "?";
}

std::string seen(const rapidjson::Document& summary, const char* step, const char* field = nullptr)
{
    if (!summary.IsObject() || !summary.HasMember("seen") || !summary["seen"].HasMember(step)) return "(not seen)";
    const auto& value = summary["seen"][step];
    if (!field) return text(value);
    return value.IsObject() && value.HasMember(field) ? text(value[field]) : "(none)";
}

// The session in `mode` on `files`, on the normal page, with the program in the accessibility
// registry; what it saw, once its problems and the program's status are checked.
rapidjson::Document runMode(WindowSession& session, const char* mode, const std::vector<std::string>& files)
{
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    Util::UserDefaults::setInteger("MiniPlayerInTechMode", 0);
    std::vector<std::string> arguments{mode};
    arguments.insert(arguments.end(), files.begin(), files.end());
    EXPECT_EQ(session.run("mini_player_session.py", arguments), 0) << session.output;
    auto summary = summaryOf(session.output);
    if (!summary.IsObject() || !summary.HasMember("problems")) {
        ADD_FAILURE() << "no summary: " << session.output << session.programLogTail(60);
        return summary;
    }
    for (const auto& problem : summary["problems"].GetArray()) ADD_FAILURE() << problem.GetString();
    EXPECT_EQ(text(summary["exit"]), "0") << session.output;
    return summary;
}

// Played to its end, the queue leaves its last track named with its cover, in the colours of a
// track that does not play; Play plays the queue again from its first track; stopped, Next
// names what Play would play (from the end, the queue's first track), Previous the one before.
TEST(MiniPlayerProgram, AfterTheQueuePlayedOutItNamesTheLastTrackAndItsButtonsAct)
{
    if (!peersPresent()) FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, flac or python3-dbus missing";
    TempHome home;
    WindowSession session(home);
    startWithTheMiniPlayer(home);
    const auto summary = runMode(session, "played-out", twoFiles(home, 2));
    struct Step {
        const char* step;
        const char* lines;
        const char* cover;
    };
    for (const Step& s : std::vector<Step>{
             {"after the end", "Last Dusk Band", "blue"},
             {"Next, stopped, to First", "First Dawn Band", "red"},
             {"Next, stopped, to Last", "Last Dusk Band", "blue"},
             {"Previous, stopped, to First", "First Dawn Band", "red"},
         }) {
        SCOPED_TRACE(s.step);
        EXPECT_EQ(seen(summary, s.step, "lines"), s.lines) << session.output;
        EXPECT_EQ(seen(summary, s.step, "cover"), s.cover) << session.output;
    }
    EXPECT_EQ(seen(summary, "play after the end"), "First") << session.output;
}

// The band at the top: the page switch is a button named for what it switches to, its face the
// drawing's square of button colour (its corners bluish grey, the band beside it near black);
// the full-screen button makes the window cover the screen on a display that no window manager
// looks after, and a second press gives it back its place and size.
TEST(MiniPlayerProgram, ThePageSwitchIsNamedAndDrawnAndFullScreenCoversTheScreen)
{
    if (!peersPresent()) FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, flac or python3-dbus missing";
    TempHome home;
    WindowSession session(home);
    startWithTheMiniPlayer(home);
    const auto summary = runMode(session, "band", {twoFiles(home, 30).front()});
    EXPECT_EQ(seen(summary, "switch", "role"), "check box") << session.output;
    EXPECT_EQ(seen(summary, "switch", "size"), "30 30") << session.output;
    EXPECT_EQ(seen(summary, "switch", "corners"), "(55,65,90) (55,65,90)") << session.output;
    EXPECT_EQ(seen(summary, "switch", "beside"), "none") << session.output;
    EXPECT_EQ(seen(summary, "full screen"), seen(summary, "screen")) << session.output;
    EXPECT_EQ(seen(summary, "left"), seen(summary, "before")) << session.output;
    EXPECT_NE(seen(summary, "before"), seen(summary, "screen")) << session.output;
}

// With the keyboard on each of a table of controls, Escape returns to the main window; Return
// presses the plain buttons: the close button leaves, "…" opens its menu.
TEST(MiniPlayerProgram, EscapeLeavesFromEveryControlAndReturnPressesItsPlainButtons)
{
    if (!peersPresent()) FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, flac or python3-dbus missing";
    TempHome home;
    WindowSession session(home);
    const auto summary = runMode(session, "keys", {twoFiles(home, 60).front()});
    struct Case {
        const char* keyOnControl;
        const char* outcome;
    };
    for (const Case& c : std::vector<Case>{
             {"Escape on Close", "main window"},
             {"Escape on Technical Page", "main window"},
             {"Escape on Add to Playlist", "main window"},
             {"Escape on Previous", "main window"},
             {"Escape on Volume", "main window"},
             {"Return on Close", "main window"},
             {"Return on More", "menu"},
         })
        EXPECT_EQ(seen(summary, c.keyOnControl), c.outcome) << c.keyOnControl << "\n" << session.output;
}

// On a desktop's window manager (openbox), the main window taken to the mini player and back
// from each of a table of places comes back with its whole frame on the screen, where it was
// (moved onto the screen where it lay partly past it), not placed anew by the window manager:
// as it opened; at 1280x800 and at its least size at the screen's bottom right; partly past
// the screen's left edge; with the mini player moved to the screen's bottom right corner; from
// the mini player in full screen and from its technical page; dragged by its title bar; a
// second time from there; maximised, also with the mini player in the corner; and given its
// size back after.
TEST(MiniPlayerProgram, UnderAWindowManagerTheMainWindowComesBackWhereItWasOnTheScreen)
{
    if (!peersPresent() || runCommand("command -v openbox && command -v xprop") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, flac, python3-dbus, openbox or xprop "
                        "missing";
    TempHome home;
    WindowSession session(home);
    const auto summary = runMode(session, "returns", {twoFiles(home, 60).front()});
    for (const char* place :
         {"as it opened", "at 1280x800 at the bottom right", "at its least size at the bottom right",
          "moved partly past the left edge", "with the mini player at the bottom right",
          "from the mini player in full screen", "from the technical page", "dragged by its title bar",
          "a second time from there", "maximised", "maximised, the mini player at the bottom right",
          "given its size back"}) {
        EXPECT_EQ(seen(summary, place, "on the screen"), "yes") << place << "\n" << session.output;
        EXPECT_EQ(seen(summary, place, "where it was"), "yes") << place << "\n" << session.output;
    }
}

// A floating panel follows the main window: switching to the mini player leaves no panel window
// on the desktop, and back in the main window the panel shows above it again.
TEST(MiniPlayerProgram, AFloatingPanelLeavesWithTheMainWindowAndComesBackAboveIt)
{
    if (!peersPresent()) FAIL() << "xvfb-run, xdotool, dbus-run-session, playerctl, sox, flac or python3-dbus missing";
    TempHome home;
    WindowSession session(home);
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    EXPECT_EQ(session.run("panel_follows_window_session.py", {}), 0) << session.output;
    EXPECT_TRUE(session.printed("\"problems\": []")) << session.output << session.programLogTail(40);
    EXPECT_TRUE(session.printed("\"panel_floats\": true")) << session.output;
    EXPECT_TRUE(session.printed("\"panels_beside_the_mini_player\": \"none\"")) << session.output;
    EXPECT_TRUE(session.printed("\"panel_back_above_the_window\": true")) << session.output;
}

}  // namespace TestFile_app_MiniPlayerProgramTest
