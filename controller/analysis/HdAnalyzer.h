// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file-quality analysis of the playing track: the runner that decodes a file and feeds
// the analysis library block by block, the display texts made from its verdict, and the
// analyzer the playback controller keeps, which starts one run at a time, keeps the last
// display for remote clients and reports progress to them.

#include "remote/routes/RemotePlayer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Audio {

// The verdict as the application keeps it.
struct HdAnalyzerResult {
    std::string formatText;
    std::int32_t mqaState = 0;
    std::int32_t announcedQuality = 7;   // qualityType, cd
    std::int32_t equivalentQuality = 7;  // qualityType, cd
    bool bitResolutionOk = false;
    std::uint32_t effectiveBits = 16;
    std::uint32_t bitsPerSample = 16;
    struct BandwidthState {
        bool isOk = false;
        std::int32_t bandwidthHz = 0;
        std::int32_t issue = 0;  // bandwidthIssue
        std::uint32_t sampleRate = 44100;
        std::uint32_t analysisSampleRate = 44100;
        struct SpectrumValue {
            float frequencyHz = 0;
            float levelDb = 0;
        };
        std::vector<SpectrumValue> spectrum;
    } bandwidth;
    std::uint32_t dcIssueCount = 0;
    std::int32_t channelIssue = 0;  // channelIssue
    std::uint32_t channelCount = 2;
    float loudnessLufs = 0;
};

// One run: the callbacks are called on the main thread, onDone exactly once.
struct HdAnalysisRequest {
    std::string location;
    bool probeMqa = false;
    std::shared_ptr<xplatform::Semaphore> stop;
    bool* stoppedFlag = nullptr;
    std::function<void(double)> onProgress;
    std::function<void(bool, HdAnalyzerResult)> onDone;
};

// Frames per block of the runner.
inline constexpr std::int64_t HdAnalysisBlockFrames = 131072;

// The runner's body: decodes the first 95 % of the file (at most 192 kHz), analyses it and
// reports progress after every block and the verdict once; every failure, a stop and an
// exception of the library end in onDone(false, default result). Runs to its end on the
// calling thread (a pool thread).
void analyzeFileQuality(HdAnalysisRequest request);

// "24/96", "16/44.1".
std::string formatBitsRate(std::uint32_t bits, std::uint32_t rate);

// The texts shown for one result; shared read-only once made.
struct HdAnalyzerDisplay {
    std::string expectedQuality;
    std::string detectedQuality;
    bool qualityConfirmed = false;
    std::string computedBitdepth;
    struct Bandwidth {
        bool asExpected = false;
        std::int32_t computedBandwidth = 0;
        std::int32_t bandwidthIssue = 0;
        std::uint32_t fileSampleRate = 44100;
        std::uint32_t plotSampleRate = 44100;
        std::vector<HdAnalyzerResult::BandwidthState::SpectrumValue> frequencyResponse;
    } bandwidth;
    std::string bandwidthInfo;
    std::uint32_t dcIssues = 0;
    std::string channelIssues;
    std::string comment;
};

// The display of a result. Any thread (reads localized texts).
HdAnalyzerDisplay makeHdAnalyzerDisplay(const HdAnalyzerResult& result);
// A localized text used as a format: its first "%s" or "%@" replaced by `argument` (no
// other specifier is interpreted), cut to at most 63 bytes on a character boundary.
std::string fillHdAnalyzerFormat(const std::string& format, const std::string& argument);

// The analyzer of the playing track. Main thread, except the SignalAudit reads (any thread).
class HdAnalyzer final : public Remote::SignalAudit, public std::enable_shared_from_this<HdAnalyzer> {
public:
    // `remoteProgress` (computing, fraction 0..1) sends the signal-audit event; may be empty.
    // `runner` runs a request off the main thread; the default posts analyzeFileQuality to
    // the pool.
    using Runner = std::function<void(HdAnalysisRequest)>;
    static std::shared_ptr<HdAnalyzer> create(std::function<void(bool, double)> remoteProgress, Runner runner = {});

    // Starts the analysis of `location`; completion(false) and nothing else while a run is
    // in work, else completion(true).
    void startAnalysis(const std::string& location, bool mqa, const std::function<void(bool)>& completion);
    // Stops a run in work (it ends within one block) and forgets the last display.
    void stopAndClear();
    bool started() const { return m_started; }
    std::shared_ptr<const HdAnalyzerDisplay> lastDisplay() const;
    // A view that wants the display of every finished run (ok, display). Main thread.
    std::function<void(bool, const HdAnalyzerDisplay&)> onDisplay;
    // A view that shows how far the run in work is (fraction 0..1). Main thread.
    std::function<void(double)> onProgressShown;

    // Remote::SignalAudit: the last verdict (the defaults' after a failed run), whether a run
    // is in work, the fraction done.
    std::shared_ptr<const Remote::SignalAuditResult> result() const override;
    bool running() const override;
    double progress() const override;

private:
    HdAnalyzer() = default;
    void m_onProgress(double fraction);
    void m_onDone(bool ok, HdAnalyzerResult result);

    std::function<void(bool, double)> m_remoteProgress;
    Runner m_runner;
    std::shared_ptr<xplatform::Semaphore> m_stop;
    bool m_started = false;
    mutable std::mutex m_mutex;
    std::shared_ptr<const HdAnalyzerDisplay> m_display;            // under m_mutex
    std::shared_ptr<const Remote::SignalAuditResult> m_remoteResult;  // under m_mutex
    bool m_running = false;                                         // under m_mutex
    double m_progress = 0;                                          // under m_mutex
};

}  // namespace Corvelane::Audio
