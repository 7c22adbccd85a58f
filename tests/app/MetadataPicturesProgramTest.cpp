// SPDX-License-Identifier: GPL-3.0-or-later
// The program's metadata panel wells under a real X server: on the albums page the panel,
// turned to the album by a click on its tile, takes a picture file through its Artwork tab's
// chooser, and Save writes it as the cover of the files (metaflac exports it) and of the
// library's album (sqlite3 reads it after the quit); on the artists page the artist's Picture
// tab does the same for the artist's picture in the library.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TestFile_app_MetadataPicturesProgramTest {

using namespace Corvelane;

TEST(MetadataPicturesProgram, AChosenPictureBecomesTheAlbumsCoverAndTheArtistsPicture)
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
    const std::string picture = home.dir().file("blue.png");
    ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i color=c=blue:s=400x400 -frames:v 1 '" + picture + "'"), 0);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string shot = (shots / "metadata-album-artwork-window.png").string();
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    const std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
                                "/tests/app/metadata_pictures_session.sh' '" + Testing::programPath() + "' '" + log +
                                "' '" + music + "' '" + library + "' '" + picture + "' '" + shot + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    std::size_t at = 0;
    for (const char* line : {"album panel shown", "screenshot written", "file cover ffd8ff", "file cover ffd8ff",
                             "exit 0", "library cover FFD8FF", "artist panel shown", "exit 0",
                             "artist picture Band FFD8FF"}) {
        const std::size_t found = output.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output << Testing::readFile(log);
        at = found + 1;
    }
}

}  // namespace TestFile_app_MetadataPicturesProgramTest
