// The real program's playlists panel under an X server, driven with xdotool the way a user does:
// a playlist's row dragged onto a folder's row moves the playlist into the folder (read back
// with sqlite3 after quitting).

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_PlaylistsDropProgramTest {

using namespace Corvelane::Testing;

TEST(PlaylistsDropProgram, APlaylistDraggedOntoAFolderInThePanelMovesIntoIt)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v import") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or ImageMagick's import missing";
    TempHome home;
    // The panel logs where its rows are; no onboarding is due.
    WindowSession session(home);
    const int status =
        session.run("playlists_drop_session.py", {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("window mapped\n")) << session.output;
    EXPECT_TRUE(session.printed("rows Mix Work\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drag started yes\n")) << session.output;
    EXPECT_TRUE(session.printed("drag ended yes\n")) << session.output;
    EXPECT_TRUE(session.printed("mix below work yes\n")) << session.output;
    EXPECT_TRUE(session.printed("mix parent work\n")) << session.output;
}

}  // namespace TestFile_app_PlaylistsDropProgramTest
