// An exported playlist as a music daemon loads it: every entry is found. The daemon runs on a
// private configuration with a socket in a temporary folder and a null output.

#include "foundation/defaults/UserDefaults.h"
#include "library/playlistfiles/PlaylistFile.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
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
    if (runPeer({"sh", "-c", "command -v mpd && command -v mpc"}).exitStatus != 0) GTEST_SKIP() << "mpd or mpc missing";
    TempDir dir;
    const auto music = dir.path() / "music";
    std::filesystem::create_directories(music / "Disc 1");
    std::filesystem::create_directories(dir.path() / "playlists");
    auto db = makeNewLibrary(dir.file("library.sqlite"));

    ExportedPlaylist playlist;
    playlist.description = "For the daemon";
    for (const std::string name : {"Disc 1/01 caf\xC3\xA9.flac", "02, with comma.flac", "03.flac"}) {
        const std::string path = (music / name).string();
        ASSERT_TRUE(makeSoxTone(path, 44100, 2, 0.2, "-b 16"));
        TrackSourceInfo info;
        info.location = "file://" + path;
        info.title = name;
        playlist.tracks.push_back(Track::createFileTrack(info));
    }
    PlaylistFile files(*db, nullptr);
    Corvelane::Util::UserDefaults::setInteger("UseUTF8forM3U", 1);
    ASSERT_TRUE(files.writeM3u(playlist, dir.file("playlists/export.m3u"), false, false));
    Corvelane::Util::UserDefaults::removeValue("UseUTF8forM3U");

    const std::string socket = dir.file("mpd.socket");
    const std::string config = dir.file("mpd.conf");
    std::ofstream(config) << "music_directory \"" << music.string() << "\"\n"
                          << "playlist_directory \"" << dir.file("playlists") << "\"\n"
                          << "db_file \"" << dir.file("mpd.db") << "\"\n"
                          << "pid_file \"" << dir.file("mpd.pid") << "\"\n"
                          << "log_file \"" << dir.file("mpd.log") << "\"\n"
                          << "bind_to_address \"" << socket << "\"\n"
                          << "zeroconf_enabled \"no\"\n"
                          << "audio_output {\n type \"null\"\n name \"none\"\n}\n";
    ASSERT_EQ(runPeer({"mpd", config}).exitStatus, 0) << readFile(dir.file("mpd.log"));
    const auto mpc = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"mpc", "-q", "-h", socket});
        return runPeer(arguments);
    };
    EXPECT_EQ(mpc({"--wait", "update"}).exitStatus, 0);
    const auto loaded = mpc({"load", "export"});
    const auto queue = runPeer({"mpc", "-h", socket, "-f", "%file%", "playlist"});
    runPeer({"mpd", "--kill", config});
    EXPECT_EQ(loaded.exitStatus, 0) << loaded.errors;
    EXPECT_EQ(queue.output, "Disc 1/01 caf\xC3\xA9.flac\n02, with comma.flac\n03.flac\n") << readFile(dir.file("mpd.log"));
}

}  // namespace TestFile_library_playlistfiles_MpdPeerTest
