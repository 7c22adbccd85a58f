// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/analysis/HdAnalyzer.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdio>

namespace Corvelane::Audio {

namespace {

// Both marks are appended straight after a text. The check brings its own leading space, while the
// asterisk sits tight against the text and points the reader to the comment field.
const char* const kHdCheck = " \u2713";
const char* const kHdNote = "\u2217";

std::string hdText(const char* key) { return Util::localizedString(key); }

std::string hdHiRes(const std::string& argument)
{
    return fillHdAnalyzerFormat(hdText("AudioFileHdAnalyzerQualityHiRes"), argument);
}

std::string hdSemiHiRes(const std::string& argument)
{
    return fillHdAnalyzerFormat(hdText("AudioFileHdAnalyzerQualitySemiHiRes"), argument);
}

// Pairs the file's own bit depth with a rate given as text, for verdicts that name a fixed rate
// whatever the file's is: a 24-bit file at 192000 Hz with verdict 9 reads "24/88.2".
std::string hdBitsAnd(std::uint32_t bits, const char* rate) { return std::to_string(bits) + "/" + rate; }

// The verdict picks the text, and the file's own rate then decides between a check, a "+" and no
// mark. qualityConfirmed is true in exactly the cases that get the check. A verdict outside 0 to
// 13 leaves the text empty and unconfirmed.
void hdDetectedQuality(const HdAnalyzerResult& r, HdAnalyzerDisplay& d)
{
    const std::uint32_t bits = r.bitsPerSample;
    const std::uint32_t rate = r.bandwidth.sampleRate;
    // The top rate of the file's own family, used when the file is at neither 176400 nor 192000:
    // 352800 is 8 x 44100 and gives 176400, while 384000 leaves a remainder and gives 192000.
    const std::uint32_t family = rate % 44100 == 0 ? 176400 : 192000;
    static const char* const mp3Keys[] = {"AudioFileHdAnalyzerQualityLowRes",  "AudioFileHdAnalyzerQualityMp3_64",
                                          "AudioFileHdAnalyzerQualityMp3_96",  "AudioFileHdAnalyzerQualityMp3_128",
                                          "AudioFileHdAnalyzerQualityMp3_192", "AudioFileHdAnalyzerQualityMp3_256",
                                          "AudioFileHdAnalyzerQualityMp3_320"};
    const int quality = r.equivalentQuality;
    // This test also guards the index: mp3Keys has seven entries, 0 to 6.
    if (quality >= 0 && quality <= 6) {
        d.detectedQuality = hdText(mp3Keys[quality]);
        return;
    }
    const bool cdRate = rate == 44100 || rate == 48000;
    switch (quality) {
    case 7:  // cd
        // A CD verdict still counts as hi-res when 24 bits are carried at a CD rate: 24/44100
        // gives "24/44.1" with a check, 16/44100 the CD text with a check. At 96000 the same
        // verdict gives the bare CD text, unconfirmed.
        if (bits == 24 && cdRate) {
            d.detectedQuality = hdHiRes(formatBitsRate(24, rate)) + kHdCheck;
            d.qualityConfirmed = true;
        } else {
            d.detectedQuality = hdText("AudioFileHdAnalyzerQualityCd") + (cdRate ? kHdCheck : "");
            d.qualityConfirmed = cdRate;
        }
        return;
    case 8: d.detectedQuality = hdSemiHiRes(hdBitsAnd(bits, "88.2")); return;
    case 9:
        d.detectedQuality = hdHiRes(hdBitsAnd(bits, "88.2"));
        // The "+" tells that the file's rate lies above the one named; a file below it gets no
        // mark. Marks are added after the format is filled, so the 63-byte cut cannot remove them.
        if (rate > 88200) d.detectedQuality += "+";
        else if (rate == 88200) d.detectedQuality += kHdCheck;
        d.qualityConfirmed = rate == 88200;
        return;
    case 10: d.detectedQuality = hdSemiHiRes(hdBitsAnd(bits, "96")); return;
    case 11:
        d.detectedQuality = hdHiRes(hdBitsAnd(bits, "96"));
        if (rate > 96000) d.detectedQuality += "+";
        else if (rate == 96000) d.detectedQuality += kHdCheck;
        d.qualityConfirmed = rate == 96000;
        return;
    case 12:
    case 13: {
        // With 24 bits, 192000 gives "24/192", 352800 gives "24/176.4+", and 96000 gives "24/192"
        // with no mark. Verdict 12 gets no check even at an exact rate.
        const bool exact = rate == 176400 || rate == 192000;
        const std::string argument =
            exact ? formatBitsRate(bits, rate) : formatBitsRate(bits, family) + (rate > 192000 ? "+" : "");
        if (quality == 12) {
            d.detectedQuality = hdSemiHiRes(argument);
        } else {
            d.detectedQuality = hdHiRes(argument) + (exact ? kHdCheck : "");
            d.qualityConfirmed = exact;
        }
        return;
    }
    default: return;
    }
}

}  // namespace

std::string fillHdAnalyzerFormat(const std::string& format, const std::string& argument)
{
    std::string text = format;
    std::size_t at = std::string::npos;
    // npos is the largest size_t, so the minimum is the earliest placeholder, or npos when neither
    // occurs; the text then stays as it is and the argument is dropped. Both placeholders are two
    // bytes long, which the replace below relies on.
    for (const char* placeholder : {"%s", "%@"}) at = std::min(at, text.find(placeholder));
    if (at != std::string::npos) text.replace(at, 2, argument);
    if (text.size() > 63) {
        // text[cut] is the first byte to be dropped. If it continues a character, the cut moves
        // back to that character's lead byte and the whole character goes: one at bytes 62 to 64
        // leaves 62 bytes.
        std::size_t cut = 63;
        // Never inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

HdAnalyzerDisplay makeHdAnalyzerDisplay(const HdAnalyzerResult& r)
{
    HdAnalyzerDisplay d;
    d.expectedQuality = r.formatText;
    hdDetectedQuality(r, d);

    // Fewer significant bits than the file's width show as a plain number: effectiveBits 16 in a
    // 24-bit file gives "16bit". When the resolution is not ok although the two widths are equal,
    // no number would explain it, so a fixed text stands in.
    if (r.bitResolutionOk)
        d.computedBitdepth = std::to_string(r.effectiveBits) + "bit" + kHdCheck;
    else if (r.effectiveBits != r.bitsPerSample)
        d.computedBitdepth = std::to_string(r.effectiveBits) + "bit";
    else
        d.computedBitdepth = "Coding issue";

    const auto& bw = r.bandwidth;
    d.bandwidth.asExpected = bw.isOk;
    d.bandwidth.computedBandwidth = bw.bandwidthHz;
    d.bandwidth.bandwidthIssue = bw.issue;
    d.bandwidth.fileSampleRate = bw.sampleRate;
    d.bandwidth.plotSampleRate = bw.analysisSampleRate;
    d.bandwidth.frequencyResponse = bw.spectrum;
    d.bandwidthInfo = std::to_string(bw.bandwidthHz) + "Hz";
    if (bw.issue == 1) d.comment = hdText("AudioFileHdAnalyzerBwLossy");
    else if (bw.issue == 2) d.comment = hdText("AudioFileHdAnalyzerBwUpsampled");
    else if (bw.issue == 3) d.comment = hdText("AudioFileHdAnalyzerBwSemiHires");
    if (bw.issue == 0) {
        // A file above the analysis rate was judged on a converted stream, so its bandwidth gets
        // "+" instead of a check: 88200 Hz found in a 352800 Hz file analysed at 176400 reads
        // "88200Hz+".
        if (bw.sampleRate > bw.analysisSampleRate) d.bandwidthInfo += "+";
        else if (bw.isOk) d.bandwidthInfo += kHdCheck;
    }
    if (!d.comment.empty()) d.bandwidthInfo += kHdNote;
    // There is one comment field, so a bandwidth issue takes precedence and the notes on high
    // rates apply only when it left the field empty. These notes qualify the quality verdict too,
    // hence the asterisk on both texts.
    if (d.comment.empty()) {
        if (bw.sampleRate > 192000) {
            d.detectedQuality += kHdNote;
            d.bandwidthInfo += kHdNote;
            d.comment = hdText("AudioFileHdAnalyzerAbove192");
        } else if (r.mqaState != 0 && bw.sampleRate > 96000) {
            d.detectedQuality += kHdNote;
            d.bandwidthInfo += kHdNote;
            d.comment = hdText("AudioFileHdAnalyzerMqaAbove96");
        }
    }

    switch (r.channelIssue) {
    case 0:
        d.channelIssues = r.channelCount <= 2 ? hdText("TransportChannelsStereo") + kHdCheck
                                              : hdText("AudioFileHdAnalyzerMchNotHandled");
        break;
    case 1: d.channelIssues = hdText("AudioFileHdAnalyzerChannelsMono"); break;
    case 2: d.channelIssues = hdText("AudioFileHdAnalyzerChannelsMuted"); break;
    case 3: d.channelIssues = hdText("AudioFileHdAnalyzerChannelsPhase"); break;
    default: break;
    }
    d.dcIssues = r.dcIssueCount;
    return d;
}

std::shared_ptr<HdAnalyzer> HdAnalyzer::create(std::function<void(bool, double)> remoteProgress, Runner runner)
{
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr before startAnalysis, whose callbacks depend on weak_from_this.
    auto analyzer = std::shared_ptr<HdAnalyzer>(new HdAnalyzer());
    analyzer->m_remoteProgress = std::move(remoteProgress);
    analyzer->m_runner = runner ? std::move(runner) : Runner([](HdAnalysisRequest request) {
        Dispatch::runAsync([request = std::move(request)]() mutable { analyzeFileQuality(std::move(request)); });
    });
    return analyzer;
}

void HdAnalyzer::startAnalysis(const std::string& location, bool mqa, const std::function<void(bool)>& completion)
{
    // One run at a time: a start while one is in work leaves it running, and its result
    // will be the one shown.
    if (m_stop) {
        if (completion) completion(false);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_display.reset();
        m_remoteResult.reset();
        m_running = true;
        m_progress = 0;
    }
    m_started = true;
    // A non-null m_stop is also the mark of a run in work, until m_onDone resets it. It is set
    // before the runner is called: a runner that finished inside the call would otherwise have its
    // reset overwritten, and every later start would be refused.
    m_stop = std::make_shared<xplatform::Semaphore>();
    // The callbacks hold the analyzer weakly, so a run does not keep it alive, and results that
    // arrive after its destruction are dropped.
    const std::weak_ptr<HdAnalyzer> weak = weak_from_this();
    HdAnalysisRequest request;
    request.location = location;
    request.probeMqa = mqa;
    request.stop = m_stop;
    request.onProgress = [weak](double fraction) {
        if (const auto self = weak.lock()) self->m_onProgress(fraction);
    };
    request.onDone = [weak](bool ok, HdAnalyzerResult result) {
        if (const auto self = weak.lock()) self->m_onDone(ok, std::move(result));
    };
    m_runner(std::move(request));
    if (completion) completion(true);
}

void HdAnalyzer::stopAndClear()
{
    // m_stop is opened but kept: the run still has to deliver its onDone, and until then
    // startAnalysis answers false and running() stays true.
    if (m_stop) m_stop->open();
    m_started = false;
    std::lock_guard lock(m_mutex);
    m_display.reset();
    m_remoteResult.reset();
}

void HdAnalyzer::m_onProgress(double fraction)
{
    {
        std::lock_guard lock(m_mutex);
        m_progress = fraction;
    }
    // Called with the mutex released, because a listener may read progress() or running(), which
    // take the same non-recursive mutex.
    if (onProgressShown) onProgressShown(fraction);
    if (m_remoteProgress) m_remoteProgress(true, fraction);
}

void HdAnalyzer::m_onDone(bool ok, HdAnalyzerResult result)
{
    // Built before locking, so readers on other threads do not wait for the text lookups.
    auto display = std::make_shared<const HdAnalyzerDisplay>(makeHdAnalyzerDisplay(result));
    {
        std::lock_guard lock(m_mutex);
        // A failed run still leaves a result: the remote app, like the window, finds the
        // display built from the result's defaults rather than waiting for one for ever.
        m_display = display;
        auto remote = std::make_shared<Remote::SignalAuditResult>();
        remote->expectedQuality = display->expectedQuality;
        remote->detectedQuality = display->detectedQuality;
        remote->qualityConfirmed = display->qualityConfirmed;
        remote->computedBitDepth = display->computedBitdepth;
        remote->bandwidthAsExpected = display->bandwidth.asExpected;
        remote->computedBandwidth = display->bandwidth.computedBandwidth;
        remote->fileSampleRate = display->bandwidth.fileSampleRate;
        remote->plotSampleRate = display->bandwidth.plotSampleRate;
        for (const auto& point : display->bandwidth.frequencyResponse)
            remote->spectrum.emplace_back(point.frequencyHz, point.levelDb);
        remote->bandwidthInfo = display->bandwidthInfo;
        remote->dcIssues = std::int32_t(display->dcIssues);
        remote->channelIssues = display->channelIssues;
        remote->comment = display->comment;
        m_remoteResult = std::move(remote);
        // Cleared under the same lock that stores the result, so a client that sees running() turn
        // false finds the verdict already in place.
        m_running = false;
        m_progress = 1.0;
    }
    // Reset before the listeners are called, so that onDisplay may start the next run. The local
    // `display` keeps the object alive even if that start clears m_display.
    m_stop.reset();
    if (onDisplay) onDisplay(ok, *display);
    if (m_remoteProgress) m_remoteProgress(false, 1.0);
}

std::shared_ptr<const HdAnalyzerDisplay> HdAnalyzer::lastDisplay() const
{
    // The lock covers just the copy of the pointer. The display is const, and the reader's own
    // reference keeps it valid after a clear or a new run.
    std::lock_guard lock(m_mutex);
    return m_display;
}

std::shared_ptr<const Remote::SignalAuditResult> HdAnalyzer::result() const
{
    std::lock_guard lock(m_mutex);
    return m_remoteResult;
}

bool HdAnalyzer::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

double HdAnalyzer::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

}  // namespace Corvelane::Audio
