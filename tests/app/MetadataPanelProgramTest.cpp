// SPDX-License-Identifier: GPL-3.0-or-later
// The program's metadata panel under a real X server: the header's metadata button opens it
// in a window of its own beside the library's tracks, a click on a row turns it to that
// track, and a title typed into its field and saved with Save (the field still holding the
// keyboard) reaches the file, as metaflac reads it, and the library, as sqlite3 reads it
// after the quit. The library remembers the panel open, and the next run opens it; there
// Ctrl+Z takes a save back from the file and the library. A letter typed into the genre
// field shows the library's genres under it, the highlighted row told from the others by
// its pixels on the screen: it follows the arrow keys and the pointer.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_MetadataPanelProgramTest {

using namespace Corvelane;

TEST(MetadataPanelProgram, ATitleSavedReachesTheFileAndTheLibraryAndCtrlZTakesItBack)
{
    Testing::TempHome home;
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", home.dir().file("asound.conf")};
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localTracks')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    // The window with the panel, kept for a person to look at.
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "metadata-panel-window.png").string();
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
                          "/tests/app/metadata_panel_session.sh' '" + Testing::programPath() + "' '" + log + "' '" +
                          music + "/2.flac' '" + library + "' '" + shot + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    // Each line once, in this order.
    std::size_t at = 0;
    for (const char* line : {"panel shown", "screenshot written", "saved file Ode to Joy", "exit 0",
                             "saved library Ode to Joy", "panel open 1", "panel reopened", "saved again file Hymn",
                             "undone file Ode to Joy", "exit 0", "undone library Ode to Joy"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST(MetadataPanelProgram, TheHighlightedSuggestionStandsOutAndFollowsTheKeysAndThePointer)
{
    Testing::TempHome home;
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", home.dir().file("asound.conf")};
    const std::string music = home.dir().file("music");
    const std::vector<std::string> genres = {"Ballad", "Baroque", "Blues"};
    const std::string made = Testing::makeProgramFlacLibrary(
        home, music, {"first", "second", "third"}, 1, {}, {}, [&genres](const std::string& path, std::size_t index) {
            return Testing::runCommand("metaflac --set-tag=GENRE=" + genres[index] + " " + Testing::shellQuote(path)) == 0
                       ? std::string()
                       : "metaflac failed for " + path;
        });
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localTracks')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" +
                                Testing::sourceDir() + "/tests/app/metadata_suggestions_session.sh' '" +
                                Testing::programPath() + "' '" + log + "' '" + shots.string() + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"rows 3", "highlight first 0", "highlight after down 1", "highlight under pointer 2", "done"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

}  // namespace TestFile_app_MetadataPanelProgramTest
