// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/HlsReceiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "foundation/log/Log.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::Audio {

namespace {

std::string sectionKey(const std::string& uri, std::uint64_t offset, std::uint64_t length)
{
    return uri + "@" + std::to_string(offset) + "+" + std::to_string(length);
}

}  // namespace

HlsTiming HlsTiming::system()
{
    HlsTiming timing;
    timing.now = [] { return std::int64_t(std::time(nullptr)); };
    return timing;
}

HlsReceiver::HlsReceiver(const std::string& url, HlsFetchContext context, HlsTiming timing)
    : File::UrlReader(url), m_context(std::move(context)), m_timing(std::move(timing))
{
}

HlsReceiver::~HlsReceiver()
{
    stop();
}

bool HlsReceiver::begin(std::shared_ptr<HlsMediaPlaylist> media, std::shared_ptr<HlsMasterPlaylist> master,
                        const std::string& segmentMimeType, bool id3Prefixed)
{
    if (!media || media->segments.empty())
        return false;
    m_segmentMimeType = segmentMimeType;
    m_id3Prefixed = id3Prefixed;
    {
        std::lock_guard lock(m_mutex);
        m_media = media;
        m_master = std::move(master);
    }
    if (media->hasInitSection) {
        const HlsMediaSegment& section = media->initSection;
        m_sectionKey = sectionKey(section.uri, section.byteRangeOffset, section.byteRangeLength);
        return m_open(section);
    }
    if (media->startIndex < 0 || media->startIndex >= std::int64_t(media->segments.size()))
        return false;
    m_started = true;
    const HlsMediaSegment& first = media->segments[std::size_t(media->startIndex)];
    m_currentSequence = first.sequenceNumber;
    return m_open(first);
}

std::vector<std::string> HlsReceiver::segmentsOpened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

HlsReceiver::Download HlsReceiver::m_currentDownload() const
{
    std::lock_guard lock(m_mutex);
    return m_download;
}

std::shared_ptr<HlsMediaPlaylist> HlsReceiver::m_playlist() const
{
    std::lock_guard lock(m_mutex);
    return m_media;
}

bool HlsReceiver::m_open(const HlsMediaSegment& segment, bool again)
{
    if (!again) {
        m_segment = segment;
        m_refetches = 0;
    }
    // A segment the host failed to give once (a 404 of a server still writing it, a busy
    // edge) is asked again, as a broken-off transfer is, before the stream is given up.
    for (int tries = 0;; ++tries) {
        const Opened opened = m_tryOpen(segment);
        if (opened == Opened::open || opened == Opened::stopped)
            return opened == Opened::open;
        if (opened == Opened::damaged) {
            if (!m_stopped)
                m_brokenOff = true;
            return false;
        }
        if (tries >= File::HttpFileReader::kResumeTries) {
            logMessage("HlsReceiver error cannot download the segment " + Platform::redactedUrl(segment.uri) + " after " +
                           std::to_string(tries + 1) + " tries",
                       3);
            if (!m_stopped)
                m_brokenOff = true;
            return false;
        }
        const std::int64_t pause = File::HttpFileReader::kFirstResumePauseMs << tries;
        logMessage("HlsReceiver: the segment " + Platform::redactedUrl(segment.uri) + " could not be had; asking again in " +
                       std::to_string(pause) + " ms",
                   2);
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(pause), [&] { return m_stopped.load(); }))
            return false;
    }
}

HlsReceiver::Opened HlsReceiver::m_tryOpen(const HlsMediaSegment& segment)
{
    if (m_stopped)
        return Opened::stopped;
    Download download;
    download.reader = std::make_shared<File::HttpFileReader>(segment.uri, "", File::HttpFileReader::DefaultWindowSize);
    const auto offset = std::int64_t(std::min<std::uint64_t>(segment.byteRangeOffset, std::uint64_t(INT64_MAX / 2)));
    download.start = offset;
    if (segment.byteRangeLength > 0)
        download.end = offset + std::int64_t(std::min<std::uint64_t>(segment.byteRangeLength, std::uint64_t(INT64_MAX / 2)));
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return Opened::stopped;
        m_download = download;
        m_opened.push_back(segment.uri);
    }
    download.reader->setReadPosition(offset);
    if (!download.reader->startDownload(offset) || download.reader->failed())
        return m_stopped ? Opened::stopped : Opened::failed;
    // A segment whose tags cannot be passed over is as lost as one that cannot be fetched; a
    // damaged one is no better asked again.
    if (m_id3Prefixed && m_started && !m_skipId3())
        return m_stopped ? Opened::stopped : Opened::damaged;
    return Opened::open;
}

bool HlsReceiver::m_whole(const Download& download)
{
    if (!download.reader)
        return false;
    const std::int64_t reached = download.reader->readPosition();
    if (download.end >= 0)
        return reached >= download.end;
    const std::int64_t total = download.reader->totalLength();
    return reached > download.start && (total <= 0 || reached >= total);
}

bool HlsReceiver::m_refetch()
{
    const Download failed = m_currentDownload();
    const std::int64_t reached = failed.reader ? std::max(failed.reader->readPosition(), failed.start) : failed.start;
    const HlsMediaSegment segment = m_segment;
    const std::string how = reached == failed.start ? "came empty" : "came short or broke off";
    if (m_refetches >= File::HttpFileReader::kResumeTries) {
        logMessage("HlsReceiver error the segment " + Platform::redactedUrl(segment.uri) + " " + how + " after " +
                       std::to_string(m_refetches + 1) + " tries",
                   3);
        if (!m_stopped)
            m_brokenOff = true;
        return false;
    }
    const std::int64_t pause = File::HttpFileReader::kFirstResumePauseMs << m_refetches;
    ++m_refetches;
    logMessage("HlsReceiver: the segment " + Platform::redactedUrl(segment.uri) + " " + how + " at byte " +
                   std::to_string(reached - failed.start) + "; asking again in " + std::to_string(pause) + " ms",
               2);
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(pause), [&] { return m_stopped.load(); }))
            return false;
    }
    if (!m_open(segment, true))
        return false;
    if (reached > failed.start) {
        // Its tags were passed over, and its bytes up to there delivered, the first time.
        m_pending.clear();
        m_currentDownload().reader->setReadPosition(reached);
    }
    return true;
}

std::int64_t HlsReceiver::m_readSegment(std::uint8_t* buffer, std::size_t bytes)
{
    const Download download = m_currentDownload();
    if (!download.reader)
        return -1;
    std::size_t want = bytes;
    if (download.end >= 0)
        want = std::size_t(std::clamp<std::int64_t>(download.end - download.reader->readPosition(), 0, std::int64_t(bytes)));
    if (want == 0)
        return 0;
    return download.reader->read(buffer, std::int64_t(want));
}

bool HlsReceiver::m_skipId3()
{
    while (!m_stopped) {
        std::uint8_t header[10];
        std::size_t got = 0;
        while (got < sizeof header) {
            const std::int64_t n = m_readSegment(header + got, sizeof header - got);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        if (got < 10 || std::memcmp(header, "ID3", 3) != 0) {
            m_pending.insert(m_pending.end(), header, header + got);
            return true;
        }
        // Seven bits of each of the four size bytes, most significant first.
        const std::int64_t size = (std::int64_t(header[6] & 0x7F) << 21) | (std::int64_t(header[7] & 0x7F) << 14) |
                                  (std::int64_t(header[8] & 0x7F) << 7) | std::int64_t(header[9] & 0x7F);
        const Download download = m_currentDownload();
        const std::int64_t target = download.reader->readPosition() + size;
        const std::int64_t end = download.end >= 0 ? download.end : download.reader->totalLength();
        if (target > end) {
            logMessage("HlsReceiver error an ID3 tag reaches past the end of its segment", 3);
            return false;
        }
        download.reader->setReadPosition(target);
    }
    return false;
}

std::int64_t HlsReceiver::read(void* buffer, std::size_t bytes)
{
    if (m_stopped || !m_playlist() || !m_currentDownload().reader)
        return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t delivered = 0;
    auto deliverPending = [&] {
        const std::size_t n = std::min(m_pending.size(), bytes - delivered);
        if (n == 0)
            return;
        std::memcpy(out + delivered, m_pending.data(), n);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(n));
        delivered += n;
    };
    auto readCurrent = [&]() -> bool {
        deliverPending();
        while (delivered < bytes) {
            const std::int64_t n = m_readSegment(out + delivered, bytes - delivered);
            if (n > 0) {
                delivered += std::size_t(n);
                continue;
            }
            if (m_stopped)
                return false;
            if (n == 0 && m_whole(m_currentDownload()))
                break;
            // An empty segment, one short of its length or one that broke off is a failed
            // one: its sound would be lost unheard. It is asked for again.
            if (!m_refetch()) {
                if (!m_stopped)
                    m_brokenOff = true;
                stop();
                return false;
            }
        }
        return true;
    };
    bool ok = readCurrent();
    while (ok && delivered < bytes && !m_stopped) {
        if (!m_nextSegment()) {
            stop();
            break;
        }
        ok = readCurrent();
    }
    m_position += delivered;
    if (delivered == 0 && (!ok || m_stopped))
        return -1;
    return std::int64_t(delivered);
}

bool HlsReceiver::m_nextSegment()
{
    const std::shared_ptr<HlsMediaPlaylist> playlist = m_playlist();
    if (!playlist)
        return false;
    if (m_afterSection) {
        const HlsMediaSegment segment = *m_afterSection;
        m_afterSection.reset();
        return m_open(segment);
    }
    const HlsMediaSegment* next = nullptr;
    if (!m_started) {
        m_started = true;
        if (playlist->startIndex < 0 || playlist->startIndex >= std::int64_t(playlist->segments.size()))
            return false;
        next = &playlist->segments[std::size_t(playlist->startIndex)];
    } else {
        if (playlist->segments.empty() || m_currentSequence >= playlist->segments.back().sequenceNumber) {
            if (!playlist->isLive() || !m_awaitNewSegments(*playlist))
                return false;
        }
        ++m_currentSequence;
        for (const auto& segment : playlist->segments) {
            if (segment.sequenceNumber >= m_currentSequence) {
                next = &segment;
                break;
            }
        }
        if (!next)
            return false;
    }
    m_currentSequence = next->sequenceNumber;
    const HlsMediaSegment segment = *next;
    return m_openUnderItsSection(segment);
}

bool HlsReceiver::m_openUnderItsSection(const HlsMediaSegment& segment)
{
    if (segment.initUri.empty())
        return m_open(segment);
    const std::string key = sectionKey(segment.initUri, segment.initByteRangeOffset, segment.initByteRangeLength);
    if (key == m_sectionKey)
        return m_open(segment);
    m_sectionKey = key;
    HlsMediaSegment section;
    section.uri = segment.initUri;
    section.byteRangeLength = segment.initByteRangeLength;
    section.byteRangeOffset = segment.initByteRangeOffset;
    m_afterSection = segment;
    return m_open(section);
}

bool HlsReceiver::m_awaitNewSegments(HlsMediaPlaylist& playlist)
{
    auto hasNew = [&] {
        return !playlist.segments.empty() && playlist.segments.back().sequenceNumber > m_currentSequence;
    };
    const std::int64_t previousLoad = playlist.loadTime;
    const std::int64_t target = playlist.targetDuration;
    int result = HlsPlaylistLoader::reload(playlist, m_context);
    if (result == HlsParseUpdated && hasNew())
        return true;
    if (m_stopped)
        return false;
    m_sleepUntil(previousLoad + target / 2);
    result = HlsPlaylistLoader::reload(playlist, m_context);
    if (result == HlsParseUpdated && hasNew())
        return true;
    if (m_stopped)
        return false;
    m_sleepUntil(playlist.loadTime + 3 * target / 2);
    result = HlsPlaylistLoader::reload(playlist, m_context);
    return !m_stopped && result == HlsParseUpdated && hasNew();
}

void HlsReceiver::m_sleepUntil(std::int64_t until)
{
    const std::int64_t now = m_timing.now ? m_timing.now() : std::int64_t(std::time(nullptr));
    if (until <= now)
        return;
    if (m_timing.sleepUntil) {
        m_timing.sleepUntil(until);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_wake.wait_until(lock, std::chrono::system_clock::from_time_t(std::time_t(until)),
                      [&] { return m_stopped.load(); });
}

int HlsReceiver::seek(std::int64_t offset, Whence whence)
{
    return m_seekByReading(offset, whence, std::int64_t(m_position.load()));
}

void HlsReceiver::stop()
{
    Download download;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        download = m_download;
        m_download = Download();
        m_media.reset();
        m_master.reset();
    }
    m_wake.notify_all();
    if (download.reader)
        download.reader->reset();
}

}  // namespace Corvelane::Audio
