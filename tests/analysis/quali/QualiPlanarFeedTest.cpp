// SPDX-License-Identifier: GPL-3.0-or-later
// The engine feeds its detectors one plane per channel and runs several channels' recurrences
// side by side; every figure must be bit for bit what the detectors give when they walk the
// interleaved floats one channel at a time: the loudness filters in series, the loudness blocks
// and sample peak, the channel peaks, the click slopes, the low-byte histogram.

#include "analysis/src/aclick/Aclick.h"
#include "analysis/src/bitresolution/BitResolution.h"
#include "analysis/src/channel/Channel.h"
#include "analysis/src/loudness/Loudness.h"
#include "analysis/src/tools/biquad/Biquad.h"
#include "analysis/src/veriloxquali/VxQuali.h"
#include "tests/analysis/quali/QualiSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_analysis_quali_QualiPlanarFeedTest {

namespace {

using namespace QualiTests;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Equal bit for bit, or both NaN: which NaN an operation on a NaN gives depends on the order of
// its operands, which the compiler may swap, and no figure the engine reports carries it.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) {
            ADD_FAILURE() << "first difference at " << i << ": " << a[i] << " and " << b[i];
            return false;
        }
    return true;
}

std::vector<std::vector<float>> planesOf(const Signal& s)
{
    std::vector<std::vector<float>> planes(s.channels, std::vector<float>(s.frames()));
    for (uint64_t f = 0; f < s.frames(); ++f)
        for (uint32_t c = 0; c < s.channels; ++c) planes[c][f] = s.samples[f * s.channels + c];
    return planes;
}

// Feeds the stream in slices of `slice` frames, each as the pointers to its run in every plane.
template <class Feed>
void feedPlanes(const std::vector<std::vector<float>>& planes, int slice, Feed feed)
{
    const auto frames = static_cast<int>(planes[0].size());
    for (int at = 0; at < frames; at += slice) {
        const float* run[6];
        for (size_t c = 0; c < planes.size(); ++c) run[c] = planes[c].data() + at;
        feed(run, std::min(slice, frames - at));
    }
}

template <class Feed>
void feedInterleaved(const Signal& s, int slice, Feed feed)
{
    const auto frames = static_cast<int>(s.frames());
    for (int at = 0; at < frames; at += slice)
        feed(s.samples.data() + static_cast<size_t>(at) * s.channels, std::min(slice, frames - at));
}

// Band noise with a loud stretch, a quiet one, a stretch of digital silence and, when asked, a
// NaN, an infinity and a negative zero in the first channel.
Signal testSignal(uint32_t channels, uint32_t rate, uint64_t frames, bool hostile)
{
    Signal s = silence(channels, rate, frames);
    addBandNoise(s, 30, 18000, 0.8, 17);
    addSine(s, 997, 0.1, 0.3);
    for (uint64_t f = frames / 3; f < frames / 2; ++f)
        for (uint32_t c = 0; c < channels; ++c) s.at(f, c) *= 0.001f;
    for (uint64_t f = frames / 2; f < std::min<uint64_t>(frames, frames / 2 + rate / 3); ++f)
        for (uint32_t c = 0; c < channels; ++c) s.at(f, c) = 0.0f;
    if (hostile) {
        s.at(frames / 5, 0) = -0.0f;
        s.at(frames / 4, 0) = kNaN;
        s.at(frames - 5, 0) = -kInf;
    }
    return s;
}

TEST(QualiPlanarFeed, BiquadsInSeriesGiveWhatTwoInterleavedPassesGive)
{
    struct Filter {
        float frequency, quality, gain;
        vxq::eBiquadTypeEnum type;
    };
    struct Case {
        const char* name;
        float rate;
        Filter first, second;
    };
    const std::vector<Case> cases = {
        {"loudness weighting at 96 kHz", 96000, {1500, 0.70710677f, 4, vxq::biquadHighShelf}, {38, 0.5f, 0, vxq::biquadHighPass}},
        {"low-pass then peak at 44.1 kHz", 44100, {5000, 0.9f, 0, vxq::biquadLowPass}, {1000, 2.0f, 6, vxq::biquadPeak}},
        {"bypass then low shelf at 192 kHz", 192000, {100, 1, 0, vxq::biquadBypass}, {200, 0.8f, -3, vxq::biquadLowShelf}},
    };
    for (const Case& c : cases)
        for (uint32_t channels : {1u, 2u, 3u, 6u})
            for (int slice : {1, 7, 4096, 10007}) {
                SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(channels) + ", slices of " +
                             std::to_string(slice));
                const Signal s = testSignal(channels, static_cast<uint32_t>(c.rate), 30011, true);
                auto make = [&](const Filter& f) {
                    vxq::Biquad filter(static_cast<int>(channels), c.rate);
                    filter.setParameters(f.frequency, f.quality, f.gain, f.type);
                    return filter;
                };
                vxq::Biquad first = make(c.first), second = make(c.second);
                Signal expected = s;
                feedInterleaved(expected, slice, [&](const float* block, int n) {
                    first.process(const_cast<float*>(block), n);
                    second.process(const_cast<float*>(block), n);
                });
                // In place and into other planes.
                for (bool inPlace : {true, false}) {
                    vxq::Biquad seriesFirst = make(c.first), seriesSecond = make(c.second);
                    std::vector<std::vector<float>> planes = planesOf(s);
                    std::vector<std::vector<float>> out = inPlace ? planes : std::vector<std::vector<float>>(
                                                                                 channels, std::vector<float>(s.frames()));
                    const auto frames = static_cast<int>(s.frames());
                    for (int at = 0; at < frames; at += slice) {
                        const float* in[6];
                        float* to[6];
                        for (uint32_t ch = 0; ch < channels; ++ch) {
                            in[ch] = (inPlace ? out : planes)[ch].data() + at;
                            to[ch] = out[ch].data() + at;
                        }
                        vxq::Biquad::processInSeries(seriesFirst, seriesSecond, in, to, std::min(slice, frames - at));
                    }
                    const std::vector<std::vector<float>> wanted = planesOf(expected);
                    for (uint32_t ch = 0; ch < channels; ++ch)
                        EXPECT_TRUE(sameBits(out[ch], wanted[ch])) << "channel " << ch << (inPlace ? ", in place" : "");
                }
            }
}

TEST(QualiPlanarFeed, LoudnessFromPlanesMatchesTheInterleavedFeed)
{
    struct Case {
        uint32_t channels, rate;
        uint64_t described; // frames the description announces; more are fed
        bool hostile;
        bool loudestLast = false; // the peak in the stream's last frame
    };
    const std::vector<Case> cases = {
        {1, 48000, 3 * 48000, false}, {2, 96000, 3 * 96000, false}, {2, 44100, 2 * 44100, true},
        {2, 88200, 3 * 88200 + 1234, false, true},
        {3, 44100, 3 * 44100, false}, {6, 48000, 3 * 48000 - 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channels " + std::to_string(c.channels) + ", rate " + std::to_string(c.rate) +
                     (c.hostile ? ", NaN and infinity" : ""));
        Signal s = testSignal(c.channels, c.rate, 3 * c.rate + 1234, c.hostile);
        if (c.loudestLast) s.at(s.frames() - 1, 1) = -0.999f;
        const wavHeaderInfo_t header(c.channels, c.rate, 24, c.described);
        vxq::Loudness interleaved(header), planar(header);
        interleaved.init();
        planar.init();
        feedInterleaved(s, 4096, [&](const float* block, int n) { interleaved.process(block, n); });
        feedPlanes(planesOf(s), 4093, [&](const float* const* run, int n) { planar.processPlanes(run, n); });
        ASSERT_EQ(planar.blockMeanSquares().size(), interleaved.blockMeanSquares().size());
        ASSERT_GT(interleaved.blockMeanSquares()[0].size(), 20u);
        for (size_t ch = 0; ch < c.channels; ++ch)
            EXPECT_TRUE(sameBits(planar.blockMeanSquares()[ch], interleaved.blockMeanSquares()[ch])) << ch;
        float lufs[2], dbfs[2];
        interleaved.check(lufs[0], dbfs[0]);
        planar.check(lufs[1], dbfs[1]);
        EXPECT_TRUE(sameBits(lufs[0], lufs[1])) << lufs[0] << " " << lufs[1];
        EXPECT_TRUE(sameBits(dbfs[0], dbfs[1])) << dbfs[0] << " " << dbfs[1];
        if (c.hostile) {
            EXPECT_EQ(dbfs[1], vxq::lin2db(kInf)) << "the infinity is the peak, the NaN is passed over";
        }
    }
}

TEST(QualiPlanarFeed, ChannelPeaksFromPlanesMatchTheInterleavedFeed)
{
    struct Case {
        const char* name;
        uint32_t channels;
        bool hostile;
        void (*shape)(Signal&);
    };
    const std::vector<Case> cases = {
        {"independent stereo", 2, false, [](Signal&) {}},
        {"stereo with NaN, infinity and -0", 2, true, [](Signal&) {}},
        {"mono in two channels", 2, false,
         [](Signal& s) {
             for (uint64_t f = 0; f < s.frames(); ++f) s.at(f, 1) = s.at(f, 0);
         }},
        {"right the negated left", 2, false,
         [](Signal& s) {
             for (uint64_t f = 0; f < s.frames(); ++f) s.at(f, 1) = -s.at(f, 0);
         }},
        {"the loudest frame last, past the last group of eight", 2, false,
         [](Signal& s) {
             s.at(s.frames() - 1, 0) = 0.97f, s.at(s.frames() - 1, 1) = -0.96f;
         }},
        {"one channel", 1, true, [](Signal&) {}},
        {"six channels", 6, true, [](Signal&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal s = testSignal(c.channels, 44100, 20011, c.hostile);
        c.shape(s);
        const wavHeaderInfo_t header(c.channels, 44100, 24, s.frames());
        vxq::Channel interleaved(header), planar(header);
        interleaved.init();
        planar.init();
        feedInterleaved(s, 4096, [&](const float* block, int n) { interleaved.process(block, n); });
        feedPlanes(planesOf(s), 4093, [&](const float* const* run, int n) { planar.processPlanes(run, n); });
        EXPECT_TRUE(sameBits(planar.peaks(), interleaved.peaks()));
        EXPECT_TRUE(sameBits(planar.sumPeak(), interleaved.sumPeak()));
        EXPECT_TRUE(sameBits(planar.diffPeak(), interleaved.diffPeak()));
        channelIssue issues[2];
        EXPECT_EQ(interleaved.check(issues[0]), planar.check(issues[1]));
        EXPECT_EQ(issues[0], issues[1]);
    }
}

// Each channel's clicks, when its slopes are taken beside another channel's, are those of the
// same samples analysed as a stream of their own.
TEST(QualiPlanarFeed, ClicksOfChannelsTakenInPairsAreThoseOfEachChannelAlone)
{
    for (uint32_t channels : {2u, 3u, 5u}) {
        SCOPED_TRACE(channels);
        Signal s = silence(channels, 44100, 2 * 44100 + 333);
        // Neighbours ten times apart in level: a channel judged on its partner's slopes shows.
        for (uint32_t c = 0; c < channels; ++c) addBandNoise(s, 50, 2000, c % 2 ? 0.05 : 0.005, 41 + c, {c});
        // Every 50 ms a click, in each channel in turn.
        for (uint64_t at = 4410, i = 0; at < s.frames() - 4410; at += 2205, ++i) {
            const auto c = static_cast<uint32_t>(i % channels);
            s.at(at, c) = 0.9f, s.at(at + 1, c) = -0.9f;
        }
        vxq::Aclick together(wavHeaderInfo_t(channels, 44100, 24, s.frames()));
        together.init();
        feedInterleaved(s, 4096, [&](const float* block, int n) { together.process(block, n); });
        std::vector<std::vector<aclickIssue>> found(channels);
        for (const aclickIssue& issue : together.issues()) found.at(issue.channel).push_back(issue);
        const std::vector<std::vector<float>> planes = planesOf(s);
        for (uint32_t c = 0; c < channels; ++c) {
            vxq::Aclick alone(wavHeaderInfo_t(1, 44100, 24, s.frames()));
            alone.init();
            alone.process(planes[c].data(), static_cast<int>(s.frames()));
            ASSERT_EQ(found[c].size(), alone.issues().size()) << "channel " << c;
            for (size_t i = 0; i < found[c].size(); ++i)
                EXPECT_EQ(std::tie(found[c][i].startMs, found[c][i].endMs),
                          std::tie(alone.issues()[i].startMs, alone.issues()[i].endMs))
                    << "channel " << c << ", click " << i;
            EXPECT_FALSE(found[c].empty()) << "channel " << c;
        }
    }
}

// The low bytes are counted in several histograms at once; a value met only once, wherever it
// falls (inside a group of four or in the tail past the last one, in a short or a long call),
// still counts.
TEST(QualiPlanarFeed, EveryLowByteCountsWhereverItFalls)
{
    for (size_t others : {255u, 256u, 258u, 1022u, 4095u})
        for (size_t at : {size_t{0}, size_t{3}, others / 2, others}) {
            SCOPED_TRACE(std::to_string(others) + " others, the rare value at " + std::to_string(at));
            // Every low byte but 0x5A in turn, then 0x5A once at `at`.
            std::vector<int32_t> samples;
            for (size_t i = 0; i < others; ++i) {
                const auto v = static_cast<uint32_t>(i % 255);
                samples.push_back(static_cast<int32_t>((v < 0x5A ? v : v + 1) << 8));
            }
            for (bool withRare : {true, false}) {
                std::vector<int32_t> fed = samples;
                if (withRare) fed.insert(fed.begin() + static_cast<std::ptrdiff_t>(at), 0x5A << 8);
                vxq::BitResolution bits(wavHeaderInfo_t(1, 48000, 24, fed.size()));
                bits.process(fed.data(), 1);
                bits.process(fed.data() + 1, 3);
                bits.process(fed.data() + 4, static_cast<int>(fed.size() - 4));
                unsigned char used = 0;
                EXPECT_EQ(bits.check(used), withRare);
                EXPECT_EQ(used, 0xFF);
            }
        }
}

// The whole engine with its planar feeds, beside the loudness and channel detectors walking the
// interleaved floats of the same blocks.
TEST(QualiPlanarFeed, EngineLoudnessAndChannelsAreThoseOfTheInterleavedFeed)
{
    for (uint32_t channels : {1u, 2u, 6u}) {
        SCOPED_TRACE(channels);
        const Signal s = testSignal(channels, 96000, 2 * 96000 + 555, false);
        const std::vector<int32_t> ints = toInt(s, 24);
        const auto frames = static_cast<int>(s.frames());
        const wavHeaderInfo_t header(channels, 96000, 24, s.frames());
        vxq::VxQuali engine(header);
        engine.init();
        std::vector<float> floats(ints.size());
        for (size_t i = 0; i < ints.size(); ++i) floats[i] = static_cast<float>(ints[i] >> 8) / 8388607.0f;
        vxq::Loudness loudness(header);
        vxq::Channel channel(header);
        loudness.init();
        channel.init();
        for (int at = 0; at < frames; at += 10007) {
            const int n = std::min(10007, frames - at);
            std::vector<int32_t> block(ints.begin() + static_cast<std::ptrdiff_t>(at) * channels,
                                       ints.begin() + static_cast<std::ptrdiff_t>(at + n) * channels);
            ASSERT_EQ(engine.process(block.data(), n), 0);
            for (int in = 0; in < n; in += 4096) {
                const float* slice = floats.data() + static_cast<size_t>(at + in) * channels;
                loudness.process(slice, std::min(4096, n - in));
                channel.process(slice, std::min(4096, n - in));
            }
        }
        const qualiResults* r = engine.check();
        ASSERT_NE(r, nullptr);
        float lufs = 0, dbfs = 0;
        loudness.check(lufs, dbfs);
        EXPECT_TRUE(sameBits(r->lufs, lufs)) << r->lufs << " " << lufs;
        EXPECT_TRUE(sameBits(r->dbfs, dbfs)) << r->dbfs << " " << dbfs;
        channelIssue issue{};
        EXPECT_EQ(r->channelIsOk, channel.check(issue));
        EXPECT_EQ(r->chIssue, issue);
    }
}

} // namespace

} // namespace TestFile_analysis_quali_QualiPlanarFeedTest
