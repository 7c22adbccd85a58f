// SPDX-License-Identifier: GPL-3.0-or-later
// Files as users have them: every WAVE layout decoded from our own reading of its header (or
// refused with a clear error), Ogg files chosen by content, lossy files that seek to exactly
// the frames of a decode from the start, WavPack hybrid with and without its correction
// file, and hostile headers that end with an error instead of gigabytes of memory.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "audio/loaders/AudioFileReader.h"
#include "audio/loaders/AudioFileWavPackLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/AudioFormatNames.h"
#include "tests/audio/SlotHarness.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_FileVariantsTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putText(std::vector<std::uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + 4);
}

struct WaveHeader {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;         // the header's bits per sample (the container for extensible)
    std::uint16_t blockAlign = 0;    // 0: channels * bits / 8
    bool extensible = false;
    std::uint16_t validBits = 0;
    std::uint16_t subFormat = 1;
    bool foreignGuid = false;        // a sub-format GUID outside the standard family
};

// A WAVE file with exactly the header asked for, followed by `data`.
void writeWave(const std::string& path, const WaveHeader& h, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> fmt;
    put16(fmt, h.extensible ? 0xFFFE : h.tag);
    put16(fmt, h.channels);
    put32(fmt, h.rate);
    const std::uint16_t align = h.blockAlign ? h.blockAlign : std::uint16_t(h.channels * h.bits / 8);
    put32(fmt, h.rate * align);
    put16(fmt, align);
    put16(fmt, h.bits);
    if (h.extensible) {
        put16(fmt, 22);
        put16(fmt, h.validBits);
        put32(fmt, h.channels == 2 ? 3 : 0);
        put16(fmt, h.subFormat);
        const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
        if (h.foreignGuid)
            fmt[fmt.size() - 1] ^= 0xFF;
    }
    std::vector<std::uint8_t> file;
    putText(file, "RIFF");
    put32(file, std::uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    putText(file, "WAVE");
    putText(file, "fmt ");
    put32(file, std::uint32_t(fmt.size()));
    file.insert(file.end(), fmt.begin(), fmt.end());
    putText(file, "data");
    put32(file, std::uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

std::vector<std::int32_t> readAllInt24(AudioFileLoader& source, std::uint32_t channels, std::int32_t* statusOut = nullptr)
{
    std::vector<std::int32_t> got;
    std::vector<std::int32_t> buffer(4099 * std::size_t(channels));
    std::int32_t status = 0;
    while (true) {
        const auto n = source.readInterleavedInt32(buffer.data(), 4099, status);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n * channels);
        if (n < 4099)
            break;
    }
    if (statusOut)
        *statusOut = status;
    return got;
}

std::vector<float> readFloats(AudioFileLoader& source, std::uint32_t channels, std::uint64_t frames)
{
    std::vector<float> got;
    std::vector<float> buffer(4099 * std::size_t(channels));
    std::int32_t status = 0;
    while (got.size() < frames * channels) {
        const std::uint64_t want = std::min<std::uint64_t>(4099, frames - got.size() / channels);
        const auto n = source.readInterleavedFloat(buffer.data(), want, status);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n * channels);
        if (std::uint64_t(n) < want)
            break;
    }
    return got;
}

// --- WAVE ----------------------------------------------------------------------------------

// 24 valid bits, left-justified in 32-bit containers: the decoder must take the top 24 bits
// as a 24-bit integer, not the container as something else.
TEST(WaveVariantsTest, Extensible24In32PlaysAs24BitInteger)
{
    TempDir dir;
    const std::string path = dir.file("x.wav");
    std::mt19937 random(7);
    std::vector<std::int32_t> samples(2 * 5000);
    for (auto& s : samples)
        s = std::int32_t(random() % 16777216) - 8388608;
    samples[0] = 8388607;
    samples[1] = -8388608;
    std::vector<std::uint8_t> data;
    for (auto s : samples)
        put32(data, std::uint32_t(s) << 8);
    WaveHeader h;
    h.bits = 32;
    h.extensible = true;
    h.validBits = 24;
    writeWave(path, h, data);

    auto source = AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->typeId(), 0);
    EXPECT_EQ(source->formatName(), "WAVE");
    EXPECT_EQ(source->bitsPerSample, 24u);
    EXPECT_EQ(source->totalFrames, 5000);
    EXPECT_EQ(readAllInt24(*source, 2), samples);
    // And after a seek, from the frame asked for.
    ASSERT_EQ(source->seek(1234, false), 1234);
    double left[10] = {}, right[10] = {};
    double* planes[] = {left, right};
    std::int32_t status = 0;
    ASSERT_EQ(source->readPlanar(planes, 10, status), 10);
    for (int f = 0; f < 10; ++f)
        ASSERT_EQ(left[f], samples[2 * (1234 + f)] / 8388608.0) << f;
}

// True doubles (values no float holds) reach the planar doubles of the chain unchanged.
TEST(WaveVariantsTest, Float64KeepsDoublePrecisionAndReports64Bits)
{
    TempDir dir;
    const std::string path = dir.file("d.wav");
    std::vector<double> samples(2 * 3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.7 * std::sin(double(i) * 0.001234567) + 1e-12 * double(i % 7);
    std::vector<std::uint8_t> data(samples.size() * 8);
    std::memcpy(data.data(), samples.data(), data.size());
    for (const bool extensible : {false, true}) {
        WaveHeader h;
        h.tag = 3;
        h.bits = 64;
        h.extensible = extensible;
        h.validBits = 64;
        h.subFormat = 3;
        writeWave(path, h, data);
        auto source = AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source) << extensible;
        EXPECT_EQ(source->bitsPerSample, 64u);
        ASSERT_EQ(source->totalFrames, 3000);
        std::vector<double> left(3000), right(3000);
        double* planes[] = {left.data(), right.data()};
        std::int32_t status = 0;
        ASSERT_EQ(source->readPlanar(planes, 3000, status), 3000);
        for (std::size_t f = 0; f < 3000; ++f) {
            ASSERT_EQ(left[f], samples[2 * f]) << f;
            ASSERT_EQ(right[f], samples[2 * f + 1]) << f;
        }
    }
}

// Integer layouts our reader decodes, each checked against the values the test wrote.
TEST(WaveVariantsTest, IntegerLayoutsDecodeExactly)
{
    struct Case {
        const char* name;
        std::uint16_t container;
        std::uint16_t valid;
        bool extensible;
    };
    const Case cases[] = {
        {"pcm8", 8, 8, false},          {"pcm16", 16, 16, false},          {"pcm24", 24, 24, false},
        {"pcm32", 32, 32, false},       {"ext20_in_24", 24, 20, true},     {"ext16_in_32", 32, 16, true},
        {"ext24_in_24", 24, 24, true},  {"pcm12_in_16", 16, 12, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".wav");
        std::mt19937 random(c.container * 100 + c.valid);
        std::vector<std::int32_t> expected;
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 2 * 777; ++i) {
            const std::int64_t half = std::int64_t(1) << (c.valid - 1);
            const std::int32_t v = std::int32_t(std::int64_t(random() % std::uint64_t(2 * half)) - half);
            // Left-justified in the container; the padding bits carry junk a reader must drop.
            std::uint32_t word = std::uint32_t(v) << (c.container - c.valid);
            word |= std::uint32_t(random() & ((std::uint64_t(1) << (c.container - c.valid)) - 1));
            if (c.container == 8)
                word = std::uint32_t(v + 128);
            for (int b = 0; b < c.container / 8; ++b)
                data.push_back(std::uint8_t(word >> (8 * b)));
            // As 24-bit words: shifted up or down to full scale 2^23.
            expected.push_back(c.valid <= 24 ? std::int32_t(std::uint32_t(v) << (24 - c.valid)) : v >> (c.valid - 24));
        }
        WaveHeader h;
        h.bits = c.extensible ? c.container : c.valid;
        h.blockAlign = std::uint16_t(2 * c.container / 8);
        h.extensible = c.extensible;
        h.validBits = c.valid;
        writeWave(path, h, data);
        AudioFileReader source(fileUrl(path), 2, "");
        ASSERT_TRUE(source.open(fileUrl(path))) << c.name << ": " << source.openError();
        EXPECT_EQ(source.bitsPerSample, c.valid) << c.name;
        EXPECT_EQ(readAllInt24(source, 2), expected) << c.name;
    }
}

// Layouts that cannot be decoded exactly are refused with a reason, and the hostile ones
// never reach a decoder that would size buffers from them.
TEST(WaveVariantsTest, RefusesWhatItCannotDecodeExactly)
{
    struct Case {
        const char* name;
        WaveHeader header;
        const char* reason;  // a part of the error text
    };
    auto header = [](auto change) {
        WaveHeader h;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"unknown_sub_format", header([](WaveHeader& h) { h.extensible = true; h.validBits = 16; h.foreignGuid = true; }),
         "unknown sub-format"},
        {"more_valid_bits_than_container", header([](WaveHeader& h) { h.extensible = true; h.bits = 16; h.validBits = 24; }),
         "24 valid bits"},
        {"float_in_24_bits", header([](WaveHeader& h) { h.tag = 3; h.bits = 24; }), "24-bit floats"},
        {"block_not_whole_samples", header([](WaveHeader& h) { h.blockAlign = 5; }), "block of 5 bytes"},
        {"huge_rate", header([](WaveHeader& h) { h.rate = 67000000; }), "67000000 Hz"},
        {"no_channels", header([](WaveHeader& h) { h.channels = 0; h.blockAlign = 4; }), "0 channels"},
        {"too_many_channels", header([](WaveHeader& h) { h.channels = 200; }), "200 channels"},
        {"integer_in_48_bits", header([](WaveHeader& h) { h.bits = 48; }), "48-bit integer"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".wav");
        writeWave(path, c.header, std::vector<std::uint8_t>(4096, 0x55));
        AudioFileReader source(fileUrl(path), 2, "");
        EXPECT_FALSE(source.open(fileUrl(path))) << c.name;
        EXPECT_NE(source.openError().find(c.reason), std::string::npos) << c.name << ": " << source.openError();
        EXPECT_FALSE(AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "")) << c.name;
    }
}

std::int64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// A 60-byte WAVE file declaring 67 MHz: loading it ends with an error, and the peak memory of
// the attempt stays small.
TEST(HostileFileTest, HugeRateWaveEndsWithAnErrorInLittleMemory)
{
    TempDir dir;
    const std::string path = dir.file("huge.wav");
    WaveHeader h;
    h.rate = 67108864;
    h.channels = 2;
    h.bits = 16;
    writeWave(path, h, std::vector<std::uint8_t>(16, 0));
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        ASSERT_EQ(in.tellg(), 60);
    }
    // The peak is measured from here: writing 5 resets the high-water mark.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = peakResidentKiB();
    ASSERT_GT(before, 0);
    auto source = AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "");
    if (source) {
        SlotHarness slot;
        if (prepare(*source) && source->startLoading(slot.target()) == 0) {
            source->setHold(false);
            waitForTask(*source);
        }
        source->close();
    }
    EXPECT_FALSE(source);
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

// --- Ogg, AIFF-C, MPEG-4 by content ----------------------------------------------------------

TEST(ContentChoiceTest, ContainersAreRecognisedByContent)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    ASSERT_TRUE(makeSoxTone(wav, 48000, 2, 0.5, "-b 16"));
    auto make = [&](const std::string& name, const std::string& command) {
        const std::string out = dir.file(name);
        std::string line = command;
        line.replace(line.find("{in}"), 4, shellQuote(wav));
        line.replace(line.find("{out}"), 5, shellQuote(out));
        EXPECT_EQ(runCommand(line + " 2>/dev/null"), 0) << line;
        return out;
    };
    struct Case {
        std::string path;
        int typeId;
        const char* formatName;
    };
    // ffmpeg's files in one run, an output each: its start costs more than the encoding.
    const std::string ffmpegOutputs = " -c:a libvorbis -f ogg " + shellQuote(dir.file("vorbis.ogg")) + " -c:a libopus -f ogg " +
                                      shellQuote(dir.file("opus.ogg")) + " -c:a aac -b:a 96k " + shellQuote(dir.file("a.mp4")) +
                                      " -c:a aac -b:a 96k " + shellQuote(dir.file("a.m4a")) + " -c:a alac " +
                                      shellQuote(dir.file("l.m4a"));
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(wav) + ffmpegOutputs + " 2>/dev/null"), 0);
    const std::vector<Case> cases = {
        {make("flac.ogg", "flac -s -f --ogg {in} -o {out}"), 6, "Ogg FLAC"},
        {dir.file("vorbis.ogg"), 0, ""},
        {dir.file("opus.ogg"), 0, ""},
        // Native FLAC in an .ogg file and Ogg FLAC in a .flac file.
        {make("native.ogg", "flac -s -f {in} -o {out}"), 6, "FLAC"},
        {make("wrapped.flac", "flac -s -f --ogg {in} -o {out}"), 6, "Ogg FLAC"},
        {make("c.aifc", "sox {in} -e signed-integer {out}"), 0, "AIFF-C"},
        {make("c-named.aif", "sox {in} -t aifc -e signed-integer {out}"), 0, "AIFF-C"},
        {make("p.aiff", "sox {in} {out}"), 0, "AIFF"},
        {dir.file("a.mp4"), 0, "MPEG-4"},
        {dir.file("a.m4a"), 0, "AAC"},
        {dir.file("l.m4a"), 0, "Apple Lossless"},
    };
    for (const auto& c : cases) {
        auto source = AudioFileLoader::create(fileUrl(c.path), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source) << c.path;
        EXPECT_EQ(source->typeId(), c.typeId) << c.path;
        EXPECT_EQ(source->sampleRate, 48000u) << c.path;
        if (*c.formatName) {
            EXPECT_EQ(source->formatName(), c.formatName) << c.path;
        }
    }
}

// Ogg FLAC named .ogg decodes bit-exact against flac -d.
TEST(ContentChoiceTest, OggFlacNamedOggMatchesFlacDecoder)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    const std::string ogg = dir.file("t.ogg");
    const std::string ref = dir.file("ref.raw");
    ASSERT_TRUE(makeSoxTone(wav, 96000, 2, 1.1, "-b 24"));
    ASSERT_EQ(runCommand("flac -s -f --ogg " + shellQuote(wav) + " -o " + shellQuote(ogg)), 0);
    ASSERT_EQ(runCommand("flac -s -d -f --ogg --force-raw-format --endian=little --sign=signed " + shellQuote(ogg) +
                         " -o " + shellQuote(ref)),
              0);
    auto source = AudioFileLoader::create(fileUrl(ogg), 2, AudioDeviceDescription{}, "", "");
    ASSERT_TRUE(source);
    EXPECT_EQ(readAllInt24(*source, 2), readRawIntegers(ref, 3));
}

// The filters offer the names the readers record, so a stored track matches its filter.
TEST(FormatNamesTest, OneSpellingForEveryAacVariant)
{
    const auto names = audioFormatNames();
    ASSERT_EQ(names.size(), 23u);
    for (const char* name : {"HE-AAC", "HE-AAC V2", "AAC", "AAC LD", "Apple Lossless", "MPEG-4", "AIFF-C", "Ogg FLAC"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const char* name : {"AAC-HE", "AAC-HE V2"})
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// Whatever made a file, the name its source and its tag record report is one the filters
// offer, so a filter on the format finds it.
TEST(FormatNamesTest, EveryFileReportsANameTheFiltersOffer)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    ASSERT_TRUE(makeSoxTone(wav, 48000, 2, 0.5, "-b 16"));
    struct Case {
        const char* file;
        std::string command;  // empty: one of ffmpeg's outputs, which one ffmpeg makes first
        const char* name;
    };
    const std::vector<Case> cases = {
        {"a.wav", "cp " + shellQuote(wav) + " OUT", "WAVE"},
        {"a.aiff", "sox " + shellQuote(wav) + " OUT", "AIFF"},
        {"a.flac", "flac -s -f " + shellQuote(wav) + " -o OUT", "FLAC"},
        {"b.oga", "flac -s -f --ogg " + shellQuote(wav) + " -o OUT", "Ogg FLAC"},
        {"a.mp3", "", "MP3"},
        {"a.m4a", "", "AAC"},
        {"b.m4a", "", "Apple Lossless"},
        {"a.ogg", "", OggVorbisFormatName},
        {"b.ogg", "", OpusFormatName},
        {"a.wv", "wavpack -q -y " + shellQuote(wav) + " -o OUT", "WavPack"},
    };
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(wav) + " -c:a libmp3lame " + shellQuote(dir.file("a.mp3")) +
                         " -c:a aac " + shellQuote(dir.file("a.m4a")) + " -c:a alac " + shellQuote(dir.file("b.m4a")) +
                         " -c:a libvorbis " + shellQuote(dir.file("a.ogg")) + " -c:a libopus -f ogg " +
                         shellQuote(dir.file("b.ogg")) + " 2>/dev/null"),
              0);
    const auto names = audioFormatNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        if (!c.command.empty()) {
            std::string command = c.command;
            command.replace(command.find("OUT"), 3, shellQuote(path));
            ASSERT_EQ(runCommand(command + " 2>/dev/null"), 0);
        }
        auto source = AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->formatName(), c.name);
        ASSERT_TRUE(source->fileInfo);
        EXPECT_EQ(source->fileInfo->fileType, c.name) << "the tag record";
        EXPECT_NE(std::find(names.begin(), names.end(), source->fileInfo->fileType), names.end());
    }
}

// Files the library stores from their tags alone, with no source to play them, are named so
// that a filter on the format finds them too.
TEST(FormatNamesTest, FilesKnownOnlyByTheirTagsGetANameTheFiltersOffer)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 0.5, "-b 16"));
    const std::string wma = dir.file("a.wma");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(wav) + " -c:a wmav2 " + shellQuote(wma) + " 2>/dev/null"), 0);
    Tags::TrackFileInfo info(wma);
    ASSERT_TRUE(info.read());
    EXPECT_EQ(info.fileType, AsfFormatName);
    const auto names = audioFormatNames();
    EXPECT_NE(std::find(names.begin(), names.end(), info.fileType), names.end()) << info.fileType;
}

// --- Lossy seeks ------------------------------------------------------------------------------

struct LossyCase {
    const char* name;
    const char* fileName;
    const char* encode;  // {in} -> {out}
    void (*finish)(const TempDir& dir, const std::string& path) = nullptr;
};

// Puts a VBRI frame, the header some encoders write instead of a Xing frame (no Debian tool
// writes one), in front of a 48 kHz MPEG-1 Layer III file written without any header frame.
// The frame has the audio frames' layout at 128 kbit/s and no sound; its record holds version
// 1, the file's bytes and its audio frames (the VBRI frame not counted), and a table of
// contents of 50 two-byte entries giving the bytes of each run of frames.
void putVbriFrameFirst(const TempDir& dir, const std::string& path)
{
    const std::string listing = dir.file("packets.txt");
    ASSERT_EQ(runCommand("ffprobe -v error -show_entries packet=size -of csv=p=0 " + shellQuote(path) + " > " +
                         shellQuote(listing)),
              0);
    std::vector<std::uint32_t> sizes;
    std::ifstream list(listing);
    for (std::uint32_t size = 0; list >> size;)
        sizes.push_back(size);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(sizes.size(), 50u);
    ASSERT_GE(audio.size(), 4u);
    ASSERT_EQ(audio[0], 0xFF);
    ASSERT_EQ(audio[1] & 0xFE, 0xFA) << "MPEG-1 Layer III";
    ASSERT_EQ((audio[2] >> 2) & 3, 1) << "48 kHz";
    std::vector<std::uint8_t> frame(144 * 128000 / 48000, 0);
    frame[0] = 0xFF;
    frame[1] = std::uint8_t(audio[1] | 1);             // no CRC
    frame[2] = std::uint8_t((9 << 4) | (audio[2] & 0x0C));  // 128 kbit/s, no padding
    frame[3] = audio[3];
    std::size_t at = 36;
    auto be = [&](std::uint32_t v, int bytes) {
        for (int b = bytes - 1; b >= 0; --b)
            frame[at++] = std::uint8_t(v >> (8 * b));
    };
    const std::uint32_t entries = 50;
    const std::uint32_t perEntry = std::uint32_t((sizes.size() + entries - 1) / entries);
    frame[at++] = 'V', frame[at++] = 'B', frame[at++] = 'R', frame[at++] = 'I';
    be(1, 2);      // version
    be(1000, 2);   // delay
    be(75, 2);     // quality
    be(std::uint32_t(audio.size() + frame.size()), 4);
    be(std::uint32_t(sizes.size()), 4);
    be(entries, 2);
    be(1, 2);      // table scale
    be(2, 2);      // bytes per entry
    be(perEntry, 2);
    for (std::uint32_t e = 0; e < entries; ++e) {
        std::uint32_t bytes = 0;
        for (std::size_t i = e * perEntry; i < std::min<std::size_t>(sizes.size(), (e + 1) * perEntry); ++i)
            bytes += sizes[i];
        be(bytes, 2);
    }
    ASSERT_LE(at, frame.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size()));
}

const LossyCase LossyCases[] = {
    // Noise substitution fills bands from the decoder's random generator, whose state after a
    // seek cannot be the one of a decode from the start: the fixture is made without it.
    {"aac_m4a", "a.m4a", "ffmpeg -v error -y -i {in} -c:a aac -aac_pns 0 -b:a 128k {out}"},
    {"mp3_lame_tag", "a.mp3", "ffmpeg -v error -y -i {in} -c:a libmp3lame -b:a 160k {out}"},
    {"mp3_vbr", "v.mp3", "ffmpeg -v error -y -i {in} -c:a libmp3lame -q:a 4 {out}"},
    {"mp3_without_xing", "n.mp3", "ffmpeg -v error -y -i {in} -c:a libmp3lame -b:a 64k -write_xing 0 {out}"},
    {"mp3_vbri", "b.mp3", "ffmpeg -v error -y -i {in} -c:a libmp3lame -q:a 4 -write_xing 0 -id3v2_version 0 {out}",
     putVbriFrameFirst},
    {"vorbis_ogg", "v.ogg", "ffmpeg -v error -y -i {in} -c:a libvorbis -f ogg {out}"},
    {"opus_ogg", "o.ogg", "ffmpeg -v error -y -i {in} -c:a libopus -f ogg {out}"},
};

class LossySeekTest : public ::testing::TestWithParam<LossyCase> {};

// After each of three seeks, the frames equal those of a decode from the start; the length
// known at open is the number of frames the decode delivers.
TEST_P(LossySeekTest, FramesAfterASeekEqualADecodeFromTheStart)
{
    const LossyCase& c = GetParam();
    TempDir dir;
    // The tone and its encoding made once for the build folders, each test reading a copy.
    const std::string wav = cachedFixtureFile(soxToneRecipe(48000, 2, 6.0, "-b 16"), ".wav");
    ASSERT_FALSE(wav.empty());
    const std::string out = dir.file(c.fileName);
    std::string line = c.encode;
    line.replace(line.find("{in}"), 4, shellQuote(wav));
    ASSERT_EQ(makeFixtureFile(out, line), 0) << line;
    if (c.finish) {
        ASSERT_NO_FATAL_FAILURE(c.finish(dir, out));
    }

    auto whole = AudioFileLoader::create(fileUrl(out), 2, AudioDeviceDescription{}, "", "");
    ASSERT_TRUE(whole);
    const std::int64_t announced = whole->totalFrames;
    const std::vector<float> reference = readFloats(*whole, 2, std::uint64_t(1) << 40);
    const std::int64_t decoded = std::int64_t(reference.size() / 2);
    if (std::string(c.name).rfind("mp3", 0) == 0) {
        EXPECT_EQ(announced, decoded) << "the MP3 length is exact before decoding";
    }

    auto source = AudioFileLoader::create(fileUrl(out), 2, AudioDeviceDescription{}, "", "");
    ASSERT_TRUE(source);
    const std::int64_t frames = 4000;
    for (const std::int64_t target : {std::int64_t(150000), std::int64_t(33333), std::int64_t(250001)}) {
        ASSERT_LE(target + frames, decoded);
        ASSERT_EQ(source->seek(target, false), target);
        const std::vector<float> got = readFloats(*source, 2, frames);
        ASSERT_EQ(got.size(), std::size_t(frames * 2)) << target;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], reference[std::size_t(target) * 2 + i]) << "seek to " << target << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LossySeekTest, ::testing::ValuesIn(LossyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Vorbis and Opus named .ogg decode as FFmpeg's own tool decodes them.
TEST(ContentChoiceTest, VorbisAndOpusNamedOggMatchFfmpeg)
{
    TempDir dir;
    // The tone and its encodings made once for the build folders; ffmpeg decodes each run.
    const std::string wav = cachedFixtureFile(soxToneRecipe(48000, 2, 2.0, "-b 16"), ".wav");
    ASSERT_FALSE(wav.empty());
    for (const std::string codec : {"libvorbis", "libopus"}) {
        const std::string ogg = dir.file(codec + ".ogg");
        const std::string ref = dir.file(codec + ".raw");
        ASSERT_EQ(makeFixtureFile(ogg, "ffmpeg -v error -y -i " + shellQuote(wav) + " -c:a " + codec + " -f ogg {out}"),
                  0);
        ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(ogg) + " -f f32le " + shellQuote(ref)), 0);
        auto source = AudioFileLoader::create(fileUrl(ogg), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source) << codec;
        const std::vector<float> expected = readRawFloats(ref);
        const std::vector<float> got = readFloats(*source, 2, std::uint64_t(1) << 40);
        ASSERT_EQ(got.size(), expected.size()) << codec;
        // The first sample that differs, if any, is the one reported.
        const auto differs = std::mismatch(got.begin(), got.end(), expected.begin());
        ASSERT_TRUE(differs.first == got.end())
            << codec << " sample " << (differs.first - got.begin()) << ": " << *differs.first << " against "
            << *differs.second;
    }
}

// --- WavPack ----------------------------------------------------------------------------------

// A hybrid file with its correction file beside it plays the lossless whole; without it, the
// lossy part, labelled lossy, as wvunpack decodes it.
TEST(WavPackHybridTest, CorrectionFileMakesItLossless)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    const std::string wv = dir.file("h.wv");
    const std::string ref = dir.file("lossy.raw");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 1.5, "-b 24"));
    ASSERT_EQ(runCommand("wavpack -q -y -b256 -c " + shellQuote(wav) + " -o " + shellQuote(wv)), 0);
    ASSERT_EQ(runCommand("test -s " + shellQuote(dir.file("h.wvc"))), 0);
    const std::string original = dir.file("orig.raw");
    ASSERT_EQ(runCommand("sox " + shellQuote(wav) + " -t raw " + shellQuote(original)), 0);
    const std::vector<std::int32_t> lossless = readRawIntegers(original, 3);

    {
        auto source = AudioFileLoader::create(fileUrl(wv), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source);
        auto* wavpack = dynamic_cast<AudioFileWavPackLoader*>(source.get());
        ASSERT_TRUE(wavpack);
        EXPECT_TRUE(wavpack->isLossless());
        EXPECT_EQ(source->bitRate, 0u);
        EXPECT_EQ(readAllInt24(*source, 2), lossless);
    }
    ASSERT_EQ(runCommand("mv " + shellQuote(dir.file("h.wvc")) + " " + shellQuote(dir.file("away.wvc"))), 0);
    ASSERT_EQ(runCommand("wvunpack -q -y --raw " + shellQuote(wv) + " -o " + shellQuote(ref)), 0);
    const std::vector<std::int32_t> lossy = readRawIntegers(ref, 3);
    ASSERT_NE(lossy, lossless) << "the fixture is really hybrid";
    auto source = AudioFileLoader::create(fileUrl(wv), 2, AudioDeviceDescription{}, "", "");
    ASSERT_TRUE(source);
    auto* wavpack = dynamic_cast<AudioFileWavPackLoader*>(source.get());
    ASSERT_TRUE(wavpack);
    EXPECT_FALSE(wavpack->isLossless());
    EXPECT_GT(source->bitRate, 200u);
    EXPECT_LT(source->bitRate, 400u);
    EXPECT_EQ(readAllInt24(*source, 2), lossy);
}

// A seek that fails in a damaged file makes the source fail: nothing reads the decoder after
// it, so the run ends with an error instead of inside libwavpack.
TEST(WavPackHybridTest, FailedSeekLeavesTheDecoderAlone)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    const std::string wv = dir.file("d.wv");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 3.0, "-b 16"));
    ASSERT_EQ(runCommand("wavpack -q -y " + shellQuote(wav) + " -o " + shellQuote(wv) + " && truncate -s $(( $(stat -c %s " +
                         shellQuote(wv) + ") / 3 )) " + shellQuote(wv)),
              0);
    AudioFileWavPackLoader source(fileUrl(wv), 2, "", false);
    ASSERT_TRUE(source.open(fileUrl(wv)));
    ASSERT_EQ(source.seek(120000, false), -1) << "the frame lies in the cut-off part";
    std::int32_t status = 0;
    std::int32_t values[64] = {};
    EXPECT_EQ(source.readInterleavedInt32(values, 32, status), 0);
    EXPECT_EQ(status, ReadStatusError);
    EXPECT_EQ(source.seek(0, false), -1);
}

}  // namespace

}  // namespace TestFile_audio_FileVariantsTest
