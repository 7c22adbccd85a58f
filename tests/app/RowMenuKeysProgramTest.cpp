// SPDX-License-Identifier: GPL-3.0-or-later
// The row menu opened from the keyboard, under a real X server with the keys typed by xdotool and
// the menus read from the accessibility tree, acts where a right click acts: in every track table
// a user opens it on (the library's tracks, an album's page, a playlist's, the play queue's), with
// no row selected and the keyboard on one, with that one selected and with three selected, its
// entries are enabled as the right click's are, and its Add to Play Queue, Play Next, Add to
// Playlist and Delete take exactly the rows the right click's would (the queue and the playlists the program
// stores when it quits, read with sqlite3), and a reader is told what each did and to how many
// (the Delete key's removal of a playlist's selected rows from it, too);
// a selection grown or cut by the keys is told with its count, and so are the cut and the paste
// that move a playlist's or the queue's row by the keys; an album tile's menu on the albums grid
// and on an artist's page tells each of its actions with the count of the album's tracks.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_app_RowMenuKeysProgramTest {

using namespace Corvelane::Testing;

class RowMenuKeysProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::string> names;
        std::vector<std::string> albums;
        for (int track = 0; track < 8; ++track) {
            names.push_back("song" + std::to_string(track + 1));
            albums.push_back(track < 4 ? "Northern Lights" : "Harbour Songs");
        }
        const std::string made = makeProgramFlacLibrary(home, home.dir().file("music"), names, 30, albums);
        ASSERT_TRUE(made.empty()) << made;
        // A playlist of the eight tracks to open, and an empty one to add to.
        sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0), ('Kept', 0); "
                             "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT p.playlist_id, "
                             "t.track_id, t.track_id FROM playlists AS p, tracks AS t WHERE p.title = 'Mix'");
    }

    TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
};

TEST_F(RowMenuKeysProgram, TheKeyboardsMenuActsOnTheRowsARightClickActsOn)
{
    WindowSession session(home);
    const int status = session.run("row_menu_keys_session.py", {library, session.shots.string()});
    EXPECT_EQ(status, 0) << session.output << session.programLogTail(80);
    std::vector<std::string> lines;
    for (const char* place : {"the library's tracks", "an album's page", "a playlist", "the play queue"}) {
        lines.push_back(std::string(place) + " window mapped");
        // The queue's rows are in the queue already: its menu offers Delete instead; a
        // playlist's Delete removes the rows from it.
        const bool queue = std::string(place) == "the play queue";
        std::vector<std::string> actions{"Add to Playlist"};
        if (!queue) actions.insert(actions.end(), {"Add to Play Queue", "Play Next"});
        if (queue || std::string(place) == "a playlist") actions.push_back("Delete");
        for (const char* state : {"none", "one", "three"})
            for (const std::string& action : actions)
                for (const char* outcome : {": chosen", ": heard"}) {
                    // A playlist's rows leave it by the Delete key, which takes the selection.
                    if (!queue && action == "Delete" && std::string(state) == "none") continue;
                    lines.push_back(std::string(place) + ", " + state + " selected, " + action + outcome);
                }
        lines.push_back(std::string(place) + ", shift+Down: heard 2 tracks selected");
        lines.push_back(std::string(place) + ", shift+Down: heard 3 tracks selected");
        lines.push_back(std::string(place) + ", ctrl+space: heard 2 tracks selected");
        // The keys' reorder: a cut and a paste, each heard with its count.
        if (queue || std::string(place) == "a playlist") {
            const std::string where = queue ? "the play queue" : "\u201cMix\u201d";
            lines.push_back(std::string(place) + ", ctrl+x: heard 1 track cut from " + where);
            lines.push_back(std::string(place) + ", ctrl+v: heard 1 track pasted into " + where);
        }
    }
    // An album tile's menu from the keyboard, on the albums grid and on an artist's page: each
    // action heard with the count of the album's four tracks.
    for (const char* place : {"the albums grid", "an artist's page"}) {
        lines.push_back(std::string(place) + " window mapped");
        for (const char* heard : {"Play Next: heard 4 tracks to play next", "Add to Play Queue: heard 4 tracks added to the play queue",
                                  "Add to Playlist: heard 4 tracks added to \u201cKept\u201d"})
            lines.push_back(std::string(place) + ", " + heard);
    }
    for (const char* stored : {"queue", "Kept", "Mix"}) lines.push_back(std::string(stored) + " as the menus acted");
    lines.push_back("problems 0");
    for (const std::string& line : lines) EXPECT_TRUE(session.printed(line + "\n")) << line << "\n" << session.output;
}

}  // namespace TestFile_app_RowMenuKeysProgramTest
