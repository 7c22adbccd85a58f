// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/qobuz/QobuzClient.h"

#include "foundation/log/Log.h"
#include "foundation/records/ServiceRefusal.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/net/ConnectionFaultWords.h"
#include "streaming/net/HttpClient.h"
#include "streaming/qobuz/QobuzJson.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

namespace Corvelane::Streaming {

namespace {

const char* const kAlreadyLoggedIn = "Already logged in";
const char* const kLoginError = "Qobuz login error";
const char* const kJsonError = "JSON error";
const std::string kConnectionError = "Qobuz: connection HTTP error ";

// A sign-in step without a usable answer: the status the host answered, or, when no reply
// came, what happened instead. Read within the request's completion.
std::string connectionError(bool ok, std::int32_t status)
{
    if (!ok) return Net::signInFailureWords("Qobuz", Net::HttpClient::runningFailure());
    return kConnectionError + std::to_string(status);
}

// The service answered and did not fail itself: only then is an account taken as refused.
bool refusedBy(bool ok, std::int32_t status)
{
    return ok && status > 0 && status < 500;
}

// An id member that may be an integer or a text, as decimal text.
std::optional<std::string> textMember(const Data::JsonValue& object, std::string_view key)
{
    if (const auto text = Data::jsonString(Data::jsonMember(object, key))) return std::string(*text);
    return std::nullopt;
}

std::string lengthText(std::size_t length)
{
    return std::to_string(length) + " bytes";
}

}  // namespace

QobuzClient::QobuzClient(Setup setup)
    : UnavailableServiceClient(Service::Qobuz),
      m_endpoints(std::move(setup.endpoints)),
      m_preferences(std::move(setup.preferences)),
      m_clock(std::move(setup.clock)),
      m_logLine(std::move(setup.log)),
      m_sheet(std::move(setup.sheet))
{
}

// Steps still waiting for a token are dropped unrun: a client that is gone calls nobody back.
QobuzClient::~QobuzClient() = default;

void QobuzClient::m_log(const std::string& line) const
{
    logServiceLine(m_logLine, line);
}

std::int64_t QobuzClient::m_now() const
{
    return serviceNowSeconds(m_clock);
}

std::shared_ptr<Net::HttpClient> QobuzClient::m_http()
{
    return httpClientOrAccountSession();
}

std::string QobuzClient::queryValue(const std::string& text)
{
    return Util::percentEncode(text);
}

std::string QobuzClient::messageText(const std::uint8_t* data, std::size_t length)
{
    if (!data) return {};
    std::string text = Util::ensureUtf8(std::string_view(reinterpret_cast<const char*>(data), length));
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) {
                                  const auto byte = static_cast<unsigned char>(c);
                                  return byte < 0x20 || byte == 0x7f;
                              }),
               text.end());
    return Util::utf8Prefix(text, 256);
}

bool QobuzClient::isLoggedIn() const
{
    std::lock_guard lock(tokenMutex);
    return !m_session.accessToken.empty() || !m_session.userAuthToken.empty();
}

QobuzClient::Session QobuzClient::session() const
{
    std::lock_guard lock(tokenMutex);
    return m_session;
}

bool QobuzClient::m_current(std::uint64_t generation) const
{
    std::lock_guard lock(tokenMutex);
    return generation == m_generation;
}

std::uint64_t QobuzClient::m_generationNow() const
{
    std::lock_guard lock(tokenMutex);
    return m_generation;
}

void QobuzClient::m_failAll(std::deque<Waiter> waiters)
{
    for (auto& waiter : waiters)
        if (waiter.fail) waiter.fail();
}

// ---------------------------------------------------------------------------------------
// The token gate.

void QobuzClient::ensureAccessToken(RequestStep step, StepFailure fail)
{
    const std::int64_t now = m_now();
    std::string token;
    bool run = false;
    bool refused = false;
    bool first = false;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(tokenMutex);
        if (now + 300 <= m_session.accessTokenExpiry) {
            token = m_session.accessToken;
            run = true;
        } else if (now < m_backOffUntil) {
            refused = true;
        } else {
            first = m_waitingRequests.empty();
            m_waitingRequests.push_back(Waiter{std::move(step), std::move(fail)});
            generation = m_generation;
        }
    }
    if (run) {
        step(token);
        return;
    }
    if (refused) {
        if (fail) fail();
        return;
    }
    if (!first) return;
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    m_http()->get(m_endpoints.accessTokenUrl,
                  [weak, generation](bool ok, std::int32_t, std::size_t length, const std::uint8_t* data,
                                     const Net::HttpClient::Headers&) {
                      const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
                      if (self) self->m_tokenReply(generation, ok, length, data);
                  });
}

void QobuzClient::m_tokenReply(std::uint64_t generation, bool ok, std::size_t length, const std::uint8_t* data)
{
    std::string token;
    std::int64_t expiry = 0;
    if (ok && length > 0) {
        const ReplyDocument document(data, length);
        if (const auto* root = document.object()) {
            const auto text = textMember(*root, "accessToken");
            const auto date = textMember(*root, "expirationDate");
            if (text && date) {
                if (const auto when = utcFromDateText(*date, true)) {
                    token = *text;
                    expiry = *when;
                }
            }
        }
    }
    const std::int64_t now = m_now();
    std::deque<Waiter> waiters;
    {
        std::lock_guard lock(tokenMutex);
        // The session this token was asked for has ended: the new one has its own queue.
        if (generation != m_generation) return;
        m_session.accessToken = token;
        m_session.accessTokenExpiry = expiry;
        waiters.swap(m_waitingRequests);
        if (token.empty()) {
            m_backOffSeconds = m_backOffSeconds == 0 ? kFirstBackOffSeconds
                                                     : std::min(kMaxBackOffSeconds, m_backOffSeconds * 2);
            m_backOffUntil = now + m_backOffSeconds;
        } else {
            m_backOffSeconds = 0;
            m_backOffUntil = 0;
        }
    }
    // Without a token the service would refuse every waiting request: each ends at once.
    if (token.empty()) {
        m_failAll(std::move(waiters));
        return;
    }
    for (auto& waiter : waiters) waiter.step(token);
}

void QobuzClient::renewSession(ResultCallback done)
{
    bool webSession = false;
    {
        std::lock_guard lock(tokenMutex);
        webSession = !m_session.accessToken.empty();
        if (webSession) {
            // The service took the token as ended, whatever its date said: the gate asks for a
            // new one, at once, for every request that waits on it.
            m_session.accessTokenExpiry = 0;
            m_backOffUntil = 0;
        }
    }
    if (!webSession) {
        done(false);
        return;
    }
    ensureAccessToken([done](const std::string& token) { done(!token.empty()); }, [done] { done(false); });
}

// ---------------------------------------------------------------------------------------
// Sign-in.

void QobuzClient::m_signInGet(const std::string& url, SignInReply reply)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // The user waits for the answer: a host that never gives one is given up on.
    m_http()->getWithin(url, Net::kSignInTimeout, [weak, reply = std::move(reply)](bool ok, std::int32_t status, std::size_t length,
                                                        const std::uint8_t* data, const Net::HttpClient::Headers&) {
        const auto self = weak.lock();
        if (!self) return;
        reply(ok, status, length, data);
    });
}

void QobuzClient::m_signInStep(const std::string& url, std::uint64_t generation, SignInStep step,
                               MessageCallback callback)
{
    QobuzClient* raw = this;
    m_signInGet(url, [raw, generation, step, callback = std::move(callback)](
                         bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data) {
        (raw->*step)(generation, ok, status, length, data, callback);
    });
}

void QobuzClient::m_signInFailed(bool refused, const std::string& message, const MessageCallback& callback)
{
    if (refused && m_preferences) {
        m_preferences->setStreamingUsername(Service::Qobuz, std::string());
        m_preferences->setStreamingPassword(Service::Qobuz, std::string());
    }
    loginInProgress = false;
    callback(false, message);
}

void QobuzClient::login(const std::string& userName, const std::string& password, MessageCallback callback)
{
    if (!m_endpoints.missingSetting().empty()) {
        callback(false, m_endpoints.notSetUpMessage());
        return;
    }
    if (password.empty() && userName.empty()) {
        // The web sign-in: the address first, then the sheet, then the code.
        std::weak_ptr<StreamingServiceClient> weak = weakSelf;
        requestOAuthLoginUrl([weak, callback](bool ok, const std::string& first, const std::string& redirect) {
            const auto self = std::static_pointer_cast<QobuzClient>(weak.lock());
            if (!self) return;
            if (!ok) {
                // The address could not be had: nothing was said about the account.
                self->m_signInFailed(false, first, callback);
                return;
            }
            if (!self->m_sheet) {
                self->m_signInFailed(false, "Web sign-in is not available", callback);
                return;
            }
            const std::string title =
                Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString("SettingsStrmLoginTitle"), {"Qobuz"}), 255);
            // The page is the service's own: no bearer header goes with it.
            self->m_sheet(title, first, redirect, std::string(), [weak, callback](bool sheetOk, const std::string& text) {
                const auto client = std::static_pointer_cast<QobuzClient>(weak.lock());
                if (!client) return;
                if (sheetOk && !text.empty()) {
                    client->completeOAuthLogin(text, callback);
                    return;
                }
                // A closed or failed sheet is no refusal of the account: it stays stored.
                client->m_log("Qobuz Link: Login connection error: " + text);
                client->m_signInFailed(false, text, callback);
            });
        });
        return;
    }
    std::uint64_t generation = 0;
    bool refused = false;
    {
        std::lock_guard lock(tokenMutex);
        // One sign-in at a time, and none over a session: two replies would mix two accounts.
        refused = loginInProgress || !m_session.accessToken.empty() || !m_session.userAuthToken.empty();
        if (!refused) {
            loginInProgress = true;
            generation = ++m_generation;
        }
    }
    if (refused) {
        callback(false, kAlreadyLoggedIn);
        return;
    }
    if (password.empty()) {
        m_requestUserInfo(generation, std::move(callback));
        return;
    }
    const std::string url = m_endpoints.apiBase + "/user/login?username=" + queryValue(userName) +
                            "&password=" + queryValue(password) +
                            "&device_manufacturer_id=" + queryValue(Util::platformUuid());
    m_http()->setAdditionalHeaders("X-App-Id", m_endpoints.appId);
    m_signInStep(url, generation, &QobuzClient::m_passwordReply, std::move(callback));
}

void QobuzClient::m_passwordReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                                  const std::uint8_t* data, const MessageCallback& callback)
{
    // The client of this session: a sign-out meanwhile replaces it, and its successor must
    // never carry this reply's user token.
    const auto http = m_http();
    // A sign-out came first: this reply signs nobody in.
    if (!m_current(generation)) {
        callback(false, kLoginError);
        return;
    }
    const std::string statusText = std::to_string(status);
    if (!ok) {
        m_log("Qobuz Link: Login connection error: " + statusText);
        // No answer came to say why: the connection is the reason, never an empty text.
        m_signInFailed(false, connectionError(ok, status), callback);
        return;
    }
    try {
        const ReplyDocument document(data, length);
        const auto* root = document.object();
        if (!root) {
            m_log("Qobuz login server error: " + statusText);
            // A success status with a body that is no answer is no server error to the user.
            const bool unreadable = status >= 200 && status < 300;
            m_signInFailed(refusedBy(ok, status),
                           unreadable ? "Qobuz login: " + serviceFailureText("Qobuz", status)
                                      : "Qobuz login: server error " + statusText,
                           callback);
            return;
        }
        const auto userToken = textMember(*root, "user_auth_token");
        if (!userToken) {
            m_log("Qobuz login error: " + statusText);
            m_signInFailed(refusedBy(ok, status), kLoginError, callback);
            return;
        }
        std::deque<Waiter> dropped;
        std::optional<std::string> label;
        // Read into a copy; it replaces the session only while the generation holds.
        Session s = session();
        {
            s.userId.clear();
            s.rightsMask = 0;
            if (const auto* user = Data::jsonMember(*root, "user"); Data::jsonIsObject(user)) {
                if (const auto id = qobuzIdText(Data::jsonMember(*user, "id"))) s.userId = *id;
                if (const auto language = textMember(*user, "language_code")) s.languageCode = *language;
                if (const auto* credential = Data::jsonMember(*user, "credential"); Data::jsonIsObject(credential)) {
                    if (const auto id = qobuzIdText(Data::jsonMember(*credential, "id"))) s.credentialId = *id;
                    if (const auto* parameters = Data::jsonMember(*credential, "parameters");
                        Data::jsonIsObject(parameters)) {
                        label = textMember(*parameters, "label");
                        if (Data::jsonIsTrue(Data::jsonMember(*parameters, "lossy_streaming"))) {
                            s.maxFormatId = 5;
                            s.rightsMask = 5;
                        }
                        if (Data::jsonIsTrue(Data::jsonMember(*parameters, "lossless_streaming"))) {
                            s.maxFormatId = 6;
                            s.rightsMask |= 6;
                        }
                        if (Data::jsonIsTrue(Data::jsonMember(*parameters, "hires_streaming")) ||
                            Data::jsonIsTrue(Data::jsonMember(*parameters, "hires_purchases_streaming"))) {
                            s.maxFormatId = 7;
                            s.rightsMask |= 31;
                        }
                    }
                }
            }
            s.userAuthToken = *userToken;
            s.accessToken.clear();
            s.accessTokenExpiry = kNoExpiry;
        }
        bool stale = false;
        {
            std::lock_guard lock(tokenMutex);
            stale = generation != m_generation;
            if (!stale) {
                m_session = std::move(s);
                dropped.swap(m_waitingRequests);
            }
        }
        if (stale) {
            callback(false, kLoginError);
            return;
        }
        http->setAdditionalHeaders("X-User-Auth-Token", *userToken);
        setSubscriptionName(label.value_or(std::string()));
        // Steps queued for a token of the session before: they end with their failure.
        m_failAll(std::move(dropped));
        loginInProgress = false;
    } catch (const std::exception& error) {
        m_log("Qobuz login error: " + statusText + " exception: " + error.what());
        m_signInFailed(false, kJsonError, callback);
        return;
    }
    callback(true, std::string());
}

void QobuzClient::m_requestUserInfo(std::uint64_t generation, MessageCallback callback)
{
    m_signInStep(m_endpoints.userInfoUrl(), generation, &QobuzClient::m_userInfoReply, std::move(callback));
}

void QobuzClient::m_userInfoReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                                  const std::uint8_t* data, const MessageCallback& callback)
{
    if (!m_current(generation)) {
        callback(false, kLoginError);
        return;
    }
    if (!ok || status != 200) {
        m_log("Qobuz Link: Login get user info error: " + std::to_string(status));
        m_signInFailed(refusedBy(ok, status), messageText(data, length), callback);
        return;
    }
    // The body holds the access token: the log gets its length only.
    const std::string received = " received: " + lengthText(length);
    try {
        const ReplyDocument document(data, length);
        const auto* root = document.object();
        if (!root) {
            m_log("Qobuz login get user info error: 200" + received);
            m_signInFailed(true, "Qobuz login: get user info error 200", callback);
            return;
        }
        const auto token = textMember(*root, "accessToken");
        if (!token) {
            m_log("Qobuz login error: 200" + received);
            m_signInFailed(true, kLoginError, callback);
            return;
        }
        std::int64_t expiry = kNoExpiry;
        const auto dateText = textMember(*root, "tokenExpirationDate");
        const bool dateGiven = dateText && !dateText->empty();
        if (dateGiven) {
            const auto date = utcFromDateText(*dateText, false);
            // A date that cannot be read would leave a session without a token: a failure.
            if (!date) {
                m_log("Qobuz login error: 200 unreadable token expiry" + received);
                m_signInFailed(true, kLoginError, callback);
                return;
            }
            expiry = *date;
        }
        std::deque<Waiter> dropped;
        Session s = session();
        {
            s.accessToken = *token;
            s.accessTokenExpiry = expiry;
            s.userAuthToken.clear();
            s.userId.clear();
            s.rightsMask = 0;
            if (const auto id = qobuzIdText(Data::jsonMember(*root, "userId"))) s.userId = *id;
            if (const auto language = textMember(*root, "languageCode")) s.languageCode = *language;
            if (const auto id = qobuzIdText(Data::jsonMember(*root, "credentialId"))) s.credentialId = *id;
            s.maxFormatId = 27;
            s.rightsMask = 31;
        }
        bool stale = false;
        {
            std::lock_guard lock(tokenMutex);
            stale = generation != m_generation;
            if (!stale) {
                m_session = std::move(s);
                dropped.swap(m_waitingRequests);
                m_backOffSeconds = 0;
                m_backOffUntil = 0;
            }
        }
        if (stale) {
            callback(false, kLoginError);
            return;
        }
        setSubscriptionName(textMember(*root, "subscriptionName").value_or(std::string()));
        if (!dateGiven) m_http()->setAdditionalHeaders("X-App-Id", m_endpoints.appId);
        m_failAll(std::move(dropped));
        loginInProgress = false;
    } catch (const std::exception& error) {
        m_log("Qobuz login error: 200 exception: " + std::string(error.what()) + received);
        m_signInFailed(true, kJsonError, callback);
        return;
    }
    callback(true, std::string());
}

void QobuzClient::requestOAuthLoginUrl(LoginUrlCallback callback)
{
    if (!m_endpoints.missingSetting().empty()) {
        callback(false, m_endpoints.notSetUpMessage(), std::string());
        return;
    }
    if (isLoggedIn() || loginInProgress) {
        callback(false, kAlreadyLoggedIn, std::string());
        return;
    }
    const std::string redirect = m_endpoints.redirectUrl();
    QobuzClient* raw = this;
    m_signInGet(m_endpoints.loginAddressUrl, [raw, redirect, callback = std::move(callback)](
                                                 bool ok, std::int32_t status, std::size_t length,
                                                 const std::uint8_t* data) {
        // The address is the whole body; an error page is no address, and its status is said.
        if (ok && length > 0 && data &&
            (status < 400 || isHttpsAddress(std::string(reinterpret_cast<const char*>(data), length)))) {
            callback(true, std::string(reinterpret_cast<const char*>(data), length), redirect);
            return;
        }
        raw->m_log("Qobuz Link: Login connection error HTTP " + std::to_string(status));
        callback(false, connectionError(ok, status), std::string());
    });
}

void QobuzClient::completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback)
{
    if (!m_endpoints.missingSetting().empty()) {
        callback(false, m_endpoints.notSetUpMessage());
        return;
    }
    if (isLoggedIn()) {
        callback(false, kAlreadyLoggedIn);
        return;
    }
    // The sheet may hand back the whole redirect address or its query alone.
    std::string query = redirectQuery;
    if (const auto mark = query.find('?'); mark != std::string::npos) query = query.substr(mark + 1);
    if (const auto fragment = query.find('#'); fragment != std::string::npos) query.resize(fragment);
    std::string code;
    std::string error;
    std::size_t start = 0;
    while (start <= query.size() && error.empty()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string part = query.substr(start, end - start);
        start = end + 1;
        const auto equals = part.find('=');
        if (equals == std::string::npos || equals + 1 == part.size()) continue;
        const std::string key = part.substr(0, equals);
        const std::string value = Util::percentDecode(part.substr(equals + 1));
        if (key == "code") code = value;
        if (key == "error")
            error = value == "access_denied" ? Util::localizedString("StreamingQobuzAccessDenied") : value;
    }
    if (code.empty() || !error.empty()) {
        m_signInFailed(true, error.empty() ? "Error getting login credentials" : error, callback);
        return;
    }
    const std::uint64_t generation = m_generationNow();
    m_signInStep(m_endpoints.codeExchangeUrl + queryValue(code), generation, &QobuzClient::m_codeReply,
                 std::move(callback));
}

void QobuzClient::m_codeReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                              const std::uint8_t* data, const MessageCallback& callback)
{
    if (!m_current(generation)) {
        callback(false, kLoginError);
        return;
    }
    const std::string statusText = std::to_string(status);
    if (!ok) {
        m_log("Qobuz Link: Login connection error: " + statusText);
        m_signInFailed(false, "HTTP error " + statusText + " " + messageText(data, length), callback);
        return;
    }
    std::optional<std::string> userName;
    try {
        const ReplyDocument document(data, length);
        if (const auto* root = document.object()) userName = textMember(*root, "userName");
    } catch (const std::exception&) {
        userName.reset();
    }
    if (!userName) {
        m_log("Qobuz login error: " + statusText);
        m_signInFailed(refusedBy(ok, status), kJsonError, callback);
        return;
    }
    if (m_preferences) m_preferences->setStreamingUsername(Service::Qobuz, *userName);
    bool stale = false;
    {
        std::lock_guard lock(tokenMutex);
        stale = generation != m_generation;
        if (!stale) {
            loginInProgress = true;
            generation = ++m_generation;
        }
    }
    if (stale) {
        callback(false, kLoginError);
        return;
    }
    m_requestUserInfo(generation, callback);
}

// ---------------------------------------------------------------------------------------
// Sign-out.

void QobuzClient::logout(bool revoke, ResultCallback callback)
{
    bool tellService = false;
    {
        std::lock_guard lock(tokenMutex);
        const bool signedIn = !m_session.accessToken.empty() || !m_session.userAuthToken.empty();
        if (!signedIn && !loginInProgress) return;
        tellService = revoke && !m_session.accessToken.empty();
        // From here on no reply of the session that ends signs anybody in.
        ++m_generation;
    }
    if (!tellService) {
        m_clearSession(true, callback);
        return;
    }
    QobuzClient* raw = this;
    m_signInGet(m_endpoints.revocationUrl, [raw, callback = std::move(callback)](bool ok, std::int32_t status,
                                                                                 std::size_t, const std::uint8_t*) {
        const bool success = ok && (status == 200 || status == 204);
        if (!success) raw->m_log("Qobuz Link: Logout connection error: " + std::to_string(status));
        raw->m_clearSession(success, callback);
    });
}

void QobuzClient::m_clearSession(bool success, const ResultCallback& callback)
{
    std::deque<Waiter> dropped;
    {
        std::lock_guard lock(tokenMutex);
        const std::int64_t expiry = m_session.accessTokenExpiry;
        m_session = Session{};
        m_session.accessTokenExpiry = expiry;
        dropped.swap(m_waitingRequests);
        ++m_generation;
        m_backOffSeconds = 0;
        m_backOffUntil = 0;
    }
    setSubscriptionName(std::string());
    {
        // The next account must not see this one's favourites, lists or ids.
        std::lock_guard lock(favoritesMutex);
        favoriteAlbums.clear();
        favoriteTracks.clear();
        favoriteArtists.clear();
        favoriteAlbumIds.clear();
        favoriteTrackIds.clear();
        favoriteArtistIds.clear();
    }
    {
        // Under the cache's own lock: a fetch that checked its session before it ended has
        // finished writing, one that checks after it finds the session gone.
        std::lock_guard lock(m_cacheMutex);
        forgetCachedUserPlaylists();
    }
    // A new client has no session headers.
    replaceHttpClient(Net::HttpClient::accountSession());
    loginInProgress = false;
    m_failAll(std::move(dropped));
    callback(success);
}

}  // namespace Corvelane::Streaming
