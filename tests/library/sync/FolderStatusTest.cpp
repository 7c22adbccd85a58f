// SPDX-License-Identifier: GPL-3.0-or-later
// The folder status list of the settings page: where each watched folder's volume is now,
// whether it can be reached on its recorded volume, and the mount points it refreshes.

#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "tests/library/sync/SyncFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_library_sync_FolderStatusTest {
namespace {

namespace fs = std::filesystem;

// A folder that stands for a volume's mount point; `replaced` makes its bookmark stale the
// way an unmounted volume's bare mount directory does (same path, another directory).
std::string mountPointBookmark(const std::string& path, bool replaced)
{
    fs::create_directories(path);
    auto bookmark = Util::bookmarkForPath(path);
    if (replaced) {
        // Kept aside, so the new directory cannot take the old one's inode.
        fs::rename(path, path + "-before");
        fs::create_directories(path);
    }
    return bookmark;
}

TEST(FolderStatus, OneEntryPerFolderAndOnlyTheRecordedVolumeIsRefreshed)
{
    SyncFixture f;
    const auto volume = Util::volumeInfoForPath(f.root);
    ASSERT_TRUE(volume);
    // Without a UUID the identifier is the mounted-from name, with the mount point where that
    // is only the name of its kind (a tmpfs /tmp).
    const std::string identifier = Util::volumeIdentifier(*volume);
    const bool volumeHasUuid = identifier != volume->source && !Util::isSameVolumeIdentifier(identifier, volume->source);

    struct Case {
        const char* why;
        std::string rel;
        std::string deviceUuid;
        std::string devicePath;
        std::string storedMountPoint;
        std::string bookmark;
        std::string resolvedMountPoint;  // expected entry mount point
        bool unavailable;
        bool saved;  // the row's mount point became the resolved one
    };
    const std::string moved = f.dir.file("moved-volume");
    const std::string bare = f.dir.file("bare-mount-dir");
    const std::string share = f.dir.file("share-again");
    const std::string system = f.dir.file("on-system-volume");
    const std::string hidden = f.dir.file("other-folder-of-the-volume");
    // Below the fixture's folder: the volume's mount point may be the system's root.
    const std::string here = f.relRoot + "/a-here";
    std::vector<Case> cases = {
        {"mount point where it was: available, nothing to refresh", here, f.deviceId, volume->source,
         f.mountPoint, Util::bookmarkForPath(f.mountPoint), f.mountPoint, false, false},
        {"bookmark that leads nowhere: the stored mount point, unavailable", "b-away", "away-uuid", "/dev/sdz1",
         "/mnt/away", "", "/mnt/away", true, false},
        {"same volume mounted elsewhere: the new mount point is saved", "c-moved", f.deviceId, volume->source,
         "/old/place", mountPointBookmark(moved, false), moved, false, true},
        {"a disk recorded by UUID whose bare mount directory sits on another volume", "d-bare",
         "3f1c9b2e-5a47-4c0e-9d61-2b8e7f4a1c55", "/dev/sdz9", bare, mountPointBookmark(bare, true), bare, true, false},
        {"a share (no UUID) found under another mounted-from name", "e-share", "//host/share", "//host/share",
         "/old/share", mountPointBookmark(share, false), share, volumeHasUuid, !volumeHasUuid},
        {"recorded on a separate volume, now resolving on the system volume", "f-system", f.deviceId,
         volume->source, "/mnt/Music", mountPointBookmark(system, false), system, true, false},
        {"the volume found at a mount point that does not show the folder: the stored one, unavailable",
         "g-hidden", f.deviceId, volume->source, "/old/hidden", mountPointBookmark(hidden, false), "/old/hidden", true,
         false},
    };
    // Each folder is there below the mount point it resolves to, but the hidden one and the one
    // whose volume is away.
    for (const auto& c : cases)
        if (c.rel != "g-hidden" && !c.bookmark.empty())
            fs::create_directories(Data::WatchedFolders::joinPath(c.resolvedMountPoint, c.rel));
    for (const auto& c : cases) {
        Data::WatchedFolder row;
        row.database = f.database.get();
        row.device_uuid = c.deviceUuid;
        row.device_path = c.devicePath;
        row.mount_point = c.storedMountPoint;
        row.relative_path = c.rel;
        row.mount_point_bookmark = c.bookmark;
        row.location_bookmark = Util::bookmarkForPath(f.root);
        row.last_sync = 1700000000;
        ASSERT_TRUE(row.save()) << c.why;
    }
    f.media->foldersBeingRemoved.emplace_back(f.deviceId, here);

    const auto entries = Data::SynchronizedFolders::resolveBookmarks(f.media);
    f.media->foldersBeingRemoved.clear();
    ASSERT_EQ(entries.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.relativePath == c.rel; });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->mountPoint, c.resolvedMountPoint);
        EXPECT_EQ(it->path, Data::WatchedFolders::joinPath(c.resolvedMountPoint, c.rel));
        EXPECT_EQ(it->unavailable, c.unavailable);
        EXPECT_EQ(it->beingRemoved, c.rel == here);
        EXPECT_EQ(it->deviceUuid, c.deviceUuid);
        EXPECT_EQ(it->devicePath, c.devicePath);
        EXPECT_EQ(it->lastSync, std::optional<std::int64_t>(1700000000));
        EXPECT_FALSE(it->auxiliaryFlag);
        EXPECT_FALSE(it->monitored);
        Data::WatchedFolder stored;
        stored.database = f.database.get();
        ASSERT_TRUE(stored.find(c.deviceUuid, c.rel));
        EXPECT_EQ(stored.mount_point, c.saved ? c.resolvedMountPoint : c.storedMountPoint);
        EXPECT_EQ(it->mountPointBookmark, stored.mount_point_bookmark);
    }
    // The table's order: by device, then relative path.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1].deviceUuid, entries[i].deviceUuid);
}

TEST(FolderStatus, AStartedFolderIsMonitored)
{
    SyncFixture f;
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, f.deviceId, f.mountPoint), 0);
    const auto entries = Data::SynchronizedFolders::resolveBookmarks(f.media);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].monitored);
    EXPECT_FALSE(entries[0].unavailable);
    EXPECT_EQ(entries[0].path, f.root);
    EXPECT_FALSE(entries[0].lastSync);
    f.media->stopObservers();
}

}  // namespace
}  // namespace TestFile_library_sync_FolderStatusTest
}  // namespace Corvelane::Testing
