// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/hra/HraClient.h"

#include "foundation/dispatch/DelayedCall.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/util/Strings.h"
#include "library/favorites/FavoritesIndex.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/hra/HraCallFrame.h"
#include "streaming/hra/HraJson.h"
#include "streaming/hra/HraReplies.h"
#include "streaming/net/ConnectionFaultWords.h"
#include "streaming/net/HttpClient.h"

#include <cstring>
#include <exception>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// Overwrites a text that held a secret before its memory goes back to the allocator.
void wipe(std::string& text)
{
    // explicit_bzero is used because a plain memset just before the memory is released may be
    // optimised away. It has to come before clear(), which sets the size to 0.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// Builds the JSON text sent as "userData": ids 7 and ab give {"user_id":"7","session_id":"ab"}.
// The result is never empty, which lets an empty userData stand for "signed out" everywhere in
// this class.
std::string userDataOf(const std::string& userId, const std::string& sessionId)
{
    return "{\"user_id\":\"" + userId + "\",\"session_id\":\"" + sessionId + "\"}";
}


}  // namespace

// Each part of the setup may be left empty: without an API base every request fails, and without a
// log or timer the defaults in logger() and m_startTimer() are used.
HraClient::HraClient(Setup setup)
    : UnavailableServiceClient(Service::HRA),
      m_apiBase(std::move(setup.apiBase)),
      m_logLine(std::move(setup.log)),
      m_timer(std::move(setup.timer))
{
}

HraClient::~HraClient()
{
    // Declared outside the locked block so that the timer is released after sessionMutex is, and
    // its destruction never runs under the lock.
    std::shared_ptr<void> timer;
    {
        std::lock_guard lock(sessionMutex);
        timer = std::move(keepAliveTimer);
    }
}

std::string HraClient::apiBaseFromSettings()
{
    const std::string host = Net::onlineServiceHost();
    // An empty base is a valid result: m_send answers each request with a failure of status 0
    // instead of contacting a host.
    if (host.empty()) return {};
    return "https://" + host + "/api/hra";
}

void HraClient::logLine(const std::string& line) const
{
    logServiceLine(m_logLine, line);
}

// Returns a callable that does not refer to the client, so work that outlives the client, such as
// the paged list worker, can go on logging.
HraClient::LogLine HraClient::logger() const
{
    if (m_logLine) return m_logLine;
    return [](const std::string& line) { logMessage(line, Util::LogError); };
}

bool HraClient::isLoggedIn() const
{
    std::lock_guard lock(sessionMutex);
    return !m_session.userData.empty();
}

// A copy taken under one lock, so its fields belong together. Calling the single getters one after
// another could mix two sign-ins.
HraClient::Session HraClient::session() const
{
    std::lock_guard lock(sessionMutex);
    return m_session;
}

bool HraClient::subscribed() const
{
    std::lock_guard lock(sessionMutex);
    return m_session.subscribed;
}

std::string HraClient::language() const
{
    std::lock_guard lock(sessionMutex);
    return m_session.language;
}

// Reads the user data and the language under one lock, so both come from the same session. An
// empty optional means signed out, and callers must then send nothing that needs an account.
std::optional<std::string> HraClient::sessionBody(bool withLanguage) const
{
    std::lock_guard lock(sessionMutex);
    if (m_session.userData.empty()) return std::nullopt;
    std::string body = "userData=" + m_session.userData;
    if (withLanguage) body += "&lang=" + m_session.language;
    return body;
}

// Parses the reply for the step. The root is null for a failed request or a body that is no JSON
// object, and it points into a document that ends with this lambda, so a step must not keep it.
void HraClient::post(const std::string& path, std::string body, ReplyStep step)
{
    m_send(path, std::move(body),
           [step = std::move(step)](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data) {
               const ReplyDocument document(ok ? data : nullptr, ok ? length : 0);
               step(ok, status, document.object());
           });
}

// The step may run before this returns, as it does with an empty API base, so callers must not
// hold a lock that their step takes. Bodies can carry a password or session id, so each return
// below, and the throw for a missing owner, wipes the text first.
void HraClient::m_send(const std::string& path, std::string body, RawStep step, std::chrono::milliseconds limit)
{
    const auto self = weakSelf.lock();
    if (!self) {
        wipe(body);
        throw std::bad_weak_ptr();
    }
    if (m_apiBase.empty()) {
        wipe(body);
        step(false, 0, 0, nullptr);
        return;
    }
    // The HTTP layer is created on first use and then kept for later requests.
    auto http = httpClientSnapshot();
    if (!http) {
        http = Net::HttpClient::accountSession();
        replaceHttpClient(http);
    }
    std::weak_ptr<StreamingServiceClient> weak = self;
    auto completion = [weak, step = std::move(step)](bool ok, std::int32_t status, std::size_t length,
                                                     const std::uint8_t* data, const Net::HttpClient::Headers&) {
        // Only tests that the client still exists; the pointer is released again at once. A step
        // that uses the client has to lock its own weak pointer, as those in this class do.
        if (!weak.lock()) return;
        step(ok, status, length, data);
    };
    // Only a limit above zero selects the timed request; sign-in passes Net::kSignInTimeout.
    if (limit.count() > 0)
        http->postWithin(m_apiBase + path, body, limit, std::move(completion));
    else
        http->post(m_apiBase + path, body, std::nullopt, std::move(completion));
    wipe(body);
}

// ---------------------------------------------------------------------------------------
// Sign-in, keep-alive and sign-out.

void HraClient::login(const std::string& userName, const std::string& password, MessageCallback callback)
{
    // Percent-encoding keeps a '&' or '=' in the name or password from being read as a form
    // separator. This extra copy of the password is wiped here, and the body by m_send.
    std::string encodedPassword = Util::percentEncode(password);
    std::string body = "username=" + Util::percentEncode(userName) + "&password=" + encodedPassword;
    wipe(encodedPassword);
    // Set before sending because the reply can arrive inside m_send. Set afterwards, it would
    // overwrite the reset made by m_loginReply and stay true.
    loginInProgress = true;
    try {
        std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
        m_send("/user/login", std::move(body),
               [weak, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                      const std::uint8_t* data) {
                   if (const auto client = weak.lock()) client->m_loginReply(ok, status, length, data, callback);
               },
               Net::kSignInTimeout);
    } catch (...) {
        // When sending throws, no reply will come to reset the flag.
        loginInProgress = false;
        throw;
    }
}

// Each path clears loginInProgress before it calls back, so the callback already sees the sign-in
// as finished.
void HraClient::m_loginReply(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                             const MessageCallback& callback)
{
    // An error status whose body is no JSON object says nothing of why: the status does.
    const bool errorPage = ok && status >= 400 && (!data || !ReplyDocument(data, length).object());
    // An HTTP error counts as a connection problem only without a JSON object: a 502 with an HTML
    // page ends here, while a 401 with a JSON object goes on to hraReadLoginReply, which can give
    // the reason.
    if (!ok || errorPage || length == 0 || !data) {
        logLine("HRA Link: Login connection error: " + std::to_string(status));
        loginInProgress = false;
        // No connection (refused, timed out): the user is told so, never an empty message.
        callback(false, !ok        ? Net::signInFailureWords("HRA", Net::HttpClient::runningFailure())
                        : errorPage ? "HRA: connection HTTP error " + std::to_string(status)
                        : data ? std::string(reinterpret_cast<const char*>(data), length)
                               : std::string());
        return;
    }
    bool accepted = false;
    std::string detail;
    try {
        const ReplyDocument document(data, length);
        const HraLoginOutcome outcome = hraReadLoginReply(document.object());
        if (!outcome.accepted) {
            logLine(outcome.line);
            detail = outcome.detail;
        } else {
            // Started before the lock is taken: if this throws, the old session and its timer are
            // untouched, and the timer factory never runs under sessionMutex.
            auto timer = m_startTimer();
            std::shared_ptr<void> previous;
            {
                std::lock_guard lock(sessionMutex);
                m_session.sessionId = outcome.sessionId;
                m_session.userId = outcome.userId;
                m_session.userData = userDataOf(outcome.userId, outcome.sessionId);
                m_session.country = outcome.country;
                // Only the exact country "DE" gives German; "AT", for example, gives "en".
                m_session.language = outcome.country == "DE" ? "de" : "en";
                m_session.subscribed = outcome.subscribed;
                // Marks replies to requests of the previous session as stale; m_keepAliveReply and
                // m_logoutReply compare this number.
                ++m_session.generation;
                // The old timer is swapped out here but destroyed after the lock is released, when
                // `previous` goes out of scope.
                previous = std::exchange(keepAliveTimer, std::move(timer));
            }
            if (outcome.subscriptionName) setSubscriptionName(*outcome.subscriptionName);
            accepted = true;
        }
    } catch (const std::exception& error) {
        logLine("HRA login error: " + std::to_string(status) + " exception: " + error.what());
        detail = "JSON error";
    } catch (...) {
        logLine("HRA login error: " + std::to_string(status));
        detail = "JSON error";
    }
    loginInProgress = false;
    // Called outside the try block, so an exception from the callback is not taken for a JSON
    // error and does not lead to a second call.
    callback(accepted, accepted ? std::string() : detail);
}

std::shared_ptr<void> HraClient::m_startTimer()
{
    // The client owns the timer and the timer owns this closure. A shared pointer here would form
    // a cycle and keep the client from being destroyed.
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    // The timer fires on the main thread; the request goes out from a background task.
    auto run = [weak] {
        Dispatch::runAsync(
            [weak] {
                if (const auto client = weak.lock()) client->m_keepAlive();
            },
            Dispatch::Priority::Low);
    };
    if (m_timer) return m_timer(kKeepAliveMs, std::move(run));
    return std::make_shared<Util::DelayedCall>(kKeepAliveMs, true, std::move(run));
}

void HraClient::m_keepAlive()
{
    std::string userData;
    std::uint64_t generation = 0;
    {
        // User data and generation are copied together, so the reply can be matched to the session
        // it was sent for. The lock ends before post, whose step may run at once and take it
        // again.
        std::lock_guard lock(sessionMutex);
        userData = m_session.userData;
        generation = m_session.generation;
    }
    // The session may have ended between the timer firing and this background task running.
    if (userData.empty()) return;
    std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
    post("/user/keepAlive", "userData=" + userData,
         [weak, generation](bool ok, std::int32_t status, const Data::JsonValue* root) {
             if (const auto client = weak.lock()) client->m_keepAliveReply(generation, ok, status, root);
         });
}

void HraClient::m_keepAliveReply(std::uint64_t generation, bool ok, std::int32_t status, const Data::JsonValue* root)
{
    // A failed keep-alive leaves the session as it is, and the timer keeps running.
    if (!ok) {
        logLine("HRA Link: keepAlive connection error: " + std::to_string(status));
        return;
    }
    const HraKeepAliveOutcome outcome = hraReadKeepAliveReply(root);
    for (const auto& line : outcome.lines) logLine(line);
    if (outcome.userIdUnrecognized) loginInProgress = false;
    if (!outcome.sessionId) return;
    std::lock_guard lock(sessionMutex);
    // A reply that outlived its session, or one that finds the session ended, changes nothing.
    if (generation != m_session.generation || m_session.userData.empty()) return;
    // userData is rebuilt because requests send that text, not the separate ids. The generation
    // stays the same, so a logout already under way still matches this session.
    m_session.sessionId = *outcome.sessionId;
    if (outcome.userId) m_session.userId = *outcome.userId;
    m_session.userData = userDataOf(m_session.userId, m_session.sessionId);
}

// With a session and `revoke`, the server is asked first and the session is cleared only once it
// accepts; a failure keeps the user signed in. Otherwise the session is cleared locally at once
// and the callback gets true.
void HraClient::logout(bool revoke, ResultCallback callback)
{
    std::string userData;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(sessionMutex);
        userData = m_session.userData;
        generation = m_session.generation;
    }
    if (!userData.empty() && revoke) {
        std::weak_ptr<HraClient> weak = hraWeakClient(weakSelf);
        post("/user/logout", "userData=" + userData,
             [weak, generation, callback](bool ok, std::int32_t status, const Data::JsonValue* root) {
                 if (const auto client = weak.lock()) client->m_logoutReply(generation, ok, status, root, callback);
             });
        return;
    }
    m_clearSession();
    replaceHttpClient(Net::HttpClient::accountSession());
    if (callback) callback(true);
}

void HraClient::m_logoutReply(std::uint64_t generation, bool ok, std::int32_t status, const Data::JsonValue* root,
                              const ResultCallback& callback)
{
    bool done = false;
    if (!ok) {
        logLine("HRA Link: Logout connection error: " + std::to_string(status));
    } else if (root && hraStatusIsOk(*root)) {
        // Read in its own block because m_clearSession takes sessionMutex itself. If a logout goes
        // out at generation 5 and a new sign-in makes it 6, the new session stays, yet the
        // callback still gets true because the server accepted the logout.
        bool current = false;
        {
            std::lock_guard lock(sessionMutex);
            current = generation == m_session.generation;
        }
        // A newer sign-in since the request went out keeps its session.
        if (current) m_clearSession();
        done = true;
    } else {
        logLine("HRA Logout error: " + (root ? hraText(*root, "message") : std::string()));
    }
    if (callback) callback(done);
}

// Takes the session lock and the favourites lock one after the other, never both at once. Callers
// must hold neither.
void HraClient::m_clearSession()
{
    std::shared_ptr<void> timer;
    {
        std::lock_guard lock(sessionMutex);
        timer = std::move(keepAliveTimer);
        m_session.userId.clear();
        m_session.sessionId.clear();
        m_session.userData.clear();
        // Makes a keep-alive reply still on its way stale, so it cannot bring the session back.
        ++m_session.generation;
    }
    // Released between the two locked blocks, so the timer is destroyed with neither lock held.
    timer.reset();
    {
        // The next account must not inherit this one's favourites, here or in the index.
        std::lock_guard lock(favoritesMutex);
        favoriteAlbums.clear();
        favoriteTracks.clear();
        favoriteArtists.clear();
        favoriteAlbumIds.clear();
        favoriteTrackIds.clear();
        favoriteArtistIds.clear();
        m_editsDuringRefresh.clear();
        if (favoritesIndex) favoritesIndex->removeService(Service::HRA);
        forgetCachedUserPlaylists();
    }
}

}  // namespace Corvelane::Streaming
