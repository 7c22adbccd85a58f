// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/VolumeKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Corvelane::Audio {
namespace TestFile_audio_output_VolumeKernelsTest {
namespace {

// Feeds known sample values through the processors that makeVolumeProcessor builds for a device
// format and compares the resulting bytes exactly. Two paths are covered: kernel turns doubles
// into device samples and receives the gain as an argument, while scale works on samples already
// in the device's format and uses the gain held by the processor. In both cases setGain has to
// come first, since it decides the level and the muting. Further tests check which formats are
// refused and how each layout places its sign, padding and byte order.
TEST(VolumeKernels, WriteExactDeviceSamples)
{
    struct Case {
        const char* name;
        StreamFormat format;
        double volume;
        bool muted;
        std::vector<std::uint8_t> expected;  // for the inputs 0.5, -1.0, 1.0
    };
    const auto nm = StreamFormat::nonMixable;
    // In 16 bits, 0.5 becomes 16384, which is 0x4000 and is stored low byte first as 00 40. An
    // input of 1.0 would be 32768, one more than fits, and clips to 0x7FFF. At half volume the
    // same input gives 0x4000 and no longer clips. Float output needs no clipping, so 1.0 stays
    // 1.0 there.
    const std::vector<Case> cases = {
        {"16 LE full scale clips", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 1.0, false,
         {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F}},
        {"16 BE", StreamFormat::makePcm(44100, 1, 16, 16, false, nm | StreamFormat::bigEndian), 1.0, false,
         {0x40, 0x00, 0x80, 0x00, 0x7F, 0xFF}},
        {"16 at half volume", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 0.5, false,
         {0x00, 0x20, 0x00, 0xC0, 0x00, 0x40}},
        {"muted", StreamFormat::makePcm(44100, 1, 16, 16, false, nm), 1.0, true, {0, 0, 0, 0, 0, 0}},
        {"24 high in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm), 1.0, false,
         {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x7F}},
        {"24 low in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm | StreamFormat::alignedLow), 1.0, false,
         {0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
        {"24 packed", StreamFormat::makePcm(44100, 1, 24, 24, false, nm), 1.0, false,
         {0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}},
        {"32", StreamFormat::makePcm(44100, 1, 32, 32, false, nm), 1.0, false,
         {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"float", StreamFormat::makePcm(44100, 1, 32, 32, true, 0), 1.0, false,
         {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0x3F}},
    };
    const double input[] = {0.5, -1.0, 1.0};
    for (const auto& c : cases) {
        auto processor = makeVolumeProcessor(c.format, 16);
        processor->setGain(c.volume, c.muted);
        // The filler 0xEE occurs in none of the expected results, so a byte that the kernel fails
        // to write shows up as a mismatch.
        std::vector<std::uint8_t> out(c.expected.size(), 0xEE);
        processor->kernel(input, out.data(), 3, processor->gain);
        EXPECT_EQ(out, c.expected) << c.name;
        // The buffer size follows the 16 frames asked for at creation, not the 3 samples converted
        // here: 16-bit mono gives 16 times 2, or 32 bytes.
        EXPECT_EQ(processor->bufferBytes, 16u * c.format.blockAlign) << c.name;
    }
}

TEST(VolumeKernels, ScaleTheDevicesOwnSamplesInTheirFormat)
{
    // Samples already in the device's format: unchanged at the full level, at half level the
    // same samples as the float path gives for half level, silent when muted, and silence
    // rather than misread bytes for a slot whose samples are of another width.
    const auto nm = StreamFormat::nonMixable;
    const std::vector<std::pair<const char*, StreamFormat>> formats = {
        {"16 LE", StreamFormat::makePcm(44100, 1, 16, 16, false, nm)},
        {"16 BE", StreamFormat::makePcm(44100, 1, 16, 16, false, nm | StreamFormat::bigEndian)},
        {"24 high in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm)},
        {"24 low in 32", StreamFormat::makePcm(44100, 1, 32, 24, false, nm | StreamFormat::alignedLow)},
        {"24 packed", StreamFormat::makePcm(44100, 1, 24, 24, false, nm)},
        {"24 packed BE", StreamFormat::makePcm(44100, 1, 24, 24, false, nm | StreamFormat::bigEndian)},
        {"32", StreamFormat::makePcm(44100, 1, 32, 32, false, nm)},
        {"float", StreamFormat::makePcm(44100, 1, 32, 32, true, 0)},
        {"double", StreamFormat::makePcm(44100, 1, 64, 64, true, 0)},
    };
    // The first three values are powers of two in size, but the fourth has no exact form in any of
    // these formats and so brings rounding into the comparison.
    const double input[] = {0.5, -1.0, 1.0, 0.123456789};
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scalesInItsOwnFormat(format));
        auto processor = makeVolumeProcessor(format, 16);
        // All these formats are mono, so the block size is also the size of one sample: 3 bytes
        // for packed 24-bit, 8 for double.
        const std::uint32_t bytes = format.blockAlign;
        ASSERT_EQ(processor->sampleBytes, bytes);
        // The kernel's output at full level becomes the input for scale, and its output at half
        // level is the reference that scale has to match.
        std::vector<std::uint8_t> full(4 * bytes), half(4 * bytes), scaled(4 * bytes, 0xEE);
        processor->setGain(1.0, false);
        processor->kernel(input, full.data(), 4, processor->gain);
        processor->setGain(0.5, false);
        processor->kernel(input, half.data(), 4, processor->gain);

        // The gain is still 0.5 from the reference above and must be put back, because scale takes
        // its level from the processor.
        processor->setGain(1.0, false);
        processor->scale(full.data(), bytes, scaled.data(), 4);
        EXPECT_EQ(scaled, full) << "the full level passes the samples unchanged";
        processor->setGain(0.5, false);
        processor->scale(full.data(), bytes, scaled.data(), 4);
        // Halving a float only lowers its exponent, so all four samples must match exactly.
        // Integers round twice: in 16 bits 0.123456789 is stored as 4045, half of which is 2022.5,
        // while the direct path starts from about 2022.7 and gives 2023. The clipped 1.0 still has
        // to match, as half of 32767 is 16383.5 and must round up to 16384.
        if (format.isFloat()) {
            EXPECT_EQ(scaled, half);
        } else {
            // The last sample was rounded once already: half of it may sit one step away.
            EXPECT_TRUE(std::equal(scaled.begin(), scaled.begin() + 3 * bytes, half.begin()));
        }
        processor->setGain(1.0, true);
        processor->scale(full.data(), bytes, scaled.data(), 4);
        EXPECT_EQ(scaled, std::vector<std::uint8_t>(4 * bytes, 0)) << "muted";
        // The muted check left only zeros behind, so the filler is put back; otherwise the zeros
        // expected next would prove nothing about this call.
        std::fill(scaled.begin(), scaled.end(), 0xEE);
        processor->setGain(1.0, false);
        // Only the stated source width changes here. At full level the samples would otherwise
        // pass through unchanged, so the zeros can come only from the width check.
        processor->scale(full.data(), bytes + 1, scaled.data(), 4);
        EXPECT_EQ(scaled, std::vector<std::uint8_t>(4 * bytes, 0)) << "another width";
    }
    // Having 32-bit containers is not enough: 20 valid bits are turned down, and so is DSD in
    // 24-bit words.
    EXPECT_FALSE(scalesInItsOwnFormat(StreamFormat::makePcm(44100, 2, 32, 20, false, 0)));
    EXPECT_FALSE(scalesInItsOwnFormat(StreamFormat::makeDsd(2822400, 2, 24, 0)));
}

TEST(VolumeKernels, RefuseFormatsWithoutAKernel)
{
    const std::vector<StreamFormat> formats = {StreamFormat::makePcm(44100, 2, 32, 20, false, 0),
                                               StreamFormat::makeDsd(2822400, 2, 24, 0),
                                               StreamFormat::makePcm(44100, 2, 8, 8, false, 0)};
    for (const auto& f : formats) {
        // The failure line is reached only when no exception was thrown. An exception of a type
        // other than runtime_error is not caught here and fails the test as well.
        try {
            makeVolumeProcessor(f, 16);
            ADD_FAILURE() << "accepted " << f.validBits << " bits";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Wrong output format");
        }
    }
}

// Every layout for 0, ±0.5 and ±1.0, at full volume and muted: full scale clips instead of
// wrapping, negative values keep their sign in every width, and the native DSD words apply
// no volume.
TEST(VolumeKernels, EveryLayoutAtFullVolumeAndMuted)
{
    struct Case {
        const char* name;
        StreamFormat format;
        // Written as hex text in memory order, so a big-endian layout reads like the number itself
        // and a little-endian one is reversed.
        std::vector<const char*> samples;  // bytes of 0, 0.5, -0.5, 1.0, -1.0
    };
    const auto be = StreamFormat::bigEndian;
    const auto low = StreamFormat::alignedLow;
    // For 24 bits held low in 32, the spare byte carries the sign: -0.5 is 0xC00000, widened to
    // 0xFFC00000 and stored little-endian as 0000c0ff. When the samples sit high, the spare byte
    // is zero instead. The DSD rows use the same scaling as integers of their width, so 0.5 in 8
    // bits is 64, or 40 in hex.
    const std::vector<Case> cases = {
        {"16 LE", StreamFormat::makePcm(44100, 1, 16, 16, false, 0), {"0000", "0040", "00c0", "ff7f", "0080"}},
        {"16 BE", StreamFormat::makePcm(44100, 1, 16, 16, false, be), {"0000", "4000", "c000", "7fff", "8000"}},
        {"24 high in 32 LE", StreamFormat::makePcm(44100, 1, 32, 24, false, 0),
         {"00000000", "00000040", "000000c0", "00ffff7f", "00000080"}},
        {"24 high in 32 BE", StreamFormat::makePcm(44100, 1, 32, 24, false, be),
         {"00000000", "40000000", "c0000000", "7fffff00", "80000000"}},
        {"24 low in 32 LE", StreamFormat::makePcm(44100, 1, 32, 24, false, low),
         {"00000000", "00004000", "0000c0ff", "ffff7f00", "000080ff"}},
        {"24 low in 32 BE", StreamFormat::makePcm(44100, 1, 32, 24, false, low | be),
         {"00000000", "00400000", "ffc00000", "007fffff", "ff800000"}},
        {"24 packed LE", StreamFormat::makePcm(44100, 1, 24, 24, false, 0),
         {"000000", "000040", "0000c0", "ffff7f", "000080"}},
        {"24 packed BE", StreamFormat::makePcm(44100, 1, 24, 24, false, be),
         {"000000", "400000", "c00000", "7fffff", "800000"}},
        {"32 LE", StreamFormat::makePcm(44100, 1, 32, 32, false, 0),
         {"00000000", "00000040", "000000c0", "ffffff7f", "00000080"}},
        {"32 BE", StreamFormat::makePcm(44100, 1, 32, 32, false, be),
         {"00000000", "40000000", "c0000000", "7fffffff", "80000000"}},
        {"float LE", StreamFormat::makePcm(44100, 1, 32, 32, true, 0),
         {"00000000", "0000003f", "000000bf", "0000803f", "000080bf"}},
        {"float BE", StreamFormat::makePcm(44100, 1, 32, 32, true, be),
         {"00000000", "3f000000", "bf000000", "3f800000", "bf800000"}},
        {"double LE", StreamFormat::makePcm(44100, 1, 64, 64, true, 0),
         {"0000000000000000", "000000000000e03f", "000000000000e0bf", "000000000000f03f", "000000000000f0bf"}},
        {"double BE", StreamFormat::makePcm(44100, 1, 64, 64, true, be),
         {"0000000000000000", "3fe0000000000000", "bfe0000000000000", "3ff0000000000000", "bff0000000000000"}},
        {"DSD 32", StreamFormat::makeDsd(2822400, 1, 32, 0),
         {"00000000", "00000040", "000000c0", "ffffff7f", "00000080"}},
        {"DSD 16", StreamFormat::makeDsd(2822400, 1, 16, 0), {"0000", "0040", "00c0", "ff7f", "0080"}},
        {"DSD 8", StreamFormat::makeDsd(2822400, 1, 8, 0), {"00", "40", "c0", "7f", "80"}},
    };
    const double input[] = {0.0, 0.5, -0.5, 1.0, -1.0};
    // The buffer holds two digits and the terminating zero. The fixed width keeps leading zeros,
    // so each byte takes exactly two characters and texts can be compared directly.
    const auto hex = [](const std::uint8_t* bytes, std::size_t size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
            text += pair;
        }
        return text;
    };
    for (const auto& c : cases) {
        const bool dsd = c.format.isNativeDsd();
        for (bool muted : {false, true}) {
            auto processor = makeVolumeProcessor(c.format, 8);
            processor->setGain(1.0, muted);
            // Two hex digits stand for one byte, so 8 digits mean a width of 4. Only the first
            // text is measured, which requires all five samples of a case to have the same length.
            const std::size_t width = std::strlen(c.samples[0]) / 2;
            std::vector<std::uint8_t> out(width * 5, 0xEE);
            processor->kernel(input, out.data(), 5, processor->gain);
            for (std::size_t i = 0; i < 5; ++i) {
                // Muting turns PCM samples into zeros of the same width, whereas native DSD words
                // must come out just as they do unmuted.
                const std::string expected = muted && !dsd ? std::string(width * 2, '0') : c.samples[i];
                EXPECT_EQ(hex(out.data() + i * width, width), expected)
                    << c.name << (muted ? " muted" : "") << " sample " << input[i];
            }
        }
    }
}

}  // namespace
}  // namespace TestFile_audio_output_VolumeKernelsTest
}  // namespace Corvelane::Audio
