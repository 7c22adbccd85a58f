// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's stacked pages under an X server, driven with xdotool the way a user does:
// the zoom slider sizes the page's tiles and the stored cell size follows, the sort editor opened
// from the header shows its numbers framed and the moving handle on the row under the pointer
// (read off the window), reorders the page by a drag, reverts it and saves it for every albums page
// (read back with sqlite3), the albums grid shows each album's embedded cover on its tile and a
// click on a tile opens its album's page, the artists grid's portrait opens the artist's page, a
// click on the sidebar's Albums row opens the albums page once (the saved history), the See
// All of an artist page's section expands it, and a smart playlist's filters editor writes a
// rule value typed into it (read back with sqlite3); the playlists panel opened from the header,
// docked right by its own button, floated and docked again, through a theme change, its
// placement and frame read back with sqlite3; the library's defragmentation asked for by curl,
// declined and then accepted over the window, restarting the program in its own process.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace TestFile_app_PagesProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PagesProgram, UnderAnXServerTheZoomTheSortEditorAndSeeAllReachThePage)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v convert && command -v sox && command -v flac && command -v metaflac && "
                   "command -v playerctl") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, ImageMagick's convert, sox, "
                        "flac, metaflac or playerctl missing";
    TempHome home;
    std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    const std::string music = home.dir().file("music");
    std::filesystem::create_directory(music);
    const std::string wav = home.dir().file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    // Each album's files carry its front cover: red for the first album, blue for the second.
    const std::pair<const char*, const char*> albums[] = {{"First Record", "red"}, {"Second Record", "blue"}};
    for (const auto& [album, colour] : albums) {
        const std::string cover = home.dir().file(std::string(colour) + ".png");
        ASSERT_EQ(runCommand("convert -size 300x300 xc:" + std::string(colour) + " " + shellQuote(cover)), 0);
        for (int track = 1; track <= 2; ++track) {
            const std::string file = music + "/" + album + " " + std::to_string(track) + ".flac";
            ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(file) + " " + shellQuote(wav) + " -T TITLE=Song" +
                                 std::to_string(track) + " -T ARTIST=Band -T ALBUMARTIST=Band -T COMPOSER=Band " +
                                 shellQuote(std::string("-TALBUM=") + album) + " -T TRACKNUMBER=" + std::to_string(track)),
                      0);
            ASSERT_EQ(runCommand("metaflac " + shellQuote("--import-picture-from=3||||" + cover) + " " + shellQuote(file)), 0);
        }
    }
    // The window and the sort editor log where their controls are; no onboarding is due.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    // The session's last run writes its numbers through a German locale.
    const std::string locales = localeFolder("de_DE.UTF-8");
    ASSERT_FALSE(locales.empty());
    ScopedEnv germanLocales("CORVELANE_GERMAN_LOCALES", locales);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::string output;
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = runCommand(Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " /usr/bin/python3 '" +
                                      sourceDir() + "/tests/app/pages_session.py' '" + programPath() + "' '" +
                                      home.dir().file("program.out") + "' '" + music + "' '" + library + "' '" +
                                      shots.string() + "' 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output << readFile(home.dir().file("program.out"));
    const auto holds = [&output](const std::string& line) { return output.find(line) != std::string::npos; };
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("addfolder 204\n")) << output;
    EXPECT_TRUE(holds("start page albumsList")) << output;
    // The slider's end is the page's largest tile, stored for the next pages.
    EXPECT_TRUE(holds("zoom final 600\n")) << output;
    EXPECT_TRUE(holds("stored cell size 600.00\n")) << output;
    EXPECT_TRUE(holds("sort editor window shown\n")) << output;
    // The criterion and order cells are the window's drawn pop-ups.
    EXPECT_TRUE(holds(" sortCriteriaPopup PopUpButton [")) << output;
    EXPECT_TRUE(holds(" sortAscendingPopup PopUpButton [")) << output;
    // Its header band is the header view, with the help button that shows while the pointer is over it.
    EXPECT_TRUE(holds("sort cells  sortEditorHeader HeaderView [] -; sortEditorHelpButton HelpButton [Help] -;")) << output;
    EXPECT_TRUE(holds("sort rows 2\n") || holds("picked ")) << output;
    // Each criterion's number is the framed-text view laid over its cell, read by its number; the
    // row under the pointer shows the moving handle in place of its framed number, read off the
    // window's pixels, and the other row its frame.
    EXPECT_TRUE(holds(" rowNumber TextInEllipse [1] -;")) << output;
    EXPECT_TRUE(holds("number cells pointer on row1 row1 - handle row0 frame - \n")) << output;
    EXPECT_TRUE(holds("number cells pointer on row0 row0 - handle row1 frame - \n")) << output;
    EXPECT_TRUE(holds("revert restored yes\n")) << output;
    EXPECT_TRUE(holds("stored sort changed yes")) << output;
    EXPECT_TRUE(holds("sort editor closed yes\n")) << output;
    // The albums grid holds a tile for each album; a click on one opens that album's page.
    EXPECT_TRUE(holds("grid page albumsList")) << output;
    EXPECT_TRUE(holds("grid tiles 2\n")) << output;
    // Both tiles show their album's embedded cover, sampled in the middle of each in the window.
    EXPECT_TRUE(holds("covers shown tile0 tile1\n")) << output;
    EXPECT_TRUE(holds("cover colour tile0 srgb(255,0,0)\n")) << output;
    EXPECT_TRUE(holds("cover colour tile1 srgb(0,0,255)\n")) << output;
    // The veil over the second tile plays that album (read back through the media player
    // interface); a press carried off the tiles opens nothing, a click then opens the album.
    EXPECT_TRUE(holds("veil shown yes\n")) << output;
    EXPECT_TRUE(holds("veil played Second Record\n")) << output;
    EXPECT_TRUE(holds("opened by the carried press 0\n")) << output;
    EXPECT_TRUE(holds("tile opened albumDetails")) << output;
    // The artists grid: the artist's portrait (a cover of its albums) opens the artist's page.
    EXPECT_TRUE(holds("artists page artistsList")) << output;
    EXPECT_TRUE(holds("portrait shown tile0\n")) << output;
    EXPECT_TRUE(holds("portrait opened artistDetails")) << output;
    // The sidebar's Albums row of the local library opens the albums page, named by the remote's
    // sidebar document; clicked again, the history keeps one entry for it.
    EXPECT_TRUE(holds("sidebar start artistsList")) << output;
    EXPECT_TRUE(holds("sidebar rows localLibrary myMusic\n")) << output;
    EXPECT_TRUE(holds("sidebar opened albumsList")) << output;
    EXPECT_TRUE(holds("sourcelist initial albumsList\n")) << output;
    EXPECT_TRUE(holds("sidebar clicked again localLibrary.0\n")) << output;
    // "Band" typed into the header's search field: the results page, its albums block with
    // both albums (five rows at most in any block); the albums' see-all opens their page, the
    // albums of the whole query.
    EXPECT_TRUE(holds("search results  albums rows 2 see all")) << output;
    const auto most = output.find("search most rows ");
    ASSERT_NE(most, std::string::npos) << output;
    EXPECT_LE(std::stoi(output.substr(most + 17)), 5) << output;
    EXPECT_TRUE(holds("search see all searchAlbums")) << output;
    EXPECT_TRUE(holds("search see all title Search Results > Albums matching Band\n")) << output;
    EXPECT_TRUE(holds("sidebar history artistsList albumsList globalSearch searchAlbums\n")) << output;
    // The artist's page: its albums and its composer's albums, each with See All.
    EXPECT_TRUE(holds("artist page artistDetails; sections: \"Albums in the Library\"; \"As Composer in the Library\";"))
        << output;
    EXPECT_TRUE(holds("expanded 0\n")) << output;
    // The smart playlist's filters editor writes the rule's new value into the library.
    EXPECT_TRUE(holds("playlist page playlistDetails")) << output;
    EXPECT_TRUE(holds("filters panel shown\n")) << output;
    EXPECT_TRUE(holds("filters panel has the keyboard True\n")) << output;
    EXPECT_TRUE(holds("rules written 1\n")) << output;
    EXPECT_TRUE(holds("stored rule {") && holds("\"value\":\"Song1\"")) << output;
    // The playlists panel: the header opens it floating, its own button docks it right, floats
    // it and docks it again; the dark theme then repaints it, and the header hides it. The
    // placement and the frame are stored with point decimals under a German number locale.
    EXPECT_TRUE(holds("german numbers 1,50\n")) << output;
    EXPECT_TRUE(holds("filters panel restored floating\n")) << output;
    EXPECT_TRUE(holds("filters panel docked 3\n")) << output;
    EXPECT_TRUE(holds("panel opened 1\n")) << output;
    EXPECT_TRUE(holds("panel docked 3\n")) << output;
    // The panel's tree: the smart playlist renamed by a double click, a name and Return.
    EXPECT_TRUE(holds("playlists row shown\n")) << output;
    EXPECT_TRUE(holds("playlists row editor open\n")) << output;
    EXPECT_TRUE(holds("playlists renamed yes\n")) << output;
    EXPECT_TRUE(holds("renamed playlist Chosen\n")) << output;
    EXPECT_TRUE(holds("panel floated 1\n")) << output;
    EXPECT_TRUE(holds("panel docked again 3\n")) << output;
    EXPECT_TRUE(holds("dark theme 204\n")) << output;
    EXPECT_TRUE(holds("panel hidden 0\n")) << output;
    EXPECT_TRUE(holds("still running yes\n")) << output;
    EXPECT_TRUE(holds("stored docking 3\n")) << output;
    std::smatch frame;
    const std::regex stored(R"(stored frame (-?\d+\.\d\d),(-?\d+\.\d\d),(\d+\.\d\d),(\d+\.\d\d)\n)");
    ASSERT_TRUE(std::regex_search(output, frame, stored)) << output;
    EXPECT_GT(std::stod(frame[4].str()), 0) << "the floating window's height was kept";
    // The defragmentation's question over the window: declined, nothing is stored; accepted,
    // the flag is stored and the program starts again in the same process, which consumes it.
    std::size_t asked = 0;
    const std::string question = "defrag asked 204 ['popupButton0', 'popupButton1']\n";
    for (auto at = output.find(question); at != std::string::npos; at = output.find(question, at + 1)) ++asked;
    EXPECT_EQ(asked, 2u) << "asked in both runs, with its two buttons: " << output;
    EXPECT_TRUE(holds("defrag declined yes\n")) << output;
    EXPECT_TRUE(holds("vacuum flag after declining ''\n")) << output;
    EXPECT_TRUE(holds("restarted yes\n")) << output;
    EXPECT_TRUE(holds("processes 1 same pid yes\n")) << output;
    EXPECT_TRUE(holds("vacuum flag after restarting '0'\n")) << output;
    for (const char* shot : {"panels-playlists-docked-right.png", "panels-playlists-floating.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
    // At quit the panel's proportions are kept: its rules pane as high as it opened.
    EXPECT_TRUE(holds("stored rules pane 100.00\n")) << output;
    for (const char* shot : {"pages-start.png", "pages-sort-editor.png", "pages-artist-collapsed.png",
                             "pages-artist-expanded.png", "pages-albums-grid.png", "pages-albums-grid-window.png",
                             "pages-artists-grid.png", "pages-albums-veil.png", "sidebar-albums.png",
                             "search-results-window.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
}

TEST(PagesProgram, UnderAnXServerTheFoldersBrowserOpensAFolderFromTheKeyboardAndKeepsIt)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, sox or flac missing";
    TempHome home;
    std::ofstream(home.dir().file("asound.conf")) << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    ScopedEnv alsa("ALSA_CONFIG_PATH", home.dir().file("asound.conf"));
    // One music folder of two sub-folders, two tracks each, a genre per sub-folder.
    const std::string music = home.dir().file("music");
    const std::string wav = home.dir().file("tone.wav");
    ASSERT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 2 " + shellQuote(wav) + " synth 1 sine 440 vol 0.2"), 0);
    const struct {
        const char* folder;
        const char* genre;
    } folders[] = {{"Alpha", "Rock"}, {"Beta", "Progressive Rock"}};
    for (const auto& folder : folders) {
        std::filesystem::create_directories(music + "/" + folder.folder);
        for (int track = 1; track <= 2; ++track) {
            const std::string title = std::string(folder.folder) + " Song" + std::to_string(track);
            ASSERT_EQ(runCommand("flac -s -f -o " + shellQuote(music + "/" + folder.folder + "/" + std::to_string(track) + ".flac") +
                                 " " + shellQuote(wav) + " " + shellQuote("-TTITLE=" + title) + " -T ARTIST=Band " +
                                 shellQuote(std::string("-TALBUM=") + folder.folder) + " " +
                                 shellQuote(std::string("-TGENRE=") + folder.genre) + " -T TRACKNUMBER=" +
                                 std::to_string(track)),
                      0);
        }
    }
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::string output;
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const int status = runCommand(Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " /usr/bin/python3 '" +
                                      sourceDir() + "/tests/app/pages_session.py' '" + programPath() + "' '" +
                                      home.dir().file("program.out") + "' '" + music + "' '" + library + "' '" +
                                      shots.string() + "' folders 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output << readFile(home.dir().file("program.out"));
    const auto holds = [&output](const std::string& line) { return output.find(line) != std::string::npos; };
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("addfolder 204\n")) << output;
    // The Go menu's Folders opens the browser on the music folder, all four tracks beside it.
    EXPECT_TRUE(holds("folders page localFoldersBrowse")) << output;
    EXPECT_TRUE(holds("root tracks 4\n")) << output;
    // Right opens the folder, Down chooses its first sub-folder: its two tracks are shown.
    EXPECT_TRUE(holds("opened ") && holds("\"Alpha\"; \"Beta\";")) << output;
    EXPECT_TRUE(holds("chosen Alpha\n")) << output;
    EXPECT_TRUE(holds("folder tracks 2 rows;") && holds("\"Alpha Song1\"")) << output;
    // The genres browser lists the library's genres.
    EXPECT_TRUE(holds("genres page localGenresBrowse")) << output;
    EXPECT_TRUE(holds("\"Progressive Rock\"") && holds("\"Rock\"")) << output;
    // Leaving the page stored the chosen folder; the next start chooses it again, and the
    // remote's folders page lists its tracks.
    EXPECT_TRUE(holds("stored folder {") && holds("Alpha\"}")) << output;
    EXPECT_TRUE(holds("again Alpha\n")) << output;
    EXPECT_TRUE(holds("remote views 200 localFoldersBrowse")) << output;
    EXPECT_TRUE(holds("remote folder 200 Alpha Song1 Alpha Song2\n")) << output;
    for (const char* shot : {"folders-browser.png", "genres-browser.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
}

}  // namespace TestFile_app_PagesProgramTest
