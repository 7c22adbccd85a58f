// SPDX-License-Identifier: GPL-3.0-or-later
// The Last.fm client against a TLS loopback server playing the account service (sign-in and
// signing) and Last.fm (deliveries): the sign-in documents, the web sign-in with a scripted
// sheet, sign-out, the scrobble rules, the signed requests and what each delivery outcome does
// to the queue, the queue kept across a restart, and the session key kept out of the log and
// the queue file.

#include "streaming/lastfm/LastfmClient.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Files.h"
#include "streaming/net/HttpClient.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace TestFile_streaming_lastfm_LastfmClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::LastfmClient;

namespace {

// Drives a LastfmClient through whole HTTPS exchanges and judges it by what reaches LastfmStub, by
// the entries left in pendingScrobbles and by the log. A scrobble takes two requests: the client
// sends its parameters to the signing address, the stub returns them as a delivery address on
// itself, and the client posts that address's query to it. Tests that need waiting entries make
// the signing fail first and replace the route later. Answer and scrobbleAndWait turn callbacks
// into blocking calls, so the checks after them see the finished state.
constexpr const char* kSessionKey = "SeSsIoNkEy0123456789";

// The account service and Last.fm on one TLS loopback server: signing answers with the
// delivery address, the parameters and a stand-in signature (the client only splits it).
class LastfmStub : public RoutedServer {
public:
    LastfmStub()
    {
        for (const char* path : {"/api/lastfm/signedQuery", "/api/lastfm/updateNowPlaying"})
            route(path, [this](const LoopbackRequest& request) {
                // A target "/api/lastfm/signedQuery?sk=..." comes back as this server's /2.0/
                // address with the same query and the signature added. The request needs a "?":
                // without one, find gives npos and substr throws.
                return LoopbackReply::make(200, url("/2.0/") + request.target.substr(request.target.find('?')) +
                                                    "&api_sig=0123abcd");
            });
        answer("/2.0/", 200, "<lfm status=\"ok\"/>");
    }

    Streaming::LastfmEndpoints endpoints() const
    {
        Streaming::LastfmEndpoints e;
        e.accountBase = url("/api");
        e.signingBase = url("/api/lastfm");
        e.restoreUrl = url("/api/auth/lastfm/session");
        e.signOutUrl = url("/api/auth/lastfm/signout");
        e.redirectUrl = "https://www.example.org/auth/lastfm";
        // Allowed hosts are given with their port here; without this entry the client would refuse
        // the stub's own delivery address.
        e.deliveryHosts = {hostAndPort()};
        e.deliveryHosts.insert(e.deliveryHosts.end(), extraDeliveryHosts.begin(), extraDeliveryHosts.end());
        return e;
    }

    // Read when endpoints() is called, so a test has to fill it before makeClient; later additions
    // do not reach the client.
    std::vector<std::string> extraDeliveryHosts;
};

std::shared_ptr<Net::HttpClient> accountClient()
{
    Net::HttpClient::Options options;
    options.httpsOnly = true;
    return std::make_shared<Net::HttpClient>(options);
}

std::shared_ptr<LastfmClient> makeClient(const LastfmStub& stub, LogLines& log, std::string queueFile = {},
                                         LastfmClient::WebLoginSheet sheet = {}, std::size_t queueLimit = 10000)
{
    LastfmClient::Setup setup;
    setup.queueLimit = queueLimit;
    setup.endpoints = stub.endpoints();
    setup.log = log.sink();
    setup.queueFile = std::move(queueFile);
    setup.sheet = std::move(sheet);
    // A sign-out leaves the client with a new HTTP client (see SignOut); this factory offers one
    // with the same HTTPS-only options as the first, set below.
    setup.makeHttpClient = accountClient;
    auto client = std::make_shared<LastfmClient>(std::move(setup));
    client->replaceHttpClient(accountClient());
    return client;
}

// Catches a callback's arguments for a test to wait on. The arguments are stored decayed, so a
// const std::string& is kept as a copy that outlives the call. The callback points back to this
// object, which therefore has to live until the call has come. wait() can be used once, as the
// future gives its value up.
template <typename... Args>
struct Answer {
    std::promise<std::tuple<std::decay_t<Args>...>> promise;
    std::future<std::tuple<std::decay_t<Args>...>> future = promise.get_future();
    std::atomic<int> calls{0};
    auto callback()
    {
        return [this](Args... args) {
            // A second set_value would throw inside the client; extra calls are only counted, so a
            // test can check that there was exactly one.
            if (calls.fetch_add(1) == 0) promise.set_value(std::make_tuple(std::decay_t<Args>(args)...));
        };
    }
    std::tuple<std::decay_t<Args>...> wait()
    {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "no answer came";
        return future.get();
    }
};
using MessageAnswer = Answer<bool, const std::string&>;

// Signs the client in through the restore, which needs no "success".
void signIn(LastfmStub& stub, LastfmClient& client)
{
    stub.answer("/api/auth/lastfm/session", 200,
                std::string(R"({"sessionKey":")") + kSessionKey + R"(","username":"listener"})");
    MessageAnswer answer;
    client.login("1", "", answer.callback());
    const auto [ok, message] = answer.wait();
    ASSERT_TRUE(ok) << message;
}

Data::Track playedTrack(const std::string& title, double seconds, bool withArtist = true)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = title;
    track.totalTime = seconds;
    // The slash shows up as %2F in signed queries. Without an artist the cache stays unset, the
    // case that WhatCountsAsPlayed expects not to be queued.
    if (withArtist) track.artistsCache = std::vector<Data::Artist>{Data::Artist("AC/DC", "")};
    return track;
}

void scrobbleAndWait(LastfmClient& client, Data::Track track, std::int64_t timestamp, std::uint64_t played)
{
    std::promise<void> done;
    auto future = done.get_future();
    // The client calls this back also when it queues or sends nothing, as for a track that is too
    // short or while signed out; the tests rely on that to read the queue straight afterwards.
    client.scrobble(track, timestamp, played, [&done] { done.set_value(); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
}

// The "name[j]" keys of one signed query, decoded, in order.
std::vector<std::string> indexedKeys(const std::string& query, const std::string& name)
{
    std::vector<std::string> keys;
    // The brackets of an index are matched in their encoded form and stay so in the result, as in
    // "artist%5B0%5D"; the group leaves out the separator before the name and the "=" after it.
    const std::regex key("[?&](" + name + "%5B[0-9]+%5D)=");
    for (auto it = std::sregex_iterator(query.begin(), query.end(), key); it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

// A port on which nothing listens any more.
std::uint16_t closedPort()
{
    LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply::make(200, ""); });
    // The port is read before the server is destroyed on return; a connection to it then finds no
    // listener.
    return gone.port();
}

}  // namespace

TEST(LastfmClient, SignInDocumentsOfTheExchangeAndTheRestore)
{
    struct Case {
        const char* name;
        bool restore;
        std::string body;
        bool accepted;
        std::string message;
    };
    // The exchange is accepted only with a "success" that is the JSON value true: the text "true"
    // and the number 1 are refused, although key and name are there. The restore asks only for key
    // and name. A refusal hands on the "error" text, or nothing when the document has none. The
    // million opening brackets check that deep nesting ends in a refusal and not in an exhausted
    // stack.
    const std::vector<Case> cases = {
        {"exchange with success true", false, R"({"success":true,"sessionKey":"k1","username":"u1"})", true, ""},
        {"exchange without success", false, R"({"sessionKey":"k1","username":"u1","error":"no"})", false, "no"},
        {"exchange with success as text", false, R"({"success":"true","sessionKey":"k1","username":"u1"})", false, ""},
        {"exchange with success as 1", false, R"({"success":1,"sessionKey":"k1","username":"u1"})", false, ""},
        {"exchange not JSON", false, "<html>busy</html>", false, ""},
        {"exchange truncated", false, R"({"success":true,"sessionKey":"k1")", false, ""},
        {"exchange key of the wrong type", false, R"({"success":true,"sessionKey":5,"username":"u1"})", false, ""},
        {"restore without success", true, R"({"sessionKey":"k1","username":"u1"})", true, ""},
        {"restore refused", true, R"({"error":"expired"})", false, "expired"},
        {"restore deeply nested", true, std::string(1000000, '['), false, ""},
    };
    LastfmStub stub;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto client = makeClient(stub, log);
        stub.answer(c.restore ? "/api/auth/lastfm/session" : "/api/auth/lastfm/auth", 200, c.body);
        MessageAnswer answer;
        if (c.restore)
            client->login("1", "", answer.callback());
        else
            client->completeOAuthLogin("?token=abc", answer.callback());
        const auto [ok, message] = answer.wait();
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(client->isLoggedIn(), c.accepted);
        EXPECT_EQ(client->userName(), c.accepted ? "u1" : "");
        EXPECT_EQ(answer.calls.load(), 1);
    }
}

TEST(LastfmClient, TheTokenOfTheReturningQuery)
{
    struct Case {
        const char* query;
        const char* token;
    };
    // The last token that is not empty wins. A token with a character such as "%", "/", "#" or a
    // space counts as none; letters, digits, "_" and "-" pass. The part before the "?" of a whole
    // address is skipped.
    const std::vector<Case> cases = {
        {"?token=abc&x=1", "abc"},
        {"x=1&token=", ""},
        {"token=a&token=b", "b"},
        {"token=a&token=", "a"},
        {"token", ""},
        {"?token=A_b-9", "A_b-9"},
        // The token goes into the exchange address as it stands: nothing that could change it.
        {"token=a%2Fb", ""},
        {"token=a/../admin", ""},
        {"token=a#frag", ""},
        {"token=a b", ""},
        // The whole address the browser reached, as the remote app sends it.
        {"forge://lastfm?token=tok1", "tok1"},
        {"https://sign.in/done?x=1&token=t2", "t2"},
        {"forge://lastfm", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LastfmClient::tokenFromQuery(c.query), c.token) << c.query;

    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    MessageAnswer answer;
    client->completeOAuthLogin("?token=a%2F..%2Fx", answer.callback());
    const auto [ok, message] = answer.wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Error getting login credentials");
    // The token is refused before a request is sent: the stub is new in this test, so zero means
    // none at all.
    EXPECT_EQ(stub.requestCount(), 0u);
}

TEST(LastfmClient, WebSignInThroughTheSheet)
{
    LastfmStub stub;
    // The page address is taken from the body although the status is 500; the sign-in below
    // succeeds with it.
    stub.answer("/api/auth/lastfm/loginUri", 500, "https://www.example.org/lastfm/start?cb=1");
    stub.answer("/api/auth/lastfm/auth", 200, R"({"success":true,"sessionKey":"k9","username":"listener"})");
    struct Shown {
        std::string title, address, redirect;
    } shown;
    // The sheet captures these two by reference, so the second sign-in can be made to fail by
    // changing them, with the same client.
    std::string sheetAnswer = "?token=tok1&state=2";
    bool sheetOk = true;
    LogLines log;
    auto client = makeClient(stub, log, {},
                             [&](const std::string& title, const std::string& address, const std::string& redirect,
                                 const std::string& token, std::function<void(bool, const std::string&)> done) {
                                 EXPECT_EQ(token, "") << "Last.fm's page is not behind the account service";
                                 shown = {title, address, redirect};
                                 // Answers from inside the sheet call, so the client has to cope
                                 // with done running before the sheet returns.
                                 done(sheetOk, sheetAnswer);
                             });
    {
        MessageAnswer answer;
        client->login("", "", answer.callback());
        const auto [ok, message] = answer.wait();
        EXPECT_TRUE(ok) << message;
    }
    EXPECT_EQ(shown.title, Util::localizedString("SettingsLastfmLoginTitle"));
    EXPECT_EQ(shown.address, "https://www.example.org/lastfm/start?cb=1");
    EXPECT_EQ(shown.redirect, "https://www.example.org/auth/lastfm");
    const auto exchanges = stub.requests("/api/auth/lastfm/auth");
    ASSERT_EQ(exchanges.size(), 1u);
    // Only the token is taken from the sheet's "?token=tok1&state=2"; the state is not passed on.
    EXPECT_EQ(exchanges[0].target, "/api/auth/lastfm/auth?token=tok1");
    EXPECT_EQ(exchanges[0].headers.count("authorization"), 0u);
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->userName(), "listener");

    // Already signed in: the page address is refused at once.
    {
        Answer<bool, const std::string&, const std::string&> page;
        client->requestOAuthLoginUrl(page.callback());
        EXPECT_EQ(std::get<1>(page.wait()), "Already logged in");
    }
    // The sheet refuses: the message reaches the caller, the client ends signed out.
    sheetOk = false;
    sheetAnswer = "Other login already in progress";
    MessageAnswer refused;
    // login is accepted while signed in, unlike requestOAuthLoginUrl above, and opens the sheet
    // again; its failure costs the session that was there.
    client->login("", "", refused.callback());
    const auto [ok, message] = refused.wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Other login already in progress");
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(log.contains("Last.fm Link: Login connection error: Other login already in progress"));
}

TEST(LastfmClient, WithoutTheAccountServiceNothingIsSent)
{
    LastfmStub stub;
    LogLines log;
    LastfmClient::Setup setup;
    setup.log = log.sink();
    // The endpoints are left as Setup creates them, so the client has no address to ask and must
    // answer with the set-up message by itself.
    auto client = std::make_shared<LastfmClient>(std::move(setup));
    client->replaceHttpClient(accountClient());
    Answer<bool, const std::string&, const std::string&> page;
    client->requestOAuthLoginUrl(page.callback());
    const auto [ok, message, redirect] = page.wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message,
              "Last.fm cannot be used yet: the addresses of its service are missing from this computer's set-up.");
    EXPECT_EQ(stub.requestCount(), 0u);
}

TEST(LastfmClient, SignOut)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    {
        MessageAnswer local;
        client->logout(false, local.callback());
        EXPECT_TRUE(std::get<0>(local.wait()));
        EXPECT_FALSE(client->isLoggedIn());
        EXPECT_TRUE(stub.requests("/api/auth/lastfm/signout").empty());
    }
    signIn(stub, *client);
    stub.answer("/api/auth/lastfm/signout", 401, R"({"error":"denied"})");
    {
        MessageAnswer refused;
        client->logout(true, refused.callback());
        // After a 401 the client keeps its session, so the caller can ask for the sign-out again,
        // as happens below with 204.
        EXPECT_FALSE(std::get<0>(refused.wait()));
        EXPECT_TRUE(client->isLoggedIn());
        EXPECT_TRUE(log.contains("Last.fm Logout error: denied"));
    }
    stub.answer("/api/auth/lastfm/signout", 204, "");
    // Held until the comparison below: while the old HTTP client is alive, a new one cannot get
    // the same address and pass for it.
    const auto before = client->httpClient();
    MessageAnswer done;
    client->logout(true, done.callback());
    EXPECT_TRUE(std::get<0>(done.wait()));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->userName(), "");
    EXPECT_NE(client->httpClient(), before);
    EXPECT_EQ(stub.requests("/api/auth/lastfm/signout").back().method, "POST");
}

TEST(LastfmClient, WhatCountsAsPlayed)
{
    struct Case {
        const char* name;
        double duration;
        std::uint64_t played;
        bool withArtist;
        bool queued;
    };
    // A track needs at least 30 seconds, and playback of half its length or 240 seconds, whichever
    // is less. At 30 seconds the limit is 15, so 14 fails; at 600 seconds half would be 300, so
    // 240 already counts and 239 does not. A track without an artist is not queued even when
    // played to its end.
    const std::vector<Case> cases = {
        {"29.9 seconds never", 29.9, 1000, true, false},
        {"30 seconds played for 15", 30.0, 15, true, true},
        {"30 seconds played for 14", 30.0, 14, true, false},
        {"600 seconds played for 240", 600.0, 240, true, true},
        {"600 seconds played for 239", 600.0, 239, true, false},
        {"no artist", 300.0, 300, false, false},
    };
    LastfmStub stub;
    // Signing fails: whatever was queued stays to be looked at.
    stub.answer("/api/lastfm/signedQuery", 500, "busy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto client = makeClient(stub, log);
        signIn(stub, *client);
        // The stub keeps the requests of the earlier cases, so only the difference belongs to this
        // one; it also shows that a failed signing is not repeated at once.
        const std::size_t signingBefore = stub.requests("/api/lastfm/signedQuery").size();
        scrobbleAndWait(*client, playedTrack("t", c.duration, c.withArtist), 1700000000, c.played);
        EXPECT_EQ(client->pendingScrobbles().size(), c.queued ? 1u : 0u);
        EXPECT_EQ(stub.requests("/api/lastfm/signedQuery").size() - signingBefore, c.queued ? 1u : 0u);
    }
    // Signed out: nothing sent, what waits stays.
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    scrobbleAndWait(*client, playedTrack("t", 300, true), 1700000000, 300);
    MessageAnswer out;
    client->logout(false, out.callback());
    out.wait();
    const std::size_t sent = stub.requestCount();
    scrobbleAndWait(*client, playedTrack("u", 300, true), 1700000300, 300);
    EXPECT_EQ(stub.requestCount(), sent);
    // Still the "t" from before the sign-out; "u" was neither sent nor added.
    EXPECT_EQ(client->pendingScrobbles().size(), 1u);
}

TEST(LastfmClient, TheSignedScrobbleCarriesEveryWaitingEntry)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    // The failed signing keeps the first two plays waiting, so the third finds a queue of two to
    // take along.
    stub.answer("/api/lastfm/signedQuery", 502, "");
    // The title needs encoding ("&" becomes %26) and the length is cut, not rounded: 245.7 is sent
    // as 245.
    Data::Track first = playedTrack("Rock & Roll", 245.7);
    first.mbid = "0f1e2d3c-aaaa-bbbb-cccc-0123456789ab";
    Data::Album album;
    album.title = "High = Voltage";
    first.albumCache = album;
    scrobbleAndWait(*client, first, 1700000000, 245);
    scrobbleAndWait(*client, playedTrack("Second", 5e9), 1700000300, 300);
    ASSERT_EQ(client->pendingScrobbles().size(), 2u);

    stub.route("/api/lastfm/signedQuery", [&](const LoopbackRequest& request) {
        return LoopbackReply::make(200, stub.url("/2.0/") + request.target.substr(request.target.find('?')) +
                                            "&api_sig=0123abcd");
    });
    scrobbleAndWait(*client, playedTrack("Third", 200), 1700000600, 200);

    const auto signing = stub.requests("/api/lastfm/signedQuery");
    const std::string& query = signing.back().target;
    EXPECT_EQ(query.find(std::string("/api/lastfm/signedQuery?sk=") + kSessionKey + "&method=track.scrobble&"), 0u)
        << query;
    EXPECT_EQ(indexedKeys(query, "artist"), (std::vector<std::string>{"artist%5B0%5D", "artist%5B1%5D", "artist%5B2%5D"}));
    EXPECT_NE(query.find("&track%5B0%5D=Rock%20%26%20Roll&timestamp%5B0%5D=1700000000&album%5B0%5D=High%20%3D%20Voltage"
                         "&mbid%5B0%5D=0f1e2d3c-aaaa-bbbb-cccc-0123456789ab&duration%5B0%5D=245"),
              std::string::npos)
        << query;
    EXPECT_NE(query.find("&artist%5B0%5D=AC%2FDC"), std::string::npos);
    // A duration past a 32-bit count of seconds is sent as none.
    EXPECT_NE(query.find("&duration%5B1%5D=0"), std::string::npos);
    // No album or mbid was set for this track, so the duration follows the timestamp directly; the
    // two fields are left out rather than sent empty.
    EXPECT_NE(query.find("&track%5B2%5D=Third&timestamp%5B2%5D=1700000600&duration%5B2%5D=200"), std::string::npos);

    // The delivery posts exactly what followed the "?" of the signed address.
    const auto deliveries = stub.requests("/2.0/");
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].method, "POST");
    EXPECT_EQ(deliveries[0].target, "/2.0/");
    // The query moves from the address into the POST body, so the session key is not part of the
    // delivery's address.
    EXPECT_EQ(deliveries[0].body, query.substr(query.find('?') + 1) + "&api_sig=0123abcd");
    EXPECT_TRUE(client->pendingScrobbles().empty());
}

TEST(LastfmClient, WhatEachDeliveryOutcomeDoesToTheQueue)
{
    struct Case {
        const char* name;
        int status;  // 0: the delivery host does not answer
        bool kept;
    };
    // Of these outcomes a 400 removes the entry just like a 200; a 503 or a failed connection
    // leaves it for a later try.
    const std::vector<Case> cases = {
        {"503 keeps", 503, true},
        {"transport failure keeps", 0, true},
        {"400 settles", 400, false},
        {"200 settles", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastfmStub stub;
        const std::string deadHost = "127.0.0.1:" + std::to_string(closedPort());
        // The dead host has to be allowed, and before makeClient reads the endpoints; otherwise
        // the address would be refused as foreign with no connection tried, and the entry would be
        // kept for the wrong reason.
        stub.extraDeliveryHosts = {deadHost};
        LogLines log;
        auto client = makeClient(stub, log);
        signIn(stub, *client);
        stub.answer("/2.0/", c.status ? c.status : 200, "");
        if (!c.status) {
            const std::string dead = "https://" + deadHost + "/2.0/?";
            stub.route("/api/lastfm/signedQuery", [dead](const LoopbackRequest& request) {
                return LoopbackReply::make(200, dead + request.target.substr(request.target.find('?') + 1));
            });
        }
        scrobbleAndWait(*client, playedTrack("t", 300), 1700000000, 300);
        EXPECT_EQ(client->pendingScrobbles().size(), c.kept ? 1u : 0u);
    }
}

TEST(LastfmClient, TheDeliveryGoesOnlyToAnAllowedHttpsHost)
{
    // Each address breaks one rule: a host not on the list, http instead of https, a user name
    // before the host, and no query to post. The placeholder is filled with the stub's host and
    // port, so the last three are not refused for the host.
    const std::vector<std::string> replies = {
        "https://attacker.example:1/2.0/?a=1",
        "http://{host}/2.0/?a=1",
        "https://user@{host}/2.0/?a=1",
        "https://{host}/2.0/",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        LastfmStub stub;
        LogLines log;
        auto client = makeClient(stub, log);
        signIn(stub, *client);
        const std::string body = std::regex_replace(reply, std::regex("\\{host\\}"), stub.hostAndPort());
        stub.answer("/api/lastfm/signedQuery", 200, body);
        scrobbleAndWait(*client, playedTrack("t", 300), 1700000000, 300);
        EXPECT_TRUE(stub.requests("/2.0/").empty());
        EXPECT_EQ(client->pendingScrobbles().size(), 1u);
        EXPECT_TRUE(log.contains("Last.fm Link: sendTrackScrobble erroneous retrieved signed URL: "));
    }
    EXPECT_TRUE(LastfmClient::splitSignedAddress("https://ws.example/2.0/?a=1", {"ws.example"}).has_value());
    // 443 is the port https uses by default, so naming it still matches an allowed host listed
    // without a port.
    EXPECT_TRUE(LastfmClient::splitSignedAddress("https://ws.example:443/2.0/?a=1", {"ws.example"}).has_value());
}

TEST(LastfmClient, OneHundredTwentyEntriesGoOutAsFiftyFiftyTwenty)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    stub.answer("/api/lastfm/signedQuery", 500, "");
    // Each of these fails to be signed and stays, so the queue grows to 119 and the next play
    // makes 120.
    for (int i = 0; i < 119; ++i) scrobbleAndWait(*client, playedTrack("t" + std::to_string(i), 300), 1700000000 + i, 300);
    ASSERT_EQ(client->pendingScrobbles().size(), 119u);
    // The failed attempts are still in the stub's list; this offset skips them to leave just the
    // batches of the last scrobble.
    const std::size_t failedSignings = stub.requests("/api/lastfm/signedQuery").size();
    stub.route("/api/lastfm/signedQuery", [&](const LoopbackRequest& request) {
        return LoopbackReply::make(200, stub.url("/2.0/") + request.target.substr(request.target.find('?')));
    });
    // One scrobble empties the whole queue: its callback comes after the third batch, so nothing
    // more is waited for below.
    scrobbleAndWait(*client, playedTrack("last", 300), 1700009999, 300);

    const auto signing = stub.requests("/api/lastfm/signedQuery");
    ASSERT_EQ(signing.size() - failedSignings, 3u);
    std::vector<std::size_t> sizes;
    for (std::size_t i = failedSignings; i < signing.size(); ++i)
        sizes.push_back(indexedKeys(signing[i].target, "artist").size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    // Oldest first: the first batch starts with the first play, the last ends with the newest.
    EXPECT_NE(signing[failedSignings].target.find("&timestamp%5B0%5D=1700000000&"), std::string::npos);
    // Indexes restart at 0 in each batch; the 20 entries of the last one end at 19.
    EXPECT_NE(signing.back().target.find("&timestamp%5B19%5D=1700009999&"), std::string::npos);
    EXPECT_EQ(stub.requests("/2.0/").size(), 3u);
    EXPECT_TRUE(client->pendingScrobbles().empty());
}

TEST(LastfmClient, AScrobbleDuringADeliveryWaitsForItAndNothingGoesTwice)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    // Only the first delivery is held. The wait gives the mutex up, so the test can set release,
    // and the second delivery goes straight through.
    stub.route("/2.0/", [&](const LoopbackRequest&) {
        std::unique_lock lock(mutex);
        if (!held) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        return LoopbackReply::make(200, "");
    });
    std::promise<void> firstDone, secondDone;
    // The track is a temporary that is gone when this statement ends, while its delivery is still
    // held; the client may not refer to the caller's object afterwards.
    client->scrobble(*std::make_unique<Data::Track>(playedTrack("one", 300)), 1700000000, 300,
                     [&] { firstDone.set_value(); });
    {
        std::unique_lock lock(mutex);
        // Without this wait the second scrobble might be queued before the first is signed, and
        // both could go out in one request.
        changed.wait(lock, [&] { return held; });
    }
    Data::Track second = playedTrack("two", 300);
    client->scrobble(second, 1700000300, 300, [&] { secondDone.set_value(); });
    // While the first delivery is held, the second scrobble sends nothing of its own.
    EXPECT_EQ(stub.requests("/api/lastfm/signedQuery").size(), 1u);
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    ASSERT_EQ(firstDone.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(secondDone.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto signing = stub.requests("/api/lastfm/signedQuery");
    ASSERT_EQ(signing.size(), 2u);
    EXPECT_EQ(indexedKeys(signing[0].target, "track").size(), 1u);
    EXPECT_NE(signing[0].target.find("track%5B0%5D=one"), std::string::npos);
    EXPECT_EQ(indexedKeys(signing[1].target, "track").size(), 1u);
    EXPECT_NE(signing[1].target.find("track%5B0%5D=two"), std::string::npos);
    EXPECT_TRUE(client->pendingScrobbles().empty());
}

TEST(LastfmClient, TheQueueOutlivesARestartWithoutTheKey)
{
    LastfmStub stub;
    const std::string folder = stub.folder().path().string() + "/support";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/lastfm-scrobbles.json";
    stub.answer("/api/lastfm/signedQuery", 500, "");
    {
        // The scope ends the first client; what the restarted one knows of these plays can come
        // only from the file.
        LogLines log;
        auto client = makeClient(stub, log, file);
        signIn(stub, *client);
        scrobbleAndWait(*client, playedTrack("before the kill", 300), 1700000000, 300);
        scrobbleAndWait(*client, playedTrack("and another", 300), 1700000300, 300);
        ASSERT_EQ(client->pendingScrobbles().size(), 2u);
    }
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner may read or write the queue, which names what was played and when.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stub.folder().path())) {
        if (!entry.is_regular_file()) continue;
        const auto text = Util::readSmallFile(entry.path().string(), 1u << 20);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find(kSessionKey), std::string::npos) << entry.path();
    }

    stub.route("/api/lastfm/signedQuery", [&](const LoopbackRequest& request) {
        return LoopbackReply::make(200, stub.url("/2.0/") + request.target.substr(request.target.find('?')));
    });
    LogLines log;
    auto restarted = makeClient(stub, log, file);
    // The file is read when the client is made, before a sign-in; the entries then wait until the
    // next scrobble takes them along.
    EXPECT_EQ(restarted->pendingScrobbles().size(), 2u);
    signIn(stub, *restarted);
    scrobbleAndWait(*restarted, playedTrack("after", 300), 1700000600, 300);
    const std::string query = stub.requests("/api/lastfm/signedQuery").back().target;
    EXPECT_NE(query.find("track%5B0%5D=before%20the%20kill&timestamp%5B0%5D=1700000000"), std::string::npos) << query;
    EXPECT_NE(query.find("track%5B2%5D=after"), std::string::npos);
    EXPECT_TRUE(restarted->pendingScrobbles().empty());
    // After the delivery the file is still there and readable but holds no entries, so another
    // restart would not send them again.
    EXPECT_EQ(LastfmClient::queueFromText(*Util::readSmallFile(file, 1u << 20)).size(), 0u);
}

TEST(LastfmClient, AFullQueueDropsItsOldestAndSaysSo)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log, {}, {}, 3);
    signIn(stub, *client);
    stub.answer("/api/lastfm/signedQuery", 500, "");
    // The limit is 3. Plays t0 to t2 fill the queue, t3 pushes out t0 and t4 pushes out t1, which
    // leaves t2 to t4.
    for (int i = 0; i < 5; ++i) scrobbleAndWait(*client, playedTrack("t" + std::to_string(i), 300), 1700000000 + i, 300);
    const auto pending = client->pendingScrobbles();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending.front().title, "t2");
    EXPECT_EQ(pending.back().title, "t4");
    EXPECT_TRUE(log.contains("Last.fm Link: scrobble queue full, 1 oldest entry dropped"));
}

TEST(LastfmClient, NowPlayingIsSignedThenDelivered)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    // sendNowPlaying has no callback, so the test waits for the delivery itself. The promise takes
    // one value, so a second delivery would throw in the route.
    std::promise<LoopbackRequest> delivered;
    stub.route("/2.0/", [&](const LoopbackRequest& request) {
        delivered.set_value(request);
        return LoopbackReply::make(200, "");
    });
    Data::Track track = playedTrack("Hells & Bells", 312.9);
    track.mbid = "0f1e2d3c-aaaa-bbbb-cccc-0123456789ab";
    client->sendNowPlaying(track);
    auto future = delivered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const LoopbackRequest delivery = future.get();
    const auto signing = stub.requests("/api/lastfm/updateNowPlaying");
    ASSERT_EQ(signing.size(), 1u);
    // The whole target is compared, so the order of the parameters counts too; 312.9 seconds are
    // cut to 312.
    EXPECT_EQ(signing[0].target, std::string("/api/lastfm/updateNowPlaying?sk=") + kSessionKey +
                                     "&artist=AC%2FDC&track=Hells%20%26%20Bells"
                                     "&mbid=0f1e2d3c-aaaa-bbbb-cccc-0123456789ab&duration=312");
    EXPECT_EQ(delivery.method, "POST");
    EXPECT_EQ(delivery.body, signing[0].target.substr(signing[0].target.find('?') + 1) + "&api_sig=0123abcd");
}

TEST(LastfmClient, ScrobblesAndASignOutFromSeveralThreads)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    constexpr int kPerThread = 10;
    std::atomic<int> done{0};
    std::promise<void> allDone;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Data::Track track = playedTrack("t" + std::to_string(t) + "-" + std::to_string(i), 300);
                // The timestamps do not collide: thread 0 uses offsets 0 to 9 and thread 1 uses
                // 100 to 109.
                client->scrobble(track, 1700000000 + t * 100 + i, 300, [&] {
                    // The callbacks may run on different threads; the atomic increment lets just
                    // the twentieth fulfil the promise.
                    if (++done == 2 * kPerThread) allDone.set_value();
                });
            }
        });
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(client->pendingScrobbles().empty());
    // Every play went out exactly once, however the two threads met.
    std::multiset<std::string> sent;
    for (const auto& request : stub.requests("/api/lastfm/signedQuery")) {
        // A play may go out alone or in a batch with others, so titles are gathered under whatever
        // index they have.
        const std::regex title("track%5B[0-9]+%5D=([^&]+)");
        for (auto it = std::sregex_iterator(request.target.begin(), request.target.end(), title);
             it != std::sregex_iterator(); ++it)
            sent.insert((*it)[1]);
    }
    EXPECT_EQ(sent.size(), 2u * kPerThread);
    // Twenty titles in all and twenty different ones: together they rule out both a lost play and
    // one sent twice.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), 2u * kPerThread);

    // A sign-out against a scrobble: the scrobble ends, the client is signed out.
    std::promise<void> scrobbled;
    std::thread signOut([&] {
        MessageAnswer out;
        client->logout(false, out.callback());
        out.wait();
    });
    Data::Track last = playedTrack("last", 300);
    // Either call may get there first, so it is left open whether this play is sent; the callback
    // has to come in both cases.
    client->scrobble(last, 1700009999, 300, [&] { scrobbled.set_value(); });
    signOut.join();
    EXPECT_EQ(scrobbled.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_FALSE(client->isLoggedIn());
}

TEST(LastfmClient, TheSessionKeyReachesNoLogLine)
{
    LastfmStub stub;
    LogLines log;
    auto client = makeClient(stub, log);
    signIn(stub, *client);
    // Replies that quote the key back: a signed address to a host not allowed, one without
    // "?", and a delivery that fails.
    stub.answer("/api/lastfm/signedQuery", 200, std::string("https://elsewhere.example/2.0/?sk=") + kSessionKey);
    scrobbleAndWait(*client, playedTrack("t", 300), 1700000000, 300);
    stub.answer("/api/lastfm/signedQuery", 200, std::string("no address, sk=") + kSessionKey);
    scrobbleAndWait(*client, playedTrack("t", 300), 1700000000, 300);
    stub.answer("/api/lastfm/signedQuery", 503, std::string("sk=") + kSessionKey);
    scrobbleAndWait(*client, playedTrack("t", 300), 1700000000, 300);
    // The document carries an escaped line break after 5000 characters, then the key; decoded, the
    // message would break the log line, so the checks below look for the break and a bounded
    // length as well.
    stub.answer("/api/auth/lastfm/session", 200, R"({"error":")" + std::string(5000, 'x') + "\\n" + kSessionKey + "\"}");
    MessageAnswer refused;
    client->login("1", "", refused.callback());
    refused.wait();
    const auto lines = log.copy();
    ASSERT_GE(lines.size(), 4u);
    for (const auto& [line, level] : lines) {
        EXPECT_EQ(line.find(kSessionKey), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LE(line.size(), 2200u);
    }
}

}  // namespace TestFile_streaming_lastfm_LastfmClientTest
