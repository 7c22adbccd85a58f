// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One blocking HTTP request through libcurl, with the rules every web access of the
// program follows: http and https only (redirects included), TLS always verified, a
// connect time-out and an idle time-out (live streams need the latter, not a total one),
// a cap on the reply's size, and headers that carry a session (tokens, keys) never sent to
// another origin when a redirect leads there.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::string body;                      // sent when not empty (with `contentType`)
    std::string contentType;
    std::vector<std::string> headers;      // "Name: value", sent to every host
    std::vector<std::string> sessionHeaders;  // "Name: value", sent only to the first origin
    std::chrono::milliseconds connectTimeout{10000};
    // The transfer ends when no byte comes or goes for this long once the request is sent
    // (checked about once a second), or when it trickles at under a byte a second for this
    // long in whole seconds.
    std::chrono::milliseconds idleTimeout{30000};
    // 0: no limit on the whole transfer.
    std::chrono::milliseconds totalTimeout{0};
    std::size_t maxReplyBytes = 32u << 20;
    // Hops followed before the request is given up as sent round too far (browsers and curl's
    // own tool go to 20 or more); a hop back to an address already visited ends it at once.
    int maxRedirects = 20;
    // Authorities to trust instead of the system's, as a PEM file; empty: the system's.
    std::string caFile;
    // Refuse plain http, for the request and every redirect (clients that carry accounts).
    bool httpsOnly = false;
    // "sha256//<base64>": trust exactly the server key with this hash instead of a chain of
    // authorities (devices on the local network that present their own certificate). Empty:
    // the chain is verified.
    std::string pinnedPublicKey;
};

struct HttpResponse {
    long status = 0;
    std::string url;          // where the reply came from, after redirects
    std::string contentType;  // as the server sent it; empty when absent
    std::vector<std::pair<std::string, std::string>> headers;  // of the final reply, in order
    std::vector<std::uint8_t> body;
};

// Sets libcurl up for the process, once, the TLS library kept until its exit; every user of
// libcurl calls it before its first handle. Any thread.
void ensureCurlInitialised();

// True for an absolute http or https URL (scheme without regard to case) that libcurl can
// parse. Any thread.
bool isWebUrl(const std::string& url);

// Scheme, host, port and path of a URL, without user, query or fragment: what error texts
// and log lines may show of an address. "(not a web address)" when it does not parse.
// Any thread.
std::string redactedUrl(const std::string& url);

// Sends the request and follows redirects. Throws CurlError when the URL is not a web URL,
// a redirect leads elsewhere, the transfer fails or times out, or the reply is too large.
// Any thread; blocks.
HttpResponse performHttpRequest(const HttpRequest& request);

// The head of the reply a streamed request delivers its body from (after redirects).
struct HttpStreamHead {
    long status = 0;
    std::string url;          // where the reply comes from, after redirects
    std::string contentType;  // as the server sent it; empty when absent
    std::int64_t contentLength = -1;  // -1 when the server does not say
    std::vector<std::pair<std::string, std::string>> headers;
};

// Receives a streamed reply on the thread that sends the request.
class HttpStreamSink {
public:
    virtual ~HttpStreamSink() = default;
    // The final reply's head, before any of its body. False stops the transfer.
    virtual bool head(const HttpStreamHead& head) = 0;
    // The next bytes of the body. False stops the transfer.
    virtual bool data(const std::uint8_t* bytes, std::size_t count) = 0;
    // Asked while the transfer waits or runs (at least once a second): true stops it.
    virtual bool stopRequested() { return false; }
};

enum class HttpStreamEnd { complete, stopped };

// Sends the request with the rules of performHttpRequest, but hands the body to `sink` as it
// arrives instead of collecting it (no size cap: the sink decides when to stop). Returns
// `stopped` when the sink stopped the transfer, `complete` when the body ended as announced.
// Throws CurlError as performHttpRequest does, and when the body ends short. Any thread;
// blocks.
HttpStreamEnd streamHttpRequest(const HttpRequest& request, HttpStreamSink& sink);

// Asks every streamed request that is still waiting for its reply's head, and every open of a
// stream blocked on one, to give up: the user stopped, replaced what plays, signed out or
// quit, and a host that never answers must hold none of it. Streams already under way are
// left to their readers. The readers of streams compare `waitingStreamInterrupts` at their
// start with its value now. Any thread.
void interruptWaitingStreams();
std::uint64_t waitingStreamInterrupts();

// The outcome of a request sent through an HttpSession.
struct HttpOutcome {
    bool ok = false;          // false: refused, transport failure, time-out, or too large
    int errorCode = 0;        // libcurl's code when not ok (0: refused before libcurl saw it)
    std::string errorText;    // for logs: never carries a query or a header value
    bool redirected = false;  // a redirect was followed
    HttpResponse response;    // when ok
};

// A set of connections, DNS answers and TLS sessions shared by the requests sent through it,
// served by one process-wide network thread. Dropping the last reference cancels nothing:
// requests already sent hold the session until they end.
class HttpSession {
public:
    static std::shared_ptr<HttpSession> create();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends the request with the rules of performHttpRequest and calls `done` once, on the
    // network thread (keep it short: hand the outcome on). Any thread; returns at once.
    void start(HttpRequest request, std::function<void(HttpOutcome&&)> done);

    // How many connections the session's requests have opened so far. Any thread.
    std::uint64_t connectionsOpened() const;

    struct State;

private:
    HttpSession();
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Platform
