// SPDX-License-Identifier: GPL-3.0-or-later
// Streams their hosts cut or garble, in the streaming failure sessions (tests/app/
// StreamingFailuresFixture.h): a body that ends short of its track, an HLS stream whose
// segments change rate, a station's metadata blocks sent unasked, and a resume that meets an
// expired certificate. What reaches the device is compared sample for sample, or its tones'
// pitch is read off it.

#include "tests/app/StreamingFailuresFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TestFile_app_StreamCutsProgramTest {

using namespace Corvelane;
using Testing::certificateWithAFault;
using Testing::kQuitBound;
using Testing::ProgramRun;
using Testing::StreamingFailures;
using Testing::StubFault;

namespace {

// A body that ends short of the track: the host's own length ends three fifths in (the FLAC
// header counts the whole track's samples), or a chunked body is cut inside a chunk by a host
// that serves ranges.
struct CutBody {
    const char* name;
    StubFault fault;
};

// The positive-going zero crossings of the left channel of 32-bit stereo samples, each as the
// frequency its period gives at `rate`: a tone's pitch as heard, stretch by stretch.
std::vector<double> periodsAsFrequencies(const std::string& samples, double rate)
{
    std::vector<double> frequencies;
    double last = -1;
    std::int32_t before = 0;
    for (std::size_t at = 0; at + 8 <= samples.size(); at += 8) {
        std::int32_t left = 0;
        std::memcpy(&left, samples.data() + at, sizeof left);
        if (before < 0 && left >= 0) {
            const double when = double(at / 8 - 1) + double(-before) / (double(left) - double(before));
            if (last >= 0) frequencies.push_back(rate / (when - last));
            last = when;
        }
        before = left;
    }
    return frequencies;
}

// An HLS stream whose segments change from 44.1 to 48 kHz part-way (tests/app/
// StreamingFailuresFixture.h), in one kind of segment: the companion's mode and the track.
struct RateChange {
    const char* name;
    const char* mode;
    const char* track;
};

}  // namespace

class StreamingFailuresCutBody : public StreamingFailures, public ::testing::WithParamInterface<CutBody> {};

TEST_P(StreamingFailuresCutBody, ABodyCutShortIsAskedForTheRestAndTheWholeTrackPlays)
{
    expectResumedWhole(GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, StreamingFailuresCutBody,
    ::testing::Values(CutBody{"ItsLengthEndsBeforeTheTrack", StubFault::lengthCutShort},
                      CutBody{"ChunkedCutInsideAChunk", StubFault::chunkedCutMidChunk}),
    [](const ::testing::TestParamInfo<CutBody>& info) { return std::string(info.param.name); });

class StreamingFailuresRateChange : public StreamingFailures, public ::testing::WithParamInterface<RateChange> {};

TEST_P(StreamingFailuresRateChange, AnHlsStreamWhoseSegmentsChangeRateIsHeardAtItsPitchThroughout)
{
    // The device follows the stream's change of rate as it follows one between tracks: the
    // file device writes each rate it is opened at to its own file, and each part's tone is
    // read there at that rate. The 1500 Hz tone played at 44.1 kHz unconverted would sound
    // 8 % flat (1378 Hz); converted, it would be heard at 44.1 kHz, not at its own rate.
    const RateChange& row = GetParam();
    const std::string pattern = dir.file("out-%r.raw");
    alsa.reset();
    alsa = std::make_unique<Testing::ScopedEnv>("ALSA_CONFIG_PATH", Testing::fileDeviceConfig(dir, pattern));
    device = pattern;
    ProgramRun run;
    runSession(row.mode, run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const auto heardNear = [&](int rate, double frequency) {
        const std::string file = dir.file("out-" + std::to_string(rate) + ".raw");
        const std::vector<double> heard =
            std::filesystem::exists(file) ? periodsAsFrequencies(Testing::readFile(file), rate) : std::vector<double>();
        return std::count_if(heard.begin(), heard.end(), [&](double f) { return std::abs(f - frequency) < 0.02 * frequency; });
    };
    EXPECT_GE(heardNear(44100, 1000), 1500) << "of two seconds at 1000 Hz, at 44.1 kHz\n" << run.log;
    EXPECT_GE(heardNear(48000, 1500), 2250) << "of two seconds at 1500 Hz, at 48 kHz\n" << run.log;
    EXPECT_LT(heardNear(44100, 1500 * 44100.0 / 48000), 100) << "the 48 kHz part heard off pitch\n" << run.log;
    EXPECT_LT(heardNear(44100, 1500), 100) << "the 48 kHz part converted to 44.1 kHz\n" << run.log;
    EXPECT_LT(heardNear(48000, 1000 * 48000.0 / 44100), 100) << "the 44.1 kHz part heard sharp\n" << run.log;
    EXPECT_EQ(run.infoLines().find(std::string("Walk ") + row.track + "”"), std::string::npos) << run.infoLines();
}

INSTANTIATE_TEST_SUITE_P(Segments, StreamingFailuresRateChange,
                         ::testing::Values(RateChange{"TransportStream", "hls-rate", "5891"},
                                           RateChange{"FragmentedMp4", "hls-rate-fmp4", "5896"}),
                         [](const ::testing::TestParamInfo<RateChange>& info) { return std::string(info.param.name); });

TEST_F(StreamingFailures, AStationsMetadataBlocksSentUnaskedAreNeverHeard)
{
    // The station puts a block of its metadata after every 8 KiB of its FLAC, unasked: were
    // they taken for sound, the decoder would lose its place at each and drop a frame.
    stub->setFault("/files/station.flac", "", StubFault::liveWithMetadata);
    stub->setLiveSeconds("/files/station.flac", 6.0);
    const std::string expected = Testing::ffmpegSamples(dir, track("station.flac"));
    ASSERT_GT(expected.size(), 0u);
    ProgramRun run;
    runSession("live-metadata", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    // Every sample of the station's sound reached the device, in order, without a gap, up to
    // its last half second, which meets the start of the station's next connection.
    const std::size_t halfSecond = 44100 * 8 / 2;
    ASSERT_GT(expected.size(), 2 * halfSecond);
    EXPECT_NE(Testing::readFile(device).find(expected.substr(0, expected.size() - halfSecond)), std::string::npos)
        << run.log;
    EXPECT_EQ(run.infoLines().find("stalled"), std::string::npos) << run.infoLines();
    EXPECT_LT(run.quitSeconds, kQuitBound) << run.log;
}

TEST_F(StreamingFailures, AResumeThatMeetsAnExpiredCertificateEndsEarlyAndSaysSo)
{
    // The track's host drops the connection half-way; by the time the player asks again from
    // that byte, the certificate the host presents has expired.
    const Testing::LoopbackTls expired = certificateWithAFault(dir, "expired", true);
    const std::string bundle = dir.file("trusted.pem");
    std::ofstream(bundle) << Testing::readFile(tls.certificateFile) << Testing::readFile(expired.certificateFile);
    Testing::writeStreamingSettings(home, stub->base(), {bundle, tls.keyFile});
    const std::string flac = Testing::readFile(track("5859.flac"));
    std::unique_ptr<Testing::LoopbackHttpServer> host;
    host = std::make_unique<Testing::LoopbackHttpServer>(
        [&](const Testing::LoopbackRequest& request) {
            if (request.headers.count("range")) return Testing::LoopbackReply::make(206, "", "audio/flac");
            Testing::LoopbackReply reply = Testing::LoopbackReply::make(200, flac, "audio/flac", "Accept-Ranges: bytes\r\n");
            reply.closeAfter = flac.size() / 2;
            reply.resumeWhen = [&] { host->useCertificate(expired); };
            return reply;
        },
        tls);
    stub->setFileAddress("5859", host->url("/files/5859.flac"));
    ProgramRun run;
    runSession("cut-expired", run);
    EXPECT_TRUE(run.noProblems()) << run.peer.output << run.log;
    const std::string lines = run.infoLines();
    EXPECT_NE(lines.find("“Walk 5859” ended early: its host's certificate has expired."), std::string::npos) << lines;
    EXPECT_EQ(lines.find("stopped coming"), std::string::npos) << lines;
    EXPECT_EQ(asked("GET /files/5847.flac"), 1u) << "the next track";
}

}  // namespace TestFile_app_StreamCutsProgramTest
