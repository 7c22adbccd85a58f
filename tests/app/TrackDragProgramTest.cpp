// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, driven with xdotool the way a user does: a row of the
// library's track table, or an album tile of a grid, dragged onto a playlist's row in the
// playlists panel joins that playlist (read back with sqlite3 after quitting).

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_app_TrackDragProgramTest {

using namespace Corvelane::Testing;

// Three tracks, "first", "second" and "third", of the album "Record" by "Band" in the library
// of a home of their own.
class TrackDragProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && "
                       "command -v sqlite3 && command -v sox && command -v flac") != 0)
            FAIL() << "xvfb-run, xdotool, dbus-run-session, sqlite3, sox or flac missing";
        const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second", "third"}, 2);
        ASSERT_TRUE(made.empty()) << made;
    }

    TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
};

TEST_F(TrackDragProgram, ATrackRowDraggedOntoAPlaylistRowJoinsThePlaylist)
{
    startOnLibraryTracks(library);
    sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    // The table and the panel log where their rows are; no onboarding is due.
    WindowSession session(home);
    const int status = session.run("track_drag_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("window mapped\n")) << session.output;
    EXPECT_TRUE(session.printed("table Table shown: 3 rows\n")) << session.output;
    EXPECT_TRUE(session.printed("panel docked yes\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("mix row shown\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drag started yes\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("drop mark on Mix\n")) << session.output << session.programLog();
    EXPECT_TRUE(session.printed("mix holds second\n")) << session.output << session.programLog();
}

// The grids of the artist's page and of the favourite albums page read a tile's tracks on the
// database thread: the drag waits for them, and the album's tracks arrive in the playlist.
TEST_F(TrackDragProgram, AnAlbumTileDraggedFromTheArtistAndFavouritesPagesFillsThePlaylist)
{
    sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0), ('Faves', 0)");
    WindowSession session(home);
    const int status = session.run("grid_drag_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLog();
    const std::string missing = session.missingInOrder({
        "artist window mapped", "artist page artistDetails", "artist panel docked yes", "artist row shown",
        "artist tile shown", "artist drag started yes", "artist drop mark on Mix", "artist drag ended yes",
        "artist Mix holds first,second,third", "album page albumDetails", "album favourite on",
        "favourites window mapped", "favourites page albumsFavorites", "favourites panel docked yes",
        "favourites row shown", "favourites tile shown", "favourites drag started yes",
        "favourites drop mark on Faves", "favourites drag ended yes", "favourites Faves holds first,second,third"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << session.output << session.programLog();
}

}  // namespace TestFile_app_TrackDragProgramTest
