// The real program's stacked pages under an X server, driven with xdotool the way a user does:
// the zoom slider sizes the page's tiles and the stored cell size follows, the sort editor opened
// from the header reorders the page by a drag, reverts it and saves it for every albums page
// (read back with sqlite3), the albums grid shows each album's embedded cover on its tile and a
// click on a tile opens its album's page, the artists grid's portrait opens the artist's page,
// the See All of an artist page's section expands it, and a smart playlist's filters editor
// writes a rule value typed into it (read back with sqlite3).

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_PagesProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PagesProgram, UnderAnXServerTheZoomTheSortEditorAndSeeAllReachThePage)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v curl && "
                   "command -v sqlite3 && command -v import && command -v convert && command -v sox && command -v flac && command -v metaflac && "
                   "command -v playerctl") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, curl, sqlite3, ImageMagick's import and convert, sox, "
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
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::string output;
    const int status = runCommand("xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session -- /usr/bin/python3 '" +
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
    EXPECT_TRUE(holds("sort rows 2\n") || holds("picked ")) << output;
    EXPECT_TRUE(holds("revert restored yes\n")) << output;
    EXPECT_TRUE(holds("stored sort changed yes")) << output;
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
    // The artist's page: its albums and its composer's albums, each with See All.
    EXPECT_TRUE(holds("artist page artistDetails; sections: \"Albums in the Library\"; \"As Composer in the Library\";"))
        << output;
    EXPECT_TRUE(holds("expanded 0\n")) << output;
    // The smart playlist's filters editor writes the rule's new value into the library.
    EXPECT_TRUE(holds("playlist page playlistDetails")) << output;
    EXPECT_TRUE(holds("filters panel shown\n")) << output;
    EXPECT_TRUE(holds("rules written 1\n")) << output;
    EXPECT_TRUE(holds("stored rule {") && holds("\"value\":\"Song1\"")) << output;
    for (const char* shot : {"pages-start.png", "pages-sort-editor.png", "pages-artist-collapsed.png",
                             "pages-artist-expanded.png", "pages-albums-grid.png", "pages-albums-grid-window.png", "pages-artists-grid.png", "pages-albums-veil.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / shot)) << shot;
}

}  // namespace TestFile_app_PagesProgramTest
