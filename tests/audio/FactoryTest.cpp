// SPDX-License-Identifier: GPL-3.0-or-later
// The factory's choice of source, the raw PCM source, and what the log may show of a
// location.

#include <gtest/gtest.h>

#include <fstream>

#include "audio/loaders/AudioFileApeLoader.h"
#include "audio/loaders/AudioFilePcmLoader.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/LocationText.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_FactoryTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

TEST(FactoryTest, ChoosesTheSourceByLocation)
{
    TempDir dir;
    const std::string wav = dir.file("t.wav");
    ASSERT_TRUE(makeSoxTone(wav, 44100, 2, 0.2, "-b 16"));
    auto convert = [&](const std::string& name, const std::string& command) {
        const std::string out = dir.file(name);
        EXPECT_EQ(runCommand(command + " 2>/dev/null"), 0) << command;
        return out;
    };
    const std::string upperFlac = convert("u.FLAC", "flac -s -f " + shellQuote(wav) + " -o " + shellQuote(dir.file("u.FLAC")));
    const std::string vorbis = convert("v.oga", "ffmpeg -v error -y -i " + shellQuote(wav) + " -c:a libvorbis -f ogg " + shellQuote(dir.file("v.oga")));
    const std::string oggFlac = convert("f.oga", "flac -s -f --ogg " + shellQuote(wav) + " -o " + shellQuote(dir.file("f.oga")));
    const std::string wavpack = convert("w.wv", "wavpack -q -y " + shellQuote(wav) + " -o " + shellQuote(dir.file("w.wv")));
    const std::string caf = convert("c.caf", "ffmpeg -v error -y -i " + shellQuote(wav) + " " + shellQuote(dir.file("c.caf")));
    struct Case {
        std::string location;
        int typeId;  // -1: no source
        const char* formatName;
    };
    const std::vector<Case> cases = {
        {fileUrl(upperFlac), 6, "FLAC"},
        {"FILE://" + fileUrl(upperFlac).substr(7), 6, "FLAC"},
        {fileUrl(oggFlac), 6, "Ogg FLAC"},
        // An .oga file that is not FLAC goes to the general reader instead of failing.
        {fileUrl(vorbis), 0, ""},
        {fileUrl(wav), 0, "WAVE"},
        {fileUrl(wavpack), 7, "WavPack"},
        {fileUrl(caf), -1, ""},
        {wav, -1, ""},
        {"ftp://host/x.flac", -1, ""},
        {"http://127.0.0.1:9/x.flac", -1, ""},
    };
    for (const auto& c : cases) {
        auto source = AudioFileLoader::create(c.location, 2, AudioDeviceDescription{}, "", "");
        if (c.typeId < 0) {
            EXPECT_FALSE(source) << c.location;
            continue;
        }
        ASSERT_TRUE(source) << c.location;
        EXPECT_EQ(source->typeId(), c.typeId) << c.location;
        if (*c.formatName) {
            EXPECT_EQ(source->formatName(), c.formatName) << c.location;
        }
        EXPECT_EQ(source->sampleRate, 44100u);
    }
}

// Raw big-endian PCM whose format the query string gives.
TEST(FactoryTest, ApeExtensionOfPathsAndAddresses)
{
    struct Case { const char* location; bool ape; };
    const Case cases[] = {
        {"/music/a.ape", true},
        {"/music/A.APE", true},
        {"http://host/a.ape?sig=1", true},
        {"https://host/a.ape?sig=x.y", true},
        {"https://host/a.ape#part.two", true},
        {"https://host/a.flac?name=b.ape", false},
        {"/music/a.apex", false},
        {"/music/ape", false},
        {"/music/a.ape/", false},
        {"/music/a.ape/b", false},
        {"/music/a.", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Corvelane::Audio::hasApeExtension(c.location), c.ape) << c.location;
}

TEST(PcmSourceTest, ReadsTheQueryFormatAndEndsNormally)
{
    TempDir dir;
    const std::string path = dir.file("stream.pcm");
    {
        // Three 24-bit stereo frames and a trailing partial frame of 4 bytes.
        const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01,
                                       0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    struct Case {
        std::string query;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"?channels=2&samplerate=44100&bitdepth=24", true},
        {"?bitdepth=24&samplerate=44100", false},
        {"?bitdepth=4&samplerate=44100&channels=2", false},
        {"?bitdepth=24&samplerate=44100&channels=-3", false},
        {"?bitdepth=24&samplerate=44100&channels=100000", false},
    };
    for (const auto& c : cases) {
        AudioFilePcmLoader source(fileUrl(path) + c.query, 2, "");
        EXPECT_EQ(source.open(fileUrl(path) + c.query), c.opens) << c.query;
    }
    AudioFilePcmLoader source(fileUrl(path) + cases[0].query, 2, "");
    ASSERT_TRUE(source.open(fileUrl(path) + cases[0].query));
    EXPECT_EQ(source.totalFrames, 3);
    EXPECT_EQ(source.channelMask, 3u);
    std::int32_t values[8] = {};
    std::int32_t status = 0;
    EXPECT_EQ(source.readInterleavedInt32(values, 4, status), 3);
    EXPECT_EQ(status, ReadStatusEnd) << "the end of the data is a normal end";
    const std::int32_t expected[] = {-1, 8388607, -8388608, 1, 2, -2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    ASSERT_EQ(source.seek(1, false), 1);
    double left[2] = {}, right[2] = {};
    double* planes[] = {left, right};
    status = 0;
    EXPECT_EQ(source.readPlanar(planes, 2, status), 2);
    EXPECT_EQ(left[0], -1.0);
    EXPECT_EQ(right[1], -2.0 / 8388608.0);
    EXPECT_TRUE(AudioFilePcmLoader::isPcmMimeType("Audio/L24"));
    EXPECT_FALSE(AudioFilePcmLoader::isPcmMimeType("audio/L24;rate=44100"));
}

TEST(LocationTextTest, NetworkLocationsAreHttpAndHttpsInAnyLetterCase)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://radio.example/live", true},    {"https://radio.example/live", true},
        {"HTTP://radio.example/live", true},    {"Https://radio.example/live", true},
        {"file:///music/a.flac", false},        {"/music/http://a.flac", false},
        {"ftp://radio.example/live", false},    {"", false},
    };
    for (const auto& [location, network] : cases)
        EXPECT_EQ(isNetworkLocation(location), network) << location;
}

TEST(LocationTextTest, TheLogNeverShowsQueriesOrCredentials)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.example.com/track.flac?token=secret&sig=abc", "https://cdn.example.com/track.flac"},
        {"http://user:pass@host:8000/live#frag", "http://host:8000/live"},
        {"file:///music/a%20b.flac", "/music/a b.flac"},
        {"HTTP://Host/x?y", "HTTP://Host/x"},
    };
    for (const auto& [location, shown] : cases)
        EXPECT_EQ(shownLocation(location), shown) << location;
}

}  // namespace

}  // namespace TestFile_audio_FactoryTest
