#pragma once
// The one HTTP layer every web-service client talks through: the streaming clients, the
// radio directory, Last.fm, the account service's requests, downloads of images and
// playlists. Each client is one session (shared connections, DNS answers and TLS sessions)
// whose completions run, one at a time, on a serial queue of its own, never on the main
// thread. It keeps no cookies, retries or queue: everything a request needs comes with the
// call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class HttpSession;
}

namespace Corvelane::Dispatch {
class SerialQueue;
}

namespace Corvelane::Net {

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    // Response header names in lower case (a later duplicate wins), plus "X-Redirect-URL"
    // with the final address when a redirect was followed.
    using Headers = std::map<std::string, std::string>;
    // (ok: no transport failure, whatever the status; HTTP status, 0 on failure; body length;
    // body bytes, valid during the call, null on failure; headers, empty on failure).
    using Completion = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                          const Headers& headers)>;
    using FetchCallback = std::function<void(bool ok, std::shared_ptr<std::vector<std::uint8_t>> bytes)>;

    struct Options {
        // Both kinds keep everything in memory; the flag records the caller's intent.
        bool ephemeral = true;
        // Clients that carry accounts refuse plain http, for redirects too.
        bool httpsOnly = false;
        // "sha256//<base64>": trust exactly this server key (a device on the local network
        // with its own certificate); empty: the chain is verified against the authorities.
        std::string pinnedPublicKey;
        std::chrono::milliseconds connectTimeout{10000};
        // A request ends when no byte arrives for this long (whole seconds, at least one).
        std::chrono::milliseconds idleTimeout{30000};
        std::size_t maxReplyBytes = 32u << 20;
    };

    explicit HttpClient(bool ephemeral);
    explicit HttpClient(Options options);
    // Cancels nothing: running requests still call their completions.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A header sent with every later request of this client (a request's own field of the same
    // name wins), and only to the origin each request starts at. Any thread.
    void setAdditionalHeaders(const std::string& name, const std::string& value);

    // Each returns at once; the completion runs once, on this client's completion queue.
    void get(const std::string& url, Completion completion);
    // "Authorization: Bearer <token>" when the token is not empty.
    void sendGet(const std::string& url, const std::string& token, Completion completion);
    void post(const std::string& url, const std::string& body, const std::optional<Headers>& extraHeaders,
              Completion completion);
    void sendPost(const std::string& url, const std::string& body, const std::optional<Headers>& extraHeaders,
                  const std::string& token, Completion completion);
    void del(const std::string& url, const std::optional<Headers>& extraHeaders, Completion completion);
    void sendDelete(const std::string& url, const std::optional<Headers>& extraHeaders, const std::string& token,
                    Completion completion);

    // A new ephemeral, https-only client: the session of a client that carries an account.
    static std::shared_ptr<HttpClient> accountSession();

    // A GET whose body arrives as a vector of exactly its length; the status is not looked at.
    static void fetch(const std::shared_ptr<HttpClient>& client, const std::string& url, FetchCallback callback);

    // Connections this client's requests have opened so far (tests, benchmarks). Any thread.
    std::uint64_t connectionsOpened() const;

private:
    void m_send(const char* method, const std::string& url, const std::string* body,
                const std::optional<Headers>* extraHeaders, const std::string& token, Completion completion);

    const Options m_options;
    std::shared_ptr<Platform::HttpSession> m_session;
    std::shared_ptr<Dispatch::SerialQueue> m_completions;
    mutable std::mutex m_headersMutex;
    // Replaced whole, never changed in place: a request takes one snapshot.
    std::shared_ptr<const std::vector<std::pair<std::string, std::string>>> m_sessionHeaders;
};

}  // namespace Corvelane::Net
