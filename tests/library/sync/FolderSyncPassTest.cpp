// SPDX-License-Identifier: GPL-3.0-or-later
// Scans of a generated watched folder, one mutation after another, checked in the rows.

#include "library/sync/BackgroundActivity.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/trash/TrashedTrack.h"
#include "platform/process/BackgroundPriority.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FolderSyncPassTest {
namespace {

namespace fs = std::filesystem;

// A trashed track's row for a file of the folder, as the trash leaves it.
void trashRow(SyncFixture& f, const std::string& title, const std::string& relPath)
{
    Data::TrashedTrack trashed(*f.database);
    trashed.title = title;
    trashed.locationDevUuid = f.deviceId;
    trashed.locationRelPath = relPath;
    trashed.fileType = "FLAC";
    ASSERT_TRUE(trashed.save());
}

std::int64_t mtimeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

// The picture stored in an images row.
std::string storedPicture(SyncFixture& f, const std::string& where)
{
    const std::string hex = f.text("SELECT hex(data) FROM images " + where);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Width and height of the picture stored in an images row, as ffprobe reads it; bytes it read
// before, in any test process, get the answer it gave them.
std::string storedPictureSize(SyncFixture& f, const std::string& where)
{
    const std::string file = f.dir.file("stored.jpg");
    std::ofstream(file, std::ios::binary) << storedPicture(f, where);
    const std::string probe = "ffprobe -v error -show_entries stream=width,height -of csv=p=0";
    std::string out = keptAnswer(file, probe, [&] {
        std::string said;
        runCommand(probe + " " + shellQuote(file), &said);
        return said;
    });
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct Mutation {
    const char* name;
    std::function<void(SyncFixture&)> change;
    std::function<void(SyncFixture&)> check;
};

TEST(FolderSyncPass, MutationTable)
{
    SyncFixture f;
    const std::string album = f.root + "/Artist/Album One";
    const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
    const auto trackWhere = [&](const std::string& below) {
        return " FROM tracks WHERE location_rel_path = '" + rel(below) + "'";
    };
    const std::map<std::string, std::string> base = {{"ARTIST", "The Artist"}, {"ALBUM", "Album One"},
                                                     {"GENRE", "Jazz"},        {"DATE", "1999"},
                                                     {"ALBUMARTIST", "The Artist"}};
    auto tagsWith = [&](std::map<std::string, std::string> extra) {
        auto tags = base;
        for (auto& [k, v] : extra)
            tags[k] = v;
        return tags;
    };
    makeTaggedFlac(album + "/01.flac", tagsWith({{"TITLE", "First"}, {"TRACKNUMBER", "1"}}));
    makeTaggedFlac(album + "/02.flac", tagsWith({{"TITLE", "Second"}, {"TRACKNUMBER", "2"}}));
    // A date a Julian day cannot hold exactly: read back truncated it would lose a second,
    // and the file touched one second later would wrongly count as changed.
    std::int64_t inexact = 1600000000;
    while (static_cast<std::int64_t>((static_cast<double>(inexact) / 86400.0 + 2440587.5) * 86400.0 - 210866760000.0)
           == inexact)
        ++inexact;
    setModificationTime(album + "/01.flac", inexact);
    makePicture(album + "/cover.jpg", 1200, 800, "red");
    makeLeaflet(album + "/booklet.pdf");
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);

    std::int64_t firstId = 0;
    std::int64_t firstTime = 0;
    std::int64_t coverId = 0;
    const std::vector<Mutation> table = {
        {"initial scan: tracks, album, cover at most 600, leaflet, stamped folder",
         [](SyncFixture&) {},
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums"), 1);
             EXPECT_EQ(f.text("SELECT title FROM albums"), "Album One");
             EXPECT_EQ(f.text("SELECT parent_folder FROM albums"), rel("Artist/Album One"));
             EXPECT_EQ(f.text("SELECT title" + trackWhere("Artist/Album One/01.flac")), "First");
             EXPECT_EQ(f.text("SELECT genre" + trackWhere("Artist/Album One/02.flac")), "Jazz");
             EXPECT_EQ(f.count("SELECT track_number" + trackWhere("Artist/Album One/02.flac")), 2);
             EXPECT_EQ(f.text("SELECT location_dev_or_strmid FROM tracks LIMIT 1"), f.deviceId);
             EXPECT_EQ(f.text("SELECT a.name FROM tracks_artists ta JOIN artists a USING (artist_id) LIMIT 1"),
                       "The Artist");
             EXPECT_EQ(storedPictureSize(f, "LIMIT 1"), "600,400");
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE is_image_computed = 1 AND frontcover_image_id "
                               "IS NOT NULL AND leaflet_bookmark IS NOT NULL"),
                       1);
             EXPECT_EQ(f.text("SELECT group_concat(type || ':' || filename) FROM (SELECT * FROM linked_files ORDER "
                              "BY type)"),
                       "0:booklet.pdf,1:cover.jpg");
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders WHERE last_sync IS NOT NULL"), 1);
             firstId = f.count("SELECT track_id" + trackWhere("Artist/Album One/01.flac"));
             firstTime = f.count("SELECT CAST(round((modified_date - 2440587.5) * 86400) AS INTEGER)"
                                 + trackWhere("Artist/Album One/01.flac"));
             EXPECT_EQ(firstTime, mtimeOf(album + "/01.flac"));
             coverId = f.count("SELECT frontcover_image_id FROM albums");
         }},
        {"new file", [&](SyncFixture&) { makeTaggedFlac(album + "/03.flac", tagsWith({{"TITLE", "Third"}})); },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
             EXPECT_EQ(f.count("SELECT track_id" + trackWhere("Artist/Album One/01.flac")), firstId);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums"), 1);
         }},
        // Times compare at full resolution: an edit one second later is an edit. What the
        // file does not hold (plays, the favourite mark, the date it came in) stays with its row.
        {"touched 1 s later is read again into the same row, keeping what the user made of it",
         [&](SyncFixture& f) {
             f.exec("UPDATE tracks SET play_count = 7, favorite_date = 2460000.25, added_date = 2450000.5 WHERE "
                    "location_rel_path = '" + rel("Artist/Album One/01.flac") + "'");
             ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Changed " + shellQuote(album + "/01.flac")), 0);
             setModificationTime(album + "/01.flac", firstTime + 1);
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.text("SELECT title" + trackWhere("Artist/Album One/01.flac")), "Changed");
             EXPECT_EQ(f.count("SELECT track_id" + trackWhere("Artist/Album One/01.flac")), firstId);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
             EXPECT_EQ(f.text("SELECT play_count || ' ' || favorite_date || ' ' || added_date"
                              + trackWhere("Artist/Album One/01.flac")),
                       "7 2460000.25 2450000.5");
         }},
        // A file untouched since its row was written is not read again: the row's own
        // change stays.
        {"an untouched file is not read again",
         [&](SyncFixture& f) {
             f.exec("UPDATE tracks SET title = 'Stored' WHERE location_rel_path = '" + rel("Artist/Album One/01.flac")
                    + "'");
         },
         [&](SyncFixture& f) { EXPECT_EQ(f.text("SELECT title" + trackWhere("Artist/Album One/01.flac")), "Stored"); }},
        // A rewrite that puts the same time back is a change all the same.
        {"rewritten with the same time again is read again",
         [&](SyncFixture&) {
             ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Again " + shellQuote(album + "/01.flac")), 0);
             setModificationTime(album + "/01.flac", firstTime + 1);
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.text("SELECT title" + trackWhere("Artist/Album One/01.flac")), "Again");
             EXPECT_EQ(f.count("SELECT track_id" + trackWhere("Artist/Album One/01.flac")), firstId);
         }},
        {"deleted file", [&](SyncFixture&) { fs::remove(album + "/03.flac"); },
         [&](SyncFixture& f) { EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2); }},
        {"cover replaced: the same image row holds the new picture",
         [&](SyncFixture&) {
             const std::int64_t old = mtimeOf(album + "/cover.jpg");
             makePicture(album + "/cover.jpg", 900, 900, "blue");
             setModificationTime(album + "/cover.jpg", old + 10);
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT frontcover_image_id FROM albums"), coverId);
             EXPECT_EQ(storedPictureSize(f, "WHERE image_id = " + std::to_string(coverId)), "600,600");
         }},
        {"leaflet removed", [&](SyncFixture&) { fs::remove(album + "/booklet.pdf"); },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE leaflet_bookmark IS NOT NULL"), 0);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM linked_files WHERE type = 0"), 0);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM linked_files WHERE type = 1"), 1);
         }},
        {"disc sub-folders make one album of their parent folder",
         [&](SyncFixture&) {
             for (int disc : {1, 2})
                 makeTaggedFlac(f.root + "/Artist/Album Two/CD" + std::to_string(disc) + "/01.flac",
                                tagsWith({{"ALBUM", "Album Two"}, {"DISCNUMBER", std::to_string(disc)}}));
             makePicture(f.root + "/Artist/Album Two/folder.jpg", 300, 300, "green");
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE title = 'Album Two'"), 1);
             EXPECT_EQ(f.text("SELECT parent_folder FROM albums WHERE title = 'Album Two'"), rel("Artist/Album Two"));
             EXPECT_EQ(f.count("SELECT COUNT(DISTINCT album_id) FROM tracks WHERE location_rel_path LIKE '%Album Two%'"),
                       1);
             // The disc folders have no picture of their own and leave the parent's cover alone.
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE title = 'Album Two' AND frontcover_image_id IS NOT "
                               "NULL"),
                       1);
         }},
        {"a FIFO named like a cover or a track never blocks the pass",
         [&](SyncFixture&) {
             fs::create_directories(f.root + "/Pipes");
             ASSERT_EQ(mkfifo((f.root + "/Pipes/cover.jpg").c_str(), 0600), 0);
             ASSERT_EQ(mkfifo((f.root + "/Pipes/z.flac").c_str(), 0600), 0);
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE location_rel_path LIKE '%Pipes%'"), 0);
         }},
        {"101 new files, then all of them vanish",
         [&](SyncFixture& f) {
             fs::create_directories(f.root + "/Many");
             for (int i = 0; i < 101; ++i)
                 fs::copy_file(album + "/02.flac", f.root + "/Many/" + std::to_string(i) + ".flac");
             f.sync(f.root);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 4 + 101);
             fs::remove_all(f.root + "/Many");
         },
         [&](SyncFixture& f) { EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 4); }},
        {"a trashed file stays out until restored by a run limited to it",
         [&](SyncFixture& f) {
             makeTaggedFlac(f.root + "/Restored/x.flac", tagsWith({{"TITLE", "Restored"}}));
             Data::TrashedTrack trashed(*f.database);
             trashed.title = "Restored";
             trashed.locationDevUuid = f.deviceId;
             trashed.locationRelPath = rel("Restored/x.flac");
             trashed.fileType = "FLAC";
             ASSERT_TRUE(trashed.save());
             f.sync(f.root);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Restored'"), 0);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM trashed_tracks"), 1);
             ASSERT_TRUE(trashed.remove());
             f.media->syncFolder(f.root + "/Restored", false, false, f.deviceId, f.mountPoint,
                                 {f.root + "/Restored/x.flac"});
         },
         [&](SyncFixture& f) { EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Restored'"), 1); }},
        {"an album split in two rows of one folder is joined when the next batch is written",
         [&](SyncFixture& f) {
             const std::string split = f.root + "/Split";
             makeTaggedFlac(split + "/a.flac", tagsWith({{"ALBUM", "Split"}, {"TITLE", "A"}}));
             makeTaggedFlac(split + "/b.flac", tagsWith({{"ALBUM", "Split"}, {"TITLE", "B"}}));
             f.sync(f.root);
             ASSERT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE title = 'Split'"), 1);
             f.exec("CREATE TEMP TABLE split_copy AS SELECT * FROM albums WHERE title = 'Split'");
             f.exec("UPDATE split_copy SET album_id = NULL");
             f.exec("INSERT INTO albums SELECT * FROM split_copy");
             f.exec("INSERT INTO albums_artists SELECT (SELECT MAX(album_id) FROM albums), artist_id FROM "
                    "albums_artists WHERE album_id = (SELECT MIN(album_id) FROM albums WHERE title = 'Split')");
             f.exec("UPDATE tracks SET album_id = (SELECT MAX(album_id) FROM albums) WHERE title = 'B'");
             ASSERT_EQ(f.count("SELECT COUNT(DISTINCT album_id) FROM tracks WHERE title IN ('A', 'B')"), 2);
             makeTaggedFlac(split + "/c.flac", tagsWith({{"ALBUM", "Split"}, {"TITLE", "C"}}));
         },
         [&](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE title = 'Split'"), 1);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks t JOIN albums a USING (album_id) WHERE a.title = 'Split'"),
                       3);
         }},
    };
    for (const auto& m : table) {
        SCOPED_TRACE(m.name);
        m.change(f);
        f.sync(f.root);
        m.check(f);
    }

    // The rows as the sqlite3 shell reads them: Julian dates and the tags metaflac exports.
    f.settle();
    f.database->close();
    const std::string shell = sqliteShell(
        f.libraryPath, "SELECT title, typeof(modified_date), CAST((modified_date - 2440587.5) * 86400 AS "
                       "INTEGER), genre, year FROM tracks WHERE location_rel_path = '"
                           + rel("Artist/Album One/02.flac") + "';");
    EXPECT_EQ(shell, "Second|real|" + std::to_string(mtimeOf(album + "/02.flac")) + "|Jazz|1999\n");
    std::string exported;
    runCommand("metaflac --export-tags-to=- " + shellQuote(album + "/02.flac"), &exported);
    EXPECT_NE(exported.find("TITLE=Second"), std::string::npos);
    EXPECT_NE(exported.find("GENRE=Jazz"), std::string::npos);
    f.database.reset();
}

// The pass a watched folder's change asks for (the changed folder, and sub-folders it has no
// rows for yet) reads the rows of that folder alone: its changed, renamed and deleted files are
// taken in and an album it empties goes. A sub-folder it knows, and folders beside it whose
// names start with its name or sort just past it byte for byte, keep their rows even with
// their files gone: their changes come as events of their own.
TEST(FolderSyncPass, AWatchedChangeOfOneFolderAmongOthersTakesInThatFolderAlone)
{
    SyncFixture f;
    const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
    const auto where = [&](const std::string& below) {
        return " FROM tracks WHERE location_rel_path = '" + rel(below) + "'";
    };
    const std::string changed = f.root + "/Rock";
    makeTaggedFlac(changed + "/01.flac", {{"TITLE", "One"}, {"ALBUM", "Rock"}});
    makeTaggedFlac(changed + "/02.flac", {{"TITLE", "Two"}, {"ALBUM", "Only Here"}});
    makeTaggedFlac(changed + "/04.flac", {{"TITLE", "Four"}, {"ALBUM", "Rock"}});
    makeTaggedFlac(changed + "/Live/03.flac", {{"TITLE", "Three"}, {"ALBUM", "Live"}});
    // "0" is the byte right after the separator, "." and " " come before it.
    const std::vector<std::string> beside = {"Rock0", "Rock.", "Rock Roll", "Rockabilly", "Roc"};
    for (const auto& name : beside)
        makeTaggedFlac(f.root + "/" + name + "/01.flac", {{"TITLE", name}, {"ALBUM", name}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 9);
    const std::int64_t fourId = f.count("SELECT track_id" + where("Rock/04.flac"));
    // The folder's own watch would take the removals beside it in as its changes, on a loaded
    // machine before the checks below: the one pass of "Rock" is what is looked at here.
    ASSERT_TRUE(f.media->isMonitored(f.deviceId, f.relRoot));
    f.media->stopFolderMonitoring(f.deviceId, f.relRoot);

    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Retagged " + shellQuote(changed + "/01.flac")), 0);
    setModificationTime(changed + "/01.flac", 2'000'000'000);
    fs::remove(changed + "/02.flac");
    fs::remove(changed + "/Live/03.flac");
    fs::rename(changed + "/04.flac", changed + "/05.flac");
    for (const auto& name : beside)
        fs::remove(f.root + "/" + name + "/01.flac");
    f.sync(changed, false, true);

    EXPECT_EQ(f.text("SELECT title" + where("Rock/01.flac")), "Retagged");
    EXPECT_EQ(f.count("SELECT COUNT(*)" + where("Rock/02.flac")), 0);
    EXPECT_EQ(f.count("SELECT track_id" + where("Rock/05.flac")), fourId);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE title = 'Only Here'"), 0);
    EXPECT_EQ(f.text("SELECT title" + where("Rock/Live/03.flac")), "Three");
    for (const auto& name : beside)
        EXPECT_EQ(f.text("SELECT title" + where(name + "/01.flac")), name) << name;
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 8);
}

// Changes of many folders queued at once, as a watch reports them, are taken in together, each
// as its own pass would: a retag read, a deleted file gone, a file moved between two of the
// folders keeping its row (its plays and playlist places), and of a folder and its sub-folder,
// both changed, the deletion below.
TEST(FolderSyncPass, ChangesOfManyFoldersQueuedAtOnceAreTakenInTogether)
{
    SyncFixture f;
    const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
    const auto where = [&](const std::string& below) {
        return " FROM tracks WHERE location_rel_path = '" + rel(below) + "'";
    };
    for (const std::string file : {"A/Retag/01.flac", "A/Gone/01.flac", "A/Gone/02.flac", "B/From/01.flac",
                                    "B/To/02.flac", "C/01.flac", "C/Disc 2/01.flac", "C/Disc 2/02.flac"})
        makeTaggedFlac(f.root + "/" + file, {{"TITLE", file}, {"ALBUM", file.substr(0, file.rfind('/'))}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 8);
    const std::int64_t movedId = f.count("SELECT track_id" + where("B/From/01.flac"));

    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Retagged "
                         + shellQuote(f.root + "/A/Retag/01.flac")),
              0);
    setModificationTime(f.root + "/A/Retag/01.flac", 2'000'000'000);
    fs::remove(f.root + "/A/Gone/01.flac");
    fs::rename(f.root + "/B/From/01.flac", f.root + "/B/To/01.flac");
    fs::remove(f.root + "/C/Disc 2/02.flac");
    // Queued one after another before the worker can take them, as a watch's batch is.
    for (const std::string folder : {"A/Retag", "A/Gone", "B/From", "B/To", "C", "C/Disc 2"})
        f.media->syncFolder(f.root + "/" + folder, false, true, f.deviceId, f.mountPoint);
    f.settle();

    EXPECT_EQ(f.text("SELECT title" + where("A/Retag/01.flac")), "Retagged");
    EXPECT_EQ(f.count("SELECT COUNT(*)" + where("A/Gone/01.flac")), 0);
    EXPECT_EQ(f.text("SELECT title" + where("A/Gone/02.flac")), "A/Gone/02.flac");
    EXPECT_EQ(f.count("SELECT track_id" + where("B/To/01.flac")), movedId);
    EXPECT_EQ(f.count("SELECT COUNT(*)" + where("B/From/01.flac")), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*)" + where("C/Disc 2/02.flac")), 0);
    EXPECT_EQ(f.text("SELECT title" + where("C/Disc 2/01.flac")), "C/Disc 2/01.flac");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 6);
    EXPECT_TRUE(f.media->isIdle());
}

// A folder of many more rows than the pass reads in one slice of the database's work is taken
// in as a read of all its rows at once would take it: new, retagged, moved and removed files on
// both sides of the slices' ends, each moved file keeping its row whichever slice read it, and
// trashed files kept out or, gone, let go; as the sqlite3 shell reads the file.
TEST(FolderSyncPass, AFolderReadInManySlicesIsTakenInExactly)
{
    SyncFixture f;
    f.media->rowReadSlice = 2;
    const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
    const std::vector<std::string> files = {"A/01.flac", "A/02.flac", "A/03.flac", "B/01.flac", "B/02.flac",
                                            "B/03.flac", "C/01.flac", "C/02.flac", "C/03.flac", "C/04.flac"};
    for (const auto& file : files)
        makeTaggedFlac(f.root + "/" + file, {{"TITLE", file}, {"ALBUM", file.substr(0, 1)}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 10);
    std::map<std::string, std::int64_t> ids;
    std::string idList;
    for (const auto& file : files) {
        ids[file] = f.count("SELECT track_id FROM tracks WHERE location_rel_path = '" + rel(file) + "'");
        idList += (idList.empty() ? "" : ",") + std::to_string(ids[file]);
    }
    // Trashed files: two still there, one gone.
    for (const std::string file : {"T/1.flac", "T/2.flac", "T/3.flac"}) {
        trashRow(f, file, rel(file));
    }
    makeTaggedFlac(f.root + "/T/1.flac", {{"TITLE", "T/1.flac"}});
    makeTaggedFlac(f.root + "/T/2.flac", {{"TITLE", "T/2.flac"}});

    for (const std::string file : {"A/02.flac", "C/04.flac"}) {
        ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Retagged " + shellQuote(f.root + "/" + file)),
                  0);
        setModificationTime(f.root + "/" + file, 2'000'000'000);
    }
    fs::remove(f.root + "/B/03.flac");
    fs::remove(f.root + "/C/02.flac");
    // From the first slice to a path the last one would read, and back.
    fs::rename(f.root + "/A/01.flac", f.root + "/C/09.flac");
    fs::rename(f.root + "/C/01.flac", f.root + "/A/00.flac");
    makeTaggedFlac(f.root + "/B/02b.flac", {{"TITLE", "New B"}});
    makeTaggedFlac(f.root + "/D/01.flac", {{"TITLE", "New D"}});
    f.sync(f.root);
    f.settle();
    f.database->close();

    const std::string below = std::to_string(f.relRoot.size() + 2);
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT substr(location_rel_path, " + below
                                             + "), CASE WHEN track_id IN (" + idList
                                             + ") THEN track_id ELSE 'new' END, title FROM tracks ORDER BY "
                                               "location_rel_path;"),
              "A/00.flac|" + std::to_string(ids["C/01.flac"]) + "|C/01.flac\n"
              "A/02.flac|" + std::to_string(ids["A/02.flac"]) + "|Retagged\n"
              "A/03.flac|" + std::to_string(ids["A/03.flac"]) + "|A/03.flac\n"
              "B/01.flac|" + std::to_string(ids["B/01.flac"]) + "|B/01.flac\n"
              "B/02.flac|" + std::to_string(ids["B/02.flac"]) + "|B/02.flac\n"
              "B/02b.flac|new|New B\n"
              "C/03.flac|" + std::to_string(ids["C/03.flac"]) + "|C/03.flac\n"
              "C/04.flac|" + std::to_string(ids["C/04.flac"]) + "|Retagged\n"
              "C/09.flac|" + std::to_string(ids["A/01.flac"]) + "|A/01.flac\n"
              "D/01.flac|new|New D\n");
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT substr(location_rel_path, " + below
                                             + ") FROM trashed_tracks ORDER BY location_rel_path;"),
              "T/1.flac\nT/2.flac\n");
    f.database.reset();
}

// A watched folder removed while its change is taken in together with another folder's stops
// their pass: the removal takes the folder's tracks, and the other folder's change is taken in
// all the same.
TEST(FolderSyncPass, AFolderRemovedWhileTakenInWithAnotherLeavesTheOthersChangeToBeTakenIn)
{
    SyncFixture f;
    const auto where = [&](const std::string& below) {
        return " FROM tracks WHERE location_rel_path = '" + f.relRoot + "/" + below + "'";
    };
    for (const std::string name : {"One", "Two", "Three"}) {
        makeTaggedFlac(f.root + "/" + name + "/01.flac", {{"TITLE", name}, {"ALBUM", name}});
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root + "/" + name, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root + "/" + name);
    }
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
    // Only the requests below reach the passes.
    f.media->stopObservers();
    ASSERT_EQ(runCommand("metaflac --remove-tag=TITLE --set-tag=TITLE=Retagged " + shellQuote(f.root + "/One/01.flac")),
              0);
    setModificationTime(f.root + "/One/01.flac", 2'000'000'000);

    // Two is removed as soon as a pass runs its change.
    int removal = -1;
    f.media->onSyncStateChanged = [&] {
        if (removal != -1)
            return;
        bool running = false;
        {
            std::lock_guard lock(f.media->requestsMutex);
            for (const auto& request : f.media->runningRequests)
                running = running || request->folderPath == f.root + "/Two";
        }
        if (running)
            removal = Data::SynchronizedFolders::remove(f.media, f.root + "/Two", f.deviceId, f.mountPoint, true);
    };
    // Three's pass holds the worker, so that One's and Two's wait in the queue together.
    for (const std::string name : {"Three", "One", "Two"})
        f.media->syncFolder(f.root + "/" + name, false, true, f.deviceId, f.mountPoint);
    f.settle();

    EXPECT_EQ(removal, 3);
    EXPECT_EQ(f.count("SELECT COUNT(*)" + where("Two/01.flac")), 0);
    EXPECT_EQ(Data::WatchedFolders::load(f.database.get()).size(), 2u);
    EXPECT_EQ(f.text("SELECT title" + where("One/01.flac")), "Retagged");
    EXPECT_EQ(f.text("SELECT title" + where("Three/01.flac")), "Three");
    EXPECT_TRUE(f.media->isIdle());
}

// The settings page and the sidebar show a folder's sync as its done count over its total.
// Adding a further music folder, or a pass that finds new folders below a known one, shows
// a share that never passes the whole and reaches it when the scan is through.
TEST(FolderSyncPass, TheSyncsShareDoneNeverPassesTheWholeAndEndsThere)
{
    struct Case {
        const char* name;
        std::function<void(SyncFixture&)> before;
        std::function<void(SyncFixture&)> pass;
    };
    const auto album = [](const std::string& folder, int files) {
        for (int i = 1; i <= files; ++i)
            makeTaggedFlac(folder + "/0" + std::to_string(i) + ".flac",
                           {{"TITLE", "T" + std::to_string(i)}, {"ALBUM", folder}});
    };
    const std::vector<Case> cases = {
        {"a second music folder added",
         [&](SyncFixture& f) {
             album(f.root + "/Artist/First", 2);
             ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
             f.sync(f.root);
         },
         [&](SyncFixture& f) {
             const std::string second = f.dir.file("music2");
             album(second + "/Artist/Album", 3);
             ASSERT_EQ(Data::SynchronizedFolders::add(f.media, second, f.deviceId, "", f.mountPoint), 0);
             f.sync(second);
         }},
        {"new folders found below a known one",
         [&](SyncFixture& f) {
             // Not watched: the folders made next are found by the pass under test alone.
             album(f.root + "/Known", 1);
             f.sync(f.root);
             album(f.root + "/New One/Disc", 2);
             album(f.root + "/New Two", 3);
             album(f.root + "/New Three", 1);
         },
         [&](SyncFixture& f) { f.sync(f.root, false, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        c.before(f);
        if (HasFatalFailure())
            return;
        const auto monitor = f.media->backgroundMonitor;
        ASSERT_TRUE(monitor);
        // What the page reads at each move of the bar: the syncing entry's done over total.
        std::vector<double> shown;
        monitor->barSink = [&](double) {
            for (const auto& entry : monitor->entries())
                if (entry.kind == Data::BackgroundActivity::synching && entry.total > 0)
                    shown.push_back(entry.done / entry.total);
        };
        c.pass(f);
        monitor->barSink = nullptr;
        ASSERT_FALSE(shown.empty());
        for (const double share : shown)
            EXPECT_LE(share, 1.0);
        EXPECT_DOUBLE_EQ(shown.back(), 1.0);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), c.name[0] == 'a' ? 5 : 7);
    }
}

// A FLAC whose header claims 2^36 - 1 samples for its 0.3 s is stored 0.3 s long, not 18
// days: the length the track list shows and the transport bounds its seeks by.
TEST(FolderSyncPass, AFlacClaimingMoreSamplesThanItHoldsIsStoredWithItsFramesLength)
{
    SyncFixture f;
    makeTaggedFlac(f.dir.file("honest.flac"), {{"TITLE", "Claiming"}});
    fs::create_directories(f.root + "/Album");
    ASSERT_TRUE(writeFlacClaimingEverySample(f.dir.file("honest.flac"), f.root + "/Album/01.flac"));
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    EXPECT_EQ(f.text("SELECT title || ' ' || length_frames || ' ' || round(total_time_seconds, 3) FROM tracks"),
              "Claiming 13230 0.3");
}

// A full rescan that finds its files as stored holds the rows of one directory at a time, not
// every row of the folder: over a tree of many directories (folders whose names differ from
// their neighbours' only past a shared beginning, files beside sub-folders), the most rows it
// held at once are one directory's (and those read with it), or the few no file stands for,
// read at its end. What it keeps and removes is what a pass holding every row does: a file
// removed, a whole folder removed, a trash row whose file has gone.
TEST(FolderSyncPass, ARescanOfUnchangedFilesHoldsOneDirectorysRowsAtATime)
{
    struct Case {
        const char* name;
        std::vector<std::string> removed;  // below the root
        std::vector<std::string> gone;     // the tracks' files (below the root) no longer there
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, {}},
        {"a file and a folder removed", {"Rock/02.flac", "Artist 3/Album 1"},
         {"Rock/02.flac", "Artist 3/Album 1/01.flac", "Artist 3/Album 1/02.flac", "Artist 3/Album 1/03.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
        std::vector<std::string> files = {"Rock/01.flac",      "Rock/02.flac",     "Rock/Live/01.flac",
                                          "Rock/Live/02.flac", "Rock0/01.flac",    "Rock Roll/01.flac",
                                          "Rock.x/01.flac",    "top level.flac"};
        for (int a = 0; a < 12; ++a)
            for (int b = 0; b < 2; ++b)
                for (int t = 1; t <= 3; ++t)
                    files.push_back("Artist " + std::to_string(a) + "/Album " + std::to_string(b) + "/0"
                                    + std::to_string(t) + ".flac");
        for (const auto& file : files)
            makeTaggedFlac(f.root + "/" + file, {{"TITLE", file}, {"ALBUM", file.substr(0, file.rfind('/') + 1)}});
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), static_cast<std::int64_t>(files.size()));
        // The folder's own watch would take the removals in as changes of their own.
        ASSERT_TRUE(f.media->isMonitored(f.deviceId, f.relRoot));
        f.media->stopFolderMonitoring(f.deviceId, f.relRoot);
        // Trashed files: one still there, one gone.
        for (const std::string file : {"Trash here/1.flac", "Trash here/2.flac"}) {
            trashRow(f, file, rel(file));
        }
        makeTaggedFlac(f.root + "/Trash here/1.flac", {{"TITLE", "Trashed"}});
        std::map<std::string, std::int64_t> ids;
        for (const auto& file : files)
            ids[file] = f.count("SELECT track_id FROM tracks WHERE location_rel_path = '" + rel(file) + "'");
        for (const auto& removed : c.removed)
            fs::remove_all(f.root + "/" + removed);

        // The rows of the directories after one are read with it up to a slice's rows.
        f.media->rowReadSlice = 2;
        f.media->mostRowsHeld = 0;
        f.sync(f.root);
        f.settle();

        std::string expected;
        std::string stored;
        for (const auto& file : files) {
            if (std::find(c.gone.begin(), c.gone.end(), file) == c.gone.end())
                expected += file + "|" + std::to_string(ids[file]) + "\n";
            const std::int64_t id =
                f.count("SELECT COUNT(*) FROM tracks WHERE location_rel_path = '" + rel(file) + "'") == 1
                ? f.count("SELECT track_id FROM tracks WHERE location_rel_path = '" + rel(file) + "'")
                : -1;
            if (id >= 0)
                stored += file + "|" + std::to_string(id) + "\n";
        }
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), static_cast<std::int64_t>(files.size() - c.gone.size()));
        EXPECT_EQ(f.text("SELECT group_concat(location_rel_path, ',') FROM trashed_tracks"),
                  rel("Trash here/1.flac"));
        // Three rows a folder of albums, two in "Rock" and in the trash's folder, one in the
        // others: a directory's rows, with those read beside them short of a slice and those
        // of the next read ahead (four each at most); at the end the few no file stood for
        // (the trash row, and the tracks removed).
        EXPECT_LE(f.media->mostRowsHeld.load(), std::max<std::size_t>(8, c.gone.size() + 1))
            << "of " << files.size() + 2 << " rows";
        EXPECT_GT(f.media->mostRowsHeld.load(), 0u);
    }
}

// A file that vanishes takes its track out of the playlists that held it, and those close up
// behind it: no position is left empty, as the sqlite3 shell reads the file.
TEST(FolderSyncPass, APlaylistClosesUpBehindTheTrackOfAFileThatVanished)
{
    SyncFixture f;
    for (const char* name : {"01", "02", "03"})
        makeTaggedFlac(f.root + "/Album/" + name + ".flac", {{"TITLE", name}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root, true, true);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
    f.exec("INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
    f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT (SELECT MAX(playlist_id) FROM "
           "playlists), CAST(title AS INTEGER) - 1, track_id FROM tracks");

    fs::remove(f.root + "/Album/02.flac");
    f.sync(f.root, true, true);
    f.settle();
    f.database->close();
    EXPECT_EQ(sqliteShell(f.libraryPath, "SELECT position, title FROM playlists_tracks JOIN tracks USING (track_id) "
                                         "ORDER BY position;"),
              "0|01\n1|03\n");
    f.database.reset();
}

// A row stored before rows kept their file's size and change time is compared by its time at
// the next pass, which stores what the unchanged file has now: a retag after it that keeps
// the file's time (metaflac --preserve-modtime on a file whose time is a whole second) is
// read again at the pass after.
TEST(FolderSyncPass, ARowFromBeforeTheFileStampsGetsThemAndALaterRetagThatKeepsTheTimeIsRead)
{
    SyncFixture f;
    const std::string file = f.root + "/Album/01.flac";
    makeTaggedFlac(file, {{"TITLE", "One"}});
    setModificationTime(file, 1'600'000'000);
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root);
    ASSERT_EQ(f.text("SELECT title FROM tracks"), "One");
    f.exec("UPDATE tracks SET file_size = NULL, file_change_time = NULL");

    f.sync(f.root);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::int64_t changeTime = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    EXPECT_EQ(f.text("SELECT file_size || ' ' || file_change_time FROM tracks"),
              std::to_string(st.st_size) + " " + std::to_string(changeTime));

    ASSERT_EQ(runCommand("metaflac --preserve-modtime --remove-tag=TITLE --set-tag=TITLE=Two " + shellQuote(file)), 0);
    f.sync(f.root);
    EXPECT_EQ(f.text("SELECT title FROM tracks"), "Two");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
}

// Two albums of one title can both take a new disc: the one kept in the disc folder itself and
// the one of the folder above. The album folder's own album wins whatever the two ids are, so
// which album a box set's late disc joins never depends on the order the albums were made in.
TEST(FolderSyncPass, ALateDiscJoinsTheAlbumOfItsParentFolderWhateverTheIds)
{
    SyncFixture f;
    const auto rel = [&](const std::string& below) { return f.relRoot + "/" + below; };
    const std::map<std::string, std::string> tags = {
        {"ARTIST", "The Artist"}, {"ALBUMARTIST", "The Artist"}, {"ALBUM", "Box"}, {"TITLE", "One"}, {"DISCNUMBER", "1"}};
    makeTaggedFlac(f.root + "/Box/CD1/01.flac", tags);
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
    f.sync(f.root, true, true);
    ASSERT_EQ(f.text("SELECT parent_folder FROM albums WHERE title = 'Box'"), rel("Box"));
    const std::int64_t first = f.count("SELECT album_id FROM albums WHERE title = 'Box'");

    // Copies of the album: the lower id kept in the late disc's folder, the higher id in the
    // box's folder; the original moves away so that only the copies can match.
    f.exec("CREATE TEMP TABLE copies AS SELECT * FROM albums WHERE album_id = " + std::to_string(first));
    f.exec("UPDATE albums SET parent_folder = '" + rel("Elsewhere") + "' WHERE album_id = " + std::to_string(first));
    for (const auto& [id, folder] : {std::pair{first + 1, rel("Box/CD3")}, std::pair{first + 2, rel("Box")}}) {
        f.exec("UPDATE copies SET album_id = " + std::to_string(id) + ", parent_folder = '" + folder + "'");
        f.exec("INSERT INTO albums SELECT * FROM copies");
    }
    f.exec("DROP TABLE copies");

    auto late = tags;
    late["TITLE"] = "Three";
    late["DISCNUMBER"] = "3";
    makeTaggedFlac(f.root + "/Box/CD3/01.flac", late);
    f.sync(f.root, true, true);
    EXPECT_EQ(f.count("SELECT album_id FROM tracks WHERE location_rel_path = '" + rel("Box/CD3/01.flac") + "'"),
              first + 2);
}


// A file found by a later pass meets the library's albums of its title, not the albums the
// pass made itself: one in the file's own folder, or in a sibling folder as a further disc
// of it. Sibling folders whose albums cannot take the file are turned down by their folder.
TEST(FolderSyncPass, ALaterFileJoinsAStoredAlbumOfItsFolderOrAsAFurtherDisc)
{
    struct Case {
        const char* name;
        std::string path;
        std::map<std::string, std::string> tags;  // over the first act's tags
        bool joins;
    };
    const std::vector<Case> cases = {
        {"another track in the album's folder", "Opera/Act One/02.flac", {{"TITLE", "Duet"}}, true},
        {"the next disc in a sibling folder", "Opera/Act Two/01.flac", {{"TITLE", "Finale"}, {"DISCNUMBER", "2"}},
         true},
        {"a sibling folder without a disc number", "Opera/Act Two/01.flac", {{"TITLE", "Finale"}, {"DISCNUMBER", ""}},
         false},
        {"a sibling folder repeating a disc the album has elsewhere", "Opera/Act Two/01.flac",
         {{"TITLE", "Finale"}, {"DISCNUMBER", "1"}}, false},
        {"a folder two levels away", "Opera/More/Act Three/01.flac", {{"TITLE", "Coda"}, {"DISCNUMBER", "3"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        std::map<std::string, std::string> tags = {
            {"ARTIST", "Singer"}, {"ALBUM", "Opera"}, {"TITLE", "Overture"}, {"DISCNUMBER", "1"}};
        makeTaggedFlac(f.root + "/Opera/Act One/01.flac", tags);
        f.sync(f.root);
        const std::int64_t stored = f.count("SELECT album_id FROM albums WHERE title = 'Opera'");
        for (const auto& [key, value] : c.tags) {
            if (value.empty())
                tags.erase(key);
            else
                tags[key] = value;
        }
        makeTaggedFlac(f.root + "/" + c.path, tags);
        f.sync(f.root);
        const std::int64_t joined =
            f.count("SELECT album_id FROM tracks WHERE location_rel_path = '" + f.relRoot + "/" + c.path + "'");
        EXPECT_EQ(joined == stored, c.joins) << "album " << joined << ", stored album " << stored;
        EXPECT_GT(joined, 0);
    }
}

// A name stored by an earlier sync is found again by a later one whatever its letters' case:
// artists, album artists and composers alike stay one artist, each role's rows pointing at it.
TEST(FolderSyncPass, ALaterSyncFindsAStoredArtistWhoseNameDiffersOnlyInCase)
{
    struct Case {
        const char* role;
        const char* tag;
        std::string refersTo;  // the rows of the later track that name the artist
    };
    const std::vector<Case> cases = {
        {"artist", "ARTIST",
         "SELECT artist_id FROM tracks_artists NATURAL JOIN tracks WHERE title = 'Later'"},
        {"album artist", "ALBUMARTIST",
         "SELECT artist_id FROM albums_artists NATURAL JOIN albums WHERE title = 'Second Album'"},
        {"composer", "COMPOSER", "SELECT composer_id FROM tracks WHERE title = 'Later'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        SyncFixture f;
        makeTaggedFlac(f.root + "/First/01.flac", {{c.tag, "The Quiet Band"}, {"ALBUM", "First Album"}, {"TITLE", "Early"}});
        f.sync(f.root);
        const std::int64_t stored = f.count("SELECT artist_id FROM artists WHERE name = 'The Quiet Band'");
        ASSERT_GT(stored, 0);
        makeTaggedFlac(f.root + "/Second/01.flac", {{c.tag, "the QUIET band"}, {"ALBUM", "Second Album"}, {"TITLE", "Later"}});
        f.sync(f.root);
        EXPECT_EQ(f.count("SELECT count(*) FROM artists WHERE name = 'The Quiet Band' COLLATE NOCASE"), 1);
        EXPECT_EQ(f.count(c.refersTo), stored);
    }
}

// Album artists computed from an album's tracks: the album and each of its tracks end with
// the key of the artist holding more than three quarters of the tracks, or with none. When
// the first track's artist is that artist, the tracks are written with the key once, not
// written again when the album is recomputed. The album across two batches is imported into
// a folder that held a track: a first import writes 1,000 entries a batch.
TEST(FolderSyncPass, ComputedAlbumArtistsReachTheTracksWrittenOnceWhereTheyAgree)
{
    struct Case {
        const char* name;
        std::vector<std::string> artists;  // one file each, in scan order
        std::string winner;                 // empty: no album-artists key
        int keyRewrites;                    // -1: not pinned
        bool folderKnown = false;           // the folder held a track before the import
    };
    const std::vector<Case> cases = {
        {"every track by one artist", {"Solo", "Solo", "Solo", "Solo"}, "Solo", 0},
        {"no artist holds more than three quarters", {"Ann", "Ann", "Bob", "Bob"}, "", -1},
        {"the first track's artist is outvoted", {"Bob", "Ann", "Ann", "Ann", "Ann"}, "Ann", -1},
        {"one artist across two batches", std::vector<std::string>(130, "Many"), "Many", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        if (c.folderKnown) {
            // Its row is read at the start of the pass, which then removes it.
            const std::string earlier = f.root + "/Earlier/01.flac";
            makeTaggedFlac(earlier, {{"ARTIST", "Earlier"}, {"ALBUM", "Earlier"}, {"TITLE", "Earlier"}});
            f.sync(f.root);
            ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), 1);
            fs::remove(earlier);
        }
        for (std::size_t i = 0; i < c.artists.size(); ++i) {
            const std::string number = (i < 9 ? "00" : i < 99 ? "0" : "") + std::to_string(i + 1);
            makeTaggedFlac(f.root + "/Band/Record/" + number + ".flac",
                           {{"ARTIST", c.artists[i]}, {"ALBUM", "Record"}, {"TITLE", "Take " + number}});
        }
        // In the library file: a batch's change of temp_store drops every temporary table.
        f.exec("CREATE TABLE key_writes (track_id INTEGER)");
        f.exec("CREATE TRIGGER count_key_writes AFTER UPDATE OF sort_binary_album_artists ON tracks "
               "BEGIN INSERT INTO key_writes VALUES (new.track_id); END");
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT count(*) FROM tracks"), static_cast<std::int64_t>(c.artists.size()));
        ASSERT_EQ(f.count("SELECT count(*) FROM albums"), 1);
        const std::string albumKey = "(SELECT sort_binary_album_artists FROM albums)";
        if (c.winner.empty()) {
            EXPECT_EQ(f.count("SELECT count(*) FROM albums WHERE sort_binary_album_artists IS NULL"), 1);
        } else {
            EXPECT_EQ(f.count("SELECT count(*) FROM albums WHERE typeof(sort_binary_album_artists) = 'blob' AND "
                              "sort_binary_album_artists = (SELECT sort_binary_name FROM artists WHERE name = '"
                              + c.winner + "')"),
                      1);
            EXPECT_EQ(f.text("SELECT group_concat(name) FROM artists NATURAL JOIN albums_artists"), c.winner);
        }
        EXPECT_EQ(f.count("SELECT count(*) FROM tracks WHERE sort_binary_album_artists IS NOT " + albumKey
                          + " OR typeof(sort_binary_album_artists) <> typeof(" + albumKey + ")"),
                  0);
        if (c.keyRewrites >= 0) {
            EXPECT_EQ(f.count("SELECT count(*) FROM key_writes"), c.keyRewrites);
        }
    }
}

// A file's pictures in the order a tagger added them, the back cover first: the album takes
// the front cover's bytes, whichever block comes first.
TEST(FolderSyncPass, AnAlbumTakesTheFrontCoverOfAFileWhoseFirstPictureIsTheBack)
{
    SyncFixture f;
    const std::string track = f.root + "/Artist/Covers/01.flac";
    makeTaggedFlac(track, {{"ARTIST", "The Artist"}, {"ALBUM", "Covers"}, {"TITLE", "One"}});
    // Outside the watched folder, so that no folder picture competes.
    const std::string back = f.dir.file("back.jpg"), front = f.dir.file("front.jpg");
    makePicture(back, 16, 16, "blue");
    makePicture(front, 16, 16, "red");
    ASSERT_EQ(runCommand("metaflac " + shellQuote("--import-picture-from=4||||" + back) + " " +
                         shellQuote("--import-picture-from=3||||" + front) + " " + shellQuote(track)),
              0);
    f.sync(f.root);

    const std::string frontBytes = readFile(front);
    ASSERT_FALSE(frontBytes.empty());
    EXPECT_EQ(storedPicture(f, "WHERE image_id = (SELECT frontcover_image_id FROM albums WHERE title = 'Covers')"),
              frontBytes);
}

// Among the pictures of an album's folder the cover is the first of the ranked names (folder,
// then cover, then front, each as .jpg or .jpeg), whatever the order of the names; without
// one of them, the first picture.
TEST(FolderSyncPass, AFolderPictureRanksAboveACoverAndAFrontAboveAnyOtherPicture)
{
    struct Case {
        const char* album;
        std::vector<std::string> pictures;
        const char* cover;
    };
    const std::vector<Case> cases = {
        {"Folder Jpeg", {"a.jpg", "cover.jpg", "folder.jpeg", "front.jpg"}, "folder.jpeg"},
        {"Folder Jpg", {"cover.jpeg", "folder.jpg"}, "folder.jpg"},
        {"Cover", {"a.jpg", "cover.jpg", "front.jpeg"}, "cover.jpg"},
        {"Cover Jpeg", {"b.jpg", "cover.jpeg", "front.jpg"}, "cover.jpeg"},
        {"Front", {"b.jpg", "front.jpeg"}, "front.jpeg"},
        {"None Ranked", {"b.jpg", "c.jpg"}, "b.jpg"},
    };
    SyncFixture f;
    int size = 16;
    for (const Case& c : cases) {
        const std::string folder = f.root + "/Artist/" + c.album;
        makeTaggedFlac(folder + "/01.flac", {{"ARTIST", "The Artist"}, {"ALBUM", c.album}, {"TITLE", "One"}});
        // Each picture its own size, so that its bytes are its own.
        for (const std::string& name : c.pictures) makePicture(folder + "/" + name, ++size, 16, "green");
    }
    f.sync(f.root, true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        const std::string album = "(SELECT album_id FROM albums WHERE title = '" + std::string(c.album) + "')";
        EXPECT_EQ(f.text("SELECT filename FROM linked_files WHERE type = 1 AND album_id = " + album), c.cover);
        EXPECT_EQ(storedPicture(f, "WHERE image_id = (SELECT frontcover_image_id FROM albums WHERE album_id = " + album + ")"),
                  readFile(f.root + "/Artist/" + c.album + "/" + c.cover));
    }
}

// A pass scans at a lowered priority, so that the window and the database thread are served
// first on a shared core while the start's rescan stats every file; what it takes in is the same.
TEST(FolderSyncPass, ALaterPassScansAtALoweredPriority)
{
    SyncFixture f;
    makeTaggedFlac(f.root + "/Album/01.flac", {{"TITLE", "One"}, {"ALBUM", "Album"}});
    f.sync(f.root);
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    // Asked by the scan itself once it has a change to store.
    auto nice = std::make_shared<std::atomic<int>>(-100);
    f.media->batchClock = [nice] {
        nice->store(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
        return std::chrono::steady_clock::now();
    };
    makeTaggedFlac(f.root + "/Album/02.flac", {{"TITLE", "Two"}, {"ALBUM", "Album"}});
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
    EXPECT_EQ(f.text("SELECT title FROM tracks WHERE location_rel_path LIKE '%/02.flac'"), "Two");
    EXPECT_EQ(nice->load(), Platform::kBackgroundNice);
}

}  // namespace
}  // namespace TestFile_library_sync_FolderSyncPassTest
}  // namespace Corvelane::Testing
