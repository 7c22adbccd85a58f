// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/DocumentFetch.h"

#include <algorithm>
#include <cstdint>

#include "foundation/records/WebRequest.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::Audio {

namespace {

class DocumentSink final : public Platform::HttpStreamSink {
public:
    DocumentSink(FetchedDocument& document, std::size_t maxBytes, const std::function<bool()>& stopped, bool ranged)
        : m_document(document), m_maxBytes(maxBytes), m_stopped(stopped), m_ranged(ranged)
    {
    }

    bool head(const Platform::HttpStreamHead& head) override
    {
        m_document.status = head.status;
        m_document.url = head.url;
        m_document.contentType = head.contentType;
        m_whole = m_ranged && head.status == 200;
        if (!m_whole && head.contentLength > std::int64_t(m_maxBytes)) {
            tooLarge = true;
            return false;
        }
        return head.status == 200 || (m_ranged && head.status == 206);
    }

    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_document.body.size() + count > m_maxBytes) {
            if (m_whole) {
                // The asked range has come within the whole resource: the rest is not needed.
                m_document.body.append(reinterpret_cast<const char*>(bytes), m_maxBytes - m_document.body.size());
                haveEnough = true;
                return false;
            }
            tooLarge = true;
            return false;
        }
        m_document.body.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }

    bool stopRequested() override { return m_stopped && m_stopped(); }

    bool tooLarge = false;
    bool haveEnough = false;

private:
    FetchedDocument& m_document;
    std::size_t m_maxBytes;
    const std::function<bool()>& m_stopped;
    bool m_ranged;
    bool m_whole = false;
};

// "first-last" as numbers; false when it is not of that form.
bool parseRange(const std::string& range, std::uint64_t& first, std::uint64_t& last)
{
    const auto dash = range.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= range.size())
        return false;
    auto number = [](const std::string& text, std::uint64_t& value) {
        if (text.empty() || text.size() > 19)
            return false;
        value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + std::uint64_t(c - '0');
        }
        return true;
    };
    return number(range.substr(0, dash), first) && number(range.substr(dash + 1), last) && first <= last;
}

}  // namespace

FetchedDocument fetchDocument(const std::string& url, const std::function<bool()>& stopped, DocumentLimits limits)
{
    FetchedDocument document;
    std::uint64_t first = 0, last = 0;
    const bool ranged = !limits.range.empty();
    if (ranged && !parseRange(limits.range, first, last)) {
        document.error = "an unusable byte range " + limits.range;
        return document;
    }
    Platform::HttpRequest request = Net::webRequest(url);
    if (ranged)
        request.headers.push_back("Range: bytes=" + limits.range);
    request.totalTimeout = limits.total;
    request.connectTimeout = limits.timeout;
    request.idleTimeout = limits.timeout;
    // A server that ignores the range sends everything up to it too.
    if (ranged)
        limits.maxBytes = std::size_t(std::min<std::uint64_t>(last + 1, std::uint64_t(limits.maxBytes) + first));
    DocumentSink sink(document, limits.maxBytes, stopped, ranged);
    try {
        const auto end = Platform::streamHttpRequest(request, sink);
        if (sink.tooLarge)
            document.error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
        else if (document.status != 200 && !(ranged && document.status == 206))
            document.error = "status " + std::to_string(document.status);
        else if (end == Platform::HttpStreamEnd::stopped && !sink.haveEnough)
            document.error = "stopped";
        else if (document.body.empty())
            document.error = "an empty answer";
        else
            document.ok = true;
    } catch (const Platform::CurlError& error) {
        document.error = error.what();
    }
    if (document.ok && ranged && document.status == 200) {
        if (document.body.size() <= first) {
            document.ok = false;
            document.error = "the answer ends before the byte range";
        } else {
            document.body = document.body.substr(std::size_t(first), std::size_t(last - first + 1));
        }
    }
    if (!document.ok)
        document.body.clear();
    return document;
}

}  // namespace Corvelane::Audio
