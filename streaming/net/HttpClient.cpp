// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/net/HttpClient.h"

#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/records/WebRequest.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Net {

namespace {

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because `std::tolower` is undefined for negative values,
    // which a plain char above 0x7f can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool sameName(const std::string& a, const std::string& b)
{
    // Sizes are compared first: this form of `std::equal` reads as many characters from `b` as `a`
    // has, and would run past a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Puts `value` under `name`, replacing a field of the same name in any case.
void setField(HeaderList& fields, const std::string& name, const std::string& value)
{
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return sameName(field.first, name); });
    // A replaced field keeps its place in the list but takes the new spelling of the name, so a
    // request never carries two fields that differ only in case.
    if (found != fields.end())
        *found = {name, value};
    else
        fields.emplace_back(name, value);
}

// One value per thread, so a completion on one thread does not see the failure of a completion
// running on another.
thread_local HttpClient::Failure t_runningFailure = HttpClient::Failure::none;

// Sets the failure the completion running on this thread answers, for as long as it runs.
class RunningFailure {
public:
    // Remembers the previous value instead of assuming `none`, so nested scopes on one thread each
    // restore what they found.
    explicit RunningFailure(HttpClient::Failure failure) : m_before(t_runningFailure) { t_runningFailure = failure; }
    ~RunningFailure() { t_runningFailure = m_before; }
    RunningFailure(const RunningFailure&) = delete;
    RunningFailure& operator=(const RunningFailure&) = delete;

private:
    HttpClient::Failure m_before;
};

// Sorts a failed exchange into one kind. The tests run in order and the first match wins, so
// moving one can change the result for an error that satisfies several.
HttpClient::Failure failureOf(const Platform::HttpOutcome& outcome)
{
    using Failure = HttpClient::Failure;
    const Platform::CurlError error(outcome.errorCode, outcome.errorText);
    // A reset is also a connect's error: it is looked at before a refusal.
    if (error.hostNotFound()) return Failure::hostNotFound;
    if (error.connectionReset()) return Failure::reset;
    if (error.connectionRefused()) return Failure::refused;
    if (error.timedOut()) return Failure::timedOut;
    if (error.secureConnectionFailed()) return Failure::secureFailed;
    if (error.brokeOff()) return Failure::closed;
    return Failure::other;
}

HttpClient::Options optionsOf(bool ephemeral)
{
    HttpClient::Options options;
    options.ephemeral = ephemeral;
    return options;
}

}  // namespace

HttpClient::HttpClient(bool ephemeral) : HttpClient(optionsOf(ephemeral)) {}

// The session header list starts as an empty list, not a null pointer, because `m_request` and
// `setAdditionalHeaders` dereference it without a check.
HttpClient::HttpClient(Options options)
    : m_options(std::move(options)),
      m_session(Platform::HttpSession::create()),
      m_completions(Dispatch::SerialQueue::create()),
      m_sessionHeaders(std::make_shared<const HeaderList>())
{
}

HttpClient::~HttpClient() = default;

// Meaningful only when called from within a completion, on its thread: the value is set just
// before a failed completion and restored when that returns. Elsewhere, and in a successful
// completion, it reads `none`.
HttpClient::Failure HttpClient::runningFailure()
{
    return t_runningFailure;
}

void HttpClient::setAdditionalHeaders(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_headersMutex);
    // Changes a copy and then swaps the pointer. A request being built on another thread may still
    // be reading the old list, which therefore is never altered in place.
    auto fields = std::make_shared<HeaderList>(*m_sessionHeaders);
    setField(*fields, name, value);
    m_sessionHeaders = std::move(fields);
}

void HttpClient::get(const std::string& url, Completion completion)
{
    m_send("GET", url, nullptr, nullptr, std::string(), std::move(completion));
}

// `limit` bounds the whole exchange, in addition to the idle time-out from the options.
void HttpClient::getWithin(const std::string& url, std::chrono::milliseconds limit, Completion completion)
{
    m_send("GET", url, nullptr, nullptr, std::string(), std::move(completion), limit);
}

void HttpClient::sendGet(const std::string& url, const std::string& token, Completion completion)
{
    m_send("GET", url, nullptr, nullptr, token, std::move(completion));
}

void HttpClient::post(const std::string& url, const std::string& body, const std::optional<Headers>& extraHeaders,
                      Completion completion)
{
    m_send("POST", url, &body, &extraHeaders, std::string(), std::move(completion));
}

void HttpClient::postWithin(const std::string& url, const std::string& body, std::chrono::milliseconds limit,
                            Completion completion)
{
    m_send("POST", url, &body, nullptr, std::string(), std::move(completion), limit);
}

void HttpClient::sendPost(const std::string& url, const std::string& body, const std::optional<Headers>& extraHeaders,
                          const std::string& token, Completion completion)
{
    m_send("POST", url, &body, &extraHeaders, token, std::move(completion));
}

void HttpClient::del(const std::string& url, const std::optional<Headers>& extraHeaders, Completion completion)
{
    m_send("DELETE", url, nullptr, &extraHeaders, std::string(), std::move(completion));
}

void HttpClient::sendDelete(const std::string& url, const std::optional<Headers>& extraHeaders,
                            const std::string& token, Completion completion)
{
    m_send("DELETE", url, nullptr, &extraHeaders, token, std::move(completion));
}

// Hands the callback its own shared copy of the body, since `data` points into the reply, which is
// not kept once the completion is over. An empty body gives an empty vector, not a null pointer;
// null comes only with false. The status is not passed on.
void HttpClient::fetch(const std::shared_ptr<HttpClient>& client, const std::string& url, FetchCallback callback)
{
    client->get(url, [callback = std::move(callback)](bool ok, std::int32_t, std::size_t length,
                                                      const std::uint8_t* data, const Headers&) {
        if (!ok) {
            callback(false, nullptr);
            return;
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + length);
        callback(true, std::move(bytes));
    });
}

std::uint64_t HttpClient::connectionsOpened() const
{
    return m_session->connectionsOpened();
}

// Builds the complete request from the options, the header sources and the token. It copies
// everything it is given, so the caller's strings may go once it returns.
Platform::HttpRequest HttpClient::m_request(const char* method, const std::string& url, const std::string* body,
                                            const std::optional<Headers>* extraHeaders, const std::string& token) const
{
    Platform::HttpRequest request = Net::webRequest(url);
    request.method = method;
    if (body) request.body = *body;
    request.connectTimeout = m_options.connectTimeout;
    request.idleTimeout = m_options.idleTimeout;
    request.maxReplyBytes = m_options.maxReplyBytes;
    request.httpsOnly = m_options.httpsOnly;
    request.pinnedPublicKey = m_options.pinnedPublicKey;

    // Session fields, then the request's own, then the token: each later one wins by name.
    std::shared_ptr<const HeaderList> session;
    {
        // The lock covers only the copy of the pointer. The list behind it is const and stays
        // alive through `session`, so the merging below needs no lock.
        std::lock_guard lock(m_headersMutex);
        session = m_sessionHeaders;
    }
    HeaderList fields = *session;
    // Two levels of absence: a null pointer comes from the methods that take no extra headers, an
    // empty optional from a caller that gave none.
    if (extraHeaders && *extraHeaders)
        for (const auto& [name, value] : **extraHeaders) setField(fields, name, value);
    // Replaces an "Authorization" field set by the session or the request. An empty token leaves
    // such a field as it is.
    if (!token.empty()) setField(fields, "Authorization", "Bearer " + token);
    // Every field may carry a key or a token: none follows a redirect to another origin.
    for (const auto& [name, value] : fields) request.sessionHeaders.push_back(name + ": " + value);
    return request;
}

// The common path of the non-streaming requests. The session's handler only passes the outcome to
// the serial queue, where the completion runs, so completions of one client do not overlap. That
// handler captures the queue and the address rather than `this`, and so touches no member of the
// client.
void HttpClient::m_send(const char* method, const std::string& url, const std::string* body,
                        const std::optional<Headers>* extraHeaders, const std::string& token, Completion completion,
                        std::chrono::milliseconds limit)
{
    Platform::HttpRequest request = m_request(method, url, body, extraHeaders, token);
    if (limit.count() > 0) {
        request.totalTimeout = limit;
        // Connecting may not take longer than the whole exchange: with a limit of 5 s, a connect
        // time-out of 10 s becomes 5 s, while one of 3 s stays.
        request.connectTimeout = std::min(request.connectTimeout, limit);
    }
    // The address is redacted only for a failure's log line, not for every request.
    m_session->start(std::move(request), [queue = m_completions, completion = std::move(completion),
                                          url](Platform::HttpOutcome&& outcome) mutable {
        // The queued block shares ownership of the outcome, which keeps the body pointer given to
        // the completion valid while that runs.
        auto shared = std::make_shared<Platform::HttpOutcome>(std::move(outcome));
        queue->async([completion = std::move(completion), shared, url = std::move(url)] {
            static const Headers noHeaders;
            if (!shared->ok) {
                logMessage("Web request to " + Platform::redactedUrl(url) + " failed: " + shared->errorText,
                           Util::LogWarning);
                // Must live across the call below: the completion's arguments say only that it
                // failed, and `runningFailure` supplies the reason.
                const RunningFailure running(failureOf(*shared));
                completion(false, 0, 0, nullptr, noHeaders);
                return;
            }
            const auto& response = shared->response;
            Headers headers;
            // Names are stored in lower case, so completions look up "content-type" however the
            // server wrote it. When a name occurs twice, the later value replaces the earlier.
            for (const auto& [name, value] : response.headers) headers[lowered(name)] = value;
            // Added with capitals after the loop, so a field of that name sent by the server,
            // stored in lower case, cannot take its place.
            if (shared->redirected) headers["X-Redirect-URL"] = response.url;
            // True means that a reply came, whatever its status: a 404 arrives here too, and the
            // caller has to check the number.
            completion(true, static_cast<std::int32_t>(response.status), response.body.size(),
                       response.body.empty() ? nullptr : response.body.data(), headers);
        });
    });
}

namespace {

// Hands a streamed body to the caller's handlers and keeps the count against the cap.
class CappedSink final : public Platform::HttpStreamSink {
public:
    // Keeps references to the handlers and the request, so both must outlive the sink; in
    // `streamGet` the block that runs the download holds them.
    CappedSink(const HttpClient::StreamHandlers& handlers, const HttpClient::StreamRequest& request,
               std::uint64_t maxBytes)
        : m_handlers(handlers), m_request(request), m_maxBytes(maxBytes)
    {
    }

    bool head(const Platform::HttpStreamHead& head) override
    {
        // Refuses an announced length above the cap before any body is read: with a cap of 1000,
        // 1001 is refused and 1000 passes. A length of zero or less is let through and left to the
        // count in `data`.
        if (head.contentLength > 0 && static_cast<std::uint64_t>(head.contentLength) > m_maxBytes) {
            tooLarge = true;
            return false;
        }
        return !m_request.cancelled() &&
               (!m_handlers.head || m_handlers.head(static_cast<std::int32_t>(head.status), head.contentLength));
    }
    bool data(const std::uint8_t* bytes, std::size_t count) override
    {
        // Counts before handing over, so the chunk that crosses the cap is not delivered. With a
        // cap of 1000 and two chunks of 600, the first reaches the handler and the second, making
        // 1200, ends the download.
        m_received += count;
        if (m_received > m_maxBytes) {
            tooLarge = true;
            return false;
        }
        // A cancelled request stops before the handler is called. Without a handler the bytes are
        // dropped and the download goes on.
        return !m_request.cancelled() && (!m_handlers.data || m_handlers.data(bytes, count));
    }
    bool stopRequested() override { return m_request.cancelled(); }

    // Lets `streamGet` tell the cap's stop from one asked for by a handler or a cancel, as `head`
    // and `data` return false for all of them.
    bool tooLarge = false;

private:
    const HttpClient::StreamHandlers& m_handlers;
    const HttpClient::StreamRequest& m_request;
    const std::uint64_t m_maxBytes;
    std::uint64_t m_received = 0;
};

}  // namespace

// Returns at once with the handle through which the caller can cancel. The background block shares
// that handle, so dropping it does not end the download.
std::shared_ptr<HttpClient::StreamRequest> HttpClient::streamGet(const std::string& url, std::uint64_t maxBytes,
                                                                 StreamHandlers handlers)
{
    auto running = std::make_shared<StreamRequest>();
    // Built on the calling thread, before the block is queued, so header changes made after this
    // call do not affect the download.
    auto request = std::make_shared<Platform::HttpRequest>(m_request("GET", url, nullptr, nullptr, std::string()));
    Dispatch::runAsync([running, request, maxBytes, handlers = std::move(handlers), queue = m_completions] {
        // Stays `failed` when the streaming call throws, because the assignment in the try block
        // is then not reached.
        StreamEnd end = StreamEnd::failed;
        CappedSink sink(handlers, *running, maxBytes);
        try {
            const auto result = Platform::streamHttpRequest(*request, sink);
            end = sink.tooLarge                                 ? StreamEnd::tooLarge
                  : result == Platform::HttpStreamEnd::complete ? StreamEnd::complete
                                                                : StreamEnd::stopped;
        } catch (const std::exception& error) {
            logMessage("Web download from " + Platform::redactedUrl(request->url) + " failed: " + error.what(),
                       Util::LogWarning);
        }
        // A cancel that came too late to interrupt the transfer is still reported as `stopped`.
        // `tooLarge` and `failed` keep their meaning even after a cancel.
        if (end == StreamEnd::complete && running->cancelled()) end = StreamEnd::stopped;
        // The end report goes through the same serial queue as the other completions, so it does
        // not overlap with them.
        queue->async([done = handlers.done, end] {
            if (done) done(end);
        });
    });
    return running;
}

// Each call makes a separate client with its own session, header list and completion queue, so
// nothing set on one account's client shows up in another.
std::shared_ptr<HttpClient> HttpClient::accountSession()
{
    Options options;
    options.ephemeral = true;
    options.httpsOnly = true;
    return std::make_shared<HttpClient>(options);
}

}  // namespace Corvelane::Net
