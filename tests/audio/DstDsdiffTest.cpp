// SPDX-License-Identifier: GPL-3.0-or-later
// DSDIFF files of DST frames made by the test encoder: the loader hands out their DSD exactly,
// from the start and after seeks.

#include <gtest/gtest.h>

#include "audio/loaders/AudioFileDSDIFFLoader.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DstEncoder.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_DstDsdiffTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The DSDIFF loader hands out the DST file's DSD exactly, in both bit orders, from the start
// and after seeks, with the file's frame index and without one (then it indexes the frame
// chunks as it seeks, and seeks backwards through what it indexed).
TEST(Dst, DsdiffFilesReadAndSeekExactly)
{
    TempDir dir;
    const int channels = 2;
    Bytes raw = dsdTone(1000.0, 0.5, 2822400, 5 / 75.0 + 0.01, channels);
    raw.resize(4704 * channels * 5);
    const auto frames = encodeDstFrames(raw, channels, 64, {});
    for (const bool withIndex : {false, true}) {
        SCOPED_TRACE(withIndex ? "with a frame index" : "without a frame index");
        writeBytes(dir.file("music.dff"), dstDsdiffFile(frames, channels, 2822400, withIndex));
        AudioFileDSDIFFLoader leaf(fileUrl(dir.file("music.dff")), 2, "", false);
        ASSERT_TRUE(leaf.open(leaf.location));
        EXPECT_TRUE(leaf.isDst());
        EXPECT_EQ(leaf.totalFrames, std::int64_t(raw.size() / channels * 8));
        const std::size_t perChannel = raw.size() / channels;
        auto read = [&](std::size_t bytes, int bitOrder) {
            Bytes out(bytes * channels);
            std::size_t got = 0;
            while (got < bytes) {
                const std::int64_t n = leaf.readRawDsd(out.data() + got * channels, std::int64_t(std::min<std::size_t>(1000, bytes - got)), bitOrder);
                if (n <= 0)
                    break;
                got += std::size_t(n);
            }
            out.resize(got * channels);
            return out;
        };
        EXPECT_TRUE(read(perChannel + 10, 0) == raw) << "whole, and nothing past the last frame";
        // 10000 bytes per channel is frame 2, byte 592 of each channel.
        for (const std::size_t position : {std::size_t(10000), std::size_t(4704 * 4 + 3), std::size_t(0), std::size_t(4703)}) {
            SCOPED_TRACE(position);
            ASSERT_EQ(leaf.seekRawDsd(std::int64_t(position)), std::int64_t(position));
            const Bytes got = read(3000, position == 0 ? 1 : 0);
            const Bytes expected = Bytes(raw.begin() + std::ptrdiff_t(position * channels),
                                         raw.begin() + std::ptrdiff_t(std::min(raw.size(), (position + 3000) * channels)));
            if (position == 0) {
                Bytes reversed = expected;
                for (auto& b : reversed)
                    b = dsdBitReversal()[b];
                EXPECT_TRUE(got == reversed);
            } else {
                EXPECT_TRUE(got == expected);
            }
        }
        EXPECT_EQ(leaf.seekRawDsd(std::int64_t(perChannel)), -1) << "past the last frame";
    }
}

}  // namespace

}  // namespace TestFile_audio_DstDsdiffTest
