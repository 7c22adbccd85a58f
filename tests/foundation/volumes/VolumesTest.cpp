#include "foundation/volumes/Volumes.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    return out;
}

}  // namespace

// findmnt is the peer: the same mount point, and the UUID it knows or else the source.
TEST(Volumes, AgreeWithFindmnt)
{
    TempDir dir;
    const std::string file = dir.file("a.flac");
    std::ofstream(file) << "x";
    if (findmnt("TARGET", file) == "?")
        GTEST_SKIP() << "findmnt not available";
    for (const std::string& path : {file, dir.path().string(), std::string("/")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(volumeMountPoint(path), findmnt("TARGET", path));
        const std::string uuid = findmnt("UUID", path);
        const std::string expected = uuid.empty() ? findmnt("SOURCE", path) : uuid;
        EXPECT_EQ(volumeUuidForPath(path, false), expected);
    }
    // Asking again after a pause gives the same answer.
    const std::string uuid = findmnt("UUID", file);
    EXPECT_EQ(volumeUuidForPath(file, true), uuid.empty() ? findmnt("SOURCE", file) : uuid);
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

}  // namespace TestFile_foundation_volumes_VolumesTest
