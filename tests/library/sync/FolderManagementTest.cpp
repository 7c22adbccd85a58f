// SPDX-License-Identifier: GPL-3.0-or-later
// Adding, removing and relocating watched folders, and the request queue's behaviour while
// a pass runs.

#include "foundation/records/AdminLists.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/dispatch/Dispatch.h"
#include "library/sync/WatchedFolder.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FolderManagementTest {
namespace {

namespace fs = std::filesystem;
using Data::SynchronizedFolders::add;
using Data::SynchronizedFolders::remove;

std::int64_t addRow(SyncFixture& f, const std::string& rel, const std::string& device)
{
    const std::int64_t id = insertTrack(*f.database, fs::path(rel).filename().string(), std::nullopt, 0, rel);
    f.exec("UPDATE tracks SET location_dev_or_strmid = '" + device + "' WHERE track_id = " + std::to_string(id));
    return id;
}

std::string watchedList(SyncFixture& f)
{
    std::string list;
    for (const auto& w : Data::WatchedFolders::load(f.database.get()))
        list += (list.empty() ? "" : ",") + w.relative_path.substr(f.relRoot.size());
    return list;
}

TEST(FolderManagement, AddAnswersAndReplacesCoveredFolders)
{
    struct Case {
        const char* name;
        std::vector<std::string> watched;  // below the fixture root
        std::string added;
        int answer;
        std::string afterwards;
    };
    const std::vector<Case> cases = {
        {"the same folder again", {"/Music"}, "/Music", 3, "/Music"},
        {"inside a watched folder", {"/Music"}, "/Music/Jazz", 3, "/Music"},
        {"a parent replaces the watched folder inside it", {"/Music/Jazz"}, "/Music", 0, "/Music"},
        {"a sibling sharing the first letters is another folder", {"/Music"}, "/Music2", 0, "/Music,/Music2"},
        {"two sub-folders stay apart", {"/Music/Jazz"}, "/Music/Rock", 0, "/Music/Jazz,/Music/Rock"},
        {"case differs: another folder", {"/music"}, "/Music", 0, "/Music,/music"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        for (const auto& below : c.watched) {
            fs::create_directories(f.root + below);
            ASSERT_EQ(add(f.media, f.root + below, f.deviceId, "", f.mountPoint), 0);
        }
        fs::create_directories(f.root + c.added);
        EXPECT_EQ(add(f.media, f.root + c.added, f.deviceId, "", f.mountPoint), c.answer);
        f.settle();
        EXPECT_EQ(watchedList(f), c.afterwards);
    }
    SyncFixture f;
    EXPECT_EQ(add(f.media, "/elsewhere/Music", f.deviceId, "", f.dir.file("mnt")), 1);
    EXPECT_EQ(watchedList(f), "");
}

TEST(FolderManagement, RemovalTakesExactlyTheFolderItNames)
{
    struct Case {
        const char* name;
        std::string removed;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"an underscore is an ordinary character", "/Rock_Roll", {"/RockXRoll/b.flac", "/Music/x.flac", "/music/y.flac"}},
        {"letter case counts", "/Music", {"/Rock_Roll/a.flac", "/RockXRoll/b.flac", "/music/y.flac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        for (const char* below : {"/Rock_Roll/a.flac", "/RockXRoll/b.flac", "/Music/x.flac", "/music/y.flac"}) {
            fs::create_directories(fs::path(f.root + below).parent_path());
            addRow(f, f.relRoot + below, f.deviceId);
        }
        addRow(f, f.relRoot + c.removed + "/other-volume.flac", "another-device");
        ASSERT_EQ(add(f.media, f.root + c.removed, f.deviceId, "", f.mountPoint), 0);
        EXPECT_EQ(remove(f.media, f.root + c.removed, f.deviceId, f.mountPoint, true), 0);
        f.settle();
        std::vector<std::string> kept;
        for (const auto& below : c.kept)
            kept.push_back(f.relRoot + below);
        kept.push_back(f.relRoot + c.removed + "/other-volume.flac");
        std::sort(kept.begin(), kept.end());
        std::string expected, actual = f.text("SELECT group_concat(location_rel_path, '|') FROM (SELECT "
                                              "location_rel_path FROM tracks ORDER BY location_rel_path)");
        for (const auto& k : kept)
            expected += (expected.empty() ? "" : "|") + k;
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(watchedList(f), "");
        EXPECT_EQ(remove(f.media, f.root + c.removed, f.deviceId, f.mountPoint, true), 1);
    }
}

// What the library file holds of the folders, their tracks and all that hangs on them, read
// by the sqlite3 shell from a copy of the file (the library keeps the file locked).
std::string removalStateOnDisk(SyncFixture& f)
{
    const std::string copy = f.dir.file("copy.db");
    fs::copy_file(f.libraryPath, copy, fs::copy_options::overwrite_existing);
    return sqliteShell(copy,
                       "SELECT 'folders ' || coalesce(group_concat(substr(relative_path, -5), ','), '') FROM (SELECT relative_path "
                       "FROM watched_folders ORDER BY 1);"
                       "SELECT 'tracks ' || coalesce(group_concat(title, ','), '') FROM (SELECT title FROM tracks ORDER BY 1);"
                       "SELECT 'albums ' || coalesce(group_concat(title, ','), '') FROM (SELECT title FROM albums ORDER BY 1);"
                       "SELECT 'artists ' || coalesce(group_concat(name, ','), '') FROM (SELECT name FROM artists ORDER BY 1);"
                       "SELECT 'pictures ' || count(*) FROM images;"
                       "SELECT 'trash ' || coalesce(group_concat(title, ','), '') FROM (SELECT title FROM trashed_tracks ORDER BY 1);"
                       "SELECT 'playlist ' || coalesce(group_concat(position || ':' || title, ','), '') FROM (SELECT position, title "
                       "FROM playlists_tracks NATURAL JOIN (SELECT track_id, title FROM tracks) ORDER BY position);");
}

// Each write of a removal refused in turn (as a full disk or a read-only file refuses it), at
// rest and while a pass over the folder runs: the file keeps the folder and all it held, the
// caller hears why, the folder is watched again, and a later removal takes it all.
TEST(FolderManagement, ARemovalTheLibraryCannotWriteKeepsTheFolderAndAllItHeld)
{
    const std::vector<std::pair<const char*, const char*>> refusals = {
        {"the tracks", "BEFORE DELETE ON tracks"},
        {"a playlist's positions", "BEFORE UPDATE ON playlists_tracks"},
        {"the trash", "BEFORE DELETE ON trashed_tracks"},
        {"the albums", "BEFORE DELETE ON albums"},
        {"the artists", "BEFORE DELETE ON artists"},
        {"the pictures", "BEFORE DELETE ON images"},
        {"the folder's record", "BEFORE DELETE ON watched_folders"},
    };
    for (const bool duringPass : {false, true}) {
        for (const auto& [what, when] : refusals) {
            SCOPED_TRACE(std::string(what) + (duringPass ? ", during a pass" : ", at rest"));
            SyncFixture f;
            makeTaggedFlac(f.root + "/Album/01.flac", {{"TITLE", "One"}, {"ALBUM", "Gone"}, {"ARTIST", "Only Here"}});
            makePicture(f.root + "/Album/cover.jpg", 16, 16, "red");
            // The trashed track's file is there: a pass over the folder keeps its trash row.
            makeTaggedFlac(f.root + "/Album/03.flac", {{"TITLE", "Binned"}, {"ALBUM", "Gone"}});
            const std::string other = f.dir.file("Kept");
            makeTaggedFlac(other + "/02.flac", {{"TITLE", "Two"}, {"ALBUM", "Stays"}, {"ARTIST", "Elsewhere"}});
            ASSERT_EQ(add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
            ASSERT_EQ(add(f.media, other, f.deviceId, "", f.mountPoint), 0);
            f.sync(f.root);
            f.sync(other);
            f.exec("INSERT INTO playlists (playlist_id, title, type) VALUES (1, 'mix', 0)");
            f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 1, 0, track_id FROM tracks "
                   "WHERE title = 'One'");
            f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 1, 1, track_id FROM tracks "
                   "WHERE title = 'Two'");
            f.exec("DELETE FROM tracks WHERE title = 'Binned'");
            f.exec("INSERT INTO trashed_tracks (title, sample_rate, bitdepth, total_time_seconds, location_dev_uuid, "
                   "location_rel_path, file_type) VALUES ('Binned', 44100, 16, 1.0, '" + f.deviceId + "', '"
                   + f.relRoot + "/Album/03.flac', 'flac')");
            const std::string before = removalStateOnDisk(f);
            ASSERT_EQ(before, "folders /Kept,Music\ntracks One,Two\nalbums Gone,Stays\nartists Elsewhere,Only Here\n"
                              "pictures 1\ntrash Binned\nplaylist 0:One,1:Two\n");
            f.exec(std::string("CREATE TRIGGER refused ") + when
                   + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");

            std::vector<std::string> answers;
            const auto done = [&](const std::string& failure) { answers.push_back(failure); };
            if (duringPass) {
                int calls = 0;
                f.media->onSyncStateChanged = [&] {
                    if (++calls == 1) {
                        EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true, done), 3);
                    }
                };
                setModificationTime(f.root + "/Album/01.flac", 2000000000);
                f.sync(f.root);
                f.media->onSyncStateChanged = [] {};
            } else {
                EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true, done), 0);
            }
            f.settle();
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0].empty());
            EXPECT_EQ(removalStateOnDisk(f), before);
            EXPECT_TRUE(f.media->isMonitored(f.deviceId, f.relRoot));

            f.exec("DROP TRIGGER refused");
            answers.clear();
            EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true, done), 0);
            f.settle();
            EXPECT_EQ(answers, std::vector<std::string>{""});
            EXPECT_EQ(removalStateOnDisk(f), "folders /Kept\ntracks Two\nalbums Stays\nartists Elsewhere\npictures "
                                             "0\ntrash \nplaylist 0:Two\n");
            EXPECT_FALSE(f.media->isMonitored(f.deviceId, f.relRoot));
        }
    }
}

// A removal asked while the start's check of the library file has not answered waits for it;
// when another program still holds the file past the bound a write waits for, the removal is
// refused whole and said so, and once the file is free the same removal takes it all.
TEST(FolderManagement, ARemovalDuringTheStartsCheckIsMadeAfterItOrRefusedWhole)
{
    for (const bool heldPastTheBound : {false, true}) {
        SCOPED_TRACE(heldPastTheBound ? "the file held past the bound" : "the file let go with the check");
        SyncFixture f;
        makeTaggedFlac(f.root + "/Album/01.flac", {{"TITLE", "One"}, {"ALBUM", "Gone"}});
        ASSERT_EQ(add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        // The library opened again, as at a start, its check holding every write.
        f.media.reset();
        f.database->close();
        f.database = std::make_unique<Data::LibraryDatabase>(f.libraryPath);
        f.database->registerSqlFunctions();
        f.media = Data::LocalLibraryMediaSync::create(f.database.get(), true);
        std::mutex checkMutex;
        std::string checked;
        f.database->checkFileBeforeFirstWrite([&](const std::string& answer) {
            std::lock_guard lock(checkMutex);
            checked = answer;
        });
        const auto checkAnswered = [&] {
            std::lock_guard lock(checkMutex);
            return !checked.empty();
        };
        // Another program reads the file and keeps its read open.
        Platform::SqliteConnection reader;
        ASSERT_EQ(reader.openReadOnlyForOneThread(f.libraryPath), Platform::SqliteCode::Ok);
        ASSERT_EQ(reader.execIgnoringResult("BEGIN"), Platform::SqliteCode::Ok);
        ASSERT_EQ(reader.execIgnoringResult("SELECT count(*) FROM tracks"), Platform::SqliteCode::Ok);

        std::vector<std::string> answers;
        const auto done = [&](const std::string& failure) { answers.push_back(failure); };
        EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true, done), 0);
        f.database->letStartCheckRun();
        auto& queue = Dispatch::MainQueue::instance();
        // Let go at once, the file is free once the check has read it; held, the removal's
        // write meets its lock until the bound is over.
        if (heldPastTheBound) {
            ASSERT_TRUE(queue.runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
        }
        reader.execIgnoringResult("COMMIT");
        reader.close();
        f.settle();
        EXPECT_TRUE(queue.runUntil(checkAnswered, std::chrono::minutes(1)));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].empty(), !heldPastTheBound) << answers[0];
        EXPECT_EQ(removalStateOnDisk(f), heldPastTheBound
                                             ? "folders Music\ntracks One\nalbums Gone\nartists \npictures 0\ntrash \nplaylist \n"
                                             : "folders \ntracks \nalbums \nartists \npictures 0\ntrash \nplaylist \n");
        if (heldPastTheBound) {
            EXPECT_TRUE(f.media->isMonitored(f.deviceId, f.relRoot));
            answers.clear();
            EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true, done), 0);
            f.settle();
            EXPECT_EQ(answers, std::vector<std::string>{""});
            EXPECT_EQ(removalStateOnDisk(f), "folders \ntracks \nalbums \nartists \npictures 0\ntrash \nplaylist \n");
        }
    }
}

// A folder of a volume without a UUID stored when such a volume was known by the bare name of
// its kind ("tmpfs") is the folder the name and mount point ("tmpfs@/tmp") now name: the
// settings' removal takes it and its tracks, stored under the bare name.
TEST(FolderManagement, AFolderStoredByTheBareNameOfItsVolumesKindIsRemovedWithItsTracks)
{
    SyncFixture f;
    ASSERT_EQ(add(f.media, f.root, "tmpfs", "", f.mountPoint), 0);
    f.settle();
    addRow(f, f.relRoot + "/Album/01.flac", "tmpfs");
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM watched_folders WHERE device_uuid = 'tmpfs'"), 1);
    EXPECT_EQ(remove(f.media, f.root, "tmpfs@" + f.mountPoint, f.mountPoint, true), 0);
    f.settle();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 0);
}

TEST(FolderManagement, RelocationRewritesTheFolderAndItsAlbumOnly)
{
    SyncFixture f;
    const std::string old = f.relRoot + "/Été Old";
    const std::int64_t album = insertAlbum(*f.database, "A");
    f.exec("UPDATE albums SET parent_dev_or_strmid = '" + f.deviceId + "', parent_folder = '" + old + "'");
    addRow(f, old + "/a.flac", f.deviceId);
    addRow(f, old + "/CD1/b.flac", f.deviceId);
    addRow(f, f.relRoot + "/Été Older/c.flac", f.deviceId);
    addRow(f, old + "/d.flac", "another-device");
    f.media->relocateFolderTracks(old, f.relRoot + "/New", f.deviceId, f.mountPoint);
    f.settle();
    EXPECT_EQ(f.text("SELECT group_concat(location_rel_path, '|') FROM (SELECT location_rel_path FROM tracks WHERE "
                     "location_dev_or_strmid = '"
                     + f.deviceId + "' ORDER BY location_rel_path)"),
              f.relRoot + "/New/CD1/b.flac|" + f.relRoot + "/New/a.flac|" + f.relRoot + "/Été Older/c.flac");
    EXPECT_EQ(f.text("SELECT location_rel_path FROM tracks WHERE location_dev_or_strmid = 'another-device'"),
              old + "/d.flac");
    EXPECT_EQ(f.text("SELECT parent_folder FROM albums WHERE album_id = " + std::to_string(album)), f.relRoot + "/New");
}

// The queue while a pass runs: the callback at the start of a pass stands for whatever the
// main thread does meanwhile.
TEST(FolderSyncQueue, RequestsDuringAPass)
{
    struct Case {
        const char* name;
        std::function<void(SyncFixture&, int call)> duringPass;
        std::function<void(SyncFixture&)> check;
    };
    const std::vector<Case> cases = {
        {"a request equal to the running one runs again afterwards",
         [](SyncFixture& f, int call) {
             if (call == 1) {
                 makeTaggedFlac(f.root + "/late.flac", {{"TITLE", "Late"}});
                 f.media->syncFolder(f.root, true, false, f.deviceId, f.mountPoint);
             }
         },
         [](SyncFixture& f) { EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Late'"), 1); }},
        {"a pass that fails does not hold the queue",
         [](SyncFixture& f, int call) {
             if (call == 1) {
                 makeTaggedFlac(f.root + "/late.flac", {{"TITLE", "Late"}});
                 f.media->syncFolder(f.root + "/", true, false, f.deviceId, f.mountPoint);
                 throw std::runtime_error("interface failure");
             }
         },
         [](SyncFixture& f) { EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Late'"), 1); }},
        {"a removal without tracks during the pass keeps the tracks",
         [](SyncFixture& f, int call) {
             if (call == 1) {
                 EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, false), 3);
             }
         },
         [](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 0);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'Early'"), 1);
         }},
        {"a removal with tracks drops the queued requests of the folder",
         [](SyncFixture& f, int call) {
             if (call == 1) {
                 f.media->syncFolder(f.root + "/Sub", true, false, f.deviceId, f.mountPoint);
                 EXPECT_EQ(remove(f.media, f.root, f.deviceId, f.mountPoint, true), 3);
             }
         },
         [](SyncFixture& f) {
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 0);
             EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        makeTaggedFlac(f.root + "/Sub/early.flac", {{"TITLE", "Early"}});
        ASSERT_EQ(add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
        int calls = 0;
        f.media->onSyncStateChanged = [&] { c.duringPass(f, ++calls); };
        fs::remove(f.root + "/Sub/early.flac");
        makeTaggedFlac(f.root + "/Sub/early.flac", {{"TITLE", "Early"}});
        setModificationTime(f.root + "/Sub/early.flac", 2000000000);
        f.sync(f.root);
        f.media->onSyncStateChanged = [] {};
        c.check(f);
    }
}

TEST(FolderSyncQueue, NothingIsRemovedFromAFolderNotOnItsRecordedVolume)
{
    SyncFixture f;
    // The rows say the folder lies on a volume that is not the one mounted there now, as an
    // unmounted disk leaves its empty mount directory on the system volume.
    addRow(f, f.relRoot + "/gone.flac", "unmounted-volume");
    f.media->syncFolder(f.root, true, false, "unmounted-volume", f.mountPoint);
    f.settle();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    // On its own volume the same scan removes the row.
    addRow(f, f.relRoot + "/gone2.flac", f.deviceId);
    f.sync(f.root);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE location_dev_or_strmid = '" + f.deviceId + "'"), 0);
}

// The queue going idle reaches the main thread: something is posted to it once isIdle()
// holds, so a wait there for the queue wakes then, not at its own next look. The main queue's
// driver hears every post, from the thread that posts it.
TEST(FolderSyncQueue, GoingIdleWakesTheMainThread)
{
    struct Wakes : Dispatch::MainQueue::Driver {
        std::shared_ptr<Data::LocalLibraryMediaSync> media;
        std::atomic<bool> idleWhenPosted{false};
        void wakeUp() override
        {
            if (media->isIdle())
                idleWhenPosted = true;
        }
    };
    // Made first and so ended last: a post on another thread may still be calling it.
    Wakes wakes;
    SyncFixture f;
    makeTaggedFlac(f.root + "/one.flac", {{"TITLE", "One"}});
    auto& queue = Dispatch::MainQueue::instance();
    wakes.media = f.media;
    queue.setDriver(&wakes);
    f.media->syncFolder(f.root, true, false, f.deviceId, f.mountPoint);
    const bool woken = queue.runUntil([&] { return wakes.idleWhenPosted.load(); }, std::chrono::seconds(30));
    queue.setDriver(nullptr);
    EXPECT_TRUE(woken) << "nothing reached the main thread once the queue was idle";
    EXPECT_TRUE(f.media->isIdle());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE title = 'One'"), 1);
}

// The administrator's list of synchronised folders: only the listed rows are watched, and
// a listed folder without a row gets one, in the list's order.
TEST(FolderManagement, TheAdministratorsListMakesTheWatchedFolders)
{
    SyncFixture f;
    for (const char* below : {"/Kept", "/Unlisted", "/New A", "/New B"})
        fs::create_directories(f.root + below);
    ASSERT_EQ(add(f.media, f.root + "/Unlisted", f.deviceId, "", f.mountPoint), 0);
    ASSERT_EQ(add(f.media, f.root + "/Kept", f.deviceId, "", f.mountPoint), 0);
    f.settle();

    struct AdminList {
        explicit AdminList(std::vector<std::string> paths) { Controller::syncedLibraryPaths = std::move(paths); }
        ~AdminList() { Controller::syncedLibraryPaths.clear(); }
    } admin({f.root + "/New B", f.root + "/Kept", f.root + "/New A"});
    EXPECT_EQ(watchedList(f), "/Kept,/New B,/New A");
    // The new rows are stored, with the volume's identity and a bookmark of each folder.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 4);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders WHERE device_uuid = '" + f.deviceId
                      + "' AND location_bookmark IS NOT NULL AND relative_path IN ('" + f.relRoot + "/New A', '"
                      + f.relRoot + "/New B')"),
              2);
    // Loading again finds them, in the table's order, instead of adding more.
    EXPECT_EQ(watchedList(f), "/Kept,/New A,/New B");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), 4);
}

}  // namespace
}  // namespace TestFile_library_sync_FolderManagementTest
}  // namespace Corvelane::Testing
