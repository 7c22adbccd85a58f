// SPDX-License-Identifier: GPL-3.0-or-later
// The mono 11,025 Hz stream made ahead of Chromaprint must give the very fingerprints Chromaprint
// gives when it is started at the file's own rate and channels and resamples by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/fingerprint/FingerprintResampler.h"
#include "platform/chromaprint/Chromaprint.h"
#include "tests/audio/fingerprint/FingerprintSignals.h"

namespace TestFile_audio_fingerprint_FingerprintResamplerTest {

using namespace Corvelane;
using namespace Corvelane::Online;

namespace {

using FingerprintSignals::Signal;

struct Case {
    const char* name;
    int rate;
    int channels;
    std::size_t frames;
    Signal signal;
    std::size_t chunkFrames;
};

struct Fingerprints {
    std::vector<std::uint32_t> raw;
    std::string text;
};

Fingerprints finish(Platform::Chromaprint& chromaprint)
{
    EXPECT_TRUE(chromaprint.finish());
    return {chromaprint.rawFingerprint(), chromaprint.fingerprint().value_or("")};
}

// Chromaprint resampling inside its own feed.
Fingerprints inside(Platform::Chromaprint& chromaprint, const Case& c, const std::vector<std::int16_t>& samples)
{
    EXPECT_TRUE(chromaprint.start(c.rate, c.channels));
    const std::size_t step = c.chunkFrames * std::size_t(c.channels);
    for (std::size_t at = 0; at < samples.size(); at += step)
        EXPECT_TRUE(chromaprint.feed(samples.data() + at, std::min(step, samples.size() - at)));
    return finish(chromaprint);
}

// The stream made here, Chromaprint started at its own rate in one channel.
Fingerprints ahead(Platform::Chromaprint& chromaprint, FingerprintResampler& resampler, const Case& c,
                   const std::vector<std::int16_t>& samples)
{
    EXPECT_TRUE(resampler.reset(c.rate, c.channels));
    EXPECT_TRUE(chromaprint.start(FingerprintResampler::OutputRate, 1));
    const std::size_t step = c.chunkFrames * std::size_t(c.channels);
    std::vector<std::int16_t> mono;
    for (std::size_t at = 0; at < samples.size(); at += step) {
        mono.clear();
        resampler.feed(samples.data() + at, std::min(step, samples.size() - at), mono);
        if (!mono.empty()) {
            EXPECT_TRUE(chromaprint.feed(mono.data(), mono.size()));
        }
    }
    mono.clear();
    resampler.flush(mono);
    if (!mono.empty()) {
        EXPECT_TRUE(chromaprint.feed(mono.data(), mono.size()));
    }
    return finish(chromaprint);
}

}  // namespace

TEST(FingerprintResamplerTest, FingerprintsEqualChromaprintResamplingItself)
{
    // One block of the library's buffering is 32,768 frames; lengths sit on either side of
    // one and two blocks, and below one, down to fewer frames than the filter is long.
    const Case cases[] = {
        {"44.1 kHz stereo, 20 s", 44100, 2, 44100 * 20, Signal::Music, 4096},
        {"44.1 kHz stereo, one block less one", 44100, 2, 32767, Signal::Music, 4096},
        {"44.1 kHz stereo, one block", 44100, 2, 32768, Signal::Music, 4096},
        {"44.1 kHz stereo, one block and one", 44100, 2, 32769, Signal::Music, 4096},
        {"44.1 kHz stereo, two blocks and 17, odd chunks", 44100, 2, 65536 + 17, Signal::Music, 1001},
        {"44.1 kHz mono, 12 s", 44100, 1, 44100 * 12, Signal::Music, 4096},
        {"48 kHz stereo, 15 s", 48000, 2, 48000 * 15, Signal::Music, 4096},
        {"88.2 kHz stereo, 10 s", 88200, 2, 88200 * 10, Signal::Music, 4096},
        {"96 kHz stereo, 10 s, odd chunks", 96000, 2, 96000 * 10, Signal::Music, 3333},
        {"192 kHz stereo, 6 s", 192000, 2, 192000 * 6, Signal::Music, 4096},
        {"22.05 kHz stereo, 20 s", 22050, 2, 22050 * 20, Signal::Music, 4096},
        {"8 kHz mono, 20 s (upsampled)", 8000, 1, 8000 * 20, Signal::Music, 4096},
        {"48 kHz, six channels, 10 s", 48000, 6, 48000 * 10, Signal::Music, 4096},
        {"44.1 kHz, three channels, 10 s", 44100, 3, 44100 * 10, Signal::Music, 4096},
        {"44.1 kHz stereo, quiet, 10 s", 44100, 2, 44100 * 10, Signal::Quiet, 4096},
        {"48 kHz stereo, quiet, 10 s", 48000, 2, 48000 * 10, Signal::Quiet, 4096},
        {"96 kHz stereo, quiet, 10 s", 96000, 2, 96000 * 10, Signal::Quiet, 4096},
        {"192 kHz stereo, quiet, 6 s", 192000, 2, 192000 * 6, Signal::Quiet, 4096},
        {"22.05 kHz mono, quiet, 10 s", 22050, 1, 22050 * 10, Signal::Quiet, 4096},
        // Rates that are no whole multiple of 11,025 Hz walk through the filter's phases; a
        // filter bank of other phase steps picks other rows and moves these fingerprints.
        {"32 kHz stereo, quiet, 10 s", 32000, 2, 32000 * 10, Signal::Quiet, 4096},
        {"88.2 kHz stereo, quiet, 10 s", 88200, 2, 88200 * 10, Signal::Quiet, 4096},
        {"176.4 kHz stereo, quiet, 6 s", 176400, 2, 176400 * 6, Signal::Quiet, 4096},
        {"44.056 kHz stereo, quiet, 10 s", 44056, 2, 44056 * 10, Signal::Quiet, 4096},
        {"24 kHz stereo, quiet, 10 s", 24000, 2, 24000 * 10, Signal::Quiet, 4096},
        {"50 kHz stereo, quiet, 10 s", 50000, 2, 50000 * 10, Signal::Quiet, 4096},
        {"64 kHz stereo, quiet, 8 s", 64000, 2, 64000 * 8, Signal::Quiet, 4096},
        {"8 kHz mono, quiet, 20 s (upsampled)", 8000, 1, 8000 * 20, Signal::Quiet, 4096},
        {"48 kHz stereo full scale, 10 s", 48000, 2, 48000 * 10, Signal::FullScale, 4096},
        {"96 kHz stereo full scale, 5 s", 96000, 2, 96000 * 5, Signal::FullScale, 4096},
        {"44.1 kHz stereo silence, 10 s", 44100, 2, 44100 * 10, Signal::Silence, 4096},
        {"44.1 kHz stereo full scale, 10 s", 44100, 2, 44100 * 10, Signal::FullScale, 4096},
        {"192 kHz stereo full scale, 3 s", 192000, 2, 192000 * 3, Signal::FullScale, 4096},
        {"44.1 kHz stereo, half a second", 44100, 2, 22050, Signal::Music, 4096},
        {"44.1 kHz stereo, 100 frames", 44100, 2, 100, Signal::Music, 4096},
        {"96 kHz stereo, 30 frames", 96000, 2, 30, Signal::Music, 4096},
        {"11,025 Hz stereo, 15 s (no resampling)", 11025, 2, 11025 * 15, Signal::Music, 4096},
        {"11,025 Hz mono, 15 s, odd chunks (no resampling)", 11025, 1, 11025 * 15, Signal::Music, 777},
    };
    // One resampler and one context for all, as the worker keeps them from file to file.
    Platform::Chromaprint chromaprint;
    FingerprintResampler resampler;
    std::size_t withItems = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = FingerprintSignals::generate(c.signal, c.rate, c.channels, c.frames);
        const Fingerprints expected = inside(chromaprint, c, samples);
        const Fingerprints got = ahead(chromaprint, resampler, c, samples);
        EXPECT_EQ(got.raw, expected.raw);
        EXPECT_EQ(got.text, expected.text);
        withItems += expected.raw.empty() ? 0 : 1;
    }
    // The table must mostly hold fingerprints worth comparing, not empty ones.
    EXPECT_GE(withItems, 15u);
}

TEST(FingerprintResamplerTest, RefusesWhatChromaprintRefuses)
{
    FingerprintResampler resampler;
    Platform::Chromaprint chromaprint;
    const struct {
        int rate;
        int channels;
    } cases[] = {{1000, 2}, {44100, 0}, {0, 1}, {-44100, 2}, {1001, 1}, {44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        EXPECT_EQ(resampler.reset(c.rate, c.channels), chromaprint.start(c.rate, c.channels));
    }
}

}  // namespace TestFile_audio_fingerprint_FingerprintResamplerTest
