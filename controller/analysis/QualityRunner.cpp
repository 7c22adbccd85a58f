// SPDX-License-Identifier: GPL-3.0-or-later
// The runner of the file-quality analysis: an offline source decodes integer frames at the
// analysis rate, and one VeriloxQuali object judges them.

#include "controller/analysis/HdAnalyzer.h"

#include "analysis/src/veriloxquali/VeriloxQuali.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "foundation/dispatch/Semaphore.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdio>
#include <cstdlib>

namespace Corvelane::Audio {

namespace {

struct QualityBlockBuffer {
    std::int32_t* data = nullptr;
    ~QualityBlockBuffer() { std::free(data); }
};

void postQualityDone(const HdAnalysisRequest& request, bool ok, HdAnalyzerResult result)
{
    Dispatch::runOnMain([done = request.onDone, ok, result = std::move(result)]() mutable { done(ok, std::move(result)); });
}

std::string qualityFormatText(std::uint32_t bits, std::uint32_t rate, const std::string& formatName, std::int32_t mqa)
{
    std::string text;
    if (bits == 1)
        text = "DSD" + std::to_string(rate / 44100);
    else
        text = formatBitsRate(bits, rate);
    text += formatName == "Apple Lossless" ? " (ALAC" : " (" + formatName;
    if (mqa == 1 || mqa == 2) text += " MQA";
    return text + ")";
}

// The whole run but the final post; false for every failure.
bool runQualityAnalysis(const HdAnalysisRequest& request, HdAnalyzerResult& out)
{
    auto device = AudioDeviceDescription::makeOffline();
    device.name = "AudioAnalyzer";
    // The converter the analysis is judged through, whatever the user chose for playback:
    // linear phase, 99.5 % bandwidth, 218 dB stop band.
    device.settings.processing.srcModel = SrcModel::r8brain;
    device.settings.processing.r8brain = {99.5, 218.0, true};
    device.sampleRates = {176400};
    auto source = AudioFileLoader::create(request.location, 2, device, "", "");
    if (!source) return false;
    struct ReleaseQualitySource {
        AudioFileLoader& source;
        ~ReleaseQualitySource() { source.release(); }
    } release{*source};

    if (request.probeMqa) source->setupMqa(true);
    const bool mqaFullRate = source->mqaKind != 0 && source->mqaMasterRate > 48000;
    if (!mqaFullRate) source->outputRate = source->sampleRate;
    if (!source->prepareConversion()) return false;
    const bool dsd = source->bitsPerSample == 1;
    if (!dsd && source->outputRate > 192000) source->outputRate = source->outputRate % 44100 == 0 ? 176400 : 192000;
    source->converterKind = std::int32_t(SrcModel::r8brain);
    if (source->prepareProcessing(nullptr, false) != 0) return false;

    const std::uint32_t channels = source->decodedChannels;
    const std::uint32_t outputRate = source->outputRate;
    const std::uint32_t readRate = source->sampleRate;
    if (channels == 0 || outputRate == 0 || readRate == 0) return false;
    // The integer read gives 24 significant bits at the file's own rate and the output
    // width after a rate conversion: a "32-bit" stream is judged at the bits it carries.
    const bool converted = source->processingRate != outputRate && source->rateConversion && source->chain;
    const std::uint32_t width = converted ? std::max((source->outputBits + 7) & ~7u, 8u) : 24u;
    const std::uint32_t bits = std::min(dsd ? 24u : source->bitsPerSample, width);
    const std::uint32_t shift = width >= 32 ? 0 : 32 - width;

    const std::int64_t total = std::max<std::int64_t>(source->totalFrames, 0);
    const std::int64_t frames = (total * 95 / 100) * std::int64_t(outputRate) / std::int64_t(readRate);
    if (frames <= 0) return false;

    QualityBlockBuffer buffer;
    if (posix_memalign(reinterpret_cast<void**>(&buffer.data), 4096,
                       std::size_t(channels) * HdAnalysisBlockFrames * sizeof(std::int32_t)) != 0)
        return false;
    auto quali = VeriloxQuali::create(channels, outputRate, bits, std::uint64_t(frames));
    if (!quali) return false;
    quali->enableBitResolution(true);
    quali->enableChannel(true);
    quali->enableDcDetection(true);
    quali->setDcStartSilenceMinLengthMs(4000);
    quali->setDcEndSilenceMinLengthMs(4000);
    quali->enableBandwidth(true);
    quali->enableLoudness(true);

    int status = 0;
    std::int64_t done = 0;
    // The first read is not limited to the frames to analyse: a short file is taken whole.
    std::int64_t n = source->readIntegerFrames(buffer.data, HdAnalysisBlockFrames, &status);
    // The integer read reports only errors; its end shows as a short or empty read.
    while (status >= 0 && n > 0) {
        const std::size_t count = std::size_t(n) * channels;
        for (std::size_t i = 0; i < count; ++i)
            buffer.data[i] = std::int32_t(std::uint32_t(buffer.data[i]) << shift);
        if (quali->process(buffer.data, std::int32_t(n)) != 0) return false;
        done += n;
        Dispatch::runOnMain([progress = request.onProgress, fraction = double(done) / double(frames)] { progress(fraction); });
        // A rate converter holds back its delay (thousands of frames at 218 dB), and a small
        // request can give nothing: through one, whole blocks are read and cut at N.
        const std::int64_t left = frames - done;
        const std::int64_t wanted = left <= 0 ? 0 : converted ? HdAnalysisBlockFrames : std::min(left, HdAnalysisBlockFrames);
        n = wanted > 0 ? source->readIntegerFrames(buffer.data, wanted, &status) : 0;
        if (converted) n = std::min(n, std::max<std::int64_t>(left, 0));
        if (request.stop && request.stop->wait(0)) {
            if (request.stoppedFlag) *request.stoppedFlag = true;
            return false;
        }
        if (done >= frames) break;
    }
    if (status < 0) return false;

    const std::string formatName = source->formatName();
    const std::int32_t mqaState = std::int32_t(source->mqaKind);
    const std::uint32_t shownBits = mqaState != 0 ? source->mqaBits : source->bitsPerSample;
    // A DSD source reads at the PCM rate it converts to; the file's own rate is the DSD rate.
    const std::uint32_t storedRate = dsd && source->nativeSampleRate != 0 ? source->nativeSampleRate : source->sampleRate;
    const std::uint32_t shownRate = mqaState != 0 ? source->mqaMasterRate : storedRate;
    const std::uint32_t fileChannels = source->channels;
    const qualiResults* record = quali->check();
    if (!record) return false;

    HdAnalyzerResult result;
    result.formatText = qualityFormatText(shownBits, shownRate, formatName, mqaState);
    result.mqaState = mqaState;
    result.announcedQuality = record->announcedQuality;
    result.equivalentQuality = record->equivalentQuality;
    result.bitsPerSample = bits;
    result.bitResolutionOk = record->bitResolutionIsOk;
    if (record->bitResolutionIsOk) {
        result.effectiveBits = bits;
    } else {
        std::uint32_t lowest = 8;
        for (std::uint32_t k = 0; k < 8; ++k)
            if (record->usedBits & (1u << k)) {
                lowest = k;
                break;
            }
        result.effectiveBits = bits - lowest;
    }
    result.bandwidth.isOk = record->bandwidthIsOk;
    result.bandwidth.sampleRate = shownRate;
    result.bandwidth.analysisSampleRate = outputRate;
    result.bandwidth.bandwidthHz = record->detectedBandwidth > 0 ? record->detectedBandwidth : std::int32_t(outputRate / 2);
    result.bandwidth.issue = record->bwIssue;
    result.bandwidth.spectrum.reserve(VXQ_SPECTRUM_BINS);
    for (int i = 0; i < VXQ_SPECTRUM_BINS; ++i)
        result.bandwidth.spectrum.push_back({record->spectrumFrequencies[i], record->spectrumDb[i]});
    result.dcIssueCount = record->dcIsOk ? 0u : std::uint32_t(std::max(record->dcNbIssues, 0));
    result.channelIssue = record->channelIsOk ? 0 : record->chIssue;
    result.channelCount = fileChannels;
    result.loudnessLufs = record->lufs;
    out = std::move(result);
    return true;
}

}  // namespace

std::string formatBitsRate(std::uint32_t bits, std::uint32_t rate)
{
    char text[32];
    if (rate % 1000 != 0)
        std::snprintf(text, sizeof text, "%u/%.1f", bits, double(rate) * 0.001);
    else
        std::snprintf(text, sizeof text, "%u/%u", bits, rate / 1000);
    return text;
}

void analyzeFileQuality(HdAnalysisRequest request)
{
    HdAnalyzerResult result;
    bool ok = false;
    // The library throws for a description it refuses and when memory runs out; whatever
    // fails, the caller waits for its one completion.
    try {
        ok = runQualityAnalysis(request, result);
    } catch (...) {
        ok = false;
    }
    postQualityDone(request, ok, ok ? std::move(result) : HdAnalyzerResult{});
}

}  // namespace Corvelane::Audio
