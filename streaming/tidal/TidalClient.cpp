// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/tidal/TidalClient.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/net/ConnectionFaultWords.h"
#include "streaming/net/HttpClient.h"

#include <chrono>
#include <exception>
#include <utility>
#include <vector>

namespace Corvelane::Streaming {

namespace {

const char* const kAlreadyLoggedIn = "Already logged in";
const char* const kJsonError = "JSON error";
const char* const kCredentialsError = "Error getting login credentials";
const char* const kSessionEnded = "TIDAL login error: the sign-in was ended";

const std::string kConnectionError = "TIDAL: connection HTTP error ";

std::string bodyText(const std::uint8_t* data, std::size_t length)
{
    if (!data) return {};
    return loggableText(std::string_view(reinterpret_cast<const char*>(data), length), 256);
}

// What a sign-in step that got no usable answer tells the user: what the host said, or,
// when it said nothing (refused, timed out), that the connection failed.
// A sign-in step without a usable answer: the status the host answered, or, when no reply
// came, what happened instead. Read within the request's completion.
std::string connectionError(bool ok, std::int32_t status)
{
    if (!ok) return Net::signInFailureWords("TIDAL", Net::HttpClient::runningFailure());
    return kConnectionError + std::to_string(status);
}

std::string connectionMessage(bool ok, std::int32_t status, const std::uint8_t* data, std::size_t length)
{
    std::string said = bodyText(data, length);
    return said.empty() ? connectionError(ok, status) : said;
}

std::optional<std::string> textMember(const Data::JsonValue& object, std::string_view key)
{
    if (const auto text = Data::jsonString(Data::jsonMember(object, key))) return std::string(*text);
    return std::nullopt;
}

// Code and state go into the exchange's address as they came: only URL characters that
// cannot add, cut or redirect a parameter.
bool isUrlToken(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '%';
        if (!plain) return false;
    }
    return true;
}

bool isCountryCode(const std::string& text)
{
    return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

// A header value: printable, without line breaks that would start another header.
bool isHeaderValue(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// The "key=value" pairs of a query: a piece without "=" or with an empty value is skipped;
// values end at a line break and are not decoded; a later piece wins.
std::map<std::string, std::string> queryPairs(std::string query)
{
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (equals != std::string::npos) {
            std::string value = piece.substr(equals + 1);
            value = value.substr(0, value.find_first_of("\r\n"));
            if (!value.empty()) pairs[piece.substr(0, equals)] = value;
        }
        start = end + 1;
    }
    return pairs;
}

// The query of a redirect given whole ("scheme://auth/tidal?code=...") or as its query.
std::string queryOf(const std::string& text)
{
    const std::size_t mark = text.find('?');
    return mark == std::string::npos ? text : text.substr(mark + 1);
}

}  // namespace

TidalClient::TidalClient(Setup setup)
    : UnavailableServiceClient(Service::TIDAL),
      m_endpoints(std::move(setup.endpoints)),
      m_preferences(std::move(setup.preferences)),
      m_clock(std::move(setup.clock)),
      m_logLine(std::move(setup.log)),
      m_sheet(std::move(setup.sheet)),
      m_session(std::make_shared<const Session>())
{
}

TidalClient::~TidalClient() = default;

void TidalClient::logLine(const std::string& line) const
{
    logServiceLine(m_logLine, line);
}

std::function<void(const std::string&)> TidalClient::replyLog() const
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    return [weak](const std::string& line) {
        if (const auto self = std::static_pointer_cast<TidalClient>(weak.lock())) self->logLine(line);
    };
}

std::int64_t TidalClient::m_now() const
{
    return serviceNowSeconds(m_clock);
}

std::shared_ptr<Net::HttpClient> TidalClient::http()
{
    return httpClientOrAccountSession();
}

bool TidalClient::isLoggedIn() const
{
    const auto s = session();
    return !s->sessionId.empty() && !s->userId.empty();
}

std::string TidalClient::qualityWord(std::int32_t code)
{
    switch (code) {
    case 1: return "LOW";
    case 2: return "HIGH";
    case 4: return "LOSSLESS";
    case 8: return "HI_RES";
    default: return {};
    }
}

std::optional<TidalClient::QualityLimits> TidalClient::qualityLimits(const std::string& highestSoundQuality)
{
    std::string word = highestSoundQuality;
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word == "HI_RES" || word == "HI_RES_LOSSLESS" || word == "LOSSLESS_HD") return QualityLimits{8, 15};
    // A CD-quality account asks for no hi-res stream.
    if (word == "LOSSLESS") return QualityLimits{4, 7};
    if (word == "HIGH") return QualityLimits{2, 3};
    if (word == "LOW") return QualityLimits{1, 1};
    return std::nullopt;
}

bool TidalClient::m_current(std::uint64_t generation) const
{
    std::lock_guard lock(tokenMutex);
    return generation == m_generation;
}

void TidalClient::m_forgetCredentials()
{
    if (!m_preferences) return;
    m_preferences->setStreamingUsername(Service::TIDAL, std::string());
    m_preferences->setStreamingPassword(Service::TIDAL, std::string());
}

std::uint64_t TidalClient::m_endSession(std::shared_ptr<const Session> next)
{
    std::deque<TokenRequest> released;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(tokenMutex);
        generation = ++m_generation;
        accessToken.clear();
        tokenExpiry = 0;
        released.swap(tokenWaiters);
        if (next) {
            auto stamped = std::make_shared<Session>(*next);
            stamped->generation = generation;
            m_session.store(std::move(stamped));
        } else {
            auto empty = std::make_shared<Session>();
            empty->generation = generation;
            m_session.store(std::move(empty));
        }
    }
    if (!next) {
        {
            std::lock_guard lock(favoritesMutex);
            favoriteAlbums.clear();
            favoriteTracks.clear();
            favoriteArtists.clear();
            favoriteAlbumIds.clear();
            favoriteTrackIds.clear();
            favoriteArtistIds.clear();
        }
        forgetCachedUserPlaylists();
        // The session header goes with the old client.
        replaceHttpClient(Net::HttpClient::accountSession());
    }
    // Requests that waited for a token of the ended session go out without one and end
    // through their own failure path.
    for (auto& request : released) request(std::string());
    return generation;
}

// ---------------------------------------------------------------------------------------
// The token gate.

void TidalClient::renewSession(ResultCallback done)
{
    if (!isLoggedIn()) {
        done(false);
        return;
    }
    {
        // The service took the token as ended, whatever its date said: the next request through
        // the gate, this one, asks for a new one.
        std::lock_guard lock(tokenMutex);
        tokenExpiry = 0;
    }
    ensureAccessToken([done](const std::string& token) { done(!token.empty()); });
}

void TidalClient::ensureAccessToken(TokenRequest request)
{
    const std::int64_t now = m_now();
    if (tokenExpiry.load() >= now + 300) {
        std::string token;
        {
            std::lock_guard lock(tokenMutex);
            token = accessToken;
        }
        request(token);
        return;
    }
    bool first = false;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(tokenMutex);
        first = tokenWaiters.empty();
        tokenWaiters.push_back(std::move(request));
        generation = m_generation;
    }
    if (!first) return;
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    http()->get(m_endpoints.tidalAccessTokenUrl(),
                [weak, generation](bool ok, std::int32_t, std::size_t length, const std::uint8_t* data,
                                   const Net::HttpClient::Headers&) {
                    const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
                    if (!self) return;
                    std::string token;
                    std::int64_t expiry = 0;
                    if (ok && data && length > 0) {
                        const ReplyDocument document(data, length);
                        if (const auto* root = document.object()) {
                            const auto text = textMember(*root, "accessToken");
                            const auto date = textMember(*root, "expirationDate");
                            if (text && date) {
                                if (const auto when = utcFromDateText(*date, true)) {
                                    token = text->substr(0, text->find('\0'));
                                    expiry = *when;
                                }
                            }
                        }
                    }
                    self->m_onAccessToken(generation, std::move(token), expiry);
                });
}

void TidalClient::m_onAccessToken(std::uint64_t generation, std::string token, std::int64_t expiry)
{
    std::deque<TokenRequest> released;
    {
        std::lock_guard lock(tokenMutex);
        // The session this token was asked for has ended; its waiters were released then,
        // and a new session asks its own.
        if (generation != m_generation) return;
        accessToken = token;
        tokenExpiry = expiry;
        released.swap(tokenWaiters);
    }
    for (auto& request : released) request(token);
}

// ---------------------------------------------------------------------------------------
// Sign-in.

void TidalClient::m_accountGet(const std::string& url, Reply reply)
{
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    // Every account-service step here is part of a sign-in, which the user waits for.
    http()->getWithin(url, Net::kSignInTimeout,
                      [weak, reply = std::move(reply)](bool ok, std::int32_t status, std::size_t length,
                                                       const std::uint8_t* data, const Net::HttpClient::Headers&) {
                          const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
                          if (self) reply(*self, ok, status, length, data);
                      });
}

void TidalClient::m_signInFailed(std::uint64_t generation, bool refused, const std::string& message,
                                 const MessageCallback& callback)
{
    if (refused) m_forgetCredentials();
    // A sign-out meanwhile owns the state: this sign-in leaves it alone.
    if (m_current(generation)) {
        m_endSession();
        loginInProgress = false;
    }
    callback(false, message);
}

void TidalClient::requestOAuthLoginUrl(LoginUrlCallback callback)
{
    if (isLoggedIn() || loginInProgress) {
        callback(false, kAlreadyLoggedIn, std::string());
        return;
    }
    if (!m_endpoints.missingSetting().empty()) {
        callback(false, m_endpoints.notSetUpMessage(), std::string());
        return;
    }
    m_requestLoginAddress(std::move(callback));
}

void TidalClient::m_requestLoginAddress(LoginUrlCallback callback)
{
    m_accountGet(m_endpoints.loginAddressUrl(), [callback](TidalClient& self, bool ok, std::int32_t status,
                                                           std::size_t length, const std::uint8_t* data) {
        // The address is the whole body; an error page is no address, and its status is said.
        if (!ok || !data || length == 0 ||
            (status >= 400 && !isHttpsAddress(std::string(reinterpret_cast<const char*>(data), length)))) {
            self.logLine("TIDAL Link: Login connection error HTTP " + std::to_string(status));
            callback(false, connectionError(ok, status), std::string());
            return;
        }
        const std::string address(reinterpret_cast<const char*>(data), length);
        const auto pairs = queryPairs(queryOf(address));
        const auto state = pairs.find("state");
        {
            std::lock_guard lock(self.tokenMutex);
            self.m_pendingState = state == pairs.end() ? std::string() : state->second;
        }
        callback(true, address, self.m_endpoints.redirectUrl());
    });
}

void TidalClient::completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback)
{
    if (isLoggedIn()) {
        callback(false, kAlreadyLoggedIn);
        return;
    }
    const auto pairs = queryPairs(queryOf(redirectQuery));
    auto value = [&](const char* key) {
        const auto found = pairs.find(key);
        return found == pairs.end() ? std::string() : found->second;
    };
    const std::string code = value("code");
    const std::string state = value("state");
    const std::string error = value("error");
    std::optional<std::string> pending;
    {
        std::lock_guard lock(tokenMutex);
        // One redirect per login address: a second one, or one nobody asked for, is refused.
        pending.swap(m_pendingState);
    }
    const bool matches = pending && (pending->empty() || *pending == state);
    if (!error.empty() || code.empty() || state.empty() || !matches || !isUrlToken(code) || !isUrlToken(state)) {
        // Only the service's own "error" says anything about the account.
        if (!error.empty()) m_forgetCredentials();
        loginInProgress = false;
        std::string message = kCredentialsError;
        if (!error.empty()) message += ": " + loggableText(error);
        callback(false, message);
        return;
    }
    loginInProgress = true;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(tokenMutex);
        generation = ++m_generation;
    }
    m_accountGet(m_endpoints.codeExchangeUrl() + "?code=" + code + "&state=" + state,
                 [generation, callback](TidalClient& self, bool ok, std::int32_t status, std::size_t length,
                                        const std::uint8_t* data) {
                     self.m_codeReply(generation, ok, status, length, data, callback);
                 });
}

void TidalClient::m_codeReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                              const std::uint8_t* data, const MessageCallback& callback)
{
    const std::string statusText = std::to_string(status);
    if (!ok) {
        logLine("Tidal Link: Login connection error: " + statusText);
        m_signInFailed(generation, false, connectionMessage(ok, status, data, length), callback);
        return;
    }
    std::optional<std::string> name;
    std::optional<std::string> error;
    {
        const ReplyDocument document(data, length);
        if (const auto* root = document.object()) {
            if (Data::jsonIsTrue(Data::jsonMember(*root, "success"))) name = textMember(*root, "name");
            if (!name) error = textMember(*root, "error");
        }
    }
    if (name) {
        if (m_preferences) m_preferences->setStreamingUsername(Service::TIDAL, *name);
        m_fetchSession(generation, callback);
        return;
    }
    logLine("Tidal login error: " + statusText);
    if (error) {
        m_signInFailed(generation, true, loggableText(*error, 256), callback);
        return;
    }
    m_signInFailed(generation, false, kJsonError, callback);
}

void TidalClient::login(const std::string& userName, const std::string&, MessageCallback callback)
{
    if (!m_endpoints.missingSetting().empty()) {
        callback(false, m_endpoints.notSetUpMessage());
        return;
    }
    if (isLoggedIn() || loginInProgress.exchange(true)) {
        callback(false, kAlreadyLoggedIn);
        return;
    }
    if (!userName.empty()) {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(tokenMutex);
            generation = ++m_generation;
        }
        m_fetchSession(generation, std::move(callback));
        return;
    }
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    m_requestLoginAddress([weak, callback](bool ok, const std::string& address, const std::string& redirect) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (!ok) {
            // The address could not be had: nothing was said about the account.
            self->loginInProgress = false;
            callback(false, address);
            return;
        }
        self->m_showSheet(address, redirect, callback);
    });
}

void TidalClient::m_showSheet(const std::string& address, const std::string& redirect, MessageCallback callback)
{
    if (!m_sheet) {
        loginInProgress = false;
        callback(false, "Web sign-in is not available");
        return;
    }
    const std::string title =
        Util::utf8Prefix(Util::fillPlaceholders(Util::localizedString("SettingsStrmLoginTitle"), {"TIDAL"}), 255);
    // The sign-in page is behind the account service: it is asked with the token this client
    // holds from its device sign-in (the window sends it only to the account host).
    std::string token;
    {
        std::lock_guard lock(tokenMutex);
        token = accessToken;
    }
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    m_sheet(title, address, redirect, token, [weak, callback](bool ok, const std::string& text) {
        const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
        if (!self) return;
        if (ok && !text.empty()) {
            self->completeOAuthLogin(text, callback);
            return;
        }
        // A closed or failed sheet says nothing about the account: it stays stored.
        self->logLine("Tidal Link: Login connection error: " + loggableText(text));
        {
            std::lock_guard lock(self->tokenMutex);
            self->m_pendingState.reset();
        }
        self->loginInProgress = false;
        callback(false, text);
    });
}

void TidalClient::m_fetchSession(std::uint64_t generation, MessageCallback callback)
{
    m_accountGet(m_endpoints.tidalProxyBaseUrl() + "/sessions",
                 [generation, callback](TidalClient& self, bool ok, std::int32_t status, std::size_t length,
                                        const std::uint8_t* data) {
                     self.m_sessionReply(generation, ok, status, length, data, callback);
                 });
}

void TidalClient::m_sessionReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                                 const std::uint8_t* data, const MessageCallback& callback)
{
    const std::string statusText = std::to_string(status);
    if (!ok) {
        const std::string body = bodyText(data, length);
        logLine("Tidal Link: Login connection error: " + statusText + " detailedError: " + body);
        m_signInFailed(generation, false, connectionMessage(ok, status, data, length), callback);
        return;
    }
    // What the reply says, decided inside the guard; the callback runs outside it.
    Session pending;
    std::optional<std::string> refusal;  // the message of an unusable reply
    bool refused = false;
    try {
        const ReplyDocument document(data, length);
        const auto* root = document.object();
        std::optional<std::string> sessionId;
        std::optional<std::string> country;
        const Data::JsonValue* user = nullptr;
        if (root) {
            sessionId = textMember(*root, "sessionId");
            country = textMember(*root, "countryCode");
            user = Data::jsonMember(*root, "userId");
        }
        if (!sessionId || !user || !country || !isHeaderValue(*sessionId) || !isCountryCode(*country)) {
            std::string message;
            if (root)
                if (const auto text = textMember(*root, "userMessage")) message = loggableText(*text);
            logLine("TIDAL login error: " + message);
            // An answer of the service about the account, not a failure of its own.
            refused = root != nullptr && status > 0 && status < 500;
            refusal = message;
        } else if (const auto number = Data::jsonInt64(user); number && *number >= 0) {
            pending.userId = std::to_string(*number);
        } else if (const auto text = Data::jsonString(user); text && isHeaderValue(std::string(*text))) {
            pending.userId = std::string(*text);
        } else {
            logLine("TIDAL login error: unrecognized userId");
            refused = true;
            refusal = std::string();
        }
        if (!refusal) {
            pending.sessionId = *sessionId;
            pending.countryCode = *country;
        }
    } catch (const std::exception& error) {
        logLine("Tidal login fatal error: " + statusText + " exception: " + error.what());
        refusal = kJsonError;
        refused = false;
    }
    if (refusal) {
        m_signInFailed(generation, refused, *refusal, callback);
        return;
    }
    if (!m_current(generation)) {
        callback(false, kSessionEnded);
        return;
    }
    pending.generation = generation;
    http()->setAdditionalHeaders("X-Tidal-SessionId", pending.sessionId);
    m_accountGet(m_endpoints.tidalProxyBaseUrl() + "/users/" + Util::percentEncode(pending.userId) + "/subscription",
                 [pending, callback](TidalClient& self, bool ok, std::int32_t status, std::size_t length,
                                     const std::uint8_t* data) {
                     self.m_subscriptionReply(pending, ok, status, length, data, callback);
                 });
}

void TidalClient::m_subscriptionReply(const Session& pending, bool ok, std::int32_t status, std::size_t length,
                                      const std::uint8_t* data, const MessageCallback& callback)
{
    const std::uint64_t generation = pending.generation;
    const std::string statusText = std::to_string(status);
    if (!ok) {
        logLine("Tidal Link: Login connection error: " + statusText + "\nDetailed error: " + bodyText(data, length));
        m_signInFailed(generation, false, statusText, callback);
        return;
    }
    std::optional<std::string> subscription;
    std::optional<std::string> quality;
    try {
        const ReplyDocument document(data, length);
        if (const auto* root = document.object()) {
            if (const auto* kind = Data::jsonMember(*root, "subscription"); Data::jsonIsObject(kind))
                subscription = textMember(*kind, "type");
            quality = textMember(*root, "highestSoundQuality");
        }
    } catch (const std::exception& error) {
        logLine("Tidal login error: " + statusText + " exception: " + error.what());
        m_signInFailed(generation, false, kJsonError, callback);
        return;
    }
    std::string name = subscription ? loggableText(*subscription, 64) : subscriptionName();
    if (name == "PREMIUM_PLUS") name = "HiFi Plus";
    if (!quality) {
        setSubscriptionName(name);
        std::string message = Util::localizedString("TidalLoginNoQualityError");
        if (const auto at = message.find("{0}"); at != std::string::npos) message.replace(at, 3, name);
        m_signInFailed(generation, true, message, callback);
        return;
    }
    if (!m_current(generation)) {
        callback(false, kSessionEnded);
        return;
    }
    setSubscriptionName(name);
    if (const auto limits = qualityLimits(*quality)) {
        m_maxQuality = limits->maxQuality;
        m_allowedQualities = limits->allowed;
    }
    // The new session starts without the token of any earlier one.
    m_endSession(std::make_shared<const Session>(pending));
    loginInProgress = false;
    callback(true, std::string());
}

// ---------------------------------------------------------------------------------------
// Sign-out.

void TidalClient::logout(bool endSession, ResultCallback callback)
{
    const auto ended = session();
    const bool signedIn = !ended->sessionId.empty() && !ended->userId.empty();
    // The old client carries the session header the service needs to end the session.
    const auto old = httpClientSnapshot();
    m_endSession();
    loginInProgress = false;
    {
        std::lock_guard lock(tokenMutex);
        m_pendingState.reset();
    }
    if (!endSession || !signedIn || !old) {
        callback(true);
        return;
    }
    std::weak_ptr<StreamingServiceClient> weak = weakSelf;
    old->post(m_endpoints.tidalProxyBaseUrl() + "/logout", "sessionId=" + Util::percentEncode(ended->sessionId),
              Net::HttpClient::Headers{{"Content-Type", "application/x-www-form-urlencoded"}},
              [weak, callback](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                               const Net::HttpClient::Headers&) {
                  const auto self = std::static_pointer_cast<TidalClient>(weak.lock());
                  if (!self) return;
                  const std::string statusText = std::to_string(status);
                  if (!ok) {
                      self->logLine("Tidal Link: Logout connection error: " + statusText);
                      callback(false);
                      return;
                  }
                  if (status == 200 || status == 204) {
                      callback(true);
                      return;
                  }
                  try {
                      const ReplyDocument document(data, length);
                      if (const auto* root = document.object())
                          if (const auto text = textMember(*root, "userMessage"))
                              self->logLine("Tidal Logout error: " + loggableText(*text));
                  } catch (const std::exception& error) {
                      self->logLine("Tidal logout error: " + statusText + " exception: " + error.what());
                  }
                  callback(false);
              });
}

}  // namespace Corvelane::Streaming
