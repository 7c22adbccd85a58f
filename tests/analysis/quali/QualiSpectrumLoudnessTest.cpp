// SPDX-License-Identifier: GPL-3.0-or-later
// Loudness and sample peak against libebur128 and ffmpeg's ebur128 filter; the bandwidth
// verdicts on brick-walled noise, on 44.1 kHz content resampled to 96 kHz by sox, on an
// MP3-sourced file made by ffmpeg, on white noise and on silence.

#include "analysis/src/veriloxquali/VxQuali.h"
#include "tests/analysis/quali/QualiSignals.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace TestFile_analysis_quali_QualiSpectrumLoudnessTest {

namespace {

using namespace QualiTests;
using Corvelane::Testing::runPeer;
using Corvelane::Testing::TempDir;

Options loudnessOnly()
{
    Options o;
    o.bitResolution = o.channel = o.dc = o.bandwidth = o.click = o.hardCut = false;
    return o;
}

double referenceLoudness(const Signal& s)
{
    ebur128_state* meter = ebur128_init(s.channels, s.rate, EBUR128_MODE_I);
    ebur128_add_frames_float(meter, s.samples.data(), s.frames());
    double loudness = 0;
    ebur128_loudness_global(meter, &loudness);
    ebur128_destroy(&meter);
    return loudness;
}

TEST(QualiLoudness, IntegratedLoudnessFollowsLibebur128AtEveryRate)
{
    struct Content {
        const char* name;
        std::function<void(Signal&)> make;
    };
    const std::vector<Content> contents = {
        {"50 Hz sine", [](Signal& s) { addSine(s, 50, 0.5); }},
        {"1 kHz sine", [](Signal& s) { addSine(s, 1000, 0.25); }},
        {"18 kHz sine", [](Signal& s) { addSine(s, 18000, 0.5); }},
        {"multitone", [](Signal& s) { addSine(s, 100, 0.2); addSine(s, 3000, 0.1); addSine(s, 9000, 0.1); }},
        {"pink noise", [](Signal& s) { addBandNoise(s, 20, 20000, 0.8, 4); }},
        {"quiet passage under the relative gate", [](Signal& s) {
             addBandNoise(s, 20, 20000, 0.8, 9);
             for (uint64_t f = s.frames() / 2; f < s.frames(); ++f)
                 for (uint32_t c = 0; c < s.channels; ++c) s.at(f, c) *= 0.01f;
         }},
    };
    for (uint32_t rate : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        for (const Content& content : contents) {
            // Each channel is made on its own, so the mono signal is the stereo one's first
            // channel, sample for sample: made once, it is taken from there. Three seconds: a dozen
            // of the overlapping 400-ms gating blocks in the quiet half as in the loud one.
            Signal stereo = silence(2, rate, rate * 3);
            content.make(stereo);
            Signal mono = silence(1, rate, rate * 3);
            for (uint64_t f = 0; f < mono.frames(); ++f) mono.at(f, 0) = stereo.at(f, 0);
            for (const Signal* s : {&mono, &stereo}) {
                SCOPED_TRACE(std::string(content.name) + " at " + std::to_string(rate) + " Hz, " + std::to_string(s->channels) + " ch");
                Analysis run = analyse(*s, loudnessOnly());
                EXPECT_NEAR(run.results->lufs, referenceLoudness(*s), 0.05);
            }
        }
    }
}

TEST(QualiLoudness, KnownValuesSilenceAndChannelWeights)
{
    Signal stereo = silence(2, 44100, 44100 * 3);
    addSine(stereo, 1000, 1.0);
    Analysis run = analyse(stereo, loudnessOnly());
    EXPECT_NEAR(run.results->lufs, -0.04, 0.02);
    EXPECT_NEAR(run.results->dbfs, 0.0, 1e-4);
    Signal mono = silence(1, 44100, 44100 * 3);
    addSine(mono, 1000, 1.0);
    EXPECT_NEAR(analyse(mono, loudnessOnly()).results->lufs, -3.05, 0.02);

    Analysis quiet = analyse(silence(2, 48000, 48000), loudnessOnly());
    EXPECT_EQ(quiet.results->lufs, -888.0f);
    EXPECT_EQ(quiet.results->dbfs, -888.0f);
    EXPECT_NE(quiet.json.find(R"("Loudness":{"LUFS":"-inf","dBFS":"-inf"})"), std::string::npos) << quiet.json;

    // The same tone in one channel of six: channels 5 and 6 weigh 1.41, the fourth weighs 1.
    auto inChannel = [](uint32_t c) {
        Signal s = silence(6, 48000, 48000 * 2);
        addSine(s, 1000, 0.5, 0, {c});
        return analyse(s, loudnessOnly()).results->lufs;
    };
    const float front = inChannel(0);
    EXPECT_NEAR(inChannel(3), front, 1e-4);
    EXPECT_NEAR(inChannel(4) - front, 10 * std::log10(1.41), 1e-3);
    EXPECT_NEAR(inChannel(5) - front, 10 * std::log10(1.41), 1e-3);

    // 0.2 s: one block, the zero-padded incomplete one.
    Signal shortTone = silence(1, 44100, 8820);
    addSine(shortTone, 1000, 1.0);
    EXPECT_NEAR(analyse(shortTone, loudnessOnly()).results->lufs, -3.05 + 10 * std::log10(0.5), 0.05);
}

TEST(QualiLoudness, ABlockPastTheDescribedLengthIsMeasuredWithoutOverrun)
{
    // 1.5 s announced, fed as one block of 131072 frames as the application's first read does:
    // more 400 ms blocks complete than the description predicts. The gates still read the
    // predicted ones, so the result is that of the exact length.
    Signal s = silence(2, 44100, 131072);
    addBandNoise(s, 20, 20000, 0.5, 12);
    std::vector<int32_t> ints = toInt(s, 16);
    auto measure = [&](uint64_t fed) {
        auto q = VeriloxQuali::create(2, 44100, 16, 66150);
        q->enableBandwidth(false);
        EXPECT_EQ(q->process(ints.data(), static_cast<int32_t>(fed)), 0);
        return q->check()->lufs;
    };
    EXPECT_EQ(measure(131072), measure(66150));
}

struct FfmpegSummary {
    double integrated = 0, peak = 0;
};

FfmpegSummary ffmpegEbur128(const std::string& path)
{
    auto result = runPeer({"ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=sample", "-f", "null", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    FfmpegSummary summary;
    std::smatch m;
    const std::string& log = result.errors;
    const std::string summaryText = log.substr(log.rfind("Summary:"));
    if (std::regex_search(summaryText, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) summary.integrated = std::stod(m[1]);
    if (std::regex_search(summaryText, m, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)"))) summary.peak = std::stod(m[1]);
    return summary;
}

TEST(QualiLoudness, FfmpegEbur128FilterAgrees)
{
    TempDir dir;
    for (uint32_t rate : {44100u, 96000u}) {
        SCOPED_TRACE(rate);
        Signal s = silence(2, rate, rate * 5);
        addBandNoise(s, 20, 20000, 0.7, 31);
        addSine(s, 440, 0.1);
        const std::string path = dir.file("tone" + std::to_string(rate) + ".wav");
        writeWav(path, s, 24);
        const FfmpegSummary reference = ffmpegEbur128(path);
        Analysis run = analyse(s, loudnessOnly());
        EXPECT_NEAR(run.results->lufs, reference.integrated, 0.1); // ffmpeg prints one decimal
        EXPECT_NEAR(run.results->dbfs, reference.peak, 0.1);
    }
}

struct BandCase {
    const char* name;
    uint32_t rate;
    double cutHz;
    int lowBandwidth, highBandwidth;
    bandwidthIssue issue;
    bool ok;
    qualityType equivalent;
};

TEST(QualiBandwidth, BrickWalledPinkNoise)
{
    const std::vector<BandCase> cases = {
        {"cut at 16 kHz", 44100, 16000, 16000, 17000, bwLossy, false, mp3_128kbps},
        {"cut at 20.5 kHz, above the limit", 44100, 20500, 22050, 22050, bwNone, true, cd},
        {"cut at 11 kHz", 48000, 11000, 10500, 11500, bwLossy, false, mp3_64kbps},
        {"full band at 48 kHz", 48000, 24000, 24000, 24000, bwNone, true, cd},
        {"96 kHz cut at 22 kHz", 96000, 22000, 21500, 23500, bwUpsampled, false, cd},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Signal s = silence(2, c.rate, c.rate * 8);
        addBandNoise(s, 20, c.cutHz, 0.7, 17);
        fade(s, c.rate / 20);
        Analysis run = analyse(s);
        ASSERT_NE(run.results, nullptr);
        EXPECT_GE(run.results->detectedBandwidth, c.lowBandwidth);
        EXPECT_LE(run.results->detectedBandwidth, c.highBandwidth);
        EXPECT_EQ(run.results->bwIssue, c.issue);
        EXPECT_EQ(run.results->bandwidthIsOk, c.ok);
        EXPECT_FALSE(run.results->whiteNoise);
        EXPECT_EQ(run.results->equivalentQuality, c.equivalent);
        EXPECT_FLOAT_EQ(run.results->spectrumFrequencies[1], c.rate / 1024.0f);
    }
}

TEST(QualiBandwidth, WhiteNoiseSilenceShortStreamsAndOneLimitedChannel)
{
    Signal white = silence(2, 44100, 44100 * 4);
    addWhiteNoise(white, 0.5, 2);
    fade(white, 441);
    Analysis noisy = analyse(white);
    EXPECT_TRUE(noisy.results->whiteNoise);
    EXPECT_FALSE(noisy.results->bandwidthIsOk);
    EXPECT_EQ(noisy.results->bwIssue, bwNone);
    EXPECT_EQ(noisy.results->detectedBandwidth, 22050);

    Analysis quiet = analyse(silence(2, 44100, 44100 * 2));
    EXPECT_TRUE(quiet.results->bandwidthIsOk);
    EXPECT_FALSE(quiet.results->whiteNoise);
    EXPECT_EQ(quiet.results->detectedBandwidth, 22050);
    EXPECT_NEAR(quiet.results->spectrumDb[100], -138.5, 0.5);

    Signal tiny = silence(1, 48000, 1000);
    addWhiteNoise(tiny, 0.5, 3);
    Analysis shortRun = analyse(tiny);
    EXPECT_TRUE(shortRun.results->bandwidthIsOk);
    EXPECT_EQ(shortRun.results->detectedBandwidth, 24000);
    for (float db : shortRun.results->spectrumDb) ASSERT_EQ(db, -888.0f);

    Signal half = silence(2, 44100, 44100 * 6);
    addBandNoise(half, 20, 16000, 0.7, 5, {0});
    addBandNoise(half, 20, 22050, 0.7, 6, {1});
    fade(half, 441);
    Analysis one = analyse(half);
    EXPECT_TRUE(one.results->bandwidthIsOk);
    EXPECT_EQ(one.results->detectedBandwidth, 22050);
}

TEST(QualiBandwidth, SporadicContentAboveTheCutMarksASemiHiResMaster)
{
    // 96 kHz content cut at 22 kHz; in a few percent of the analysis frames broadband bursts
    // reach the top of the band: the peak spectrum there stands far above the mean.
    Signal s = silence(2, 96000, 96000 * 8);
    addBandNoise(s, 20, 22000, 0.6, 51);
    std::mt19937 random(52);
    std::uniform_real_distribution<float> burst(-0.2f, 0.2f);
    for (uint64_t frame = 0; frame + 1024 <= s.frames(); frame += 1024)
        if (frame / 1024 % 33 == 5)
            for (uint64_t f = frame; f < frame + 1024; ++f)
                for (uint32_t c = 0; c < 2; ++c) s.at(f, c) += burst(random);
    fade(s, 960);
    Analysis run = analyse(s);
    EXPECT_TRUE(run.results->semiHires) << run.json;
    EXPECT_EQ(run.results->bwIssue, bwSemiHires) << run.json;
    EXPECT_EQ(run.results->equivalentQuality, semiHiRes96k) << run.json;
    EXPECT_NE(run.json.find(R"("isSemiHires":true)"), std::string::npos) << run.json;
}

TEST(QualiBandwidth, FramesPastAShortDescriptionKeepTheSpectrumFinite)
{
    // Announced shorter than one analysis frame, fed one longer block (taken whole): the
    // frames analysed must not be weighted by the reciprocal of zero.
    Signal s = silence(1, 44100, 8192);
    addBandNoise(s, 20, 16000, 0.5, 8);
    std::vector<int32_t> ints = toInt(s, 16);
    auto q = VeriloxQuali::create(1, 44100, 16, 1000);
    ASSERT_EQ(q->process(ints.data(), 8192), 0);
    const qualiResults* r = q->check();
    ASSERT_NE(r, nullptr);
    for (float db : r->spectrumDb) ASSERT_TRUE(std::isfinite(db));
    EXPECT_LT(r->detectedBandwidth, 17000) << "the content is cut at 16 kHz";
}

TEST(QualiBandwidth, PeersResampledAndMp3SourcedFiles)
{
    TempDir dir;
    Signal source = silence(2, 44100, 44100 * 8);
    addBandNoise(source, 20, 22050, 0.6, 41);
    fade(source, 441);
    const std::string wav = dir.file("source.wav");
    writeWav(wav, source, 16);

    // sox resampled to 96 kHz: upsampled, announced hi-res, equivalent Cd.
    const std::string raw96 = dir.file("up96.f32");
    auto sox = runPeer({"sox", wav, "-t", "raw", "-e", "floating-point", "-b", "32", raw96, "rate", "-v", "96k"});
    ASSERT_EQ(sox.exitStatus, 0) << sox.errors;
    Signal up;
    up.channels = 2;
    up.rate = 96000;
    up.samples = Corvelane::Testing::readRawFloats(raw96);
    addWhiteNoise(up, 1e-6, 5); // fills the low bits of the 24-bit words, far below the content
    fade(up, 960);
    Analysis upsampled = analyse(up);
    EXPECT_EQ(upsampled.results->bwIssue, bwUpsampled);
    EXPECT_FALSE(upsampled.results->bandwidthIsOk);
    // sox's filter starts to fall below 22.05 kHz; the edge's centre lands a little under it.
    EXPECT_GT(upsampled.results->detectedBandwidth, 20500);
    EXPECT_LT(upsampled.results->detectedBandwidth, 23000);
    EXPECT_EQ(upsampled.results->announcedQuality, hiRes96k);
    EXPECT_GE(upsampled.results->equivalentQuality, mp3_320kbps);
    EXPECT_LE(upsampled.results->equivalentQuality, cd);
    EXPECT_NE(upsampled.json.find(R"("Quality":{"isOk":false,"announcedQuality":"HiRes 96kHz","equivalentQuality":)"),
              std::string::npos)
        << upsampled.json;

    // Encoded to MP3 at 128 kb/s by ffmpeg and decoded back: lossy, some MP3 class below Cd.
    const std::string mp3 = dir.file("lossy.mp3"), decoded = dir.file("lossy.f32");
    auto encode = runPeer({"ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3});
    ASSERT_EQ(encode.exitStatus, 0) << encode.errors;
    auto decode = runPeer({"ffmpeg", "-nostdin", "-v", "error", "-i", mp3, "-f", "f32le", "-ac", "2", "-ar", "44100", decoded});
    ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
    Signal lossy;
    lossy.channels = 2;
    lossy.rate = 44100;
    lossy.samples = Corvelane::Testing::readRawFloats(decoded);
    fade(lossy, 441);
    Analysis mp3Run = analyse(lossy, {.bits = 16});
    EXPECT_EQ(mp3Run.results->bwIssue, bwLossy);
    EXPECT_FALSE(mp3Run.results->bandwidthIsOk);
    EXPECT_GE(mp3Run.results->equivalentQuality, mp3_64kbps);
    EXPECT_LE(mp3Run.results->equivalentQuality, mp3_320kbps);
}

} // namespace

} // namespace TestFile_analysis_quali_QualiSpectrumLoudnessTest
