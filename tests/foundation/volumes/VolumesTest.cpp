// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/volumes/Volumes.h"

#include "platform/volumes/MountTable.h"
#include "tests/support/TempDir.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace TestFile_foundation_volumes_VolumesTest {

using namespace Corvelane::Util;
using Corvelane::Testing::runCommand;
using Corvelane::Testing::TempDir;

namespace {

std::string findmnt(const std::string& column, const std::string& path)
{
    std::string out;
    if (runCommand("findmnt -no " + column + " --target '" + path + "'", &out) != 0)
        return "?";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    // A bind mount's source names the folder it shows ("/dev/vda[/srv/root]"): the volume is
    // the device all the same.
    if (column == "SOURCE" && !out.empty() && out.back() == ']')
        if (const auto bracket = out.rfind('['); bracket != std::string::npos) out.erase(bracket);
    return out;
}

}  // namespace

// findmnt is the peer: the same mount point, and the UUID it knows or else the source.
TEST(Volumes, AgreeWithFindmnt)
{
    TempDir dir;
    const std::string file = dir.file("a.flac");
    std::ofstream(file) << "x";
    ASSERT_EQ(runCommand("command -v findmnt >/dev/null"), 0) << "findmnt (util-linux) missing";
    for (const std::string& path : {file, dir.path().string(), std::string("/")}) {
        SCOPED_TRACE(path);
        if (findmnt("TARGET", path) == "?") {
            // A root that no mount lists (a chroot, some containers), which findmnt cannot
            // place: it is a mount of its own device.
            EXPECT_EQ(volumeMountPoint(path), "/");
            EXPECT_NE(volumeUuidForPath(path, false), "");
            continue;
        }
        EXPECT_EQ(volumeMountPoint(path), findmnt("TARGET", path));
        const std::string uuid = findmnt("UUID", path);
        const std::string source = findmnt("SOURCE", path);
        // A source that is only the name of its kind (every tmpfs is "tmpfs") is known with
        // the mount point.
        const std::string expected = !uuid.empty()                             ? uuid
                                     : source.find('/') != std::string::npos ? source
                                                                             : source + "@" + findmnt("TARGET", path);
        EXPECT_EQ(volumeUuidForPath(path, false), expected);
    }
    // Asking again after a pause gives the same answer.
    EXPECT_EQ(volumeUuidForPath(file, true), volumeUuidForPath(file, false));
}

TEST(Volumes, PathsThatCannotBeExaminedGiveEmptyTexts)
{
    for (const std::string& path : {std::string("/nonexistent/path/x.flac"), std::string(""),
                                    std::string(5000, 'a'), std::string("/tmp/\xff\xfe/x")}) {
        EXPECT_EQ(volumeMountPoint(path), "");
        EXPECT_EQ(volumeUuidForPath(path, false), "");
        EXPECT_FALSE(volumeInfoForPath(path));
    }
}

// Every mount of this system, the whole table asked at once (as the library tells the mounts
// at its start) and each mount alone: the same identifiers, in the same order.
TEST(Volumes, TheMountsAskedTogetherHaveTheIdentifiersEachHasAlone)
{
    std::vector<VolumeInfo> volumes;
    for (const auto& entry : Corvelane::Platform::MountTable::read().entries())
        volumes.push_back({entry.mountPoint, entry.source, entry.device, entry.fsType});
    ASSERT_FALSE(volumes.empty());
    // A file system named only by its kind is among them, or the table would never be read.
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [](const VolumeInfo& v) { return v.source.find('/') == std::string::npos; }));
    const std::vector<std::string> together = volumeIdentifiers(volumes);
    ASSERT_EQ(together.size(), volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i)
        EXPECT_EQ(together[i], volumeIdentifier(volumes[i])) << volumes[i].mountPoint << " " << volumes[i].source;
    EXPECT_TRUE(volumeIdentifiers({}).empty());
}

TEST(Volumes, MountPointsOfAVolumeIncludeItsOwn)
{
    TempDir dir;
    const auto volume = volumeInfoForPath(dir.path().string());
    ASSERT_TRUE(volume);
    const auto points = mountPointsOfVolume(volumeIdentifier(*volume));
    EXPECT_NE(std::find(points.begin(), points.end(), volume->mountPoint), points.end());
    EXPECT_TRUE(mountPointsOfVolume("").empty());
    EXPECT_TRUE(mountPointsOfVolume("no-such-volume-0000").empty());
}

// Which mount of a volume a watched folder follows, over mount tables as containers, chroots,
// `ip netns add` and bind mounts leave them. The folders that exist are given per case.
TEST(Volumes, AFolderFollowsOnlyAMountThatShowsIt)
{
    using Corvelane::Platform::MountEntry;
    using Corvelane::Platform::MountTable;
    constexpr const char* root = "27 1 254:0 / / rw - ext4 /dev/vda rw\n";
    struct Case {
        const char* behaviour;
        std::string mountinfo;
        bool rootUnlisted;  // a chroot: its root is added as a mount of its device
        const char* volume;  // the source of the volume's mounts
        const char* recorded;
        const char* relative;
        std::set<std::string> folders;
        const char* expected;  // empty: no mount
        bool shows;
    };
    const std::vector<Case> cases{
        {"a bind of a sibling folder, mounted later, is passed over",
         std::string(root) + "50 27 254:0 /home/me/other /mnt/other rw - ext4 /dev/vda rw\n", false, "/dev/vda", "/",
         "home/me/music", {"/home/me/music", "/mnt/other"}, "/", true},
        {"a bind of a sibling folder at the recorded place is not the folder's mount",
         std::string(root) + "40 27 8:17 /Other /media/me/disk rw - ext4 /dev/sdb1 rw\n"
                             "41 27 8:17 / /media/me/disk1 rw - ext4 /dev/sdb1 rw\n",
         false, "/dev/sdb1", "/media/me/disk", "Music", {"/media/me/disk1/Music", "/media/me/disk"},
         "/media/me/disk1", true},
        {"the volume mounted elsewhere: its whole mount, not a bind of a folder of it",
         std::string(root) + "40 27 8:17 / /media/me/disk1 rw - ext4 /dev/sdb1 rw\n"
                             "41 27 8:17 /Music /mnt/music rw - ext4 /dev/sdb1 rw\n",
         false, "/dev/sdb1", "/media/me/disk", "Music", {"/media/me/disk1/Music", "/mnt/music/Music"},
         "/media/me/disk1", true},
        {"a bind of the root leaves the recorded mount point as it is",
         std::string(root) + "50 27 254:0 / /mnt/rootbind rw - ext4 /dev/vda rw\n", false, "/dev/vda", "/",
         "srv/music", {"/srv/music", "/mnt/rootbind/srv/music"}, "/", true},
        {"nested mounts: the disk inside the root, not what is mounted inside the disk",
         std::string(root) + "40 27 8:17 / /srv/disk rw - ext4 /dev/sdb1 rw\n"
                             "42 40 0:50 / /srv/disk/inner rw - tmpfs tmpfs rw\n",
         false, "/dev/sdb1", "/srv/disk", "Music", {"/srv/disk/Music"}, "/srv/disk", true},
        {"a container's root: a folder recorded below its bind of the host's folder keeps it",
         "100 90 0:60 / / rw - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
         "101 100 254:0 /home/me/music /music rw - ext4 /dev/vda rw\n"
         "102 100 254:0 /var/lib/containers/c1/hosts /etc/hosts rw - ext4 /dev/vda rw\n",
         false, "/dev/vda", "/music", "Jazz", {"/music/Jazz"}, "/music", true},
        {"no mount at the root (a chroot): the root, not the binds into it",
         "72 52 254:0 /usr /usr rw - ext4 /dev/vda rw\n78 52 0:9 / /dev rw - devtmpfs devtmpfs rw\n", true,
         "/dev/vda", "/", "music", {"/music"}, "/", true},
        {"the folder removed: the recorded mount point, said as not showing it",
         std::string(root) + "50 27 254:0 /home/me/other /mnt/other rw - ext4 /dev/vda rw\n", false, "/dev/vda", "/",
         "home/me/gone", {"/mnt/other"}, "/", false},
        {"only a bind of another folder of the volume is mounted: no mount for the folder",
         std::string(root) + "41 27 8:17 /Music/Jazz /mnt/jazz rw - ext4 /dev/sdb1 rw\n", false, "/dev/sdb1",
         "/media/me/disk", "Music", {"/mnt/jazz"}, "", false},
        {"a later mount of another volume on the same point hides the volume",
         std::string(root) + "43 27 8:33 / /mnt/stack rw - ext4 /dev/sdc1 rw\n"
                             "44 27 8:49 / /mnt/stack rw - ext4 /dev/sdd1 rw\n",
         false, "/dev/sdc1", "/mnt/stack", "Music", {"/mnt/stack/Music"}, "", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::ofstream(dir.file("mountinfo"), std::ios::binary | std::ios::trunc) << c.mountinfo;
        auto table = MountTable::read(dir.file("mountinfo"));
        if (c.rootUnlisted)
            table.addUnlistedRoot(makedev(254, 0));
        const auto chosen = chooseFolderMount(
            table.entries(), [&](const MountEntry& entry) { return entry.source == c.volume; }, c.recorded,
            c.relative, [&](const std::string& path) { return c.folders.count(path) == 1; });
        ASSERT_EQ(chosen.has_value(), *c.expected != '\0');
        if (!chosen)
            continue;
        EXPECT_EQ(chosen->mountPoint, c.expected);
        EXPECT_EQ(chosen->showsFolder, c.shows);
    }
}

// A UUID names its volume in either letter case; the other identifiers keep their letters,
// which are those of a device, a share or a mount point.
TEST(Volumes, OnlyAUuidMatchesItsStoredIdentityInAnotherCase)
{
    struct Case {
        const char* current;
        const char* stored;
        bool same;
        std::vector<std::string> spellings;
    };
    const Case cases[] = {
        {"5d2e8c41-7b0a-4e39-a6f2-c18b93d4e07a", "5D2E8C41-7B0A-4E39-A6F2-C18B93D4E07A", true,
         {"5d2e8c41-7b0a-4e39-a6f2-c18b93d4e07a", "5D2E8C41-7B0A-4E39-A6F2-C18B93D4E07A"}},
        {"A1B2-C3D4", "a1b2-c3d4", true, {"A1B2-C3D4", "a1b2-c3d4"}},
        {"5d2e8c41-7b0a-4e39", "5d2e8c41-7b0a-4e3a", false, {"5d2e8c41-7b0a-4e39", "5D2E8C41-7B0A-4E39"}},
        {"tmpfs@/Music", "tmpfs@/music", false, {"tmpfs@/Music"}},
        {"//Host/Share", "//host/share", false, {"//Host/Share"}},
        {"/dev/sdb1", "/DEV/SDB1", false, {"/dev/sdb1"}},
        {"tmpfs@/tmp", "tmpfs", true, {"tmpfs@/tmp"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameVolumeIdentifier(c.current, c.stored), c.same) << c.current << " " << c.stored;
        EXPECT_EQ(storedSpellingsOfVolumeIdentifier(c.current), c.spellings) << c.current;
    }
}

}  // namespace TestFile_foundation_volumes_VolumesTest
