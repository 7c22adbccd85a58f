// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server on a library it took in from a watched folder, which gained
// a file while it was not running: at the start it checks the library file and synchronises the
// folder, whose write of the new track waits for the check. A click on a library page made as
// soon as the window takes a click, while the check runs and the synchronisation waits for it,
// shows the page's rows without the new track: the page did not wait for the start's write.
// The track comes to the page and into the file afterwards.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_StartClickProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

class StartClickProgram : public testing::TestWithParam<const char*> {};

TEST_P(StartClickProgram, APageClickedAtTheFirstFrameShowsItsRowsBeforeTheStartsWriteIsMade)
{
    TempHome home;
    const std::string music = home.dir().file("music");
    const std::vector<std::string> titles = {"Song1", "Song2", "Song3", "Song4", "Song5", "Song6"};
    const std::vector<std::string> albums = {"First Record",  "First Record", "Second Record",
                                             "Second Record", "Third Record", "Third Record"};
    ASSERT_EQ(makeProgramFlacLibrary(home, music, titles, 1, albums), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    // A file the folder gained while the program was not running: the start's synchronisation
    // writes its track.
    const std::string wav = cachedFixtureFile(steadyToneRecipe("-r 44100 -b 16 -c 2", 1, 440, "0.1"), ".wav");
    ASSERT_FALSE(wav.empty());
    ASSERT_EQ(makeTaggedFlac(music + "/7.flac", wav,
                             {"TITLE=Added While Away", "ARTIST=Band", "ALBUM=Fourth Record", "TRACKNUMBER=1"}),
              0);
    // A file large enough that its check lasts well past a click: the trash (which no page
    // here reads) holds 200 MB of rows.
    ASSERT_EQ(sqliteShell(library,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                          "INSERT INTO trashed_tracks (track_id, title, sample_rate, bitdepth, total_time_seconds, "
                          "location_dev_uuid, location_rel_path, file_type) "
                          "SELECT 1000000 + i, hex(randomblob(500)), 44100, 16, 1.0, 'gone', 'gone/' || i, 'flac' "
                          "FROM n"),
              "");
    // The window opens on the artists' list, away from both pages.
    ASSERT_EQ(sqliteShell(library,
                          "INSERT OR REPLACE INTO preferences (name, value) VALUES ('LibrarySyncFoldersAtStartup', '1');"
                          "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localArtists');"),
              "");
    WindowSession session(home);
    ASSERT_EQ(session.run("start_click_session.py", {library, GetParam(), "Added While Away"}), 0)
        << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed(std::string("\nrows ") + GetParam() + " shown ")) << session.output;
    // Shown while the track's write still waited, which it did not wait for.
    EXPECT_TRUE(session.printed("\nnew row among the first rows: no\n"))
        << "the page's rows waited for the start's write\n"
        << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("\nfile after: 1\n")) << session.output << session.programLogTail(80);
    EXPECT_TRUE(session.printed("\"exit\": 0")) << session.output;
}

INSTANTIATE_TEST_SUITE_P(Pages, StartClickProgram, testing::Values("tracks", "albums"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace TestFile_app_StartClickProgramTest
