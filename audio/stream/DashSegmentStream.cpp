// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/DashSegmentStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "foundation/log/Log.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::Audio {

namespace {

// A whole segment (a single-file Representation is one) is held in memory at most this large.
constexpr std::size_t MaxSegmentBytes = 256u << 20;

}  // namespace

DashSegmentStream::DashSegmentStream(const std::string& manifestUrl, std::shared_ptr<RepresentationStream> stream,
                                     bool live, std::string mimeType)
    : File::UrlReader(manifestUrl), m_stream(std::move(stream)), m_live(live), m_mimeType(std::move(mimeType))
{
    now = [] { return double(std::time(nullptr)); };
    fetch = [](const DashSegmentRef& segment, const std::function<bool()>& stopped) {
        DocumentLimits limits;
        limits.maxBytes = MaxSegmentBytes;
        limits.total = std::chrono::milliseconds(0);
        limits.range = segment.range;
        return fetchDocument(segment.url, stopped, limits);
    };
}

DashSegmentStream::~DashSegmentStream()
{
    // The download thread works on this object's members, and a joinable std::thread may not be
    // destroyed, so the download has to end before the members go.
    stop();
}

bool DashSegmentStream::start()
{
    std::lock_guard lock(m_mutex);
    // A download that ended by itself leaves m_thread joinable until stop takes the handle, so it
    // is not started again here.
    if (m_running || m_thread.joinable() || !m_stream)
        return false;
    m_running = true;
    m_thread = std::thread([this] { m_run(); });
    return true;
}

void DashSegmentStream::stop()
{
    // The handle is moved out under the lock, so of two concurrent stops only one joins. The join
    // itself runs unlocked, because the download thread needs m_mutex to notice the stop and to
    // finish.
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_running = false;
        thread = std::move(m_thread);
    }
    m_changed.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

std::vector<std::string> DashSegmentStream::requested() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

bool DashSegmentStream::m_fetch(const DashSegmentRef& segment, std::string& bytes)
{
    // Takes m_mutex itself, and that mutex is not recursive, so it must not be called with the
    // lock held.
    const auto stopped = [this] {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    };
    for (int attempt = 0; attempt < 2 && !stopped(); ++attempt) {
        {
            std::lock_guard lock(m_mutex);
            // Entered before each try, so a segment that needs its second try is listed twice. A
            // range follows the address after a space.
            m_requested.push_back(segment.url + (segment.range.empty() ? "" : " " + segment.range));
        }
        FetchedDocument document = fetch(segment, stopped);
        if (document.ok) {
            bytes = std::move(document.body);
            return true;
        }
        if (!stopped())
            logMessage("AudioStreamDashLoader error fetching the segment " + Platform::redactedUrl(segment.url) + ": " +
                           document.error, 3);
    }
    return false;
}

bool DashSegmentStream::brokenOff() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

void DashSegmentStream::m_finish(bool failed)
{
    {
        std::lock_guard lock(m_mutex);
        // Segments still queued stay readable after this, since read empties the queue before it
        // reports the end.
        m_ended = true;
        // A fetch that a stop cut short is no failure of the stream.
        m_failed = m_failed || (failed && !m_stopped);
        m_running = false;
    }
    m_changed.notify_all();
}

void DashSegmentStream::m_run()
{
    if (const auto init = m_stream->initializationSegment()) {
        std::string bytes;
        if (!m_fetch(*init, bytes))
            return m_finish(true);
        std::lock_guard lock(m_mutex);
        // There is no wait for room because this is the first entry. Until it is read it takes one
        // of the MaxQueued places, leaving two for media segments.
        m_queue.push_back(std::move(bytes));
        m_changed.notify_all();
    }
    const std::uint64_t count = m_stream->size();
    for (std::uint64_t n = startNumber; m_live || n < count; ++n) {
        if (m_live) {
            // The next segment exists once the live edge has passed it.
            std::unique_lock lock(m_mutex);
            // With n at 12 and the newest segment at 10, this sleeps in steps of up to 500 ms
            // until the number reaches 12; a stop ends the sleep early. The clock is called with
            // m_mutex held, so a replacement must not use a method that locks it.
            while (!m_stopped && std::int64_t(n) > m_stream->lastSegmentNumber(now()))
                m_changed.wait_for(lock, std::chrono::milliseconds(500));
            if (m_stopped)
                break;
        }
        const auto segment = m_stream->mediaSegment(n);
        // No address for n counts as a normal end, so read gives 0 rather than -1 once the queue
        // is empty.
        if (!segment)
            break;
        std::string bytes;
        if (!m_fetch(*segment, bytes))
            return m_finish(true);
        std::unique_lock lock(m_mutex);
        // The wait comes after the fetch, so one more segment can be held in bytes besides the
        // three queued.
        m_changed.wait(lock, [&] { return m_stopped || m_queue.size() < MaxQueued; });
        if (m_stopped)
            break;
        m_queue.push_back(std::move(bytes));
        m_changed.notify_all();
    }
    m_finish(false);
}

std::int64_t DashSegmentStream::read(void* buffer, std::size_t bytes)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t delivered = 0;
    std::unique_lock lock(m_mutex);
    // A request is filled across segment borders. For 10 bytes, with 4 left in the oldest segment
    // and 8 in the next, it copies 4, then 6, and leaves m_frontRead at 6.
    while (delivered < bytes) {
        m_changed.wait(lock, [&] { return m_stopped || !m_queue.empty() || m_ended; });
        if (m_stopped || m_queue.empty())
            break;
        const std::string& front = m_queue.front();
        const std::size_t n = std::min(bytes - delivered, front.size() - m_frontRead);
        std::memcpy(out + delivered, front.data() + m_frontRead, n);
        delivered += n;
        m_frontRead += n;
        // This also holds for an empty segment, which is dropped with nothing copied. The wake-up
        // tells the download thread that a place is free.
        if (m_frontRead == front.size()) {
            m_queue.pop_front();
            m_frontRead = 0;
            m_changed.notify_all();
        }
    }
    m_position += std::int64_t(delivered);
    // Bytes already copied are returned even when a stop or failure cut the request short; -1 is
    // kept for a call that delivered nothing.
    if (delivered == 0 && (m_stopped || m_failed))
        return -1;
    return std::int64_t(delivered);
}

int DashSegmentStream::seek(std::int64_t offset, Whence whence)
{
    return m_seekByReading(offset, whence, m_position);
}

}  // namespace Corvelane::Audio
