// SPDX-License-Identifier: GPL-3.0-or-later
// The track table's index letters and the file-quality window under a real X server: on a
// library of sixty tracks filed under twelve initials, a click on the title header sorts the
// table, which then shows its letters; a click on a letter brings its first row to the top.
// A row's more menu opens the file-quality window on the row's file, which shows the verdict
// of its analysis.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_app_TrackLettersProgramTest {

using namespace Corvelane;

TEST(TrackLettersProgram, ALetterBringsItsRowsUpAndTheMoreMenuAnalysesARowsFile)
{
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    // Five titles under each of A to L, added in the reverse order so that only the sort
    // brings the A titles up.
    std::vector<std::string> titles;
    for (char letter = 'L'; letter >= 'A'; --letter)
        for (int i = 1; i <= 5; ++i) titles.push_back(std::string(1, letter) + "song" + std::to_string(i));
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, titles, 2);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::startOnLibraryTracks(library);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('TrackListColumnsLocalTrackList', '[{\"id\":\"Title\",\"visible\":true,"
                                  "\"width\":240.0}]')");
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "file-quality-window-program.png").string();
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
                          "/tests/app/track_letters_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + shot + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    // Every initial fits the window's height, in the sorted order.
    EXPECT_NE(output.find("letters Table index letters: A "), std::string::npos) << output;
    EXPECT_NE(output.find("; L "), std::string::npos) << output;
    // E's first row is the 21st: the table scrolled it up under the header.
    EXPECT_NE(output.find("Table index letter to row 20, first row shown 20\n"), std::string::npos)
        << output << Testing::readFile(log);
    EXPECT_NE(output.find("back Table index letter to row 0, first row shown 0\n"), std::string::npos) << output;
    // The first row after the sort is Asong1; the window analysed its file.
    EXPECT_NE(output.find("window File quality window analyses \"Asong1\"\n"), std::string::npos)
        << output << Testing::readFile(log);
    // The window is headed by the signal audit's logo, drawn from the artwork.
    EXPECT_NE(output.find("quality controls File quality window controls: signalAuditLogoView ArtworkView ["),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("result File quality result: ok; detected"), std::string::npos) << output;
    EXPECT_NE(output.find("; spectrum points 512"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output << Testing::readFile(log);
}

}  // namespace TestFile_app_TrackLettersProgramTest
