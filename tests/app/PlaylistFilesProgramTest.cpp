// SPDX-License-Identifier: GPL-3.0-or-later
// Playlists as files in the real window, as a user hands them over: three M3U files named on the
// command line, one of them UTF-8 and one ISO-8859-1 with accented names, play every entry in
// the playlists' order at the device (ALSA's "file" plugin); a file
// whose name is Latin-1, and another M3U, handed to the running copy by a second one play in
// turn; File > Import Playlist reads a third M3U into a library playlist, its entries in order.
// A file of the library opened by its path plays as the library's track.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_PlaylistFilesProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Writes `track`, a short noise of its own (sox seeds each run afresh), and the 32-bit samples
// the device takes for it: the widest format the file device runs at holds every 16-bit sample
// exactly.
std::string makeTrack(const TempDir& dir, const std::string& track, const std::string& name)
{
    const std::string path = dir.file(track);
    EXPECT_EQ(makeFixtureFile(path, "sox -n -r 44100 -b 16 -c 2 {out} synth 0.3 whitenoise vol 0.5"), 0);
    const std::string raw = dir.file(name + ".s32");
    EXPECT_EQ(runCommand("sox " + shellQuote(path) + " -b 32 -e signed-integer -t raw " + shellQuote(raw)), 0);
    return readFile(raw);
}

bool flag(const rapidjson::Value& seen, const char* name)
{
    return seen.HasMember(name) && seen[name].IsBool() && seen[name].GetBool();
}

}  // namespace

TEST(PlaylistFilesProgram, PlaylistsOnTheCommandLineHandedOverAndImportedComeInInOrder)
{
    TempHome home;
    const TempDir& dir = home.dir();
    WindowSession window(home);
    const std::string device = dir.file("device.raw");
    {
        std::ofstream config(dir.file("device.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << device
               << "\"\n format \"raw\"\n}\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("device.conf"));
    // The level question would stand before each first play; it is not what is tried here.
    Util::UserDefaults::setInteger("VolumeControlType", 0);

    std::filesystem::create_directories(dir.file("lists"));
    // Listed out of name order, relative and absolute, with extended-format lines between.
    const std::string b = makeTrack(dir, "b.wav", "b"), a = makeTrack(dir, "a.wav", "a"),
                      c = makeTrack(dir, "c.wav", "c");
    std::ofstream(dir.file("lists/Evening.m3u")) << "#EXTM3U\n#EXTINF:1,b\n../b.wav\r\n" << dir.file("a.wav")
                                                  << "\n#EXTINF:1,c\n../c.wav\n";
    // Two more ".m3u" files after it on the same command line, naming files with accents (the
    // names on disk in UTF-8): one written in UTF-8, one in ISO-8859-1 by an older player.
    const std::string ca = makeTrack(dir, "\xC3\xA7" "a.wav", "ca"), deja = makeTrack(dir, "d\xC3\xA9j\xC3\xA0.wav", "deja");
    std::ofstream(dir.file("lists/Accents.m3u")) << "#EXTM3U\n../\xC3\xA7" "a.wav\n../b.wav\n" << dir.file("d\xC3\xA9j\xC3\xA0.wav")
                                                  << "\n";
    std::ofstream(dir.file("lists/Accents Latin-1.m3u")) << "#EXTM3U\n#EXTINF:1,d\xE9j\xE0\n../d\xE9j\xE0.wav\n../a.wav\n"
                                                           << "../\xE7" "a.wav\n";
    std::ofstream(dir.file("commandLine.s32"), std::ios::binary) << b << a << c << ca << b << deja << deja << a << ca;
    // "été" in Latin-1: its bytes start no UTF-8 sequence, so no bus string can carry them.
    const std::string named = dir.file("\xE9t\xE9.wav");
    const std::string namedSamples = makeTrack(dir, "\xE9t\xE9.wav", "latin1");
    std::ofstream(dir.file("named.s32"), std::ios::binary) << namedSamples;
    std::ofstream(dir.file("lists/Handed.m3u8")) << dir.file("c.wav") << "\n" << dir.file("b.wav") << "\n";
    std::ofstream(dir.file("handed.s32"), std::ios::binary) << c << b;
    std::ofstream(dir.file("lists/Imported.m3u")) << "../c.wav\n../a.wav\n../b.wav\n";

    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = window.run("playlist_files_session.py",
                                  {dir.file("lists/Evening.m3u"), dir.file("commandLine.s32"), named, dir.file("named.s32"),
                                   dir.file("lists/Handed.m3u8"), dir.file("handed.s32"), dir.file("lists/Imported.m3u"),
                                   device, dir.file("lists/Accents.m3u"), dir.file("lists/Accents Latin-1.m3u")});
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(PeerResult{status, window.output, {}}, summary)) << window.programLogTail(60);
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << window.output;
    const auto& seen = summary["seen"];
    EXPECT_TRUE(flag(seen, "command_line")) << "the command line's playlists, each entry in its order: " << window.output;
    EXPECT_TRUE(flag(seen, "named")) << "the Latin-1 name handed over: " << window.output << window.programLogTail(40);
    EXPECT_TRUE(flag(seen, "handed")) << "the playlist handed over: " << window.output << window.programLogTail(40);
    EXPECT_TRUE(flag(seen, "import_started")) << window.output;
    EXPECT_TRUE(flag(seen, "import_ended")) << window.output << window.programLogTail(40);
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << window.output << window.programLogTail(40);
    EXPECT_EQ(sqliteShell(library, "SELECT group_concat(name, ',') FROM (SELECT substr(t.location_rel_path, -5) AS name "
                                   "FROM playlists_tracks JOIN tracks t USING (track_id) JOIN playlists p "
                                   "USING (playlist_id) WHERE p.title = 'Imported' ORDER BY position);"),
              "c.wav,a.wav,b.wav\n")
        << window.programLogTail(40);
}

// A file of the library opened by its path plays as the library's track: its play is counted
// on the library's row, and the file gets no row of its own beside it.
TEST(PlaylistFilesProgram, ALibraryFileOpenedByItsPathPlaysAsTheLibrarysTrack)
{
    TempHome home;
    const TempDir& dir = home.dir();
    WindowSession window(home);
    const std::string device = dir.file("device.raw");
    {
        std::ofstream config(dir.file("device.conf"));
        config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << device
               << "\"\n format \"raw\"\n}\n";
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.file("device.conf"));
    Util::UserDefaults::setInteger("VolumeControlType", 0);
    std::filesystem::create_directories(dir.file("music"));
    const std::string samples = makeTrack(dir, "music/song.wav", "song");
    std::ofstream(dir.file("song.s32"), std::ios::binary) << samples;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = window.run("opened_library_file_session.py",
                                  {library, dir.file("music"), dir.file("music/song.wav"), dir.file("song.s32"), device});
    EXPECT_EQ(status, 0) << window.output << window.programLogTail(40);
    rapidjson::Document summary;
    EXPECT_TRUE(readSessionSummary(PeerResult{status, window.output, {}}, summary)) << window.programLogTail(60);
    ASSERT_TRUE(summary.IsObject() && summary.HasMember("seen") && summary["seen"].IsObject()) << window.output;
    EXPECT_TRUE(flag(summary["seen"], "heard")) << window.output << window.programLogTail(40);
    EXPECT_TRUE(window.printed("\"library_rows_after\": \"1\"")) << "the library's row counts the play: " << window.output;
    EXPECT_TRUE(window.printed("\"opened_rows_after\": \"none\"")) << "no row of its own: " << window.output;
}

}  // namespace TestFile_app_PlaylistFilesProgramTest
