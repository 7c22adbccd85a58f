#include "platform/curl/HttpExchange.h"

#include "platform/curl/CurlError.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

namespace Corvelane::Platform {

namespace {

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

std::optional<Origin> originOf(const std::string& url)
{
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
};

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

// One request without following redirects; the caller decides where to go next.
HttpResponse performOnce(const HttpRequest& request, const std::string& url, const std::string& method,
                         const std::string& body, bool withSession, std::optional<std::string>& redirect)
{
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) throw CurlError(CURLE_FAILED_INIT, "Cannot create a web request");
    CURL* h = handle.get();
    char errorText[CURL_ERROR_SIZE] = {0};
    Transfer transfer;
    transfer.limit = request.maxReplyBytes;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&](const std::string& header) {
        curl_slist* list = curl_slist_append(headers.get(), header.c_str());
        if (!list) throw CurlError(CURLE_OUT_OF_MEMORY, "Cannot build the request headers");
        headers.release();
        headers.reset(list);
    };
    for (const auto& header : request.headers) addHeader(header);
    if (withSession)
        for (const auto& header : request.sessionHeaders) addHeader(header);
    if (!body.empty() && !request.contentType.empty()) addHeader("Content-Type: " + request.contentType);

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wholeSeconds(request.idleTimeout));
    if (request.totalTimeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxReplyBytes));
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }
    }

    const CURLcode code = curl_easy_perform(h);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw CurlError(CURLE_FILESIZE_EXCEEDED,
                        "Reply from " + url + " exceeds " + std::to_string(request.maxReplyBytes) + " bytes");
    if (code != CURLE_OK)
        throw CurlError(code, "Request to " + url + " failed: " + (errorText[0] ? errorText : curl_easy_strerror(code)));

    HttpResponse& response = transfer.response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.url = url;
    if (char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    redirect.reset();
    if (char* location = nullptr;
        response.status >= 300 && response.status < 400 &&
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirect = std::string(location);
    return std::move(response);
}

}  // namespace

bool isWebUrl(const std::string& url)
{
    return originOf(url).has_value();
}

HttpResponse performHttpRequest(const HttpRequest& request)
{
    ensureCurlInitialised();
    const auto firstOrigin = originOf(request.url);
    if (!firstOrigin) throw CurlError(0, "Not a web address: " + request.url);

    std::string url = request.url;
    std::string method = request.method;
    std::string body = request.body;
    bool withSession = true;
    for (int hop = 0;; ++hop) {
        std::optional<std::string> redirect;
        HttpResponse response = performOnce(request, url, method, body, withSession, redirect);
        const bool redirected = response.status == 301 || response.status == 302 || response.status == 303 ||
                                response.status == 307 || response.status == 308;
        if (!redirected || !redirect) return response;
        if (hop >= request.maxRedirects) throw CurlError(CURLE_TOO_MANY_REDIRECTS, "Too many redirects from " + request.url);
        const auto nextOrigin = originOf(*redirect);
        if (!nextOrigin) throw CurlError(CURLE_UNSUPPORTED_PROTOCOL, "Redirect to a non-web address from " + url);
        // Once the chain has left the first origin, tokens and keys stay behind for good,
        // even if a later hop leads back.
        if (!(*nextOrigin == *firstOrigin)) withSession = false;
        // As browsers do: 303, and 301/302 after a POST, continue as a GET without body.
        if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
        }
        url = *redirect;
    }
}

}  // namespace Corvelane::Platform
