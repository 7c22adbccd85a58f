// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/gapless/ServedStreamFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_gapless_ServedStreamFormatTest {
namespace {

// The checks hold the served file headers to exact bytes: the ten-byte sample rate an AIFF header
// carries, then whole WAVE, AIFF and DSDIFF headers, and none for raw PCM. One header array and
// one format struct are reused from container to container, so each block changes just the fields
// it needs and inherits the rest. The helpers read a field back at a fixed offset in either byte
// order, or as text. They check no bounds, so an offset plus its length must stay within the
// array, and a number may span at most eight bytes.
std::uint64_t bigField(const std::array<std::uint8_t, kLargestHeaderBytes>& h, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | h[at + static_cast<std::size_t>(i)];
    return v;
}

// Walks from the last byte down, so the first byte ends up lowest: 44 AC 00 00 (hex) at offset 24
// gives 0xAC44, which is 44100.
std::uint64_t littleField(const std::array<std::uint8_t, kLargestHeaderBytes>& h, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | h[at + static_cast<std::size_t>(i)];
    return v;
}

std::string text(const std::array<std::uint8_t, kLargestHeaderBytes>& h, std::size_t at, std::size_t n)
{
    return std::string(reinterpret_cast<const char*>(h.data() + at), n);
}

TEST(ServedStreamFormat, ExtendedRateBytes)
{
    // The first two bytes hold the exponent, biased by 16383, and the mantissa follows with its
    // top bit set. 48000 is 0xBB80 with exponent 0x400E; 96000 keeps that mantissa and moves the
    // exponent to 0x400F. Rate 0 has no such form and is expected to give the bytes of rate 1.
    const std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, 10>>> cases = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {96000, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {2822400, {0x40, 0x14, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& [rate, bytes] : cases)
        EXPECT_EQ(extendedSampleRate(rate), bytes) << rate;
}

TEST(ServedStreamFormat, HeaderFieldsPerContainer)
{
    std::array<std::uint8_t, kLargestHeaderBytes> h{};
    ServedHeaderFormat f;
    // Divisible by both 4 and 6, so the size is a whole number of frames for the 16-bit and the
    // 24-bit stereo case alike.
    f.dataBytes = 2147467260;
    f.sampleRate = 44100;
    f.blockAlign = 4;
    f.bitsPerSample = 16;
    f.trackFrames = 441000;

    ASSERT_EQ(buildServedHeader(ContainerKind::wave, false, f, h), 44u);
    EXPECT_EQ(text(h, 0, 4), "RIFF");
    // The RIFF size leaves out its own 8 bytes of id and length: 44 - 8 = 36 on top of the data.
    EXPECT_EQ(littleField(h, 4, 4), 2147467260u + 36);
    EXPECT_EQ(text(h, 8, 8), "WAVEfmt ");
    EXPECT_EQ(littleField(h, 20, 2), 1u);
    EXPECT_EQ(littleField(h, 22, 2), 2u);
    EXPECT_EQ(littleField(h, 24, 4), 44100u);
    EXPECT_EQ(littleField(h, 28, 4), 176400u);
    EXPECT_EQ(littleField(h, 32, 2), 4u);
    EXPECT_EQ(littleField(h, 34, 2), 16u);
    EXPECT_EQ(text(h, 36, 4), "data");
    EXPECT_EQ(littleField(h, 40, 4), 2147467260u);

    f.blockAlign = 6;
    f.bitsPerSample = 24;
    buildServedHeader(ContainerKind::wave, false, f, h);
    EXPECT_EQ(littleField(h, 28, 4), 44100u * 6);
    EXPECT_EQ(littleField(h, 32, 2), 6u);
    EXPECT_EQ(littleField(h, 34, 2), 24u);

    f.blockAlign = 4;
    f.bitsPerSample = 16;
    f.sampleRate = 96000;
    ASSERT_EQ(buildServedHeader(ContainerKind::aiff, false, f, h), 54u);
    EXPECT_EQ(text(h, 0, 4), "FORM");
    EXPECT_EQ(bigField(h, 4, 4), 2147467260u + 46);
    EXPECT_EQ(text(h, 8, 8), "AIFFCOMM");
    EXPECT_EQ(bigField(h, 16, 4), 18u);
    EXPECT_EQ(bigField(h, 20, 2), 2u);
    // The frame count comes from trackFrames, not from dataBytes / blockAlign, which would be
    // 536866815 here.
    EXPECT_EQ(bigField(h, 22, 4), 441000u);
    EXPECT_EQ(bigField(h, 26, 2), 16u);
    EXPECT_EQ(bigField(h, 28, 2), 0x400Fu);
    EXPECT_EQ(text(h, 38, 4), "SSND");
    EXPECT_EQ(bigField(h, 42, 4), 2147467260u + 8);
    EXPECT_EQ(bigField(h, 46, 8), 0u);

    // A DSD slot is DSDIFF whatever the renderer's kind.
    f.dataBytes = 0x7FFFFFFFFFFFBFFFull;
    f.sampleRate = 2822400;
    ASSERT_EQ(buildServedHeader(ContainerKind::aiff, true, f, h), 130u);
    EXPECT_EQ(text(h, 0, 4), "FRM8");
    // The id and the 8-byte length are not counted, so 130 - 12 = 118 is added.
    EXPECT_EQ(bigField(h, 4, 8), 0x7FFFFFFFFFFFBFFFull + 118);
    EXPECT_EQ(text(h, 12, 8), "DSD FVER");
    EXPECT_EQ(bigField(h, 28, 4), 0x01050000u);
    EXPECT_EQ(bigField(h, 36, 8), 74u);
    EXPECT_EQ(text(h, 44, 8), "SND FS  ");
    EXPECT_EQ(bigField(h, 60, 4), 2822400u);
    EXPECT_EQ(text(h, 78, 8), "SLFTSRGT");
    EXPECT_EQ(text(h, 98, 4), "DSD ");
    // The length byte and 14 characters make 15 bytes; one pad byte at 117 brings the next chunk
    // to the even offset 118.
    EXPECT_EQ(h[102], 14);
    EXPECT_EQ(text(h, 103, 14), "not compressed");
    EXPECT_EQ(text(h, 118, 4), "DSD ");
    EXPECT_EQ(bigField(h, 122, 8), 0x7FFFFFFFFFFFBFFFull);

    EXPECT_EQ(buildServedHeader(ContainerKind::rawPcm, false, f, h), 0u);
    EXPECT_EQ(servedHeaderBytes(ContainerKind::rawPcm, false), 0u);
    EXPECT_EQ(servedHeaderBytes(ContainerKind::rawPcm, true), 130u);
}

}  // namespace
}  // namespace TestFile_renderers_gapless_ServedStreamFormatTest
}  // namespace Corvelane::Renderers
