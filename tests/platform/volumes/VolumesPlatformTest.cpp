// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/volumes/BlockDevice.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeError.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace TestFile_platform_volumes_VolumesPlatformTest {

using namespace Corvelane::Platform;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::TempDir;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// A mountinfo file with an escaped blank, a network share, nested and stacked mounts.
TEST(MountTable, FindsTheMountHoldingAPath)
{
    TempDir dir;
    writeText(dir.file("mountinfo"),
              "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "40 27 8:17 / /media/me/My\\040Disk rw - vfat /dev/sdb1 rw\n"
              "41 27 0:50 / /mnt/share rw - nfs4 server:/export/music rw\n"
              "42 41 0:51 / /mnt/share/inner rw - tmpfs tmpfs rw\n"
              "43 27 8:33 / /mnt/stack rw - ext4 /dev/sdc1 rw\n"
              "44 27 8:49 / /mnt/stack rw - ext4 /dev/sdd1 rw\n"
              "45 27 254:0 /srv/data /data rw - ext4 /dev/vda rw\n");
    const auto table = MountTable::read(dir.file("mountinfo"));
    ASSERT_EQ(table.entries().size(), 7u);
    EXPECT_EQ(table.entries()[1].mountPoint, "/media/me/My Disk");
    EXPECT_EQ(table.entries()[1].device, makedev(8, 17));
    EXPECT_EQ(table.entries()[6].root, "/srv/data");

    struct Case {
        const char* path;
        const char* mountPoint;
        const char* source;
    };
    const std::vector<Case> cases{
        {"/", "/", "/dev/vda"},
        {"/home/me/a.flac", "/", "/dev/vda"},
        {"/media/me/My Disk/x/y.flac", "/media/me/My Disk", "/dev/sdb1"},
        {"/media/me/My Disk", "/media/me/My Disk", "/dev/sdb1"},
        {"/media/me/My Disk2/x", "/", "/dev/vda"},  // a longer name is not inside
        {"/mnt/share/a", "/mnt/share", "server:/export/music"},
        {"/mnt/share/inner/a", "/mnt/share/inner", "tmpfs"},
        {"/mnt/stack/a", "/mnt/stack", "/dev/sdd1"},  // the later mount hides the earlier
        {"/data/x", "/data", "/dev/vda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* entry = table.entryForPath(c.path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mountPoint, c.mountPoint);
        EXPECT_EQ(entry->source, c.source);
    }
    EXPECT_EQ(table.entryForPath("relative/path"), nullptr);
}

// A chroot's root that is no mount point is not listed: it becomes a mount of its own device,
// named as a listed mount of that device is, and the paths below no listed mount are on it.
TEST(MountTable, AnUnlistedRootIsAddedAsAMountOfItsDevice)
{
    TempDir dir;
    struct Case {
        const char* behaviour;
        const char* mountinfo;
        dev_t rootDevice;
        const char* source;  // of the mount holding /music afterwards
        std::size_t entries;
    };
    const std::vector<Case> cases{
        {"binds of the root's file system name it", "72 52 254:0 /usr /usr rw - ext4 /dev/vda rw\n"
                                                    "78 52 0:9 / /dev rw - devtmpfs devtmpfs rw\n",
         makedev(254, 0), "/dev/vda", 3},
        {"without one it is the root file system", "78 52 0:9 / /dev rw - devtmpfs devtmpfs rw\n", makedev(254, 0),
         "rootfs", 2},
        {"a listed root stays as it is", "27 1 254:0 / / rw - ext4 /dev/vda rw\n", makedev(8, 1), "/dev/vda", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        writeText(dir.file("mountinfo"), c.mountinfo);
        auto table = MountTable::read(dir.file("mountinfo"));
        table.addUnlistedRoot(c.rootDevice);
        EXPECT_EQ(table.entries().size(), c.entries);
        const auto* entry = table.entryForPath("/music/a.flac");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mountPoint, "/");
        EXPECT_EQ(entry->source, c.source);
        EXPECT_EQ(table.entryForPath("/usr/bin")->mountPoint, c.entries == 3 ? "/usr" : "/");
    }
}

TEST(MountTable, UnreadableFileIsAnError)
{
    try {
        MountTable::read("/nonexistent/mountinfo");
        FAIL() << "read a missing file";
    } catch (const VolumeError& e) {
        EXPECT_NE(e.code(), 0);
    }
}

// The live table agrees with findmnt about the mount holding the working folder.
TEST(MountTable, AgreesWithFindmnt)
{
    TempDir dir;
    std::string expected;
    ASSERT_EQ(runCommand("command -v findmnt >/dev/null"), 0) << "findmnt (util-linux) missing";
    auto table = MountTable::read();
    if (runCommand("findmnt -no TARGET --target '" + dir.path().string() + "'", &expected) != 0) {
        // Under a root that no mount lists (a chroot), findmnt places nothing: the table
        // takes the root as a mount of its own device.
        struct stat root {};
        ASSERT_EQ(::stat("/", &root), 0);
        table.addUnlistedRoot(root.st_dev);
        expected = "/";
    }
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    const auto* entry = table.entryForPath(std::filesystem::canonical(dir.path()).string());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mountPoint, expected);
}

// File-system images made by mke2fs carry the UUID we give them; blkid is the peer.
TEST(BlockDevice, ProbesTheUuidOfAnImage)
{
    TempDir dir;
    const std::string image = dir.file("fs.img");
    const std::string uuid = "0a3c5d7e-1b2f-4c6d-8e9f-a1b2c3d4e5f6";
    if (runCommand("mkfs.ext4 -q -F -b 1024 -U " + uuid + " '" + image + "' 2048 >/dev/null 2>&1") != 0)
        FAIL() << "mkfs.ext4 not available";
    EXPECT_EQ(probeFileSystemUuid(image), uuid);

    std::string peer;
    if (runCommand("blkid -p -s UUID -o value '" + image + "'", &peer) == 0) {
        EXPECT_EQ(peer, uuid + "\n");
    }

    writeText(dir.file("zeros.img"), std::string(1 << 16, '\0'));
    EXPECT_EQ(probeFileSystemUuid(dir.file("zeros.img")), std::nullopt);
    EXPECT_EQ(probeFileSystemUuid(dir.file("missing.img")), std::nullopt);
}

TEST(BlockDevice, FindsTheUdevLinkOfADevice)
{
    // Any block device node will do as the link target.
    std::string device;
    for (const char* candidate : {"/dev/vda", "/dev/sda", "/dev/nvme0n1", "/dev/loop0", "/dev/zram0"}) {
        struct stat st {};
        if (::stat(candidate, &st) == 0 && S_ISBLK(st.st_mode)) {
            device = candidate;
            break;
        }
    }
    if (device.empty())
        GTEST_SKIP() << "no block device node";
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);

    TempDir dir;
    std::filesystem::create_directory(dir.file("by-uuid"));
    std::filesystem::create_symlink("/dev/null", dir.file("by-uuid/1111-2222"));
    std::filesystem::create_symlink(device, dir.file("by-uuid/3333-4444"));
    EXPECT_EQ(udevFileSystemUuid(st.st_rdev, dir.file("by-uuid")), "3333-4444");
    EXPECT_EQ(udevFileSystemUuid(makedev(4095, 4095), dir.file("by-uuid")), std::nullopt);
    EXPECT_EQ(udevFileSystemUuid(st.st_rdev, dir.file("missing")), std::nullopt);
}

}  // namespace TestFile_platform_volumes_VolumesPlatformTest
