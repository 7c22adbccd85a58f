// The real program's playlists panel under an X server, driven with xdotool the way a user does:
// a playlist's row dragged onto a folder's row moves the playlist into the folder (read back
// with sqlite3 after quitting).

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowSession.h"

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
    Corvelane::Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Corvelane::Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    const auto run = runWindowSession(home, "playlists_drop_session.py",
                                      {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", sessionShotsFolder().string()});
    EXPECT_EQ(run.status, 0) << run.output << run.program;
    const auto holds = [&run](const std::string& line) { return run.output.find(line) != std::string::npos; };
    EXPECT_TRUE(holds("window mapped\n")) << run.output;
    EXPECT_TRUE(holds("rows Mix Work\n")) << run.output << run.program;
    EXPECT_TRUE(holds("mix below work yes\n")) << run.output;
    EXPECT_TRUE(holds("mix parent work\n")) << run.output;
}

}  // namespace TestFile_app_PlaylistsDropProgramTest
