// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged file cannot keep a tag save busy: a container that states more than it holds is
// refused before TagLib walks it, and the file and its folder stay as they were. The first
// case is a 1.9 KB M4A found in use, whose chunk table claims four billion entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "library/tags/TrackFileInfo.h"
#include "platform/taglib/SaveBounds.h"
#include "tests/library/tags/TagFixtures.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

namespace TestFile_library_tags_TagSaveBoundsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Damages freshly made audio files by overwriting a size or count field in place, then checks that
// the bounds check reports them and that a tag write fails without changing a byte. The helpers
// load a file, find an atom by its four-letter type and patch a big-endian number, and the table
// pairs each damage with the container class to check it as. A second test runs whole files
// through the same write and check, so a check that refused everything would fail there.
std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the offset of the first match of the type, not of its atom: the 32-bit size sits 4 bytes
// before it. With "stco" at 100, the size is at 96, version and flags at 104 and the entry count
// at 108.
std::size_t findType(const std::vector<std::uint8_t>& bytes, const char* type)
{
    const auto it = std::search(bytes.begin(), bytes.end(), type, type + 4);
    EXPECT_NE(it, bytes.end()) << type;
    return std::size_t(it - bytes.begin());
}

void putBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so 0x7ffffff0 is stored as 7f ff ff f0. The bytes are
    // overwritten, never inserted, so the file keeps its length and later offsets hold.
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
}

struct DamageCase {
    const char* name;
    const char* kind;  // made by makeAudioFile, then damaged; none for the committed file
    // Null when kind is null; only the branch for made files calls it.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    Platform::TagFileClass fileClass;
};

}  // namespace

TEST(TagSaveBounds, ADamagedContainerIsRefusedAndLeftAsItWas)
{
    const std::vector<DamageCase> cases = {
        {"the M4A found in use", nullptr, nullptr, Platform::TagFileClass::Mp4},
        // The count field follows the atom header and the version and flags.
        {"an M4A whose chunk table claims more entries than it holds", "aac",
         [](std::vector<std::uint8_t>& b) { putBe32(b, findType(b, "stco") + 8, 0xfebdfe2du); },
         Platform::TagFileClass::Mp4},
        {"an M4A whose movie atom claims to run past the file", "aac",
         [](std::vector<std::uint8_t>& b) { putBe32(b, findType(b, "moov") - 4, 0x7ffffff0u); },
         Platform::TagFileClass::Mp4},
        {"a FLAC whose metadata block claims to run past the file", "flac",
         [](std::vector<std::uint8_t>& b) {
             // The block after the stream info: its 24-bit length made huge.
             const std::size_t next = 4 + 4 + 34;
             // next is 42: the 4-byte marker, a 4-byte block header and 34 bytes of stream info.
             // Byte 42 holds the block type and stays; bytes 43 to 45 then state 0xfffff0, or
             // 16,777,200 bytes.
             b[next + 1] = 0xff;
             b[next + 2] = 0xff;
             b[next + 3] = 0xf0;
         },
         Platform::TagFileClass::Flac},
    };
    for (const DamageCase& c : cases) {
        TempDir dir;
        std::string path;
        if (!c.kind) {
            path = dir.file("damaged.m4a");
            std::filesystem::copy_file(sourceDir() + "/tests/fixtures/tags/damaged-slow-save.m4a", path);
            // copy_file carries the permissions over, so a read-only source would make the write
            // fail for a reason other than the damage.
            std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        } else {
            path = makeAudioFile(dir.path().string(), c.kind, "damaged");
            ASSERT_FALSE(path.empty()) << c.name;
            std::vector<std::uint8_t> bytes = readAll(path);
            c.damage(bytes);
            writeBytes(path, bytes);
        }
        EXPECT_NE(Platform::tagSaveDamage(path, c.fileClass), "") << c.name;
        // Taken after the damage and before the write, so it stands for the damaged bytes.
        const std::string before = fileHash(path);

        Tags::TrackFileInfo info(path);
        // The result is ignored, as only the write has to fail here.
        info.read();
        Tags::TrackFileInfo edited = info;
        edited.title = Tags::SortableName{"New Title", std::nullopt};
        Tags::TagWriteOptions options;
        // Points at info itself, which must outlive the write and keep its unedited values; the
        // new title goes into the copy.
        options.asRead = &info;
        EXPECT_FALSE(edited.write(Tags::TagWriteScope::allFields, options)) << c.name;
        EXPECT_EQ(fileHash(path), before) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tag"), std::string::npos)
                << c.name << ": no copy left beside the file: " << entry.path();
    }
}

TEST(TagSaveBounds, WholeFilesOfEveryClassPass)
{
    TempDir dir;
    for (auto [kind, fileClass] : {std::pair{"aac", Platform::TagFileClass::Mp4}, std::pair{"alac", Platform::TagFileClass::Mp4},
                                   std::pair{"flac", Platform::TagFileClass::Flac},
                                   std::pair{"mp3", Platform::TagFileClass::Mpeg}}) {
        // All kinds share one folder, so the kind in the name keeps the two MP4 files apart.
        const std::string path = makeAudioFile(dir.path().string(), kind, std::string("whole-") + kind);
        ASSERT_FALSE(path.empty()) << kind;
        Tags::TrackFileInfo info(path);
        ASSERT_TRUE(info.read()) << kind;
        Tags::TrackFileInfo edited = info;
        edited.title = Tags::SortableName{"New Title", std::nullopt};
        EXPECT_TRUE(edited.write(Tags::TagWriteScope::allFields)) << kind;
        // Checked after the write, so it is the saved file that has to pass.
        EXPECT_EQ(Platform::tagSaveDamage(path, fileClass), "") << kind;
    }
}

}  // namespace TestFile_library_tags_TagSaveBoundsTest
