// The album's metadata panel under a real X server: on the albums page a click on the album's
// tile turns the panel to it, a new album title saved with Save reaches every file of the
// album, as metaflac reads them, and Ctrl+Z in the main window takes it back from all of them;
// the library keeps one album for the three tracks, as sqlite3 reads it after the quit.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_MetadataAlbumEditProgramTest {

using namespace Corvelane;

TEST(MetadataAlbumEditProgram, AnAlbumTitleSavedReachesEveryFileAndCtrlZTakesItBack)
{
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "metadata-album-title-saved.png").string();
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- '" +
                                Testing::sourceDir() + "/tests/app/metadata_album_edit_session.sh' '" +
                                Testing::programPath() + "' '" + log + "' '" + music + "' '" + library + "' '" + shot + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"album panel shown", "saved files Second Pressing|Second Pressing|Second Pressing",
                             "screenshot written", "undone files Record|Record|Record", "exit 0",
                             "library albums Record", "library tracks 1"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

}  // namespace TestFile_app_MetadataAlbumEditProgramTest
