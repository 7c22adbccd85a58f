// SPDX-License-Identifier: GPL-3.0-or-later
// The program under a real X server on a library it took in from a folder of FLAC files: the
// first look at its window on the accessibility tree shows the start page (the library's
// albums, named in the page's header), and the page's read of the library, which the window
// no longer waits for, still ends with the page's information line counting every album and
// track of the folder.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_StartPageProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

TEST(StartPageProgram, TheFirstLookShowsTheAlbumsPageAndItsLineComesWithEveryAlbumAndTrack)
{
    TempHome home;
    const std::vector<std::string> titles = {"Song1", "Song2", "Song3", "Song4", "Song5", "Song6"};
    const std::vector<std::string> albums = {"First Record",  "First Record", "Second Record",
                                             "Second Record", "Third Record", "Third Record"};
    ASSERT_EQ(makeProgramFlacLibrary(home, home.dir().file("music"), titles, 1, albums), "");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    ASSERT_EQ(sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) "
                                   "VALUES ('SourceListStartupView', 'localAlbums')"),
              "");
    WindowSession session(home);
    ASSERT_EQ(session.run("start_page_session.py", {}), 0) << session.output << session.programLogTail(60);
    // The page's header names it from the first look on.
    EXPECT_TRUE(session.printed("\nfirst look Local Library")) << session.output;
    EXPECT_TRUE(session.printed("\nline 3 albums - 6 tracks - ")) << session.output << session.programLogTail(60);
    EXPECT_TRUE(session.printed("\"exit\": 0")) << session.output;
}

}  // namespace TestFile_app_StartPageProgramTest
