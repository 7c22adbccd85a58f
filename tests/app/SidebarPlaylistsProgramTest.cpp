// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's playlists under My Playlists in the real program under an X server: one just
// made outlives a kill of the program.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_SidebarPlaylistsProgramTest {

using namespace Corvelane;

// A playlist made in the playlists panel and named is listed under My Playlists in the sidebar;
// the program killed (nothing of a quit runs) and started again lists it there again.
TEST(SidebarPlaylistsProgram, ANewPlaylistsSidebarRowOutlivesAKill)
{
    if (Testing::runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                            "command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    Testing::TempHome home;
    Testing::WindowSession session(home);
    const int status = session.run("new_playlist_kill_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder(
        {"window mapped", "panel shown", "title offered yes", "named Kept Mix", "before the kill under My Playlists",
         "killed -9", "window again mapped", "after the kill under My Playlists"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLog();
}

}  // namespace TestFile_app_SidebarPlaylistsProgramTest
