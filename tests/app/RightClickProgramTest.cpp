// SPDX-License-Identifier: GPL-3.0-or-later
// The program's lists under a real X server act on the row under the pointer: a right click
// on a row outside the selection selects that row first, so the menu's Add to Playlist puts
// that row's track into the playlist (sqlite3 reads it), not the row selected before; a right
// click on a track the search found gives that track's row menu.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_RightClickProgramTest {

using namespace Corvelane;

// A library of three tracks and a playlist "Mix", started on the library's tracks.
class RightClickProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
        ASSERT_TRUE(made.empty()) << made;
        Testing::startOnLibraryTracks(library);
        Testing::sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    }

    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
};

TEST_F(RightClickProgram, ARightClickOutsideTheSelectionActsOnTheRowUnderThePointer)
{
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" +
                                Testing::sourceDir() + "/tests/app/right_click_session.sh' '" + Testing::programPath() +
                                "' '" + log + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    EXPECT_NE(output.find("selected first\n"), std::string::npos) << output;
    // The row under the pointer became the selection before the menu opened.
    EXPECT_NE(output.find("selection after right click Table selection: 1\n"), std::string::npos)
        << output << Testing::readFile(log);
    EXPECT_NE(output.find("chose Mix\n"), std::string::npos) << output << Testing::readFile(log);
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT group_concat(t.title) FROM playlists_tracks JOIN tracks t "
                                            "USING (track_id) JOIN playlists p USING (playlist_id) WHERE p.title = 'Mix'"),
              "second\n");
}

// A right click on a track found by the header's search field opens the track's row menu, as a
// track table's row does: its Add to Play Queue puts the track into the queue (the queue page
// shows it) and its Add to Playlist into the playlist chosen (sqlite3 reads it after the quit);
// a listening reader is told of each, with the count.
TEST_F(RightClickProgram, OnAFoundTrackItGivesTheTracksRowMenuWhoseEntriesAct)
{
    // The result tiles are found where an assistive technology reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    Testing::WindowSession session(home);
    EXPECT_EQ(session.run("search_results_session.py", {library, session.shots.string()}), 0)
        << session.output << session.programLog();
    EXPECT_EQ(session.missingInOrder({"window mapped", "results shown", "track tile found",
                                      "menu Play Next Add to Play Queue Add to Playlist", "added to queue done",
                                      "reader told queue", "added to mix done", "reader told mix", "queue 1 rows",
                                      "mix holds second"}),
              "")
        << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_RightClickProgramTest
