// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastFrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvelane::Renderers::Cast {
namespace TestFile_renderers_cast_CastFrameReaderTest {
namespace {

// Takes the text's own length instead of stopping at a zero, so the zero bytes in a frame header
// survive.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Sends one stream of three frames through a fresh reader per case and checks which frames each
// burst completes. A frame is a four-byte header plus its envelope, so the 300-byte text takes 304
// bytes and the empty one takes 4.
TEST(CastFrameReader, CutsFramesWhateverTheBursts)
{
    const std::string a(300, 'a');
    const std::string b = "{\"type\":\"PING\"}";
    const std::string stream = frameEnvelope(a) + frameEnvelope("") + frameEnvelope(b);
    struct Case {
        const char* name;
        std::vector<std::size_t> bursts;  // sizes; the last burst takes the rest
        std::vector<std::vector<std::string>> perBurst;
    };
    // With bursts of 100, 100 and 100 the first frame is still 4 bytes short, so nothing comes out
    // until the last burst brings the rest.
    const std::vector<Case> cases = {
        {"all frames in one burst, in order", {}, {{a, "", b}}},
        {"header split in two", {2}, {{}, {a, "", b}}},
        {"frame split over many bursts", {100, 100, 100}, {{}, {}, {}, {a, "", b}}},
        {"first frame exactly, then the rest", {304}, {{a}, {"", b}}},
        {"empty envelope alone", {304, 4}, {{a}, {""}, {b}}},
        {"byte by byte up to the first frame's end", {1, 1, 1, 1, 300}, {{}, {}, {}, {}, {a}, {"", b}}},
    };
    for (const auto& c : cases) {
        CastFrameReader reader;
        std::size_t at = 0;
        std::vector<std::size_t> sizes = c.bursts;
        // The last burst is whatever the listed sizes leave over: after 304 and 4 that is exactly
        // the third frame, and with no sizes listed it is the whole stream.
        sizes.push_back(stream.size() - [&] {
            std::size_t sum = 0;
            for (auto s : c.bursts)
                sum += s;
            return sum;
        }());
        // Must hold before the loop, which indexes perBurst by burst number.
        ASSERT_EQ(sizes.size(), c.perBurst.size()) << c.name;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto burst = bytesOf(stream.substr(at, sizes[i]));
            at += sizes[i];
            // A new vector for each burst, so the comparison sees only the frames that this burst
            // completed.
            std::vector<std::string> frames;
            ASSERT_TRUE(reader.append(burst, frames)) << c.name;
            EXPECT_EQ(frames, c.perBurst[i]) << c.name << " burst " << i;
        }
        EXPECT_EQ(reader.pendingBytes(), 0u) << c.name;
    }
}

TEST(CastFrameReader, RefusesOversizedFrames)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        bool accepted;
    };
    // The size is judged from the header alone, before any body arrives. 0x00010000 is 65536 and
    // is accepted; one more is refused.
    const std::vector<Case> cases = {
        {"64 KiB is the largest", {0x00, 0x01, 0x00, 0x00}, true},
        {"one byte more", {0x00, 0x01, 0x00, 0x01}, false},
        {"4 GiB", {0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const auto& c : cases) {
        CastFrameReader reader;
        std::vector<std::string> frames;
        EXPECT_EQ(reader.append(c.header, frames), c.accepted) << c.name;
        // Holds for the accepted header too, because its body has not arrived yet.
        EXPECT_TRUE(frames.empty()) << c.name;
        EXPECT_EQ(reader.failed(), !c.accepted) << c.name;
        // A refused stream stays refused: later bytes are not taken for frames.
        if (!c.accepted) {
            EXPECT_FALSE(reader.append(bytesOf(frameEnvelope("x")), frames)) << c.name;
            EXPECT_EQ(reader.pendingBytes(), 0u);
        }
    }
}

}  // namespace
}  // namespace TestFile_renderers_cast_CastFrameReaderTest
}  // namespace Corvelane::Renderers::Cast
