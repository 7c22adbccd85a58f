// The real program's playlists panel under an X server, driven with xdotool the way a user does:
// a playlist's row dragged onto a folder's row moves the playlist into the folder (read back
// with sqlite3 after quitting).

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_PlaylistsDropProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(PlaylistsDropProgram, APlaylistDraggedOntoAFolderInThePanelMovesIntoIt)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v import") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, sqlite3 or ImageMagick's import missing";
    TempHome home;
    // The panel logs where its rows are; no onboarding is due.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    std::string output;
    const int status = runCommand("xvfb-run -a -s '-screen 0 1600x1000x24' dbus-run-session -- /usr/bin/python3 '" +
                                      sourceDir() + "/tests/app/playlists_drop_session.py' '" + programPath() + "' '" +
                                      home.dir().file("program.out") + "' '" + library + "' '" + shots.string() +
                                      "' 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output << readFile(home.dir().file("program.out"));
    const auto holds = [&output](const std::string& line) { return output.find(line) != std::string::npos; };
    EXPECT_TRUE(holds("window mapped\n")) << output;
    EXPECT_TRUE(holds("rows Mix Work\n")) << output << readFile(home.dir().file("program.out"));
    EXPECT_TRUE(holds("mix below work yes\n")) << output;
    EXPECT_TRUE(holds("mix parent work\n")) << output;
}

}  // namespace TestFile_app_PlaylistsDropProgramTest
