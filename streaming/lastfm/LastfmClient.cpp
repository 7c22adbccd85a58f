// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/lastfm/LastfmClient.h"

#include "foundation/log/Log.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/client/ServiceAddress.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Files.h"
#include "foundation/util/Strings.h"
#include "streaming/net/ConnectionFaultWords.h"
#include "streaming/net/HttpClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// A signing reply is one address; anything longer is not one.
constexpr std::size_t kSigningReplyLimit = 64 * 1024;
// 64 MiB (67,108,864 bytes), the most the constructor reads back from a saved queue.
constexpr std::size_t kQueueFileLimit = 64u << 20;

// A reply without a body may come with a null pointer, from which a std::string must not be built;
// it becomes an empty text.
std::string bodyText(std::size_t length, const std::uint8_t* data)
{
    return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

// What a sign-in step that got no usable answer tells the user: what the host said, or,
// when it said nothing (refused, timed out), that the connection failed.
// Read within the request's completion: when no reply came, what happened instead.
std::string connectionMessage(bool ok, std::int32_t status, const std::string& said)
{
    // The host's own words win. With nothing said, a request that failed is put down to the
    // connection, and one that was answered is told by its status: 502 gives "Last.fm: connection
    // HTTP error 502".
    if (!said.empty()) return said;
    if (!ok) return Net::signInFailureWords("Last.fm", Net::HttpClient::runningFailure());
    return "Last.fm: connection HTTP error " + std::to_string(status);
}

// An error status whose body is no JSON object: nothing in it says why, the status does.
bool errorPage(std::int32_t status, const std::string& body)
{
    // A 403 whose body is a JSON object is no error page: the sign-in code goes on to read its
    // "error" text. The same status with an HTML body is one.
    if (status < 400) return false;
    const Streaming::ReplyDocument document(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    return document.object() == nullptr;
}

// Durations come from tags and streams: anything outside a 32-bit count of seconds is none.
std::int32_t wholeSeconds(double seconds)
{
    // The bounds are tested before the cast, because converting a double that does not fit an
    // int32 is undefined. 215.9 gives 215; NaN, -1 and 2147483648 (2 to the power 31) give 0.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= 2147483648.0) return 0;
    return static_cast<std::int32_t>(seconds);
}

// Letters, digits, "_" and "-" mean the same in an address with or without encoding. "&", "#", "/"
// and "%" are among those left out, since they could end the token or alter what follows.
bool isTokenByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The name and its bracketed index are encoded together: index 2 of "artist" reads artist[2] once
// decoded. Fields with the same index belong to the same scrobble.
void appendIndexed(std::string& query, const char* name, std::size_t index, const std::string& value)
{
    query += '&';
    query += Util::percentEncode(std::string(name) + "[" + std::to_string(index) + "]");
    query += '=';
    query += Util::percentEncode(value);
}

}  // namespace

// Turns a reply into fields without judging it; m_applySignIn decides. A body that is no JSON
// object yields neither key nor name, which that method refuses.
LastfmClient::SignInDocument LastfmClient::readSignInDocument(const std::string& body)
{
    SignInDocument reply;
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const Data::JsonValue* root = document.object();
    if (!root) return reply;
    reply.success = Data::jsonIsTrue(Data::jsonMember(*root, "success"));
    // Key and name stay unset when they are missing or not texts, so that m_applySignIn can tell
    // an absent one from one that was sent.
    if (const auto key = Data::jsonString(Data::jsonMember(*root, "sessionKey"))) reply.sessionKey.emplace(*key);
    if (const auto name = Data::jsonString(Data::jsonMember(*root, "username"))) reply.userName.emplace(*name);
    if (const auto error = Data::jsonString(Data::jsonMember(*root, "error"))) reply.error.assign(*error);
    return reply;
}

LastfmClient::LastfmClient() : LastfmClient(Setup{LastfmEndpoints::fromSettings(), {}, {}, {}, 10000, {}}) {}

LastfmClient::LastfmClient(Setup setup) : m_setup(std::move(setup))
{
    // Without a queue file the queue lives in memory only, and m_saveQueue writes nothing either.
    if (m_setup.queueFile.empty()) return;
    const auto text = Util::readSmallFile(m_setup.queueFile, kQueueFileLimit);
    if (!text) return;
    // Ids are given out afresh at each start and are not saved; they only tell entries apart while
    // this object lives. Nothing is sent here and the limit is not applied: the next scrobble
    // trims the queue and starts the delivery.
    for (auto& entry : queueFromText(*text)) m_pending.push_back({m_nextId++, std::move(entry)});
}

LastfmClient::~LastfmClient() = default;

// The key alone decides. login() empties it but leaves the user name, so a name may be present
// while this is false.
bool LastfmClient::isLoggedIn() const
{
    std::lock_guard lock(m_sessionMutex);
    return !m_sessionKey.empty();
}

std::string LastfmClient::userName() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_userName;
}

// Hands out a shared pointer, so whoever took it can go on using the client after
// replaceHttpClient has put another in its place.
std::shared_ptr<Net::HttpClient> LastfmClient::httpClient() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_httpClient;
}

// Requests under way keep the old client through the pointer they captured; later ones get the new
// client.
void LastfmClient::replaceHttpClient(std::shared_ptr<Net::HttpClient> client)
{
    std::lock_guard lock(m_sessionMutex);
    m_httpClient = std::move(client);
}

// Key and name are copied under one lock, so they belong to the same session even if another
// thread signs in or out meanwhile.
LastfmClient::Session LastfmClient::m_session() const
{
    std::lock_guard lock(m_sessionMutex);
    return {m_sessionKey, m_userName};
}

// Both change under one lock, the counterpart of m_session(): no reader gets a new key with an old
// name.
void LastfmClient::m_setSession(std::string key, std::string name)
{
    std::lock_guard lock(m_sessionMutex);
    m_sessionKey = std::move(key);
    m_userName = std::move(name);
}

void LastfmClient::m_clear()
{
    m_setSession({}, {});
}

// Takes m_sessionMutex to read the key, so it must not be called with that mutex held. m_saveQueue
// calls it while m_queueMutex is held, which fixes the order: the queue's mutex first, the
// session's second, never the reverse.
void LastfmClient::m_log(const std::string& text, int level) const
{
    // Replies may quote the key back; whatever a line holds, the key never reaches the log.
    std::string line = text;
    // Only the key held at this moment is masked, so a line that may quote it has to be logged
    // before m_clear. The encoded form is replaced too, since addresses carry the key that way.
    if (const std::string key = m_session().sessionKey; !key.empty()) {
        Util::replaceAll(line, key, "[key]");
        Util::replaceAll(line, Util::percentEncode(key), "[key]");
    }
    if (m_setup.log)
        m_setup.log(line, level);
    else
        logMessage(line, level);
}

// Every GET of this class passes here. `done` may run before m_get returns, when nothing can be
// sent, so a caller must not hold a mutex that `done` needs; m_sendNextBatch lets go of the
// queue's mutex first.
void LastfmClient::m_get(const std::string& url,
                         std::function<void(bool ok, std::int32_t status, const std::string& body)> done,
                         std::chrono::milliseconds limit)
{
    const auto http = httpClient();
    if (!http || !isHttpsAddress(url)) {
        // No account service is set up: nothing is sent, as when offline.
        done(false, 0, {});
        return;
    }
    // The completion holds the HTTP client, so a replacement cannot end it mid-request.
    auto completion = [http, done = std::move(done)](bool ok, std::int32_t status, std::size_t length,
                                                     const std::uint8_t* data, const Net::HttpClient::Headers&) {
        done(ok, status, bodyText(length, data));
    };
    // A limit of zero means no limit of its own for the request; the sign-in steps pass
    // Net::kSignInTimeout.
    if (limit.count() > 0)
        http->getWithin(url, limit, std::move(completion));
    else
        http->get(url, std::move(completion));
}

// --- sign-in ---

void LastfmClient::requestOAuthLoginUrl(LoginUrlCallback callback)
{
    if (const std::string missing = m_setup.endpoints.notSetUpMessage(); !missing.empty()) {
        callback(false, missing, {});
        return;
    }
    // A session must be ended before a new sign-in. login() empties the key first, so its own way
    // through here is not stopped.
    if (isLoggedIn()) {
        callback(false, "Already logged in", {});
        return;
    }
    // Needs the object to be owned by a shared_ptr; otherwise the weak pointer is empty and no
    // completion would answer. The same holds wherever weak_from_this is used below.
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    m_get(m_setup.endpoints.loginPageUrl(),
          [weak, callback = std::move(callback)](bool ok, std::int32_t status, const std::string& body) {
              const auto self = weak.lock();
              if (!self) return;
              // The page address is the whole body, whatever the status; an error page is no
              // address, and its status is what is said.
              if (ok && !body.empty() && (status < 400 || isHttpsAddress(body))) {
                  callback(true, body, self->m_setup.endpoints.redirectUrl);
                  return;
              }
              self->m_log("Last.fm Link: Login connection error HTTP " + std::to_string(status), Util::LogError);
              callback(false, connectionMessage(ok, status, {}), {});
          },
          Net::kSignInTimeout);
}

// Takes a whole address, a query with its "?" or a bare query: "?token=abc&x=1" and "token=abc"
// both give "abc". An empty result means there is no usable token, and completeOAuthLogin stops
// there.
std::string LastfmClient::tokenFromQuery(const std::string& query)
{
    std::string_view rest(query);
    // The remote app hands back the whole address its browser reached: its query counts.
    if (rest.find("://") != std::string_view::npos) {
        // An address without a "?" has no query, so the rest becomes empty and no token is found.
        const std::size_t mark = rest.find('?');
        rest = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
    }
    if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
    std::string token;
    // Goes through the parts between "&" signs. An empty value is passed over and the last token
    // with a value wins: "token=a&token=&token=b" gives "b".
    while (true) {
        const std::size_t end = rest.find('&');
        const std::string_view part = rest.substr(0, end);
        const std::size_t equals = part.find('=');
        if (equals != std::string_view::npos && equals + 1 < part.size() && part.substr(0, equals) == "token")
            token.assign(part.substr(equals + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // The token goes into an address as it stands: only bytes that cannot change its meaning.
    for (const char c : token)
        if (!isTokenByte(c)) return {};
    return token;
}

void LastfmClient::completeOAuthLogin(const std::string& query, OnlineMessageCallback callback)
{
    if (const std::string missing = m_setup.endpoints.notSetUpMessage(); !missing.empty()) {
        callback(false, missing);
        return;
    }
    if (isLoggedIn()) {
        callback(false, "Already logged in");
        return;
    }
    // Checked before the request, because the token is appended to the exchange address without
    // encoding.
    const std::string token = tokenFromQuery(query);
    if (token.empty()) {
        m_clear();
        callback(false, "Error getting login credentials");
        return;
    }
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    m_get(m_setup.endpoints.tokenExchangeUrl() + token,
          [weak, callback = std::move(callback)](bool ok, std::int32_t status, const std::string& body) {
              const auto self = weak.lock();
              if (!self) return;
              // An error status with a JSON object is let through, so that the "error" text in it
              // reaches the user by way of m_applySignIn.
              if (!ok || errorPage(status, body)) {
                  self->m_log("Last.fm Link: Login connection error: " + std::to_string(status), Util::LogError);
                  self->m_clear();
                  // The markup of an error page is no message for the user: an empty text goes in
                  // its place, and connectionMessage falls back on the status.
                  callback(false, connectionMessage(ok, status, errorPage(status, body) ? std::string() : body));
                  return;
              }
              // Stays empty only if reading throws. A document that merely lacks fields is still a
              // reply, and m_applySignIn judges it.
              std::optional<SignInDocument> reply;
              try {
                  reply = readSignInDocument(body);
              } catch (const std::exception&) {
                  reply.reset();
              }
              if (!reply) {
                  self->m_log("Last.fm login error: " + std::to_string(status), Util::LogError);
                  self->m_clear();
                  callback(false, "JSON error");
                  return;
              }
              self->m_applySignIn(*reply, true, callback);
          },
          Net::kSignInTimeout);
}

// Last step of both sign-in and restore. Key and name are always required; with needSuccess a true
// "success" is too. A reply holding only key and name therefore passes for m_restore and is
// refused for completeOAuthLogin.
void LastfmClient::m_applySignIn(const SignInDocument& reply, bool needSuccess, const OnlineMessageCallback& callback)
{
    if ((reply.success || !needSuccess) && reply.sessionKey && reply.userName) {
        // The session is stored before the callback runs, so isLoggedIn() and userName() already
        // give the new state inside it.
        m_setSession(*reply.sessionKey, *reply.userName);
        callback(true, {});
        return;
    }
    m_log("Last.fm login error: " + loggableText(reply.error), Util::LogError);
    m_clear();
    callback(false, reply.error);
}

// The user name only chooses the way: empty opens the web page, anything else restores the session
// from the service. Neither the name nor the password is sent.
void LastfmClient::login(const std::string& userName, const std::string&, OnlineMessageCallback callback)
{
    {
        // The lock ends with this block, because both ways take the same mutex again. The key has
        // to go first: with one still held, requestOAuthLoginUrl would answer "Already logged in".
        std::lock_guard lock(m_sessionMutex);
        m_sessionKey.clear();
    }
    if (userName.empty())
        m_webLogin(std::move(callback));
    else
        m_restore(std::move(callback));
}

void LastfmClient::m_restore(OnlineMessageCallback callback)
{
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    m_get(m_setup.endpoints.restoreUrl,
          [weak, callback = std::move(callback)](bool ok, std::int32_t status, const std::string& body) {
              const auto self = weak.lock();
              if (!self) return;
              // Only a request that failed ends here. Once there is an answer, whatever its
              // status, the document is read and decides.
              if (!ok) {
                  self->m_log("Last.fm Link: Login connection error: " + std::to_string(status) +
                                  " detailedError: " + loggableText(body),
                              Util::LogError);
                  self->m_clear();
                  callback(false, connectionMessage(ok, status, body));
                  return;
              }
              std::optional<SignInDocument> reply;
              std::string description;
              try {
                  reply = readSignInDocument(body);
              } catch (const std::exception& error) {
                  // The text of the exception is kept for the log; the user hears only "JSON
                  // error".
                  description = error.what();
              }
              if (!reply) {
                  self->m_log("Last.fm login fatal error: " + std::to_string(status) + " exception: " + description,
                              Util::LogError);
                  self->m_clear();
                  callback(false, "JSON error");
                  return;
              }
              // A restore needs no "success": the service only answers what it still holds.
              self->m_applySignIn(*reply, false, callback);
          },
          Net::kSignInTimeout);
}

// Three steps: fetch the page's address, show it in the sheet, then hand what the sheet brings
// back to completeOAuthLogin, which extracts the token and exchanges it. A failure in any step
// clears the session and answers the callback.
void LastfmClient::m_webLogin(OnlineMessageCallback callback)
{
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    requestOAuthLoginUrl([weak, callback = std::move(callback)](bool ok, const std::string& page,
                                                                const std::string& redirect) {
        const auto self = weak.lock();
        if (!self) return;
        if (!ok || !self->m_setup.sheet) {
            // When `ok` is false, `page` holds the failure message instead of an address. Having
            // an address but no sheet to show it gets a message of its own.
            const std::string message = ok ? std::string("The Last.fm sign-in page cannot be shown here") : page;
            self->m_log("Last.fm Link: Login connection error: " + loggableText(message), Util::LogError);
            self->m_clear();
            callback(false, message);
            return;
        }
        // The sheet takes itself to the main thread; no Authorization goes with the page.
        self->m_setup.sheet(Util::localizedString("SettingsLastfmLoginTitle"), page, redirect, std::string(),
                            [weak, callback](bool shown, const std::string& result) {
                                const auto self = weak.lock();
                                if (!self) return;
                                // `result` has two meanings: after a completed sign-in it is the
                                // query or address with the token, otherwise the text of what went
                                // wrong.
                                if (shown && !result.empty()) {
                                    self->completeOAuthLogin(result, callback);
                                    return;
                                }
                                self->m_log("Last.fm Link: Login connection error: " + loggableText(result),
                                            Util::LogError);
                                self->m_clear();
                                callback(false, result);
                            });
    });
}

void LastfmClient::logout(bool remote, OnlineMessageCallback callback)
{
    // A local logout just forgets the session and always succeeds. Without a session there is
    // nothing to end at the service, so a remote one does the same.
    if (!remote || !isLoggedIn()) {
        m_clear();
        callback(true, {});
        return;
    }
    // A remote logout that cannot be sent leaves the session in place, as do the failures further
    // down; the user stays signed in.
    const auto http = httpClient();
    if (!http || !isHttpsAddress(m_setup.endpoints.signOutUrl)) {
        m_log("Last.fm Link: Logout connection error: 0", Util::LogError);
        callback(false, {});
        return;
    }
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    // The completion holds `http` because a successful logout replaces the member: without this
    // pointer the old client could be destroyed while its own completion is still running.
    http->post(m_setup.endpoints.signOutUrl, {}, std::nullopt,
               [weak, http, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                            const std::uint8_t* data, const Net::HttpClient::Headers&) {
                   const auto self = weak.lock();
                   if (!self) return;
                   if (!ok) {
                       self->m_log("Last.fm Link: Logout connection error: " + std::to_string(status), Util::LogError);
                       callback(false, {});
                       return;
                   }
                   // Only 200 and 204 count as signed out. Any other status, 500 for instance,
                   // leaves the key and the client as they are.
                   if (status == 200 || status == 204) {
                       self->m_clear();
                       // A fresh session: nothing of the old one's connections is kept.
                       self->replaceHttpClient(self->m_setup.makeHttpClient ? self->m_setup.makeHttpClient()
                                                                            : std::make_shared<Net::HttpClient>(true));
                       callback(true, {});
                       return;
                   }
                   const std::string body = bodyText(length, data);
                   const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
                   if (!document.object()) {
                       // A page that is no JSON (a proxy's, a server error's) still leaves a line.
                       self->m_log("Last.fm logout error: " + std::to_string(status), Util::LogError);
                   } else if (const SignInDocument reply = readSignInDocument(body); !reply.error.empty()) {
                       self->m_log("Last.fm Logout error: " + loggableText(reply.error), Util::LogError);
                   }
                   callback(false, {});
               });
}

// --- now playing ---

void LastfmClient::sendNowPlaying(Data::Track& track)
{
    // The key is copied once, so the check and the address use the same value even if a logout
    // comes in between. With no key or no artist nothing is sent and nobody is told.
    const std::string key = m_session().sessionKey;
    const auto artists = track.artistsText();
    if (key.empty() || !artists) return;
    // Two requests make one update: the signing service answers this one with a signed address,
    // and that is then posted to Last.fm.
    std::string url = m_setup.endpoints.signingBase + "/updateNowPlaying?sk=" + Util::percentEncode(key);
    url += "&artist=" + Util::percentEncode(*artists);
    url += "&track=" + Util::percentEncode(track.title);
    if (const auto album = track.album()) url += "&album=" + Util::percentEncode(album->title);
    // The identifier comes from the file's tags: encoded like every other value (a real one,
    // hex digits and "-", reads the same either way).
    if (!track.mbid.empty()) url += "&mbid=" + Util::percentEncode(track.mbid);
    // Always sent; a length that is not usable goes out as 0.
    url += "&duration=" + std::to_string(wholeSeconds(track.totalTime));

    std::weak_ptr<LastfmClient> weak = weak_from_this();
    const auto http = httpClient();
    m_get(url, [weak, http](bool ok, std::int32_t status, const std::string& body) {
        const auto self = weak.lock();
        if (!self) return;
        // A usable signing reply is a 200 with 1 to 65,536 bytes. Anything else is logged and the
        // update is lost: now-playing is neither queued nor tried again.
        if (!ok || status != 200 || body.empty() || body.size() > kSigningReplyLimit) {
            self->m_log("Last.fm Link: sendNowPlaying error getting signed URL: " + std::to_string(status),
                        Util::LogError);
            return;
        }
        const auto delivery = splitSignedAddress(body, self->m_setup.endpoints.deliveryHosts);
        if (!delivery) {
            // The reply may hold the key: only its address part is shown.
            self->m_log("Last.fm Link: sendNowPlaying erroneous retrieved signed URL: " +
                            loggableText(body.substr(0, body.find('?'))),
                        Util::LogError);
            return;
        }
        // The signed query travels as the body of the POST, not in its address. Success needs no
        // action, so only a failure leaves a line.
        http->post(delivery->address, delivery->body, Net::HttpClient::Headers{},
                   [weak](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                          const Net::HttpClient::Headers&) {
                       if (ok) return;
                       if (const auto self = weak.lock())
                           self->m_log("Last.fm Link: sendNowPlaying error sending updateNowPlaying request HTTP: " +
                                           std::to_string(status) + " error: " + loggableText(bodyText(length, data)),
                                       Util::LogError);
                   });
    });
}

// Splits at the first "?": what stands before it is the address to post to, what follows is the
// body. Nothing is returned unless the address is https and its host is on the list, so a signing
// reply cannot send the data elsewhere.
std::optional<LastfmClient::SignedDelivery> LastfmClient::splitSignedAddress(const std::string& reply,
                                                                             const std::vector<std::string>& hosts)
{
    const std::size_t question = reply.find('?');
    if (question == std::string::npos) return std::nullopt;
    SignedDelivery delivery{reply.substr(0, question), reply.substr(question + 1)};
    static const std::string scheme = "https://";
    if (delivery.address.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    // Host and optional port, up to the next "/". If there is none, find gives npos, and npos
    // minus the scheme's 8 characters is still longer than any text, so substr takes all that
    // remains.
    const std::string authority =
        delivery.address.substr(scheme.size(), delivery.address.find('/', scheme.size()) - scheme.size());
    // These bytes could make an HTTP client read another host than the one compared below: what
    // stands before "@" is user information, and "#" ends the address. Spaces and control
    // characters are refused as well.
    for (const char c : delivery.address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '@' || c == '\\' || c == '#') return std::nullopt;
    // The authority without its port, so "name:443" gives "name". A list entry without a port thus
    // fits any port, one with a port only that port.
    const std::string host = authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size()
                                                                                          : authority.rfind(':'));
    // The comparison is exact, upper and lower case included. Empty entries are skipped, since one
    // would match an address that has no host.
    for (const auto& allowed : hosts)
        if (!allowed.empty() && (allowed == authority || allowed == host)) return delivery;
    return std::nullopt;
}

// --- scrobbles ---

void LastfmClient::scrobble(Data::Track& track, std::int64_t timestamp, std::uint64_t played,
                            ScrobbleCallback callback)
{
    // Without a session the play is not queued for later; the callback is answered at once.
    if (m_session().sessionKey.empty()) {
        callback();
        return;
    }
    // A length that is not a finite number counts as 0 and falls under the 30 seconds. Of a
    // 600-second track 240 played seconds are enough and 239 are not; of a 200-second track 100
    // are enough.
    const double duration = std::isfinite(track.totalTime) ? track.totalTime : 0.0;
    // Played means more than 239 seconds, or half the track, of a track of at least 30.
    if (duration < 30.0 || (played <= 239 && static_cast<double>(played) < duration / 2.0)) {
        callback();
        return;
    }
    // A track without an artist gives no entry, but the call goes on: entries left from earlier
    // still get their delivery.
    std::optional<PendingScrobble> entry;
    if (const auto artists = track.artistsText()) {
        entry.emplace();
        entry->artists = *artists;
        entry->title = track.title;
        if (const auto album = track.album()) entry->album = album->title;
        entry->mbid = track.mbid;
        entry->duration = wholeSeconds(duration);
        entry->timestamp = timestamp;
    }
    std::size_t dropped = 0;
    {
        // A unique_lock, because the ways out below must unlock before they call the callback or
        // log.
        std::unique_lock lock(m_queueMutex);
        if (entry) {
            // The oldest entries make room. With a limit of 10000 and 10005 entries loaded from
            // the file, six go, leaving 9999 and the new one. A limit of 0 counts as 1, so the new
            // entry always fits.
            while (m_pending.size() >= std::max<std::size_t>(1, m_setup.queueLimit)) {
                m_pending.erase(m_pending.begin());
                ++dropped;
            }
            m_pending.push_back({m_nextId++, std::move(*entry)});
            // Saved before anything is sent, so the entry outlives the program if the delivery
            // never finishes.
            m_saveQueue();
        }
        if (m_pending.empty()) {
            lock.unlock();
            callback();
            return;
        }
        // Answered by m_finishDeliveries when the round ends, whether or not the entries were
        // accepted: the callback tells that the attempt is over, not that it succeeded.
        m_waiting.push_back(std::move(callback));
        // The running delivery takes the new entry along when it has sent what it holds.
        if (m_delivering) {
            lock.unlock();
            if (dropped)
                m_log("Last.fm Link: scrobble queue full, " + std::to_string(dropped) + " oldest entry dropped",
                      Util::LogWarning);
            return;
        }
        // Set under the same lock that tested it, so two threads cannot both start a delivery. It
        // stays set over all batches until m_finishDeliveries.
        m_delivering = true;
    }
    if (dropped)
        m_log("Last.fm Link: scrobble queue full, " + std::to_string(dropped) + " oldest entry dropped",
              Util::LogWarning);
    // Called with the queue's mutex released, since this method takes it itself.
    m_sendNextBatch();
}

// One turn of the delivery: sign a batch, post it, settle it, then come back here from
// m_onScrobblesPosted. The entries stay in the queue until they are settled, so a failure on the
// way loses none.
void LastfmClient::m_sendNextBatch()
{
    const std::string key = m_session().sessionKey;
    std::vector<std::uint64_t> batch;
    std::string url;
    {
        std::lock_guard lock(m_queueMutex);
        if (!key.empty() && !m_pending.empty()) {
            url = m_setup.endpoints.signingBase + "/signedQuery?sk=" + Util::percentEncode(key) +
                  "&method=track.scrobble";
            // Takes the oldest entries first, kBatchLimit at most. The index starts at 0 in each
            // batch, while the ids collected alongside say later which entries were sent.
            for (std::size_t j = 0; j < m_pending.size() && j < kBatchLimit; ++j) {
                const PendingScrobble& entry = m_pending[j].entry;
                appendIndexed(url, "artist", j, entry.artists);
                appendIndexed(url, "track", j, entry.title);
                appendIndexed(url, "timestamp", j, std::to_string(entry.timestamp));
                // An optional field is simply left out; the others keep their index, so nothing
                // shifts to a neighbouring entry.
                if (entry.album) appendIndexed(url, "album", j, *entry.album);
                if (!entry.mbid.empty()) appendIndexed(url, "mbid", j, entry.mbid);
                appendIndexed(url, "duration", j, std::to_string(entry.duration));
                batch.push_back(m_pending[j].id);
            }
        }
    }
    // The normal end, when the queue is empty, and also the way out after a logout: without a key
    // no batch is built and the entries stay for a later session.
    if (batch.empty()) {
        m_finishDeliveries();
        return;
    }
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    const auto http = httpClient();
    m_get(url, [weak, http, batch = std::move(batch)](bool ok, std::int32_t status, const std::string& body) mutable {
        if (const auto self = weak.lock()) self->m_postSignedScrobbles(http, std::move(batch), ok, status, body);
    });
}

void LastfmClient::m_postSignedScrobbles(const std::shared_ptr<Net::HttpClient>& http,
                                         std::vector<std::uint64_t> batch, bool ok, std::int32_t status,
                                         const std::string& body)
{
    // Ends the round instead of trying again at once. The entries stay queued, and the next call
    // of scrobble starts over with them.
    if (!ok || status != 200 || body.empty() || body.size() > kSigningReplyLimit) {
        m_log("Last.fm Link: sendTrackScrobble could not get a signed URL, HTTP " + std::to_string(status),
              Util::LogError);
        m_finishDeliveries();
        return;
    }
    const auto delivery = splitSignedAddress(body, m_setup.endpoints.deliveryHosts);
    if (!delivery || !http) {
        m_log("Last.fm Link: sendTrackScrobble erroneous retrieved signed URL: " +
                  loggableText(body.substr(0, body.find('?'))),
              Util::LogError);
        m_finishDeliveries();
        return;
    }
    std::weak_ptr<LastfmClient> weak = weak_from_this();
    // The batch's ids travel with the request, because the queue may grow or lose its oldest
    // entries before the answer comes.
    http->post(delivery->address, delivery->body, Net::HttpClient::Headers{},
               [weak, batch = std::move(batch)](bool ok, std::int32_t status, std::size_t length,
                                                const std::uint8_t* data, const Net::HttpClient::Headers&) {
                   if (const auto self = weak.lock())
                       self->m_onScrobblesPosted(batch, ok, status, bodyText(length, data));
               });
}

void LastfmClient::m_onScrobblesPosted(const std::vector<std::uint64_t>& batch, bool ok, std::int32_t status,
                                       const std::string& body)
{
    if (!ok) {
        m_log("Last.fm Link: sendTrackScrobble delivery failed: " + loggableText(body), Util::LogError);
        m_finishDeliveries();
        return;
    }
    // 503: Last.fm could not take them now; anything else settles exactly what was sent.
    if (status == 503) {
        // Nothing is removed here, so the same entries go out again with the delivery that the
        // next scrobble starts.
        m_finishDeliveries();
        return;
    }
    {
        // Removal goes by id, not by position: entries added while the request ran stay, and one
        // dropped meanwhile for lack of room is just not found.
        std::lock_guard lock(m_queueMutex);
        std::erase_if(m_pending, [&](const Queued& queued) {
            return std::find(batch.begin(), batch.end(), queued.id) != batch.end();
        });
        m_saveQueue();
    }
    // Goes on until the queue is empty, which also takes in entries queued during this delivery.
    // Each turn has removed what it sent.
    m_sendNextBatch();
}

// Every way out of a delivery must come through here while the client lives; otherwise
// m_delivering would stay set and later scrobbles would wait for a delivery that no longer runs.
void LastfmClient::m_finishDeliveries()
{
    std::vector<ScrobbleCallback> waiting;
    {
        // The flag and the list change together: a scrobble on another thread either is among the
        // callbacks taken here or finds the flag clear and starts its own delivery.
        std::lock_guard lock(m_queueMutex);
        m_delivering = false;
        waiting.swap(m_waiting);
    }
    // Run without the lock, because a callback may call scrobble again, which takes the queue's
    // mutex.
    for (auto& callback : waiting) callback();
}

// A copy in queue order, including entries that are just being sent and not yet settled.
std::vector<LastfmClient::PendingScrobble> LastfmClient::pendingScrobbles() const
{
    std::lock_guard lock(m_queueMutex);
    std::vector<PendingScrobble> copy;
    copy.reserve(m_pending.size());
    for (const auto& queued : m_pending) copy.push_back(queued.entry);
    return copy;
}

// The caller must hold m_queueMutex, as m_pending is read without locking. The whole queue is
// written each time; if that fails, the queue in memory stays and the next save tries again.
void LastfmClient::m_saveQueue()
{
    if (m_setup.queueFile.empty()) return;
    std::vector<PendingScrobble> entries;
    entries.reserve(m_pending.size());
    for (const auto& queued : m_pending) entries.push_back(queued.entry);
    if (!Util::writeFileReplacing(m_setup.queueFile, queueText(entries), true))
        m_log("Last.fm Link: the scrobble queue could not be saved to " + m_setup.queueFile, Util::LogWarning);
}

// The counterpart of queueFromText: a member renamed here must be renamed there, or saved entries
// are skipped or lose a field. Ids are not written.
std::string LastfmClient::queueText(const std::vector<PendingScrobble>& queue)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartArray();
    for (const auto& entry : queue) {
        writer.StartObject();
        Data::writeJsonKey(writer, "artist");
        Data::writeJsonText(writer, entry.artists);
        Data::writeJsonKey(writer, "track");
        Data::writeJsonText(writer, entry.title);
        // Left out when there is none, so that it is read back as no album and not as an empty
        // title.
        if (entry.album) {
            Data::writeJsonKey(writer, "album");
            Data::writeJsonText(writer, *entry.album);
        }
        Data::writeJsonKey(writer, "mbid");
        Data::writeJsonText(writer, entry.mbid);
        Data::writeJsonKey(writer, "duration");
        writer.Int(entry.duration);
        Data::writeJsonKey(writer, "timestamp");
        writer.Int64(entry.timestamp);
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads entries one by one and skips those it cannot use, so one bad element does not cost the
// rest. The order is kept, oldest first, which the trimming in scrobble relies on.
std::vector<LastfmClient::PendingScrobble> LastfmClient::queueFromText(const std::string& text)
{
    std::vector<PendingScrobble> queue;
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const Data::JsonValue* root = document.root();
    const std::size_t count = root ? Data::jsonArraySize(root) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Data::JsonValue& element = Data::jsonArrayElement(*root, i);
        const auto artists = Data::jsonString(Data::jsonMember(element, "artist"));
        const auto title = Data::jsonString(Data::jsonMember(element, "track"));
        const auto timestamp = Data::jsonInt64(Data::jsonMember(element, "timestamp"));
        // Artist, title and time are the least a scrobble needs. A missing album, mbid or duration
        // does not cost the entry.
        if (!artists || !title || !timestamp) continue;
        PendingScrobble entry;
        entry.artists.assign(*artists);
        entry.title.assign(*title);
        if (const auto album = Data::jsonString(Data::jsonMember(element, "album"))) entry.album.emplace(*album);
        if (const auto mbid = Data::jsonString(Data::jsonMember(element, "mbid"))) entry.mbid.assign(*mbid);
        // A missing or unreadable duration becomes 0, and so does a negative one such as -5;
        // wholeSeconds never yields less either.
        entry.duration = std::max(0, Data::jsonInt32(Data::jsonMember(element, "duration")).value_or(0));
        entry.timestamp = *timestamp;
        queue.push_back(std::move(entry));
    }
    return queue;
}

}  // namespace Corvelane::Streaming
