// The real program under an X server, driven with xdotool the way a user does: a row of the
// library's track table dragged onto a playlist's row in the playlists panel joins that
// playlist (read back with sqlite3 after quitting).

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_TrackDragProgramTest {

using namespace Corvelane::Testing;

TEST(TrackDragProgram, ATrackRowDraggedOntoAPlaylistRowJoinsThePlaylist)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v sox && command -v flac") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox or flac missing";
    TempHome home;
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second", "third"}, 2);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    startOnLibraryTracks(library);
    sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    // The table and the panel log where their rows are; no onboarding is due.
    WindowSession session(home);
    const int status = session.run("track_drag_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("window mapped\n")) << session.output;
    EXPECT_TRUE(session.printed("table Table shown: 3 rows\n")) << session.output;
    EXPECT_TRUE(session.printed("panel docked yes\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("mix row shown\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drag started yes\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drop mark on Mix\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("mix holds second\n")) << session.output << session.programLog();
}

}  // namespace TestFile_app_TrackDragProgramTest
