#pragma once
// One blocking HTTP request through libcurl, with the rules every web access of the
// program follows: http and https only (redirects included), TLS always verified, a
// connect time-out and an idle time-out (live streams need the latter, not a total one),
// a cap on the reply's size, and headers that carry a session (tokens, keys) never sent to
// another origin when a redirect leads there.

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // The transfer ends when no byte arrives for this long (whole seconds, at least one).
    std::chrono::milliseconds idleTimeout{30000};
    // 0: no limit on the whole transfer.
    std::chrono::milliseconds totalTimeout{0};
    std::size_t maxReplyBytes = 32u << 20;
    int maxRedirects = 5;
    // Authorities to trust instead of the system's, as a PEM file; empty: the system's.
    std::string caFile;
};

struct HttpResponse {
    long status = 0;
    std::string url;          // where the reply came from, after redirects
    std::string contentType;  // as the server sent it; empty when absent
    std::vector<std::pair<std::string, std::string>> headers;  // of the final reply, in order
    std::vector<std::uint8_t> body;
};

// True for an absolute http or https URL (scheme without regard to case) that libcurl can
// parse. Any thread.
bool isWebUrl(const std::string& url);

// Sends the request and follows redirects. Throws CurlError when the URL is not a web URL,
// a redirect leads elsewhere, the transfer fails or times out, or the reply is too large.
// Any thread; blocks.
HttpResponse performHttpRequest(const HttpRequest& request);

}  // namespace Corvelane::Platform
