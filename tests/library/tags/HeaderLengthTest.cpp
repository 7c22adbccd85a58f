// SPDX-License-Identifier: GPL-3.0-or-later
// A header's length is checked against the sound its file holds before it is stored: a FLAC
// whose STREAMINFO counts no samples, several times its sound or more than the file could
// hold, and DSF, DSDIFF, WAVE and AIFF files whose headers count beyond their data, are each
// stored at the length of their sound, which sox and flac made one second long.

#include "tests/library/tags/TagFixtures.h"
#include "library/tags/TrackFileInfo.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace TestFile_library_tags_HeaderLengthTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Corvelane::Tags::TrackFileInfo;

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The offset of the first chunk named `id` after the container's 12-byte head.
std::size_t chunkAt(const std::string& bytes, const char* id)
{
    const std::size_t at = bytes.find(id, 12);
    EXPECT_NE(at, std::string::npos) << id;
    return at;
}

void putLe(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

void putBe(std::string& bytes, std::size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

std::uint64_t getLe(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = width; i-- > 0;) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

std::uint64_t getBe(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// The 36-bit total-samples field of the STREAMINFO block that follows "fLaC" (bytes 13 to 17
// of the block, which begins at byte 8).
void setFlacTotal(std::string& bytes, std::uint64_t total)
{
    bytes[8 + 13] = char((std::uint8_t(bytes[8 + 13]) & 0xF0) | ((total >> 32) & 0x0F));
    putBe(bytes, 8 + 14, total & 0xFFFFFFFFu, 4);
}

}  // namespace

TEST(HeaderLength, AHeadersLengthIsCheckedAgainstTheSoundTheFileHolds)
{
    struct Damage {
        const char* behaviour;
        const char* kind;
        std::function<void(std::string& bytes)> damage;
        // What a peer reads of the damaged header, to show the damage took: a shell command
        // with %f and its answer. Empty: none.
        std::string peer = {};
        std::string peerSays = {};
    };
    const std::vector<Damage> damages = {
        {"a FLAC counting no samples", "flac", [](std::string& b) { setFlacTotal(b, 0); },
         "metaflac --show-total-samples %f", "0\n"},
        {"a FLAC counting three times its sound", "flac", [](std::string& b) { setFlacTotal(b, 3 * 44100); },
         "metaflac --show-total-samples %f", "132300\n"},
        {"a FLAC counting three times its sound, an ID3v1 tag after its frames", "flac",
         [](std::string& b) {
             setFlacTotal(b, 3 * 44100);
             std::string tag = "TAG" + std::string(125, '\0');
             tag.replace(3, 5, "Title");
             b += tag;
         },
         "metaflac --show-total-samples %f", "132300\n"},
        {"a FLAC counting more than its file could hold", "flac",
         [](std::string& b) { setFlacTotal(b, (std::uint64_t(1) << 36) - 1); }, "metaflac --show-total-samples %f",
         "68719476735\n"},
        {"a DSF counting 25 times its sound", "dsf",
         [](std::string& b) { putLe(b, 28 + 12 + 24, getLe(b, 28 + 12 + 24, 8) * 25, 8); }},
        {"a DSDIFF cut to half its sound, its sizes as they were", "dff",
         [](std::string& b) { b.resize(chunkAt(b, "DSD ") + 12 + (b.size() - chunkAt(b, "DSD ") - 12) / 2); }},
        {"a WAVE whose data chunk says five times its bytes", "wav",
         [](std::string& b) {
             const std::size_t data = chunkAt(b, "data");
             putLe(b, data + 4, getLe(b, data + 4, 4) * 5, 4);
             putLe(b, 4, getLe(b, 4, 4) + getLe(b, data + 4, 4), 4);
         },
         "soxi -s %f", "220500\n"},
        {"a WAVE cut to half its sound, its sizes as they were", "wav",
         [](std::string& b) { b.resize(chunkAt(b, "data") + 8 + (b.size() - chunkAt(b, "data") - 8) / 2); }},
        {"an AIFF whose header counts five times its frames", "aiff",
         [](std::string& b) {
             const std::size_t comm = chunkAt(b, "COMM"), ssnd = chunkAt(b, "SSND");
             putBe(b, comm + 8 + 2, getBe(b, comm + 8 + 2, 4) * 5, 4);
             putBe(b, ssnd + 4, (getBe(b, ssnd + 4, 4) - 8) * 5 + 8, 4);
         },
         "soxi -s %f", "220500\n"},
        {"an AIFF cut to half its sound, its sizes as they were", "aiff",
         [](std::string& b) { b.resize(chunkAt(b, "SSND") + 16 + (b.size() - chunkAt(b, "SSND") - 16) / 2); }},
    };
    TempDir dir;
    int made = 0;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.behaviour);
        const std::string path = makeAudioFile(dir.path().string(), d.kind, "length" + std::to_string(++made));
        ASSERT_FALSE(path.empty());
        TrackFileInfo whole(path);
        ASSERT_TRUE(whole.read());
        ASSERT_NEAR(whole.duration, 1.0, 0.01) << "the fixture is one second of sound";
        const bool halved = std::string(d.behaviour).find("half") != std::string::npos;
        const double sound = halved ? 0.5 : 1.0;
        std::string bytes = bytesOf(path);
        d.damage(bytes);
        writeBytes(path, bytes);
        if (!d.peer.empty()) {
            std::string command = d.peer, says;
            command.replace(command.find("%f"), 2, shellQuote(path));
            runCommand(command + " 2>/dev/null", &says);
            ASSERT_EQ(says, d.peerSays) << "the damage did not take";
        }
        TrackFileInfo info(path);
        if (!info.read()) {
            ADD_FAILURE() << "the damaged file was not read at all";
            continue;
        }
        EXPECT_NEAR(info.duration, sound, 0.1);
        EXPECT_NEAR(double(info.totalFrames) / info.sampleRate, sound, 0.1);
    }
}

}  // namespace TestFile_library_tags_HeaderLengthTest
