// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Playlist in the real window: the page of a library playlist writes its tracks,
// in the playlist's order, to the M3U file named in the save dialog (".m3u" added to a name
// without extension), as the playlists panel's Export does.

#include "tests/app/WindowSession.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFile_app_ExportPlaylistProgramTest {

using namespace Corvelane;

TEST(ExportPlaylistProgram, APlaylistsPageExportsItsTracksFromTheFileMenu)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1);
    ASSERT_TRUE(made.empty()) << made;
    Testing::sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0); "
                                  "INSERT INTO playlists_tracks (playlist_id, position, track_id) "
                                  "SELECT p.playlist_id, 0, t.track_id FROM playlists p, tracks t "
                                  "WHERE p.title = 'Mix' AND t.title = 'second'; "
                                  "INSERT INTO playlists_tracks (playlist_id, position, track_id) "
                                  "SELECT p.playlist_id, 1, t.track_id FROM playlists p, tracks t "
                                  "WHERE p.title = 'Mix' AND t.title = 'first';");
    const std::string exports = home.dir().file("exports");
    std::filesystem::create_directories(exports);
    Testing::WindowSession window(home);
    const int status = window.run("export_playlist_session.py", {exports});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({"page playlistDetails", "proposed Mix",
                                                       "export exported to " + exports + "/Road Mix.m3u",
                                                       "entries 2.flac|1.flac", "exit 0"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

}  // namespace TestFile_app_ExportPlaylistProgramTest
