// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, driven with xdotool the way a user does: the Albums grid
// scrolled down and left for the Tracks page comes back where it was left when the user
// returns at once, and after a quit made right after leaving it, the file holds that place (as
// sqlite3 reads it) and the next start opens the grid on it.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_PlacesProgramTest {

using namespace Corvelane::Testing;

TEST(PlacesProgram, AScrolledGridLeftComesBackWhereItWasAndAQuitRightAfterKeepsThatPlace)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                   "command -v sqlite3 && command -v sox && command -v flac") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox or flac missing";
    TempHome home;
    // Albums of one track each, many more than the window shows at once.
    std::vector<std::string> titles, albums;
    for (int album = 1; album <= 60; ++album) {
        titles.push_back("Song " + std::to_string(album));
        albums.push_back("Album " + std::to_string(100 + album));
    }
    const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), titles, 1, albums);
    ASSERT_TRUE(made.empty()) << made;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    WindowSession session(home);
    EXPECT_EQ(session.run("places_session.py", {library, session.shots.string()}), 0)
        << session.output << session.programLog();
    const std::string missing = session.missingInOrder(
        {"window mapped", "first page albumsList", "sidebar rows found", "scrolled to a lower row",
         "left for tracksList", "back on albumsList", "back at the tile left yes", "scrolled further yes",
         "left again for tracksList", "quit yes", "place stored the one left", "again page albumsList",
         "opened at the tile left yes"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLog();
}

}  // namespace TestFile_app_PlacesProgramTest
