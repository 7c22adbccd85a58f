// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link with Last.fm. Every sign-in step goes to the account service, which hands back the
// Last.fm session key and user name; every report (now playing, scrobbles) is signed by the
// same service and then delivered to Last.fm. The session key and user name live in memory
// only and never reach the log. Played tracks wait in a queue kept in an owner-only file
// (without the key) until a delivery reached Last.fm, so a quit or a crash loses none.

#include "library/tracks/Track.h"
#include "streaming/client/WebSignInPolicy.h"
#include "streaming/lastfm/LastfmEndpoints.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Streaming {

using OnlineMessageCallback = std::function<void(bool ok, const std::string& message)>;

class LastfmClient : public std::enable_shared_from_this<LastfmClient> {
public:
    // (ok, the sign-in page address or the failure text, the redirect address or empty).
    using LoginUrlCallback = std::function<void(bool ok, const std::string& first, const std::string& second)>;
    using LoginCallback = OnlineMessageCallback;
    // The attempt is over; says nothing about its outcome.
    using ScrobbleCallback = std::function<void()>;
    using WebLoginSheet = Streaming::WebLoginSheet;
    // One log line at a level.
    using LogLine = std::function<void(const std::string& line, int level)>;
    using HttpClientFactory = std::function<std::shared_ptr<Net::HttpClient>()>;

    // One played track waiting for delivery, with what the report needs of it.
    struct PendingScrobble {
        std::string artists;
        std::string title;
        std::optional<std::string> album;
        std::string mbid;
        std::int32_t duration = 0;  // whole seconds
        std::int64_t timestamp = 0;  // start of the play, seconds since 1970
    };

    struct Setup {
        LastfmEndpoints endpoints;
        WebLoginSheet sheet;        // empty: the web sign-in fails at once
        LogLine log;                // empty: the program's log
        std::string queueFile;      // empty: the queue lives in memory only
        std::size_t queueLimit = 10000;
        HttpClientFactory makeHttpClient;  // for the client a remote sign-out replaces
    };

    // At most this many played tracks go in one delivery (Last.fm's own limit).
    static constexpr std::size_t kBatchLimit = 50;

    // The endpoints from the settings, no sheet, the queue in memory.
    LastfmClient();
    // Reads the queue file when there is one. Any thread.
    explicit LastfmClient(Setup setup);
    virtual ~LastfmClient();
    LastfmClient(const LastfmClient&) = delete;
    LastfmClient& operator=(const LastfmClient&) = delete;

    // Last.fm signs in on its own web page. Any thread, as everything below.
    virtual bool usesOAuthLogin() const { return true; }
    virtual void requestOAuthLoginUrl(LoginUrlCallback callback);
    // Finishes a web sign-in from the query its page came back with (with or without "?").
    virtual void completeOAuthLogin(const std::string& query, OnlineMessageCallback callback);
    // A non-empty user name restores the earlier sign-in from the account service; an empty
    // one runs the web sign-in. Neither text is sent.
    virtual void login(const std::string& userName, const std::string& password, OnlineMessageCallback callback);
    // Remote: also ends the session at the account service (only while signed in).
    virtual void logout(bool remote, OnlineMessageCallback callback);
    virtual bool isLoggedIn() const;
    virtual std::string userName() const;

    // The track started: tells Last.fm it plays now, while signed in and when it has artists.
    // Returns at once; nothing waits for the report and it is never repeated.
    void sendNowPlaying(Data::Track& track);
    // The track that started at `timestamp` played for `played` seconds: queued when it
    // counts as played, then the queue is delivered, at most `kBatchLimit` per request and one
    // request at a time. The callback runs once, at once or on the completion queue.
    void scrobble(Data::Track& track, std::int64_t timestamp, std::uint64_t played, ScrobbleCallback callback);

    std::shared_ptr<Net::HttpClient> httpClient() const;
    void replaceHttpClient(std::shared_ptr<Net::HttpClient> client);
    // A copy of the queue, oldest first.
    std::vector<PendingScrobble> pendingScrobbles() const;

    // The token of a sign-in page's returning query: the last "token" with a value; empty
    // when there is none or it holds anything but letters, digits, "_" and "-".
    static std::string tokenFromQuery(const std::string& query);
    // Splits a signing reply into the delivery address and body: an https address to one of
    // `hosts`, a "?" and the body. Nothing for anything else.
    struct SignedDelivery {
        std::string address;
        std::string body;
    };
    static std::optional<SignedDelivery> splitSignedAddress(const std::string& reply,
                                                            const std::vector<std::string>& hosts);
    // What the account service answered to a sign-in step.
    struct SignInDocument {
        bool success = false;  // "success" is the literal true
        std::optional<std::string> sessionKey;
        std::optional<std::string> userName;
        std::string error;
    };
    static SignInDocument readSignInDocument(const std::string& body);
    // The queue file's text and back; unreadable entries are skipped.
    static std::string queueText(const std::vector<PendingScrobble>& queue);
    static std::vector<PendingScrobble> queueFromText(const std::string& text);

private:
    struct Queued {
        std::uint64_t id = 0;
        PendingScrobble entry;
    };
    struct Session {
        std::string sessionKey;
        std::string userName;
    };

    Session m_session() const;
    void m_setSession(std::string key, std::string name);
    void m_clear();
    void m_log(const std::string& line, int level) const;
    // Sends through the current HTTP client, or fails at once when the address is not https.
    // `limit`: how long the request may take (0: the client's usual time-outs).
    void m_get(const std::string& url, std::function<void(bool ok, std::int32_t status, const std::string& body)> done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(0));
    // Signed in by an accepted document, else signed out with its refusal.
    void m_applySignIn(const SignInDocument& reply, bool needSuccess, const OnlineMessageCallback& callback);
    void m_restore(OnlineMessageCallback callback);
    void m_webLogin(OnlineMessageCallback callback);
    void m_sendNextBatch();
    void m_postSignedScrobbles(const std::shared_ptr<Net::HttpClient>& http, std::vector<std::uint64_t> batch,
                               bool ok, std::int32_t status, const std::string& body);
    void m_onScrobblesPosted(const std::vector<std::uint64_t>& batch, bool ok, std::int32_t status,
                             const std::string& body);
    void m_finishDeliveries();
    // Under m_queueMutex.
    void m_saveQueue();

    const Setup m_setup;

    mutable std::mutex m_sessionMutex;
    std::string m_sessionKey;
    std::string m_userName;
    std::shared_ptr<Net::HttpClient> m_httpClient;

    mutable std::mutex m_queueMutex;
    std::vector<Queued> m_pending;
    std::uint64_t m_nextId = 1;
    bool m_delivering = false;
    std::vector<ScrobbleCallback> m_waiting;
};

}  // namespace Corvelane::Streaming
