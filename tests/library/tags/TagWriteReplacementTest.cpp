// SPDX-License-Identifier: GPL-3.0-or-later
// Every tag write replaces the file whole: a new file beside it, flushed and renamed over it,
// with the original's owner, mode and times, and nothing left behind. A write opened but never
// saved leaves the file and its folder as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "library/tags/TrackFileInfo.h"
#include "platform/taglib/TagLibFile.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/AudioFixtures.h"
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

// Puts an application block right after a FLAC file's stream info holding two MPEG-1 layer III
// frame headers one frame (417 bytes) apart: what the first kilobyte of a FLAC file may hold
// by chance, in its first audio frames or its cover, and what a guess from the bytes alone
// takes for MPEG audio.
void addMpegLookalike(const std::string& path)
{
    std::string bytes = readFile(path);
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    ASSERT_EQ(bytes[4] & 0x7f, 0) << "the stream info comes first";
    const std::size_t streamInfoEnd = 8 + 34;
    const std::string frameHeader("\xff\xfb\x90\x00", 4);
    const std::string payload = "cvlt" + frameHeader + std::string(413, '\0') + frameHeader + std::string(60, '\0');
    std::string block(1, '\x02');
    for (int shift = 16; shift >= 0; shift -= 8) block += char((payload.size() >> shift) & 0xff);
    bytes.insert(streamInfoEnd, block + payload);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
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

// The copy a save works on is taken for the class of the original, not guessed from its bytes:
// a FLAC file that also reads as MPEG keeps its tags in its own comment block, with nothing
// put in front of its header.
TEST(TagWriteReplacement, AFlacFileThatAlsoReadsAsMpegKeepsItsTagsInItsCommentBlock)
{
    struct Case {
        TagWriteScope scope;
        std::function<void(TrackFileInfo&)> edit;
        std::string comment;
        std::function<bool(const TrackFileInfo&)> readBack;
    };
    const std::vector<Case> cases = {
        {TagWriteScope::allFields, [](TrackFileInfo& r) { r.title = SortableName{"Lookalike", std::nullopt}; },
         "TITLE=Lookalike", [](const TrackFileInfo& r) { return r.title && r.title->name == "Lookalike"; }},
        {TagWriteScope::loudnessOnly, [](TrackFileInfo& r) { r.trackGain = -3.25; }, "REPLAYGAIN_TRACK_GAIN=-3.25",
         [](const TrackFileInfo& r) { return r.trackGain && *r.trackGain == -3.25; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        TempDir dir;
        const std::string path = makeAudioFile(dir.path().string(), "flac", "lookalike");
        ASSERT_FALSE(path.empty());
        addMpegLookalike(path);
        const std::string audioBefore = audioHash(path);
        TrackFileInfo record(path);
        ASSERT_TRUE(record.read());
        c.edit(record);
        ASSERT_TRUE(record.write(c.scope));

        EXPECT_EQ(readFile(path).substr(0, 4), "fLaC") << "no ID3v2 tag in front of the FLAC header";
        std::string comments;
        ASSERT_EQ(runCommand("metaflac --export-tags-to=- " + shellQuote(path), &comments), 0);
        EXPECT_NE(comments.find(c.comment), std::string::npos) << comments;
        std::string blocks;
        ASSERT_EQ(runCommand("metaflac --list --block-type=APPLICATION " + shellQuote(path), &blocks), 0);
        EXPECT_NE(blocks.find("type: 2 (APPLICATION)"), std::string::npos) << "the other blocks stay";
        EXPECT_EQ(audioHash(path), audioBefore);
        TrackFileInfo back(path);
        ASSERT_TRUE(back.read());
        EXPECT_TRUE(c.readBack(back));
    }
}

}  // namespace
}  // namespace TestFile_library_tags_TagWriteReplacementTest
