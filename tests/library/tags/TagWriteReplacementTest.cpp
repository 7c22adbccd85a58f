// Every tag write replaces the file whole: a new file beside it, flushed and renamed over it,
// with the original's owner, mode and times, and nothing left behind. A write opened but never
// saved leaves the file and its folder as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/tags/TrackFileInfo.h"
#include "platform/taglib/TagLibFile.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagWriteReplacementTest {

using namespace Corvelane;
using namespace Corvelane::Tags;
using namespace Corvelane::Testing;

namespace {

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kinds = {"flac", "mp3", "aac", "wv", "wma", "wav", "aiff", "dsf", "dff"};

TEST(TagWriteReplacement, AWriteReplacesTheFileAndKeepsItsOwnerModeAndTimes)
{
    const bool root = ::geteuid() == 0;
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string path = makeAudioFile(dir.path().string(), kind, "r-" + kind);
        ASSERT_FALSE(path.empty());
        const std::string audioBefore = kind == "dsf" || kind == "dff" ? dsdDataHash(path) : audioHash(path);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 5432), 0);
        }
        const timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const auto entriesBefore = folderEntries(dir.path().string());

        TrackFileInfo record(path);
        record.title = SortableName{"Replaced " + kind, std::nullopt};
        record.label = std::string(20000, 'L');  // larger than any padding: the tag grows
        ASSERT_TRUE(record.write(TagWriteScope::allFields));

        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A new file took the name: the old one was never written in place.
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, times[1].tv_nsec);
        EXPECT_EQ(folderEntries(dir.path().string()), entriesBefore) << "no temporary file left";
        EXPECT_EQ(kind == "dsf" || kind == "dff" ? dsdDataHash(path) : audioHash(path), audioBefore);
        TrackFileInfo back(path);
        ASSERT_TRUE(back.read());
        ASSERT_TRUE(back.title);
        EXPECT_EQ(back.title->name, "Replaced " + kind);
    }
}

TEST(TagWriteReplacement, AFileOpenedForWritingButNotSavedStaysAsItWas)
{
    for (const std::string kind : {"flac", "mp3", "dsf"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string path = makeAudioFile(dir.path().string(), kind, "u-" + kind);
        ASSERT_FALSE(path.empty());
        const std::string bytesBefore = fileHash(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const auto entriesBefore = folderEntries(dir.path().string());
        {
            const auto opened = Platform::TagLibFile::open(path, Platform::TagFileAccess::readWrite);
            ASSERT_TRUE(opened);
        }
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(fileHash(path), bytesBefore);
        EXPECT_EQ(folderEntries(dir.path().string()), entriesBefore);
    }
}

// Through a symbolic link the file it points at takes the tags; the link stays a link.
TEST(TagWriteReplacement, AWriteThroughALinkReplacesTheFileItPointsAt)
{
    TempDir dir;
    const std::string target = makeAudioFile(dir.path().string(), "flac", "target");
    ASSERT_FALSE(target.empty());
    const std::string link = dir.file("link.flac");
    std::filesystem::create_symlink(target, link);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    TrackFileInfo record(link);
    record.title = SortableName{"Through the link", std::nullopt};
    ASSERT_TRUE(record.write(TagWriteScope::allFields));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    TrackFileInfo back(target);
    ASSERT_TRUE(back.read());
    ASSERT_TRUE(back.title);
    EXPECT_EQ(back.title->name, "Through the link");
}

}  // namespace
}  // namespace TestFile_library_tags_TagWriteReplacementTest
