// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/curl/HttpExchange.h"

#include "platform/curl/CurlError.h"
#include "platform/openssl/TlsLibraryLifetime.h"

#include <curl/curl.h>

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace Corvelane::Platform {

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        keepTlsLibraryUntilExit();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

namespace {

// The network thread below is never stopped: OpenSSL, which its TLS connections use, must not
// be torn down by an exit handler while it runs. Done while static objects are made, before
// anything else in the process (a test's TLS server, a first request) starts OpenSSL.
[[maybe_unused]] const bool g_curlTlsKeptUntilExit = (keepTlsLibraryUntilExit(), true);

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Scheme, host and port of a web URL; nothing for anything else.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// Whether the text begins with "http:" or "https:", in any case. libcurl, asked without a
// default scheme, takes what comes before the first colon as the scheme, and only these two
// make a web address: nothing else needs libcurl to be told apart, so a start whose addresses
// are empty (the online settings' own, unless set) never opens it.
bool beginsWithWebScheme(const std::string& url)
{
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = lowered(url.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

std::optional<Origin> originOf(const std::string& url)
{
    if (!beginsWithWebScheme(url)) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
        std::string text(value);
        curl_free(value);
        return text;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    Origin origin{lowered(*scheme), lowered(*host), *port};
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    return origin;
}

struct Transfer {
    std::size_t limit = 0;
    bool tooLarge = false;
    HttpResponse response;
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    char errorText[CURL_ERROR_SIZE] = {0};
    // The idle time-out is kept here: libcurl's speed check averages over a window of several
    // seconds, so a transfer that stalls after a burst of bytes would run on for that window
    // before its time-out even began.
    CURL* easy = nullptr;
    std::chrono::milliseconds idleLimit{0};
    std::chrono::steady_clock::time_point lastActivity;
    curl_off_t bytesSeen = 0;
    bool idleTimedOut = false;
};

// True once no byte has come or gone for the idle limit since the request was sent (connecting
// and the TLS handshake are the connect time-out's). Called from libcurl's progress callback,
// at least once a second while a transfer waits.
bool idleTooLong(Transfer& transfer, curl_off_t received, curl_off_t sent)
{
    const auto now = std::chrono::steady_clock::now();
    curl_off_t sentAt = 0;
    const bool requestSent = curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &sentAt) == CURLE_OK && sentAt > 0;
    if (!requestSent || received + sent != transfer.bytesSeen) {
        transfer.bytesSeen = received + sent;
        transfer.lastActivity = now;
        return false;
    }
    if (transfer.idleLimit.count() <= 0 || now - transfer.lastActivity < transfer.idleLimit) return false;
    transfer.idleTimedOut = true;
    return true;
}

int onProgress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    return idleTooLong(*static_cast<Transfer*>(context), received, sent) ? 1 : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->response.body.size() + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    transfer->response.body.insert(transfer->response.body.end(), data, data + bytes);
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Every reply (an interim 100, each redirect) starts again with its status line.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->response.headers.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) return bytes;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    transfer->response.headers.emplace_back(line.substr(0, colon), value);
    return bytes;
}

long wholeSeconds(std::chrono::milliseconds duration)
{
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

// Where a request stands while it follows its redirects.
struct Walk {
    Origin firstOrigin;
    std::string url, method, body;
    bool withSession = true;
    int hop = 0;
    // "METHOD url" of every hop so far: a hop back to one of them goes round for good.
    std::vector<std::string> visited;
};

Walk beginWalk(const HttpRequest& request)
{
    const auto firstOrigin = originOf(request.url);
    if (!firstOrigin) throw CurlError(0, "Not a web address: " + redactedUrl(request.url));
    if (request.httpsOnly && firstOrigin->scheme != "https")
        throw CurlError(CURLE_UNSUPPORTED_PROTOCOL, "Plain http refused: " + redactedUrl(request.url));
    return Walk{*firstOrigin, request.url, request.method, request.body, true, 0, {request.method + " " + request.url}};
}

// What a hop configures on a handle apart from its address, headers, body and the transfer's
// own buffers: a handle kept by a session and last configured with equal settings needs only
// the per-hop options set again, not a reset and the whole list.
struct HopSettings {
    bool httpsOnly = false;
    std::string pinnedPublicKey, caFile;
    long connectMs = 0, idleSeconds = 0, totalMs = 0;
    std::size_t maxReplyBytes = 0;
    std::string method;
    bool withBody = false;
    bool operator==(const HopSettings&) const = default;
};

HopSettings settingsOf(const HttpRequest& request, const Walk& walk)
{
    return HopSettings{request.httpsOnly,
                       request.pinnedPublicKey,
                       request.caFile,
                       static_cast<long>(request.connectTimeout.count()),
                       wholeSeconds(request.idleTimeout),
                       static_cast<long>(request.totalTimeout.count()),
                       request.maxReplyBytes,
                       walk.method,
                       !walk.body.empty()};
}

// The options `settings` stand for, on a new or reset handle.
void configureSettings(CURL* h, const HopSettings& settings)
{
    const char* protocols = settings.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (settings.pinnedPublicKey.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    } else {
        // The pinned key stands in for the chain of authorities; without a pin nothing is
        // ever accepted unverified.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, settings.pinnedPublicKey.c_str());
    }
    if (!settings.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connectMs);
    // libcurl's own check still ends a transfer that trickles on at under a byte a second.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.idleSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    if (settings.totalMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, settings.totalMs);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxReplyBytes));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    if (settings.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (settings.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, settings.method.c_str());
    }
}

// The options of one hop that point into `walk` and `transfer`, on a handle configured with
// the hop's settings.
void configureTransfer(CURL* h, const HttpRequest& request, const Walk& walk, Transfer& transfer)
{
    transfer.limit = request.maxReplyBytes;
    transfer.tooLarge = false;
    transfer.response = HttpResponse();
    transfer.errorText[0] = 0;
    transfer.headerList.reset();
    auto addHeader = [&](const std::string& header) {
        curl_slist* list = curl_slist_append(transfer.headerList.get(), header.c_str());
        if (!list) throw CurlError(CURLE_OUT_OF_MEMORY, "Cannot build the request headers");
        transfer.headerList.release();
        transfer.headerList.reset(list);
    };
    for (const auto& header : request.headers) addHeader(header);
    if (walk.withSession)
        for (const auto& header : request.sessionHeaders) addHeader(header);
    if (!walk.body.empty() && !request.contentType.empty()) addHeader("Content-Type: " + request.contentType);

    curl_easy_setopt(h, CURLOPT_URL, walk.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.errorText);
    transfer.easy = h;
    transfer.idleLimit = request.idleTimeout;
    transfer.lastActivity = std::chrono::steady_clock::now();
    transfer.bytesSeen = 0;
    transfer.idleTimedOut = false;
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headerList.get());
    if (walk.method == "POST" || (walk.method != "GET" && !walk.body.empty())) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, walk.body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(walk.body.size()));
    }
}

// Sets up one hop of the request on `h` (a new or reset handle) without following redirects:
// the walk decides where to go next.
void configureHop(CURL* h, const HttpRequest& request, const Walk& walk, Transfer& transfer)
{
    configureSettings(h, settingsOf(request, walk));
    configureTransfer(h, request, walk, transfer);
}

// After a hop has ended with `code`: the reply, or a CurlError. Sets `redirect` when the reply
// sends the request elsewhere.
HttpResponse finishHop(CURL* h, const HttpRequest& request, const Walk& walk, Transfer& transfer, CURLcode code,
                       std::optional<std::string>& redirect)
{
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw CurlError(CURLE_FILESIZE_EXCEEDED, "Reply from " + redactedUrl(walk.url) + " exceeds " +
                                                     std::to_string(request.maxReplyBytes) + " bytes");
    if (transfer.idleTimedOut)
        throw CurlError(CURLE_OPERATION_TIMEDOUT, "Request to " + redactedUrl(walk.url) + " failed: nothing came for " +
                                                      std::to_string(request.idleTimeout.count()) + " ms");
    // libcurl's own text says more than its code's (which of a certificate's faults, say). A
    // connection it could not make carries the system's reason only in its errno: refused,
    // or reset by a host that took it and closed it at once.
    if (code != CURLE_OK) {
        long system = 0;
        const bool withSystem = code == CURLE_COULDNT_CONNECT &&
                                curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &system) == CURLE_OK && system != 0;
        throw CurlError(code, "Request to " + redactedUrl(walk.url) + " failed: " + curl_easy_strerror(code) +
                                  (transfer.errorText[0] ? std::string(" (") + transfer.errorText + ")" : "") +
                                  (withSystem ? std::string(" [") + std::strerror(int(system)) + "]" : ""));
    }

    HttpResponse response = std::move(transfer.response);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.url = walk.url;
    if (char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    redirect.reset();
    if (char* location = nullptr;
        response.status >= 300 && response.status < 400 &&
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirect = std::string(location);
    return response;
}

// True when the walk goes on to `redirect`; false when `response` is the answer. Throws when
// the redirect may not be followed.
bool followRedirect(const HttpRequest& request, Walk& walk, const HttpResponse& response,
                    const std::optional<std::string>& redirect)
{
    const bool redirected = response.status == 301 || response.status == 302 || response.status == 303 ||
                            response.status == 307 || response.status == 308;
    if (!redirected || !redirect) return false;
    if (request.maxRedirects <= 0)
        throw CurlError(CURLE_TOO_MANY_REDIRECTS, "Redirect refused from " + redactedUrl(request.url));
    const auto nextOrigin = originOf(*redirect);
    if (!nextOrigin)
        throw CurlError(CURLE_UNSUPPORTED_PROTOCOL, "Redirect to a non-web address from " + redactedUrl(walk.url),
                        CurlError::Redirect::notWeb);
    // What was asked over https never goes on in the clear, whoever asked for it.
    const auto hereOrigin = originOf(walk.url);
    if ((request.httpsOnly || (hereOrigin && hereOrigin->scheme == "https")) && nextOrigin->scheme != "https")
        throw CurlError(CURLE_UNSUPPORTED_PROTOCOL, "Redirect to plain http from " + redactedUrl(walk.url),
                        CurlError::Redirect::plainHttp);
    // As browsers do: 303, and 301/302 after a POST, continue as a GET without body.
    std::string nextMethod = walk.method;
    if (response.status == 303 || ((response.status == 301 || response.status == 302) && walk.method == "POST"))
        nextMethod = "GET";
    const std::string hop = nextMethod + " " + *redirect;
    if (std::find(walk.visited.begin(), walk.visited.end(), hop) != walk.visited.end())
        throw CurlError(CURLE_TOO_MANY_REDIRECTS, "Redirect loop from " + redactedUrl(request.url) + " at " +
                                                      redactedUrl(*redirect),
                        CurlError::Redirect::loop);
    if (walk.hop >= request.maxRedirects)
        throw CurlError(CURLE_TOO_MANY_REDIRECTS, "Too many redirects (over " + std::to_string(request.maxRedirects) +
                                                      ") from " + redactedUrl(request.url));
    // Once the chain has left the first origin, tokens and keys stay behind for good,
    // even if a later hop leads back.
    if (!(*nextOrigin == walk.firstOrigin)) walk.withSession = false;
    if (nextMethod != walk.method) {
        walk.method = nextMethod;
        walk.body.clear();
    }
    walk.url = *redirect;
    walk.visited.push_back(hop);
    ++walk.hop;
    return true;
}

}  // namespace

namespace {
std::atomic<std::uint64_t> g_waitingStreamInterrupts{0};
}

void interruptWaitingStreams()
{
    g_waitingStreamInterrupts.fetch_add(1);
}

std::uint64_t waitingStreamInterrupts()
{
    return g_waitingStreamInterrupts.load();
}

bool CurlError::brokeOff() const
{
    return m_code == CURLE_PARTIAL_FILE || m_code == CURLE_RECV_ERROR || m_code == CURLE_SEND_ERROR ||
           m_code == CURLE_GOT_NOTHING || m_code == CURLE_HTTP2_STREAM || m_code == CURLE_SSL_CONNECT_ERROR;
}

bool CurlError::timedOut() const
{
    return m_code == CURLE_OPERATION_TIMEDOUT;
}

bool CurlError::redirectLoop() const
{
    return m_redirect == Redirect::loop;
}

bool CurlError::tooManyRedirects() const
{
    return m_code == CURLE_TOO_MANY_REDIRECTS && m_redirect != Redirect::loop;
}

bool CurlError::plainHttpRedirect() const
{
    return m_redirect == Redirect::plainHttp;
}

bool CurlError::notWebRedirect() const
{
    return m_redirect == Redirect::notWeb;
}

bool CurlError::connectionReset() const
{
    // libcurl passes the system's reason on in its text, over TLS as over plain TCP. A reset
    // that arrives before libcurl has looked at the finished connection is its connect's error.
    const bool transport = m_code == CURLE_RECV_ERROR || m_code == CURLE_SEND_ERROR ||
                           m_code == CURLE_SSL_CONNECT_ERROR || m_code == CURLE_GOT_NOTHING ||
                           m_code == CURLE_COULDNT_CONNECT;
    // A reset that lands before libcurl asks the socket for its peer reads as a socket that is
    // no longer connected.
    const std::string text = what();
    return transport && (text.find("reset by peer") != std::string::npos ||
                         text.find("Transport endpoint is not connected") != std::string::npos);
}

bool CurlError::notSecure() const
{
    // OpenSSL's words for a handshake answered by something that speaks no TLS.
    const std::string text = what();
    return m_code == CURLE_SSL_CONNECT_ERROR &&
           (text.find("wrong version number") != std::string::npos ||
            text.find("packet length too long") != std::string::npos ||
            text.find("record layer failure") != std::string::npos);
}

bool CurlError::hostNotFound() const
{
    return m_code == CURLE_COULDNT_RESOLVE_HOST;
}

bool CurlError::connectionRefused() const
{
    return m_code == CURLE_COULDNT_CONNECT && !connectionReset();
}

bool CurlError::secureConnectionFailed() const
{
    return m_code == CURLE_SSL_CONNECT_ERROR || m_code == CURLE_PEER_FAILED_VERIFICATION ||
           m_code == CURLE_SSL_CERTPROBLEM || m_code == CURLE_SSL_CIPHER || m_code == CURLE_SSL_CACERT_BADFILE;
}

bool CurlError::unreadableBody() const
{
    return m_code == CURLE_BAD_CONTENT_ENCODING;
}

bool CurlError::certificateRefused() const
{
    return m_code == CURLE_PEER_FAILED_VERIFICATION;
}

bool isWebUrl(const std::string& url)
{
    return originOf(url).has_value();
}

std::string redactedUrl(const std::string& url)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "(not a web address)";
    auto part = [&](CURLUPart which) -> std::string {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || !value) return {};
        std::string text(value);
        curl_free(value);
        return text;
    };
    const std::string port = part(CURLUPART_PORT);
    return lowered(part(CURLUPART_SCHEME)) + "://" + part(CURLUPART_HOST) + (port.empty() ? "" : ":" + port) +
           part(CURLUPART_PATH);
}

HttpResponse performHttpRequest(const HttpRequest& request)
{
    ensureCurlInitialised();
    Walk walk = beginWalk(request);
    for (;;) {
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle) throw CurlError(CURLE_FAILED_INIT, "Cannot create a web request");
        Transfer transfer;
        configureHop(handle.get(), request, walk, transfer);
        const CURLcode code = curl_easy_perform(handle.get());
        std::optional<std::string> redirect;
        HttpResponse response = finishHop(handle.get(), request, walk, transfer, code, redirect);
        if (!followRedirect(request, walk, response, redirect)) return response;
    }
}

namespace {

// One hop of a streamed request: headers as performHttpRequest collects them, the body to the
// sink once the hop is known to be the final reply.
struct StreamHop {
    Transfer* transfer = nullptr;
    CURL* easy = nullptr;
    HttpStreamSink* sink = nullptr;
    std::string url;
    bool headSent = false;
    bool discarding = false;  // the body of a redirect or an interim reply
    bool stoppedBySink = false;
    std::size_t discarded = 0;
};

bool isFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t onStreamHeader(char* data, size_t size, size_t count, void* context)
{
    auto* hop = static_cast<StreamHop*>(context);
    const size_t bytes = onHeader(data, size, count, hop->transfer);
    std::string line(data, size * count);
    if (line != "\r\n" && line != "\n")
        return bytes;
    long status = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
    // libcurl resolves the redirect's address only once the hop is done, so here the head's
    // own "Location" decides: a redirect that names a place is followed, its body dropped.
    const auto& headers = hop->transfer->response.headers;
    const bool redirect = isFollowedRedirect(status) &&
                          std::any_of(headers.begin(), headers.end(), [](const auto& header) {
                              return lowered(header.first) == "location" && !header.second.empty();
                          });
    if (status < 200 || redirect) {
        hop->discarding = true;
        return bytes;
    }
    hop->discarding = false;
    HttpStreamHead head;
    head.status = status;
    head.url = hop->url;
    head.headers = hop->transfer->response.headers;
    if (char* type = nullptr; curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        head.contentType = type;
    curl_off_t length = -1;
    if (curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        head.contentLength = length;
    hop->headSent = true;
    if (!hop->sink->head(head)) {
        hop->stoppedBySink = true;
        return 0;
    }
    return bytes;
}

size_t onStreamBody(char* data, size_t size, size_t count, void* context)
{
    auto* hop = static_cast<StreamHop*>(context);
    const size_t bytes = size * count;
    if (hop->discarding || !hop->headSent) {
        // A redirect's own page is read and dropped, within reason.
        hop->discarded += bytes;
        return hop->discarded > (1u << 20) ? 0 : bytes;
    }
    if (!hop->sink->data(reinterpret_cast<const std::uint8_t*>(data), bytes)) {
        hop->stoppedBySink = true;
        return 0;
    }
    return bytes;
}

int onStreamProgress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto* hop = static_cast<StreamHop*>(context);
    if (hop->sink->stopRequested()) {
        hop->stoppedBySink = true;
        return 1;
    }
    return idleTooLong(*hop->transfer, received, sent) ? 1 : 0;
}

}  // namespace

HttpStreamEnd streamHttpRequest(const HttpRequest& request, HttpStreamSink& sink)
{
    ensureCurlInitialised();
    Walk walk = beginWalk(request);
    for (;;) {
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle) throw CurlError(CURLE_FAILED_INIT, "Cannot create a web request");
        CURL* h = handle.get();
        Transfer transfer;
        configureHop(h, request, walk, transfer);
        StreamHop hop{&transfer, h, &sink, walk.url};
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
        // The body is the stream's bytes as stored: no content coding to undo.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onStreamBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onStreamHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onStreamProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
        const CURLcode code = curl_easy_perform(h);
        if (hop.stoppedBySink) return HttpStreamEnd::stopped;
        std::optional<std::string> redirect;
        HttpResponse response = finishHop(h, request, walk, transfer, code, redirect);
        if (!followRedirect(request, walk, response, redirect)) {
            if (!hop.headSent) {
                HttpStreamHead head;
                head.status = response.status;
                head.url = walk.url;
                head.contentType = response.contentType;
                head.headers = response.headers;
                if (!sink.head(head)) return HttpStreamEnd::stopped;
            }
            return HttpStreamEnd::complete;
        }
    }
}

// The network thread: one multi handle serves every session's requests.
namespace {

struct Job {
    std::shared_ptr<HttpSession::State> session;
    HttpRequest request;
    Walk walk;
    Transfer transfer;
    CURL* easy = nullptr;
    HopSettings easySettings;  // what `easy` was last configured with
    std::function<void(HttpOutcome&&)> done;
    std::optional<HttpOutcome> refused;
};

class Engine {
public:
    static Engine& instance()
    {
        // Lives until the process ends: requests may still be running at exit.
        static Engine* engine = new Engine;
        return *engine;
    }

    void submit(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(job));
            m_queued.store(true);
        }
        m_wakeIfAsleep();
    }

    // Handles of a session nobody uses any more: freed on the network thread.
    void retire(CURLSH* share, std::vector<CURL*> handles)
    {
        {
            std::lock_guard lock(m_mutex);
            m_retired.emplace_back(share, std::move(handles));
            m_queued.store(true);
        }
        m_wakeIfAsleep();
    }

private:
    Engine()
    {
        ensureCurlInitialised();
        m_multi = curl_multi_init();
        // As browsers do: a few connections per host, the rest wait for one.
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        std::thread([this] {
            // A peer that closes first must not end the process: writes on this thread then
            // fail with EPIPE instead of raising SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            m_run();
        }).detach();
    }

    void m_run();
    void m_start(const std::shared_ptr<Job>& job);
    void m_finished(CURL* easy, CURLcode code);
    void m_deliver(const std::shared_ptr<Job>& job, HttpOutcome&& outcome);
    void m_sleep();

    // The network thread sets `m_asleep` before it looks at `m_queued` a last time and sleeps;
    // a sender sets `m_queued` before it looks at `m_asleep`. Both sequentially consistent, so
    // at least one of them sees the other's store: a request is never left waiting for the
    // poll's time-out, and a thread that is awake is not woken again.
    void m_wakeIfAsleep()
    {
        if (m_asleep.load()) curl_multi_wakeup(m_multi);
    }

    std::mutex m_mutex;
    std::atomic<bool> m_queued{false};  // something in m_incoming or m_retired
    std::atomic<bool> m_asleep{false};
    std::vector<std::shared_ptr<Job>> m_incoming;
    std::vector<std::pair<CURLSH*, std::vector<CURL*>>> m_retired;
    CURLM* m_multi = nullptr;
    std::map<CURL*, std::shared_ptr<Job>> m_running;
};

}  // namespace

// A handle a session keeps between requests, with the settings it was last configured with.
struct IdleHandle {
    CURL* easy = nullptr;
    HopSettings settings;
};

// Made with the session, its libcurl parts at its first request: a session made at the start
// (each streaming service has one) opens no libcurl before anything is asked of the network.
struct HttpSession::State {
    CURLSH* share = nullptr;              // network thread only, from the first request
    std::vector<IdleHandle> idleHandles;  // network thread only
    std::atomic<std::uint64_t> connections{0};

    // What the session's requests share: DNS answers, TLS sessions and connections.
    CURLSH* sharedParts()
    {
        if (!share) {
            share = curl_share_init();
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        }
        return share;
    }
    ~State()
    {
        // A session that never asked anything has nothing of libcurl's to free.
        if (!share && idleHandles.empty()) return;
        std::vector<CURL*> handles;
        for (const IdleHandle& idle : idleHandles) handles.push_back(idle.easy);
        Engine::instance().retire(share, std::move(handles));
    }
};

namespace {

void Engine::m_run()
{
    for (;;) {
        std::vector<std::shared_ptr<Job>> incoming;
        std::vector<std::pair<CURLSH*, std::vector<CURL*>>> retired;
        {
            std::lock_guard lock(m_mutex);
            incoming.swap(m_incoming);
            retired.swap(m_retired);
            m_queued.store(false);
        }
        for (auto& [share, handles] : retired) {
            for (CURL* easy : handles) curl_easy_cleanup(easy);
            if (share) curl_share_cleanup(share);
        }
        for (const auto& job : incoming) m_start(job);
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left))
            if (message->msg == CURLMSG_DONE) m_finished(message->easy_handle, message->data.result);
        m_sleep();
    }
}

// Sleeps until the next request or the running transfers' sockets and timers need it. It never
// spins for a request that may be coming: a spin costs its processor time on every answer,
// whether or not a request follows, where a sender's wake-up costs one system call.
void Engine::m_sleep()
{
    m_asleep.store(true);
    if (m_queued.load()) {
        m_asleep.store(false);
        return;
    }
    curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    m_asleep.store(false);
}

void Engine::m_start(const std::shared_ptr<Job>& job)
{
    if (job->refused) {
        auto refused = std::move(*job->refused);
        job->refused.reset();
        m_deliver(job, std::move(refused));
        return;
    }
    try {
        const HopSettings wanted = settingsOf(job->request, job->walk);
        bool configured = false;
        if (!job->easy) {
            // A kept handle configured alike first, then any kept one, then a new one.
            auto& idle = job->session->idleHandles;
            auto kept = std::find_if(idle.rbegin(), idle.rend(),
                                     [&](const IdleHandle& handle) { return handle.settings == wanted; });
            if (kept == idle.rend() && !idle.empty()) kept = idle.rbegin();
            if (kept != idle.rend()) {
                job->easy = kept->easy;
                job->easySettings = kept->settings;
                idle.erase(std::next(kept).base());
                configured = true;
            } else {
                job->easy = curl_easy_init();
                if (!job->easy) throw CurlError(CURLE_FAILED_INIT, "Cannot create a web request");
            }
        } else {
            configured = true;  // a redirect's next hop on the same handle
        }
        if (!configured || job->easySettings != wanted) {
            if (configured) curl_easy_reset(job->easy);
            configureSettings(job->easy, wanted);
            curl_easy_setopt(job->easy, CURLOPT_SHARE, job->session->sharedParts());
            job->easySettings = wanted;
        }
        configureTransfer(job->easy, job->request, job->walk, job->transfer);
        curl_multi_add_handle(m_multi, job->easy);
        m_running[job->easy] = job;
    } catch (const CurlError& error) {
        m_deliver(job, HttpOutcome{false, error.code(), error.what(), false, {}});
    }
}

void Engine::m_finished(CURL* easy, CURLcode code)
{
    const auto found = m_running.find(easy);
    if (found == m_running.end()) return;
    const auto job = found->second;
    m_running.erase(found);
    curl_multi_remove_handle(m_multi, easy);
    long connects = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
        job->session->connections += static_cast<std::uint64_t>(connects);
    try {
        std::optional<std::string> redirect;
        HttpResponse response = finishHop(easy, job->request, job->walk, job->transfer, code, redirect);
        if (followRedirect(job->request, job->walk, response, redirect)) {
            m_start(job);
            return;
        }
        m_deliver(job, HttpOutcome{true, 0, {}, job->walk.hop > 0, std::move(response)});
    } catch (const CurlError& error) {
        m_deliver(job, HttpOutcome{false, error.code(), error.what(), false, {}});
    }
}

void Engine::m_deliver(const std::shared_ptr<Job>& job, HttpOutcome&& outcome)
{
    if (job->easy) {
        job->session->idleHandles.push_back(IdleHandle{job->easy, job->easySettings});
        job->easy = nullptr;
    }
    job->transfer.headerList.reset();
    auto done = std::move(job->done);
    if (done) done(std::move(outcome));
}

}  // namespace

HttpSession::HttpSession() : m_state(std::make_shared<State>()) {}
HttpSession::~HttpSession() = default;

std::shared_ptr<HttpSession> HttpSession::create()
{
    // libcurl is set up by the network thread's start, at the first request.
    return std::shared_ptr<HttpSession>(new HttpSession);
}

void HttpSession::start(HttpRequest request, std::function<void(HttpOutcome&&)> done)
{
    ensureCurlInitialised();
    auto job = std::make_shared<Job>();
    job->session = m_state;
    job->done = std::move(done);
    try {
        job->walk = beginWalk(request);
    } catch (const CurlError& error) {
        // Refused before sending: still answered from the network thread, never inline.
        job->refused = HttpOutcome{false, error.code(), error.what(), false, {}};
    }
    job->request = std::move(request);
    Engine::instance().submit(std::move(job));
}

std::uint64_t HttpSession::connectionsOpened() const
{
    return m_state->connections.load();
}

}  // namespace Corvelane::Platform
