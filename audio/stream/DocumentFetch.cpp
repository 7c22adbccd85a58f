#include "audio/stream/DocumentFetch.h"

#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"

namespace Corvelane::Audio {

namespace {

class DocumentSink final : public Platform::HttpStreamSink {
public:
    DocumentSink(FetchedDocument& document, std::size_t maxBytes, const std::function<bool()>& stopped)
        : m_document(document), m_maxBytes(maxBytes), m_stopped(stopped)
    {
    }

    bool head(const Platform::HttpStreamHead& head) override
    {
        m_document.status = head.status;
        m_document.url = head.url;
        m_document.contentType = head.contentType;
        if (head.contentLength > std::int64_t(m_maxBytes)) {
            tooLarge = true;
            return false;
        }
        return head.status == 200;
    }

    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        if (m_document.body.size() + count > m_maxBytes) {
            tooLarge = true;
            return false;
        }
        m_document.body.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }

    bool stopRequested() override { return m_stopped && m_stopped(); }

    bool tooLarge = false;

private:
    FetchedDocument& m_document;
    std::size_t m_maxBytes;
    const std::function<bool()>& m_stopped;
};

}  // namespace

FetchedDocument fetchDocument(const std::string& url, const std::function<bool()>& stopped, DocumentLimits limits)
{
    FetchedDocument document;
    Platform::HttpRequest request;
    request.url = url;
    request.totalTimeout = limits.timeout;
    request.connectTimeout = limits.timeout;
    request.idleTimeout = limits.timeout;
    DocumentSink sink(document, limits.maxBytes, stopped);
    try {
        const auto end = Platform::streamHttpRequest(request, sink);
        if (sink.tooLarge)
            document.error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
        else if (end == Platform::HttpStreamEnd::stopped && document.status == 200)
            document.error = "stopped";
        else if (document.status != 200)
            document.error = "status " + std::to_string(document.status);
        else if (document.body.empty())
            document.error = "an empty answer";
        else
            document.ok = true;
    } catch (const Platform::CurlError& error) {
        document.error = error.what();
    }
    if (!document.ok)
        document.body.clear();
    return document;
}

}  // namespace Corvelane::Audio
