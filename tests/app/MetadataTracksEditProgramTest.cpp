// SPDX-License-Identifier: GPL-3.0-or-later
// The track metadata panel under a real X server, on the library's tracks. Three rows selected,
// whose titles differ, take one genre saved from the panel, every file (as metaflac reads it)
// and every row (as sqlite3 reads it after the quit), while each keeps its own title (the
// track-number field names none of their numbers but says they are several); a track
// number saved for one row reaches that file alone. An MP3 and an M4A beside the FLAC files
// take a title saved from the panel, as mutagen reads them, and keep their album. A title saved
// for a queued track shows in the queue's row. A quit
// signal with a title typed and not saved ends the program at once and writes nothing. Another
// copy of the program on the same folder, in its own home, leaves a three-file save whole.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_MetadataTracksEditProgramTest {

using namespace Corvelane;

class MetadataTracksEditProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
        ASSERT_TRUE(made.empty()) << made;
        Testing::startOnLibraryTracks(library);
    }

    // Runs SCRIPT with the music folder, the library and EXTRA; a failure says which line never came.
    void run(const char* script, const std::vector<std::string>& extra, const std::vector<std::string>& printed)
    {
        Testing::WindowSession window(home);
        std::vector<std::string> arguments{music, library};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const int status = window.run(script, arguments);
        EXPECT_EQ(status, 0) << window.output << window.programLog();
        const std::string missing = window.missingInOrder(printed);
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    }

    Testing::TempHome home;
    // The fields are read where an assistive technology reads them.
    Testing::ScopedEnv accessible{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1")};
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
};

TEST_F(MetadataTracksEditProgram, AGenreSavedOnThreeTracksKeepsTheirTitlesAndATrackNumberReachesOneFile)
{
    run("metadata_tracks_edit_session.sh",
        {(std::filesystem::current_path() / "screenshots" / "metadata-three-tracks.png").string()},
        {"three selected", "track field |One number per track", "genres Ambient|Ambient|Ambient", "titles first|second|third", "numbers 1|7|3", "exit 0",
         "library first Ambient 1|second Ambient 7|third Ambient 3", "library albums 1"});
}

// Two computers on one music folder: another copy of the program, with its own home and its
// own library of the same folder, watches the folder while this one saves genre after genre
// into the three files; its scans leave the saves' copies alone, and every file takes each.
TEST_F(MetadataTracksEditProgram, AnotherCopyWatchingTheSameFolderLeavesAThreeFileSaveWhole)
{
    const std::string data = home.dataHome(), config = home.configHome(), pulse = home.dir().file("pulse");
    Testing::TempHome otherHome;
    // Its scans are written to its log.
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    const std::string otherLog = otherHome.dataHome() + "/Corvelane/corvelane_forge.log";
    std::size_t scansBefore = 0;
    const auto scans = [&] {
        const std::string log = Testing::readFile(otherLog);
        std::size_t count = 0;
        for (std::size_t at = log.find("sync complete for folder"); at != std::string::npos; at = log.find("sync complete for folder", at + 1))
            ++count;
        return count;
    };
    const std::string other = Testing::whileProgramRuns(otherHome, [&](const std::string& port, const std::string& terminal) {
        if (std::string failed = Testing::addFolderUntilListed(music, 3)(port, terminal); !failed.empty()) return failed;
        scansBefore = scans();
        // This copy in its own home again, while the other one watches the folder.
        Testing::ScopedEnv ownData("XDG_DATA_HOME", data);
        Testing::ScopedEnv ownConfig("XDG_CONFIG_HOME", config);
        Testing::ScopedEnv ownPulse("PULSE_RUNTIME_PATH", pulse);
        std::vector<std::string> printed = {"three selected"};
        for (const char* genre : {"Ambient", "Jazz", "Folk", "Blues", "Soul", "Swing", "Dub", "Funk"})
            printed.push_back(std::string("genres ") + genre + "|" + genre + "|" + genre);
        printed.insert(printed.end(), {"unsaved 0", "exit 0", "library first Funk|second Funk|third Funk"});
        run("metadata_shared_folder_session.sh", {}, printed);
        return std::string();
    });
    EXPECT_TRUE(other.empty()) << other;
    // The other copy's watcher saw the saves and scanned the folder meanwhile.
    EXPECT_GT(scans(), scansBefore) << Testing::readFile(otherLog);
}

TEST_F(MetadataTracksEditProgram, ATitleSavedReachesAnMp3AndAnM4a)
{
    // Made after the library: the program's folder scan at the start adds them.
    for (const char* file : {"4.mp3", "5.m4a"})
        ASSERT_EQ(Testing::runCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -metadata title=old"
                                      " -metadata artist=Band -metadata album=Record -metadata track=" +
                                      std::string(1, file[0]) + " '" + music + "/" + file + "'"),
                  0);
    run("metadata_other_formats_session.sh", {},
        {"mp3 Fourth Song|Record", "m4a Fifth Song|Record", "exit 0",
         "library first|second|third|Fourth Song|Fifth Song", "library albums 1"});
}

// A title saved from the panel for a track the queue holds reaches the queue's row: played
// from the second row, the second track renamed, the queue page reads the new title where the
// old one was, as an assistive technology reads its cells.
TEST_F(MetadataTracksEditProgram, ATitleSavedForAQueuedTrackShowsInTheQueuesRow)
{
    run("metadata_queue_title_session.sh", {},
        {"playing from the second row", "titles first|Renamed Second|third", "queue rows first|Renamed Second|third",
         "exit 0", "library first|Renamed Second|third"});
}

// A logout or a service stop sends SIGTERM with nobody at the screen: an unsaved title in the
// panel must not hold the quit on a question, and must not reach the file or the library.
TEST_F(MetadataTracksEditProgram, AQuitSignalWithAnUnsavedTitleEndsWithinTwoSecondsAndWritesNothing)
{
    run("metadata_unsaved_quit_session.sh", {},
        {"edit typed", "exit 0", "titles first|second|third", "library first|second|third"});
}

// A selection of three plain tracks and one of a cue sheet's two tracks: the panel says in words, where a
// reader finds them, that the cue sheet's file keeps its tags, and keeps the Genre field
// editable for the others; the cue sheet's track alone: the words say nothing can be edited,
// and why, and a space typed in the panel leaves the music playing, as the desktop's controls
// say.
TEST(MetadataSharedFileProgram, APanelOverACueSheetsTrackSaysWhyAndKeepsTheSpaceFromTheTransport)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v playerctl && command -v sox && "
                            "command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, playerctl, sox or flac missing";
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // Long enough to be playing still when the space is typed.
    const auto sheet = [&music](const std::string&, std::size_t index) -> std::string {
        if (index != 0) return {};
        const std::string made = "cd " + Testing::shellQuote(music) +
                                 " && sox -n -r 44100 -b 16 -c 2 sheet.wav synth 120 sine 300 vol 0.2"
                                 " && flac -s -f sheet.wav -o sheet.flac && rm sheet.wav";
        if (Testing::runCommand(made) != 0) return "sox or flac failed for the cue sheet's file";
        std::ofstream(music + "/sheet.cue") << "PERFORMER \"Band\"\nTITLE \"Sheet Album\"\nFILE \"sheet.flac\" WAVE\n"
                                               "  TRACK 01 AUDIO\n    TITLE \"Sheet Song\"\n    INDEX 01 00:00:00\n"
                                               "  TRACK 02 AUDIO\n    TITLE \"Sheet Coda\"\n    INDEX 01 01:00:00\n";
        return {};
    };
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 120, {}, {}, sheet);
    ASSERT_TRUE(made.empty()) << made;
    const std::string listed = Testing::programTracksAfterStart(home, 5);
    ASSERT_TRUE(listed.empty()) << listed;
    Testing::startOnLibraryTracks(library);
    Testing::WindowSession window(home);
    const int status = window.run("shared_file_panel_session.py", {window.shots.string()});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder(
        {"window mapped", "playing yes",
         "four selected words said 1 of these tracks is part of a file holding several tracks (a cue sheet's or a disc "
         "image's), whose tags no one track's edit may change: a save leaves that file as it is and writes the others.",
         "four selected genre editable",
         "cue sheet alone words said Nothing here can be edited: this track is part of a file holding several tracks (a "
         "cue sheet's or a disc image's), whose tags no one track's edit may change.",
         "after the space Playing"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

}  // namespace TestFile_app_MetadataTracksEditProgramTest
