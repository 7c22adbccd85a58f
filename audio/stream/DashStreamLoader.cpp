// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/DashStreamLoader.h"

#include <cctype>
#include <ctime>
#include <limits>

#include "audio/source/LocationText.h"
#include "audio/source/SegmentDecoder.h"
#include "audio/stream/ReplayStream.h"
#include "audio/stream/UrlResolution.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

// The leading decimal digits of a text ("44.1k" gives 44); false without any.
bool leadingUnsigned(const std::string& text, std::uint32_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    std::uint64_t n = 0;
    const std::size_t first = at;
    // The check on n ends the loop at the first value past 32 bits, so the 64-bit sum cannot
    // overflow however long the text is. "4294967296" stops there and is refused below, with value
    // left as it was.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && n <= UINT32_MAX)
        n = n * 10 + std::uint64_t(text[at++] - '0');
    if (at == first || n > UINT32_MAX)
        return false;
    value = std::uint32_t(n);
    return true;
}

}  // namespace

bool isDashMimeType(const std::string& mimeType)
{
    return mimeType == "application/dash+xml";
}

bool chooseDashRepresentation(const DashPeriod& period, const DashAdaptationSet*& set, const DashRepresentation*& rep,
                              std::string& mimeType)
{
    set = nullptr;
    rep = nullptr;
    for (const auto& candidateSet : period.adaptationSets) {
        for (const auto& candidate : candidateSet.representations) {
            // Only a higher bandwidth replaces the choice, so the first of equals wins: of 64000,
            // 128000 and 128000 the second is taken.
            if (rep && candidate.bandwidth <= rep->bandwidth)
                continue;
            if (candidateSet.mimeType.rfind("audio/", 0) != 0 && candidate.mimeType.rfind("audio/", 0) != 0)
                continue;
            // Both pointers lead into the period's own vectors, so they hold only as long as the
            // manifest lives unchanged.
            set = &candidateSet;
            rep = &candidate;
            mimeType = candidateSet.mimeType.empty() ? candidate.mimeType : candidateSet.mimeType;
        }
    }
    return rep != nullptr;
}

DashStreamLoader::DashStreamLoader(const std::string& location, std::int32_t maxChannels, const std::string& postData)
    : SegmentedStreamSource(location, maxChannels, postData, "DASH")
{
}

DashStreamLoader::~DashStreamLoader()
{
    if (needsRelease)
        release();
    // The decoder reads from the segments, so it goes first. The stop is explicit because the
    // segment stream is shared, and dropping this pointer need not destroy it.
    m_decoder.reset();
    if (m_segments)
        m_segments->stop();
    m_segments.reset();
}

bool DashStreamLoader::m_fail()
{
    // Most failures in open come before the segment stream exists, hence the check. The result is
    // false in every case, so open can return this call directly.
    if (m_segments)
        m_segments->stop();
    m_segments.reset();
    m_decoder.reset();
    return false;
}

bool DashStreamLoader::open(const std::string& address)
{
    const std::string shown = loggedAddress(address);
    const FetchedDocument document = fetchDocument(address, [this] { return abortRequested.load(); });
    auto manifest = std::make_shared<DashManifest>();
    std::string error = document.error;
    // Parsing is tried only after a successful fetch, so error holds either the fetch's message or
    // the parser's.
    if (!document.ok || !parseDashManifest(document.body, *manifest, error)) {
        logMessage("AudioStreamDashLoader error opening and parsing MPD file at " + shown + ": " + error, 3);
        return m_fail();
    }
    // Relative segment addresses are resolved against this location, so it has to be set before
    // the representation stream is made.
    manifest->location = document.url.empty() ? address : document.url;
    manifest->fetchTime = double(std::time(nullptr));
    m_manifest = manifest;
    if (manifest->periods.empty()) {
        logMessage("AudioStreamDashLoader error no period found in MPD file at " + shown, 3);
        return m_fail();
    }
    const DashPeriod& period = manifest->periods.front();
    if (period.adaptationSets.empty()) {
        logMessage("AudioStreamDashLoader error no adaptation set in the first period of MPD file at " + shown, 3);
        return m_fail();
    }
    const DashAdaptationSet* set = nullptr;
    const DashRepresentation* rep = nullptr;
    std::string mimeType;
    if (!chooseDashRepresentation(period, set, rep, mimeType)) {
        logMessage("AudioStreamDashLoader error no audio representation in MPD file at " + shown, 3);
        return m_fail();
    }
    std::uint32_t rate = 0, count = 0;
    const std::string& rateText = rep->audioSamplingRate.empty() ? set->audioSamplingRate : rep->audioSamplingRate;
    const auto& channelsText = rep->channelConfiguration ? rep->channelConfiguration : set->channelConfiguration;
    // Rate and channel count are taken together or not at all: "48000" with "2" gives 48000 Hz and
    // two channels, while "48000" without a channel configuration falls to 44100 and leaves
    // channels untouched.
    if (leadingUnsigned(rateText, rate) && channelsText && leadingUnsigned(*channelsText, count)) {
        sampleRate = nativeSampleRate = rate;
        channels = count;
    } else {
        sampleRate = 44100;
    }
    // The integer division drops the remainder, so 128500 becomes 128.
    bitRate = rep->bandwidth / 1000;

    std::shared_ptr<RepresentationStream> stream;
    // The constructors throw when the manifest lacks what their addressing needs; an undefined
    // addressing gives an empty pointer instead, which is handled after the catch.
    try {
        stream = makeRepresentationStream(manifest, period, *set, *rep);
    } catch (const std::exception& failure) {
        logMessage(std::string("AudioStreamDashLoader error ") + failure.what() + " in MPD file at " + shown, 3);
        return m_fail();
    }
    if (!stream) {
        logMessage("AudioStreamDashLoader error no segment addressing for the representation in MPD file at " + shown, 3);
        return m_fail();
    }
    const bool live = manifest->type == "dynamic";
    m_segments = std::make_shared<DashSegmentStream>(address, stream, live, mimeType);
    if (live) {
        const double now = double(std::time(nullptr));
        // Playback begins two segments behind the one being made, but not before the oldest
        // available: with 100 and 120 it starts at 118, with 119 and 120 at 119. The first number
        // is never negative, so neither is the maximum, and the cast keeps its value. It is set
        // before start because the download thread reads it without a lock.
        m_segments->startNumber =
            std::uint64_t(std::max<std::int64_t>(stream->firstSegmentNumber(now), stream->currentSegmentNumber(now) - 2));
    }
    // The download has to run before anything reads from the stream, because a read blocks until a
    // segment, the end or a stop arrives.
    if (!m_segments->start())
        return m_fail();
    m_decoder = createSegmentDecoder(std::make_shared<ReplayStream>(m_segments), address, m_maxChannels, device,
                                     mimeType);
    if (!m_decoder) {
        logMessage("AudioStreamDashLoader error no audio decoder found for mime type " + mimeType, 3);
        return m_fail();
    }
    m_adoptDecoder(m_decoder);
    return true;
}

bool DashStreamLoader::m_streamBroken() const
{
    // The copied pointer keeps the segment stream alive for the length of the call, even if
    // m_segments is reset meanwhile.
    const auto segments = m_segments;
    return segments && segments->brokenOff();
}

void DashStreamLoader::interruptRead()
{
    // The stop is final for this segment stream: a blocked read wakes, and later reads give -1
    // even with segments queued. The call also joins the download thread, so it can last until a
    // running fetch gives up.
    if (m_segments)
        m_segments->stop();
}

}  // namespace Corvelane::Audio
