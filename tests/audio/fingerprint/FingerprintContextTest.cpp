// SPDX-License-Identifier: GPL-3.0-or-later
// Fingerprints of generated files, checked against Chromaprint's own command-line tool run on
// the same audio.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/fingerprint/FingerprintContext.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_fingerprint_FingerprintContextTest {

using namespace Corvelane;
using namespace Corvelane::Online;
using namespace Corvelane::Testing;

namespace {

// fpcalc over the whole file; its exit status is ignored (it reports 3 even when it prints
// the fingerprint). Its answer about the file's bytes is kept for the build folders: the same
// bytes (a kept encoding, ffmpeg's cut of one) take it without the tool, whose start was most
// of what these tests cost.
std::string fpcalc(const std::string& path)
{
    return keptAnswer(path, "fpcalc -length 0 -plain", [&] {
        std::string output;
        runCommand("fpcalc -length 0 -plain " + shellQuote(path) + " 2>/dev/null", &output);
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    });
}

// The encoding of the kept tone of that length, made once for the build folders.
std::string flacRecipe(double seconds)
{
    const std::string wav = cachedFixtureFile(soxToneRecipe(44100, 2, seconds, "-b 16"), ".wav");
    return wav.empty() ? std::string() : "flac -s -f " + shellQuote(wav) + " -o {out} 2>/dev/null";
}

std::string makeFlac(const TempDir& dir, const std::string& name, double seconds)
{
    const std::string recipe = flacRecipe(seconds);
    const std::string flac = dir.file(name + ".flac");
    if (recipe.empty() || makeFixtureFile(flac, recipe) != 0)
        return {};
    return flac;
}

// ffmpeg's cut of the kept encoding of that length to 16-bit WAV, `trim` its atrim options,
// made once for the build folders as well.
std::string makeCut(const TempDir& dir, double seconds, const std::string& trim)
{
    const std::string recipe = flacRecipe(seconds);
    const std::string flac = recipe.empty() ? std::string() : cachedFixtureFile(recipe, ".flac");
    const std::string cut = dir.file("cut.wav");
    if (flac.empty())
        return {};
    if (makeFixtureFile(cut, "ffmpeg -v error -y -i " + shellQuote(flac) + " -af atrim=" + trim + " -c:a pcm_s16le {out}") !=
        0)
        return {};
    return cut;
}

}  // namespace

TEST(FingerprintSampleTest, SamplesBecomeSixteenBitsTruncated)
{
    struct Case {
        float sample;
        std::int16_t expected;
    };
    const Case cases[] = {
        {1.0f, 32767},     {-1.0f, -32768}, {0.5f, 16384},       {-0.00001f, 0},   {2.5f, 32767},
        {-7.0f, -32768},   {0.0f, 0},       {-0.5f, -16384},     {0.99999f, 32767},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fingerprintSample(c.sample), c.expected) << c.sample;
}

float floatOfBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The block conversion the decoding loop uses gives, sample for sample, what the one-sample
// form gives: at the limits and just inside them, for tiny and huge values, infinities and
// not-a-number, and a spread over every sign, exponent and mantissa, in blocks of every length
// up to past the widest step (the tail of a block goes through the one-sample form).
TEST(FingerprintSampleTest, BlocksConvertAsSampleBySample)
{
    std::vector<float> samples = {
        1.0f, -1.0f, 0.5f, -0.5f, 0.0f, -0.0f, 2.5f, -7.0f, 0.99999f, -0.99999f,
        32767.0f / 32768.0f, -32767.0f / 32768.0f, 32766.5f / 32768.0f, -32767.5f / 32768.0f,
        -32768.5f / 32768.0f, 1.0f / 32768.0f, -1.0f / 32768.0f, 0.5f / 32768.0f, -0.5f / 32768.0f,
        1e-40f, -1e-40f, 3e38f, -3e38f,
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::signaling_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
    };
    for (const float edge : {1.0f, -1.0f, 32767.0f / 32768.0f, -32767.0f / 32768.0f, 0.5f, -0.5f}) {
        float below = edge, above = edge;
        for (int step = 0; step < 40; ++step) {
            below = std::nextafter(below, -2.0f);
            above = std::nextafter(above, 2.0f);
            samples.push_back(below);
            samples.push_back(above);
        }
    }
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 40961)
        samples.push_back(floatOfBits(std::uint32_t(bits)));

    std::vector<std::int16_t> converted(samples.size());
    fingerprintSamples(samples.data(), converted.data(), samples.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (converted[i] != fingerprintSample(samples[i]) && differing++ < 10)
            ADD_FAILURE() << "sample " << samples[i] << " gave " << converted[i] << ", not " << fingerprintSample(samples[i]);
    EXPECT_EQ(differing, 0u);

    for (std::size_t length = 0; length <= 19; ++length) {
        std::vector<std::int16_t> out(length + 1, 12345);
        fingerprintSamples(samples.data() + 3, out.data(), length);
        for (std::size_t i = 0; i < length; ++i)
            EXPECT_EQ(out[i], fingerprintSample(samples[3 + i])) << "length " << length << " at " << i;
        EXPECT_EQ(out[length], 12345) << "written past a block of " << length;
    }
}

// The sample formats reach the fingerprint through different conversions (16-bit and 24-bit
// integers scaled to floats, floats as they are); each gives the tool's fingerprint.
TEST(FingerprintContextTest, EachSampleFormatEqualsTheCommandLineTool)
{
    struct Case {
        const char* name;
        int rate;
        int channels;
        const char* soxFormat;
        bool toFlac;
    };
    const Case cases[] = {
        {"flac-24-48k", 48000, 2, "-b 24", true},
        {"flac-16-mono", 44100, 1, "-b 16", true},
        {"wav-float-96k", 96000, 2, "-e floating-point -b 32", false},
        {"wav-16-22k", 22050, 2, "-b 16", false},
    };
    TempDir dir;
    FingerprintContext context;
    std::atomic<bool> stop{false};
    for (const Case& c : cases) {
        const std::string wav = dir.file(std::string(c.name) + ".wav");
        ASSERT_TRUE(makeSoxTone(wav, c.rate, c.channels, 15.0, c.soxFormat)) << c.name;
        std::string file = wav;
        if (c.toFlac) {
            file = dir.file(std::string(c.name) + ".flac");
            const std::string tone = cachedFixtureFile(soxToneRecipe(c.rate, c.channels, 15.0, c.soxFormat), ".wav");
            ASSERT_EQ(makeFixtureFile(file, "flac -s -f " + shellQuote(tone) + " -o {out} 2>/dev/null"), 0) << c.name;
        }
        const std::string expected = fpcalc(file);
        ASSERT_FALSE(expected.empty()) << c.name;
        const FingerprintResult result = context.compute(file, 0, 0, stop);
        EXPECT_EQ(result.fingerprint, expected) << c.name;
        EXPECT_EQ(result.durationMs, 15000) << c.name;
    }
}

TEST(FingerprintContextTest, WholeFileEqualsTheCommandLineTool)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "tone", 30.0);
    ASSERT_FALSE(flac.empty());
    const std::string expected = fpcalc(flac);
    ASSERT_FALSE(expected.empty());
    FingerprintContext context;
    std::atomic<bool> stop{false};
    const FingerprintResult result = context.compute(flac, 0, 0, stop);
    EXPECT_EQ(result.fingerprint, expected);
    EXPECT_EQ(result.durationMs, 30000);
    EXPECT_FALSE(result.stopped);
    // The context is used again for the next file: nothing of the first one stays in it.
    const std::string other = makeFlac(dir, "other", 12.5);
    ASSERT_FALSE(other.empty());
    const FingerprintResult second = context.compute(other, 0, 0, stop);
    EXPECT_EQ(second.fingerprint, fpcalc(other));
    EXPECT_EQ(second.durationMs, 12500);
}

// A track of a cue sheet is a range of its file: the fingerprint is the one of that range cut
// out by ffmpeg.
TEST(FingerprintContextTest, CueRangeEqualsTheToolOnTheCutRange)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "album", 40.0);
    ASSERT_FALSE(flac.empty());
    const std::int64_t start = 441000 + 123, last = 1323000 + 77;
    const std::string cut =
        makeCut(dir, 40.0, "start_sample=" + std::to_string(start) + ":end_sample=" + std::to_string(last));
    ASSERT_FALSE(cut.empty());
    const std::string expected = fpcalc(cut);
    ASSERT_FALSE(expected.empty());
    FingerprintContext context;
    std::atomic<bool> stop{false};
    const FingerprintResult result = context.compute(flac, start, last, stop);
    EXPECT_EQ(result.fingerprint, expected);
    EXPECT_EQ(result.durationMs, (last - start) * 1000 / 44100);
}

TEST(FingerprintContextTest, NothingWorthALookupGivesAnEmptyFingerprint)
{
    TempDir dir;
    const std::string shortFile = makeFlac(dir, "short", 2.0);
    ASSERT_FALSE(shortFile.empty());
    FingerprintContext context;
    std::atomic<bool> stop{false};
    // Two seconds hold no whole fingerprint item: the tool prints nothing either.
    EXPECT_EQ(fpcalc(shortFile), "");
    EXPECT_EQ(context.compute(shortFile, 0, 0, stop).fingerprint, "");
    EXPECT_EQ(context.compute(dir.file("missing.flac"), 0, 0, stop).fingerprint, "");
    const std::string text = dir.file("text.flac");
    ASSERT_EQ(runCommand("echo not audio > " + shellQuote(text)), 0);
    EXPECT_EQ(context.compute(text, 0, 0, stop).fingerprint, "");
}

// A track whose end was not known (last frame not past the first) is taken to the end of its
// file, not fingerprinted as silence.
TEST(FingerprintContextTest, RangeWithoutAnEndRunsToTheEndOfTheFile)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "tone", 20.0);
    ASSERT_FALSE(flac.empty());
    const std::int64_t start = 220500;
    const std::string cut = makeCut(dir, 20.0, "start_sample=" + std::to_string(start));
    ASSERT_FALSE(cut.empty());
    FingerprintContext context;
    std::atomic<bool> stop{false};
    for (const std::int64_t last : {std::int64_t(0), start}) {
        const FingerprintResult result = context.compute(flac, start, last, stop);
        EXPECT_EQ(result.durationMs, 15000) << last;
        EXPECT_EQ(result.fingerprint, fpcalc(cut)) << last;
    }
}

TEST(FingerprintContextTest, StopEndsTheDecodeWithoutAFingerprint)
{
    TempDir dir;
    const std::string flac = makeFlac(dir, "tone", 10.0);
    ASSERT_FALSE(flac.empty());
    FingerprintContext context;
    std::atomic<bool> stop{true};
    const FingerprintResult result = context.compute(flac, 0, 0, stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.fingerprint, "");
    // The next file, without the stop, is fingerprinted from its start.
    stop = false;
    EXPECT_EQ(context.compute(flac, 0, 0, stop).fingerprint, fpcalc(flac));
}

}  // namespace TestFile_audio_fingerprint_FingerprintContextTest
