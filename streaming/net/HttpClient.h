// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one HTTP layer every web-service client talks through: the streaming clients, the
// radio directory, Last.fm, the account service's requests, downloads of images and
// playlists. Each client is one session (shared connections, DNS answers and TLS sessions)
// whose completions run, one at a time, on a serial queue of its own, never on the main
// thread. It keeps no cookies, retries or queue: everything a request needs comes with the
// call.

#include <atomic>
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
struct HttpRequest;
}

namespace Corvelane::Dispatch {
class SerialQueue;
}

namespace Corvelane::Net {

// How long each request of a sign-in may take, for every service: the user waits for its
// answer, and a host that never gives one is given up on.
inline constexpr std::chrono::milliseconds kSignInTimeout{10000};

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

    // Why a request got no reply at all (a completion with ok false), in the kinds a person is
    // told apart: each has its own words and its own way on.
    enum class Failure {
        none,          // a reply came, or no request was made
        hostNotFound,  // the host's name resolves to no address
        refused,       // nothing listens there: the connection was refused
        timedOut,      // no reply came within the request's limits
        reset,         // the host reset the connection
        closed,        // the host closed the connection without an answer
        secureFailed,  // the TLS handshake failed (no TLS there, or a refused certificate)
        other,         // anything else: a reply over its cap, a refused redirect, a local fault
    };
    // The failure the completion running on this thread answers: read it within the
    // completion, before anything is handed on. `none` outside a completion and for a reply.
    static Failure runningFailure();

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
    // A GET that ends as a transport failure once `limit` has passed, whatever the host does
    // meanwhile (a sign-in a user waits for).
    void getWithin(const std::string& url, std::chrono::milliseconds limit, Completion completion);
    // "Authorization: Bearer <token>" when the token is not empty.
    void sendGet(const std::string& url, const std::string& token, Completion completion);
    void post(const std::string& url, const std::string& body, const std::optional<Headers>& extraHeaders,
              Completion completion);
    // A POST bounded as getWithin is.
    void postWithin(const std::string& url, const std::string& body, std::chrono::milliseconds limit,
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

    // How a streamed GET ended.
    enum class StreamEnd {
        complete,  // the whole body arrived
        stopped,   // cancelled, or the head handler refused the reply
        tooLarge,  // the body announced or sent more than the cap
        failed,    // transport failure, time-out, refused address, or a body that ended short
    };
    // A streamed GET's handlers. `head` and `data` run on the thread that receives, one at a
    // time and in order; `head` (status, announced length or -1) returns false to stop before
    // any byte of the body, `data` false to stop after it. `done` runs once, last, on this
    // client's completion queue.
    struct StreamHandlers {
        std::function<bool(std::int32_t status, std::int64_t length)> head;
        std::function<bool(const std::uint8_t* bytes, std::size_t count)> data;
        std::function<void(StreamEnd end)> done;
    };
    // What a caller holds of a running streamed GET: cancel() ends it soon (the transfer is
    // asked at least once a second, and at every block), with `done` seeing `stopped`, and is
    // harmless once it ended. Any thread.
    class StreamRequest {
    public:
        void cancel() { m_cancelled.store(true); }
        bool cancelled() const { return m_cancelled.load(); }

    private:
        std::atomic<bool> m_cancelled{false};
    };

    // A GET whose body is handed to `handlers` as it arrives instead of being held whole, for
    // bodies larger than `maxReplyBytes`; more than `maxBytes` of body ends it as `tooLarge`.
    // The client's rules otherwise (https only when set, time-outs, session headers kept to
    // the first origin). Returns at once; the transfer runs on a pool thread of its own.
    std::shared_ptr<StreamRequest> streamGet(const std::string& url, std::uint64_t maxBytes, StreamHandlers handlers);

    // Connections this client's requests have opened so far (tests, benchmarks). Any thread.
    std::uint64_t connectionsOpened() const;

private:
    Platform::HttpRequest m_request(const char* method, const std::string& url, const std::string* body,
                                    const std::optional<Headers>* extraHeaders, const std::string& token) const;
    void m_send(const char* method, const std::string& url, const std::string* body,
                const std::optional<Headers>* extraHeaders, const std::string& token, Completion completion,
                std::chrono::milliseconds limit = std::chrono::milliseconds(0));

    const Options m_options;
    std::shared_ptr<Platform::HttpSession> m_session;
    std::shared_ptr<Dispatch::SerialQueue> m_completions;
    mutable std::mutex m_headersMutex;
    // Replaced whole, never changed in place: a request takes one snapshot.
    std::shared_ptr<const std::vector<std::pair<std::string, std::string>>> m_sessionHeaders;
};

}  // namespace Corvelane::Net
