// The track metadata panel on several tracks under a real X server: three rows selected in the
// library's tracks, whose titles differ, take one genre saved from the panel, every file (as
// metaflac reads it) and every row (as sqlite3 reads it after the quit), while each keeps its
// own title; a track number saved for one row reaches that file alone.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_MetadataTracksEditProgramTest {

using namespace Corvelane;

TEST(MetadataTracksEditProgram, AGenreSavedOnThreeTracksKeepsTheirTitlesAndATrackNumberReachesOneFile)
{
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::startOnLibraryTracks(library);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "metadata-three-tracks.png").string();
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- '" +
                                Testing::sourceDir() + "/tests/app/metadata_tracks_edit_session.sh' '" +
                                Testing::programPath() + "' '" + log + "' '" + music + "' '" + library + "' '" + shot + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"three selected", "genres Ambient|Ambient|Ambient", "titles first|second|third",
                             "numbers 1|7|3", "exit 0", "library first Ambient 1|second Ambient 7|third Ambient 3",
                             "library albums 1"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

// An MP3 and an M4A beside the FLAC files take a title saved from the panel, as mutagen reads
// them, and keep their album.
TEST(MetadataTracksEditProgram, ATitleSavedReachesAnMp3AndAnM4a)
{
    Testing::TempHome home;
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", Testing::nullAlsaConfig(home)};
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    for (const char* file : {"4.mp3", "5.m4a"}) {
        const std::string number(1, file[0]);
        ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -metadata title=old"
                                      " -metadata artist=Band -metadata album=Record -metadata track=" +
                                      number + " '" + music + "/" + file + "'"),
                  0);
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::startOnLibraryTracks(library);
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' dbus-run-session -- '" +
                                Testing::sourceDir() + "/tests/app/metadata_other_formats_session.sh' '" +
                                Testing::programPath() + "' '" + log + "' '" + music + "' '" + library + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"mp3 Fourth Song|Record", "m4a Fifth Song|Record", "exit 0",
                             "library first|second|third|Fourth Song|Fifth Song", "library albums 1"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

}  // namespace TestFile_app_MetadataTracksEditProgramTest
