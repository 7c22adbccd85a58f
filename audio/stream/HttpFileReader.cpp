// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/HttpFileReader.h"

#include "audio/stream/HttpReplyHeads.h"
#include "audio/stream/IcyMetadataFilter.h"
#include "audio/stream/StreamFailure.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/records/WebRequest.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::File {

namespace {

constexpr std::int64_t Unknown = std::numeric_limits<std::int64_t>::max();
constexpr int kResumeTries = HttpFileReader::kResumeTries;
constexpr std::chrono::milliseconds kFirstResumePause{HttpFileReader::kFirstResumePauseMs};




// A station's live stream: no length, from a streaming server (its name, or the "icy-" headers
// such servers send). Its end is the host closing the connection, never the end of the sound.
bool isLiveStream(const Platform::HttpStreamHead& head, std::int64_t length)
{
    if (length != Unknown)
        return false;
    if (lowered(headerValue(head, "server")).rfind("icecast", 0) == 0)
        return true;
    for (const auto& header : head.headers)
        if (lowered(header.first).rfind("icy-", 0) == 0)
            return true;
    return false;
}

// The first byte of a "Content-Range: bytes S-E/T" value and its total (-1 when "*").
bool parseContentRange(const std::string& value, std::int64_t& first, std::int64_t& total)
{
    const std::string text = lowered(value);
    if (text.rfind("bytes ", 0) != 0)
        return false;
    std::size_t at = 6;
    auto number = [&](std::int64_t& out) {
        const std::size_t begin = at;
        std::int64_t n = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (n > (Unknown - 9) / 10)
                return false;
            n = n * 10 + (text[at] - '0');
            ++at;
        }
        out = n;
        return at > begin;
    };
    std::int64_t last = 0;
    if (!number(first) || at >= text.size() || text[at++] != '-' || !number(last) || at >= text.size() ||
        text[at++] != '/')
        return false;
    total = -1;
    if (at < text.size() && text[at] == '*')
        return true;
    return number(total);
}


std::mutex g_rejoinListenerMutex;
std::function<void()> g_rejoinListener;

void tellRejoined()
{
    std::lock_guard lock(g_rejoinListenerMutex);
    if (g_rejoinListener)
        g_rejoinListener();
}

}  // namespace

void setLiveStreamRejoinListener(std::function<void()> listener)
{
    std::lock_guard lock(g_rejoinListenerMutex);
    g_rejoinListener = std::move(listener);
}

std::string bareMimeType(const std::string& contentType)
{
    std::string type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    type = type.substr(first, type.find_last_not_of(" \t\r\n") - first + 1);
    return lowered(type);
}

struct HttpFileReader::State {
    std::string url;
    // Where the first reply came from once redirects were followed: a resume goes there, not
    // through the redirect again (which may lead elsewhere by then, or not take a range).
    std::string finalUrl;
    std::string postBody;
    std::int64_t windowSize = DefaultWindowSize;
    Options options;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string mimeType;  // of the first reply
    bool failed = false;
    std::int64_t window = 0;
    std::vector<std::uint8_t> buffer;
    std::int64_t totalLength = 0;
    std::int64_t bufferStart = 0;
    std::int64_t readPosition = 0;
    // The stream offset a blocked read waits for the buffer to reach; Unknown when no read
    // waits. Arriving bytes wake the reader only once they reach it: waking it for every
    // piece the transfer delivers made the two threads trade the lock for nothing.
    std::int64_t readerWaitsFor = Unknown;
    bool responseReceived = false;
    // The first reply said the host serves byte ranges ("Accept-Ranges: bytes").
    bool acceptsRanges = false;
    // The first reply's validators ("ETag", "Last-Modified"), empty when it gave none: a
    // resume whose answer names another version of the resource is not read on from.
    std::string etag;
    std::string lastModified;
    // The first reply was a live stream: it is asked again from the present, never by range.
    bool live = false;
    // The next start joins the live stream as it is now (no "Range").
    bool rejoin = false;
    // The current transfer's connection broke off: a read asks again from its position.
    bool dropped = false;
    int resumes = 0;  // asked again since bytes last came

    // Every start, reset and close begins a new generation: a transfer of an older one
    // stops and its callbacks change nothing.
    std::uint64_t generation = 0;
    bool running = false;     // the current generation's transfer
    bool headKnown = false;   // its reply's head has come
    bool rangeAsked = false;
    bool openRange = false;   // asked from a byte to the end, whatever the end is ("bytes=S-")
    std::int64_t skip = 0;    // body bytes before the asked position (a reply that ignored "Range")
    std::uint64_t interrupts = 0;
    bool closed = false;
    std::thread worker;

    // Takes the running transfer out of service; the caller joins the thread it returns
    // outside the lock.
    std::thread m_retire()
    {
        ++generation;
        running = false;
        headKnown = false;
        return std::move(worker);
    }
};

namespace {

using State = HttpFileReader::State;


class TransferSink final : public Platform::HttpStreamSink {
public:
    TransferSink(std::shared_ptr<State> state, std::uint64_t generation, std::int64_t position)
        : m_state(std::move(state)), m_generation(generation), m_position(position), m_awaited(m_state->url)
    {
    }

    bool stopRequested() override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_stale() || (!m_headSeen && Platform::waitingStreamInterrupts() != m_interruptsAtStart))
            return true;
        const auto limit = m_state->options.firstByte;
        if (!m_bodySeen && limit.count() > 0 && std::chrono::steady_clock::now() - m_started >= limit) {
            m_silentStart = true;
            return true;
        }
        return false;
    }

    bool head(const Platform::HttpStreamHead& head) override
    {
        m_awaited.answered();
        State& s = *m_state;
        std::lock_guard lock(s.mutex);
        if (m_stale())
            return false;
        m_headSeen = true;
        m_lengthGiven = head.contentLength >= 0;
        // A station may put its metadata between the sound's bytes whether asked or not; every
        // answer says so for itself (a station joined again may answer from another server).
        m_metadata = IcyMetadataFilter(icyMetadataInterval(headerValue(head, "icy-metaint")));
        if (!isSuccess(head.status)) {
            // The first answer's status is the stream's reason; a resume's follows another.
            if (!s.responseReceived)
                noteStreamFailure(s.url, {StreamFailureKind::status, head.status});
            return m_fail("HTTP download failed! Error: status " + std::to_string(head.status) + " from " +
                          Platform::redactedUrl(head.url));
        }
        if (!s.responseReceived && bareMimeType(head.contentType) == "text/html") {
            // A sign-in or error page served with 200: no decoder is to take it for sound.
            noteStreamFailure(s.url, {StreamFailureKind::webPage});
            return m_fail("HTTP download failed! Error: a web page, not audio, from " + Platform::redactedUrl(head.url));
        }
        std::int64_t length = head.contentLength < 0 ? -1 : head.contentLength;
        if (s.rangeAsked && s.responseReceived && !s.live && m_anotherVersion(head))
            return m_failChanged(head, "another version of the resource");
        if (s.rangeAsked) {
            std::int64_t first = 0, total = -1;
            if (head.status == 206) {
                // Only the bytes asked for may be taken as those bytes.
                if (!parseContentRange(headerValue(head, "content-range"), first, total) || first != m_position)
                    return m_fail("HTTP download failed! Error: the server answered another range than bytes from " +
                                  std::to_string(m_position));
                // A range of a resource of another length is a range of another file (another
                // rendition, another rate): its bytes do not follow those already played. Asked
                // past an end that was unknown or short, the total is learnt below instead.
                if (s.responseReceived && !s.openRange && !s.live && total >= 0 && s.totalLength != Unknown &&
                    total != s.totalLength)
                    return m_failChanged(head, "a range of " + std::to_string(total) + " bytes in place of " +
                                                   std::to_string(s.totalLength));
                length = total;
                // A body of no stated length, or one asked past the end its first answer gave,
                // learns its length from the range's total.
                if (s.responseReceived && s.openRange && total > m_position && !s.live)
                    s.totalLength = total;
            } else if (s.openRange && !s.live && !s.acceptsRanges) {
                // A body of no stated length sent whole again by a host that never said it
                // serves ranges cannot be gone on with: what it sends may be a stream's present,
                // not the bytes already played, and passing over as many would hold the sound
                // back as long. One that said so sends its file again, whose bytes before the
                // position are passed over below.
                return m_fail("HTTP download failed! Error: the server cannot go on from byte " +
                              std::to_string(m_position) + " of " + Platform::redactedUrl(head.url));
            } else if (!s.live) {
                // The whole resource again: its bytes before the position are passed over.
                // Not a station's: its host sends the present whatever was asked, and passing
                // over as many bytes as were played held the sound back as long again. Only
                // the same resource: a body of another length is another file, whose bytes
                // at the old offset are not the sound that was playing.
                if (s.responseReceived && length >= 0 && s.totalLength != Unknown && length != s.totalLength)
                    return m_failChanged(head, "a body of " + std::to_string(length) + " bytes in place of " +
                                                   std::to_string(s.totalLength));
                s.skip = m_position;
            }
        }
        if (!s.responseReceived) {
            s.acceptsRanges = lowered(headerValue(head, "accept-ranges")) == "bytes";
            if (length < 0)
                s.totalLength = Unknown;
            else
                s.totalLength = std::max(s.totalLength, length);
            if (isIcecastLength(head, s.totalLength))
                s.totalLength = Unknown;
            s.live = isLiveStream(head, s.totalLength);
            s.window = (s.totalLength < 0 || s.totalLength > s.windowSize) ? s.windowSize : s.totalLength;
            s.responseReceived = true;
            s.finalUrl = head.url;
            s.mimeType = bareMimeType(head.contentType);
            s.etag = headerValue(head, "etag");
            s.lastModified = headerValue(head, "last-modified");
        }
        s.buffer.clear();
        // The window's room at once (untouched pages cost nothing): growing it by doubling
        // copied the buffer over and over while the transfer held the lock.
        s.buffer.reserve(std::size_t(s.window));
        s.headKnown = true;
        s.changed.notify_all();
        return true;
    }

    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_metadata.active()) {
            m_metadata.filter(bytes, count, m_sound);
            bytes = m_sound.data();
            count = m_sound.size();
            if (count == 0)
                return true;
        }
        State& s = *m_state;
        std::unique_lock lock(s.mutex);
        if (m_stale())
            return false;
        if (s.skip > 0) {
            const std::size_t passed = std::size_t(std::min<std::int64_t>(s.skip, std::int64_t(count)));
            s.skip -= std::int64_t(passed);
            bytes += passed;
            count -= passed;
            if (count == 0)
                return true;
        }
        const std::size_t limit = std::size_t(s.windowSize);
        if (s.buffer.size() + count > limit && s.readPosition > s.bufferStart) {
            // Bytes the reader has consumed make room for the new ones.
            const std::size_t consumed =
                std::size_t(std::min<std::int64_t>(s.readPosition - s.bufferStart, std::int64_t(s.buffer.size())));
            s.buffer.erase(s.buffer.begin(), s.buffer.begin() + std::ptrdiff_t(consumed));
            s.bufferStart += std::int64_t(consumed);
        }
        bool keepGoing = true;
        if (s.buffer.size() + count > limit) {
            // The window is full: the transfer pauses here and a later read asks again.
            count = limit - s.buffer.size();
            keepGoing = false;
        }
        s.buffer.insert(s.buffer.end(), bytes, bytes + count);
        if (count > 0)
            m_bodySeen = true;
        if (count > 0 && s.live && s.resumes > 0) {
            logMessage("HTTP read: reconnected to the live stream " + Platform::redactedUrl(s.url), 1);
            tellRejoined();
        }
        if (count > 0)
            s.resumes = 0;
        const bool wake = s.bufferStart + std::int64_t(s.buffer.size()) >= s.readerWaitsFor;
        lock.unlock();
        if (wake)
            s.changed.notify_all();
        return keepGoing;
    }

    // After the transfer: `error` is empty when it ended as announced or was stopped;
    // `brokeOff` when the connection ended before the reply did; `timedOut` when nothing came
    // for the idle limit.
    void finished(bool complete, const std::string& error, bool brokeOff, bool timedOut,
                  const std::optional<StreamFailure>& reason)
    {
        State& s = *m_state;
        std::lock_guard lock(s.mutex);
        if (m_stale())
            return;
        s.running = false;
        if (m_silentStart) {
            noteStreamFailure(s.url, {StreamFailureKind::silent});
            m_fail("HTTP download failed! Error: nothing came from " + Platform::redactedUrl(s.url) + " for " +
                   std::to_string(s.options.firstByte.count()) + " ms" +
                   (m_headSeen ? " after its head" : std::string()));
            return;
        }
        // A body cut inside a chunk has no length to be short of, but its host serves ranges
        // as well as one whose body came short of its "Content-Length".
        const bool resumable = s.acceptsRanges && s.totalLength > 0 && !s.live;
        // A host that went quiet after sending bytes is asked again as one that dropped the
        // connection: a stalled connection is often a dead one the network never closed.
        if (!error.empty() && (brokeOff || (timedOut && m_bodySeen)) && m_headSeen && resumable) {
            // A host that serves ranges is asked again from the byte the reader needs.
            logMessage("HTTP download broke off: " + error, 2);
            s.dropped = true;
        } else if (s.live && m_headSeen && (brokeOff || (error.empty() && complete && !m_lengthGiven))) {
            // A live stream that ends was closed by its host: it is asked again as it is now.
            logMessage("HTTP read: the host closed the live stream " + Platform::redactedUrl(s.url) +
                           (error.empty() ? std::string() : ": " + error),
                       2);
            s.dropped = true;
        } else if (!error.empty()) {
            if (reason)
                noteStreamFailure(s.url, *reason);
            m_fail("HTTP download failed! Error: " + error);
        } else if (complete && (!s.rangeAsked || s.openRange) && !s.buffer.empty() && s.totalLength == Unknown) {
            s.totalLength = s.bufferStart + std::int64_t(s.buffer.size());
        }
        s.changed.notify_all();
    }

private:
    bool m_stale() const { return m_state->closed || m_state->generation != m_generation; }

    // A validator both answers give, and differs: the host now serves another version.
    bool m_anotherVersion(const Platform::HttpStreamHead& head) const
    {
        const State& s = *m_state;
        const std::string etag = headerValue(head, "etag");
        const std::string lastModified = headerValue(head, "last-modified");
        return (!etag.empty() && !s.etag.empty() && etag != s.etag) ||
               (!lastModified.empty() && !s.lastModified.empty() && lastModified != s.lastModified);
    }

    // Asked to go on from a byte, the host answered with another file than the one it first
    // sent: going on would play that file's bytes from the old offset.
    bool m_failChanged(const Platform::HttpStreamHead& head, const std::string& what)
    {
        noteStreamFailure(m_state->url, {StreamFailureKind::changed});
        return m_fail("HTTP download failed! Error: asked to go on from byte " + std::to_string(m_position) + ", " +
                      Platform::redactedUrl(head.url) + " answered " + what);
    }

    bool m_fail(const std::string& message)
    {
        logMessage(message, 3);
        m_state->failed = true;
        m_state->changed.notify_all();
        return false;
    }

    std::shared_ptr<State> m_state;
    std::uint64_t m_generation;
    std::int64_t m_position;
    // From the request's making to its answer's head: what the slow start is told by.
    HostAwaited m_awaited;
    const std::uint64_t m_interruptsAtStart = Platform::waitingStreamInterrupts();
    bool m_headSeen = false;
    bool m_bodySeen = false;
    // Nothing came for the first byte's limit: the transfer was stopped for it.
    bool m_silentStart = false;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    // The reply stated its length: its end is the end it announced, not the host closing.
    bool m_lengthGiven = false;
    // The metadata blocks a station puts between the bytes of its sound, taken out.
    IcyMetadataFilter m_metadata;
    std::vector<std::uint8_t> m_sound;
};

void runTransfer(std::shared_ptr<State> state, std::uint64_t generation, std::int64_t position,
                 Platform::HttpRequest request)
{
    TransferSink sink(state, generation, position);
    std::string error;
    bool complete = false;
    bool brokeOff = false;
    bool timedOut = false;
    std::optional<StreamFailure> reason;
    try {
        complete = Platform::streamHttpRequest(request, sink) == Platform::HttpStreamEnd::complete;
    } catch (const Platform::CurlError& failure) {
        error = failure.what();
        brokeOff = failure.brokeOff();
        timedOut = failure.timedOut();
        reason = streamFailureOfTransfer(failure);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    sink.finished(complete, error, brokeOff, timedOut, reason);
}

}  // namespace

HttpFileReader::HttpFileReader(const std::string& url, const std::string& postBody, std::int64_t windowSize,
                               Options options)
{
    if (!Platform::isWebUrl(url) || windowSize <= 0)
        return;
    m_state = std::make_shared<State>();
    m_state->url = url;
    m_state->postBody = postBody;
    m_state->windowSize = windowSize;
    m_state->options = options;
}

HttpFileReader::~HttpFileReader()
{
    close();
}

bool HttpFileReader::startDownload(std::int64_t position)
{
    if (!m_state)
        return false;
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.closed)
        return false;
    std::thread old = s.m_retire();
    s.changed.notify_all();
    lock.unlock();
    if (old.joinable())
        old.join();
    lock.lock();
    if (s.closed || position < 0 || (s.totalLength > 0 && position >= s.totalLength))
        return false;

    // A station is joined again at its own address: its redirect may hand out another server.
    const bool viaFinal = !s.finalUrl.empty() && !s.live && position != 0;
    Platform::HttpRequest request = Net::webRequest(viaFinal ? s.finalUrl : s.url);
    if (!s.postBody.empty()) {
        request.method = "POST";
        request.body = s.postBody;
    }
    request.connectTimeout = s.options.connect;
    request.idleTimeout = s.options.idle;
    // The authorities the program's settings trust, unless the caller named its own.
    if (!s.options.caFile.empty())
        request.caFile = s.options.caFile;
    // A live stream has no bytes to go back to: a new request joins it at the present moment,
    // its bytes taken as those that follow the read position.
    const bool ranged = position != 0 && !std::exchange(s.rejoin, false);
    // A resource of no known length is asked from the position to its end, whatever that is.
    const bool openRange = ranged && s.totalLength == Unknown && !s.live;
    if (openRange) {
        request.headers.push_back("Range: bytes=" + std::to_string(position) + "-");
    } else if (ranged) {
        const std::int64_t end = s.totalLength > 0 ? s.totalLength : position + s.windowSize;
        request.headers.push_back("Range: bytes=" + std::to_string(position) + "-" + std::to_string(end));
    }
    s.buffer.clear();
    s.bufferStart = position;
    s.rangeAsked = ranged;
    s.openRange = openRange;
    s.dropped = false;
    s.skip = 0;
    s.running = true;
    s.headKnown = false;
    const std::uint64_t generation = ++s.generation;
    const std::uint64_t interrupts = s.interrupts;
    const std::uint64_t waitingInterrupts = Platform::waitingStreamInterrupts();
    s.worker = std::thread(runTransfer, m_state, generation, position, std::move(request));
    // Woken by the transfer; asked again a few times a second whether the user left it.
    while (!s.changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
        return s.headKnown || !s.running || s.generation != generation || s.interrupts != interrupts || s.closed;
    }))
        if (Platform::waitingStreamInterrupts() != waitingInterrupts) {
            logMessage("HTTP read: " + Platform::redactedUrl(s.url) + ": given up before the host answered", 2);
            return false;
        }
    return s.generation == generation && s.interrupts == interrupts && !s.closed;
}

std::int64_t HttpFileReader::read(void* destination, std::int64_t length)
{
    if (!m_state || length < 0)
        return -1;
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.closed)
        return -1;
    if (s.readPosition >= s.totalLength)
        return 0;
    // What came before a transfer failed is handed out first, then the failure.
    const auto arrived = [&] {
        return s.bufferStart <= s.readPosition && s.readPosition < s.bufferStart + std::int64_t(s.buffer.size());
    };
    if (s.failed && !arrived())
        return -1;
    if (!(s.bufferStart <= s.readPosition && s.readPosition < s.bufferStart + s.window)) {
        const std::int64_t position = s.readPosition;
        lock.unlock();
        if (!startDownload(position)) {
            logMessage("HTTP read: cannot restart the transfer at " + std::to_string(position), 3);
            return -1;
        }
        lock.lock();
    }
    const std::int64_t want = std::min(length, s.bufferStart + s.window - s.readPosition);
    if (want <= 0)
        return s.failed || s.closed ? -1 : 0;
    const std::uint64_t interrupts = s.interrupts;
    // A station's bytes come no faster than they play: a read that waited for all it asked
    // (a decoder asks for seconds of them at once) would let the sound already decoded run
    // out meanwhile. It takes what has come.
    const std::int64_t needed = s.live ? 1 : want;
    const auto enough = [&] { return std::int64_t(s.buffer.size()) >= s.readPosition + needed - s.bufferStart; };
    for (;;) {
        s.readerWaitsFor = s.readPosition + needed;
        s.changed.wait(lock, [&] { return enough() || s.failed || !s.running || s.interrupts != interrupts || s.closed; });
        s.readerWaitsFor = Unknown;
        if (s.interrupts != interrupts || s.closed || (s.failed && !arrived()))
            return -1;
        if (s.failed)
            break;
        if (enough() || !s.dropped)
            break;
        // The connection broke off short of what is asked: what came is handed out first,
        // then the host is asked again from the read position, a few times, each after a
        // longer pause.
        if (s.bufferStart + std::int64_t(s.buffer.size()) > s.readPosition)
            break;
        if (s.resumes >= kResumeTries) {
            logMessage("HTTP download failed! Error: the connection broke off " + std::to_string(kResumeTries) +
                           " times at " + std::to_string(s.readPosition) + " of " + Platform::redactedUrl(s.url) +
                           (s.live ? ": gave up reconnecting to the live stream" : ""),
                       3);
            // A station that cannot be joined again ends where its sound stopped, as a close
            // by its host always ended it.
            if (s.live) {
                s.totalLength = s.readPosition;
                return 0;
            }
            s.failed = true;
            return -1;
        }
        const auto pause = kFirstResumePause * (1 << s.resumes);
        ++s.resumes;
        if (s.changed.wait_for(lock, pause, [&] { return s.interrupts != interrupts || s.closed; }))
            return -1;
        const std::int64_t position = s.readPosition;
        const bool live = s.live;
        s.rejoin = live;
        lock.unlock();
        logMessage(live ? "HTTP read: reconnecting to the live stream " + Platform::redactedUrl(s.url)
                        : "HTTP read: asking again from byte " + std::to_string(position) + " of " +
                              Platform::redactedUrl(s.url),
                   2);
        if (!startDownload(position))
            return -1;
        lock.lock();
        if (s.interrupts != interrupts || s.closed)
            return -1;
    }
    if (s.readPosition < s.bufferStart) {
        logMessage("HTTP read: the read position " + std::to_string(s.readPosition) + " lies before the buffer", 3);
        return -1;
    }
    const std::int64_t n = std::min(want, s.bufferStart + std::int64_t(s.buffer.size()) - s.readPosition);
    if (n <= 0)
        return 0;
    std::memcpy(destination, s.buffer.data() + (s.readPosition - s.bufferStart), std::size_t(n));
    s.readPosition += n;
    return n;
}

bool HttpFileReader::continuePastEnd(std::int64_t from)
{
    if (!m_state)
        return false;
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    const std::int64_t end = s.totalLength;
    if (s.closed || s.failed || s.live || !s.responseReceived || end <= 0 || end == Unknown || from < 0 || from > end)
        return false;
    // The transfer that brought the old end may still be finishing (its last bytes read, curl
    // not yet returned): it goes first, or its end would set the length forgotten below again
    // and the rest be asked for only up to the old end.
    std::thread finishing = s.m_retire();
    s.changed.notify_all();
    lock.unlock();
    if (finishing.joinable())
        finishing.join();
    lock.lock();
    // With no known end the start asks from `from` on; a 206 then gives the end anew.
    s.totalLength = Unknown;
    lock.unlock();
    logMessage("HTTP read: " + Platform::redactedUrl(s.url) + " ended at byte " + std::to_string(end) +
                   " before its sound did: asking for the rest from byte " + std::to_string(from),
               2);
    const bool started = startDownload(from);
    lock.lock();
    if (started && s.headKnown && s.openRange && s.totalLength != Unknown && s.totalLength > end && !s.failed) {
        s.readPosition = from;
        s.window = s.windowSize;
        s.resumes = 0;
        return true;
    }
    // Nothing past the end: the transfer goes, and the length is the one the host gave.
    std::thread old = s.m_retire();
    if (s.totalLength == Unknown || s.totalLength < end)
        s.totalLength = end;
    s.changed.notify_all();
    lock.unlock();
    if (old.joinable())
        old.join();
    return false;
}

void HttpFileReader::reset()
{
    if (!m_state)
        return;
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    // The transfer thread stays behind until the next start or close joins it: a reset must
    // not wait for a stalled socket.
    ++s.generation;
    s.running = false;
    s.headKnown = false;
    ++s.interrupts;
    s.buffer.clear();
    s.bufferStart = 0;
    s.readPosition = 0;
    s.window = 0;
    s.responseReceived = false;
    s.finalUrl.clear();
    s.live = false;
    s.rejoin = false;
    s.failed = false;
    s.dropped = false;
    s.resumes = 0;
    s.changed.notify_all();
}

void HttpFileReader::close()
{
    if (!m_state)
        return;
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    s.closed = true;
    std::thread old = s.m_retire();
    s.changed.notify_all();
    lock.unlock();
    if (old.joinable())
        old.join();
}

void HttpFileReader::setReadPosition(std::int64_t position)
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->readPosition = position;
}

std::int64_t HttpFileReader::readPosition() const
{
    if (!m_state)
        return -1;
    std::lock_guard lock(m_state->mutex);
    return m_state->readPosition;
}

std::int64_t HttpFileReader::totalLength() const
{
    if (!m_state)
        return 0;
    std::lock_guard lock(m_state->mutex);
    return m_state->totalLength;
}

std::string HttpFileReader::mimeType() const
{
    if (!m_state)
        return {};
    std::lock_guard lock(m_state->mutex);
    return m_state->mimeType;
}

bool HttpFileReader::failed() const
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->failed;
}

bool HttpFileReader::transferRunning() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

}  // namespace Corvelane::File
