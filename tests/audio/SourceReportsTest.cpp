// SPDX-License-Identifier: GPL-3.0-or-later
// What sources tell about a file: the bit rate they report, and the log lines that say which
// file was refused or broke off and why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_SourceReportsTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

// The file at `path` with the four bytes at the end of its ALAC configuration (the sample
// rate) replaced by `rate`.
void setAlacCookieRate(const std::string& path, std::uint32_t rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string data(bytes.begin(), bytes.end());
    const auto entry = data.find("alac");
    ASSERT_NE(entry, std::string::npos);
    const auto cookie = data.find("alac", entry + 4);
    ASSERT_NE(cookie, std::string::npos) << "the sample entry holds its configuration";
    const std::size_t end = cookie - 4 + 0x24;
    ASSERT_LE(end, bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[end - 4 + std::size_t(i)] = char(rate >> (24 - 8 * i));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

// The reported rate is the nearest multiple of 8 kbit/s, for WAVE as for any other file.
TEST(SourceBitRate, WaveReportsTheNearestMultipleOfEight)
{
    TempDir dir;
    struct Case {
        int rate;
        int channels;
        const char* bits;
        std::uint32_t kbit;
    };
    const std::vector<Case> cases = {{44100, 2, "-b 16", 1408}, {44100, 1, "-b 16", 704}, {96000, 2, "-b 24", 4608},
                                     {48000, 2, "-b 16", 1536}};
    for (const Case& c : cases) {
        const std::string wav = dir.file("t" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + ".wav");
        ASSERT_TRUE(makeSoxTone(wav, c.rate, c.channels, 0.5, c.bits));
        auto source = AudioFileLoader::create(fileUrl(wav), 2, AudioDeviceDescription{}, "", "");
        ASSERT_TRUE(source) << wav;
        EXPECT_EQ(source->bitRate, c.kbit) << wav;
        ASSERT_TRUE(source->fileInfo);
        EXPECT_EQ(source->fileInfo->bitrate, std::int32_t(c.kbit)) << "the tag record of " << wav;
    }
}

TEST(SourceLog, RefusedAndBrokenFilesAreLoggedWithTheirReason)
{
    if (Util::isLoggingSetUp())
        GTEST_SKIP() << "the log already writes elsewhere in this process";
    TempHome home;
    TempDir dir;
    const std::string alac = dir.file("fast.m4a");
    ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i sine=f=1000:r=44100:d=0.3 -c:a alac " + shellQuote(alac)), 0);
    setAlacCookieRate(alac, 3000000);
    const std::string fastAiff = dir.file("fast.aiff");
    ASSERT_EQ(runCommand("sox -n -r 2000000 -b 16 -c 2 " + shellQuote(fastAiff) + " synth 0.01 sine 1000"), 0);
    const std::string fifo = dir.file("pipe.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string unknown = dir.file("notes.xyz");
    std::ofstream(unknown) << "not audio";
    const std::string cut = dir.file("cut.wav");
    ASSERT_TRUE(makeSoxTone(cut, 44100, 2, 2.0, "-b 16"));

    Util::setUpLogging();
    ::testing::internal::CaptureStderr();
    // Whatever fails below, the log is closed again for the tests that follow.
    struct Closer {
        std::string err;
        bool closed = false;
        std::string close()
        {
            if (!closed) {
                Util::shutdownLogging();
                err = ::testing::internal::GetCapturedStderr();
                closed = true;
            }
            return err;
        }
        ~Closer() { close(); }
    } closer;
    for (const std::string& path : {alac, fastAiff, fifo, unknown})
        EXPECT_FALSE(AudioFileLoader::create(fileUrl(path), 2, AudioDeviceDescription{}, "", "")) << path;
    // A file cut short while it plays: the read that finds it gone ends with an error line.
    auto source = AudioFileLoader::create(fileUrl(cut), 2, AudioDeviceDescription{}, "", "");
    EXPECT_TRUE(source);
    ASSERT_EQ(::truncate(cut.c_str(), 4096), 0);
    std::vector<float> frames(2 * 44100 * 3);
    std::int32_t status = 0;
    std::int64_t read = 0;
    while (source && status == 0) {
        const std::int64_t n = source->readInterleavedFloat(frames.data(), 44100, status);
        if (n <= 0)
            break;
        read += n;
    }
    EXPECT_LT(status, 0) << "after " << read << " frames";
    const std::string err = closer.close();

    const std::vector<std::string> expected = {
        "AudioFileReader: cannot open " + alac + ": no usable audio format",
        "AudioFileReader: cannot open " + fastAiff + ": no usable audio format",
        "AudioFileLoader: refused " + fifo + ": not a regular file",
        "AudioFileLoader: refused " + unknown + ": no decoder for this file type",
    };
    for (const std::string& line : expected)
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    EXPECT_NE(err.find("Audio file reader: fatal error -2 reading file " + cut), std::string::npos) << err;
}

}  // namespace TestFile_audio_SourceReportsTest
