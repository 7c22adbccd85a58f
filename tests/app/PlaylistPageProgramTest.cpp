// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist's page in the program's window follows edits made elsewhere (here by a companion
// app): renamed, its header and breadcrumb show the new name; deleted, the window leaves the
// page for the one shown before it. Its own More menu renames and deletes it, as the panel does.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_app_PlaylistPageProgramTest {

using namespace Corvelane;

TEST(PlaylistPageProgram, ARenamedPlaylistsPageShowsTheNewNameAndADeletedOneIsLeft)
{
    Testing::TempHome home;
    Testing::WindowSession session(home);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = session.run("playlist_page_session.py", {library});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    // The breadcrumb's own entry takes the new name as the header does.
    const std::string missing = session.missingInOrder(
        {"page playlistDetails", "header \"Mix\" breadcrumb \"My Playlists > Mix\"", "rename status 200",
         "header \"Renamed\" breadcrumb \"My Playlists > Renamed\"", "delete status 200"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLog();
    // Left for the page shown before the playlist's, not kept on a page of nothing.
    const auto first = session.output.find("first page ");
    ASSERT_NE(first, std::string::npos) << session.output;
    const std::string before = session.output.substr(first + 11, session.output.find('\n', first) - first - 11);
    EXPECT_TRUE(session.printed("left for " + before + "\n")) << session.output << session.programLog();
}

// The page's own More menu renames the playlist in its header, stored as the panel's rename
// stores it, and deletes it after asking, as the panel does: the row is gone and so is the page.
TEST(PlaylistPageProgram, ItsOwnPagesMenuRenamesThePlaylistInItsHeaderAndDeletesIt)
{
    Testing::TempHome home;
    Testing::WindowSession session(home);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = session.run("playlist_page_menu_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder(
        {"page title Mix", "title field shown", "header title Evening Mix", "stored title Evening Mix",
         "page title Evening Mix", "delete question asked", "page left", "stored rows 0"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLogTail(60);
}

}  // namespace TestFile_app_PlaylistPageProgramTest
