// SPDX-License-Identifier: GPL-3.0-or-later
// FLAC, Ogg FLAC, DSF and DSDIFF files read over loopback HTTP through the factory: the same
// samples (or raw DSD) as the file opened locally, from the start and after seeks, from a
// server that answers "Range" and from Python's, which ignores it; seeks past the reader's
// window asked again with a range; stalled and garbage answers end in a clear error.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <limits>
#include <sstream>

#include "audio/loaders/AudioFilePcmLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/ByteReader.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "audio/source/SegmentDecoder.h"
#include "audio/stream/UrlReader.h"
#include "library/tags/TrackFileInfo.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/audio/stream/StreamServer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DstEncoder.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_FileSourcesOverHttpTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t WindowBytes = 10000000;

// A fixture's file name as a test name.
std::string caseName(std::string file)
{
    for (char& ch : file)
        if (ch == '.')
            ch = '_';
    return file;
}

// A sox tone encoded by the flac program, once for the build folders, at `dir`/`name`; `ogg`
// wraps it in Ogg. False when a tool fails.
bool makeFlac(TempDir& dir, const std::string& name, int rate, int channels, double seconds, const std::string& bits,
              bool ogg)
{
    const std::string wav = cachedFixtureFile(soxToneRecipe(rate, channels, seconds, "-b " + bits), ".wav");
    if (wav.empty())
        return false;
    return makeFixtureFile(dir.file(name), "flac -s -f " + std::string(ogg ? "--ogg " : "") + "-o {out} " +
                                               shellQuote(wav)) == 0;
}

std::shared_ptr<AudioFileLoader> openLocal(const std::string& path)
{
    auto source = AudioFileLoader::create(fileUrl(path), 8, AudioDeviceDescription::makeOffline(), "", "");
    if (source)
        source->processChannels = source->channels;
    return source;
}

std::vector<float> readFrames(AudioFileLoader& source, std::size_t frames)
{
    std::vector<float> got(frames * source.channels);
    std::int32_t status = 0;
    const std::int64_t n = source.readInterleavedFloat(got.data(), frames, status);
    got.resize(std::size_t(std::max<std::int64_t>(n, 0)) * source.channels);
    return got;
}

// Raw DSD of every channel, interleaved, read in steps of `step` bytes per channel.
Bytes readRaw(DsdAudioFileLoader& leaf, std::size_t bytesPerChannel, std::size_t step = 1000)
{
    Bytes out;
    Bytes buffer(step * leaf.channels);
    while (out.size() < bytesPerChannel * leaf.channels) {
        const std::int64_t want = std::int64_t(std::min(step, bytesPerChannel - out.size() / leaf.channels));
        const std::int64_t got = leaf.readRawDsd(buffer.data(), want, 0);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got * leaf.channels));
    }
    return out;
}

Bytes slice(const Bytes& raw, unsigned channels, std::size_t from, std::size_t count)
{
    const std::size_t end = std::min(raw.size() / channels, from + count);
    return Bytes(raw.begin() + std::ptrdiff_t(from * channels), raw.begin() + std::ptrdiff_t(end * channels));
}

// Both servers over one folder: ours answers "Range" with 206 and names each file's type;
// Python's ignores "Range" and its type guesses are its own, so the type is given.
struct Servers {
    explicit Servers(const std::string& folder) : python(folder) {}
    StreamServer ranged;
    PythonHttpServer python;
};

struct Address {
    std::string url;
    std::string mimeType;  // empty: found by probing the address
    const char* server;
};

std::vector<Address> addressesOf(Servers& servers, TempDir& dir, const std::string& name, const std::string& type)
{
    servers.ranged.put("/" + name, readFile(dir.file(name)), type);
    return {{servers.ranged.url("/" + name), "", "206"}, {servers.python.url("/" + name), type, "python"}};
}

struct FlacCase {
    const char* name;
    int rate;
    int channels;
    const char* bits;
    bool ogg;
    const char* type;
};

const FlacCase FlacCases[] = {
    {"tone.flac", 44100, 2, "16", false, "audio/flac"},
    {"hires.flac", 96000, 2, "24", false, "audio/x-flac"},
    {"tone.oga", 48000, 1, "16", true, "audio/ogg"},
};

class FlacOverHttp : public ::testing::TestWithParam<FlacCase> {};

}  // namespace

TEST_P(FlacOverHttp, SamplesAndSeeksEqualTheLocalFilesOverBothServers)
{
    const FlacCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(makeFlac(dir, c.name, c.rate, c.channels, 3.0, c.bits, c.ogg));
    auto local = openLocal(dir.file(c.name));
    ASSERT_TRUE(local);
    std::int32_t status = 0;
    const std::vector<float> expected = readAllFloats(*local, status);
    ASSERT_FALSE(expected.empty());
    Servers servers(dir.path().string());
    ASSERT_TRUE(servers.python.running());
    for (const Address& address : addressesOf(servers, dir, c.name, c.type)) {
        SCOPED_TRACE(address.server);
        // The ffmpeg program, given the same address, decodes the same samples.
        EXPECT_TRUE(sameSamples(ffmpegDecode(dir, address.url), expected));
        auto source = openNetworkSource(address.url, address.mimeType);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 6);
        EXPECT_EQ(source->formatName(), c.ogg ? "Ogg FLAC" : "FLAC");
        EXPECT_EQ(source->sampleRate, std::uint32_t(c.rate));
        EXPECT_EQ(source->totalFrames, local->totalFrames);
        EXPECT_FALSE(source->unknownLength);
        EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
        EXPECT_EQ(status, ReadStatusEnd);
        // Backwards, forwards, to a block boundary and to the last frames.
        for (const std::int64_t frame : {std::int64_t(100000), std::int64_t(4096), std::int64_t(0),
                                         std::int64_t(77777), local->totalFrames - 10}) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(local->seek(frame, false), frame);
            ASSERT_EQ(source->seek(frame, false), frame);
            EXPECT_TRUE(sameSamples(readFrames(*source, 3000), readFrames(*local, 3000)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FlacOverHttp, ::testing::ValuesIn(FlacCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(FlacOverHttp, AStreamWithoutALengthIsLiveAndDecodesStraightThrough)
{
    TempDir dir;
    ASSERT_TRUE(makeFlac(dir, "live.flac", 44100, 2, 2.0, "16", false));
    auto local = openLocal(dir.file("live.flac"));
    ASSERT_TRUE(local);
    std::int32_t status = 0;
    const std::vector<float> expected = readAllFloats(*local, status);
    StreamServer server;
    StreamServer::File file;
    file.body = readFile(dir.file("live.flac"));
    file.contentType = "audio/flac";
    file.sendLength = false;
    server.put("/live", file);
    auto source = openNetworkSource(server.url("/live"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->endlessStream);
    EXPECT_TRUE(source->unknownLength);
    EXPECT_EQ(source->totalFrames, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(source->seek(1000, false), -1);
    EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
    EXPECT_EQ(status, ReadStatusEnd);
}

TEST(FlacOverHttp, AStreamsTagsAndFrontCoverGoIntoTheTagRecord)
{
    TempDir dir;
    // The tone, the pictures and the tagged file are made once for the build folders.
    const std::string wav = cachedFixtureFile(soxToneRecipe(44100, 2, 1.0, "-b 16"), ".wav");
    const std::string cover = cachedFixtureFile("ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 {out}", ".png");
    const std::string back = cachedFixtureFile("ffmpeg -v error -y -f lavfi -i color=blue:s=4x4 -frames:v 1 {out}", ".png");
    ASSERT_FALSE(wav.empty() || cover.empty() || back.empty());
    // A back cover first: only the front cover is taken. A comment without a value is no tag.
    ASSERT_EQ(makeFixtureFile(dir.file("tagged.flac"),
                              "flac -s -f -T 'title=Night Train' -T ALBUM=Tracks -T Composer=Someone -T ARTIST=One "
                              "-T artist=Two -T GENRE=Jazz -T TITLE= --picture='4||||" + back + "' --picture='3||||" +
                                  cover + "' -o {out} " + shellQuote(wav)),
              0);
    StreamServer server;
    server.put("/tagged.flac", readFile(dir.file("tagged.flac")), "audio/flac");
    auto source = openNetworkSource(server.url("/tagged.flac"));
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->fileInfo);
    const Tags::TrackFileInfo& tags = *source->fileInfo;
    ASSERT_TRUE(tags.title);
    EXPECT_EQ(tags.title->name, "Night Train");
    ASSERT_TRUE(tags.album);
    EXPECT_EQ(tags.album->name, "Tracks");
    ASSERT_TRUE(tags.composer);
    EXPECT_EQ(tags.composer->name, "Someone");
    ASSERT_EQ(tags.artists.size(), 2u);
    EXPECT_EQ(tags.artists[0].name, "One");
    EXPECT_EQ(tags.artists[1].name, "Two");
    const std::string png = readFile(cover);
    EXPECT_TRUE(tags.coverImage == Bytes(png.begin(), png.end()));
}

TEST(FlacOverHttp, ASeekPastTheWindowIsAskedForWithARange)
{
    // White noise at 24 bits barely compresses: 50 s of it is more than the reader's window.
    TempDir dir;
    // Made once for the build folders: any noise will do, so every run may have the same.
    ASSERT_EQ(makeFixtureFile(dir.file("noise.flac"),
                              "sox -n -r 96000 -c 2 -b 24 -t wav - synth 50 whitenoise | flac -s -f -o {out} -"),
              0);
    const std::string body = readFile(dir.file("noise.flac"));
    ASSERT_GT(std::int64_t(body.size()), WindowBytes + 500000);
    auto local = openLocal(dir.file("noise.flac"));
    ASSERT_TRUE(local);
    StreamServer server;
    server.put("/noise.flac", body, "audio/flac");
    auto source = openNetworkSource(server.url("/noise.flac"));
    ASSERT_TRUE(source);
    const std::int64_t frame = local->totalFrames - 96000;
    ASSERT_EQ(local->seek(frame, false), frame);
    ASSERT_EQ(source->seek(frame, false), frame);
    EXPECT_TRUE(sameSamples(readFrames(*source, 20000), readFrames(*local, 20000)));
    const auto ranges = server.rangesOf("/noise.flac");
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front(), "");
    bool pastTheWindow = false;
    for (const std::string& range : ranges) {
        if (range.empty())
            continue;
        // "bytes=P-E", E the resource's length.
        ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
        const auto dash = range.find('-');
        EXPECT_EQ(range.substr(dash + 1), std::to_string(body.size())) << range;
        pastTheWindow = pastTheWindow || std::stoll(range.substr(6, dash - 6)) >= WindowBytes;
    }
    EXPECT_TRUE(pastTheWindow);
}

namespace {

// Where the sound data of a DSDIFF file begins: the content of its top-level "DSD " chunk.
std::int64_t dsdiffSoundOffset(const std::string& file)
{
    std::size_t at = 16;
    while (at + 12 <= file.size()) {
        std::uint64_t size = 0;
        for (std::size_t k = 0; k < 8; ++k)
            size = size << 8 | std::uint8_t(file[at + 4 + k]);
        if (file.compare(at, 4, "DSD ") == 0)
            return std::int64_t(at + 12);
        at += 12 + size + (size & 1);
    }
    return -1;
}

struct DsdCase {
    const char* name;
    const char* type;
};

const DsdCase DsdCases[] = {
    {"music.dsf", "audio/x-dsf"},
    {"music.dff", "audio/x-dff"},
    {"dst.dff", "audio/x-dff"},
};

class DsdOverHttp : public ::testing::TestWithParam<DsdCase> {};

}  // namespace

TEST_P(DsdOverHttp, RawDsdAndSeeksEqualTheLocalFilesOverBothServers)
{
    const DsdCase& c = GetParam();
    TempDir dir;
    const unsigned channels = 2;
    Bytes raw;
    if (std::string(c.name) == "dst.dff") {
        raw = dsdTone(1000.0, 0.5, 2822400, 5 / 75.0 + 0.01, channels);
        raw.resize(4704 * channels * 5);
        writeBytes(dir.file(c.name), dstDsdiffFile(encodeDstFrames(raw, channels, 64, {}), channels, 2822400, true));
    } else {
        // Not a whole number of 4096-byte blocks: the last block is partial.
        raw = randomDsd(23456, channels, 44);
        ASSERT_TRUE(makeDsdFiles(dir.file("music"), raw, 2822400, channels));
    }
    const std::size_t perChannel = raw.size() / channels;
    Servers servers(dir.path().string());
    ASSERT_TRUE(servers.python.running());
    for (const Address& address : addressesOf(servers, dir, c.name, c.type)) {
        SCOPED_TRACE(address.server);
        auto source = openNetworkSource(address.url, address.mimeType);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 5);
        auto& leaf = dynamic_cast<DsdAudioFileLoader&>(*source);
        EXPECT_EQ(leaf.channels, channels);
        EXPECT_EQ(leaf.sourceSampleRate, 2822400u);
        EXPECT_EQ(leaf.totalFrames, std::int64_t(perChannel * 8));
        EXPECT_TRUE(readRaw(leaf, perChannel + 10) == raw) << "the whole file, and nothing past it";
        for (const std::size_t at : {std::size_t(10000), std::size_t(4096), std::size_t(4095), std::size_t(0),
                                     perChannel - 1}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(leaf.seekRawDsd(std::int64_t(at)), std::int64_t(at));
            EXPECT_TRUE(readRaw(leaf, 3000, 700) == slice(raw, channels, at, 3000));
        }
        EXPECT_EQ(leaf.seekRawDsd(std::int64_t(perChannel) + 1), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DsdOverHttp, ::testing::ValuesIn(DsdCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(DsdOverHttp, ASeekPastTheWindowAsksForTheBlockGroupWithARange)
{
    TempDir dir;
    const unsigned channels = 2;
    const std::size_t perChannel = 5200000;  // 10.4 MB of sound data
    const Bytes raw = randomDsd(perChannel, channels, 3);
    ASSERT_TRUE(makeDsdFiles(dir.file("big"), raw, 2822400, channels));
    const std::string dsf = readFile(dir.file("big.dsf"));
    const std::string dff = readFile(dir.file("big.dff"));
    StreamServer server;
    server.put("/big.dsf", dsf, "audio/x-dsf");
    server.put("/big.dff", dff, "audio/x-dff");
    const std::size_t target = 5100000;
    // The DSF's 4096-byte blocks of each channel follow its 92-byte head; the DSDIFF's sound
    // data is interleaved from its "DSD " chunk on.
    struct Case {
        const char* path;
        std::int64_t expectedStart;
        std::int64_t length;
    };
    const std::int64_t dffData = dsdiffSoundOffset(dff);
    ASSERT_GT(dffData, 0);
    const Case cases[] = {{"/big.dsf", 92 + std::int64_t(target - target % 4096) * channels, std::int64_t(dsf.size())},
                          {"/big.dff", dffData + std::int64_t(target) * channels, std::int64_t(dff.size())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto source = openNetworkSource(server.url(c.path));
        ASSERT_TRUE(source);
        auto& leaf = dynamic_cast<DsdAudioFileLoader&>(*source);
        ASSERT_EQ(leaf.seekRawDsd(std::int64_t(target)), std::int64_t(target));
        EXPECT_TRUE(readRaw(leaf, 3000) == slice(raw, channels, target, 3000));
        const auto ranges = server.rangesOf(c.path);
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.back(), "bytes=" + std::to_string(c.expectedStart) + "-" + std::to_string(c.length));
        // Back to the start, then through the whole file: the window slides along.
        ASSERT_EQ(leaf.seekRawDsd(0), 0);
        EXPECT_TRUE(readRaw(leaf, perChannel, 65536) == raw);
    }
}

TEST(DsdOverHttp, AStalledServerEndsTheReadsInAnErrorNotInSilence)
{
    TempDir dir;
    const Bytes raw = randomDsd(200000, 2, 8);
    ASSERT_TRUE(makeDsdFiles(dir.file("stall"), raw, 2822400, 2));
    const std::string dsf = readFile(dir.file("stall.dsf"));
    const std::string dff = readFile(dir.file("stall.dff"));
    LoopbackHttpServer server([&](const LoopbackRequest& request) {
        const bool isDsf = request.target == "/stall.dsf";
        LoopbackReply reply = LoopbackReply::make(200, isDsf ? dsf : dff, isDsf ? "audio/x-dsf" : "audio/x-dff");
        // The head and the first 50000 bytes of sound, then nothing more.
        reply.stallAfter = 50000;
        return reply;
    });
    for (const std::string path : {"/stall.dsf", "/stall.dff"}) {
        SCOPED_TRACE(path);
        auto source = openNetworkSource(server.url(path));
        ASSERT_TRUE(source);
        auto& leaf = dynamic_cast<DsdAudioFileLoader&>(*source);
        struct Outcome {
            Bytes delivered;
            std::int64_t last = 0;
        };
        auto blocked = std::async(std::launch::async, [&] {
            Outcome outcome;
            Bytes buffer(8192 * 2);
            for (;;) {
                outcome.last = leaf.readRawDsd(buffer.data(), 8192, 0);
                if (outcome.last <= 0)
                    return outcome;
                outcome.delivered.insert(outcome.delivered.end(), buffer.begin(), buffer.begin() + outcome.last * 2);
            }
        });
        // The reads run into the stall; the output's stop interrupts them (the idle time-out,
        // 30 s, is far away).
        while (blocked.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            source->interruptRead();
        const Outcome outcome = blocked.get();
        EXPECT_EQ(outcome.last, -1) << "a broken transfer is no end of the file";
        ASSERT_LT(outcome.delivered.size(), raw.size());
        EXPECT_TRUE(outcome.delivered == Bytes(raw.begin(), raw.begin() + std::ptrdiff_t(outcome.delivered.size())))
            << "only the bytes that came, never silence or the file's head in their place";
    }
}

TEST(FlacOverHttp, AStalledServerEndsInAnIdleTimeOutError)
{
    TempDir dir;
    ASSERT_TRUE(makeFlac(dir, "stall.flac", 44100, 2, 3.0, "16", false));
    const std::string body = readFile(dir.file("stall.flac"));
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, body, "audio/flac");
        reply.stallAfter = 20000;
        return reply;
    });
    File::HttpReaderOptions options;
    options.idle = std::chrono::milliseconds(1000);
    auto source = std::make_shared<FlacDecoderSource>(server.url("/stall.flac"), 8, "", false);
    source->reader = std::make_shared<File::UrlReader>(server.url("/stall.flac"), "", options);
    ASSERT_TRUE(source->open(source->location));
    source->processChannels = source->channels;
    std::int32_t status = 0;
    const std::vector<float> got = readAllFloats(*source, status);
    EXPECT_EQ(status, ReadStatusError);
    EXPECT_LT(got.size(), std::size_t(source->totalFrames) * 2);
}

// A host whose length ends three fifths into the file, the FLAC header counting the whole
// track: the decoder asks for the rest past that end and decodes every sample, or, where the
// host has nothing more, ends in an error after the sound that came, never as a whole track.
TEST(FlacOverHttp, AStreamItsHostEndsShortOfItsHeadersLengthGoesOnPastThatEndOrEndsInAnError)
{
    TempDir dir;
    ASSERT_TRUE(makeFlac(dir, "short.flac", 44100, 2, 3.0, "16", false));
    const std::string flac = readFile(dir.file("short.flac"));
    auto local = openLocal(dir.file("short.flac"));
    ASSERT_TRUE(local);
    std::int32_t status = 0;
    const std::vector<float> expected = readAllFloats(*local, status);
    ASSERT_FALSE(expected.empty());
    const std::size_t given = flac.size() * 3 / 5;
    const struct {
        const char* what;
        int rangeStatus;  // the answer to a request with "Range"
        bool whole;
    } cases[] = {
        {"the rest served from the byte asked for: every sample", 206, true},
        {"nothing past the end (416): an error after the sound that came", 416, false},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            const auto range = request.headers.find("range");
            if (range == request.headers.end())
                return LoopbackReply::make(200, flac.substr(0, given), "audio/flac", "Accept-Ranges: bytes\r\n");
            const std::size_t first = std::stoul(range->second.substr(6));
            if (c.rangeStatus != 206 || first >= flac.size())
                return LoopbackReply::make(416, "", "audio/flac");
            return byteRangeReply(flac, first, "audio/flac");
        });
        auto source = openNetworkSource(server.url("/short.flac"), "audio/flac");
        ASSERT_TRUE(source) << c.what;
        EXPECT_EQ(source->totalFrames, local->totalFrames) << c.what;
        const std::vector<float> got = readAllFloats(*source, status);
        if (c.whole) {
            EXPECT_TRUE(sameSamples(got, expected)) << c.what << ": " << got.size() << " of " << expected.size();
            EXPECT_EQ(status, ReadStatusEnd) << c.what;
        } else {
            EXPECT_EQ(status, ReadStatusError) << c.what;
            EXPECT_GT(got.size(), expected.size() / 3) << c.what;
            EXPECT_LT(got.size(), expected.size()) << c.what;
            EXPECT_TRUE(sameSamples(got, std::vector<float>(expected.begin(), expected.begin() + std::ptrdiff_t(got.size()))))
                << c.what;
        }
    }
}

// `body` sent in chunks of at most 4096 bytes, as a live encoder sends it, with the last
// chunk that ends it; one chunk ends at byte `cut` of the body, and `cutAt` is where that
// chunk ends in what is sent.
std::string chunkedBody(const std::string& body, std::size_t cut, std::size_t& cutAt)
{
    std::string out;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t n = std::min<std::size_t>(4096, (at < cut ? cut : body.size()) - at);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", n);
        out += line;
        out.append(body, at, n);
        out += "\r\n";
        at += n;
        if (at == cut)
            cutAt = out.size();
    }
    return out + "0\r\n\r\n";
}

// Each frame of a FLAC file: where it begins and its first sample, as the flac program's
// analysis gives them.
struct FlacFrame {
    std::size_t offset = 0;
    std::size_t firstSample = 0;
};
std::vector<FlacFrame> flacFrames(TempDir& dir, const std::string& name)
{
    const std::string analysis = dir.file(name + ".ana");
    std::vector<FlacFrame> frames;
    if (runCommand("flac -s -f --analyze -o " + shellQuote(analysis) + " " + shellQuote(dir.file(name))) != 0)
        return frames;
    std::istringstream lines(readFile(analysis));
    std::size_t sample = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto offset = line.find("offset=");
        const auto size = line.find("blocksize=");
        if (line.rfind("frame=", 0) != 0 || offset == std::string::npos || size == std::string::npos)
            continue;
        frames.push_back({std::stoul(line.substr(offset + 7)), sample});
        sample += std::stoul(line.substr(size + 10));
    }
    return frames;
}

// A read that fails ends the decoding in an error: here the host of a chunked station resets
// the connection right after a whole frame, so the failure meets the decoder looking for the
// next frame's start. It must never leave the decoder turning over at full speed with nothing
// to read (which also kept the program from quitting); the sound before the reset all comes
// out, and the source is released afterwards.
TEST(FlacOverHttp, AChunkedStationItsHostResetsBetweenTwoFramesEndsInAnErrorAndIsReleased)
{
    TempDir dir;
    ASSERT_TRUE(makeFlac(dir, "station.flac", 44100, 2, 3.0, "16", false));
    const std::string flac = readFile(dir.file("station.flac"));
    const std::vector<FlacFrame> frames = flacFrames(dir, "station.flac");
    const auto half = std::find_if(frames.begin(), frames.end(),
                                   [&](const FlacFrame& f) { return f.offset >= flac.size() / 2; });
    ASSERT_NE(half, frames.end());
    std::size_t cutAt = 0;
    const std::string body = chunkedBody(flac, half->offset, cutAt);
    // The host resets once the first half second has been decoded: by then every byte before
    // the cut has reached the reader. The reading thread owns what it touches, so that it can
    // be left behind should the decoder never end.
    struct Reading {
        std::shared_ptr<AudioFileLoader> source;
        std::promise<void> heard;
        std::promise<std::int32_t> ended;
        std::size_t frames = 0;
    };
    auto reading = std::make_shared<Reading>();
    const std::shared_future<void> firstSound = reading->heard.get_future().share();
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nTransfer-Encoding: chunked\r\n";
        reply.body = body;
        reply.closeAfter = cutAt;
        reply.resetOnClose = true;
        reply.resumeWhen = [firstSound] { firstSound.wait_for(std::chrono::seconds(30)); };
        return reply;
    });
    reading->source = openNetworkSource(server.url("/station"));
    ASSERT_TRUE(reading->source);
    ASSERT_TRUE(reading->source->unknownLength);
    std::future<std::int32_t> ended = reading->ended.get_future();
    std::thread decoding([reading] {
        std::vector<float> block(22050 * 2);
        std::int32_t status = 0;
        const std::int64_t n = reading->source->readInterleavedFloat(block.data(), 22050, status);
        reading->frames = std::size_t(std::max<std::int64_t>(n, 0));
        reading->heard.set_value();
        if (n == 22050)
            reading->frames += readAllFloats(*reading->source, status).size() / 2;
        reading->ended.set_value(status);
    });
    // Decoding the rest takes milliseconds; a decoder that spins never gets there.
    if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        decoding.detach();
        FAIL() << "the decoding did not end after the connection was reset";
    }
    decoding.join();
    EXPECT_EQ(ended.get(), ReadStatusError);
    // Every frame before the reset, and nothing after it.
    EXPECT_EQ(reading->frames, half->firstSample);
    reading->source->release();
}

TEST(FileSourcesOverHttp, GarbageUnderTheirTypesIsRefusedByTheFactory)
{
    StreamServer server;
    const std::string html = "<html><body>Not Found</body></html>";
    const std::string noise(50000, '\x5a');
    struct Case {
        const char* path;
        const std::string& body;
        const char* type;
    };
    const Case cases[] = {
        {"/a", html, "audio/flac"},     {"/b", noise, "audio/ogg"},     {"/c", html, "audio/x-dsf"},
        {"/d", noise, "audio/x-dff"},   {"/e", std::string("fLaC"), "audio/flac"},
        {"/f", std::string("DSD \x1c"), "audio/x-dsf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.put(c.path, c.body, c.type);
        EXPECT_FALSE(openNetworkSource(server.url(c.path)));
        // The type the track gives leads to the same refusal.
        EXPECT_FALSE(openNetworkSource(server.url(c.path), c.type));
    }
}

TEST(PcmOverHttp, RawPcmOfAProbedTypeEqualsTheLocalFileAndEndsInAnErrorWhenTheServerStalls)
{
    TempDir dir;
    const std::string raw = dir.file("tone.pcm");
    ASSERT_TRUE(makeSoxTone(dir.file("tone.wav"), 48000, 2, 2.0, "-b 24"));
    ASSERT_EQ(runCommand("sox " + shellQuote(dir.file("tone.wav")) + " -t raw -e signed -b 24 -B " + shellQuote(raw)), 0);
    const std::string query = "?bitdepth=24&samplerate=48000&channels=2";
    // The factory opens no raw PCM file; the source itself does.
    auto local = std::make_shared<AudioFilePcmLoader>(fileUrl(raw) + query, 8, "");
    ASSERT_TRUE(local->open(local->location));
    local->processChannels = 2;
    std::int32_t status = 0;
    const std::vector<float> expected = readAllFloats(*local, status);
    ASSERT_EQ(expected.size(), std::size_t(2 * 96000));
    const std::string body = readFile(raw);

    StreamServer server;
    server.put("/tone.pcm" + query, body, "audio/L24");
    PythonHttpServer python(dir.path().string());
    ASSERT_TRUE(python.running());
    // Ours names the type, which the probe finds; Python's does not, so the track gives it.
    const Address addresses[] = {{server.url("/tone.pcm" + query), "", "206"},
                                 {python.url("/tone.pcm" + query), "audio/L24", "python"}};
    for (const Address& address : addresses) {
        SCOPED_TRACE(address.server);
        auto source = openNetworkSource(address.url, address.mimeType);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 8);
        EXPECT_EQ(source->totalFrames, 96000);
        EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
        EXPECT_EQ(status, ReadStatusEnd);
        ASSERT_EQ(local->seek(50001, false), 50001);
        ASSERT_EQ(source->seek(50001, false), 50001);
        EXPECT_TRUE(sameSamples(readFrames(*source, 3000), readFrames(*local, 3000)));
    }

    LoopbackHttpServer stalled([&](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, body, "audio/L24");
        reply.stallAfter = 60000;
        return reply;
    });
    auto source = openNetworkSource(stalled.url("/tone.pcm" + query));
    ASSERT_TRUE(source);
    auto blocked = std::async(std::launch::async, [&] {
        std::int32_t last = 0;
        const std::size_t samples = readAllFloats(*source, last).size();
        return std::make_pair(samples, last);
    });
    while (blocked.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        source->interruptRead();
    const auto [samples, last] = blocked.get();
    EXPECT_LT(samples, expected.size());
    EXPECT_EQ(last, ReadStatusError) << "a broken transfer is no end of the stream";
}

namespace {

// A reader that only goes forward, as a segment reader of a live stream does.
class ForwardOnlyReader final : public ByteReader {
public:
    explicit ForwardOnlyReader(const std::string& bytes) : m_memory(Bytes(bytes.begin(), bytes.end()), "audio/flac", true)
    {
    }
    std::int64_t read(void* buffer, std::size_t bytes) override { return m_memory.read(buffer, bytes); }
    int seek(std::int64_t, Whence) override { return -1; }
    std::int64_t tell() const override { return m_memory.tell(); }
    std::int64_t length() const override { return std::numeric_limits<std::int64_t>::max(); }
    bool isNetworkStream() const override { return true; }

private:
    MemoryByteReader m_memory;
};

}  // namespace

TEST(FlacSegments, DecodeFromTheSegmentReaderWhetherItSeeksOrNot)
{
    TempDir dir;
    for (const bool ogg : {false, true}) {
        SCOPED_TRACE(ogg ? "Ogg FLAC" : "FLAC");
        const std::string name = ogg ? "seg.oga" : "seg.flac";
        ASSERT_TRUE(makeFlac(dir, name, 48000, 2, 1.5, "16", ogg));
        auto local = openLocal(dir.file(name));
        ASSERT_TRUE(local);
        std::int32_t status = 0;
        const std::vector<float> expected = readAllFloats(*local, status);
        const std::string bytes = readFile(dir.file(name));
        const std::shared_ptr<ByteReader> readers[] = {
            std::make_shared<MemoryByteReader>(Bytes(bytes.begin(), bytes.end()), "audio/flac", true),
            std::make_shared<ForwardOnlyReader>(bytes)};
        for (const auto& reader : readers) {
            const bool seekable = reader->length() != std::numeric_limits<std::int64_t>::max();
            SCOPED_TRACE(seekable ? "seekable" : "forward only");
            auto source = createSegmentDecoder(reader, "http://127.0.0.1/seg", 8, AudioDeviceDescription::makeOffline(),
                                               ogg ? "audio/ogg" : "audio/flac");
            ASSERT_TRUE(source);
            EXPECT_EQ(source->typeId(), 6);
            source->processChannels = source->channels;
            EXPECT_EQ(source->unknownLength, !seekable);
            EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
            EXPECT_EQ(status, ReadStatusEnd);
        }
    }
}

}  // namespace TestFile_audio_stream_FileSourcesOverHttpTest
