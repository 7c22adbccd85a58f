// SPDX-License-Identifier: GPL-3.0-or-later
// The time-domain detectors on generated signals, one table each: bit resolution, channels,
// hard cuts, silences and DC plateaus, analog clicks; and the DSP helpers they share.

#include "analysis/src/aclick/Aclick.h"
#include "analysis/src/bandwidth/Bandwidth.h"
#include "analysis/src/veriloxquali/VxQuali.h"
#include "analysis/src/common/dspmath/DspMath.h"
#include "analysis/src/dcdetection/DcDetection.h"
#include "analysis/src/tools/biquad/Biquad.h"
#include "analysis/src/tools/meanfilter/MeanFilter.h"
#include "tests/analysis/quali/QualiSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_analysis_quali_QualiDetectorTest {

namespace {

using namespace QualiTests;

// Runs audio defect detectors on synthetic signals with known flaws and compares what they report
// with tables of expected verdicts. Most cases build a signal, alter it, pass it through the whole
// engine and read the results; a few tests drive single detectors directly to compare two ways of
// feeding them the same samples. Changes to a signal are applied in order, since later steps
// overwrite or scale what earlier ones left. Names are traced per case, so a failure tells which
// table row it belongs to. Small level, time and filter helpers are checked first.
TEST(QualiHelpers, LevelTimeAndFilterEdges)
{
    // The logarithm of zero is minus infinity; lin2db returns the finite value -888 instead.
    EXPECT_EQ(vxq::lin2db(0.0f), -888.0f);
    EXPECT_EQ(vxq::lin2db(1.0f), 0.0f);
    EXPECT_NEAR(vxq::db2lin(-40.0f), 0.01f, 1e-7f);
    EXPECT_NEAR(vxq::db2lin(-80.0f), 0.0001f, 1e-9f);
    // 12 ms at 44.1 samples per ms is 529.2: the fraction is kept, not rounded to a whole sample.
    EXPECT_NEAR(vxq::ms2samples(12.0f, 44100.0f), 529.2f, 1e-3f);
    EXPECT_EQ(vxq::samples2ms(44100, 44100.0f), 1000.0f);

    std::vector<float> input = {0.5f, -0.25f, 1.0f, 0.0f, 0.75f, -1.0f};
    // For these type numbers the filter must act as a plain wire, whatever frequency, Q and gain
    // are set.
    for (int type : {0, 8, 42}) {
        vxq::Biquad filter(2, 48000.0f);
        filter.setParameters(1000.0f, 0.7f, 3.0f, static_cast<vxq::eBiquadTypeEnum>(type));
        std::vector<float> data = input;
        // Three frames of two interleaved channels cover the six input values.
        filter.process(data.data(), 3);
        EXPECT_EQ(data, input) << "type " << type << " passes its input through";
    }

    // The mean over a single sample is the sample itself, so the output must equal the input
    // exactly.
    vxq::MeanFilter one(1);
    std::vector<float> data = input;
    one.process(data.data(), static_cast<unsigned>(data.size()));
    EXPECT_EQ(data, input);
    vxq::MeanFilter seven(7);
    std::vector<float> constant(9, 7.0f);
    seven.process(constant.data(), 9);
    // The history before the first sample counts as zeros, so the mean climbs by 7/7 = 1 per
    // sample: 1, 2 and so on up to 7 at index 6, then stays there.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(constant[static_cast<size_t>(i)], std::min(i + 1, 7), 1e-5f) << i;

    float dst[3] = {1, 2, 3};
    const float src[3] = {9, 9, 9};
    // A count of zero or below must copy and add nothing, so dst keeps its first value.
    vxq::v_cpy(dst, src, 0);
    vxq::v_add(dst, src, src, -3);
    EXPECT_EQ(dst[0], 1.0f);
}

// smallestMagnitudeAbove turns a decibel threshold into a linear one, so that x >= edge can
// replace a logarithm per sample. The test demands the same answer from both forms for every
// probe.
TEST(QualiDcDetection, LinearSignalTestMatchesTheLevelInDecibels)
{
    std::mt19937 random(4);
    // Used as a power of ten, so the random probes spread from 1e-12 to about 3.2.
    std::uniform_real_distribution<float> exponent(-12.0f, 0.5f);
    // lin2db(0) is -888, so at a threshold of -888 a zero sample is not above it, while at -900 it
    // is.
    for (float threshold : {-70.0f, -60.0f, -50.5f, -3.0f, 0.0f, -888.0f, -900.0f, 400.0f}) {
        SCOPED_TRACE(threshold);
        const float edge = vxq::smallestMagnitudeAbove(threshold);
        // At threshold 0 the probe 1.0 has a level of exactly 0 dB, which is not above it, so the
        // edge must lie beyond 1.
        std::vector<float> probes = {0.0f, 1.0f, std::numeric_limits<float>::max()};
        // Neighbouring floats around the edge are where a conversion that is off by one step would
        // show; an infinite edge has no such neighbourhood.
        if (std::isfinite(edge))
            for (float x = edge, i = 0; i < 4; ++i) {
                probes.push_back(x);
                probes.push_back(std::nextafter(x, 0.0f));
                x = std::nextafter(x, 2.0f);
            }
        for (int i = 0; i < 2000; ++i) probes.push_back(std::pow(10.0f, exponent(random)));
        // The decibel comparison is strict and the linear one is not, because the edge itself is
        // the first value that counts as above.
        for (float x : probes) EXPECT_EQ(x >= edge, vxq::lin2db(x) > threshold) << x;
    }
}

TEST(QualiBitResolution, AllLowByteValuesMustOccur)
{
    struct Case {
        const char* name;
        // The bit depth declared to the analysis, which differs from the real depth of the samples
        // when padded is set.
        uint32_t bits;
        uint64_t frames;
        bool padded; // 16-bit values in a deeper word
        bool ok;
        // Expected bit mask of the low byte: 0xFF when every bit of it occurs, 0x00 when the byte
        // stays empty.
        uint8_t usedBits;
    };
    // The short case shows that the mask alone does not decide: 100 samples can set all eight bits
    // but cannot hold 256 different byte values, so the verdict is still negative.
    const std::vector<Case> cases = {
        {"24-bit noise", 24, 20000, false, true, 0xFF},
        {"16-bit values shifted into 24", 24, 20000, true, false, 0x00},
        {"fewer than 256 samples", 24, 100, false, false, 0xFF},
        {"16-bit noise", 16, 20000, false, true, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal s = silence(1, 48000, c.frames);
        addWhiteNoise(s, 0.5, 11);
        // For the padded case the samples are quantised to 16 bits while the options below still
        // declare 24, which leaves the lowest declared byte at zero.
        std::vector<int32_t> ints = toInt(s, c.padded ? 16 : c.bits);
        Options o;
        o.bits = c.bits;
        Analysis run = analyseInts(ints, 1, 48000, o);
        ASSERT_NE(run.results, nullptr);
        EXPECT_EQ(run.results->bitResolutionIsOk, c.ok);
        EXPECT_EQ(run.results->usedBits, c.usedBits);
    }
}

TEST(QualiChannel, SilentMonoAndInvertedChannels)
{
    struct Case {
        const char* name;
        uint32_t channels;
        // Applied after the noise is in place, so it can derive one channel from another or clear
        // them all.
        std::function<void(Signal&)> shape;
        channelIssue issue;
    };
    // Builds a shape that computes the right channel from the left, sample by sample. The function
    // is captured by value because the shape outlives this call.
    auto right = [](std::function<float(float)> of) {
        return [of](Signal& s) {
            for (uint64_t f = 0; f < s.frames(); ++f) s.at(f, 1) = of(s.at(f, 0));
        };
    };
    // A factor of 0.003 is about -50.5 dB, so that channel counts as muted although it is not
    // zero. Silence in every channel is reported as empty, not as muted or mono.
    const std::vector<Case> cases = {
        {"independent stereo", 2, [](Signal&) {}, chNone},
        {"identical channels", 2, right([](float l) { return l; }), chMono},
        {"right is the negated left", 2, right([](float l) { return -l; }), chPhaseInverted},
        {"silent right", 2, right([](float) { return 0.0f; }), chMuted},
        {"right below -50 dBFS", 2, right([](float l) { return l * 0.003f; }), chMuted},
        {"digital silence", 2, [](Signal& s) { std::fill(s.samples.begin(), s.samples.end(), 0.0f); }, chEmpty},
        {"silent mono", 1, [](Signal& s) { std::fill(s.samples.begin(), s.samples.end(), 0.0f); }, chEmpty},
        {"six loud channels", 6, [](Signal&) {}, chNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 8820 frames are 0.2 s.
        Signal s = silence(c.channels, 44100, 8820);
        addWhiteNoise(s, 0.5, 5);
        c.shape(s);
        fade(s, 441);
        Analysis run = analyse(s);
        EXPECT_EQ(run.results->chIssue, c.issue);
        // Any issue other than chNone has to turn the verdict negative, an empty signal included.
        EXPECT_EQ(run.results->channelIsOk, c.issue == chNone);
    }
}

TEST(QualiHardCut, EndsAreJudgedOnTheirFirstAndLastSamples)
{
    struct Case {
        const char* name;
        std::function<void(Signal&)> make;
        bool start, end;
    };
    // A quarter turn of starting phase makes the first sample the peak of the sine.
    const double half = std::numbers::pi / 2;
    const std::vector<Case> cases = {
        {"full-scale sine from its peak", [&](Signal& s) { addSine(s, 441, 1.0, half); }, true, true},
        {"sine from phase 0, fading out", [](Signal& s) { addSine(s, 441, 1.0); fade(s, 2000); }, false, false},
        {"-60 dBFS sine from its peak", [&](Signal& s) { addSine(s, 441, 0.001, half); fade(s, 0); }, true, true},
        {"first sample within +-0.0001", [](Signal& s) { addSine(s, 441, 0.9); s.at(0, 0) = 0.00009f; }, false, true},
        {"fade out to silence", [](Signal& s) {
             // The sine starts at zero, so the start is clean; clearing the last 4410 samples, 0.1
             // s, makes the end clean as well.
             addSine(s, 441, 0.9);
             for (uint64_t f = s.frames() - 4410; f < s.frames(); ++f) s.at(f, 0) = 0.0f;
         }, false, false},
        {"stops on a loud sample", [](Signal& s) { addSine(s, 441, 0.9); s.at(s.frames() - 1, 0) = 0.8f; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 44.1 kHz a 441 Hz sine repeats every 100 samples, so the last of the 44100 samples is
        // one step short of a full turn. With amplitude 0.9 it is about -0.057, far beyond 0.0001,
        // which is why an end without a fade is expected to be a hard cut.
        Signal s = silence(1, 44100, 44100);
        c.make(s);
        Analysis run = analyse(s);
        EXPECT_EQ(run.results->isStartHardCut, c.start);
        EXPECT_EQ(run.results->isEndHardCut, c.end);
        // A cut at either end is enough to fail the file.
        EXPECT_EQ(run.results->hardCutIsOk, !c.start && !c.end);
    }
}

// One row of the silence and plateau table: an edit applied to a copy of the music, and the issues
// expected from it in the order the detector lists them.
struct DcCase {
    const char* name;
    std::function<void(Signal&)> make;
    std::vector<dcIssue> issues;
    // Selects the settings of the application instead of the detector's defaults. It matters for 3
    // s of leading zeros, which are reported with the defaults and not with the application's
    // settings.
    bool appSettings = true;
};

// Music-like noise with exact zeros at both ends, 10 s, stereo at 44.1 kHz: a copy of one made
// once a process, as every case starts from the same signal and its noise is most of their time.
Signal music()
{
    // The lambda runs on the first call only; returning by value keeps the edits of one case from
    // reaching the next.
    static const Signal made = [] {
        Signal s = silence(2, 44100, 44100 * 10);
        addBandNoise(s, 50, 15000, 0.5, 21);
        fade(s, 441);
        return s;
    }();
    return made;
}

// Clears the half-open range from..to in the given channels. The default names channels 0 and 1,
// so a signal with fewer channels must pass its own list.
void zeros(Signal& s, uint64_t from, uint64_t to, std::vector<uint32_t> channels = {0, 1})
{
    for (uint64_t f = from; f < to; ++f)
        for (uint32_t c : channels) s.at(f, c) = 0.0f;
    // Entered and left with a step above the flat limit, so the run is exactly flat.
    for (uint32_t c : channels) {
        // The step replaces the sample just outside the run, so a run touching the start or the
        // end of the signal gets none on that side.
        if (from > 0) s.at(from - 1, c) = 0.25f;
        if (to < s.frames()) s.at(to, c) = -0.25f;
    }
}

// Holds both channels near a level, alternating by 1e-4 around it so that the run is flat but
// never constant.
void plateau(Signal& s, uint64_t from, uint64_t to, float level)
{
    for (uint64_t f = from; f < to; ++f)
        for (uint32_t c = 0; c < 2; ++c) s.at(f, c) = level + ((f & 1) ? 1e-4f : -1e-4f);
    // Both neighbours of the run are overwritten with a step of 0.25, so from must be at least 1
    // and to must be below the frame count.
    for (uint32_t c = 0; c < 2; ++c) s.at(from - 1, c) = level - 0.25f, s.at(to, c) = level - 0.25f;
}

TEST(QualiDcDetection, SilencesAndPlateaus)
{
    // One second in samples, so 3 * r reads as 3 s and r / 5 as 200 ms.
    const uint32_t r = 44100;
    auto dg = static_cast<uint32_t>(digitalSilence), an = static_cast<uint32_t>(analogSilence),
         st = static_cast<uint32_t>(startSilence), en = static_cast<uint32_t>(endSilence);
    // Rows come in pairs around a limit: 5 s against 3 s of leading zeros, 2 s against 3 ms of
    // inner zeros, 200 ms against 100 ms of plateau. Times are in milliseconds, and a fault in
    // both channels is expected once per channel, channel 0 first. A channel that is silent
    // throughout counts as one end silence over the full 10 s.
    const std::vector<DcCase> cases = {
        {"clean music", [](Signal&) {}, {}},
        {"5 s of leading zeros", [&](Signal& s) { zeros(s, 0, 5 * r); }, {{0, st, 0, 5000}, {1, st, 0, 5000}}},
        {"3 s of leading zeros", [&](Signal& s) { zeros(s, 0, 3 * r); }, {}},
        {"2 s of zeros inside", [&](Signal& s) { zeros(s, 3 * r, 5 * r); }, {{0, dg, 3000, 5000}, {1, dg, 3000, 5000}}},
        {"3 ms of zeros inside", [&](Signal& s) { zeros(s, 3 * r, 3 * r + 132); }, {}},
        {"200 ms plateau at 0.3", [&](Signal& s) { plateau(s, 3 * r, 3 * r + r / 5, 0.3f); },
         {{0, an, 3000, 3200}, {1, an, 3000, 3200}}},
        {"100 ms plateau at 0.3", [&](Signal& s) { plateau(s, 3 * r, 3 * r + r / 10, 0.3f); }, {}},
        {"plateau at 0.95, clipping not reported", [&](Signal& s) { plateau(s, 3 * r, 3 * r + r / 5, 0.95f); }, {}},
        {"constant non-zero run", [&](Signal& s) {
             // An exactly constant level other than zero is neither digital silence nor an analog
             // plateau, unlike the wobbling run made by plateau.
             for (uint64_t f = 3 * r; f < 5 * r; ++f) s.at(f, 0) = s.at(f, 1) = 0.2f;
             s.at(3 * r - 1, 0) = s.at(3 * r - 1, 1) = -0.2f;
         }, {}},
        {"silent second channel", [&](Signal& s) { zeros(s, 0, s.frames(), {1}); }, {{1, en, 0, 10000}}},
        {"default settings: 3 s of leading zeros", [&](Signal& s) { zeros(s, 0, 3 * r); },
         {{0, st, 0, 3000}, {1, st, 0, 3000}}, false},
    };
    for (const DcCase& c : cases) {
        SCOPED_TRACE(c.name);
        Signal s = music();
        c.make(s);
        Analysis run = analyse(s, {.bits = 24, .appDcSettings = c.appSettings});
        ASSERT_NE(run.results, nullptr);
        // The single issues are read from the engine behind the interface, while the results are
        // checked for their count. The cast to a reference throws if the object is of another
        // type.
        const auto& found = dynamic_cast<vxq::VxQuali&>(*run.object).engine().dcIssues();
        // Must hold before the loop, which indexes both lists by the same position.
        ASSERT_EQ(found.size(), c.issues.size());
        EXPECT_EQ(run.results->dcNbIssues, static_cast<int32_t>(c.issues.size()));
        EXPECT_EQ(run.results->dcIsOk, c.issues.empty());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].channel, c.issues[i].channel) << i;
            EXPECT_EQ(found[i].type, c.issues[i].type) << i;
            // Two milliseconds of slack are allowed on the boundaries; channel and type must match
            // exactly.
            EXPECT_NEAR(found[i].startMs, c.issues[i].startMs, 2) << i;
            EXPECT_NEAR(found[i].endMs, c.issues[i].endMs, 2) << i;
        }
    }
}

// A stereo block is walked for both channels in one pass; each channel must come out exactly
// as when it is walked alone over the whole stream in one block.
TEST(QualiDcDetection, BothChannelsInOnePassFindWhatEachChannelAloneFinds)
{
    // As above, sample positions are written as multiples of one second.
    const uint64_t r = 44100;
    const std::vector<std::pair<const char*, std::function<void(Signal&)>>> cases = {
        {"clean music", [](Signal&) {}},
        {"zeros at the start and inside",
         [&](Signal& s) {
             zeros(s, 0, 5 * r);
             // Only channel 1 has this second gap, so the two channels differ while being walked
             // together.
             zeros(s, 6 * r, 8 * r, {1});
         }},
        {"plateaus, one channel silent", [&](Signal& s) {
             plateau(s, 3 * r, 3 * r + r / 5, 0.3f);
             plateau(s, 7 * r, 7 * r + r / 4, 0.95f);
             zeros(s, 0, s.frames(), {1});
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        Signal s = music();
        make(s);
        const wavHeaderInfo_t header(2, 44100, 24, s.frames());
        // The first detector gets the stereo stream in blocks, the second gets one channel at a
        // time over the full length.
        vxq::DcDetection paired(header), apart(header);
        // Both need identical settings, otherwise differing results would say nothing about the
        // walk.
        for (vxq::DcDetection* d : {&paired, &apart}) {
            d->init();
            d->enableClipping(true);
            d->setStartSilenceMinLengthMs(500.0f);
        }
        const int frames = static_cast<int>(s.frames());
        // 441000 frames are no multiple of 4093, so runs straddle block edges and the last block
        // holds only 3049 frames. State carried from one block to the next is thereby tested too.
        for (int at = 0; at < frames; at += 4093)
            paired.process(s.samples.data() + static_cast<size_t>(at) * 2, std::min(4093, frames - at));
        for (int16_t c = 0; c < 2; ++c) apart.findFlats(s.samples.data(), frames, c);
        // check comes before the issue lists are read, on both detectors.
        ASSERT_EQ(paired.check(), apart.check());
        ASSERT_EQ(paired.issues().size(), apart.issues().size());
        // Two empty lists would agree trivially, so every case but the clean one must have found
        // something.
        EXPECT_FALSE(paired.issues().empty() && std::string(name) != "clean music");
        for (size_t i = 0; i < paired.issues().size(); ++i) {
            const dcIssue& a = paired.issues()[i];
            const dcIssue& b = apart.issues()[i];
            // Compared without tolerance, because the two walks must agree exactly and not just
            // closely.
            EXPECT_EQ(std::tie(a.channel, a.type, a.startMs, a.endMs), std::tie(b.channel, b.type, b.startMs, b.endMs))
                << i;
        }
    }
}

TEST(QualiDcDetection, LevelThresholdDecidesWhereTheSignalStarts)
{
    // 1 s of quiet noise (about -50 dB RMS), 2.5 s of zeros, then loud music: with the default
    // -70 dB the signal starts in the quiet noise and the zeros are a silence inside it; with
    // -40 dB the signal starts after them and they are a silence before it.
    Signal s = silence(1, 44100, 441000);
    // This noise covers the whole 10 s at amplitude 0.01; the next line raises everything from 3.5
    // s on to 0.5.
    addBandNoise(s, 50, 15000, 0.01, 61);
    for (uint64_t f = 154350; f < s.frames(); ++f) s.at(f, 0) *= 50.0f;
    // Samples 44100 to 154349 are 1 s to 3.5 s.
    for (uint64_t f = 44100; f < 154350; ++f) s.at(f, 0) = 0.0f;
    // A step on either side, as in zeros, makes the flat run begin and end exactly at these
    // samples.
    s.at(44099, 0) = 0.25f;
    s.at(154350, 0) = -0.25f;
    fade(s, 441);
    const std::vector<int32_t> ints = toInt(s, 24);
    for (float threshold : {-70.0f, -40.0f}) {
        SCOPED_TRACE(threshold);
        // A new analyser per threshold, with the threshold set before any samples are processed.
        auto q = VeriloxQuali::create(1, 44100, 24, s.frames());
        q->setDcStartEndRmsThresholdDb(threshold);
        // process takes a mutable buffer, so each run gets its own copy of the samples.
        std::vector<int32_t> block = ints;
        ASSERT_EQ(q->process(block.data(), static_cast<int32_t>(s.frames())), 0);
        ASSERT_EQ(q->check()->dcNbIssues, 1);
        const dcIssue issue = dynamic_cast<vxq::VxQuali&>(*q).engine().dcIssues().at(0);
        // The zeros are found either way; the threshold changes only how they are classed.
        EXPECT_EQ(issue.type, static_cast<uint32_t>(threshold < -50.0f ? digitalSilence : startSilence));
        EXPECT_NEAR(issue.startMs, 1000, 1);
        EXPECT_NEAR(issue.endMs, 3500, 1);
    }
}

TEST(QualiAnalogClick, BipolarSpikesAreReportedOnce)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> clicks; // positions of a +0.5 / -0.5 pair in silence
        std::vector<aclickIssue> expected;
    };
    // Sample 220 is at 4.99 ms and is reported as 3 to 7 ms; sample 20000, at 453.5 ms, as 452 to
    // 455. A click that two overlapping frames both contain must give one issue, while those too
    // near the start or in the unfinished last frame give none.
    const std::vector<Case> cases = {
        {"one click at 220", {220}, {{0, 3, 7}}},
        {"in two overlapping frames", {400}, {{0, 8, 11}}},
        {"in the first 2.4 ms", {50}, {}},
        {"two clicks", {220, 20000}, {{0, 3, 7}, {0, 452, 455}}},
        {"in the last incomplete frame", {44100 - 100}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signal s = silence(1, 44100, 44100);
        // Two neighbouring samples of opposite sign form the click.
        for (uint64_t at : c.clicks) s.at(at, 0) = 0.5f, s.at(at + 1, 0) = -0.5f;
        Analysis run = analyse(s);
        ASSERT_EQ(run.results->analogClickNbIssues, static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(run.results->analogClickIsOk, c.expected.empty());
        // One entry more than expected, filled with 9, so a write past the reported count can be
        // seen.
        std::vector<aclickIssue> got(c.expected.size() + 1, aclickIssue{9, 9, 9});
        // The call returns 0 when it has issues to copy and -1 when there are none; a null
        // destination gives -1 as well.
        EXPECT_EQ(run.object->getAnalogClickIssues(got.data()), c.expected.empty() ? -1 : 0);
        EXPECT_EQ(run.object->getAnalogClickIssues(nullptr), -1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(got[i].channel, c.expected[i].channel);
            EXPECT_EQ(got[i].startMs, c.expected[i].startMs);
            EXPECT_EQ(got[i].endMs, c.expected[i].endMs);
        }
        // The spare entry must still hold its filler.
        EXPECT_EQ(got.back().channel, 9u);
    }
    // Neither a loud sine nor a lone spike in digital silence is a click.
    for (bool sine : {true, false}) {
        // A full-scale 3 kHz sine is loud throughout, and a single 0.9 sample has no partner of
        // opposite sign.
        Signal s = silence(1, 44100, 44100);
        if (sine)
            addSine(s, 3000, 1.0);
        else
            s.at(5000, 0) = 0.9f;
        EXPECT_EQ(analyse(s).results->analogClickNbIssues, 0) << sine;
    }
}

// The engine converts each block once into one plane per channel, from which the click and
// bandwidth detectors copy runs; their verdicts must be bit for bit those of the same detectors
// gathering every channel's samples from the interleaved floats themselves.
TEST(QualiEngine, ThePlanarBlockGivesWhatTheInterleavedFloatsGive)
{
    // Mono, stereo and an odd channel count, so a stride fixed at two would show.
    for (uint32_t channels : {1u, 2u, 3u}) {
        SCOPED_TRACE(channels);
        // The extra 777 frames leave an incomplete block at the end for both block sizes used
        // below.
        Signal s = silence(channels, 44100, 3 * 44100 + 777);
        addBandNoise(s, 50, 15000, 0.3, 31);
        // Each click in one channel only, so a channel read in another's place shows.
        const std::vector<uint64_t> clicks = {4410, 50000, 100003};
        for (size_t i = 0; i < clicks.size(); ++i) {
            // With three channels the clicks land in channels 0, 1 and 2; with two in 0, 1 and 0.
            const auto c = static_cast<uint32_t>(i % channels);
            s.at(clicks[i], c) = 0.9f, s.at(clicks[i] + 1, c) = -0.9f;
        }
        const std::vector<int32_t> ints = toInt(s, 24);
        const auto frames = static_cast<int>(s.frames());
        const wavHeaderInfo_t header(channels, 44100, 24, s.frames());

        vxq::VxQuali engine(header);
        engine.init();
        // 10007 frames here against 4096 for the detectors below, so the result must not depend on
        // where the stream is cut.
        for (int at = 0; at < frames; at += 10007) {
            // Positions count frames, so they are multiplied by the channel count to reach the
            // interleaved samples; the copy gives process a buffer it may modify.
            std::vector<int32_t> block(ints.begin() + static_cast<std::ptrdiff_t>(at) * channels,
                                       ints.begin() + static_cast<std::ptrdiff_t>(std::min(at + 10007, frames)) * channels);
            ASSERT_EQ(engine.process(block.data(), static_cast<int32_t>(block.size() / channels)), 0);
        }
        const qualiResults* r = engine.check();
        ASSERT_NE(r, nullptr);

        std::vector<float> floats(ints.size());
        // The 24-bit value sits in the upper bits of the word. Shifting by 8 recovers it, and
        // dividing by 8388607 maps the largest one to exactly 1.
        for (size_t i = 0; i < ints.size(); ++i) floats[i] = static_cast<float>(ints[i] >> 8) / 8388607.0f;
        vxq::Aclick click(header);
        vxq::Bandwidth bandwidth(header);
        click.init();
        bandwidth.init();
        for (int at = 0; at < frames; at += 4096) {
            const float* slice = floats.data() + static_cast<size_t>(at) * channels;
            click.process(slice, std::min(4096, frames - at));
            bandwidth.process(slice, std::min(4096, frames - at));
        }
        ASSERT_EQ(r->analogClickNbIssues, click.check());
        // Without at least one click, the comparison of the lists below would pass on nothing.
        EXPECT_GT(r->analogClickNbIssues, 0);
        for (size_t i = 0; i < click.issues().size(); ++i) {
            // at throws if the engine lists fewer issues than the detector on its own, instead of
            // reading past the end.
            const aclickIssue& a = engine.engine().analogClickIssues().at(i);
            const aclickIssue& b = click.issues()[i];
            EXPECT_EQ(std::tie(a.channel, a.startMs, a.endMs), std::tie(b.channel, b.startMs, b.endMs)) << i;
        }
        int detected = 0;
        bool semiHires = false, whiteNoise = false;
        bandwidthIssue issue{};
        // One entry per bin, the size the comparisons below also use.
        std::vector<float> frequencies(vxq::Bandwidth::kBins), levels(vxq::Bandwidth::kBins);
        const bool ok = bandwidth.check(detected, semiHires, issue, frequencies.data(), levels.data(), whiteNoise);
        EXPECT_EQ(std::tie(r->bandwidthIsOk, r->detectedBandwidth, r->semiHires, r->bwIssue, r->whiteNoise),
                  std::tie(ok, detected, semiHires, issue, whiteNoise));
        // Comparing the bytes demands identical floats, down to the sign of a zero, with no
        // rounding allowed.
        EXPECT_EQ(std::memcmp(r->spectrumFrequencies, frequencies.data(), frequencies.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(r->spectrumDb, levels.data(), levels.size() * sizeof(float)), 0);
    }
}

TEST(QualiHostileInput, NonFiniteSamplesAndEmptyBlocksNeverCrashTheDetectors)
{
    const wavHeaderInfo_t header(2, 44100, 16, 4096);
    std::vector<float> block(4096 * 2);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The pattern repeats every three samples and the channels alternate every two, so both
    // channels receive NaN and both infinities.
    for (size_t i = 0; i < block.size(); ++i) block[i] = (i % 3 == 0) ? nan : (i % 3 == 1) ? inf : -inf;
    vxq::Aclick click(header);
    click.init();
    // An empty block before the real one must change nothing.
    click.process(block.data(), 0);
    click.process(block.data(), 4096);
    // Non-finite samples must not be taken for clicks.
    EXPECT_EQ(click.check(), 0);
    // The whole engine with the extreme integer codes and empty blocks between.
    auto q = VeriloxQuali::create(2, 44100, 32, 4096);
    std::vector<int32_t> ints(4096 * 2);
    // Channel 0 holds the largest code throughout and channel 1 the smallest, whose absolute value
    // does not fit in an int32_t.
    for (size_t i = 0; i < ints.size(); ++i) ints[i] = (i & 1) ? INT32_MIN : INT32_MAX;
    EXPECT_EQ(q->process(ints.data(), 0), 0);
    EXPECT_EQ(q->process(ints.data(), 4096), 0);
    ASSERT_NE(q->check(), nullptr);
    // The level has to remain a finite number even for these extremes.
    EXPECT_TRUE(std::isfinite(q->check()->dbfs));
}

} // namespace

} // namespace TestFile_analysis_quali_QualiDetectorTest
