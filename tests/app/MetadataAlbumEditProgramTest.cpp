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

// The album's Artwork tab: a picture pasted into its well and saved becomes every file's cover,
// as metaflac lists them; Delete in the well and Save take the cover out of every file and the
// library's album.
TEST(MetadataAlbumEditProgram, APastedCoverReachesEveryFileAndDeleteTakesItOut)
{
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string picture = home.dir().file("red.png");
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=red:s=300x300 -frames:v 1 '" + picture + "'"), 0);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- '" +
                                Testing::sourceDir() + "/tests/app/metadata_album_artwork_session.sh' '" +
                                Testing::programPath() + "' '" + log + "' '" + music + "' '" + library + "' '" + picture + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"pictures before 0|0|0", "pictures pasted 1|1|1", "pictures deleted 0|0|0", "exit 0",
                             "library cover none", "library albums 1"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

}  // namespace TestFile_app_MetadataAlbumEditProgramTest
