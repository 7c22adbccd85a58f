// SPDX-License-Identifier: GPL-3.0-or-later
// Volumes coming and going, in a private mount namespace: the test program runs itself
// again under `unshare -m` and the inner run mounts a loop ext4 image of a known UUID and
// a tmpfs that stands for a network share; two tmpfs volumes side by side keep their tracks
// apart; a watched folder found under a mount of something else at a start is offline.

#include "library/albums/AlbumQueries.h"
#include "library/playlistfiles/PlaylistBackup.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/tracks/TrackSourceInfo.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "platform/dispatch/Dispatch.h"
#include "foundation/volumes/Volumes.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PrivateAvahi.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_VolumeNamespaceTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* innerMarker = "CVL_MOUNT_NAMESPACE_RUN";

bool waitFor(SyncFixture& f, const std::function<bool()>& condition)
{
    return Dispatch::MainQueue::instance().runUntil([&] { return f.media->isIdle() && condition(); },
                                                    std::chrono::seconds(60));
}

TEST(VolumeNamespace, RunsInAPrivateMountNamespace)
{
    if (std::getenv(innerMarker))
        GTEST_SKIP() << "inner run";
    const auto run = runSelfInNamespace("-m --propagation private", innerMarker, "VolumeNamespace.Inner*");
    if (!run.permitted)
        GTEST_SKIP() << "mount namespaces are not permitted here";
    const int status = run.status;
    const std::string& output = run.output;
    if (output.find("[  SKIPPED ]") != std::string::npos && output.find("[  PASSED  ] 0") != std::string::npos)
        GTEST_SKIP() << "loop devices are not available here";
    EXPECT_EQ(status, 0) << output;
}

TEST(VolumeNamespace, InnerMountUnmountRemount)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    // libdbus reads the system bus address once per process: a browser here would pin the
    // real bus before the share test below points it at its private one.
    f.media->browseShares = false;
    const std::string uuid = "3f1c9b2e-5a47-4c0e-9d61-2b8e7f4a1c55";
    const std::string image = f.dir.file("disk.img");
    const std::string first = f.dir.file("mnt-first");
    const std::string second = f.dir.file("mnt-second");
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_EQ(runCommand("truncate -s 16M " + shellQuote(image) + " && mkfs.ext4 -q -F -U " + uuid + " "
                         + shellQuote(image)),
              0);
    if (runCommand("mount -o loop " + shellQuote(image) + " " + shellQuote(first) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "no loop device";
    makeTaggedFlac(first + "/Album/01.flac", {{"TITLE", "On disk"}});
    ASSERT_EQ(Util::volumeUuidForPath(first, false), uuid);

    // The whole volume is watched: its empty mount directory must never look like an empty disk.
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, first, uuid, image, first), 0);
    f.media->syncFolder(first, true, false, uuid, first);
    f.settle();
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    // Whoever follows volumes by mount point (the iTunes tracks) hears of each mount.
    std::mutex toldMutex;
    std::vector<std::pair<std::string, std::string>> told;
    f.media->onVolumeMounted = [&](const std::string& mountPoint, const std::string& volumeId) {
        std::lock_guard lock(toldMutex);
        told.emplace_back(mountPoint, volumeId);
    };
    const auto wasTold = [&](const std::string& mountPoint, const std::string& volumeId) {
        std::lock_guard lock(toldMutex);
        return std::count(told.begin(), told.end(), std::make_pair(mountPoint, volumeId)) == 1;
    };
    f.media->startObservers();
    f.settle();
    EXPECT_TRUE(f.media->availableDeviceIds().count(uuid));
    EXPECT_TRUE(waitFor(f, [&] { return wasTold(first, uuid); })) << "the volumes mounted at the start";

    ASSERT_EQ(runCommand("umount " + shellQuote(first)), 0);
    EXPECT_TRUE(waitFor(f, [&] { return !f.media->availableDeviceIds().count(uuid); }));
    EXPECT_FALSE(f.media->isMonitored(uuid, ""));
    f.media->syncFolder(first, true, false, uuid, first);
    f.settle();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1) << "an unmounted volume's tracks stay";

    ASSERT_EQ(runCommand("mount -o loop " + shellQuote(image) + " " + shellQuote(second)), 0);
    EXPECT_TRUE(waitFor(f, [&] { return f.media->isMonitored(uuid, ""); }));
    EXPECT_EQ(f.text("SELECT mount_point FROM watched_folders"), second);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);

    // The disk re-made with another UUID and the same tree, mounted where the old one was:
    // once confirmed, the folder and its tracks move to it and it is scanned again.
    const std::string newUuid = "9b0d6a71-2c3e-4f58-8a19-d47e05c3b6f2";
    const std::string copy = f.dir.file("copy");
    ASSERT_EQ(runCommand("cp -a " + shellQuote(second) + " " + shellQuote(copy)), 0);
    ASSERT_EQ(runCommand("umount " + shellQuote(second)), 0);
    EXPECT_TRUE(waitFor(f, [&] { return !f.media->isMonitored(uuid, ""); }));
    std::vector<std::string> asked;
    f.media->confirmDiskChange = [&](const std::string& folder, std::function<void(bool)> answer) {
        asked.push_back(folder);
        answer(true);
    };
    ASSERT_EQ(runCommand("mkfs.ext4 -q -F -U " + newUuid + " " + shellQuote(image) + " && mount -o loop "
                         + shellQuote(image) + " " + shellQuote(second) + " && cp -a " + shellQuote(copy) + "/. "
                         + shellQuote(second) + "/"),
              0);
    EXPECT_TRUE(waitFor(f, [&] { return f.media->isMonitored(newUuid, ""); }));
    EXPECT_TRUE(waitFor(f, [&] { return wasTold(second, newUuid); })) << "a volume mounted later";
    EXPECT_EQ(asked, std::vector<std::string>{second});
    EXPECT_EQ(f.text("SELECT device_uuid FROM watched_folders"), newUuid);
    EXPECT_EQ(f.text("SELECT group_concat(DISTINCT location_dev_or_strmid) FROM tracks"), newUuid);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);

    // A share without UUID is known by its source.
    const std::string share = f.dir.file("share");
    fs::create_directories(share);
    ASSERT_EQ(runCommand("mount -t tmpfs //host/share " + shellQuote(share)), 0);
    EXPECT_EQ(Util::volumeUuidForPath(share, false), "//host/share");
    makeTaggedFlac(share + "/Shared/01.flac", {{"TITLE", "Shared"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, share + "/Shared", "//host/share", "//host/share", share), 0);
    f.media->syncFolder(share + "/Shared", true, false, "//host/share", share);
    f.settle();
    EXPECT_EQ(f.text("SELECT location_dev_or_strmid FROM tracks WHERE title = 'Shared'"), "//host/share");
    f.media->stopObservers();
    runCommand("umount " + shellQuote(share) + "; umount " + shellQuote(second));
}

// A disk whose file system has no UUID (no udev link, nothing for the probe either), as in
// many virtual machines and containers: it is known by its mount source, and a folder added
// on it while the program runs has playable albums at once, while the disk stays mounted.
TEST(VolumeNamespace, InnerVolumeWithoutUuidIsPlayableWhileMounted)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    SyncFixture f;
    f.media->eventLatency = std::chrono::milliseconds(100);
    f.media->browseShares = false;
    const std::string image = f.dir.file("plain.img");
    const std::string mountPoint = f.dir.file("plain");
    fs::create_directories(mountPoint);
    ASSERT_EQ(runCommand("truncate -s 16M " + shellQuote(image) + " && mkfs.ext4 -q -F -U clear " + shellQuote(image)),
              0);
    std::string loop;
    if (runCommand("losetup --find --show " + shellQuote(image) + " 2>/dev/null", &loop) != 0 || loop.empty())
        GTEST_SKIP() << "no loop device";
    while (!loop.empty() && loop.back() == '\n') loop.pop_back();
    struct Detach {
        std::string device;
        ~Detach() { runCommand("losetup -d " + shellQuote(device) + " 2>/dev/null"); }
    } detach{loop};
    ASSERT_EQ(runCommand("mount " + shellQuote(loop) + " " + shellQuote(mountPoint)), 0);
    makeTaggedFlac(mountPoint + "/Music/Album/01.flac", {{"TITLE", "Plain"}, {"ALBUM", "Plain disk"}});
    f.media->startObservers();
    f.settle();

    const auto volume = Util::volumeInfoForPath(mountPoint);
    ASSERT_TRUE(volume);
    const std::string id = Util::volumeIdentifier(*volume);
    ASSERT_EQ(id, loop) << "the volume must have no UUID";
    ASSERT_EQ(Util::volumeUuidForPath(mountPoint + "/Music", false), id);

    const std::string folder = mountPoint + "/Music";
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, folder, id, loop, mountPoint), 0);
    f.media->syncFolder(folder, true, false, id, mountPoint);
    f.settle();
    ASSERT_EQ(f.text("SELECT group_concat(DISTINCT parent_dev_or_strmid) FROM albums WHERE source = 0"), id);
    ASSERT_EQ(f.text("SELECT group_concat(DISTINCT location_dev_or_strmid) FROM tracks"), id);

    const auto tilePlayable = [&] {
        std::vector<Controller::VignetteItem> items;
        Data::queryFolderAlbums(id, "Music", true, std::nullopt, 0, *f.database, f.media->availableDeviceIds(), items);
        EXPECT_EQ(items.size(), 1u);
        return items.size() == 1 && items[0].playable;
    };
    EXPECT_TRUE(f.media->availableDeviceIds().count(id));
    EXPECT_TRUE(tilePlayable());

    ASSERT_EQ(runCommand("umount " + shellQuote(mountPoint)), 0);
    EXPECT_TRUE(waitFor(f, [&] { return !f.media->availableDeviceIds().count(id); }));
    EXPECT_FALSE(tilePlayable());

    ASSERT_EQ(runCommand("mount " + shellQuote(loop) + " " + shellQuote(mountPoint)), 0);
    EXPECT_TRUE(waitFor(f, [&] { return f.media->availableDeviceIds().count(id) == 1; }));
    EXPECT_TRUE(tilePlayable());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    f.media->stopObservers();
    runCommand("umount " + shellQuote(mountPoint));
}

TEST(VolumeNamespace, InnerShareMountedAndItsHostAnnounced)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    PrivateAvahi avahi;
    if (!avahi.running())
        GTEST_SKIP() << avahi.why();
    SyncFixture f;
    const std::string source = "//guest@Music%20NAS._smb._tcp.local/Share";
    const std::string key = Data::LocalLibraryMediaSync::shareKey("Music NAS");
    const std::string share = f.dir.file("share");
    fs::create_directories(share);
    ASSERT_EQ(runCommand("mount -t tmpfs " + shellQuote(source) + " " + shellQuote(share)), 0);
    ASSERT_EQ(Util::volumeUuidForPath(share, false), source);
    makeTaggedFlac(share + "/Music/01.flac", {{"TITLE", "Shared"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, share + "/Music", source, source, share), 0);
    f.media->syncFolder(share + "/Music", true, true, source, share);
    f.settle();
    f.media->startObservers();
    f.settle();
    EXPECT_TRUE(f.media->availableDeviceIds().count(source));
    EXPECT_TRUE(f.media->isMonitored(source, "Music"));

    {
        PeerAnnouncement nas("Music NAS", "_smb._tcp", 445);
        ASSERT_TRUE(nas.started());
        EXPECT_TRUE(waitFor(f, [&] { return f.media->availableDeviceIds().count(key) == 1; }));
        // The share goes while its host is still announced: the folder stops, the key stays.
        ASSERT_EQ(runCommand("umount " + shellQuote(share)), 0);
        EXPECT_TRUE(waitFor(f, [&] { return !f.media->availableDeviceIds().count(source); }));
        EXPECT_FALSE(f.media->isMonitored(source, "Music"));
        EXPECT_TRUE(f.media->availableDeviceIds().count(key));
    }
    EXPECT_TRUE(waitFor(f, [&] { return f.media->availableDeviceIds().count(key) == 0; }));

    // Mounted again: the folder starts again, and its tracks were never deleted.
    ASSERT_EQ(runCommand("mount -t tmpfs " + shellQuote(source) + " " + shellQuote(share)), 0);
    makeTaggedFlac(share + "/Music/01.flac", {{"TITLE", "Shared"}});
    EXPECT_TRUE(waitFor(f, [&] { return f.media->isMonitored(source, "Music"); }));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks WHERE location_dev_or_strmid = '" + source + "'"), 1);
    f.media->stopObservers();
    runCommand("umount " + shellQuote(share));
}

// A watched folder whose disk is attached but not mounted: its file system is mounted on
// request, once per volume; the mount watcher then starts the folder.
TEST(VolumeNamespace, AFolderWhoseDiskIsNotMountedIsMountedOnRequest)
{
    SyncFixture f;
    f.media->browseShares = false;
    const std::string absent = "CAFE-0001";
    for (const char* name : {"/Away A", "/Away B"}) {
        fs::create_directories(f.root + name);
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root + name, absent, "", f.mountPoint), 0);
    }
    std::mutex asked;
    std::vector<std::string> volumes;
    f.media->mountOnRequest = [&](const std::string& volumeId) {
        std::lock_guard lock(asked);
        volumes.push_back(volumeId);
        return false;
    };
    f.media->startObservers();
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            std::lock_guard lock(asked);
            return !volumes.empty();
        },
        std::chrono::seconds(60)));
    f.media->stopObservers();
    f.settle();
    std::lock_guard lock(asked);
    EXPECT_EQ(volumes, std::vector<std::string>{absent});
}

// Every tmpfs has the source "tmpfs": two of them (a tmpfs /tmp beside /run) are two volumes
// all the same. Files at the same place of each are found on their own volume once the
// library is opened again, by a playlist's import and by a playlist backup restored there.
TEST(VolumeNamespace, InnerTwoTmpfsVolumesKeepTheirTracksApart)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    TempDir dir;
    const std::string libraryPath = dir.file("library.sqlite");
    std::vector<std::string> paths;
    for (const char* volume : {"one", "two"}) {
        const std::string mountPoint = dir.file(volume);
        fs::create_directories(mountPoint);
        ASSERT_EQ(runCommand("mount -t tmpfs tmpfs " + shellQuote(mountPoint)), 0);
        fs::create_directories(mountPoint + "/Music");
        paths.push_back(mountPoint + "/Music/01.flac");
        std::ofstream(paths.back()) << "audio of " << volume;
    }
    std::vector<std::int64_t> ids;
    {
        auto db = makeNewLibrary(libraryPath);
        for (const std::string& path : paths) {
            Data::TrackSourceInfo info;
            info.location = "file://" + path;
            info.title = path;
            Data::Track track = Data::Track::createFileTrack(info);
            ASSERT_TRUE(track.save(db.get()));
            ids.push_back(*track.track_id);
        }
        EXPECT_NE(queryText(*db, "SELECT location_dev_or_strmid FROM tracks WHERE track_id = " + std::to_string(ids[0])),
                  queryText(*db, "SELECT location_dev_or_strmid FROM tracks WHERE track_id = " + std::to_string(ids[1])));
    }
    // The library as the next start opens it.
    auto db = std::make_unique<Data::LibraryDatabase>(libraryPath);
    db->registerSqlFunctions();
    db->ensureSqlFunctions();

    // A playlist naming the second volume's file first.
    std::vector<Data::PlaylistItem> items(2);
    items[0].localPath = paths[1];
    items[1].localPath = paths[0];
    std::vector<std::int64_t> found;
    std::vector<Data::PlaylistItem> missing;
    Data::resolvePlaylistItems(found, items, missing, *db, nullptr, nullptr, [](std::uint64_t, std::uint64_t, std::uint64_t) {});
    EXPECT_EQ(found, (std::vector<std::int64_t>{ids[1], ids[0]}));
    EXPECT_TRUE(missing.empty());

    // A backup of that playlist, restored.
    Data::BackupPlaylist playlist;
    playlist.title = "Backed up";
    playlist.entries.emplace();
    playlist.entries->emplace_back(0, Data::Track::loadById(db.get(), ids[1], true));
    playlist.entries->emplace_back(1, Data::Track::loadById(db.get(), ids[0], true));
    Data::PlaylistBackup backup(*db, nullptr);
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    backup.toJson(playlist, writer);
    rapidjson::Document document;
    document.Parse(buffer.GetString());
    const auto [playlists, entries] = Data::PlaylistBackup::countEntries(document);
    std::uint64_t playlistsDone = 0, tracksDone = 0;
    backup.importJson(document, std::nullopt, playlists, playlistsDone, entries, tracksDone, missing, nullptr,
                      [](int, auto, auto, auto, auto, auto) {});
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(queryText(*db, "SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM playlists_tracks WHERE "
                             "playlist_id = (SELECT playlist_id FROM playlists WHERE title = 'Backed up') ORDER BY position)"),
              std::to_string(ids[1]) + "," + std::to_string(ids[0]));
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks"), 2) << "no file was imported again";

    // A row stored when the volume was known by the bare name of its kind is still its file's.
    execSql(*db, "UPDATE tracks SET location_dev_or_strmid = 'tmpfs' WHERE track_id = " + std::to_string(ids[0]));
    std::vector<Data::PlaylistItem> older(1);
    older[0].localPath = paths[0];
    found.clear();
    missing.clear();
    Data::resolvePlaylistItems(found, older, missing, *db, nullptr, nullptr, [](std::uint64_t, std::uint64_t, std::uint64_t) {});
    EXPECT_EQ(found, std::vector<std::int64_t>{ids[0]});
    db.reset();
    runCommand("umount " + shellQuote(dir.file("one")) + "; umount " + shellQuote(dir.file("two")));
}

// A container's or a user's `mount --bind /empty ~/Music` (another folder of the same disk)
// or a tmpfs over a watched folder: at the next start the folder is offline, as one of an
// unmounted disk is. Its tracks stay, so do the playlist rows that hold them, and the folder
// is said unavailable.
TEST(VolumeNamespace, InnerAMountOverAWatchedFolderLeavesItOfflineAtTheNextStart)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    struct Case {
        const char* behaviour;
        const char* mount;  // the command, with the folder to mount over appended
    };
    const std::vector<Case> cases = {
        {"another folder of the same disk bound over it", "mount --bind EMPTY"},
        {"a tmpfs over it", "mount -t tmpfs tmpfs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SyncFixture f;
        f.media->browseShares = false;
        makeTaggedFlac(f.root + "/Album/01.flac", {{"TITLE", "One"}});
        makeTaggedFlac(f.root + "/Album/02.flac", {{"TITLE", "Two"}});
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, "", f.mountPoint), 0);
        f.sync(f.root);
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
        f.exec("INSERT INTO playlists (playlist_id, title, type) VALUES (1, 'Held', 0)");
        f.exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT 1, track_id - 1, track_id FROM tracks");
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM playlists_tracks"), 2);
        f.media->stopObservers();
        f.media.reset();

        const std::string empty = f.dir.file("empty");
        fs::create_directories(empty);
        std::string command = c.mount;
        if (const auto at = command.find("EMPTY"); at != std::string::npos) command.replace(at, 5, shellQuote(empty));
        ASSERT_EQ(runCommand(command + " " + shellQuote(f.root)), 0);

        // The next start, which rescans its folders.
        f.media = Data::LocalLibraryMediaSync::create(f.database.get(), true);
        f.media->browseShares = false;
        f.media->startObservers();
        f.settle();
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM playlists_tracks WHERE playlist_id = 1"), 2);
        const auto folders = Data::SynchronizedFolders::resolveBookmarks(f.media);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(folders.front().unavailable);
        f.media->stopObservers();
        runCommand("umount " + shellQuote(f.root));
    }
}

// A disk's UUID that an older edition stored in upper case (FAT and NTFS volumes are named
// so) and the system gives in lower case now, or the other way round: a rescan under the
// spelling read now finds the rows kept under the other, imports nothing a second time, and
// takes out the track of a file gone from the disk; so does one of the folder added again.
TEST(VolumeNamespace, InnerAUuidKeptInAnotherCaseKeepsItsRowsThroughARescan)
{
    if (!std::getenv(innerMarker))
        GTEST_SKIP() << "runs only inside the private mount namespace";
    const std::string lower = "5d2e8c41-7b0a-4e39-a6f2-c18b93d4e07a";
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    struct Case {
        const char* name;
        std::string stored;
        std::string readNow;
        bool addedAgain;
    };
    for (const Case& c : {Case{"kept upper, read lower", upper, lower, false},
                          Case{"kept lower, read upper", lower, upper, false},
                          Case{"kept upper, added again as read lower", upper, lower, true}}) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        f.media->browseShares = false;
        const std::string image = f.dir.file("disk.img");
        const std::string disk = f.dir.file("disk");
        fs::create_directories(disk);
        ASSERT_EQ(runCommand("truncate -s 16M " + shellQuote(image) + " && mkfs.ext4 -q -F -U " + lower + " "
                             + shellQuote(image)),
                  0);
        if (runCommand("mount -o loop " + shellQuote(image) + " " + shellQuote(disk) + " 2>/dev/null") != 0)
            GTEST_SKIP() << "no loop device";
        for (const char* name : {"01", "02", "03"})
            makeTaggedFlac(disk + "/Album/" + name + ".flac", {{"TITLE", name}, {"ALBUM", "Kept"}});
        ASSERT_EQ(Util::volumeUuidForPath(disk, false), lower);
        ASSERT_EQ(Data::SynchronizedFolders::add(f.media, disk, lower, image, disk), 0);
        f.media->syncFolder(disk, true, false, lower, disk);
        f.settle();
        ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 3);
        // The library as the other spelling left it.
        f.exec("UPDATE tracks SET location_dev_or_strmid = '" + c.stored + "'");
        f.exec("UPDATE albums SET parent_dev_or_strmid = '" + c.stored + "' WHERE source = 0");
        f.exec("UPDATE watched_folders SET device_uuid = '" + c.stored + "'");

        fs::remove(disk + "/Album/02.flac");
        if (c.addedAgain) {
            ASSERT_EQ(Data::SynchronizedFolders::add(f.media, disk, c.readNow, image, disk), 0);
        }
        f.media->syncFolder(disk, true, false, c.readNow, disk);
        f.settle();
        EXPECT_EQ(f.text("SELECT group_concat(title || ' ' || location_dev_or_strmid, ', ') FROM "
                         "(SELECT title, location_dev_or_strmid FROM tracks ORDER BY title)"),
                  "01 " + c.stored + ", 03 " + c.stored);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM albums WHERE source = 0"), 1);
        runCommand("umount " + shellQuote(disk));
    }
}

}  // namespace
}  // namespace TestFile_library_sync_VolumeNamespaceTest
}  // namespace Corvelane::Testing
