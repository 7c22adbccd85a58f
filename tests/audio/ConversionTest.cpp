// SPDX-License-Identifier: GPL-3.0-or-later
// Sample converters write the slot's format exactly and saturate; rate converters keep a
// tone's frequency and level and agree with sox's own rate conversion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/conversion/RateConverter.h"
#include "audio/conversion/SampleConverter.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_ConversionTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// One conversion and its expected result: a single mono sample, the layout it is written in, and
// the bytes that must appear in memory order.
struct ConverterCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    // Selects whether the converter reads the sample as a double or as a float; the table keeps it
    // as a double either way.
    bool doubleInput;
    // Filled in the order encoding, valid bits, container bits, flags. In this table flags 1 gives
    // big-endian bytes, and flags 2 puts 24 valid bits at the low end of a 32-bit container.
    SampleLayout layout;
    double sample;
    std::vector<std::uint8_t> bytes;
};

// Expected bytes come from scaling by 2^(valid bits - 1). For 16 bits, 0.5 * 32768 = 16384 =
// 0x4000, so 00 40 little-endian. 1193046 is 0x123456, and dividing it by 2^23 is exact in float
// as well as double, so no rounding can blur the byte order.
const ConverterCase ConverterCases[] = {
    {"half_to_16_le", true, {SampleEncoding::Pcm, 16, 16, 0}, 0.5, {0x00, 0x40}},
    {"minus_half_to_16_le", true, {SampleEncoding::Pcm, 16, 16, 0}, -0.5, {0x00, 0xC0}},
    {"half_to_16_be", true, {SampleEncoding::Pcm, 16, 16, 1}, 0.5, {0x40, 0x00}},
    {"half_to_24_packed", true, {SampleEncoding::Pcm, 24, 24, 0}, 0.5, {0x00, 0x00, 0x40}},
    {"minus_half_to_24_packed_be", true, {SampleEncoding::Pcm, 24, 24, 1}, -0.5, {0xC0, 0x00, 0x00}},
    // Three different bytes show their order.
    {"bytes_to_24_packed_be", true, {SampleEncoding::Pcm, 24, 24, 1}, 1193046.0 / 8388608.0, {0x12, 0x34, 0x56}},
    {"bytes_to_24_packed_le", true, {SampleEncoding::Pcm, 24, 24, 0}, 1193046.0 / 8388608.0, {0x56, 0x34, 0x12}},
    {"float_bytes_to_24_packed_be", false, {SampleEncoding::Pcm, 24, 24, 1}, 1193046.0 / 8388608.0, {0x12, 0x34, 0x56}},
    {"half_to_24_in_32_high", true, {SampleEncoding::Pcm, 24, 32, 0}, 0.5, {0x00, 0x00, 0x00, 0x40}},
    {"half_to_24_in_32_low", true, {SampleEncoding::Pcm, 24, 32, 2}, 0.5, {0x00, 0x00, 0x40, 0x00}},
    {"half_to_32", true, {SampleEncoding::Pcm, 32, 32, 0}, 0.5, {0x00, 0x00, 0x00, 0x40}},
    {"float_half_to_24_in_32_low", false, {SampleEncoding::Pcm, 24, 32, 2}, 0.5, {0x00, 0x00, 0x40, 0x00}},
    // Full scale and beyond saturate instead of wrapping to the opposite sign.
    {"one_to_16_saturates", true, {SampleEncoding::Pcm, 16, 16, 0}, 1.0, {0xFF, 0x7F}},
    {"over_to_24_saturates", true, {SampleEncoding::Pcm, 24, 24, 0}, 1.7, {0xFF, 0xFF, 0x7F}},
    {"under_to_32_saturates", true, {SampleEncoding::Pcm, 32, 32, 0}, -3.0, {0x00, 0x00, 0x00, 0x80}},
    {"float_one_to_24_in_32_saturates", false, {SampleEncoding::Pcm, 24, 32, 0}, 1.0, {0x00, 0xFF, 0xFF, 0x7F}},
    // Single precision rounds 2^31 - 1 up to 2^31: full scale must still stay positive.
    {"float_one_to_24_packed_saturates", false, {SampleEncoding::Pcm, 24, 24, 0}, 1.0, {0xFF, 0xFF, 0x7F}},
    {"one_to_32_saturates", true, {SampleEncoding::Pcm, 32, 32, 0}, 1.0, {0xFF, 0xFF, 0xFF, 0x7F}},
    // A sample that is not a number is written as silence, never as full scale.
    {"nan_to_32_is_silence", true, {SampleEncoding::Pcm, 32, 32, 0}, NAN, {0x00, 0x00, 0x00, 0x00}},
    {"float_nan_to_24_packed_is_silence", false, {SampleEncoding::Pcm, 24, 24, 0}, NAN, {0x00, 0x00, 0x00}},
    {"half_to_float", true, {SampleEncoding::Float, 32, 32, 0}, 0.5, {0x00, 0x00, 0x00, 0x3F}},
    {"half_to_float_be", true, {SampleEncoding::Float, 32, 32, 1}, 0.5, {0x3F, 0x00, 0x00, 0x00}},
};

// The plain TESTs below share this suite name without using this fixture; the instantiated cases
// run under the prefix Kinds/, which keeps the two groups apart.
class SampleConverterTest : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(SampleConverterTest, WritesTheExactBytes)
{
    // The buffer is larger than any sample in the table and prefilled with 0xEE, so the byte just
    // after the sample shows whether the converter wrote too much.
    const ConverterCase& c = GetParam();
    const SampleConverter converter = SampleConverter::make(c.doubleInput, 1, c.layout);
    std::vector<std::uint8_t> out(16, 0xEE);
    const double d = c.sample;
    const float f = float(c.sample);
    // The converter takes an untyped pointer, so it must point at the variable whose type matches
    // the flag given to make; a mismatch would reinterpret the bits instead of converting the
    // value.
    const void* in = c.doubleInput ? static_cast<const void*>(&d) : static_cast<const void*>(&f);
    EXPECT_EQ(converter(in, out.data(), 1), 1u);
    // Fatal on mismatch, because the slice and the guard byte below are both placed by the
    // expected size.
    ASSERT_EQ(converter.outputBytesPerSample(), c.bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + long(c.bytes.size())), c.bytes);
    EXPECT_EQ(out[c.bytes.size()], 0xEE) << "wrote past the sample";
}

// The lambda turns each row's name field into the test suffix, so a failure names the row instead
// of its index.
INSTANTIATE_TEST_SUITE_P(Kinds, SampleConverterTest, ::testing::ValuesIn(ConverterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Long runs go through the vector path and the tail; every sample must come out as it does alone.
TEST(SampleConverterTest, LongRunsSaturateAndSilenceNaNLikeSingleSamples)
{
    // The run lengths below cut this list at 4, 7 and 11 samples. Saturating values sit in the
    // first group, NaN is the last sample of the 7-run, and the small and near-full-scale values
    // appear only in the full run.
    const std::vector<double> in = {0.5, -0.5, 1.0, -1.0, 1.7, -3.0, NAN, 0.25, -1e-9, 0.9999999, -0.75};
    struct Layout {
        SampleLayout layout;
        // Expected slots read as native 32-bit integers, which matches the little-endian layouts
        // on a little-endian host.
        std::vector<std::int32_t> words;
    };
    // The same input differs by precision. -1e-9 * 2^31 is about -2.15 and truncates to -2, while
    // at 24 bits it is under one step and becomes 0. Positive full scale at 24 bits is 0x7FFFFF00,
    // because the low byte of the container stays zero.
    const Layout layouts[] = {
        {{SampleEncoding::Pcm, 24, 32, 0},
         {0x40000000, -0x40000000, 0x7FFFFF00, INT32_MIN, 0x7FFFFF00, INT32_MIN, 0, 0x20000000, 0, 0x7FFFFF00, -0x60000000}},
        {{SampleEncoding::Pcm, 32, 32, 0},
         {0x40000000, -0x40000000, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0x20000000, -2, 2147483433, -0x60000000}},
    };
    for (const auto& l : layouts) {
        const SampleConverter converter = SampleConverter::make(true, 1, l.layout);
        for (std::size_t n : {std::size_t(4), std::size_t(7), in.size()}) {
            // One extra word with a known pattern follows the run and must survive the call.
            std::vector<std::int32_t> out(n + 1, 0x5A5A5A5A);
            EXPECT_EQ(converter(in.data(), out.data(), n), n);
            EXPECT_EQ(std::vector<std::int32_t>(out.begin(), out.begin() + long(n)),
                      std::vector<std::int32_t>(l.words.begin(), l.words.begin() + long(n)))
                << l.layout.validBits << " bits, " << n << " samples";
            EXPECT_EQ(out[n], 0x5A5A5A5A) << "wrote past the run";
        }
    }
}

// Decoders' integers go straight into integer slots: every kind that takes them must write the
// bytes the double path writes for the same samples, at every source width, saturating samples
// beyond full scale and truncating what it scales down toward zero.
TEST(SampleConverterTest, IntegersGiveTheBytesOfTheDoublePath)
{
    // The layouts that accept integers directly: little-endian PCM, with 24 bits both packed and
    // at either end of a 32-bit container.
    const SampleLayout layouts[] = {
        {SampleEncoding::Pcm, 16, 16, 0}, {SampleEncoding::Pcm, 24, 24, 0}, {SampleEncoding::Pcm, 24, 32, 0},
        {SampleEncoding::Pcm, 24, 32, 2}, {SampleEncoding::Pcm, 32, 32, 0},
    };
    for (const auto& layout : layouts) {
        // Two channels, so a frame holds two samples and the counts passed below are frames, not
        // samples.
        const SampleConverter converter = SampleConverter::make(true, 2, layout);
        ASSERT_TRUE(converter.takesIntegers()) << layout.validBits << "/" << layout.containerBits;
        for (unsigned bits : {1u, 4u, 8u, 12u, 16u, 17u, 20u, 24u, 25u, 28u, 31u, 32u}) {
            // Magnitude of full scale for this source width, such as 32768 for 16 bits. It is
            // 64-bit because 2^31, needed at 32 bits, does not fit in an int32.
            const std::int64_t top = std::int64_t(1) << (bits - 1);
            // Values around zero and on both sides of full scale, including ones past it such as
            // top and -top - 1, plus small odd values whose low bits are lost when scaled down,
            // which exposes rounding that is not toward zero.
            std::vector<std::int64_t> wide = {0,        1,         -1,        top - 1, -top,     top,       -top - 1,
                                              2 * top,  -2 * top,  top / 3,   -top / 3, -top + 1,  INT32_MAX, INT32_MIN,
                                              -7,       7,         -255,      -257,     1 << 20,   -(1 << 20) - 3};
            // The multiplier scatters values over -top to top inclusive, and the same ones come up
            // on each run.
            for (std::int64_t k = 0; k < 37; ++k)  // long enough for the vector loops and their tails
                wide.push_back((k * 2654435761ll % (2 * top + 1)) - top);
            std::vector<std::int32_t> samples;
            // The source samples are int32, so wide values are clamped instead of wrapped: at 32
            // bits top itself becomes INT32_MAX.
            for (std::int64_t v : wide)
                samples.push_back(std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)));
            // Frames need an even number of samples. The lists above give 20 + 37 = 57, so one
            // more makes 58, or 29 frames.
            if (samples.size() % 2)
                samples.push_back(-3);
            // Each integer divided by its full scale, so 16384 at 16 bits becomes 0.5. An int32
            // fits exactly in a double and ldexp only changes the exponent, so the reference path
            // starts from the same value without rounding.
            std::vector<double> doubles;
            for (std::int32_t v : samples)
                doubles.push_back(std::ldexp(double(v), -int(bits - 1)));
            const std::size_t frames = samples.size() / 2;
            const std::size_t w = converter.outputBytesPerSample();
            const std::size_t bytes = samples.size() * w;
            std::vector<std::uint8_t> viaDoubles(bytes + 1, 0xA5);
            converter(doubles.data(), viaDoubles.data(), frames);
            // Slot memory need not start on any boundary: written at every word offset.
            for (std::size_t offset : {std::size_t(0), w, 2 * w, 3 * w}) {
                // Room for the skipped prefix, the run and one guard byte. With 3-byte samples the
                // offsets 0, 3, 6 and 9 cover every remainder modulo 4; with 4-byte samples they
                // step through a 16-byte vector.
                std::vector<std::uint8_t> direct(offset + bytes + 1, 0xA5);
                EXPECT_EQ(converter.fromIntegers(samples.data(), bits, direct.data() + offset, frames), frames);
                // Compared one sample at a time so that a failure reports the value, width and
                // offset that caused it.
                for (std::size_t i = 0; i < samples.size(); ++i)
                    ASSERT_TRUE(std::equal(direct.begin() + long(offset + i * w),
                                           direct.begin() + long(offset + (i + 1) * w), viaDoubles.begin() + long(i * w)))
                        << layout.validBits << "-in-" << layout.containerBits << " flags " << layout.flags << ", " << bits
                        << "-bit sample " << samples[i] << ", offset " << offset;
                EXPECT_EQ(direct.back(), 0xA5) << "wrote past the run";
                // The skipped prefix must still hold the fill pattern, which catches a vector loop
                // that steps back to an aligned address.
                EXPECT_TRUE(std::all_of(direct.begin(), direct.begin() + long(offset), [](std::uint8_t b) { return b == 0xA5; }))
                    << "wrote before the run";
            }
        }
    }
    // Big-endian, float and single-precision kinds go the double way only.
    EXPECT_FALSE(SampleConverter::make(true, 2, {SampleEncoding::Pcm, 24, 32, 1}).takesIntegers());
    EXPECT_FALSE(SampleConverter::make(true, 2, {SampleEncoding::Float, 32, 32, 0}).takesIntegers());
    // The same layout is accepted above with double input; only the input type differs.
    EXPECT_FALSE(SampleConverter::make(false, 2, {SampleEncoding::Pcm, 24, 32, 0}).takesIntegers());
}

// make must throw for these combinations, and the exact message is checked as well, since the
// float case has its own explanation.
TEST(SampleConverterTest, RefusesWhatItCannotWrite)
{
    struct Refusal {
        bool doubleInput;
        SampleLayout layout;
        const char* message;
    };
    // A float carries 24 significant bits, so 32-bit PCM is refused for float input although
    // double input may use it.
    const Refusal refusals[] = {
        {false, {SampleEncoding::Pcm, 32, 32, 0}, "Wrong output format: too precise for float input"},
        {true, {SampleEncoding::Pcm, 20, 32, 0}, "Wrong output format"},
        {true, {SampleEncoding::Float, 16, 16, 0}, "Wrong output format"},
    };
    for (const auto& r : refusals) {
        try {
            SampleConverter::make(r.doubleInput, 2, r.layout);
            // Reached only when make returns normally, which means the layout was wrongly
            // accepted.
            ADD_FAILURE() << r.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}

// Level (RMS x sqrt 2) and frequency of a tone, measured away from the edges.
struct ToneMeasure {
    // Peak level: a sine of amplitude 0.5 has an RMS of about 0.354, and multiplying by sqrt 2
    // gives 0.5 back.
    double amplitude;
    double frequency;
};

// Uses the middle 80 percent, so filter run-in and run-out don't affect the result. The signal
// needs at least 10 samples, since the loop reads x[i - 1], and at least two rising zero
// crossings, since otherwise the frequency is 0 / 0.
ToneMeasure measure(const std::vector<double>& x, double rate)
{
    const std::size_t from = x.size() / 10;
    const std::size_t to = x.size() - x.size() / 10;
    double sum = 0;
    std::size_t crossings = 0;
    double firstCross = -1, lastCross = -1;
    for (std::size_t i = from; i < to; ++i) {
        sum += x[i] * x[i];
        if (x[i - 1] < 0 && x[i] >= 0) {
            // Linear interpolation places the crossing between samples: -0.1 followed by 0.3
            // crosses a quarter of the way along. The condition above makes the divisor positive.
            const double t = double(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            // The first crossing only marks the start, so the counter holds whole periods.
            // Crossings at 10, 20 and 30 count 2, and at a rate of 1000 that gives 2 * 1000 / 20 =
            // 100 Hz.
            if (firstCross < 0)
                firstCross = t;
            else
                ++crossings;
            lastCross = t;
        }
    }
    return {std::sqrt(2 * sum / double(to - from)), crossings * rate / (lastCross - firstCross)};
}

// Starts at phase zero; frequency and rate must share a unit, as only their ratio matters.
std::vector<double> tone(double frequency, double rate, std::size_t frames, double amplitude)
{
    std::vector<double> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = amplitude * std::sin(2 * M_PI * frequency * double(i) / rate);
    return x;
}

// Streams the input as a player would: blocks in order, then one flush for what the converter
// still holds. The block must be above zero and is the same size the converter was created with,
// since maxOutput sizes the one buffer reused for each call.
std::vector<double> convertAll(RateConverter& converter, const std::vector<double>& input, std::size_t block)
{
    std::vector<double> out;
    std::vector<double> buffer(std::size_t(converter.maxOutput()));
    for (std::size_t at = 0; at < input.size(); at += block) {
        // The last block may be short: 96000 frames in blocks of 13714 leave 2 for an eighth call.
        const std::size_t n = std::min(block, input.size() - at);
        // Only the frames reported as produced are kept; the rest of the buffer may hold output
        // from an earlier call.
        const auto produced = converter.process(input.data() + at, std::int64_t(n), buffer.data(), converter.maxOutput());
        out.insert(out.end(), buffer.begin(), buffer.begin() + produced);
    }
    const auto tail = converter.flush(buffer.data(), converter.maxOutput());
    out.insert(out.end(), buffer.begin(), buffer.begin() + tail);
    return out;
}

struct RateCase {
    const char* name;
    // 2 builds the sox converter; any other value, 3 in this table, builds the r8brain one.
    int kind;
    std::uint32_t from;
    std::uint32_t to;
};

const RateCase RateCases[] = {
    {"sox_44k_to_96k", 2, 44100, 96000},   {"sox_44k_to_192k", 2, 44100, 192000},
    {"sox_96k_to_44k", 2, 96000, 44100},   {"sox_192k_to_44k", 2, 192000, 44100},
    {"r8b_44k_to_96k", 3, 44100, 96000},   {"r8b_44k_to_192k", 3, 44100, 192000},
    {"r8b_96k_to_44k", 3, 96000, 44100},   {"r8b_192k_to_44k", 3, 192000, 44100},
};

// Both parameterised tests below run for each row, so every rate pair is checked with both
// converters.
class RateConverterTest : public ::testing::TestWithParam<RateCase> {};

// The block is the largest input a caller will pass to process in one call. The sox settings are
// spelled out, while r8brain runs on its default settings.
std::unique_ptr<RateConverter> makeConverter(const RateCase& c, std::uint64_t block)
{
    if (c.kind == 2) {
        SoxRateSettings sox;
        sox.bandwidth = 99.5;
        sox.antiAliasing = 100;
        sox.phase = 50;
        return RateConverter::createSox(c.from, c.to, block, sox);
    }
    return RateConverter::createR8brain(c.from, c.to, block, R8brainSettings{});
}

TEST_P(RateConverterTest, KeepsFrequencyLevelAndLength)
{
    const RateCase& c = GetParam();
    const std::size_t frames = c.from;  // one second
    // A seventh of a second: it divides 44100 evenly but leaves a short last block at 96000 and
    // 192000.
    const std::size_t block = c.from / 7;
    auto converter = makeConverter(c, block);
    const auto input = tone(997, c.from, frames, 0.5);
    const auto out = convertAll(*converter, input, block);
    const double expectedLength = double(frames) * c.to / c.from;
    // One second of input must give one second of output, to within a frame; this also depends on
    // the flushed tail.
    EXPECT_NEAR(double(out.size()), expectedLength, 1.0);
    const ToneMeasure m = measure(out, c.to);
    EXPECT_NEAR(m.frequency, 997.0, 0.05);
    // 0.01 dB is about 0.12 percent, so the amplitude must lie between roughly 0.4994 and 0.5006.
    EXPECT_NEAR(20 * std::log10(m.amplitude / 0.5), 0.0, 0.01);  // within 0.01 dB
}

// Against sox's own rate conversion ("rate -v"): the two filters differ slightly, so they agree
// to within -90 dB of full scale (RMS of the difference) away from the edges.
TEST_P(RateConverterTest, AgreesWithSoxRate)
{
    const RateCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.raw");
    // Generates one second of mono tone as 32-bit float; -D turns dither off and -R keeps sox
    // repeatable, so no random noise enters the comparison.
    ASSERT_EQ(runCommand("sox -q -D -R -n -r " + std::to_string(c.from) + " -c 1 -b 32 -e floating-point " + shellQuote(in) +
                         " synth 1 sine 997 vol 0.5"),
              0);
    ASSERT_EQ(runCommand("sox -q -D -R " + shellQuote(in) + " -t f32 " + shellQuote(out) + " rate -v " + std::to_string(c.to)), 0);
    std::string raw;
    // Decodes the same WAV to raw doubles on standard output, so both converters start from
    // identical samples without a WAV parser here.
    runCommand("sox -q -D -R " + shellQuote(in) + " -t f64 -", &raw);
    std::vector<double> input(raw.size() / 8);
    // Copied instead of cast, since the bytes of a string are not guaranteed to be aligned for
    // double.
    std::memcpy(input.data(), raw.data(), input.size() * 8);
    const auto reference = readRawFloats(out);
    auto converter = makeConverter(c, 8192);
    const auto ours = convertAll(*converter, input, 8192);
    ASSERT_NEAR(double(ours.size()), double(reference.size()), 2.0);
    // Lengths may differ by up to two frames, so only the common part is compared.
    const std::size_t n = std::min(ours.size(), reference.size());
    double sum = 0;
    // Samples are paired by index, so timing counts as well: a shift of one frame at 96000 Hz
    // would leave a difference near -33 dB and fail.
    for (std::size_t i = n / 10; i < n - n / 10; ++i)
        sum += (ours[i] - reference[i]) * (ours[i] - reference[i]);
    // 10 * log10 of the mean square equals 20 * log10 of the RMS. The tiny constant keeps the
    // logarithm finite when both outputs are identical, giving -300 dB.
    const double rmsDb = 10 * std::log10(sum / double(n - n / 5) + 1e-30);
    EXPECT_LT(rmsDb, -90.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RateConverterTest, ::testing::ValuesIn(RateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds the same block before and after clear. Any filter history or resampling position that
// survived would change the count or the samples, so equality is exact, with no tolerance.
TEST(RateConverterTest, ClearStartsAFreshStream)
{
    auto converter = RateConverter::createR8brain(44100, 96000, 4410, R8brainSettings{});
    const auto input = tone(1000, 44100, 4410, 0.5);
    std::vector<double> first(std::size_t(converter->maxOutput())), second(first.size());
    const auto a = converter->process(input.data(), 4410, first.data(), converter->maxOutput());
    converter->clear();
    const auto b = converter->process(input.data(), 4410, second.data(), converter->maxOutput());
    // Fatal, because the loop reads both buffers up to a and the second holds only b converted
    // samples.
    ASSERT_EQ(a, b);
    for (std::int64_t i = 0; i < a; ++i)
        ASSERT_EQ(first[std::size_t(i)], second[std::size_t(i)]);
}

}  // namespace

}  // namespace TestFile_audio_ConversionTest
