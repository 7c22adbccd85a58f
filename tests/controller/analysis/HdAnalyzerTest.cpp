// SPDX-License-Identifier: GPL-3.0-or-later
// The file-quality runner on files made by sox, flac and ffmpeg (format texts, progress
// sequences, stop, missing and refused files), the display texts of constructed verdicts,
// and the analyzer's stored display and signal-audit events.

#include "controller/analysis/HdAnalyzer.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace TestFile_controller_analysis_HdAnalyzerTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Audio::HdAnalyzerResult;

namespace {

// What one run gave back. The defaults are those of a run that never called back, so a lost final
// callback shows as doneCalls 0 and ok false.
struct RunOutcome {
    std::vector<double> progress;
    // Counted rather than kept as a flag, so that a second final callback fails a test as surely
    // as a missing one.
    int doneCalls = 0;
    bool ok = false;
    HdAnalyzerResult result;
    bool stopped = false;
};

// Runs the runner on this thread and then delivers what it posted to the main queue.
RunOutcome runQuality(const std::string& location, std::shared_ptr<xplatform::Semaphore> stop = nullptr)
{
    // Must come before the run: runPending below delivers the posted callbacks on this thread,
    // which has to be the main queue's thread by then.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    RunOutcome outcome;
    Audio::HdAnalysisRequest request;
    request.location = location;
    request.stop = std::move(stop);
    // The flag and both callbacks refer to the local outcome, so whatever the run posts has to be
    // delivered before this function returns.
    request.stoppedFlag = &outcome.stopped;
    request.onProgress = [&](double f) { outcome.progress.push_back(f); };
    request.onDone = [&](bool ok, HdAnalyzerResult r) {
        ++outcome.doneCalls;
        outcome.ok = ok;
        outcome.result = std::move(r);
    };
    Audio::analyzeFileQuality(std::move(request));
    // Without this pump the posted callbacks would stay in the queue, and outcome would go back
    // with its defaults.
    Dispatch::MainQueue::instance().runPending();
    return outcome;
}

// A run that must succeed, once, with `expected` as its format text.
RunOutcome runExpectingFormat(const std::string& file, const std::string& expected)
{
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
    // outcome comes back even after a failure, so callers check ok before they read the
    // measurements.
    auto outcome = runQuality(fileUrl(file));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.doneCalls, 1);
    EXPECT_EQ(outcome.result.formatText, expected);
    return outcome;
}

// Makes a noise file of the given format and length and returns its path. Each of the two channels
// has its own pinknoise generator, so left and right differ, and the fades of 0.05 s keep the ends
// free of clicks.
std::string make(const TempDir& dir, const std::string& name, const std::string& soxOptions, double seconds)
{
    const std::string path = dir.file(name);
    // -D turns sox's dither off. to_string keeps six decimals, which is enough for exact frame
    // counts: 100000 / 44100 becomes 2.267574, and times 44100 that is 100000.01, the nearest
    // whole frame being 100000. The redirection puts sox's messages into the text shown on
    // failure.
    const std::string line = "sox -D -n " + soxOptions + " " + shellQuote(path) + " synth " + std::to_string(seconds) +
                             " pinknoise pinknoise fade 0.05 " + std::to_string(seconds) + " 0.05 2>&1";
    std::string output;
    EXPECT_EQ(runCommand(line, &output), 0) << output;
    return path;
}

}  // namespace

TEST(QualityRunner, FormatTextsOfFlacAndAlacFiles)
{
    TempDir dir;
    struct Case {
        std::string file;
        std::string expected;
        // Equal to the file's own rate in every case here, since none of them exceeds 192 kHz.
        std::uint32_t analysisRate;
    };
    std::vector<Case> cases = {
        {make(dir, "a.flac", "-b 16 -r 44100 -c 2", 4), "16/44.1 (FLAC)", 44100},
        {make(dir, "b.flac", "-b 24 -r 96000 -c 2", 4), "24/96 (FLAC)", 96000},
        {make(dir, "c.flac", "-b 24 -r 88200 -c 2", 4), "24/88.2 (FLAC)", 88200},
    };
    // Only a source for the ALAC file below, never a case itself; its 16 bits and 44.1 kHz must
    // survive the encoding for the expected text to hold.
    const std::string wav = make(dir, "d.wav", "-b 16 -r 44100 -c 2", 4);
    const std::string alac = dir.file("d.m4a");
    ASSERT_EQ(runCommand("ffmpeg -v error -i " + shellQuote(wav) + " -c:a alac " + shellQuote(alac)), 0);
    cases.push_back({alac, "16/44.1 (ALAC)", 44100});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = runExpectingFormat(c.file, c.expected);
        // A failed run has no measurements to compare; going on to the next file keeps the others
        // tested.
        if (!outcome.ok) continue;
        EXPECT_EQ(outcome.result.bandwidth.analysisSampleRate, c.analysisRate);
        // The spectrum has the same number of points at each of these rates.
        EXPECT_EQ(outcome.result.bandwidth.spectrum.size(), 512u);
        EXPECT_EQ(outcome.result.channelIssue, 0);
        EXPECT_EQ(outcome.result.channelCount, 2u);
    }
}

TEST(QualityRunner, ProgressOfAShortAndOfALongerFile)
{
    TempDir dir;
    // 100000 frames: the first read takes the whole file, past the 95 % mark.
    const auto shortFile = make(dir, "short.flac", "-b 16 -r 44100 -c 2", 100000.0 / 44100.0);
    auto outcome = runQuality(fileUrl(shortFile));
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.progress.size(), 1u);
    // The fraction is 100000 / 95000, about 1.053: a single read can report more than 1, so a
    // receiver cannot take 1 as the upper bound.
    EXPECT_NEAR(outcome.progress[0], 100000.0 / 95000.0, 1e-9);

    // 300000 frames: N = 285000 in blocks of 131072, 131072 and 22856.
    const auto longer = make(dir, "longer.flac", "-b 16 -r 44100 -c 2", 300000.0 / 44100.0);
    outcome = runQuality(fileUrl(longer));
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.progress.size(), 3u);
    // The counts add up over the blocks: 131072 / 285000 is about 0.46 and 262144 / 285000 about
    // 0.92. The last block holds only the remaining 22856 frames, so the final report is exactly
    // 1.
    EXPECT_NEAR(outcome.progress[0], 131072.0 / 285000.0, 1e-9);
    EXPECT_NEAR(outcome.progress[1], 262144.0 / 285000.0, 1e-9);
    EXPECT_DOUBLE_EQ(outcome.progress[2], 1.0);
}

TEST(QualityRunner, StopMissingFileAndRefusedRateEndInFailure)
{
    TempDir dir;
    const auto file = make(dir, "stop.flac", "-b 16 -r 44100 -c 2", 10);
    auto stop = std::make_shared<xplatform::Semaphore>();
    // Signalled before the run begins, so the outcome does not depend on timing.
    stop->signal();
    auto outcome = runQuality(fileUrl(file), stop);
    // A stop ends with ok false just as an error does; the stopped flag is what tells the two
    // apart.
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.stopped);
    // Ten seconds are 441000 frames, of which 95 % are 418950, or four blocks. One report
    // therefore shows that the stop took effect after the first block.
    EXPECT_EQ(outcome.progress.size(), 1u);
    EXPECT_EQ(outcome.result.formatText, "");
    EXPECT_EQ(outcome.doneCalls, 1);

    outcome = runQuality(fileUrl(dir.file("missing.flac")));
    EXPECT_FALSE(outcome.ok);
    // The failure comes before any block is read, yet the final callback still arrives once.
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_EQ(outcome.doneCalls, 1);

    // The library takes no 32 kHz stream: its refusal is a failure, not an escape.
    const auto wav32 = make(dir, "low.wav", "-b 16 -r 32000 -c 2", 3);
    outcome = runQuality(fileUrl(wav32));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.doneCalls, 1);
}

TEST(QualityRunner, HighRatesAreAnalysedAtMost192k)
{
    TempDir dir;
    const auto file = make(dir, "high.wav", "-b 24 -r 352800 -c 2", 3);
    const auto outcome = runQuality(fileUrl(file));
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.result.bandwidth.sampleRate, 352800u);
    // 352800 is halved to 176400, which is below 192000. The result's sampleRate and the format
    // text keep the rate of the file itself.
    EXPECT_EQ(outcome.result.bandwidth.analysisSampleRate, 176400u);
    EXPECT_EQ(outcome.result.formatText, "24/352.8 (WAVE)");
}

TEST(QualityRunner, AThirtyTwoBitStreamIsJudgedAtTheBitsItCarries)
{
    TempDir dir;
    // The integer read carries 24 significant bits: a 32-bit file announced as such would
    // always fail the bit-resolution test.
    const auto file = make(dir, "deep.wav", "-b 32 -e signed -r 96000 -c 2", 3);
    const auto outcome = runQuality(fileUrl(file));
    ASSERT_TRUE(outcome.ok);
    // The announced depth is lowered from 32 to 24, so the 24 effective bits found below match it
    // and the test of the resolution passes.
    EXPECT_EQ(outcome.result.bitsPerSample, 24u);
    EXPECT_TRUE(outcome.result.bitResolutionOk);
    EXPECT_EQ(outcome.result.effectiveBits, 24u);
}

TEST(QualityRunner, DsdFilesOfBothContainersAtBothRates)
{
    TempDir dir;
    // A 1 kHz tone at half modulation, four seconds, put into both containers at both rates.
    ASSERT_TRUE(makeDsdFiles(dir.file("d64"), dsdTone(1000, 0.5, 2822400, 4.0, 2), 2822400, 2));
    // The name passed is a stem: one call writes both the .dsf and the .dff file. 5644800 is 128
    // times 44100, twice the rate of the first pair.
    ASSERT_TRUE(makeDsdFiles(dir.file("d128"), dsdTone(1000, 0.5, 5644800, 4.0, 2), 5644800, 2));
    struct Case {
        std::string file;
        std::string expected;
        std::uint32_t rate;
    };
    const std::vector<Case> cases = {
        {dir.file("d64.dsf"), "DSD64 (DSF)", 2822400},
        {dir.file("d64.dff"), "DSD64 (DSDIFF)", 2822400},
        {dir.file("d128.dsf"), "DSD128 (DSF)", 5644800},
        {dir.file("d128.dff"), "DSD128 (DSDIFF)", 5644800},
    };
    // Loudness of the first file that succeeds, the reference for the others. It is optional so
    // that a failed first case does not leave a made-up reference.
    std::optional<float> loudness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = runExpectingFormat(c.file, c.expected);
        if (!outcome.ok) continue;
        EXPECT_EQ(outcome.result.bandwidth.sampleRate, c.rate);
        // The analysis device offers 176.4 kHz alone, so DSD turns into PCM at 44.1 kHz: four
        // seconds are 176400 frames, N = 167580 in blocks of 131072 and 36508.
        EXPECT_EQ(outcome.result.bandwidth.analysisSampleRate, 44100u);
        EXPECT_EQ(outcome.result.bitsPerSample, 24u);
        EXPECT_EQ(outcome.result.channelCount, 2u);
        // ASSERT, since the next lines index both entries and would read past the end of a shorter
        // list.
        ASSERT_EQ(outcome.progress.size(), 2u);
        EXPECT_NEAR(outcome.progress[0], 131072.0 / 167580.0, 1e-9);
        EXPECT_DOUBLE_EQ(outcome.progress[1], 1.0);
        // The decoded tone, not silence: the spectrum peaks at 1 kHz, and the same tone reads
        // the same loudness from every container and rate.
        ASSERT_EQ(outcome.result.bandwidth.spectrum.size(), 512u);
        // The loudest point of the spectrum; the size check above guarantees that there is one to
        // dereference.
        const auto peak = std::max_element(outcome.result.bandwidth.spectrum.begin(), outcome.result.bandwidth.spectrum.end(),
                                           [](const auto& a, const auto& b) { return a.levelDb < b.levelDb; });
        EXPECT_NEAR(peak->frequencyHz, 1000.0f, 50.0f);
        EXPECT_GT(outcome.result.loudnessLufs, -40.0f);
        if (!loudness) loudness = outcome.result.loudnessLufs;
        EXPECT_NEAR(outcome.result.loudnessLufs, *loudness, 0.05f);
    }
}

// Constructed verdicts and the texts they show.
struct DisplayCase {
    // Becomes part of the gtest name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    int quality;
    std::uint32_t bits;
    std::uint32_t rate;
    // Lower than rate when the file was resampled for the analysis; the smaller of the two sets
    // the bandwidth the test fills in.
    std::uint32_t analysisRate;
    // 0 means that no bandwidth issue was found; the test derives isOk from it.
    std::int32_t issue;
    std::int32_t mqa;
    std::string detected;
    // Goes with the check mark in detected: the cases that expect true are the ones whose quality
    // text carries it.
    bool confirmed;
    std::string bandwidthInfo;
    // Key of the localized comment; empty when no comment is expected.
    std::string commentKey;
};

class HdDisplay : public ::testing::TestWithParam<DisplayCase> {};

// Builds the expected text from the same localized template as the display, so the cases hold in
// whatever language is loaded. They are built before the tests run, so the language must not
// change in between.
static std::string hiRes(const std::string& a)
{
    return Audio::fillHdAnalyzerFormat(Util::localizedString("AudioFileHdAnalyzerQualityHiRes"), a);
}
// Begins with a space, unlike the note mark below; where both appear, the check mark comes first.
static const std::string kCheck = " \u2713";
static const std::string kNote = "\u2217";

// The quality code alone does not fix the text. Code 7 reads 24/48 for a 24-bit file at 48 kHz but
// CD for 16/44.1, and CD without a check mark for a 24/96 file, whose format promises more than
// was found. Code 11 in a 192 kHz file gives 24/96 with a plus, unconfirmed. Code 42 has no text
// at all, while the bandwidth is still shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, HdDisplay,
    ::testing::Values(
        DisplayCase{"cd_24_48", 7, 24, 48000, 48000, 0, 0, hiRes("24/48") + kCheck, true, "24000Hz" + kCheck, ""},
        DisplayCase{"cd_16_44", 7, 16, 44100, 44100, 0, 0, Util::localizedString("AudioFileHdAnalyzerQualityCd") + kCheck,
                    true, "22050Hz" + kCheck, ""},
        DisplayCase{"cd_24_96", 7, 24, 96000, 96000, 0, 0, Util::localizedString("AudioFileHdAnalyzerQualityCd"), false,
                    "48000Hz" + kCheck, ""},
        DisplayCase{"hires96_at_192", 11, 24, 192000, 192000, 0, 0, hiRes("24/96") + "+", false, "96000Hz" + kCheck, ""},
        DisplayCase{"hires192_at_352", 13, 24, 352800, 176400, 0, 0, hiRes("24/176.4+") + kNote, false,
                    "88200Hz+" + kNote, "AudioFileHdAnalyzerAbove192"},
        DisplayCase{"mqa_176", 13, 24, 176400, 176400, 0, 1, hiRes("24/176.4") + kCheck + kNote, true, "88200Hz" + kCheck + kNote,
                    "AudioFileHdAnalyzerMqaAbove96"},
        DisplayCase{"lossy_at_384", 3, 24, 384000, 192000, 1, 0,
                    Util::localizedString("AudioFileHdAnalyzerQualityMp3_128"), false, "96000Hz" + kNote,
                    "AudioFileHdAnalyzerBwLossy"},
        DisplayCase{"outside_table", 42, 16, 44100, 44100, 0, 0, "", false, "22050Hz" + kCheck, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HdDisplay, ShowsTheVerdict)
{
    const auto& c = GetParam();
    HdAnalyzerResult r;
    r.equivalentQuality = c.quality;
    r.bitsPerSample = c.bits;
    r.mqaState = c.mqa;
    r.bandwidth.sampleRate = c.rate;
    r.bandwidth.analysisSampleRate = c.analysisRate;
    r.bandwidth.isOk = c.issue == 0;
    r.bandwidth.issue = c.issue;
    // Half the lower rate, the highest frequency the analysis can see: for 352800 analysed at
    // 176400 that is 88200 Hz.
    r.bandwidth.bandwidthHz = std::int32_t(std::min(c.rate, c.analysisRate) / 2);
    const auto d = Audio::makeHdAnalyzerDisplay(r);
    EXPECT_EQ(d.detectedQuality, c.detected);
    EXPECT_EQ(d.qualityConfirmed, c.confirmed);
    EXPECT_EQ(d.bandwidthInfo, c.bandwidthInfo);
    EXPECT_EQ(d.comment, c.commentKey.empty() ? "" : Util::localizedString(c.commentKey));
}

TEST(HdDisplayTexts, BitDepthChannelsAndFormats)
{
    HdAnalyzerResult r;
    r.bitsPerSample = 24;
    r.bitResolutionOk = true;
    r.effectiveBits = 24;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).computedBitdepth, "24bit" + kCheck);
    // A failed resolution test drops the check mark and shows the bits found. When those still
    // equal the announced 24, as in the last check of this group, the number would contradict the
    // failure, so a text takes its place.
    r.bitResolutionOk = false;
    r.effectiveBits = 22;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).computedBitdepth, "22bit");
    r.effectiveBits = 24;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).computedBitdepth, "Coding issue");

    // With no channel issue set, more than two channels yield the text for multichannel files.
    r.channelCount = 6;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).channelIssues, Util::localizedString("AudioFileHdAnalyzerMchNotHandled"));
    // r still has six channels, so an issue code takes precedence over the multichannel text: 4
    // shows nothing, 3 shows the phase text.
    r.channelIssue = 4;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).channelIssues, "");
    r.channelIssue = 3;
    EXPECT_EQ(Audio::makeHdAnalyzerDisplay(r).channelIssues, Util::localizedString("AudioFileHdAnalyzerChannelsPhase"));

    // The rate is shown in kHz, with a decimal only where one is needed: 88200 gives 88.2, 96000
    // gives 96.
    EXPECT_EQ(Audio::formatBitsRate(24, 88200), "24/88.2");
    EXPECT_EQ(Audio::formatBitsRate(16, 44100), "16/44.1");
    EXPECT_EQ(Audio::formatBitsRate(24, 96000), "24/96");
    // A translation's other specifiers are text, never read as arguments.
    EXPECT_EQ(Audio::fillHdAnalyzerFormat("%d %s %n", "24/96"), "%d 24/96 %n");
    // The 63-byte cut never splits a character.
    const std::string cut = Audio::fillHdAnalyzerFormat(std::string(61, 'x') + "%s", "\u2713");
    // The check mark takes three bytes, so 61 + 3 = 64 is one over the limit. A plain cut at 63
    // would leave two bytes of it; the whole character goes instead.
    EXPECT_EQ(cut, std::string(61, 'x'));
}

TEST(HdAnalyzerRuns, OneRunAtATimeStoredDisplayAndRemoteEvents)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::vector<std::pair<bool, double>> events;
    std::vector<Audio::HdAnalysisRequest> posted;
    // The second function stands in for the one that would run the analysis: it only keeps the
    // requests, so the test plays the runner and calls their handlers itself, and no file is read.
    auto analyzer = Audio::HdAnalyzer::create([&](bool computing, double percent) { events.emplace_back(computing, percent); },
                                              [&](Audio::HdAnalysisRequest r) { posted.push_back(std::move(r)); });
    std::vector<bool> completions;
    analyzer->startAnalysis("file:///a.flac", false, [&](bool ok) { completions.push_back(ok); });
    analyzer->startAnalysis("file:///b.flac", false, [&](bool ok) { completions.push_back(ok); });
    // The completion tells whether the run was accepted, not how it ended: true arrives before any
    // analysis is done. The second request is refused at once and not queued, so only one is
    // posted.
    EXPECT_EQ(completions, (std::vector<bool>{true, false}));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(analyzer->running());
    EXPECT_EQ(analyzer->result(), nullptr);

    posted[0].onProgress(0.5);
    // Progress is the fraction done, for the remote's route and its events alike.
    EXPECT_DOUBLE_EQ(analyzer->progress(), 0.5);
    HdAnalyzerResult r;
    r.formatText = "16/44.1 (FLAC)";
    r.bandwidth.isOk = true;
    r.bandwidth.bandwidthHz = 22050;
    posted[0].onDone(true, r);
    // Two events for a whole run, one per progress report and one at the end; the start itself
    // sends none.
    EXPECT_EQ(events, (std::vector<std::pair<bool, double>>{{true, 0.5}, {false, 1.0}}));
    EXPECT_DOUBLE_EQ(analyzer->progress(), 1.0);
    ASSERT_NE(analyzer->result(), nullptr);
    // The runner's format text becomes the expected quality of the stored display.
    EXPECT_EQ(analyzer->result()->expectedQuality, "16/44.1 (FLAC)");
    EXPECT_EQ(analyzer->result()->bandwidthInfo, "22050Hz" + kCheck);
    EXPECT_FALSE(analyzer->running());

    // A failed run still leaves a result for the remote: the display of the defaults.
    analyzer->startAnalysis("file:///c.flac", false, [](bool) {});
    ASSERT_EQ(posted.size(), 2u);
    // Starting a run drops the previous result, so the remote cannot take the display of a.flac
    // for that of c.flac.
    EXPECT_EQ(analyzer->result(), nullptr);
    posted[1].onDone(false, {});
    const auto defaults = Audio::makeHdAnalyzerDisplay(HdAnalyzerResult{});
    ASSERT_NE(analyzer->result(), nullptr);
    EXPECT_EQ(analyzer->result()->expectedQuality, defaults.expectedQuality);
    EXPECT_EQ(analyzer->result()->bandwidthInfo, defaults.bandwidthInfo);
    ASSERT_NE(analyzer->lastDisplay(), nullptr);
    EXPECT_EQ(analyzer->lastDisplay()->comment, defaults.comment);
    EXPECT_FALSE(analyzer->running());
    // The last event of a failed run is the same as that of a successful one, so events alone do
    // not tell them apart.
    EXPECT_EQ(events.back(), (std::pair<bool, double>{false, 1.0}));

    // A handler that runs after the analyzer is gone does nothing.
    analyzer->startAnalysis("file:///d.flac", false, [](bool) {});
    // Moved out so that the request and its handlers outlive the analyzer, as they would in a run
    // still under way when it is destroyed.
    auto late = std::move(posted.back());
    analyzer.reset();
    late.onDone(true, r);
    // Two events from the first run and one from the failed one. The list is still alive here, so
    // an event sent by the late handler would be counted.
    EXPECT_EQ(events.size(), 3u);
}

}  // namespace TestFile_controller_analysis_HdAnalyzerTest
