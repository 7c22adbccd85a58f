// SPDX-License-Identifier: GPL-3.0-or-later
// The counts the loading tasks keep beside a rate converter: the frames it still owes, never
// negative when its rounding runs ahead of the ratio, and a block's output cut at the slot's
// limit, never below nothing when the slot is already past it.

#include "audio/source/ConverterLatency.h"

#include <gtest/gtest.h>

#include <vector>

namespace Corvelane::Audio {
namespace TestFile_audio_ConverterLatencyTest {
namespace {

struct HeldCase {
    const char* behaviour;
    std::int64_t fed, produced;
    std::uint32_t inputRate, outputRate;
    std::int64_t held;
};

TEST(ConverterLatency, HeldFramesAreWhatTheRatioOwesAndNeverNegative)
{
    const std::vector<HeldCase> cases = {
        {"nothing fed, nothing owed", 0, 0, 44100, 96000, 0},
        {"exactly the ratio's count came out", 44100, 96000, 44100, 96000, 0},
        {"the converter's delay is still inside it", 44100, 95000, 44100, 96000, 1000},
        {"one frame ahead of the ratio owes nothing", 441, 961, 44100, 96000, 0},
        {"a tail drained past the ratio owes nothing", 0, 512, 44100, 192000, 0},
        {"fed far beyond what came out", 441000, 100, 44100, 48000, 479900},
        {"the ratio rounds down before the output is subtracted", 1, 0, 44100, 48000, 1},
        {"downward conversion", 100, 40, 96000, 44100, 5},
        {"ten hours at the fastest rate stay in range", 36000LL * 384000, 36000LL * 1536000 - 7, 384000, 1536000, 7},
        {"no input rate owes nothing", 1000, 0, 0, 48000, 0},
    };
    for (const HeldCase& c : cases)
        EXPECT_EQ(heldConverterFrames(c.fed, c.produced, c.inputRate, c.outputRate), c.held) << c.behaviour;
}

struct LimitCase {
    const char* behaviour;
    std::int64_t limit, carriedOut, loaded;
    std::int64_t fits;
};

TEST(ConverterLatency, OutputIsCutAtTheSlotLimitAndNeverBelowNothing)
{
    const std::vector<LimitCase> cases = {
        {"room left in the slot", 1000, 0, 900, 100},
        {"the previous track's share comes on top", 1000, 50, 900, 150},
        {"the slot is exactly full", 1000, 0, 1000, 0},
        {"already past the limit", 1000, 0, 1200, 0},
        {"past the limit even with the share", 1000, 50, 1200, 0},
        {"an empty slot takes the whole limit", 1000, 0, 0, 1000},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(framesWithinLimit(c.limit, c.carriedOut, c.loaded), c.fits) << c.behaviour;
}

}  // namespace
}  // namespace TestFile_audio_ConverterLatencyTest
}  // namespace Corvelane::Audio
