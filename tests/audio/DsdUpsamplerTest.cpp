// SPDX-License-Identifier: GPL-3.0-or-later
// PCM to DSD: the route each device gets, a tone modulated at DSD64/128/256 coming back at
// its level through our DSD-to-PCM converter and through ffmpeg, bits that do not depend on
// how the input is cut into runs or on a gapless hand-over, and a diverged loop going idle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>

#include "audio/conversion/AudioDSDUpsampler.h"
#include "audio/conversion/DsdToPcmConverter.h"
#include "audio/conversion/SigmaDeltaModulator.h"
#include "audio/output/AudioFileSlotLoader.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/SlotHarness.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_audio_DsdUpsamplerTest {

using namespace Corvelane;
using namespace Corvelane::Audio;
using namespace Corvelane::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

AudioDeviceDescription dsdDevice(NativeDsdCapability capability, std::vector<std::uint32_t> rates,
                                 std::uint32_t channels = 2)
{
    AudioDeviceDescription d;
    d.name = d.modelName = "Test DAC";
    d.uid = d.modelUid = "test:upsampler";
    d.channelCount = channels;
    d.sampleRates = rates;
    OutputStreamInfo stream;
    stream.channelCount = channels;
    for (auto rate : rates)
        stream.virtualFormats.push_back(
            StreamFormat::makePcm(rate, std::uint16_t(channels), 32, 24, false, StreamFormat::nonMixable));
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    d.settings.nativeDsdCapability = capability;
    return d;
}

// A native device taking one-bit data MSB first in bytes (route 7), up to DSD256.
AudioDeviceDescription nativeDevice()
{
    AudioDeviceDescription d = dsdDevice(NativeDsdCapability::autoDetection, {44100, 88200, 176400});
    for (std::uint32_t rate : {2822400u, 5644800u, 11289600u}) {
        d.streams[0].virtualFormats.push_back(
            StreamFormat::makeDsd(rate, 2, 8, StreamFormat::nonMixable | StreamFormat::bigEndian));
        d.sampleRates.push_back(rate);
    }
    d.streams[0].physicalFormats = d.streams[0].virtualFormats;
    return d;
}

std::vector<double> tone(double amplitude, double frequency, std::uint32_t rate, std::int64_t frames, double phase = 0)
{
    std::vector<double> v(static_cast<std::size_t>(frames));
    for (std::int64_t n = 0; n < frames; ++n)
        v[std::size_t(n)] = amplitude * std::sin(2 * M_PI * frequency * double(n) / rate + phase);
    return v;
}

// Runs `input` (stereo, planar) through `upsampler` in runs of `runFrames`, then flushes
// until nothing more comes, as the loading task does; returns the route-7 bytes,
// channel-interleaved.
Bytes modulate(AudioDSDUpsampler& upsampler, const std::vector<double>& left, const std::vector<double>& right,
               std::int64_t runFrames, bool flush = true)
{
    Bytes raw;
    const std::int64_t total = std::int64_t(left.size());
    std::vector<double> out;
    for (std::int64_t at = 0; at < total || flush; at += runFrames) {
        const std::int64_t n = at < total ? std::min(runFrames, total - at) : 0;
        const double* in[2] = {left.data() + (n ? at : 0), right.data() + (n ? at : 0)};
        // Only what process writes is read back: the buffer is sized, never cleared.
        const std::size_t room = std::size_t(upsampler.maxOutputSamples(n) * 2);
        if (out.size() < room)
            out.resize(room);
        const std::int64_t frames =
            upsampler.process(in, n, out.data(), 2, upsampler.maxOutputSamples(n), nullptr);
        EXPECT_GE(frames, 0);
        const std::int64_t samples = frames / upsampler.framesPerUnit * upsampler.samplesPerUnit;
        const std::size_t had = raw.size();
        raw.resize(had + std::size_t(std::max<std::int64_t>(samples, 0) * 2));
        std::uint8_t* to = raw.data() + had;
        const double* from = out.data();
        for (std::int64_t k = 0; k < samples * 2; ++k)
            to[k] = std::uint8_t(std::int8_t(std::lround(from[k] * 128)));
        if (n == 0 && frames <= 0)
            break;
    }
    return raw;
}

// Level (as an amplitude) and in-band noise (dB against full scale) of a 1 kHz tone in the
// middle of `pcm` (interleaved, `channels` of them, the first measured) at `rate`.
struct Measured {
    double level;
    double noiseDb;
};
Measured measure(const std::vector<double>& pcm, double frequency, std::uint32_t rate, double seconds = 0.5,
                 std::size_t channels = 2)
{
    const std::size_t frames = pcm.size() / channels;
    const std::size_t from = frames / 4, count = std::size_t(rate * seconds);
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < count; ++n)
        sum += pcm[channels * (from + n)] * std::polar(1.0, -2 * M_PI * frequency * double(from + n) / rate);
    sum *= 2.0 / double(count);
    double residual = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double fitted = std::abs(sum) * std::cos(2 * M_PI * frequency * double(from + n) / rate + std::arg(sum));
        residual += std::pow(pcm[channels * (from + n)] - fitted, 2);
    }
    return {std::abs(sum), 10 * std::log10(residual / double(count) + 1e-30)};
}

}  // namespace

TEST(DsdUpsampler, EachDeviceGetsItsRouteOrTheConstructionFails)
{
    struct Case {
        const char* name;
        AudioDeviceDescription device;
        std::uint32_t multiple;
        std::uint32_t variant;  // 0: construction throws
        std::uint32_t rate;
        std::uint32_t framesPerUnit;
    };
    const std::vector<Case> cases = {
        {"DoP 1.0 at DSD64", dsdDevice(NativeDsdCapability::doP_1_0, {44100, 176400}), 64, 5, 176400, 2},
        {"DoP 1.1, fast enough for one pair", dsdDevice(NativeDsdCapability::doP_1_1, {44100, 352800}), 128, 5, 352800, 2},
        {"DoP 1.1 too slow, two pairs", dsdDevice(NativeDsdCapability::doP_1_1, {44100, 176400}, 4), 128, 6, 176400, 2},
        {"DoP 1.1 too slow, too few channels", dsdDevice(NativeDsdCapability::doP_1_1, {44100, 176400}), 128, 0, 0, 0},
        {"native bytes", nativeDevice(), 256, 7, 11289600, 8},
        {"native device without the rate", nativeDevice(), 512, 0, 0, 0},
        {"PCM only", dsdDevice(NativeDsdCapability::dsdToPcmConversion, {44100, 176400}), 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variant == 0) {
            try {
                AudioDSDUpsampler::create(44100, c.multiple, 2, 2, {0, 1}, c.device);
                ADD_FAILURE() << "constructed";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Trying to init AudioDSDUpsampler with a device not capable of such DSD rate");
            }
            continue;
        }
        auto u = AudioDSDUpsampler::create(44100, c.multiple, 2, 2, {0, 1}, c.device);
        EXPECT_EQ(u->variant, c.variant);
        EXPECT_EQ(u->outputRate, c.rate);
        EXPECT_EQ(u->framesPerUnit, c.framesPerUnit);
        EXPECT_EQ(u->dsdRate, c.multiple * 44100);
    }
    // The filter index past the list is "sdm-7".
    EXPECT_EQ(SigmaDeltaModulator::filterName(11), "sdm-7");
    EXPECT_EQ(SigmaDeltaModulator::filterName(0), "clans-4");
    EXPECT_EQ(SigmaDeltaModulator::filterName(10), "hq");
}

TEST(DsdUpsampler, AToneComesBackAtItsLevelThroughOurConverterAndFfmpeg)
{
    // 1 kHz at -6 dBFS, 1 s of 44.1 kHz PCM, to DSD64, DSD128 and DSD256 (route 7), then back:
    // runs of the upsampler of 0.7 s (two of them), and half a second measured from 0.25 s on,
    // well after the filters settle and a quarter of a second before the tail.
    const double amplitude = std::pow(10.0, -6.0 / 20);
    const std::vector<double> left = tone(amplitude, 1000, 44100, 44100);
    for (std::uint32_t multiple : {64u, 128u, 256u}) {
        SCOPED_TRACE(multiple);
        auto u = AudioDSDUpsampler::create(44100, multiple, 2, 2, {0, 1}, nativeDevice());
        ASSERT_EQ(u->variant, 7u);
        const Bytes raw = modulate(*u, left, left, 44100 * 7 / 10);
        const std::uint32_t dsdRate = multiple * 44100;
        // Every input frame comes out: 1 s of DSD, both channels.
        EXPECT_NEAR(double(raw.size()), double(dsdRate / 8 * 2), 64.0);

        DsdToPcmConverter converter;
        ASSERT_EQ(converter.init(2, dsdRate, 44100), 0);
        std::vector<double> pcm(converter.maxOutput(raw.size()));
        pcm.resize(converter.convert(raw.data(), raw.size(), pcm.data()));
        const Measured ours = measure(pcm, 1000, 44100);
        EXPECT_NEAR(20 * std::log10(ours.level), -6.0, 0.1);
        // The in-band noise floor (0 to 20 kHz, tone removed).
        EXPECT_LT(ours.noiseDb, -100.0);
        std::cout << "DSD" << multiple << ": level " << 20 * std::log10(ours.level) << " dB, in-band noise "
                  << ours.noiseDb << " dB\n";

        // ffmpeg reads the same bytes from a DSF that wavpack and wvunpack make of them.
        TempDir dir;
        ASSERT_TRUE(makeDsdFiles(dir.file("tone"), raw, dsdRate, 2));
        const std::string decoded = dir.file("tone.f64");
        ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(dir.file("tone.dsf")) +
                             " -f f64le -ac 2 -ar 44100 " + shellQuote(decoded)),
                  0);
        const std::string bytes = readFile(decoded);
        std::vector<double> peer(bytes.size() / 8);
        std::memcpy(peer.data(), bytes.data(), peer.size() * 8);
        const Measured theirs = measure(peer, 1000, 44100);
        EXPECT_NEAR(20 * std::log10(theirs.level), -6.0, 0.1);
    }
}

TEST(DsdUpsampler, TheBitsDoNotDependOnRunLengthOrAGaplessHandOver)
{
    // Three quarters of a second: three of the upsampler's blocks (a quarter of a second of
    // input each), cut in runs of two whole blocks, of a block and a bit, and of a sliver.
    const std::vector<double> left = tone(0.5, 997, 48000, 48000 * 3 / 4);
    const std::vector<double> right = tone(0.4, 3001, 48000, 48000 * 3 / 4, 1.0);
    const AudioDeviceDescription device = dsdDevice(NativeDsdCapability::doP_1_0, {48000, 176400, 352800});
    auto whole = AudioDSDUpsampler::create(48000, 128, 2, 2, {0, 1}, nativeDevice());
    const Bytes reference = modulate(*whole, left, right, 48000 * 5);
    ASSERT_GT(reference.size(), 100000u);
    for (std::int64_t run : {std::int64_t(24000), std::int64_t(12345), std::int64_t(1001)}) {
        SCOPED_TRACE(run);
        auto u = AudioDSDUpsampler::create(48000, 128, 2, 2, {0, 1}, nativeDevice());
        const Bytes bytes = modulate(*u, left, right, run);
        ASSERT_EQ(bytes.size(), reference.size());
        EXPECT_TRUE(bytes == reference);
    }
    // A gapless join: the next track's upsampler takes the first one's state over mid-stream.
    auto first = AudioDSDUpsampler::create(48000, 128, 2, 2, {0, 1}, nativeDevice());
    auto second = AudioDSDUpsampler::create(48000, 128, 2, 2, {0, 1}, nativeDevice());
    const std::size_t half = left.size() / 2 + 7;
    Bytes joined = modulate(*first, {left.begin(), left.begin() + std::ptrdiff_t(half)},
                            {right.begin(), right.begin() + std::ptrdiff_t(half)}, 15000, false);
    second->takeOverState(*first);
    EXPECT_FALSE(first->hasModulators());
    const Bytes rest = modulate(*second, {left.begin() + std::ptrdiff_t(half), left.end()},
                                {right.begin() + std::ptrdiff_t(half), right.end()}, 15000);
    joined.insert(joined.end(), rest.begin(), rest.end());
    ASSERT_EQ(joined.size(), reference.size());
    EXPECT_TRUE(joined == reference);
    (void)device;
}

// The channels are converted side by side; the bits are those one thread gets running each
// channel's converter and modulator over the whole channel, one block after the other.
TEST(DsdUpsampler, ChannelsSideBySideGiveTheBitsOfASerialRun)
{
    const std::uint32_t rate = 44100;
    const std::vector<double> left = tone(0.5, 997, rate, rate * 3 / 2);
    const std::vector<double> right = tone(0.4, 3001, rate, rate * 3 / 2, 1.0);
    auto u = AudioDSDUpsampler::create(rate, 128, 2, 2, {0, 1}, nativeDevice());
    const Bytes got = modulate(*u, left, right, rate);

    const std::int64_t block = rate / u->rateFactor;
    std::vector<Bytes> serial;
    for (const std::vector<double>* channel : {&left, &right}) {
        const auto& r8 = u->processing.r8brain;
        ASSERT_EQ(u->processing.srcModel, SrcModel::r8brain);
        auto converter = RateConverter::createR8brain(rate, u->dsdRate, std::uint64_t(block),
                                                      R8brainSettings{r8.bandwidth, r8.stopBandAttenuation, r8.isPhaseLinear});
        std::vector<double> resampled, buffer(std::size_t(u->dsdRate));
        for (std::int64_t at = 0; at < std::int64_t(channel->size()); at += block) {
            const std::int64_t count = std::min<std::int64_t>(block, std::int64_t(channel->size()) - at);
            for (std::int64_t taken = 0, consumed = 0; taken < count; taken += consumed) {
                const std::int64_t n = converter->process(channel->data() + at + taken, count - taken, buffer.data(),
                                                          std::int64_t(buffer.size()), consumed);
                resampled.insert(resampled.end(), buffer.begin(), buffer.begin() + n);
            }
        }
        for (std::int64_t n; (n = converter->flush(buffer.data(), std::int64_t(buffer.size()))) > 0;)
            resampled.insert(resampled.end(), buffer.begin(), buffer.begin() + n);
        for (double& v : resampled)
            v = std::clamp(v, -1.0, 1.0 - 1.0 / 2147483648.0);
        auto modulator = SigmaDeltaModulator::create(u->filterName, u->dsdRate);
        ASSERT_TRUE(modulator);
        Bytes bytes(resampled.size() / 8);
        modulator->process(resampled.data(), bytes.data(), bytes.size() * 8);
        serial.push_back(std::move(bytes));
    }
    ASSERT_EQ(got.size(), serial[0].size() * 2);
    std::size_t differing = 0;
    for (std::size_t k = 0; k < serial[0].size(); ++k)
        differing += (got[2 * k] != serial[0][k]) + (got[2 * k + 1] != serial[1][k]);
    EXPECT_EQ(differing, 0u);
}

TEST(DsdUpsampler, DoPMarkersAlternateAcrossRuns)
{
    auto u = AudioDSDUpsampler::create(44100, 64, 2, 2, {0, 1}, dsdDevice(NativeDsdCapability::doP_1_0, {44100, 176400}));
    const std::vector<double> left = tone(0.5, 1000, 44100, 30000);
    std::uint32_t expected = 0x05;
    std::int64_t words = 0;
    for (std::int64_t at = 0;; at += 7001) {
        const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(7001, std::int64_t(left.size()) - at));
        const double* in[2] = {left.data() + at, left.data() + at};
        std::vector<double> out(std::size_t(u->maxOutputSamples(n) * 2));
        const std::int64_t frames = u->process(in, n, out.data(), 2, u->maxOutputSamples(n), nullptr);
        for (std::int64_t f = 0; f < frames; ++f, ++words) {
            for (int c = 0; c < 2; ++c) {
                const auto word = std::uint32_t(std::int32_t(std::lround(out[std::size_t(2 * f + c)] * 2147483648.0)));
                ASSERT_EQ(word >> 24, expected) << "word " << words;
                ASSERT_EQ(word & 0xFF, 0u);
            }
            expected ^= 0x05 ^ 0xFA;
        }
        if (n <= 0 && frames <= 0)
            break;
    }
    EXPECT_NEAR(double(words), 30000.0 * 4, 4.0) << "every input frame comes out";
}

TEST(DsdUpsampler, ADivergedLoopLogsGoesIdleAndRecovers)
{
    if (Util::isLoggingSetUp())
        GTEST_SKIP() << "the log already writes elsewhere in this process";
    Util::setUpStandardErrorLogging();
    // Not-a-number samples from a broken decoder poison the loop's state for good: only the
    // reset brings it back.
    auto u = AudioDSDUpsampler::create(44100, 64, 2, 2, {0, 1}, nativeDevice());
    std::vector<double> input = tone(0.5, 1000, 44100, 44100 * 3);
    std::fill(input.begin() + 44100, input.begin() + 44100 + 100, std::nan(""));
    ::testing::internal::CaptureStderr();
    const Bytes raw = modulate(*u, input, input, 44100);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("SDM filter has diverged on channel 0 => resetting it"), std::string::npos) << log;
    EXPECT_NE(log.find("SDM filter has diverged on channel 1 => resetting it"), std::string::npos) << log;
    // A whole block (0.5 s of DSD64 per channel) of the idle pattern, then the tone again.
    std::size_t longestIdle = 0, idle = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        idle = raw[k] == 0x96 ? idle + 1 : 0;
        longestIdle = std::max(longestIdle, idle);
    }
    EXPECT_GE(longestIdle, std::size_t(2 * 2822400 / 8 / 2) - 2);
    std::vector<std::uint8_t> tail(raw.end() - 20000, raw.end() - 10000);
    EXPECT_GT(std::count_if(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0x96 && b != 0 && b != 0xFF; }),
              9000);
}
TEST(SigmaDeltaModulator, EveryDesignStaysLinearUpToItsMargin)
{
    // Each design follows a 1 kHz sine at its stated margin, at the lowest and the highest
    // rate: the level comes back within 0.1 dB and the in-band noise stays far below it.
    // 0.15 s of tone: the 0.1 s measured from its first 37 ms on, with 12 ms to spare at the
    // end (at DSD1024 every further second is 45 million modulator steps per design).
    struct Case {
        const char* name;
        double margin;
    };
    // In the order of their margins: the tone is scaled once for the designs of a margin.
    const std::vector<Case> cases = {{"clans-5", 0.60}, {"sdm-6", 0.60}, {"clans-6", 0.65}, {"clans-7", 0.65},
                                     {"sdm-4", 0.65},   {"sdm-5", 0.65}, {"sdm-7", 0.65},   {"clans-4", 0.70},
                                     {"clans-8", 0.70}, {"sdm-8", 0.70}, {"hq", 0.70}};
    for (std::uint32_t multiple : {64u, 1024u}) {
        const std::uint32_t rate = multiple * 44100;
        const std::vector<double> in = tone(1.0, 1000, rate, rate * 3 / 20);
        // One set of buffers for every design: each is written whole before it is read.
        std::vector<double> scaled(in.size());
        double scaledBy = 0;
        Bytes out(in.size() / 8);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at DSD" + std::to_string(multiple));
            auto m = SigmaDeltaModulator::create(c.name, rate);
            ASSERT_TRUE(m);
            if (c.margin != scaledBy) {
                for (std::size_t k = 0; k < in.size(); ++k)
                    scaled[k] = in[k] * c.margin;
                scaledBy = c.margin;
            }
            m->process(scaled.data(), out.data(), in.size() / 8 * 8);
            // One channel's bits back to PCM.
            DsdToPcmConverter converter;
            ASSERT_EQ(converter.init(1, rate, 44100), 0);
            std::vector<double> pcm(converter.maxOutput(out.size()));
            pcm.resize(converter.convert(out.data(), out.size(), pcm.data()));
            const Measured back = measure(pcm, 1000, 44100, 0.1, 1);
            EXPECT_NEAR(20 * std::log10(back.level / c.margin), 0.0, 0.1);
            EXPECT_LT(back.noiseDb, -90.0);
        }
    }
    EXPECT_FALSE(SigmaDeltaModulator::create("sdm-9", 2822400));
}

TEST(DsdUpsampler, APcmTrackLoadsIntoTheSlotAsDsd)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    // 1 kHz at -6 dBFS: the slot fills over more than one run (2.75 s at DSD128 in bytes, 5 s
    // in DoP), and the track ends inside the second run in both.
    struct Case {
        const char* name;
        AudioDeviceDescription device;
        DsdUpsamplingTarget target;
        std::uint32_t route;
        std::uint32_t rate;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"native bytes at DSD128", nativeDevice(), DsdUpsamplingTarget::dsd128, 7, 5644800, 3.1},
        {"DoP at DSD64", dsdDevice(NativeDsdCapability::doP_1_0, {44100, 176400}), DsdUpsamplingTarget::dsd64, 5, 176400,
         5.6},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.file(std::string("tone-") + std::to_string(c.route) + ".wav");
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 24 " + shellQuote(wav) + " synth " + std::to_string(c.seconds) +
                             " sine 1000 vol 0.5"),
                  0);
        c.device.settings.processing.upsamplingForceType = UpsamplingForceType::toDsd;
        c.device.settings.processing.upsamplingDsdTarget = c.target;
        auto loader = AudioFileLoader::create(fileUrl(wav), 2, c.device, "", "");
        ASSERT_TRUE(loader);
        ASSERT_TRUE(prepare(*loader));
        ASSERT_TRUE(loader->dsdUpsampler);
        EXPECT_TRUE(AudioFileSlotLoader(loader).hasDsdModulator());
        EXPECT_EQ(loader->dsdOutputKind, c.route);
        EXPECT_EQ(loader->outputRate, c.rate);
        SlotHarness slot;
        ASSERT_EQ(loader->startLoading(slot.target()), 0);
        loader->setHold(false);
        waitForTask(*loader);
        Dispatch::MainQueue::instance().runPending();
        // The whole track, its converters' tails included.
        EXPECT_NEAR(double(slot.loadedFrames.load()), c.seconds * c.rate, 64.0);
        const Bytes bytes = slot.bytes(*loader);
        ASSERT_FALSE(bytes.empty());
        Bytes raw;
        if (c.route == 7) {
            raw = bytes;
        } else {
            // DoP: 32-bit words, marker on top, two DSD bytes below it; the markers alternate.
            std::uint32_t expected = 0x05;
            for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    ASSERT_EQ(bytes[k + 4 * ch + 3], expected) << "frame " << k / 8;
                    raw.push_back(bytes[k + 4 * ch + 2]);
                }
                for (std::size_t ch = 0; ch < 2; ++ch)
                    raw.push_back(bytes[k + 4 * ch + 1]);
                expected ^= 0x05 ^ 0xFA;
            }
        }
        const std::uint32_t dsdRate = c.route == 7 ? c.rate : c.rate * 16;
        DsdToPcmConverter converter;
        ASSERT_EQ(converter.init(2, dsdRate, 44100), 0);
        std::vector<double> pcm(converter.maxOutput(raw.size()));
        pcm.resize(converter.convert(raw.data(), raw.size(), pcm.data()));
        EXPECT_NEAR(20 * std::log10(measure(pcm, 1000, 44100).level), -6.0, 0.1);
        EXPECT_FALSE(loader->pauseBuffer.empty());
    }
}

TEST(DsdUpsampler, AnAbortedRunEndsWithoutOutputAndTheNextRunGoesOn)
{
    auto u = AudioDSDUpsampler::create(44100, 64, 2, 2, {0, 1}, nativeDevice());
    const std::vector<double> left = tone(0.5, 1000, 44100, 44100 * 2);
    const double* in[2] = {left.data(), left.data()};
    std::vector<double> out(std::size_t(u->maxOutputSamples(44100 * 2) * 2), 0.25);
    std::atomic<bool> abort{true};
    // Every stage passes its blocks on without work, so the wait for them ends.
    EXPECT_EQ(u->process(in, 44100 * 2, out.data(), 2, u->maxOutputSamples(44100 * 2), &abort), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == 0.25; }));
    abort = false;
    EXPECT_GT(u->process(in, 44100 * 2, out.data(), 2, u->maxOutputSamples(44100 * 2), &abort), 44100 * 64);
}

TEST(DsdUpsampler, EveryRouteCarriesTheSameBitsInItsOwnLayout)
{
    // The modulated bits do not depend on the route: each route's words, unpacked by its own
    // rule, give back the bytes of the plain byte route.
    auto reversed = [](std::uint8_t b) {
        std::uint8_t r = 0;
        for (int k = 0; k < 8; ++k)
            r = std::uint8_t(r | ((b >> k) & 1) << (7 - k));
        return r;
    };
    auto nativeWith = [](std::uint16_t unit, std::uint32_t flags, std::uint16_t validBits) {
        AudioDeviceDescription d = dsdDevice(NativeDsdCapability::autoDetection, {44100});
        StreamFormat f = StreamFormat::makeDsd(2822400, 2, unit, StreamFormat::nonMixable | flags);
        f.validBits = validBits;
        d.streams[0].virtualFormats.push_back(f);
        d.streams[0].physicalFormats = d.streams[0].virtualFormats;
        d.sampleRates.push_back(2822400);
        return d;
    };
    // Left channel's bytes, oldest bit first, from the route's doubles (two outputs per frame).
    auto unpack = [&](std::uint32_t route, const std::vector<double>& out, std::int64_t samples) {
        Bytes bytes;
        for (std::int64_t s = 0; s < samples; ++s) {
            const double v = out[std::size_t(2 * s)];
            const auto w8 = std::uint8_t(std::int8_t(std::lround(v * 128)));
            const auto w16 = std::uint16_t(std::int16_t(std::lround(v * 32768)));
            const auto w32 = std::uint32_t(std::int32_t(std::llround(v * 2147483648.0)));
            switch (route) {
            case 5: bytes.insert(bytes.end(), {std::uint8_t(w32 >> 16), std::uint8_t(w32 >> 8)}); break;
            case 6: {
                // Two outputs per DSD channel: the pair of the left channel.
                const auto w = std::uint32_t(std::int32_t(std::llround(out[std::size_t(2 * s + 1)] * 2147483648.0)));
                bytes.insert(bytes.end(), {std::uint8_t(w32 >> 16), std::uint8_t(w32 >> 8), std::uint8_t(w >> 16),
                                           std::uint8_t(w >> 8)});
                break;
            }
            case 7: bytes.push_back(w8); break;
            case 8: bytes.push_back(reversed(w8)); break;
            case 9:
                if (s % 8 == 0)
                    bytes.push_back(0);
                bytes.back() = std::uint8_t(bytes.back() | (v != 0 ? 1 : 0) << (7 - s % 8));
                break;
            case 10: bytes.insert(bytes.end(), {std::uint8_t(w16), std::uint8_t(w16 >> 8)}); break;
            case 11: bytes.insert(bytes.end(), {reversed(std::uint8_t(w16 >> 8)), reversed(std::uint8_t(w16))}); break;
            case 12:
                bytes.insert(bytes.end(), {std::uint8_t(w32), std::uint8_t(w32 >> 8), std::uint8_t(w32 >> 16),
                                           std::uint8_t(w32 >> 24)});
                break;
            default:
                bytes.insert(bytes.end(), {reversed(std::uint8_t(w32 >> 24)), reversed(std::uint8_t(w32 >> 16)),
                                           reversed(std::uint8_t(w32 >> 8)), reversed(std::uint8_t(w32))});
                break;
            }
        }
        return bytes;
    };
    auto run = [&](const AudioDeviceDescription& device, std::uint32_t route) {
        auto u = AudioDSDUpsampler::create(44100, 64, 2, 2, {0, 1}, device);
        EXPECT_EQ(u->variant, route);
        const std::vector<double> left = tone(0.5, 1000, 44100, 44100 / 2);
        Bytes bytes;
        // Only what process writes is read back: the buffer is sized, never cleared.
        std::vector<double> out;
        for (std::int64_t at = 0;; at += 10000) {
            const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(10000, std::int64_t(left.size()) - at));
            const double* in[2] = {left.data() + (n ? at : 0), left.data() + (n ? at : 0)};
            if (out.size() < std::size_t(u->maxOutputSamples(n) * 2))
                out.resize(std::size_t(u->maxOutputSamples(n) * 2));
            const std::int64_t frames = u->process(in, n, out.data(), 2, u->maxOutputSamples(n), nullptr);
            const Bytes part = unpack(route, out, frames / u->framesPerUnit * u->samplesPerUnit);
            bytes.insert(bytes.end(), part.begin(), part.end());
            if (n == 0 && frames <= 0)
                break;
        }
        return bytes;
    };
    const Bytes reference = run(nativeWith(8, StreamFormat::bigEndian, 8), 7);
    ASSERT_GT(reference.size(), 100000u);
    struct Case {
        std::uint32_t route;
        AudioDeviceDescription device;
    };
    const std::vector<Case> cases = {
        {5, dsdDevice(NativeDsdCapability::doP_1_0, {44100, 176400})},
        {6, dsdDevice(NativeDsdCapability::doP_1_1, {44100, 88200}, 4)},
        {8, nativeWith(8, 0, 8)},
        {9, nativeWith(8, 0, 1)},
        {10, nativeWith(16, StreamFormat::bigEndian, 16)},
        {11, nativeWith(16, 0, 16)},
        {12, nativeWith(32, StreamFormat::bigEndian, 32)},
        {13, nativeWith(32, 0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const Bytes bytes = run(c.device, c.route);
        // Only the bytes short of the last whole unit may be missing.
        ASSERT_LE(reference.size() - bytes.size(), 7u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reference.begin()));
    }
}

TEST(DsdUpsampler, TheDivergenceTestLooksOnlyAtTheNewBytes)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> before, fresh;
        bool diverged;
    };
    const std::vector<Case> cases = {
        {"four new bytes after zeros", {0, 0, 0, 0, 0, 0, 0, 0}, {0x55, 0x69, 0x96, 0x55}, false},
        {"seven new bytes after ones", {0xFF, 0xFF, 0xFF, 0xFF}, {0x69, 0x96, 0x69, 0x96, 0x69, 0x96, 0x69}, false},
        {"a run of ones at the end", {}, {0x69, 0x96, 0xFF, 0xFF, 0xFF, 0xFF, 0x69, 0x96}, true},
        {"a run of zeros at the end", {}, {0x69, 0x96, 0x69, 0x00, 0x00, 0x00, 0x00, 0x96}, true},
        {"music", {}, {0x69, 0x96, 0x69, 0x96, 0x5A, 0xA5, 0x69, 0x96, 0x00}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.before;
        buffer.insert(buffer.end(), c.fresh.begin(), c.fresh.end());
        EXPECT_EQ(AudioDSDUpsampler::endsInEqualBits(buffer.data() + c.before.size(), std::int64_t(c.fresh.size())),
                  c.diverged);
    }
}

TEST(DsdUpsampler, DoPMarkersAndTheModulatorsContinueIntoTheNextTrack)
{
    Audio::Testing::PreferencesScope prefs;
    TempDir dir;
    for (const char* name : {"a.wav", "b.wav"})
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 24 " + shellQuote(dir.file(name)) + " synth 1.3 sine 1000 vol 0.5"), 0);
    AudioDeviceDescription device = dsdDevice(NativeDsdCapability::doP_1_0, {44100, 176400});
    device.settings.processing.upsamplingForceType = UpsamplingForceType::toDsd;
    auto first = AudioFileLoader::create(fileUrl(dir.file("a.wav")), 2, device, "", "");
    auto second = AudioFileLoader::create(fileUrl(dir.file("b.wav")), 2, device, "", "");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(prepare(*first));
    ASSERT_TRUE(second->prepareConversion());
    SlotHarness a, b(1);
    ASSERT_EQ(first->startLoading(a.target()), 0);
    first->setHold(false);
    waitForTask(*first);
    // The engine continues the first track's chain in the next one.
    AudioFileSlotLoader previous(first), next(second);
    next.takeOverChain(previous);
    EXPECT_TRUE(second->dsdUpsampler->hasModulators());
    EXPECT_FALSE(first->dsdUpsampler->hasModulators());
    EXPECT_FALSE(second->pauseBuffer.empty());
    ASSERT_EQ(second->startLoading(b.target()), 0);
    second->setHold(false);
    waitForTask(*second);
    Dispatch::MainQueue::instance().runPending();
    Bytes joined = a.bytes(*first);
    const Bytes rest = b.bytes(*second);
    ASSERT_FALSE(rest.empty());
    joined.insert(joined.end(), rest.begin(), rest.end());
    std::uint32_t expected = 0x05;
    for (std::size_t k = 0; k + 8 <= joined.size(); k += 8) {
        ASSERT_EQ(joined[k + 3], expected) << "frame " << k / 8 << " of " << a.loadedFrames.load();
        ASSERT_EQ(joined[k + 7], expected) << "frame " << k / 8;
        expected ^= 0x05 ^ 0xFA;
    }
}

}  // namespace TestFile_audio_DsdUpsamplerTest
