// SPDX-License-Identifier: GPL-3.0-or-later
// The album's metadata panel under a real X server, on the albums page of a library of three
// FLAC tracks of one album: a click on the album's tile turns the panel to it. A new album
// title saved with Save reaches every file, as metaflac reads them, and the albums grid, and
// Ctrl+Z in the main window takes it back from all of them; a picture pasted into the Artwork
// tab's well and saved becomes every file's cover, and Delete and Save take it out again. The
// library keeps one album for the three tracks, as sqlite3 reads it after the quit.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace TestFile_app_MetadataAlbumEditProgramTest {

using namespace Corvelane;

// The track titles of a large album: the same names in every test, so that its files are
// made once for the build folder and copied to each test.
std::vector<std::string> numberedTitles(int count)
{
    std::vector<std::string> titles;
    for (int i = 1; i <= count; ++i) titles.push_back("t" + std::to_string(i));
    return titles;
}

struct AlbumSession {
    const char* script;
    std::vector<std::string> printed;
};

class MetadataAlbumEditProgram : public ::testing::Test {
protected:
    // Runs SCRIPT on the albums page of a fresh three-track library, with the music folder,
    // the library and EXTRA as its arguments; a failure says which line never came.
    void runOnAlbumsPage(const AlbumSession& session, const std::string& extra,
                         const std::vector<std::string>& titles = {"first", "second", "third"},
                         const std::vector<std::string>& more = {}, const std::vector<std::string>& dates = {})
    {
        const std::string made = Testing::makeProgramFlacLibrary(home, music, titles, 1, {}, dates);
        ASSERT_TRUE(made.empty()) << made;
        Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                      "('SourceListStartupView', 'localAlbums')");
        Testing::WindowSession window(home);
        std::vector<std::string> arguments = {music, library};
        if (!extra.empty()) arguments.push_back(extra);
        arguments.insert(arguments.end(), more.begin(), more.end());
        const int status = window.run(session.script, arguments);
        EXPECT_EQ(status, 0) << window.output << window.programLog();
        const std::string missing = window.missingInOrder(session.printed);
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    }

    // The kill rounds' session, MODE "save" or "undo", on an album of kKillRoundFiles files: a
    // round for each of its files' writes, each a kill point of its own (the first, those
    // between, the last), and kKillRoundsAfterTheLibrary for the library's; each round costs
    // two starts of the program, one with its window. Every round is consistent, each file's
    // write was killed after once, and the rounds after the library took the change are told.
    void runKillRounds(const std::string& mode)
    {
        constexpr int kKillRoundFiles = 8;
        constexpr int kKillRoundsAfterTheLibrary = 4;
        const std::string files = std::to_string(kKillRoundFiles);
        const std::string rounds = std::to_string(kKillRoundFiles + kKillRoundsAfterTheLibrary);
        // A seed a failure reported is given back through CORVELANE_KILL_ROUNDS_SEED.
        const char* given = std::getenv("CORVELANE_KILL_ROUNDS_SEED");
        const unsigned seed = given && *given ? unsigned(std::stoul(given)) % 32768 : std::random_device()() % 32768;
        SCOPED_TRACE("seed " + std::to_string(seed));
        runOnAlbumsPage({"metadata_album_kill_rounds_session.sh",
                         {"seed " + std::to_string(seed), "rounds consistent " + rounds,
                          "files killed after " + files + " of " + files,
                          "kills after the library took the change " + std::to_string(kKillRoundsAfterTheLibrary),
                          "cut-short changes told every time"}},
                        files, numberedTitles(kKillRoundFiles), {std::to_string(seed), rounds, mode});
    }

    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
};

TEST_F(MetadataAlbumEditProgram, AnAlbumTitleSavedReachesEveryFileAndCtrlZTakesItBack)
{
    runOnAlbumsPage({"metadata_album_edit_session.sh",
                     {"album panel shown", "saved files Second Pressing|Second Pressing|Second Pressing",
                      "screenshot written", "undone files Record|Record|Record", "exit 0", "library albums Record",
                      "library tracks 1"}},
                    (std::filesystem::current_path() / "screenshots" / "metadata-album-title-saved.png").string());
}

TEST_F(MetadataAlbumEditProgram, APastedCoverReachesEveryFileAndDeleteTakesItOut)
{
    const std::string picture = home.dir().file("red.png");
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=red:s=300x300 -frames:v 1 '" + picture + "'"), 0);
    runOnAlbumsPage({"metadata_album_artwork_session.sh",
                     {"pictures before 0|0|0", "pictures pasted 1|1|1", "pictures deleted 0|0|0", "exit 0",
                      "library cover none", "library albums 1"}},
                    picture);
}

// Files that give a year alone: the panel's release date reads that year, as an assistive
// technology reads the field, not the year's first day; a whole date and then a year typed
// there reach every file (metaflac) and the album's row (sqlite3) as typed and read back so.
TEST_F(MetadataAlbumEditProgram, AYearAloneShowsAsTheYearAndATypedDateOrYearIsKeptAsTyped)
{
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    runOnAlbumsPage({"metadata_album_date_session.sh",
                     {"album panel shown", "year read 2022", "date files 2021-03-04|2021-03-04|2021-03-04",
                      "date read 2021-03-04", "year files 2020|2020|2020", "year again read 2020", "exit 0",
                      "library 2020-01-01 1"}},
                    "", {"first", "second", "third"}, {}, {"2022", "2022", "2022"});
}

// A large album's save from the window ends, every file takes the title and the library its
// row, and the save says in the log what it did.
TEST_F(MetadataAlbumEditProgram, AnAlbumOfOneHundredFiftyFilesSavesFromTheWindow)
{
    const std::vector<std::string> titles = numberedTitles(150);
    runOnAlbumsPage({"metadata_album_large_session.sh",
                     {"album panel shown", "save logged 2", "saved files 150 Large Pressing", "exit 0",
                      "library albums Large Pressing"}},
                    "150", titles);
}

// A program killed during an album save leaves the copies of the save beside the files; the
// next start settles the save, tells in its window that it was not kept, no copy is left,
// and every file decodes.
TEST_F(MetadataAlbumEditProgram, ASaveCutShortByAKillLeavesNoCopyAfterTheNextStart)
{
    const std::vector<std::string> titles = numberedTitles(100);
    runOnAlbumsPage({"metadata_album_kill_session.sh",
                     {"copies left by the kill", "told the save was not kept", "copies after the start 0",
                      "files whole 100", "exit 0"}},
                    "100",
                    titles);
}

// Saves killed after each of an album's eight file writes and, four times, after the library
// took the change, in an order drawn from a seed (reported), each followed by a start: the album
// is all or nothing. A kill before the library took the change leaves every file and the
// library's album with the title before the save; one after keeps the new one everywhere; no
// copy of the save stays and every file decodes.
TEST_F(MetadataAlbumEditProgram, AnAlbumSaveKilledAtAnyPointIsAllOrNothingAfterTheNextStart)
{
    runKillRounds("save");
}

// The same rounds with the kill inside the undo of a whole save (Ctrl+Z in the main window):
// after each start the files and the library's album hold the round's title, or, once the
// library took the undo, the title before it.
TEST_F(MetadataAlbumEditProgram, AnAlbumUndoKilledAtAnyPointIsAllOrNothingAfterTheNextStart)
{
    runKillRounds("undo");
}

// The album's title typed into the panel while a step of the start is held (the check of the
// library file, the watcher's walk, the folder pass's scan of files a kill's settling put back,
// its writes, its publishing, its sweep): typed there and saved once the pass has ended, typed
// and saved there with the step let go after, or saved and undone there, the save ends with
// every file holding the title, Ctrl+Z takes it back from every file, and the library holds the
// title before the save.
class MetadataAlbumEditBesideTheStart : public MetadataAlbumEditProgram,
                                        public ::testing::WithParamInterface<const char*> {};

TEST_P(MetadataAlbumEditBesideTheStart, SavedAndUndoneWhateverTheStartDoes)
{
    const std::vector<std::string> places = {"check", "walk", "scan", "write", "publish", "sweep"};
    constexpr int kFiles = 4;
    std::vector<std::string> more = {GetParam()};
    more.insert(more.end(), places.begin(), places.end());
    runOnAlbumsPage({"metadata_album_start_work_session.sh",
                     {"saves and undos whole " + std::to_string(places.size()) + " of " + std::to_string(places.size())}},
                    std::to_string(kFiles), numberedTitles(kFiles), more);
}

INSTANTIATE_TEST_SUITE_P(Orders, MetadataAlbumEditBesideTheStart, ::testing::Values("edit", "save", "undo"));

// A cover pasted over an album's old one in the metadata panel's artwork well and saved while
// the album's page is open shows on that page at once: its header picture's pixels on the screen are the new
// cover's, with no page opened again.
TEST(MetadataAlbumCoverProgram, ACoverSavedFromThePanelShowsOnTheOpenAlbumPage)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v xclip && command -v ffmpeg") != 0)
        FAIL() << "xvfb-run, xdotool, xclip or ffmpeg missing";
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    // The files hold a blue cover, which the album's row takes as its picture.
    const std::string old = home.dir().file("blue.png");
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=blue:s=300x300 -frames:v 1 '" + old + "'"), 0);
    const std::string made = Testing::makeProgramFlacLibrary(
        home, music, {"first", "second", "third"}, 1, {}, {}, [&old](const std::string& path, std::size_t) {
            return Testing::runCommand("metaflac --import-picture-from=" + Testing::shellQuote(old) + " " +
                                       Testing::shellQuote(path)) == 0
                       ? std::string()
                       : "metaflac failed for " + path;
        });
    ASSERT_TRUE(made.empty()) << made;
    const std::string picture = home.dir().file("red.png");
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=red:s=300x300 -frames:v 1 '" + picture + "'"), 0);
    Testing::WindowSession session(home);
    const int status = session.run("album_cover_page_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string(), picture});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder(
        {"window mapped", "header picture found", "blue before yes", "album panel shown", "artwork page shown",
         "clipboard offers the picture", "artwork changed", "save finished", "page picture the new cover"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_MetadataAlbumEditProgramTest
