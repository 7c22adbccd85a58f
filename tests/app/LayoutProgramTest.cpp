// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's window at the sizes people use and at its smallest, in both appearances,
// read through the accessibility tree the way a screen reader reads it: the column headers of
// the tracks table and of an album's page lie inside the window, the transport's texts read at
// 4.5:1 or more on its background, the transport's buttons never lie on each other, a docked
// panel and the content share no point, floating panels leave the
// sidebar free and the window's popup lies above them; the zoom slider's knob dragged with the
// left button sizes the tiles the way it moved. Screens are kept for people.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>

namespace TestFile_app_LayoutProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

// One part of the checks, each run starting the program for its own share so that the parts
// run side by side: "panels", or an appearance and a page ("dark:tracks").
class LayoutProgram : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    // The session's own time-out, far below the test runner's: on two loaded cores a part takes
    // a fraction of it, and one that hangs says what it waited for.
    static constexpr int kSessionSeconds = 120;
    // The sweep opens every kind of page at every size in one run.
    static constexpr int kSweepSeconds = 420;
    // The appearance switch reads every text of every page twice, 7-15 s a page on loaded cores.
    static constexpr int kSwitchSeconds = 480;

    void SetUp() override
    {
        if (runCommand("command -v xvfb-run && command -v xdotool && command -v xprop && command -v dbus-run-session && "
                       "command -v gdbus && test -x /usr/libexec/at-spi-bus-launcher && command -v curl && "
                       "command -v sqlite3 && command -v sox && command -v flac && "
                       "/usr/bin/python3 -c 'import dbus'") != 0)
            FAIL() << "xvfb-run, xdotool, xprop, dbus-run-session, gdbus, the accessibility bus launcher, curl, "
                            "sqlite3, sox, flac or python3-dbus missing";
    }

    // Runs the session's `part`; its status, with what it printed in `output`. `seconds`
    // bounds a part that reads every page three times.
    int session(const std::string& part, int seconds = kSessionSeconds)
    {
        std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
        ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
        // Two albums of long names, so that the text columns want more than the window has.
        const std::string music = home.dir().file("music");
        std::filesystem::create_directory(music);
        // Every part's files are the same: made once for the build folder, copied to each part.
        const std::string wav = cachedFixtureFile(steadyToneRecipe("-r 96000 -b 24 -c 2", 30, 440, "0.2"), ".wav");
        if (wav.empty()) {
            ADD_FAILURE() << "sox failed";
            return -1;
        }
        const bool sweep = part.rfind("sweep:", 0) == 0;
        if (sweep && !sweepLibrary(music, wav)) return -1;
        for (const char* album : {"First Record of a Long Evening", "Second Record of the Same Evening"})
            for (int track = 1; track <= 3 && !sweep; ++track) {
                const std::string file = music + "/" + album + " " + std::to_string(track) + ".flac";
                if (makeTaggedFlac(file, wav,
                                   {"TITLE=A Song With a Title Long Enough to Be Cut " + std::to_string(track),
                                    "ARTIST=Band of Several Players", "ALBUMARTIST=Band", std::string("ALBUM=") + album,
                                    "TRACKNUMBER=" + std::to_string(track)}) != 0) {
                    ADD_FAILURE() << "flac failed for " << file;
                    return -1;
                }
            }
        // The band writes a song of another group's album and plays on a compilation: its page
        // then has a second section, and its albums' grid an "Appears On" heading of its own.
        const std::vector<std::vector<std::string>> others = {
            {"TITLE=A Song Written for Others", "ARTIST=Other Group", "ALBUMARTIST=Other Group",
             "ALBUM=Songs Written by a Friend", "COMPOSER=Band", "TRACKNUMBER=1"},
            {"TITLE=The Band on a Compilation", "ARTIST=Band", "ALBUMARTIST=Various Players",
             "ALBUM=Evening Hits of Many Bands", "TRACKNUMBER=1"}};
        for (std::size_t at = 0; at < others.size() && !sweep; ++at) {
            const std::string file = music + "/other " + std::to_string(at + 1) + ".flac";
            if (makeTaggedFlac(file, wav, others[at]) != 0) {
                ADD_FAILURE() << "flac failed for " << file;
                return -1;
            }
        }
        Util::UserDefaults::setInteger("EnableDebugLogs", 1);
        Util::UserDefaults::setInteger("RemainingOnboardings", 0);
        ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
        std::filesystem::create_directories(shots);
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        // At a scale of 2 the window's 1920x1080 takes twice as many pixels each way.
        const std::string screen = part.find(":2") != std::string::npos ? "3840x2160x24" : "1920x1080x24";
        const Testing::SessionBus bus(home.dir().file("session-bus.log"));
        return runCommand(Testing::xServerRun() + " -s '-screen 0 " + screen + "' " + bus.run() + " /usr/bin/python3 '" +
                              sourceDir() + "/tests/app/layout_session.py' '" + programPath() + "' '" +
                              home.dir().file("program.out") + "' '" + music + "' '" + library + "' '" + shots.string() +
                              "' " + shellQuote(part) + " " + std::to_string(sweep ? std::max(seconds, kSweepSeconds) : seconds) +
                              " 2>&1",
                          &output);
    }
    // The library the page sweep opens every kind of page of: a one-artist album of long names,
    // a compilation of ten artists (one of them CJK), an album of two discs, and an album
    // whose folder holds its booklet, named in CJK. Whether every file was made.
    static bool sweepLibrary(const std::string& music, const std::string& wav)
    {
        struct Album {
            std::string folder, title, albumArtist;
            int discs, tracks;
            bool composers;
        };
        // The compilation's page at 1280x800 is as high as what the page shows of it, within the
        // height of its table's horizontal scroller: ten rows and no credits box under them. Its
        // page's scroller then comes and goes with the table's, which the page's layout has to
        // settle. The album of two discs carries the composers, and so the credits box.
        const std::vector<Album> albums = {
            {"one", "First Record of a Long Evening With a Title Long Enough to Be Cut Anywhere", "Band of Several Players", 1, 3, false},
            {"sampler", "Winter Sampler 2024", "Various Artists", 1, 10, false},
            {"discs", "The Long Night Sessions", "Band of Several Players", 2, 3, true},
            {"booklet", "\u96ea\u306e\u6b4c \u51ac\u306e\u591c (Songs of Snow)", "\u96ea\u56fd\u697d\u56e3", 1, 2, false}};
        for (const Album& album : albums) {
            const std::string folder = music + "/" + album.folder;
            std::filesystem::create_directory(folder);
            for (int disc = 1; disc <= album.discs; ++disc)
                for (int track = 1; track <= album.tracks; ++track) {
                    const std::string number = std::to_string(track);
                    const bool compilation = album.albumArtist == "Various Artists";
                    std::vector<std::string> tags = {
                        "TITLE=" + (track % 3 == 0 ? std::string("\u51ac\u306e\u5149\u3068\u5f71 ") + number
                                                   : "A Song With a Title Long Enough to Be Cut " + number),
                        "ARTIST=" + (compilation ? (track == 4 ? std::string("\u5742\u672c\u51ac\u7f8e")
                                                              : "Guest Player Number " + number)
                                                 : album.albumArtist),
                        "ALBUMARTIST=" + album.albumArtist, "ALBUM=" + album.title, "TRACKNUMBER=" + number,
                        "DISCNUMBER=" + std::to_string(disc), "DISCTOTAL=" + std::to_string(album.discs)};
                    if (compilation) tags.push_back("COMPILATION=1");
                    if (album.composers) tags.push_back("COMPOSER=Composer of Song " + number);
                    const std::string file = folder + "/" + std::to_string(disc) + "-" + number + ".flac";
                    if (makeTaggedFlac(file, wav, tags) != 0) {
                        ADD_FAILURE() << "flac failed for " << file;
                        return false;
                    }
                }
        }
        std::ofstream(music + "/booklet/Booklet.pdf", std::ios::binary) << onePagePdf();
        return true;
    }

    bool holds(const std::string& line) const { return output.find(line) != std::string::npos; }
    std::string programLog() const { return readFile(home.dir().file("program.out")); }

    TempHome home;
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::string output;
};

// The settings page shows with no panel window over it, in words a user reads (no stored
// setting's name), and the floating panel comes back after it.
// The popup the window opens with (debug logs are on) lies under no panel window; answered,
// the floating metadata panel shows again, off the sidebar; the playlists panel docked left
// takes a pane of its own beside the content. The zoom slider's knob dragged right with the
// left button grows the tiles from the stored 200; dragged back left past where it started, it
// shrinks them below. The play queue's and the history's pages have their titles.
TEST_F(LayoutProgram, FloatingPanelsLeaveThePopupAndTheSidebarFreeAndTheZoomKnobSizesTheTiles)
{
    for (const char* shot : {"layout-popup-over-panels.png", "layout-panels-docked.png", "layout-zoom-after.png"})
        std::filesystem::remove(shots / shot);
    EXPECT_EQ(session("panels"), 0) << output << programLog();
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("popup under panels none\n")) << output;
    EXPECT_TRUE(holds("floating panels 1\n")) << output;
    EXPECT_TRUE(holds("floating over the sidebar none\n")) << output;
    EXPECT_TRUE(holds("panels over the settings none\n")) << output;
    EXPECT_TRUE(holds("floating panels after the settings 1\n")) << output;
    EXPECT_TRUE(holds(" naming a setting: none\n")) << output;
    EXPECT_TRUE(holds("settings itunes text No exported iTunes/Music library is chosen.\n")) << output;
    EXPECT_TRUE(holds("docked panes 3\n")) << output;
    EXPECT_TRUE(holds("docked panes overlapping 0\n")) << output;
    EXPECT_TRUE(holds("addfolder 204\n")) << output;
    EXPECT_TRUE(holds("zoom right grew\n")) << output;
    EXPECT_TRUE(holds("zoom left shrank\n")) << output;
    EXPECT_TRUE(holds("page title tracksPlayQueue Play Queue\n")) << output;
    EXPECT_TRUE(holds("page title tracksHistory History\n")) << output;
    for (const char* shot : {"layout-popup-over-panels.png", "layout-panels-docked.png", "layout-zoom-after.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
}

// A floating panel never hides what the window shows where it has room: on an album's page at
// 1280x800 and at 1200x800 no column header, transport control or text lies under the
// playlists panel, nor under it and the filters panel together; at 960x700, too narrow for the
// page beside it, the panel stays inside the window; and a window made narrower and wide again
// has its panel back at its place against the window's right edge, not in the middle of the page.
TEST_F(LayoutProgram, FloatingPanelsLieOverNothingTheWindowShows)
{
    EXPECT_EQ(session("floating"), 0) << output << programLog();
    for (const char* line : {"floating playlists 1280x800 ok\n", "floating playlists 1200x800 ok\n",
                             "floating playlists 1280x800 again ok\n", "floating playlists 960x700 ok\n",
                             "floating playlists 1280x800 last ok\n", "floating both 960x700 ok\n",
                             "floating both 1280x800 ok\n", "floating failures 0\n"})
        EXPECT_TRUE(holds(line)) << line << output << programLog();
}

// A floating panel closed by the window's least width comes back beside the page: taken to
// its least width and then to 1280x800, and again to its least width and then to 1600x1000,
// the window opens its playlists panel (from the header's button) inside itself at its right
// edge where it first opened, with nothing the window shows under it; the same after a restart
// of a run that quit at the least width.
TEST_F(LayoutProgram, APanelClosedAtTheLeastWidthOpensBesideThePageAtEverySizeAfter)
{
    EXPECT_EQ(session("narrowest"), 0) << output << programLog();
    for (const char* round : {"first run", "after a restart"})
        for (const char* size : {"1280x800", "1600x1000"}) {
            const std::string line = std::string("narrowest ") + round + " " + size + " ok\n";
            EXPECT_TRUE(holds(line)) << line << output;
        }
    EXPECT_TRUE(holds("narrowest failures 0\n")) << output;
}

// At 960x700, 1280x800, 1920x1080 and the window's smallest size (no wider than half of a
// 1920-point screen), on the page in the appearance: the column headers of the tracks table
// and of an album's page lie inside the window, the album page's columns fill its table and
// show their titles whole, the artist page's album captions lie inside the window with their
// titles whole; at 1280x800 and at the least width the first ink under the rule of the artist
// page's first section (its grid opening with the "Albums" heading) lies as far under the rule
// as a section's tiles without headings lie under theirs, and every album of the artist, the compilation
// under "Appears On" among them, shows its whole title as the tree places it, inside what the
// window shows of its tile, drawn at 4.5:1 or more, the heading above the compilation drawn
// where the page shows it, and a click on a tile opens its album; the
// search field lies inside the window, the transport's buttons never lie on
// each other, the transport's texts of the album playing read at 4.5:1 or more on their
// background at 960x700 and 1280x800, and the page and the sidebar share no point; at 1280x800
// every text the window shows (captions, cells, sidebar rows, column titles, fields, text
// buttons) reads at 4.5:1 or more on its ground in a screenshot of the window.
TEST_P(LayoutProgram, AtEverySizeNothingLiesOverWhatItSitsBeside)
{
    const auto& [appearance, page] = GetParam();
    for (const char* shot : {"960x700", "1280x800", "1920x1080", "minimum"})
        std::filesystem::remove(shots / (std::string("layout-") + appearance + "-" + page + "-" + shot + ".png"));
    EXPECT_EQ(session(std::string(appearance) + ":" + page), 0) << output << programLog();
    EXPECT_TRUE(holds("window mapped\n")) << output;
    for (const char* size : {"960x700", "1280x800", "1920x1080", "minimum"}) {
        const std::string line = std::string("layout ") + appearance + " " + page + " " + size + " ";
        EXPECT_TRUE(holds(line + "ok\n")) << line << "\n" << output;
        const std::string shot = std::string("layout-") + appearance + "-" + page + "-" + size + ".png";
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
    }
    // The artist's page is read again at the window's least width.
    if (std::string(page) == "artist") {
        const std::string line = std::string("layout ") + appearance + " artist narrowest ";
        EXPECT_TRUE(holds(line + "ok\n")) << line << "\n" << output;
        EXPECT_TRUE(holds("artist tile opens its album\n")) << output;
    }
    // A track row's artist link opens the artist's page, named in its breadcrumb.
    if (std::string(page) == "album") {
        EXPECT_TRUE(holds("artist link breadcrumb Local Library \u203a Band of Several Players\n")) << output;
    }
    // The playlists panel docked beside the albums page reads as the page does.
    if (std::string(page) == "albums") {
        EXPECT_TRUE(holds(std::string("playlists panel ") + appearance + " ok\n")) << output;
    }
    EXPECT_TRUE(holds("layout failures 0\n")) << output;
    // Half of a 1920-point screen takes the window.
    std::smatch least;
    ASSERT_TRUE(std::regex_search(output, least, std::regex("\nminimum (\\d+)x\\d+\n"))) << output;
    EXPECT_LE(std::stoi(least[1]), 960) << output;
}

INSTANTIATE_TEST_SUITE_P(
    InBothAppearances, LayoutProgram,
    ::testing::Values(std::pair("dark", "albums"), std::pair("dark", "tracks"), std::pair("dark", "album"),
                      std::pair("dark", "artist"), std::pair("light", "albums"), std::pair("light", "tracks"),
                      std::pair("light", "album"), std::pair("light", "artist")),
    [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
        return std::string(info.param.first) + "_" + info.param.second;
    });

// The appearance switched in a running window repaints every page, the one showing and the
// hidden ones: started dark at 1280x800, every page the sidebar's library rows and the header's
// queue, history and settings buttons open (each settings tab opened by a click) has every text
// the window shows (titles, captions, cells, tabs, fields, text buttons) read at 4.5:1 or more
// against the ground it is drawn on in a screenshot; again after the settings' Light button
// switched to light (the settings page shown, every other page hidden).
TEST_F(LayoutProgram, AnAppearanceSwitchedInTheRunningWindowRepaintsEveryPage)
{
    EXPECT_EQ(session("switch", kSwitchSeconds), 0) << output << programLog();
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("settings tabs 5\n")) << output;
    EXPECT_TRUE(holds("switch to light clicked\n")) << output;
    for (const char* appearance : {"dark", "light"}) {
        for (int tab = 0; tab < 5; ++tab) {
            const std::string line = std::string("switch ") + appearance + " settings tab" + std::to_string(tab) + " ";
            EXPECT_TRUE(holds(line + "ok\n")) << line << "\n" << output;
        }
        for (const char* page : {"localLibrary.0", "tracksPlayQueue", "tracksHistory"}) {
            const std::string line = std::string("switch ") + appearance + " " + page + " ";
            EXPECT_TRUE(holds(line + "ok\n")) << line << "\n" << output;
        }
    }
    EXPECT_TRUE(holds("switch failures 0\n")) << output;
}

// In one run of the program a part, in an appearance at a scale: the albums grid, the page of
// a one-artist album, of a compilation, of an album of two discs and of one with a booklet,
// the Tracks page, an artist's page, a playlist's and a smart playlist's, search results,
// every settings tab and the queue, each at the window's least size, 960x700, 1280x800,
// 1600x1000 and 1920x1080, the compilation's page opened again at 1280 wide and each height
// from 788 to 812 (its page as high as what it shows, the page's scroller coming and going with
// its table's): the program alive after each, the column headers and the search
// field inside the window, the transport's buttons and the split view's panes apart, a
// table's columns filling it with no picture column wider than its picture, a playlist's
// More menu inside the window; the output device chooser opened from the transport at each
// size over neither the transport's queue nor its history button; and the mini
// player opened from the window at each size, on the screen, the window back on it after.
class PageSweepProgram : public LayoutProgram {};

TEST_P(PageSweepProgram, EveryPageKindAtEverySizeKeepsTheProgramAliveAndItsLayout)
{
    EXPECT_EQ(session(GetParam().first), 0) << output << programLog();
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("sweep settings tabs 5\n")) << output;
    for (const char* page : {"albums", "album", "compilation", "discs", "booklet", "tracks", "artist", "playlist",
                             "smart playlist", "search", "queue", "settings-tab0", "settings-tab1", "settings-tab2",
                             "settings-tab3", "settings-tab4", "device chooser", "mini player"})
        for (const char* size : {"least", "960x700", "1280x800", "1600x1000", "1920x1080"}) {
            const std::string line = std::string("sweep ") + page + " " + size + " ";
            EXPECT_TRUE(holds(line + "ok\n")) << line << "\n" << output;
        }
    EXPECT_TRUE(holds("sweep compilation band ok\n")) << output;
    EXPECT_TRUE(holds("sweep alive yes\n")) << output;
    EXPECT_TRUE(holds("sweep failures 0\n")) << output;
}

INSTANTIATE_TEST_SUITE_P(InBothAppearancesAndScales, PageSweepProgram,
                         ::testing::Values(std::pair("sweep:dark:1", ""), std::pair("sweep:light:1", ""),
                                           std::pair("sweep:dark:2", ""), std::pair("sweep:light:2", "")),
                         [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
                             std::string name = std::string(info.param.first).substr(6);
                             name[name.find(':')] = '_';
                             return name;
                         });

}  // namespace TestFile_app_LayoutProgramTest
