// SPDX-License-Identifier: GPL-3.0-or-later
// An exported playlist as a music daemon loads it: every entry is found. The daemon runs on a
// private configuration with a socket in a temporary folder and a null output.

#include "foundation/defaults/UserDefaults.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/MpdPeer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestFile_library_playlistfiles_MpdPeerTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

TEST(M3uPeer, ExportedPlaylistLoadsInMpdWithAllItsEntries)
{
    // A missing daemon or client is a failure, not a skipped test.
    if (!mpdAvailable()) FAIL() << "mpd or mpc missing";
    TempDir dir;
    const auto music = dir.path() / "music";
    // The folder above the first track makes its entry a path with a directory, which the daemon
    // has to find below its music folder.
    std::filesystem::create_directories(music / "Disc 1");
    std::filesystem::create_directories(dir.path() / "playlists");
    auto db = makeNewLibrary(dir.file("library.sqlite"));

    ExportedPlaylist playlist;
    playlist.description = "For the daemon";
    // The names cover what could break an entry: a folder with a space, a letter outside ASCII,
    // and a comma, which also separates the fields of an #EXTINF line.
    for (const std::string name : {"Disc 1/01 caf\xC3\xA9.flac", "02, with comma.flac", "03.flac"}) {
        const std::string path = (music / name).string();
        // Real audio of 0.2 seconds is made at the exact path the playlist will name, inside the
        // daemon's music folder.
        ASSERT_TRUE(makeSoxTone(path, 44100, 2, 0.2, "-b 16"));
        TrackSourceInfo info;
        info.location = "file://" + path;
        info.title = name;
        playlist.tracks.push_back(Track::createFileTrack(info));
    }
    PlaylistFile files(*db, nullptr);
    // The first name holds é as the two bytes C3 A9, and the queue is compared with those same
    // bytes, so the file is written as UTF-8.
    Corvelane::Util::UserDefaults::setInteger("UseUTF8forM3U", 1);
    ASSERT_TRUE(files.writeM3u(playlist, dir.file("playlists/export.m3u"), false, false));
    Corvelane::Util::UserDefaults::removeValue("UseUTF8forM3U");

    // Started after the export, so the playlist is already in its folder, where it is loaded as
    // "export" without the extension.
    MpdPeer mpd(music.string(), dir.file("playlists"), dir.path().string());
    ASSERT_TRUE(mpd.started()) << mpd.log();
    PeerResult loaded;
    const auto queue = mpd.loadedFiles("export", &loaded);
    EXPECT_EQ(loaded.exitStatus, 0) << loaded.errors;
    // The daemon answers with paths relative to its music folder, in playlist order. An entry it
    // could not find would be absent here.
    EXPECT_EQ(queue, "Disc 1/01 caf\xC3\xA9.flac\n02, with comma.flac\n03.flac\n") << mpd.log();
}

}  // namespace TestFile_library_playlistfiles_MpdPeerTest
