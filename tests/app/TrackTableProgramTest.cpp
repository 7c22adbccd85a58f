// SPDX-License-Identifier: GPL-3.0-or-later
// The program's track table under a real X server: the library's tracks are the start view,
// the table lists the files the library holds, and a double click on a row plays it, as the
// media player interface tells playerctl. Space, a row's play button and a row's stars are clicked as
// a user does: the stars reach the file (metaflac) and the library (sqlite3), and Ctrl+Z takes
// them back out; the transport bar's album line then opens the album. The Go menu's batch
// analysis page lists the album, which ticked and started gets its dynamic-range values.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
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
#include <vector>

namespace TestFile_app_TrackTableProgramTest {

using namespace Corvelane;

TEST(TrackTableProgram, TheLibrarysTracksShowAtStartAndADoubleClickPlaysARow)
{
    Testing::TempHome home;
    {
        std::ofstream config(home.dir().file("asound.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n";
    }
    Testing::ScopedEnv alsa{"ALSA_CONFIG_PATH", home.dir().file("asound.conf")};
    // A music folder of three tagged files, which the library takes in through the remote;
    // long enough to be still playing when playerctl asks.
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 30);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localTracks')");
    // The title and the stars shown.
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('TrackListColumnsLocalTrackList', '[{\"id\":\"Title\",\"visible\":true,"
                                  "\"width\":200.0},{\"id\":\"Rating\",\"visible\":true,\"width\":120.0}]')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Testing::ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    const std::string log = home.dir().file("program.out");
    const Testing::SessionBus bus(home.dir().file("session-bus.log"));
    std::string command = Testing::xServerRun() + " -s '-screen 0 1600x1000x24' " + bus.run() + " '" + Testing::sourceDir() +
                          "/tests/app/track_table_session.sh' '" + Testing::programPath() + "' '" + log + "' '" + music + "'";
    std::string output;
    const int status = Testing::runCommand(command + " 2>&1", &output);
    EXPECT_EQ(status, 0) << output << Testing::readFile(log);
    EXPECT_NE(output.find("table Table shown: 3 rows"), std::string::npos) << output;
    EXPECT_NE(output.find("\"first\" \"second\" \"third\""), std::string::npos) << output;
    EXPECT_NE(output.find("Table play from row 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("status Playing\n"), std::string::npos) << output << Testing::readFile(log);
    EXPECT_NE(output.find("title second\n"), std::string::npos) << output;
    EXPECT_NE(output.find("album link opened Page shown: albumDetails"), std::string::npos)
        << output << Testing::readFile(log);
    EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output << Testing::readFile(log);
    EXPECT_NE(output.find("space Paused\n"), std::string::npos) << output;
    EXPECT_NE(output.find("play button third\n"), std::string::npos) << output;
    EXPECT_NE(output.find("file after star 3 RATING=3\n"), std::string::npos) << output;
    EXPECT_NE(output.find("file after undo none\n"), std::string::npos) << output;
    EXPECT_NE(output.find("file after star 4 RATING=4\n"), std::string::npos) << output;
    // The Go menu's batch analysis page listed the album; ticked and started, it left the page.
    EXPECT_NE(output.find("batch page Batch analysis table shown: 1 albums\n"), std::string::npos) << output;
    EXPECT_NE(output.find("batch Batch analysis start of 1 albums: started\n"), std::string::npos) << output;
    EXPECT_NE(output.find("batch page after Batch analysis table shown: 0 albums\n"), std::string::npos)
        << output << Testing::readFile(log);
    EXPECT_NE(Testing::sqliteShell(library, "SELECT dynamic_range_dr IS NOT NULL FROM albums"), "0\n");
    // The row took the stars the file did; the other tracks have none.
    EXPECT_EQ(Testing::sqliteShell(library, "SELECT title || ':' || ifnull(rating, '-') FROM tracks ORDER BY title"),
              "first:80\nsecond:-\nthird:-\n");
}

// The keys that move a long table's current row, on `page` ("tracks" or "playlist"): the lines
// of the keys after which the row a reader is told has the keyboard lay outside the part of the
// page the window shows, or empty.
std::string rowsLeftOutOfSight(const std::string& page)
{
    Testing::TempHome home;
    // Several pages of rows in a window 800 high.
    std::vector<std::string> titles;
    for (int n = 1; n <= 90; ++n) titles.push_back("Song " + std::to_string(n));
    const std::string made = Testing::makeProgramFlacLibrary(home, home.dir().file("music"), titles, 1);
    if (!made.empty()) return made;
    Testing::WindowSession session(home);
    const int status = session.run("table_keys_session.py", {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                             session.shots.string(), page});
    std::string faults = session.missingInOrder({"window mapped", "table 90 rows of 90", "first row clicked focused",
                                                 "keys done 20"});
    std::size_t start = 0;
    int shown = 0;
    for (std::size_t end; (end = session.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = session.output.substr(start, end - start);
        if (line.find(" shown ") != std::string::npos) ++shown;
        if (line.find(" hidden ") != std::string::npos || line.find(" no current row") != std::string::npos)
            faults += "\n  " + line;
    }
    if (shown != 20) faults += "\n  " + std::to_string(shown) + " of 20 keys left the row shown";
    if (status != 0) faults += "\n  status " + std::to_string(status);
    return faults.empty() ? faults : "faults:" + faults + "\n" + session.output + session.programLogTail(60);
}

// Page Down and Up, End and Home and their Ctrl forms, each pressed from the table's ends and
// from rows between, on the library's Tracks and in a long playlist: after each the current
// row is inside the shown part of the page.
TEST(TableKeysProgram, EveryKeyThatMovesTheRowLeavesItShownOnTheTracksPage)
{
    const std::string faults = rowsLeftOutOfSight("tracks");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(TableKeysProgram, EveryKeyThatMovesTheRowLeavesItShownInALongPlaylist)
{
    const std::string faults = rowsLeftOutOfSight("playlist");
    EXPECT_TRUE(faults.empty()) << faults;
}

// Takes a file's immutable flag off again however the test ends: the folder is removed after.
struct ImmutableFile {
    explicit ImmutableFile(std::string file) : path(std::move(file))
    {
        made = Testing::runCommand("chattr +i " + Testing::shellQuote(path)) == 0;
    }
    ~ImmutableFile() { Testing::runCommand("chattr -i " + Testing::shellQuote(path)); }
    std::string path;
    bool made = false;
};

// Each card that waits for an answer, brought up as a user brings it up (a save the file
// refuses, and Delete on a track's row), a click beside it on the dimmed window, then Space, the
// media keys, letters and Delete: the track playing before plays on, the page's selection is
// the same and the card is still up, until Escape answers it.
TEST(CardKeysProgram, WhileACardWaitsNoKeyReachesThePlayerOrThePageBehindIt)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"Song 1", "Song 2", "Song 3"}, 120);
    ASSERT_TRUE(made.empty()) << made;
    // Refused even to root: the save's card names the file.
    const ImmutableFile refusing(music + "/1.flac");
    ASSERT_TRUE(refusing.made) << "chattr +i failed on " << refusing.path;
    Testing::WindowSession session(home);
    const int status = session.run("card_keys_session.py", {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite",
                                                            session.shots.string()});
    std::vector<std::string> lines = {"window mapped", "playing yes"};
    for (const std::string card : {"save", "delete"})
        for (const std::string line : {" keys handled yes", " player Playing title the same", " selection the same",
                                       " card after the keys up", " answered yes"})
            lines.push_back(card + line);
    std::string missing;
    for (const std::string& line : lines)
        if (session.output.find(line + "\n") == std::string::npos) missing += "\n  " + line;
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    EXPECT_TRUE(missing.empty()) << "missing:" << missing << "\n" << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_TrackTableProgramTest
