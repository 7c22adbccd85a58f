// SPDX-License-Identifier: GPL-3.0-or-later
// HttpFileReader: the probe of a stream address for its type and length, before a source is
// chosen.
#include "audio/stream/HttpFileReader.h"

#include <algorithm>
#include <limits>
#include <string>

#include "audio/stream/HttpReplyHeads.h"
#include "audio/stream/StreamFailure.h"
#include "foundation/log/Log.h"
#include "foundation/records/WebRequest.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::File {

namespace {

// Finds a stream's type and length with one streamed request. sniffMimeType owns the result, and
// SniffSink fills it by reference while the transfer runs: the head is tried first, and the body
// is scanned only when the head names no usable type. The sink steers the transfer through its
// return values, false from head or data ending it.
constexpr std::int64_t kLengthUnknown = std::numeric_limits<std::int64_t>::max();

}  // namespace

namespace {

class SniffSink final : public Platform::HttpStreamSink {
public:
    SniffSink(MimeSniffResult& result, const std::string& url) : m_result(result), m_awaited(url) {}

    // An interrupt counts only while the head is awaited. The counter is compared with its value
    // at construction, so earlier interrupts do not stop this probe.
    bool stopRequested() override { return !m_headSeen && Platform::waitingStreamInterrupts() != m_interruptsAtStart; }

    bool head(const Platform::HttpStreamHead& head) override
    {
        m_headSeen = true;
        m_awaited.answered();
        if (!isSuccess(head.status)) {
            m_refused = true;
            m_status = head.status;
            return false;
        }
        m_result.mimeType = bareMimeType(head.contentType);
        // This generic type tells nothing about the sound, so it counts as none and the body is
        // scanned.
        if (m_result.mimeType == "application/octet-stream")
            m_result.mimeType.clear();
        m_result.contentLength = head.contentLength >= 0 ? head.contentLength : kLengthUnknown;
        if (isIcecastLength(head, m_result.contentLength))
            m_result.contentLength = kLengthUnknown;
        return m_result.mimeType.empty();
    }

    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        // The body never grows past the bound, so this cannot wrap: with 4800 bytes held, a chunk
        // of 1000 adds only 200.
        const std::size_t room = BodyScanBytes - m_body.size();
        m_body.append(reinterpret_cast<const char*>(bytes), std::min(room, count));
        return !scanBody(false);
    }

    // Looks for a header line inside the body (servers that send their headers twice);
    // true when the search is over.
    bool scanBody(bool ended)
    {
        // The whole body so far is searched on each call, so a name split between two chunks is
        // still found.
        const std::string text = lowered(m_body);
        const auto at = text.find("content-type:");
        const bool full = m_body.size() >= BodyScanBytes;
        if (at == std::string::npos)
            return full || ended;
        const auto begin = at + 13;
        const auto end = text.find_first_of("\r\n", begin);
        // Without a line end the value may be cut, as in "audio/mp" before "eg" arrives, so more
        // is awaited until the body is full or ended.
        if (end == std::string::npos && !full && !ended)
            return false;
        m_result.mimeType = bareMimeType(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        return true;
    }

    bool refused() const { return m_refused; }
    long status() const { return m_status; }

private:
    static constexpr std::size_t BodyScanBytes = 5000;
    MimeSniffResult& m_result;
    HostAwaited m_awaited;
    std::string m_body;
    bool m_refused = false;
    long m_status = 0;
    const std::uint64_t m_interruptsAtStart = Platform::waitingStreamInterrupts();
    bool m_headSeen = false;
};

}  // namespace

MimeSniffResult HttpFileReader::sniffMimeType(const std::string& url, std::chrono::milliseconds limit)
{
    MimeSniffResult result;
    if (!Platform::isWebUrl(url))
        return result;
    Platform::HttpRequest request = Net::webRequest(url);
    request.connectTimeout = limit;
    request.idleTimeout = limit;
    request.totalTimeout = limit;
    SniffSink sink(result, url);
    try {
        const auto end = Platform::streamHttpRequest(request, sink);
        if (sink.refused()) {
            if (sink.status())
                noteStreamFailure(url, {StreamFailureKind::status, sink.status()});
            return {};
        }
        // data holds out for a line end after the value; once the body is complete, this last scan
        // takes a value that ends with it.
        if (end == Platform::HttpStreamEnd::complete && result.mimeType.empty())
            sink.scanBody(true);
    } catch (const Platform::CurlError& error) {
        if (const auto reason = streamFailureOfTransfer(error))
            noteStreamFailure(url, *reason);
        logMessage(std::string("HTTP stream probe failed: ") + error.what(), 0);
        // The head may already have set a length; a fresh result puts it back to 0, which marks a
        // failed probe.
        return {};
    } catch (const std::exception& error) {
        logMessage(std::string("HTTP stream probe failed: ") + error.what(), 0);
        return {};
    }
    return result;
}

}  // namespace Corvelane::File
