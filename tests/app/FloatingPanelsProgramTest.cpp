// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's floating panels under an X server, two open at once, read where the X
// server has their windows: the playlists panel with the metadata panel, and with a smart
// playlist's filters editor, at 1280x800 and at 1600x1000, lie side by side inside the
// window's right part, neither over the other nor over a header control; a panel opened after
// the window grew lies at the window's right edge; the filters editor steps aside over a page
// it has nothing to edit on; beside two panels at 1280x800 the page keeps a readable width.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TestFile_app_FloatingPanelsProgramTest {

using namespace Corvelane::Testing;

TEST(FloatingPanelsProgram, TwoFloatingPanelsLieSideBySideAtTheWindowsRightEdgeAtEverySize)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("floating_panels_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    std::vector<std::string> lines = {"window mapped", "sized 1280x800 yes", "header buttons Filter Metadata Playlists Sort",
                                      "header search field yes", "playlists floats yes"};
    const auto pairLines = [&lines](const std::string& size, const std::string& second) {
        const std::string label = size + " playlists and " + second;
        lines.push_back(label + " overlap 0");
        // The larger window has room for both beside the page (the smaller one, as the page's
        // least width has it, side by side or one above the other).
        if (size == "1600x1000") lines.push_back(label + " lie side by side");
        for (const std::string& panel : {std::string("playlists"), second}) {
            lines.push_back(label + " " + panel + " in the right part");
            lines.push_back(label + " " + panel + " over header none");
        }
        lines.push_back(label + " right edge at the window's");
    };
    pairLines("1280x800", "metadata");
    pairLines("1280x800", "filters");
    // A new smart playlist's editor beside the panel, the new row in sight.
    pairLines("new smart playlist", "filters");
    lines.push_back("new row clear of the editor");
    lines.push_back("sized 1600x1000 yes");
    lines.push_back("grown playlists right edge at the window's");
    pairLines("1600x1000", "metadata");
    pairLines("1600x1000", "sort");
    pairLines("1600x1000", "filters");
    // Over a page it has nothing to edit on, the filters editor steps aside until Back.
    for (const char* line : {"left for tracksHistory", "filters over it gone", "playlists over it at the right edge",
                             "back on playlistDetails", "filters back beside the playlists panel"})
        lines.push_back(line);
    // Each line as it starts: the frames printed after it are for the failure's message.
    std::string missing;
    for (const std::string& line : lines)
        if (session.output.find(line) == std::string::npos) missing += "\n  " + line;
    EXPECT_TRUE(missing.empty()) << "missing:" << missing << "\n" << session.output << session.programLog();
}

// The narrow window's session at `scale` (QT_SCALE_FACTOR): at 1 the window taken to 1000x700
// and to its least width, at 2 to its least width alone, on a screen that holds it. The lines
// missing of what each size shows, or empty.
std::string narrowPanelsMissing(int scale)
{
    TempHome home;
    // Albums on the grid: a page with tiles to keep in view, as a listener's library has.
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second", "third"}, 1,
                                                    {"An Album", "Another Album", "A Third Album"});
    if (!made.empty()) return made;
    ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
    WindowSession session(home);
    if (scale > 1) session.screen = "3840x2160";
    const int status = session.run("narrow_panels_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    // At either width the header's wordmark and its debug mark stand apart.
    std::vector<std::string> lines = {"window mapped"};
    std::vector<std::string> sizes = {"least width"};
    if (scale == 1) {
        sizes.insert(sizes.begin(), "1000x700");
        lines.insert(lines.end(), {"1000x700 taken", "1000x700 wordmark and debug mark apart", "least width taken",
                                   "least width wordmark and debug mark apart"});
    } else {
        lines.push_back("least width taken");
    }
    for (const std::string& size : sizes)
        for (const char* panel : {"Playlists", "Metadata"}) {
            const std::string label = size + " " + panel;
            lines.push_back(label + " shown inside the window");
            lines.push_back(label + " put away");
        }
    std::string missing;
    for (const std::string& line : lines)
        if (session.output.find(line) == std::string::npos) missing += "\n  " + line;
    if (status != 0) missing += "\n  status " + std::to_string(status);
    return missing.empty() ? missing : "missing:" + missing + "\n" + session.output + session.programLog();
}

// In a narrow window, at 1000x700 and at the least width the window allows, the header's
// Playlists and Metadata buttons each open their panel: a shown window of that name on the
// accessibility tree, its frame inside the main window, still there when asked again.
TEST(FloatingPanelsProgram, PanelsOpenInANarrowWindowAtEveryWidthItAllows)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v xprop && command -v dbus-run-session") != 0)
        FAIL() << "xvfb-run, xdotool, xprop or dbus-run-session missing";
    const std::string missing = narrowPanelsMissing(1);
    EXPECT_TRUE(missing.empty()) << missing;
}

// The same at a scale of 2, the window at its least width (below 1,050 of its points): each
// button opens its panel inside the window.
TEST(FloatingPanelsProgram, PanelsOpenInANarrowWindowAtAScaleOfTwo)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v xprop && command -v dbus-run-session") != 0)
        FAIL() << "xvfb-run, xdotool, xprop or dbus-run-session missing";
    const std::string missing = narrowPanelsMissing(2);
    EXPECT_TRUE(missing.empty()) << missing;
}

// The press-order session at `scale` over `sizes` (its SIZE arguments): the lines it printed
// for a fault, and any size it did not go through, or empty.
std::string pressOrderFaults(int scale, const std::string& screen, const std::vector<std::string>& sizes)
{
    TempHome home;
    ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
    WindowSession session(home);
    session.screen = screen;
    std::vector<std::string> arguments = {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()};
    arguments.insert(arguments.end(), sizes.begin(), sizes.end());
    const int status = session.run("panel_press_orders_session.py", arguments);
    std::string faults;
    std::size_t start = 0;
    for (std::size_t end; (end = session.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = session.output.substr(start, end - start);
        const bool fault = line.find(" press ") != std::string::npos || line.find(" put away ") != std::string::npos;
        if (fault) faults += "\n  " + line;
    }
    for (const std::string& size : sizes)
        if (session.output.find(size + " orders done 24\n") == std::string::npos)
            faults += "\n  " + size + " not gone through";
    if (status != 0) faults += "\n  status " + std::to_string(status);
    return faults.empty() ? faults : "faults:" + faults + "\n" + session.output + session.programLogTail(80);
}

// Every order of pressing three of the header's four panel buttons (so every order of two as
// the start of one), in a low window at the least width and at common ones: after each press
// the panel pressed is shown inside the window, and every lit toggle's panel is shown, every
// unlit one's not, after each press and each putting away.
TEST(PanelPressOrdersProgram, EveryPanelPressedInALowWindowIsShownWhateverIsOpen)
{
    const std::string faults = pressOrderFaults(1, "1920x1080", {"leastx700", "1280x700"});
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(PanelPressOrdersProgram, EveryPanelPressedInALowWideWindowIsShownWhateverIsOpen)
{
    const std::string faults = pressOrderFaults(1, "1920x1080", {"1600x760", "1920x700"});
    EXPECT_TRUE(faults.empty()) << faults;
}

// The same at a scale of 2, the window 700 of its points high at its least width and at 1,280.
TEST(PanelPressOrdersProgram, EveryPanelPressedInALowWindowAtAScaleOfTwoIsShownWhateverIsOpen)
{
    const std::string faults = pressOrderFaults(2, "3840x2160", {"leastx1400", "2560x1400"});
    EXPECT_TRUE(faults.empty()) << faults;
}

// At 1280x800 with the playlists panel and the filters editor floating beside it, the library's
// albums and then a smart playlist chosen in the panel keep a page a user reads: its grid or
// track table at least 480 wide, neither it nor the page's title under a panel, both panels
// inside the window and apart.
TEST(FloatingPanelsProgram, TwoPanelsBesideTheirPageLeaveItReadable)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    TempHome home;
    const std::string made =
        makeProgramFlacLibrary(home, home.dir().file("music"), {"Song One", "Song Two", "Song Three"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    const int status = session.run("readable_page_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder({"window mapped", "page albumsList", "sized 1280x800 yes",
                                                        "Playlists floats", "Filters floats",
                                                        "albums beside both panels readable", "chosen playlistDetails",
                                                        "smart playlist beside both panels readable"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLogTail(80);
}

// The filters editor goes with the smart playlist it edits: one made and named from the File
// menu opens it beside its page, and the sidebar's Local Library > Albums then leaves no
// Filters window on the screen and the header's Filter toggle off.
TEST(FloatingPanelsProgram, TheFiltersEditorGoesWithTheSmartPlaylistItEdits)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("filters_follow_smart_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder(
        {"window mapped", "menu chosen", "title offered yes", "named Picks", "filters editor floats",
         "filter toggle with the smart playlist on", "page albumsList", "filters frame gone",
         "filter toggle over the albums off"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLogTail(80);
}

// The leaving session at `scale` and window `size` (WxH or leastxH), the panels at `placement`
// ("floating" or "docked"), coming to a smart playlist each of `arrivals` way: the lines missing,
// or empty.
std::string filtersLeaveMissing(int scale, const std::string& size, const std::string& placement,
                                const std::vector<std::string>& arrivals)
{
    TempHome home;
    ScopedEnv scaled("QT_SCALE_FACTOR", std::to_string(scale));
    WindowSession session(home);
    session.screen = scale > 1 ? "3840x2160" : "1920x1080";
    std::vector<std::string> arguments = {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string(),
                                          size, placement};
    arguments.insert(arguments.end(), arrivals.begin(), arrivals.end());
    const int status = session.run("filters_leave_smart_session.py", arguments);
    std::vector<std::string> lines = {"window mapped", "sized " + size + " yes", "Playlists placed", "Filter placed",
                                      "on Picked editor shown, toggle on"};
    for (const std::string& arrival : arrivals)
        for (const std::string way : {"sidebar", "panel row", "folder", "other smart"})
            for (const std::string round : {"1", "2"}) {
                const std::string label = arrival + " " + way + " " + round;
                lines.push_back(label + " on the smart playlist: editor shown, toggle on");
                if (way == "other smart") lines.push_back(label + " on the other smart playlist: editor shown, toggle on");
                lines.push_back(label + " left: editor gone, toggle off");
            }
    std::string missing = session.missingInOrder(lines);
    if (status != 0) missing += "\n  status " + std::to_string(status);
    return missing.empty() ? missing : missing + "\n" + session.output + session.programLogTail(80);
}

// Every way of leaving a smart playlist, each taken twice after coming back to it through the
// playlists panel: the sidebar's Albums, a manual playlist's row, a playlist folder's row, and
// another smart playlist's (whose own editor shows) and from it a manual one. Once left, no
// Filters window shows and the header's Filter toggle reads off.
TEST(FiltersLeaveProgram, TheFiltersEditorGoesEveryWayASmartPlaylistIsLeftEveryTime)
{
    const std::string missing = filtersLeaveMissing(1, "1600x1000", "floating", {"panel"});
    EXPECT_TRUE(missing.empty()) << missing;
}

// The same over a table of the ways the window can be: a large window, the least width it
// allows in a low one, the least width at a scale of 2; the panels floating or docked. In each,
// the smart playlist is come to every way in turn, as a user goes from one to the next in the
// one window: through its row in the playlists panel, its row pinned in the sidebar, and made
// from File > New Smart Playlist and named by typing. Every way of leaving takes the editor away
// and turns the toggle off, every time. Each way of coming leaves the window off the smart
// playlist, where the next one starts, so one program takes all three: a start a window, not a
// start a way.
struct FiltersLeaveCase {
    int scale;
    const char* size;
    const char* placement;
};

const std::vector<std::string> kFiltersLeaveArrivals = {"panel", "sidebar", "new"};

class FiltersLeaveTableProgram : public ::testing::TestWithParam<FiltersLeaveCase> {};

TEST_P(FiltersLeaveTableProgram, TheFiltersEditorGoesEveryWayASmartPlaylistIsLeftEveryTime)
{
    const FiltersLeaveCase& c = GetParam();
    const std::string missing = filtersLeaveMissing(c.scale, c.size, c.placement, kFiltersLeaveArrivals);
    EXPECT_TRUE(missing.empty()) << missing;
}

std::vector<FiltersLeaveCase> filtersLeaveCases()
{
    std::vector<FiltersLeaveCase> cases;
    for (const auto& [scale, size] : {std::pair(1, "1600x1000"), std::pair(1, "leastx700"), std::pair(2, "leastx1400")})
        for (const char* placement : {"floating", "docked"}) cases.push_back({scale, size, placement});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, FiltersLeaveTableProgram, ::testing::ValuesIn(filtersLeaveCases()),
                         [](const ::testing::TestParamInfo<FiltersLeaveCase>& info) {
                             std::string size = info.param.size;
                             size.erase(std::remove(size.begin(), size.end(), 'x'), size.end());
                             return "scale" + std::to_string(info.param.scale) + "_" + size + "_" +
                                    info.param.placement;
                         });

// The filters editor hidden each way it can be (its page left and come back to, its own Close
// and the toggle pressed from the keyboard, and docked, the window minimised and restored) with
// the panels at `placement`: the lines missing, or empty.
std::string filtersHiddenMissing(const std::string& placement)
{
    TempHome home;
    WindowSession session(home);
    session.screen = "1920x1080";
    const int status = session.run("filters_hidden_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string(),
                                    placement});
    std::vector<std::string> lines = {"window manager running", "window mapped", "Playlists placed", "Filter placed",
                                      "start: editor shown, toggle on"};
    std::vector<std::string> ways = {"page left", "panel closed"};
    if (placement == "docked") ways.push_back("minimised");
    for (const std::string& way : ways) {
        lines.push_back(way + (way == "minimised" ? " hidden: editor gone" : " hidden: editor gone, toggle off"));
        lines.push_back(way + " back: editor shown, toggle on");
        lines.push_back(way + " toggled off: editor gone, toggle off");
        lines.push_back(way + " toggled on: editor shown, toggle on");
        lines.push_back(way + " keyboard after Tab: in a shown window");
    }
    std::string missing = session.missingInOrder(lines);
    if (status != 0) missing += "\n  status " + std::to_string(status);
    return missing.empty() ? missing : missing + "\n" + session.output + session.programLogTail(80);
}

// A toggle reads on exactly while its editor shows, and the keyboard it sends into the editor
// lands in a window the X server has mapped, after each way the editor was hidden.
TEST(FiltersHiddenProgram, TheFilterToggleReadsOnOnlyOverAShownEditorAndItsKeyboardLandsInIt)
{
    const std::string missing = filtersHiddenMissing("floating");
    EXPECT_TRUE(missing.empty()) << missing;
}

TEST(FiltersHiddenProgram, TheDockedFilterToggleReadsOnOnlyOverAShownEditorAndItsKeyboardLandsInIt)
{
    const std::string missing = filtersHiddenMissing("docked");
    EXPECT_TRUE(missing.empty()) << missing;
}

}  // namespace TestFile_app_FloatingPanelsProgramTest
