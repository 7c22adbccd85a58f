// SPDX-License-Identifier: GPL-3.0-or-later
// The AAC and ALAC segment source: segments made by ffmpeg from sox tones decode to the
// samples the ffmpeg program gives for the same file; damaged containers and headers fail
// with a clear status, never a crash, an endless walk or an allocation sized from a header.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "audio/loaders/AudioFileM4aLoader.h"
#include "audio/loaders/Mp4SegmentParser.h"
#include "audio/source/SegmentDecoder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "foundation/log/Log.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_SegmentSourceTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* Fragmented = "-f mp4 -movflags frag_keyframe+empty_moov+default_base_moof -frag_duration 200000";

Bytes bytesOf(const std::string& path)
{
    const std::string text = readFile(path);
    return Bytes(text.begin(), text.end());
}

// A segment made by ffmpeg from a sox tone of `channels` channels at `rate`.
Bytes makeSegment(TempDir& dir, const std::string& name, int rate, int channels, const std::string& encode)
{
    const std::string out = dir.file(name);
    // Encoded from the kept tone: the same segment is encoded once for the build folder.
    const std::string tone = cachedFixtureFile(soxToneRecipe(rate, channels, 1.1, "-b 16"), ".wav");
    if (tone.empty() || makeFixtureFile(out, "ffmpeg -v error -y -i " + shellQuote(tone) + " " + encode + " {out}") != 0)
        return {};
    return bytesOf(out);
}

std::shared_ptr<AudioFileM4aLoader> openSegment(const Bytes& bytes, const std::string& contentType)
{
    auto source = std::make_shared<AudioFileM4aLoader>("https://segments.invalid/segment", 8, "", false);
    source->contentType = contentType;
    source->reader = std::make_shared<MemoryByteReader>(bytes, contentType, true);
    if (!source->open(source->location))
        return nullptr;
    // Every channel read in its own place, as the device-less reads of the peer give them.
    source->processChannels = source->channels;
    return source;
}

// Everything the source delivers, as interleaved floats, and the read's final status.
std::vector<float> readAll(AudioFileLoader& source, std::int32_t& status, std::size_t limit = SIZE_MAX)
{
    const std::size_t chunk = 3001;  // no multiple of any packet size
    const std::size_t width = std::max(source.channels, 1u);
    std::vector<float> got, buffer(chunk * width);
    status = 0;
    while (got.size() < limit) {
        const std::int64_t n = source.readInterleavedFloat(buffer.data(), chunk, status);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n * std::int64_t(width));
        if (status != 0)
            break;
    }
    return got;
}

// The samples the ffmpeg program decodes from the same file, as floats.
std::vector<float> peerSamples(TempDir& dir, const Bytes& segment, const std::string& demuxerOptions,
                               const std::string& format)
{
    const std::string in = dir.file("peer-in");
    const std::string ref = dir.file("peer.raw");
    {
        std::FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(segment.data(), 1, segment.size(), f);
        std::fclose(f);
    }
    // The peer's decode of these bytes is kept for the build folders: the segments are the
    // kept encodings, so a later run takes the samples without ffmpeg.
    const std::string question = "ffmpeg -v error -y " + demuxerOptions + " -i {segment} -f " + format;
    const std::string samples = keptAnswer(in, question, [&] {
        const std::string command = "ffmpeg -v error -y " + demuxerOptions + " -i " + shellQuote(in) + " -f " +
                                    format + " " + shellQuote(ref);
        return runCommand(command) == 0 ? readFile(ref) : std::string();
    });
    if (samples.empty())
        return {};
    {
        std::FILE* f = std::fopen(ref.c_str(), "wb");
        std::fwrite(samples.data(), 1, samples.size(), f);
        std::fclose(f);
    }
    if (format == "f32le")
        return readRawFloats(ref);
    const int width = format == "s16le" ? 2 : 4;
    std::vector<float> values;
    for (const std::int32_t v : readRawIntegers(ref, width))
        values.push_back(float(double(v) / (width == 2 ? 32768.0 : 2147483648.0)));
    return values;
}

struct DecodeCase {
    const char* name;
    const char* file;
    int rate;
    int channels;
    std::string encode;
    const char* contentType;
    const char* codecName;
    bool adts;
    bool fragmented;
    // The peer keeps the priming samples an edit list would cut: the source trims nothing.
    const char* peerOptions;
    const char* peerFormat;
};

const DecodeCase DecodeCases[] = {
    {"adts_stereo", "a.aac", 44100, 2, "-c:a aac -b:a 128k", "audio/aac", "AAC", true, false, "", "f32le"},
    {"adts_5_1", "a.aac", 48000, 6, "-c:a aac -b:a 256k", "audio/aacp", "AAC", true, false, "", "f32le"},
    {"adts_mono_22k", "a.aac", 22050, 1, "-c:a aac -b:a 48k", "audio/aac", "AAC", true, false, "", "f32le"},
    {"mp4_aac_fragmented", "a.mp4", 44100, 2, std::string("-c:a aac -b:a 128k ") + Fragmented, "audio/mp4", "AAC",
     false, true, "", "f32le"},
    {"mp4_aac_plain", "a.m4a", 48000, 2, "-c:a aac -b:a 128k", "audio/mp4", "AAC", false, false,
     "-ignore_editlist 1", "f32le"},
    {"mp4_alac16_plain", "a.m4a", 44100, 2, "-c:a alac -sample_fmt s16p", "audio/mp4", "Apple Lossless", false,
     false, "", "s16le"},
    {"mp4_alac24_fragmented", "a.mp4", 96000, 2, std::string("-c:a alac -sample_fmt s32p ") + Fragmented,
     "audio/mp4", "Apple Lossless", false, true, "", "s32le"},
    {"mp4_alac16_6ch_fragmented", "a.mp4", 48000, 6, std::string("-c:a alac -sample_fmt s16p ") + Fragmented,
     "audio/mp4", "Apple Lossless", false, true, "", "s16le"},
};

class SegmentDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SegmentDecodeTest, DecodesToTheSamplesOfLibavcodec)
{
    const DecodeCase& c = GetParam();
    TempDir dir;
    const Bytes segment = makeSegment(dir, c.file, c.rate, c.channels, c.encode);
    ASSERT_FALSE(segment.empty());
    const std::vector<float> expected = peerSamples(dir, segment, c.peerOptions, c.peerFormat);
    ASSERT_FALSE(expected.empty());

    auto source = openSegment(segment, c.contentType);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->formatName(), c.codecName);
    EXPECT_EQ(source->isAdts, c.adts);
    EXPECT_EQ(source->isFragmented, c.fragmented);
    EXPECT_EQ(source->sampleRate, std::uint32_t(c.rate));
    EXPECT_EQ(source->channels, std::uint32_t(c.channels));
    if (c.adts) {
        EXPECT_EQ(source->totalFrames, INT64_MAX);
        EXPECT_TRUE(source->unknownLength);
        EXPECT_EQ(source->seek(0, false), -1);
    }
    if (!c.adts && !c.fragmented) {
        EXPECT_LE(source->totalFrames, std::int64_t(expected.size()) / c.channels);
        EXPECT_GT(source->totalFrames, std::int64_t(expected.size()) / c.channels - 1024);
    }
    const std::uint64_t masks[] = {0, 0x3, 0x3, 0x7, 0x107, 0x37, 0x3F};
    EXPECT_EQ(source->channelMask, masks[c.channels]);

    std::int32_t status = 0;
    const std::vector<float> got = readAll(*source, status);
    EXPECT_EQ(status, ReadStatusEnd);
    std::vector<float> wanted = expected;
    if (!c.adts) {
        // The last packet delivers the frames its table entry gives it (the encoder's padding
        // after the end is not played); the peer decodes it whole.
        ASSERT_LE(got.size(), expected.size());
        ASSERT_GT(got.size() + std::size_t(1024 * c.channels), expected.size());
        wanted.resize(got.size());
        if (!c.fragmented) {
            EXPECT_EQ(got.size(), std::size_t(source->totalFrames) * std::size_t(c.channels));
        }
    }
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], wanted[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentDecodeTest, ::testing::ValuesIn(DecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Offset of the first box of `type` (its size field); npos when there is none.
std::size_t findBox(const Bytes& file, const char* type, std::size_t from = 0)
{
    for (std::size_t i = std::max<std::size_t>(from, 4); i + 4 <= file.size(); ++i)
        if (std::memcmp(&file[i], type, 4) == 0)
            return i - 4;
    return std::string::npos;
}

void put32(Bytes& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file.at(at + std::size_t(i)) = std::uint8_t(value >> (24 - 8 * i));
}

TEST(SegmentSource, SeeksToThePacketThatHoldsTheFrame)
{
    TempDir dir;
    // ALAC packets decode on their own, so a packet decoded afresh after a seek must give
    // exactly the samples of the whole-file decode.
    const Bytes segment = makeSegment(dir, "a.m4a", 44100, 2, "-c:a alac -sample_fmt s16p");
    ASSERT_FALSE(segment.empty());
    const std::vector<float> expected = peerSamples(dir, segment, "", "s16le");
    auto source = openSegment(segment, "audio/mp4");
    ASSERT_TRUE(source);
    const auto& table = source->packetTable();
    ASSERT_GE(table.size(), 3u);
    const std::int64_t packetFrames = table[0].frames;
    struct Case {
        std::int64_t frame;
        std::int64_t result;
    };
    for (const Case c : {Case{packetFrames + 904, packetFrames + 904}, Case{0, 0}, Case{2 * packetFrames, 2 * packetFrames},
                         Case{source->totalFrames - 1, source->totalFrames - 1}, Case{source->totalFrames, -1},
                         Case{-5, -1}}) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(source->seek(c.frame, false), c.result);
        if (c.result < 0)
            continue;
        // The packet that holds the frame was decoded: the next one is due.
        EXPECT_EQ(source->packetIndex(), std::size_t(c.frame / packetFrames) + 1);
        std::int32_t status = 0;
        const std::vector<float> got = readAll(*source, status, 2000);
        const std::size_t from = std::size_t(c.frame) * 2;
        ASSERT_LE(from + std::min<std::size_t>(got.size(), 2000), expected.size());
        ASSERT_FALSE(got.empty());
        for (std::size_t i = 0; i < std::min<std::size_t>(got.size(), 2000); ++i)
            ASSERT_EQ(got[i], expected[from + i]) << "sample " << i;
    }
}

TEST(SegmentSource, FrameFiveThousandOfKilopacketsIsInTheFifthPacket)
{
    TempDir dir;
    const Bytes segment = makeSegment(dir, "a.m4a", 44100, 2, "-c:a aac -b:a 128k");
    auto source = openSegment(segment, "audio/mp4");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->packetTable().at(4).frames, 1024u);
    ASSERT_EQ(source->seek(5000, false), 5000);
    // Packets 0 to 3 hold frames 0 to 4095; index 4 holds 4096 to 5119, read from its 905th.
    EXPECT_EQ(source->packetIndex(), 5u);
    std::int32_t status = 0;
    const std::vector<float> afterSeek = readAll(*source, status, 2 * (1024 - 904));
    ASSERT_GE(afterSeek.size(), std::size_t(2 * (1024 - 904)));
    // The same packet decoded afresh from its start gives those frames at 904 onwards.
    ASSERT_EQ(source->seek(4096, false), 4096);
    const std::vector<float> whole = readAll(*source, status, 2 * 1024);
    ASSERT_GE(whole.size(), std::size_t(2 * 1024));
    for (std::size_t i = 0; i < std::size_t(2 * (1024 - 904)); ++i)
        ASSERT_EQ(afterSeek[i], whole[2 * 904 + i]) << i;
}

// The decoder's layout wins over the header's: PS turns a mono header into stereo output and
// SBR doubles the frames, so nothing is sized or strided from the header. Here the sample
// entry says one channel of a stereo stream.
TEST(SegmentSource, DecodedLayoutWinsOverTheHeader)
{
    TempDir dir;
    const Bytes stereo = makeSegment(dir, "a.m4a", 44100, 2, "-c:a aac -b:a 128k");
    ASSERT_FALSE(stereo.empty());
    const std::vector<float> expected = peerSamples(dir, stereo, "-ignore_editlist 1", "f32le");
    Bytes file = stereo;
    const std::size_t entry = findBox(file, "mp4a");
    ASSERT_NE(entry, std::string::npos);
    file.at(entry + 8 + 16) = 0, file.at(entry + 8 + 17) = 1;  // the entry's channel count
    auto source = openSegment(file, "audio/mp4");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->channels, 2u);
    std::int32_t status = 0;
    const std::vector<float> got = readAll(*source, status);
    ASSERT_GT(got.size(), 44100u * 2);
    ASSERT_LE(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "sample " << i;
}

TEST(SegmentSource, ARateAboveWhatTheSampleEntryHoldsIsReadFromTheCodecsConfiguration)
{
    // The sample entry's 16.16 field stops at 65535 Hz (ffmpeg writes 0 there above it): the
    // container must give the rate the codec's own configuration holds.
    struct Case {
        const char* name;
        int rate;
        std::string encode;
    };
    const Case cases[] = {
        {"Apple Lossless at 96 kHz", 96000, "-c:a alac -sample_fmt s16p"},
        {"Apple Lossless at 176.4 kHz", 176400, "-c:a alac -sample_fmt s16p"},
        {"AAC at 96 kHz", 96000, "-c:a aac -b:a 256k"},
        {"AAC at 88.2 kHz", 88200, "-c:a aac -b:a 256k"},
        {"AAC at 44.1 kHz", 44100, "-c:a aac -b:a 128k"},
        {"fragmented AAC at 96 kHz", 96000, std::string("-c:a aac -b:a 256k ") + Fragmented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes file = makeSegment(dir, "a.m4a", c.rate, 2, c.encode);
        ASSERT_FALSE(file.empty());
        MemoryByteReader reader(file, "audio/mp4", false);
        const Mp4Track track = parseMp4Container(reader);
        EXPECT_EQ(track.sampleRate, std::uint32_t(c.rate));
    }
}

TEST(SegmentSource, NamesAndBitRatesComeFromTheStreamDescription)
{
    if (Util::isLoggingSetUp())
        GTEST_SKIP() << "the log already writes elsewhere in this process";
    TempHome home;
    Util::setUpLogging();
    TempDir dir;
    const Bytes plain = makeSegment(dir, "a.m4a", 44100, 2, "-c:a aac -b:a 128k");
    ASSERT_FALSE(plain.empty());
    const std::size_t esds = findBox(plain, "esds");
    ASSERT_NE(esds, std::string::npos);
    // The decoder configuration: object type 0x40, stream type byte 0x15, then the buffer
    // size, the largest and the average bit rate; the decoder-specific information follows.
    std::size_t config = esds + 8;
    while (!(plain.at(config) == 0x40 && plain.at(config + 1) == 0x15))
        ++config;
    const std::size_t average = config + 2 + 3 + 4;
    std::size_t specific = average + 4;
    ASSERT_EQ(plain.at(specific), 5);
    ++specific;
    while (plain.at(specific) & 0x80)
        ++specific;
    const std::size_t cookie = specific + 1;

    struct Case {
        const char* name;
        std::uint32_t averageBitRate;
        int objectType;
        const char* codecName;
        bool opens;
        const char* logLine;
    };
    const Case cases[] = {
        {"320 kbit/s", 320000, 2, "AAC", true, ""},
        {"rounded down to a multiple of 8", 129000, 2, "AAC", true, ""},
        {"HE-AAC", 128000, 5, "HE-AAC", true, ""},
        {"HE-AAC v2", 128000, 29, "HE-AAC V2", true, ""},
        // This platform's decoder has no USAC.
        {"xHE-AAC", 128000, 42, "xHE-AAC", false, "AAC decoder: unknown codec 42 in file "},
        // Decoded as plain AAC, which a stream of another kind may not survive: its opening
        // is not pinned.
        {"an object type without a name", 128000, 4, "AAC", true, "AAC decoder: unknown codec 4 in file "},
    };
    const std::uint32_t bitRates[] = {320, 128, 128, 128, 128, 128};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Bytes file = plain;
        put32(file, average, c.averageBitRate);
        // The object type in the configuration's first five bits (31 escapes to six more).
        if (c.objectType < 31) {
            file[cookie] = std::uint8_t(c.objectType << 3 | (file[cookie] & 7));
        } else {
            const int rest = c.objectType - 32;
            file[cookie] = std::uint8_t(31 << 3 | rest >> 3);
            file[cookie + 1] = std::uint8_t((rest & 7) << 5 | (file[cookie + 1] & 0x1F));
        }
        ::testing::internal::CaptureStderr();
        auto source = std::make_shared<AudioFileM4aLoader>("https://segments.invalid/segment", 8, "", false);
        source->reader = std::make_shared<MemoryByteReader>(file, "audio/mp4", true);
        const bool opened = source->open(source->location);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(source->codecName, c.codecName);
        // Variants the decoder cannot set up from a patched two-byte configuration may still
        // refuse to open; the ones that must open are plain AAC.
        if (!c.opens || c.objectType == 2) {
            EXPECT_EQ(opened, c.opens);
        }
        if (opened) {
            EXPECT_EQ(source->bitRate, bitRates[i]);
        }
        if (*c.logLine) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        }
    }
}

// Damaged containers and headers: each is refused at open or read to a clean end, within a
// bounded number of reads and no more frames than the intact segment holds.
TEST(SegmentSource, DamagedSegmentsFailCleanly)
{
    TempDir dir;
    // The movie box first, as in the initialisation segments of a stream.
    const Bytes plainAac = makeSegment(dir, "a.m4a", 44100, 2, "-c:a aac -b:a 128k -movflags +faststart");
    const Bytes fragmentedAac = makeSegment(dir, "f.mp4", 44100, 2, std::string("-c:a aac -b:a 128k ") + Fragmented);
    const Bytes alac = makeSegment(dir, "l.m4a", 44100, 2, "-c:a alac -sample_fmt s16p -movflags +faststart");
    const Bytes adts = makeSegment(dir, "a.aac", 44100, 2, "-c:a aac -b:a 128k");
    for (const Bytes* b : {&plainAac, &fragmentedAac, &alac, &adts})
        ASSERT_FALSE(b->empty());

    enum class Outcome { refused, opens, either };
    using Mutation = std::function<void(Bytes&)>;
    struct Case {
        const char* name;
        const Bytes* base;
        const char* contentType;
        Mutation mutate;
        Outcome outcome;
    };
    auto atBox = [](const char* type, std::size_t skip, std::uint32_t value) {
        return [=](Bytes& file) {
            const std::size_t at = findBox(file, type);
            ASSERT_NE(at, std::string::npos) << type;
            put32(file, at + skip, value);
        };
    };
    auto cut = [](double fraction) {
        return [=](Bytes& file) { file.resize(std::size_t(double(file.size()) * fraction)); };
    };
    auto adtsLength = [](std::size_t frame, std::uint32_t length) {
        return [=](Bytes& file) {
            std::size_t at = 0;
            for (std::size_t k = 0; k < frame; ++k)
                at += (std::uint32_t(file[at + 3] & 3) << 11) | (std::uint32_t(file[at + 4]) << 3) | (file[at + 5] >> 5);
            file[at + 3] = std::uint8_t((file[at + 3] & ~3u) | (length >> 11));
            file[at + 4] = std::uint8_t(length >> 3);
            file[at + 5] = std::uint8_t((file[at + 5] & 0x1F) | (length & 7) << 5);
        };
    };
    const std::vector<Case> cases = {
        {"AAC cut to a tenth", &plainAac, "audio/mp4", cut(0.1), Outcome::either},
        {"AAC cut in half", &plainAac, "audio/mp4", cut(0.5), Outcome::opens},
        {"fragments cut in half", &fragmentedAac, "audio/mp4", cut(0.5), Outcome::opens},
        {"fragments cut inside the movie box", &fragmentedAac, "audio/mp4", cut(0.02), Outcome::refused},
        {"ALAC cut in half", &alac, "audio/mp4", cut(0.5), Outcome::opens},
        // A box that claims no size, or less than its header, would walk on the spot.
        {"movie header of size 0", &plainAac, "audio/mp4", atBox("mvhd", 0, 0), Outcome::either},
        {"track of size 0", &plainAac, "audio/mp4", atBox("trak", 0, 0), Outcome::either},
        {"movie box of size 4", &plainAac, "audio/mp4", atBox("moov", 0, 4), Outcome::refused},
        // Size 0 runs to the end of the input: the fragments become part of the movie box.
        {"movie box of size 0", &fragmentedAac, "audio/mp4", atBox("moov", 0, 0), Outcome::either},
        {"fragment header of size 0", &fragmentedAac, "audio/mp4", atBox("tfhd", 0, 0), Outcome::refused},
        {"fragment of size 4", &fragmentedAac, "audio/mp4", atBox("moof", 0, 4), Outcome::either},
        {"sample table of size 7", &alac, "audio/mp4", atBox("stsz", 0, 7), Outcome::refused},
        // Counts that would size tables far beyond their box.
        {"4 billion time entries", &plainAac, "audio/mp4", atBox("stts", 12, 0xFFFFFFFF), Outcome::refused},
        {"4 billion packets in one time entry", &plainAac, "audio/mp4", atBox("stts", 16, 0xFFFFFFFF),
         Outcome::refused},
        {"4 billion sizes", &alac, "audio/mp4", atBox("stsz", 16, 0xFFFFFFFF), Outcome::refused},
        {"packet of 4 GB", &alac, "audio/mp4", atBox("stsz", 20, 0xFFFFFFF0), Outcome::refused},
        {"constant packet size of 4 GB", &plainAac, "audio/mp4", atBox("stsz", 12, 0xFFFFFFF0), Outcome::refused},
        {"4 billion samples in a run", &fragmentedAac, "audio/mp4", atBox("trun", 12, 0xFFFFFFFF), Outcome::either},
        {"sample entry of 4 GB", &plainAac, "audio/mp4", atBox("stsd", 16, 0xFFFFFFFF), Outcome::refused},
        {"esds of 4 GB", &plainAac, "audio/mp4", atBox("esds", 0, 0xFFFFFFF0), Outcome::refused},
        {"descriptor length past its box", &plainAac, "audio/mp4",
         [](Bytes& file) {
             const std::size_t esds = findBox(file, "esds");
             std::size_t at = esds + 12;
             ASSERT_EQ(file[at], 3);
             for (++at; file[at] & 0x80; ++at)
                 file[at] = 0xFF;
             file[at] = 0x7F;
         },
         Outcome::either},
        {"no accepted brand", &plainAac, "audio/mp4", atBox("ftyp", 8, 0x71742020), Outcome::either},
        // ADTS: a frame length inside its own header would give a negative payload.
        {"first ADTS length 3", &adts, "audio/aac", adtsLength(0, 3), Outcome::refused},
        {"first ADTS length 7", &adts, "audio/aac", adtsLength(0, 7), Outcome::refused},
        {"third ADTS length 2", &adts, "audio/aac", adtsLength(2, 2), Outcome::opens},
        {"ADTS length of 8191", &adts, "audio/aac", adtsLength(1, 8191), Outcome::opens},
        {"ADTS cut in a header", &adts, "audio/aac",
         [](Bytes& file) {
             file.resize((std::uint32_t(file[3] & 3) << 11 | std::uint32_t(file[4]) << 3 | file[5] >> 5) + 4);
         },
         Outcome::opens},
        {"ADTS sync lost", &adts, "audio/aac",
         [](Bytes& file) {
             const std::size_t second = (std::uint32_t(file[3] & 3) << 11) | (std::uint32_t(file[4]) << 3) | (file[5] >> 5);
             file[second] = 0x12;
         },
         Outcome::opens},
        {"ADTS rate index 15", &adts, "audio/aac", [](Bytes& file) { file[2] |= 0x3C; }, Outcome::refused},
        {"ADTS without channels", &adts, "audio/aac",
         [](Bytes& file) { file[2] &= ~1u, file[3] &= 0x3F; }, Outcome::refused},
        {"ADTS object type 4", &adts, "audio/aac", [](Bytes& file) { file[2] |= 0xC0; }, Outcome::refused},
        {"ADTS of garbage", &adts, "audio/aac",
         [](Bytes& file) {
             for (std::size_t i = 9; i < file.size(); i += 3)
                 file[i] ^= 0x5A;
         },
         Outcome::either},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = *c.base;
        c.mutate(file);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::size_t intactFrames = c.base == &adts ? 50 * 1024 : std::size_t(1 << 20);
        auto source = openSegment(file, c.contentType);
        if (c.outcome != Outcome::either) {
            EXPECT_EQ(source != nullptr, c.outcome == Outcome::opens);
        }
        if (!source)
            continue;
        std::int32_t status = 0;
        const std::vector<float> got = readAll(*source, status, intactFrames * source->channels + 1);
        EXPECT_TRUE(status == ReadStatusEnd || status < 0) << status;
        EXPECT_LE(got.size(), intactFrames * source->channels);
        if (!source->isAdts && !source->isFragmented && source->totalFrames > 0)
            source->seek(source->totalFrames / 2, false);
    }
}

// A movie box between fragments that holds no audio track (a stream's section for another
// kind of media) is passed over, as any other box there: every frame still plays, the same.
TEST(SegmentSource, AMovieBoxWithoutAnAudioTrackBetweenFragmentsIsPassedOver)
{
    TempDir dir;
    const Bytes intact = makeSegment(dir, "f.mp4", 44100, 2, std::string("-c:a aac -b:a 128k ") + Fragmented);
    ASSERT_FALSE(intact.empty());
    const std::size_t first = findBox(intact, "moof");
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = findBox(intact, "moof", first + 8);
    ASSERT_NE(second, std::string::npos);
    // "moov" holding only a "free" box, before the second fragment.
    Bytes stranger(16, 0);
    put32(stranger, 0, 16);
    std::memcpy(stranger.data() + 4, "moov", 4);
    put32(stranger, 8, 8);
    std::memcpy(stranger.data() + 12, "free", 4);
    Bytes file = intact;
    file.insert(file.begin() + std::ptrdiff_t(second), stranger.begin(), stranger.end());
    std::vector<std::vector<float>> decoded;
    for (const Bytes* bytes : {&intact, static_cast<const Bytes*>(&file)}) {
        auto source = openSegment(*bytes, "audio/mp4");
        ASSERT_TRUE(source);
        std::int32_t status = 0;
        decoded.push_back(readAll(*source, status));
        EXPECT_EQ(status, ReadStatusEnd);
    }
    ASSERT_GT(decoded[0].size(), 44100u);
    EXPECT_EQ(decoded[1], decoded[0]);
}

// The walker alone: statuses of the ADTS header form.
TEST(SegmentSource, AdtsHeaderStatuses)
{
    struct Case {
        const char* name;
        std::array<std::uint8_t, 7> header;
        int status;
        std::uint32_t payload;
    };
    // 44.1 kHz stereo LC, frame length 0x173 (371 bytes), no checksum.
    const Case cases[] = {
        {"plain", {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, SegmentOk, 371 - 7},
        {"with a checksum", {0xFF, 0xF0, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, SegmentOk, 371 - 9},
        {"no sync", {0xFE, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, SegmentFailed, 0},
        {"length inside the header", {0xFF, 0xF1, 0x50, 0x80, 0x00, 0xBF, 0xFC}, SegmentFailed, 0},
        {"length of a checksum header alone", {0xFF, 0xF0, 0x50, 0x80, 0x01, 0x3F, 0xFC}, SegmentFailed, 0},
        {"rate index 13", {0xFF, 0xF1, 0x74, 0x80, 0x2E, 0x7F, 0xFC}, SegmentUnusableFormat, 0},
        {"channel configuration 0", {0xFF, 0xF1, 0x50, 0x00, 0x2E, 0x7F, 0xFC}, SegmentUnusableFormat, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdtsHeader header;
        EXPECT_EQ(parseAdtsHeader(c.header.data(), header), c.status);
        if (c.status == SegmentOk) {
            EXPECT_EQ(header.payloadBytes, c.payload);
            EXPECT_EQ(header.sampleRate, 44100u);
            EXPECT_EQ(header.channels, 2u);
            EXPECT_EQ(header.objectType, 2);
        }
    }
}

TEST(SegmentSource, FactoryPicksTheSourceByContentType)
{
    TempDir dir;
    const Bytes adts = makeSegment(dir, "a.aac", 44100, 2, "-c:a aac -b:a 128k");
    AudioDeviceDescription device;
    struct Case {
        const char* contentType;
        bool opens;
    };
    for (const Case c : {Case{"audio/aac", true}, Case{"audio/aacp", true}, Case{"audio/AAC", false},
                         Case{"audio/mp4", false}, Case{"audio/flac", false}}) {
        SCOPED_TRACE(c.contentType);
        auto source = createSegmentDecoder(std::make_shared<MemoryByteReader>(adts, c.contentType, true),
                                           "https://segments.invalid/a.aac", 2, device, c.contentType);
        EXPECT_EQ(source != nullptr, c.opens);
        if (source) {
            EXPECT_EQ(source->typeId(), 9);
        }
    }
}

// Without a segment reader the source reads a local file: ".aac" is a raw ADTS stream, any
// other name an MP4 file.
TEST(SegmentSource, LocalFilesOpenByTheirExtension)
{
    TempDir dir;
    const Bytes adts = makeSegment(dir, "made.aac", 44100, 2, "-c:a aac -b:a 128k");
    const Bytes mp4 = makeSegment(dir, "made.m4a", 44100, 2, "-c:a aac -b:a 128k");
    struct Case {
        const char* name;
        const Bytes* bytes;
        bool opens;
        bool adts;
    };
    for (const Case c : {Case{"a.aac", &adts, true, true}, Case{"a.m4a", &mp4, true, false},
                         Case{"b.mp4", &mp4, true, false}, Case{"raw.m4a", &adts, false, false},
                         Case{"mp4.aac", &mp4, false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(c.bytes->data(), 1, c.bytes->size(), f);
        std::fclose(f);
        auto source = std::make_shared<AudioFileM4aLoader>(fileUrl(path), 2, "", false);
        EXPECT_EQ(source->open(source->location), c.opens);
        EXPECT_EQ(source->isAdts, c.adts);
        EXPECT_EQ(source->reader != nullptr, c.opens) << "a failed open keeps no reader";
    }
    auto missing = std::make_shared<AudioFileM4aLoader>(fileUrl(dir.file("missing.m4a")), 2, "", false);
    EXPECT_FALSE(missing->open(missing->location));
}

}  // namespace

}  // namespace TestFile_audio_SegmentSourceTest
