// SPDX-License-Identifier: GPL-3.0-or-later
// Smart playlists and folders made in the real program's window under an X server, driven with
// xdotool and read through the accessibility tree, over a music folder of four tracks of three
// genres: the playlists panel's smart button makes one (its kind switched to a folder and back
// while its title is typed), File > New Smart Playlist another, its title offered for typing
// over in its row at once; a rule added in the filters editor (genre is ...) lists exactly the
// tracks of that genre, and a track retagged into it with metaflac joins the list without a
// rescan; the folder button makes a folder that takes a playlist dragged onto it. What was
// written is read back with sqlite3 after quitting.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_PlaylistsCreationProgramTest {

using namespace Corvelane;

TEST(PlaylistsCreationProgram, SmartPlaylistsFromThePanelAndTheMenuListTheirGenreLiveAndAFolderTakesADrop)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::vector<std::string> genres = {"Jazz", "Rock", "Jazz", "Pop"};
    const std::string made = Testing::makeProgramFlacLibrary(
        home, music, {"Blue", "Green", "Red", "White"}, 1, {}, {},
        [&genres](const std::string& path, std::size_t index) -> std::string {
            const std::string tag = "--set-tag=GENRE=" + genres[index];
            return Testing::runCommand("metaflac " + Testing::shellQuote(tag) + " " + Testing::shellQuote(path)) == 0
                       ? std::string()
                       : "metaflac failed";
        });
    ASSERT_TRUE(made.empty()) << made;
    // A playlist to drag into the new folder. The filters editor shows where a new user's does:
    // floating, in a window of its own.
    Testing::sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    Testing::WindowSession session(home);
    const int status = session.run("playlists_creation_session.py", {library, session.shots.string(), music});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    const std::string missing = session.missingInOrder({
        "window mapped",
        "panel docked yes",
        "add buttons playlistsAddFolderButton playlistsAddNormalButton playlistsAddSmartButton",
        // The smart button's new row, switched to a folder and back while its title is typed.
        "pending icon drawPlaylistsSmartIcon",
        "switched icon drawPlaylistsFolderClosedIcon",
        "switched back icon drawPlaylistsSmartIcon",
        "smart row Jazz Picks",
        // Its page opens with the filters editor on its empty rules.
        "filters editor shown with no rule",
        "rule added yes",
        "criterion chosen yes",
        "value written yes",
        "listed Blue Red",
        // Green retagged Jazz by another program: the list takes it in.
        "retagged listed Blue Green Red",
        // File > New Smart Playlist, its title offered in its row's name editor and typed over
        // there, its own rule.
        "menu chosen",
        "menu playlist in box yes",
        "menu title offered New Playlist",
        "menu row Pop Picks",
        "menu filters editor with no rule",
        "menu listed White",
        // The folder button's folder takes Mix dropped onto it.
        "folder row Crate",
        "drag started yes",
        "drop mark on Crate",
        "mix below crate yes",
        // Read back after quitting.
        "stored Crate|2",
        "stored Jazz Picks|1",
        "stored Mix|0",
        "stored Pop Picks|1",
        "jazz rule stored yes",
        "mix parent crate",
    });
    EXPECT_EQ(missing, "") << session.output << session.programLogTail(80);
}

}  // namespace TestFile_app_PlaylistsCreationProgramTest
