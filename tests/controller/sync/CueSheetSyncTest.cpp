// SPDX-License-Identifier: GPL-3.0-or-later
// Cue sheets in a watched folder, read through the audio layer as the program does.

#include "controller/startup/FolderSyncReaders.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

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


// Files renamed in the pass in which a new sheet replaces a whole-file track keep their rows:
// the replaced row leaves the pass's table where the renamed files' old rows are looked up by
// their inodes. A new file ahead of the sheet makes the pass read those inodes before it.
TEST(CueSheetSync, FilesRenamedBesideANewSheetKeepTheirTracks)
{
    SyncFixture f;
    Controller::installFolderSyncReaders(*f.media);
    const std::string album = f.root + "/Live";
    fs::create_directories(album);
    ASSERT_TRUE(makeSoxTone(album + "/b.flac", 44100, 2, 3.0, "-b 16"));
    constexpr int renamed = 8;
    for (int i = 0; i < renamed; ++i)
        makeTaggedFlac(album + "/m" + std::to_string(i) + ".flac", {{"TITLE", "Song " + std::to_string(i)}});
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), renamed + 1);
    f.exec("CREATE TABLE ids_before AS SELECT track_id, title FROM tracks");

    makeTaggedFlac(album + "/a.flac", {{"TITLE", "New"}});
    std::ofstream(album + "/b.cue") << "FILE \"b.flac\" WAVE\n"
                                       "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                       "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                                       "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:00\n";
    for (int i = 0; i < renamed; ++i)
        fs::rename(album + "/m" + std::to_string(i) + ".flac", album + "/r" + std::to_string(i) + ".flac");
    f.sync(f.root);
    f.settle();
    f.database->close();

    // Each renamed file's track has the id and title it had, at its new name.
    std::string expected;
    for (int i = 0; i < renamed; ++i)
        expected += "r" + std::to_string(i) + ".flac|Song " + std::to_string(i) + "|1\n";
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT substr(location_rel_path, length(location_rel_path) - 6), title, "
                                         "(track_id, title) IN (SELECT track_id, title FROM ids_before) FROM tracks "
                                         "WHERE title LIKE 'Song %' ORDER BY location_rel_path;"),
              expected);
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT group_concat(title, ',') FROM (SELECT title FROM tracks WHERE "
                                         "title NOT LIKE 'Song %' ORDER BY location_rel_path, start_frame);"),
              "New,One,Two,Three\n");
    f.database.reset();
}

const char* const threeTrackSheet = "PERFORMER \"Band\"\nTITLE \"Live Set\"\nFILE \"full.flac\" WAVE\n"
                                    "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                                    "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:00\n";
const char* const twoTrackSheet = "PERFORMER \"Band\"\nTITLE \"Live Set\"\nFILE \"full.flac\" WAVE\n"
                                  "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n";

// What happens to the sheet beside full.flac between the two passes.
// An edit in place keeps the sheet's file; an editor that saves by replacing makes a new one.
enum class SheetChange { deleted, added, cutToTwoTracks, replacedByTwoTracks };

// How the second pass comes: the folder's watch sees the change on disk; the request such a
// change makes (the changed folder, its subfolders listed); a full rescan of the watched folder.
enum class SheetSync { liveWatch, changedFolder, fullRescan };

struct SheetCase {
    const char* name;
    SheetChange change;
    SheetSync by;
};

void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }

class SheetChanges : public ::testing::TestWithParam<SheetCase> {};

// The rows of the audio file after the change, as the sqlite3 shell reads the library: each
// row's title, start frame, whether it keeps a sheet, and whether its id is one the file had
// before (a sheet's track keeps its id across an edit by its number).
TEST_P(SheetChanges, TheAudioFileEndsWithTheTracksOfWhatLiesBesideIt)
{
    const SheetCase& c = GetParam();
    SyncFixture f;
    Controller::installFolderSyncReaders(*f.media);
    const std::string album = f.root + "/Live";
    fs::create_directories(album);
    ASSERT_TRUE(makeSoxTone(album + "/full.flac", 44100, 2, 3.0, "-b 16"));
    ASSERT_EQ(runCommand("metaflac --set-tag=TITLE=Whole --set-tag=ALBUM=Live " + shellQuote(album + "/full.flac")), 0);
    makeTaggedFlac(album + "/other.flac", {{"TITLE", "Other"}, {"ALBUM", "Live"}});
    if (c.change != SheetChange::added)
        std::ofstream(album + "/full.cue") << threeTrackSheet;
    f.sync(f.root);
    const std::size_t before = c.change == SheetChange::added ? 2 : 4;
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), static_cast<std::int64_t>(before));
    const std::string otherId = f.text("SELECT track_id FROM tracks WHERE title = 'Other'");
    // A playlist of every track, the file's first: what the change removes leaves no gap.
    f.exec("INSERT INTO playlists (playlist_id, title, type) VALUES (7, 'Set', 0)");
    f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 7, ROW_NUMBER() OVER "
           "(ORDER BY title = 'Other', start_frame) - 1, track_id FROM tracks");
    f.exec("CREATE TABLE ids_before AS SELECT track_id FROM tracks");

    if (c.by == SheetSync::liveWatch) {
        f.media->eventLatency = std::chrono::milliseconds(200);
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.settle();
    }
    if (c.change == SheetChange::deleted) {
        fs::remove(album + "/full.cue");
    } else if (c.change == SheetChange::cutToTwoTracks) {
        std::ofstream(album + "/full.cue") << twoTrackSheet;
        struct stat st {};
        ASSERT_EQ(::stat((album + "/full.flac").c_str(), &st), 0);
        setModificationTime(album + "/full.cue", st.st_mtime + 5);
    } else {
        // Written beside the folder and moved in whole.
        const std::string staged = f.dir.file("full.cue");
        std::ofstream(staged) << (c.change == SheetChange::added ? threeTrackSheet : twoTrackSheet);
        fs::rename(staged, album + "/full.cue");
    }
    if (c.by == SheetSync::liveWatch) {
        const std::int64_t sheetTracks =
            c.change == SheetChange::deleted ? 0 : (c.change == SheetChange::added ? 3 : 2);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] {
                return f.media->isIdle()
                    && f.count("SELECT COUNT(*) FROM tracks WHERE location_rel_path LIKE '%/full.flac'")
                    == std::max<std::int64_t>(sheetTracks, 1)
                    && f.count("SELECT COUNT(*) FROM tracks WHERE cue_sheet_bookmark IS NOT NULL") == sheetTracks;
            },
            std::chrono::seconds(60)));
    } else if (c.by == SheetSync::changedFolder) {
        f.sync(album, false, true);
    } else {
        f.sync(f.root);
    }
    f.settle();
    f.database->close();

    const std::string rows = sqliteShell(
        f.libraryPath, "SELECT title, start_frame, cue_sheet_bookmark IS NOT NULL, track_id IN ids_before "
                       "FROM tracks WHERE location_rel_path LIKE '%/full.flac' ORDER BY start_frame;");
    const std::string playlist = sqliteShell(
        f.libraryPath, "SELECT position, title FROM playlists_tracks JOIN tracks USING (track_id) ORDER BY position;");
    switch (c.change) {
    case SheetChange::deleted:
        // The sheet's tracks go, with their places in the playlist; the file is one track again.
        EXPECT_EQ(rows, "Whole|0|0|0\n");
        EXPECT_EQ(playlist, "0|Other\n");
        break;
    case SheetChange::added:
        // The whole-file track gives way to the sheet's.
        EXPECT_EQ(rows, "One|0|1|0\nTwo|44100|1|0\nThree|88200|1|0\n");
        EXPECT_EQ(playlist, "0|Other\n");
        break;
    case SheetChange::cutToTwoTracks:
        // The two tracks left keep their ids; the third goes, and no whole-file track comes.
        EXPECT_EQ(rows, "One|0|1|1\nTwo|44100|1|1\n");
        EXPECT_EQ(playlist, "0|One\n1|Two\n2|Other\n");
        break;
    case SheetChange::replacedByTwoTracks:
        // Another file: its tracks are new, and the old sheet's go with their playlist places.
        EXPECT_EQ(rows, "One|0|1|0\nTwo|44100|1|0\n");
        EXPECT_EQ(playlist, "0|Other\n");
        break;
    }
    // Nothing beside the file is lost.
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT track_id FROM tracks WHERE title = 'Other';"), otherId + "\n");
    f.database.reset();
}

INSTANTIATE_TEST_SUITE_P(
    CueSheetSync, SheetChanges,
    ::testing::Values(SheetCase{"DeletedSheetSeenByTheWatch", SheetChange::deleted, SheetSync::liveWatch},
                      SheetCase{"DeletedSheetByItsFoldersChange", SheetChange::deleted, SheetSync::changedFolder},
                      SheetCase{"DeletedSheetByAFullRescan", SheetChange::deleted, SheetSync::fullRescan},
                      SheetCase{"AddedSheetSeenByTheWatch", SheetChange::added, SheetSync::liveWatch},
                      SheetCase{"AddedSheetByItsFoldersChange", SheetChange::added, SheetSync::changedFolder},
                      SheetCase{"AddedSheetByAFullRescan", SheetChange::added, SheetSync::fullRescan},
                      SheetCase{"SheetCutToTwoTracksSeenByTheWatch", SheetChange::cutToTwoTracks, SheetSync::liveWatch},
                      SheetCase{"SheetCutToTwoTracksByItsFoldersChange", SheetChange::cutToTwoTracks,
                                SheetSync::changedFolder},
                      SheetCase{"SheetCutToTwoTracksByAFullRescan", SheetChange::cutToTwoTracks,
                                SheetSync::fullRescan},
                      SheetCase{"SheetReplacedSeenByTheWatch", SheetChange::replacedByTwoTracks, SheetSync::liveWatch},
                      SheetCase{"SheetReplacedByItsFoldersChange", SheetChange::replacedByTwoTracks,
                                SheetSync::changedFolder},
                      SheetCase{"SheetReplacedByAFullRescan", SheetChange::replacedByTwoTracks,
                                SheetSync::fullRescan}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_controller_sync_CueSheetSyncTest
}  // namespace Corvelane::Testing
