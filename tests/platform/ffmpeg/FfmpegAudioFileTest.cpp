// SPDX-License-Identifier: GPL-3.0-or-later
// Seeks in files FFmpeg opens whose stream data cannot be trusted.

#include "platform/ffmpeg/FfmpegAudioFile.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace TestFile_platform_ffmpeg_FfmpegAudioFileTest {

using Corvelane::Platform::FfmpegAudioFile;

// A damaged Ogg FLAC stream whose time base puts half its claimed frames past 64 bits: the
// seek is refused or lands and decoding after it still answers. The sum that once overflowed
// is undefined behaviour the plain build does not see: the sanitized build halts on it.
TEST(FfmpegAudioFile, ASeekPastWhatTheTimeBaseHoldsInADamagedFileIsRefusedOrLands)
{
    std::string error;
    auto file = FfmpegAudioFile::open(Corvelane::Testing::sourceDir() + "/tests/fixtures/audio/ogg-flac-seek-overflow.flac",
                                      error);
    ASSERT_TRUE(file) << error;
    const auto frames = file->info().totalFrames;
    for (const std::int64_t target : {frames / 2, frames - 1, std::int64_t(1) << 62}) {
        SCOPED_TRACE(target);
        if (target < 0) continue;
        file->seek(target);
        std::vector<std::int32_t> ints;
        std::vector<float> floats;
        std::vector<double> doubles;
        // Frames, the end or a decoding error: any answer but a crash.
        (void)file->decode(ints, floats, doubles);
    }
}

}  // namespace TestFile_platform_ffmpeg_FfmpegAudioFileTest
