// SPDX-License-Identifier: GPL-3.0-or-later
// A FLAC whose header does not give its length (0 total samples, as an encoder writing to a
// pipe leaves it), imported through the audio layer as the program does.

#include "controller/startup/FolderSyncReaders.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/tracks/Track.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_controller_sync_UnknownLengthFlacTest {
namespace {

namespace fs = std::filesystem;

// Three seconds of a 44.1 kHz stereo tone encoded by flac from a pipe: it cannot seek back
// to write the count, so the header keeps 0 total samples.
bool encodeFromPipe(const std::string& path)
{
    return runCommand("sox -n -r 44100 -c 2 -b 16 -t raw - synth 3 sine 440 | flac -s --no-seektable "
                      "--force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                      "--sample-rate=44100 -c - > " + shellQuote(path) + " 2>/dev/null") == 0;
}

// The same tone encoded to a file, then the 36-bit total-samples field of its STREAMINFO
// (bytes 13 to 17 of the block, which begins at byte 8) set to 0.
bool encodeThenZeroTheCount(const std::string& path)
{
    if (!makeSoxTone(path, 44100, 2, 3.0, "-b 16"))
        return false;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    char head[26] = {};
    if (!file.read(head, sizeof head) || std::string(head, 4) != "fLaC" || (head[4] & 0x7f) != 0)
        return false;
    head[8 + 13] = char(head[8 + 13] & 0xf0);
    for (int i = 14; i < 18; ++i)
        head[8 + i] = 0;
    file.seekp(0);
    return bool(file.write(head, sizeof head));
}

struct Made {
    const char* name;
    std::function<bool(const std::string&)> make;
};

TEST(UnknownLengthFlac, IsStoredAndShownWithTheLengthOfItsSound)
{
    const std::vector<Made> table = {{"encoded from a pipe", encodeFromPipe},
                                     {"count zeroed", encodeThenZeroTheCount}};
    for (const auto& made : table) {
        SCOPED_TRACE(made.name);
        SyncFixture f;
        Controller::installFolderSyncReaders(*f.media);
        fs::create_directories(f.root + "/Album");
        const std::string file = f.root + "/Album/01.flac";
        ASSERT_TRUE(made.make(file));
        std::string shown;
        ASSERT_EQ(runCommand("metaflac --show-total-samples " + shellQuote(file), &shown), 0);
        ASSERT_EQ(shown, "0\n");
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        f.settle();

        const std::int64_t id = f.count("SELECT track_id FROM tracks");
        const Data::Track track = Data::Track::loadById(f.database.get(), id, true);
        EXPECT_EQ(Controller::trackCellContent(track, static_cast<int>(Controller::TrackListColumn::Duration), "en_GB"),
                  "00:03");

        f.database->close();
        EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT start_frame, last_frame, length_frames, "
                                             "round(total_time_seconds, 3) FROM tracks;"),
                  "0|132300|132300|3.0\n");
        f.database.reset();
    }
}

// A cue sheet over such a file: its last track ends where the sound does, and none is lost.
TEST(UnknownLengthFlac, ACueSheetOverItEndsItsLastTrackWhereTheSoundEnds)
{
    SyncFixture f;
    Controller::installFolderSyncReaders(*f.media);
    const std::string album = f.root + "/Live";
    fs::create_directories(album);
    ASSERT_TRUE(encodeFromPipe(album + "/full.flac"));
    std::ofstream(album + "/full.cue") << "PERFORMER \"Band\"\nTITLE \"Live Set\"\nFILE \"full.flac\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n";
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root, true, true);
    f.settle();
    f.database->close();
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT title, start_frame, last_frame, round(total_time_seconds, 3) FROM tracks "
                                         "ORDER BY start_frame;"),
              "One|0|44100|1.0\nTwo|44100|132300|2.0\n");
    f.database.reset();
}

}  // namespace
}  // namespace TestFile_controller_sync_UnknownLengthFlacTest
}  // namespace Corvelane::Testing
