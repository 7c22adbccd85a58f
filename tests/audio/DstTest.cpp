// SPDX-License-Identifier: GPL-3.0-or-later
// DST: frames from the test encoder decode bit-exact to the DSD they were made from; ffmpeg
// decodes each DST DSDIFF file and its plain twin to identical PCM; the header readers keep
// their limits; damaged frames print their message, fail and idle, never reading or writing
// outside their tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <unistd.h>

#include "audio/loaders/DstDecoder.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DstEncoder.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_DstTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t frameBytes(int channels, int multiple)
{
    return std::size_t(multiple) * 588 / 8 * std::size_t(channels);
}

// Test music: a modulated tone (what DST is made for) with some random frames mixed in.
Bytes music(int channels, int multiple, int frames)
{
    const std::uint32_t rate = std::uint32_t(multiple) * 44100;
    Bytes raw = dsdTone(1000.0, 0.5, rate, double(frames) / 75.0 + 0.01, unsigned(channels));
    raw.resize(frameBytes(channels, multiple) * std::size_t(frames));
    return raw;
}

Bytes decodeAll(const std::vector<Bytes>& frames, int channels, int multiple, int* failures = nullptr)
{
    DstDecoder decoder;
    EXPECT_TRUE(decoder.init(channels, multiple));
    Bytes out;
    Bytes frame(decoder.frameOutputSize());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int result = decoder.decodeFrame(frames[i].data(), frames[i].size(), frame.data(), int(i));
        if (failures)
            *failures += result;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

struct EncoderCase {
    const char* name;
    int channels;
    int multiple;
    DstEncoderOptions options;
    // ffmpeg 5.1 reads it: one segment per channel, shared segmentation and mapping, tables
    // of more than one entry, coded frames.
    bool ffmpegReads = true;
};

std::vector<EncoderCase> encoderCases()
{
    auto with = [](auto change) {
        DstEncoderOptions o;
        change(o);
        return o;
    };
    return {
        {"stereo, one plain filter of order 16", 2, 64, {}},
        {"mono, a single coefficient", 1, 64, with([](auto& o) { o.order = 1; })},
        {"stereo, order 128 with the half-probability start", 2, 64,
         with([](auto& o) { o.order = 128, o.halfProbability = true; })},
        {"stereo, coded coefficients (method 0)", 2, 64, with([](auto& o) { o.codedFilters = true, o.filterMethod = 0; })},
        {"stereo, coded coefficients (method 1)", 2, 64, with([](auto& o) { o.codedFilters = true, o.filterMethod = 1; })},
        {"stereo, coded coefficients (method 2)", 2, 64,
         with([](auto& o) { o.codedFilters = true, o.filterMethod = 2, o.order = 40; })},
        {"stereo, coded tables (methods 0 to 2)", 2, 64,
         with([](auto& o) { o.codedTables = true, o.tableMethod = 2, o.tableLength = 64; })},
        {"stereo, coded tables (method 1)", 2, 64, with([](auto& o) { o.codedTables = true, o.tableMethod = 1; })},
        {"stereo, two filter segments shared by both channels", 2, 64, with([](auto& o) { o.filterSegments = 2; }), false},
        {"stereo, two segments whose filters reach 128 and 5 bits back", 2, 64,
         with([](auto& o) { o.filterSegments = 2, o.order = 128, o.secondOrder = 5, o.halfProbability = true; }), false},
        {"six channels, filters of orders 9 and 120 in turn", 6, 64,
         with([](auto& o) { o.filterSegments = 2, o.sameForAllChannels = false, o.order = 9, o.secondOrder = 120; }), false},
        {"six channels, per-channel segments and mappings", 6, 64,
         with([](auto& o) { o.filterSegments = 2, o.sameForAllChannels = false; }), false},
        {"three channels, separate table segmentation and mapping", 3, 64,
         with([](auto& o) { o.sharedSegmentation = false, o.codedTables = true; }), false},
        {"stereo DSD128", 2, 128, with([](auto& o) { o.order = 32, o.codedFilters = true; })},
        {"mono DSD256, one-entry tables", 1, 256, with([](auto& o) { o.tableLength = 1; }), false},
        {"stereo, plain frames", 2, 64, with([](auto& o) { o.plain = true; }), false},
    };
}

// A case's three frames of music and their encoding, made once a process: the decoder's test
// and ffmpeg's read the same frames, and the encoder is most of what either costs. A test
// that changes what it reads takes a copy.
struct EncodedMusic {
    Bytes raw;
    std::vector<Bytes> frames;
};
const EncodedMusic& encodedMusic(const EncoderCase& c)
{
    static std::map<std::string, EncodedMusic> made;
    auto found = made.find(c.name);
    if (found == made.end()) {
        EncodedMusic music3{music(c.channels, c.multiple, 3), {}};
        music3.frames = encodeDstFrames(music3.raw, c.channels, c.multiple, c.options);
        found = made.emplace(c.name, std::move(music3)).first;
    }
    return found->second;
}

TEST(Dst, EncodedFramesDecodeBitExact)
{
    for (const auto& c : encoderCases()) {
        SCOPED_TRACE(c.name);
        const Bytes& raw = encodedMusic(c).raw;
        const auto& frames = encodedMusic(c).frames;
        int failures = 0;
        EXPECT_EQ(decodeAll(frames, c.channels, c.multiple, &failures), raw);
        EXPECT_EQ(failures, 0);
        // Random DSD too: nothing to predict, every table entry near 1/2.
        const Bytes noise = randomDsd(frameBytes(c.channels, c.multiple) / std::size_t(c.channels), unsigned(c.channels), 7);
        EXPECT_EQ(decodeAll(encodeDstFrames(noise, c.channels, c.multiple, c.options), c.channels, c.multiple), noise);
    }
}

// ffmpeg's DST decoder is an independent reading of the same coding: a DST file and its
// plain twin must give the same PCM. ffmpeg 5.1 refuses several segments per channel and
// separate segmentations or mappings ("not yet implemented"), and reads a single-entry
// probability table and a plain frame inside a DST stream differently from us; those rows
// stay out of this comparison.
TEST(Dst, FfmpegDecodesEachFileLikeItsPlainTwin)
{
    TempDir dir;
    // Every pair is decoded by one ffmpeg, each file to its own output: its start cost more
    // than the decoding.
    std::vector<std::string> names;
    std::vector<std::string> ffmpeg{"ffmpeg", "-v", "error"};
    for (const auto& c : encoderCases()) {
        if (!c.ffmpegReads)
            continue;
        const Bytes& raw = encodedMusic(c).raw;
        const auto& frames = encodedMusic(c).frames;
        const std::uint32_t rate = std::uint32_t(c.multiple) * 44100;
        const std::string pair = std::to_string(names.size());
        writeBytes(dir.file("dst" + pair + ".dff"), dstDsdiffFile(frames, c.channels, rate));
        writeBytes(dir.file("plain" + pair + ".dff"), plainDsdiffFile(raw, c.channels, rate));
        ffmpeg.insert(ffmpeg.end(), {"-i", dir.file("dst" + pair + ".dff"), "-i", dir.file("plain" + pair + ".dff")});
        names.push_back(c.name);
    }
    for (std::size_t pair = 0; pair < names.size(); ++pair) {
        const std::string n = std::to_string(pair);
        ffmpeg.insert(ffmpeg.end(), {"-map", std::to_string(2 * pair) + ":a", "-f", "f32le", dir.file("dst" + n + ".f32"),
                                     "-map", std::to_string(2 * pair + 1) + ":a", "-f", "f32le", dir.file("plain" + n + ".f32")});
    }
    const auto decoded = runPeer(ffmpeg);
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.errors;
    EXPECT_TRUE(decoded.errors.empty()) << decoded.errors;
    for (std::size_t pair = 0; pair < names.size(); ++pair) {
        SCOPED_TRACE(names[pair]);
        const std::string dst = readFile(dir.file("dst" + std::to_string(pair) + ".f32"));
        const std::string plain = readFile(dir.file("plain" + std::to_string(pair) + ".f32"));
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(dst.size(), plain.size());
        EXPECT_TRUE(dst == plain);
    }
}

// Damaged frames: each prints its message, returns 1 and leaves the idle pattern in the
// output; nothing is read or written outside the frame and the decoder's tables.
class FrameBits {
public:
    FrameBits& put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            m_bits.push_back(char('0' + (value >> i & 1)));
        return *this;
    }
    FrameBits& bits(const char* text)
    {
        m_bits += text;
        return *this;
    }
    Bytes bytes(std::size_t size = 0) const
    {
        Bytes out(std::max(size, (m_bits.size() + 7) / 8), 0);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i] == '1')
                out[i / 8] |= std::uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    std::string m_bits;
};

// The start of a mono DSD64 frame: DST-coded, segmentation shared by the tables.
FrameBits coded()
{
    return FrameBits().bits("11");
}
// One explicit filter segment of 1024 bits: the resolution (first one only, 13 bits for
// 4576 bytes) and the length in bytes.
FrameBits& segment(FrameBits& f, bool first, std::uint32_t length = 128)
{
    f.bits("0");
    if (first)
        f.put(1, 13);
    return f.put(length, 13);
}

TEST(Dst, DamagedFramesReportFailAndIdle)
{
    struct Case {
        const char* name;
        Bytes frame;
        const char* message;
        int channels = 1;
        int result = 1;
    };
    auto build = [](auto make) {
        FrameBits f = coded();
        make(f);
        return f.bytes(64);
    };
    std::vector<Case> cases = {
        {"a fifth explicit filter segment", build([](FrameBits& f) {
             f.bits("1");
             for (int i = 0; i < 5; ++i)
                 segment(f, i == 0);
         }),
         "ERROR: Too many segments for this channel!\n"},
        {"per channel: a fifth filter segment", build([](FrameBits& f) {
             f.bits("0");
             for (int i = 0; i < 4; ++i)
                 segment(f, i == 0);
             f.bits("1");
         }),
         "ERROR: Too many segments for this channel!\n"},
        {"resolution 0", build([](FrameBits& f) { f.bits("10").put(0, 13); }), "ERROR: Invalid segment resolution!\n"},
        {"resolution past the frame", build([](FrameBits& f) { f.bits("10").put(4577, 13); }),
         "ERROR: Invalid segment resolution!\n"},
        {"segment length 0", build([](FrameBits& f) { f.bits("10").put(1, 13).put(0, 13); }),
         "ERROR: Invalid segment length!\n"},
        {"segment leaving less than the minimum", build([](FrameBits& f) { f.bits("10").put(1, 13).put(4600, 13); }),
         "ERROR: Invalid segment length!\n"},
        {"table number 3 while two are known", build([](FrameBits& f) {
             f.bits("1");
             segment(f, true);
             segment(f, false);
             f.bits("1" "1" "1" "1" "11");
         }),
         "ERROR: Invalid table number for segment!\n"},
        {"a third filter for one channel", build([](FrameBits& f) {
             f.bits("1");
             segment(f, true);
             segment(f, false);
             f.bits("1" "1" "1" "1" "10");
         }),
         "ERROR: Too many tables for this frame!\n"},
        {"one mapping for channels of different segment counts", build([](FrameBits& f) {
             f.bits("0");
             segment(f, true);
             f.bits("1" "1" "1" "1" "1");
         }),
         "ERROR: Mapping can't be the same for all channels!\n", 2},
    };
    {
        FrameBits f = FrameBits().bits("1" "0" "1");
        segment(f, true);
        f.bits("1" "1" "1" "1" "1" "1" "0");
        cases.push_back({"shared mapping over different segmentations", f.bytes(64),
                         "ERROR: Not same number of segments for filters and Ptables!\n"});
    }
    auto filterThen = [&](const char* name, auto make, const char* message) {
        FrameBits f = coded();
        f.bits("1" "1" "1" "1" "0");
        make(f);
        cases.push_back({name, f.bytes(64), message});
    };
    filterThen("coefficient method of the filter's own order", [](FrameBits& f) { f.put(0, 7).bits("1" "00"); },
               "ERROR: Invalid coefficient coding method!\n");
    filterThen("coefficient method 3", [](FrameBits& f) { f.put(7, 7).bits("1" "11"); },
               "ERROR: Invalid coefficient coding method!\n");
    filterThen("coefficient 256", [](FrameBits& f) { f.put(1, 7).bits("1" "00").put(255, 9).put(0, 3).bits("010"); },
               "ERROR: filter coefficient out of range!\n");
    filterThen("a Rice code running off the frame", [](FrameBits& f) { f.put(1, 7).bits("1" "00").put(0, 9).put(0, 3); },
               "ERROR: filter coefficient out of range!\n");
    filterThen("table method longer than the table",
               [](FrameBits& f) { f.put(0, 7).bits("0").put(0, 9).put(1, 6).bits("1" "10"); },
               "ERROR: Invalid Ptable coding method!\n");
    filterThen("table entry 129",
               [](FrameBits& f) { f.put(0, 7).bits("0").put(0, 9).put(1, 6).bits("1" "00").put(127, 7).put(0, 3).bits("010"); },
               "ERROR: Ptable entry out of range!\n");
    {
        FrameBits f = coded();
        f.bits("1" "1" "1" "1" "0").put(0, 7).bits("0").put(0, 9).put(1, 6).bits("0").put(127, 7).put(127, 7).bits("1");
        cases.push_back({"arithmetic code opening with 1", f.bytes(4800), "ERROR: Illegal arithmetic code in frame 7!\n"});
    }
    {
        Bytes frame = encodeDstFrame(music(1, 64, 1), 1, 64, {});
        frame.resize(frame.size() + 64, 0);
        cases.push_back({"arithmetic code longer than what it decodes", frame, "ERROR: Arithmetic decoding error!\n"});
    }
    cases.push_back({"header cut short", coded().bits("1").bytes(0), nullptr});
    cases.push_back({"an empty frame", Bytes{}, nullptr});
    {
        Bytes plain(1 + 4704, 0x5A);
        plain[0] = 0x40;
        cases.push_back({"plain frame with stuffing bits set", plain, "ERROR: Illegal stuffing pattern in frame 7!\n", 1, 0});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DstDecoder decoder;
        ASSERT_TRUE(decoder.init(c.channels, 64));
        Bytes output(decoder.frameOutputSize() + 16, 0xEE);
        ::testing::internal::CaptureStderr();
        const int result = decoder.decodeFrame(c.frame.data(), c.frame.size(), output.data(), 7);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        if (c.message) {
            EXPECT_EQ(printed, c.message);
        }
        const std::size_t size = decoder.frameOutputSize();
        EXPECT_TRUE(std::all_of(output.begin() + std::ptrdiff_t(size), output.end(), [](auto b) { return b == 0xEE; }))
            << "nothing written past the frame";
        if (c.result == 1) {
            EXPECT_TRUE(std::all_of(output.begin(), output.begin() + std::ptrdiff_t(size), [](auto b) { return b == DsdIdleByte; }));
        }
    }
}

// The header readers' own edge cases.
TEST(Dst, HeaderReadersKeepTheirLimits)
{
    EXPECT_EQ(DstDecoder::bitsFor(0), 0);
    EXPECT_EQ(DstDecoder::bitsFor(1), 1);
    EXPECT_EQ(DstDecoder::bitsFor(4576), 13);
    {
        // Per channel, every channel one open segment: count 1, length 0, resolution 1.
        const Bytes data = FrameBits().bits("0" "1" "1").bytes();
        DstBitReader reader(data.data(), data.size());
        DstSegmentation s;
        s.resolution = 99;
        int same = -1;
        ASSERT_TRUE(DstDecoder::readSegmentation(reader, 2, 4704, 4, 1024, s, same));
        EXPECT_EQ(same, 0);
        EXPECT_EQ(s.resolution, 1);
        EXPECT_EQ(s.segmentCount[0], 1);
        EXPECT_EQ(s.segmentCount[1], 1);
        EXPECT_EQ(s.segmentLength[1][0], 0);
    }
    {
        // One segmentation for all: the other channels copy channel 0; then a mapping that
        // opens table 1 from one bit and table 2 from two.
        FrameBits f;
        f.bits("1");
        segment(f, true, 200);
        segment(f, false, 300);
        f.bits("1");
        f.bits("1" "1" "10");
        const Bytes data = f.bytes();
        DstBitReader reader(data.data(), data.size());
        DstSegmentation s;
        int same = 0, tables = 0;
        ASSERT_TRUE(DstDecoder::readSegmentation(reader, 3, 4704, 4, 1024, s, same));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s.segmentCount[c], 3);
            EXPECT_EQ(s.segmentLength[c][0], 200);
            EXPECT_EQ(s.segmentLength[c][1], 300);
            EXPECT_EQ(s.segmentLength[c][2], 0);
        }
        ASSERT_TRUE(DstDecoder::readTableMapping(reader, 3, 6, s, tables, same));
        EXPECT_EQ(tables, 3);
        EXPECT_EQ(s.tableForSegment[2][2], 2);
    }
    {
        // Four explicit segments and the open one pass with one segmentation for all
        // channels (the count is tested before each explicit length)...
        FrameBits f;
        f.bits("1");
        for (int i = 0; i < 4; ++i)
            segment(f, i == 0);
        f.bits("1");
        const Bytes data = f.bytes();
        DstBitReader reader(data.data(), data.size());
        DstSegmentation s;
        int same = 0;
        EXPECT_TRUE(DstDecoder::readSegmentation(reader, 1, 4704, 4, 1024, s, same));
        EXPECT_EQ(s.segmentCount[0], 5);
    }
    {
        // ...but eight explicit table segments and the open one would not fit the tables.
        FrameBits f;
        f.bits("1");
        f.bits("0").put(1, 13).put(16, 13);
        for (int i = 1; i < 8; ++i)
            f.bits("0").put(16, 13);
        f.bits("1");
        const Bytes data = f.bytes();
        DstBitReader reader(data.data(), data.size());
        DstSegmentation s;
        int same = 0;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(DstDecoder::readSegmentation(reader, 1, 4704, 8, 32, s, same));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Too many segments for this channel!\n");
    }
    {
        // Past the data every bit reads 0.
        const Bytes data = {0xFF};
        DstBitReader reader(data.data(), data.size());
        EXPECT_EQ(reader.bits(8), 0xFFu);
        EXPECT_EQ(reader.bits(8), 0u);
        EXPECT_TRUE(reader.exhausted());
    }
}

// Random damage to good frames: every outcome is a clean success or a clean failure.
TEST(Dst, RandomlyDamagedFramesNeverOverrun)
{
    DstEncoderOptions options;
    options.codedFilters = options.codedTables = true;
    options.filterSegments = 2;
    const Bytes good = encodeDstFrame(music(2, 64, 1), 2, 64, options);
    DstDecoder decoder;
    ASSERT_TRUE(decoder.init(2, 64));
    Bytes output(decoder.frameOutputSize());
    std::mt19937 random(5);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i) {
        Bytes frame = good;
        const std::size_t header = 64;
        for (int k = 0; k < 3; ++k)
            frame[random() % header] ^= std::uint8_t(1u << (random() % 8));
        if (i % 3 == 0)
            frame.resize(random() % frame.size());
        const int result = decoder.decodeFrame(frame.data(), frame.size(), output.data(), i);
        EXPECT_TRUE(result == 0 || result == 1);
    }
    ::testing::internal::GetCapturedStderr();
}

}  // namespace

}  // namespace TestFile_audio_DstTest
