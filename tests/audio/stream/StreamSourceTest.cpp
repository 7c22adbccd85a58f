// SPDX-License-Identifier: GPL-3.0-or-later
// The FFmpeg-backed stream source through the factory: MP3, ADTS and MP4 served over loopback
// HTTP (by a server that answers "Range" and by Python's, which ignores it) decode to the
// samples the ffmpeg program gives for the same address; live streams, seeks to the packet,
// and garbage or unknown types refused with a clear error.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/source/AudioFileLoader.h"
#include "audio/stream/CoreAudioStreamLoader.h"
#include "tests/audio/stream/StreamChecks.h"
#include "tests/audio/stream/StreamServer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_stream_StreamSourceTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

constexpr std::int64_t Endless = std::numeric_limits<std::int64_t>::max();

// Encodes a sox tone with ffmpeg, once for the build folders; the encoded bytes, empty on failure.
std::string encodeTone(TempDir& dir, const std::string& name, int channels, const std::string& encode)
{
    const std::string wav = cachedFixtureFile(soxToneRecipe(44100, channels, 3.0, "-b 16"), ".wav");
    if (wav.empty())
        return {};
    const std::string out = dir.file(name);
    if (makeFixtureFile(out, "ffmpeg -v error -y -i " + shellQuote(wav) + " " + encode + " {out}") != 0)
        return {};
    return readFile(out);
}

struct StreamCase {
    const char* name;
    const char* file;
    int channels;
    const char* encode;
    const char* formatName;
    // How far the length the container tells may lie from the decode's: MP3's duration counts
    // the encoder's delay and padding, which the decoder drops.
    std::int64_t lengthSlack;
};

const StreamCase StreamCases[] = {
    {"mp3_stereo", "tone.mp3", 2, "-c:a libmp3lame -b:a 128k", "MP3", 2304},
    {"mp3_mono", "mono.mp3", 1, "-c:a libmp3lame -b:a 64k", "MP3", 2304},
    {"adts", "tone.aac", 2, "-c:a aac -b:a 128k -f adts", "AAC", 1024},
    {"mp4", "tone.m4a", 2, "-c:a aac -b:a 128k", "AAC", 1024},
    {"mp4_moov_first", "fast.m4a", 2, "-c:a aac -b:a 96k -movflags +faststart", "AAC", 1024},
};

class StreamSourceDecode : public ::testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(StreamSourceDecode, SamplesEqualTheFfmpegProgramsOverBothServers)
{
    const StreamCase& c = GetParam();
    TempDir dir;
    const std::string bytes = encodeTone(dir, c.file, c.channels, c.encode);
    ASSERT_FALSE(bytes.empty());
    StreamServer ranged;
    ranged.put(std::string("/") + c.file, bytes, contentTypeOfName(c.file));
    const std::string url = ranged.url(std::string("/") + c.file);
    const std::vector<float> expected = ffmpegDecode(dir, url);
    ASSERT_FALSE(expected.empty());

    const std::size_t peerRequests = ranged.rangesOf(std::string("/") + c.file).size();
    PythonHttpServer python(dir.path().string());
    ASSERT_TRUE(python.running());
    for (const std::string& address : {url, python.url(std::string("/") + c.file)}) {
        SCOPED_TRACE(address);
        auto source = openNetworkSource(address);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeId(), 1);
        EXPECT_EQ(source->formatName(), c.formatName);
        EXPECT_EQ(source->sampleRate, 44100u);
        EXPECT_EQ(source->channels, std::uint32_t(c.channels));
        EXPECT_FALSE(source->unknownLength);
        // The length the container tells is the decode's, within one packet.
        EXPECT_NEAR(double(source->totalFrames), double(expected.size() / std::size_t(c.channels)),
                    double(c.lengthSlack));
        std::int32_t status = 0;
        EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
        EXPECT_EQ(status, ReadStatusEnd);
    }
    // Our first request asked for no range.
    const auto ranges = ranged.rangesOf(std::string("/") + c.file);
    ASSERT_GT(ranges.size(), peerRequests);
    EXPECT_EQ(ranges[peerRequests], "");
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamSourceDecode, ::testing::ValuesIn(StreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamSource, ASeekLandsOnTheFirstFrameOfThePacketThatHoldsTheFrame)
{
    TempDir dir;
    const std::string bytes = encodeTone(dir, "tone.mp3", 2, "-c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(bytes.empty());
    StreamServer server;
    server.put("/tone.mp3", bytes, "audio/mpeg");
    const std::vector<float> expected = ffmpegDecode(dir, server.url("/tone.mp3"));
    auto source = openNetworkSource(server.url("/tone.mp3"));
    ASSERT_TRUE(source);
    for (const std::int64_t frame : {std::int64_t(50000), std::int64_t(1152 * 40), std::int64_t(70001)}) {
        SCOPED_TRACE(frame);
        const std::int64_t reached = source->seek(frame, false);
        EXPECT_EQ(reached, frame / 1152 * 1152);
        std::vector<float> got(2 * 2000);
        std::int32_t status = 0;
        ASSERT_EQ(source->readInterleavedFloat(got.data(), 2000, status), 2000);
        // The decoder is settled by frames decoded before the packet: the samples are the
        // continuous decode's, within rounding.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[std::size_t(reached) * 2 + i], 1e-4) << i;
    }
}

TEST(StreamSource, AStreamWithoutALengthIsLiveAndPlaysWhatComes)
{
    TempDir dir;
    const std::string bytes = encodeTone(dir, "radio.aac", 2, "-c:a aac -b:a 128k -f adts");
    ASSERT_FALSE(bytes.empty());
    StreamServer server;
    StreamServer::File file;
    file.body = bytes;
    file.contentType = "audio/aacp";
    file.sendLength = false;
    server.put("/radio", file);
    const std::vector<float> expected = ffmpegDecode(dir, server.url("/radio"));
    auto source = openNetworkSource(server.url("/radio"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->totalFrames, Endless);
    EXPECT_TRUE(source->unknownLength);
    EXPECT_EQ(source->seek(0, false), -1);
    std::int32_t status = 0;
    EXPECT_TRUE(sameSamples(readAllFloats(*source, status), expected));
}

TEST(StreamSource, StreamsThatAreNoAudioAreRefusedAtCreation)
{
    std::string garbage(3000000, '\0');
    std::uint32_t x = 99;
    for (auto& c : garbage) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    StreamServer server;
    server.put("/garbage.mp3", garbage, "audio/mpeg");
    server.put("/page", "<html>not audio</html>", "text/html");
    server.put("/tiny.mp3", "ID3", "audio/mpeg");
    struct Case {
        std::string url;
        std::string mimeType;
    };
    const std::vector<Case> cases = {
        {server.url("/garbage.mp3"), ""},
        {server.url("/page"), ""},
        {server.url("/tiny.mp3"), ""},
        {server.url("/missing.mp3"), ""},
        {server.url("/missing.mp3"), "audio/mpeg"},
        {"http://127.0.0.1:1/nothing-listens.mp3", "audio/mpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_FALSE(openNetworkSource(c.url, c.mimeType));
    }
}

TEST(StreamSource, AcceptedTypesAreExact)
{
    for (const char* type : {"audio/mp4", "video/mp4", "audio/aac", "audio/aacp", "audio/mpeg", "audio/x-m4a"})
        EXPECT_TRUE(CoreAudioStreamLoader::supportsMimeType(type)) << type;
    for (const char* type : {"Audio/MPEG", "audio/mpeg; x=y", "text/html", "", "application/vnd.apple.mpegurl"})
        EXPECT_FALSE(CoreAudioStreamLoader::supportsMimeType(type)) << type;
}

}  // namespace TestFile_audio_stream_StreamSourceTest
