// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, reached the way a user does: the tracks page's hi-res and
// source column headers show their icons, the playlists panel its folder's disclosure triangle
// and its help button, the settings page's audio boxes their gear, the playlists grid its
// folder's mark on the folder's tile alone, and the mini player its
// switch between its pages; each is read where it lands, as the artwork the program
// rendered for the screen (and what a reader hears of the buttons); and the detail line of a
// page's header is the link label.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace TestFile_app_DrawingsProgramTest {

using namespace Corvelane::Testing;

// Each session runs on a library of one track (a library without music starts on its
// settings), made before the window session sets the program's surroundings up.
class DrawingsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                       "command -v gdbus && test -x /usr/libexec/at-spi-bus-launcher") != 0)
            FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, gdbus or the accessibility bus launcher missing";
        const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first"}, 5);
        ASSERT_TRUE(made.empty()) << made;
        session.emplace(home);
    }
    int run(const char* script)
    {
        return session->run(script, {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session->shots.string()});
    }

    TempHome home;
    std::optional<WindowSession> session;
};

TEST_F(DrawingsProgram, EachDrawnIconShowsWhereItsControlIs)
{
    const int status = run("drawings_session.py");
    EXPECT_EQ(status, 0) << session->output << session->programLog();
    const std::string missing = session->missingInOrder({
        "window mapped",
        "columns shown",
        // 19 x 17 level bars and a 13 x 18 pin, as the header gives them.
        "header bars 19x17 enabled 1 pressed 0 active 0",
        "header pin 13x18 enabled 1 pressed 0 active 0",
        "header HiRes icon on screen yes",
        "header Source icon on screen yes",
        "panel opened",
        // The tree's own triangle, closed (not active), in its 16-point frame.
        "disclosure 16x16 enabled 1 pressed 0 active 0",
        "help 16x16 enabled 1 pressed 0 active 0",
        "reader help push button",
        // The floating help it opens: its own drawn close button.
        "help popup close 16x16 enabled 1 pressed 0 active 0",
        "reader help popup close push button",
        "help popup closed yes",
        "settings shown",
        // The audio boxes' gear wheel, in its locked look (enabled is the box's unlocked state).
        "gear 32x32 enabled 0 pressed 0 active 0",
        "playlists grid shown",
        // The folder's tile alone carries the folder mark, in its picture's top-left corner.
        "folder mark 20x20 enabled 1 pressed 0 active 0",
        "corner plain bare",
        "corner folder marked",
        "mini player shown",
        "switch 30x30 enabled 1 pressed 0 active 0",
        "reader switch check box",
    });
    EXPECT_EQ(missing, "") << session->output << session->programLog();
}

// An album page's header detail line shows the album's abstract as words a reader hears, and a
// click on its link opens the page it names.
TEST_F(DrawingsProgram, TheAlbumPagesDetailLineIsHeardAndItsLinkOpensTheArtistsPage)
{
    const int status = run("page_detail_session.py");
    EXPECT_EQ(status, 0) << session->output << session->programLog();
    const std::string missing = session->missingInOrder({
        "abstract stored yes",
        "triggers kept True",
        "window mapped",
        "album page albumDetails",
        // The abstract's words, its markup gone.
        "reader detail heard",
        "link opened artistDetails",
    });
    EXPECT_EQ(missing, "") << session->output << session->programLog();
}

}  // namespace TestFile_app_DrawingsProgramTest
