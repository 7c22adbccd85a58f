// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server: an album page's header detail line shows the album's
// abstract as words a reader hears, and a click on its link opens the page it names.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_PageDetailProgramTest {

using namespace Corvelane::Testing;

TEST(PageDetailProgram, TheAlbumPagesDetailLineIsHeardAndItsLinkOpensTheArtistsPage)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v gdbus && test -x /usr/libexec/at-spi-bus-launcher") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool, dbus-run-session, sqlite3, gdbus or the accessibility bus launcher missing";
    TempHome home;
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first"}, 5);
    ASSERT_TRUE(made.empty()) << made;
    WindowSession session(home);
    const int status = session.run("page_detail_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder({
        "window mapped",
        "album page albumDetails",
        // The abstract's words, its markup gone.
        "reader detail heard",
        "link opened artistDetails",
    });
    EXPECT_EQ(missing, "") << session.output << session.programLog();
}

}  // namespace TestFile_app_PageDetailProgramTest
