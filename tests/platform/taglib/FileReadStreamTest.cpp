// SPDX-License-Identifier: GPL-3.0-or-later
// The tag reader's stream gives TagLib what TagLib's own file stream gives: every read,
// seek, position and length the same, across its in-memory window, at and past the end,
// before the start, and for reads larger than the window. Writes are refused.

#include "platform/taglib/FileReadStream.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <taglib/tfilestream.h>

#include <fstream>
#include <string>
#include <vector>

namespace TestFile_platform_taglib_FileReadStreamTest {

using namespace Corvelane::Platform;
using Position = TagLib::IOStream::Position;

namespace {

// One step applied to both streams: a seek (offset from a position) or a read of a length.
struct Step {
    // Picks which of the other fields count: a read uses only `length`, a seek only `offset` and
    // `from`.
    bool read = false;
    long offset = 0;
    // Where `offset` is counted from: -128 from the end of a 40,000-byte file is position 39,872.
    Position from = TagLib::IOStream::Beginning;
    unsigned long length = 0;
};

// The braces fill `Step` in declaration order, so the fields can't be reordered without changing
// this and `readOf`.
Step seekTo(long offset, Position from = TagLib::IOStream::Beginning) { return {false, offset, from, 0}; }
Step readOf(unsigned long length) { return {true, 0, TagLib::IOStream::Beginning, length}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// 40,000 bytes, each position's byte different from its neighbours'.
std::string writeFile(const std::string& path, std::size_t size)
{
    std::string bytes(size, '\0');
    // Neighbours differ by 131 or 132 modulo 256. The `i / 251` term keeps the pattern from
    // repeating every 256 bytes: byte 0 is 0 but byte 256 is 1, so data taken from 256 bytes off
    // still shows as different.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before a caller opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

// No case holds an expected value: TagLib's stream runs the same steps on the same file, and what
// it returns is the expectation.
TEST(FileReadStream, ReadsSeeksAndPositionsAsTagLibsOwnStream)
{
    // Offsets are tied to the 40,000 bytes written below. From 39990 only 10 bytes remain, so the
    // read of 100 comes up short and the read of 5 after it starts at the end.
    const std::vector<Case> cases = {
        {"small reads in order, as a metadata walk", {readOf(4), readOf(34), readOf(4), readOf(600), readOf(4)}},
        {"a read that crosses the window's end", {seekTo(16000), readOf(1000), readOf(1000)}},
        {"a read larger than the window", {readOf(10), readOf(20000), readOf(10)}},
        {"a large read that starts inside the window", {readOf(100), seekTo(50), readOf(30000)}},
        {"back into the window after a read elsewhere", {readOf(100), seekTo(-128, TagLib::IOStream::End), readOf(3),
                                                          seekTo(10), readOf(10)}},
        {"the tail, as an ID3v1 and APE look", {seekTo(-128, TagLib::IOStream::End), readOf(128), readOf(1)}},
        {"from the current position, both ways", {readOf(500), seekTo(-200, TagLib::IOStream::Current), readOf(50),
                                                  seekTo(3000, TagLib::IOStream::Current), readOf(50)}},
        {"a read past the end gives what is left", {seekTo(39990), readOf(100), readOf(5)}},
        {"a seek past the end is kept and reads nothing", {seekTo(50000), readOf(10), seekTo(5, TagLib::IOStream::End),
                                                           readOf(10)}},
        {"a seek before the start leaves the position", {readOf(10), seekTo(-5), readOf(10),
                                                         seekTo(-50000, TagLib::IOStream::End), readOf(10)}},
        {"a read of nothing", {readOf(0), seekTo(100), readOf(0), readOf(1)}},
        {"a length read from a damaged header", {seekTo(8), readOf(0xfffffff0ul)}},
    };
    Corvelane::Testing::TempDir dir;
    const std::string path = (dir.path() / "bytes.bin").string();
    const std::string bytes = writeFile(path, 40000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `true` opens it read-only. Both streams are opened anew for each case, so no position
        // carries over from the one before.
        TagLib::FileStream theirs(path.c_str(), true);
        auto ours = FileReadStream::open(path);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(theirs.isOpen());
        EXPECT_EQ(ours->length(), theirs.length());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            if (s.read) {
                const TagLib::ByteVector a = ours->readBlock(s.length);
                const TagLib::ByteVector b = theirs.readBlock(s.length);
                // Stops the test at the first difference, since later steps would start from
                // positions that no longer match.
                ASSERT_EQ(a.size(), b.size());
                EXPECT_TRUE(a == b);
            } else {
                ours->seek(s.offset, s.from);
                theirs.seek(s.offset, s.from);
            }
            // Checked after seeks too, which return nothing to compare.
            ASSERT_EQ(ours->tell(), theirs.tell());
        }
    }
}

TEST(FileReadStream, RefusesWritesAndLeavesTheFileAsItWas)
{
    Corvelane::Testing::TempDir dir;
    const std::string path = (dir.path() / "bytes.bin").string();
    const std::string bytes = writeFile(path, 5000);
    auto stream = FileReadStream::open(path);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->readOnly());
    // Each of these four calls would change the bytes if honoured: overwrite the first four, add
    // four at 10, drop the first 100, cut to 10.
    stream->writeBlock(TagLib::ByteVector("xxxx"));
    stream->insert(TagLib::ByteVector("yyyy"), 10, 0);
    stream->removeBlock(0, 100);
    stream->truncate(10);
    // Destroyed before the file is read back, so a change held until closing would be seen as
    // well.
    stream.reset();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, bytes);
    EXPECT_FALSE(FileReadStream::open((dir.path() / "missing.bin").string()));
}

}  // namespace TestFile_platform_taglib_FileReadStreamTest
