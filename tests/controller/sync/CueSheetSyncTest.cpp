// SPDX-License-Identifier: GPL-3.0-or-later
// Cue sheets in a watched folder, read through the audio layer as the program does.

#include "controller/startup/FolderSyncReaders.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_controller_sync_CueSheetSyncTest {
namespace {

namespace fs = std::filesystem;

TEST(CueSheetSync, SheetTakesThePlaceOfItsWholeFileOnce)
{
    SyncFixture f;
    Controller::installFolderSyncReaders(*f.media);
    const std::string album = f.root + "/Live";
    fs::create_directories(album);
    ASSERT_TRUE(makeSoxTone(album + "/full.flac", 44100, 2, 3.0, "-b 16"));
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);

    std::ofstream(album + "/full.cue") << "PERFORMER \"Band\"\nTITLE \"Live Set\"\nFILE \"full.flac\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                                          "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:00\n";
    f.sync(f.root);
    // The whole-file track is gone and the audio file is not made into one again.
    EXPECT_EQ(f.text("SELECT group_concat(title, ',') FROM (SELECT title FROM tracks ORDER BY start_frame)"),
              "One,Two,Three");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE cue_sheet_bookmark IS NOT NULL"), 3);
    EXPECT_EQ(f.text("SELECT group_concat(start_frame, ',') FROM (SELECT start_frame FROM tracks ORDER BY start_frame)"),
              "0,44100,88200");
    const std::string ids = f.text("SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM tracks ORDER BY track_id)");

    // Unchanged, then with its audio file rewritten later: the same three rows.
    f.sync(f.root);
    struct stat st {};
    ASSERT_EQ(::stat((album + "/full.flac").c_str(), &st), 0);
    setModificationTime(album + "/full.flac", st.st_mtime + 5);
    f.sync(f.root);
    EXPECT_EQ(f.text("SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM tracks ORDER BY track_id)"), ids);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE cue_sheet_bookmark IS NULL"), 0);
}

// A sheet's tracks share their file's path: a slice of the pass's read of the rows that ends
// among them takes them all, so that a rescan finds each of them and changes nothing, and once
// the sheet is gone every one of its tracks goes with it.
TEST(CueSheetSync, ASheetsTracksReadAcrossTheEndOfASliceAreEachFound)
{
    SyncFixture f;
    Controller::installFolderSyncReaders(*f.media);
    f.media->rowReadSlice = 2;
    const std::string album = f.root + "/Live";
    fs::create_directories(album);
    ASSERT_TRUE(makeSoxTone(album + "/a.flac", 44100, 2, 1.0, "-b 16"));
    ASSERT_TRUE(makeSoxTone(album + "/full.flac", 44100, 2, 3.0, "-b 16"));
    ASSERT_TRUE(makeSoxTone(album + "/z.flac", 44100, 2, 1.0, "-b 16"));
    std::ofstream(album + "/full.cue") << "PERFORMER \"Band\"\nTITLE \"Live Set\"\nFILE \"full.flac\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                                          "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:00\n";
    f.sync(f.root);
    const std::string rows = "SELECT group_concat(track_id || ':' || start_frame, ',') FROM (SELECT * FROM tracks "
                             "ORDER BY location_rel_path, start_frame)";
    const std::string before = f.text(rows);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 5);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE cue_sheet_bookmark IS NOT NULL"), 3);

    f.sync(f.root);
    EXPECT_EQ(f.text(rows), before);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 5);

    fs::remove(album + "/full.cue");
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE cue_sheet_bookmark IS NOT NULL"), 0);
}

}  // namespace
}  // namespace TestFile_controller_sync_CueSheetSyncTest
}  // namespace Corvelane::Testing
