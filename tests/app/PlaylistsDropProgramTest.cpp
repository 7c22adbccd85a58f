// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's playlists panel under an X server, driven with xdotool the way a user does:
// a playlist's row dragged onto a folder's row moves the playlist into the folder (read back
// with sqlite3 after quitting); the rows show their kinds' icons, a folder opens by its
// disclosure button (a double click on its row renames it), a chosen playlist fills the
// selected-playlist box, a row's delete button asks before it deletes and its shortcut button
// pins it to the sidebar, where the next start shows it again.

#include "tests/app/WindowSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_PlaylistsDropProgramTest {

using namespace Corvelane::Testing;

TEST(PlaylistsDropProgram, APlaylistDraggedOntoAFolderInThePanelMovesIntoIt)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session or sqlite3 missing";
    TempHome home;
    // The panel logs where its rows are; no onboarding is due.
    WindowSession session(home);
    const int status =
        session.run("playlists_drop_session.py", {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("window mapped\n")) << session.output;
    EXPECT_TRUE(session.printed("rows Mix Work\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drag started yes\n")) << session.output;
    EXPECT_TRUE(session.printed("drop mark on Work\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drag ended yes\n")) << session.output;
    EXPECT_TRUE(session.printed("mix below work yes\n")) << session.output;
    EXPECT_TRUE(session.printed("mix parent work\n")) << session.output;
}

TEST(PlaylistsPanelProgram, RowsShowTheirIconsFoldersOpenByTheirButtonADoubleClickRenamesTheBoxShowsTheChoiceAndDeleteAsks)
{
    if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v sqlite3 && "
                   "command -v gdbus && test -x /usr/libexec/at-spi-bus-launcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, gdbus or the accessibility bus launcher missing";
    TempHome home;
    WindowSession session(home);
    const int status = session.run("playlists_panel_session.py",
                                   {home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite", session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder({
        "window mapped",
        // Each kind its own icon, the rows at their height.
        "icon Work drawPlaylistsFolderClosedIcon",
        "icon Mix drawPlaylistsNormalIcon",
        "icon Rules drawPlaylistsSmartIcon",
        "row height Mix 20",
        "row height Rules 18",
        "inner shown no",
        // The folder's disclosure button opens it (its open icon, its playlist below it) and
        // closes it again; a double click on its row starts renaming it instead.
        "disclosure opened",
        "after disclosure inner shown yes",
        "icon open Work drawPlaylistsFolderOpenIcon",
        "disclosure again closed",
        "double click renames",
        // The chosen playlist in the box, as seen and as a reader hears it.
        "box name Mix",
        "box delete 1",
        "box info No tracks",
        // The description on its rounded patch of the panel's background.
        "description patch (24, 26, 26)",
        "description corner ground",
        "reader Mix Playlist",
        "reader Work Folder",
        "reader box delete yes",
        // The description's placeholder goes while the field has the keyboard.
        "description placeholder shown then gone",
        // The row's delete button shows under the pointer and asks before deleting.
        "hover delete shown",
        "delete asks yes",
        "mix row gone yes",
        // The shortcut button pins the playlist to the sidebar and then shows on.
        "hover shortcut shown",
        "shortcut in sidebar yes",
        "shortcut shown on yes",
        // The "+" button's new playlist: Escape gives it up, row, name and all; then its
        // row and the box, named by typing.
        "escaped row gone",
        "escaped box left",
        "new row shown yes",
        "new in box yes",
        "new row named yes",
        // Return at once on the name it proposes writes the playlist under that name.
        "proposed name kept yes",
        "mix in library 0",
        "work in library 1",
        "later in library 1",
        "new playlists in library New Playlist",
        // The pin is stored and the next start shows it.
        "shortcuts stored Rules",
        "shortcut after restart shown",
    });
    EXPECT_EQ(missing, "") << session.output << session.programLog();
}

}  // namespace TestFile_app_PlaylistsDropProgramTest
