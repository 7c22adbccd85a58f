// SPDX-License-Identifier: GPL-3.0-or-later
// The TIDAL client's session: the web sign-in with a scripted sheet, the session header,
// the token gate with a hand-set clock, sign-out, the track and its stream address.

#include "tests/streaming/tidal/TidalStub.h"

namespace TestFile_streaming_tidal_TidalClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using namespace Corvelane::Testing::Tidal;

using TidalClientTest = TidalFixture;

// The sign-in page is behind the account service: the sheet is given the account token the
// client holds (the window sends it as the bearer header), and nothing when it holds none.
TEST_F(TidalClientTest, TheWebSignInSheetIsGivenTheAccountTokenTheClientHolds)
{
    // No token has been asked for yet in this fresh client, so the first sheet is handed an empty
    // string rather than being skipped.
    webSignIn();
    ASSERT_EQ(sheetTokens.size(), 1u);
    EXPECT_EQ(sheetTokens[0], "");
    EXPECT_TRUE(signOut(false));

    // The gate is asked while signed out. It still fetches a token, and the client keeps it
    // without having a session, which is what the second sheet must receive.
    EXPECT_EQ(gateToken(), kSecretToken);
    webSignIn();
    ASSERT_EQ(sheetTokens.size(), 2u);
    EXPECT_EQ(sheetTokens[1], kSecretToken);
}

// One session is followed from the sheet to the end-of-session request. The steps build on each
// other: the token, track and stream checks rely on the session made at the top, and the last
// checks rely on that session having ended.
TEST_F(TidalClientTest, WebSignInSendsTheRequestsInOrderAndTheSessionHeaderGoesEverywhereUntilSignOut)
{
    webSignIn();
    ASSERT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->session()->countryCode, "DE");
    EXPECT_EQ(client->maxQuality(), 4);  // "LOSSLESS" is a CD-quality account
    EXPECT_EQ(client->allowedQualities(), 7);
    EXPECT_EQ(client->subscriptionName(), "HIFI");
    EXPECT_EQ(preferences->getStreamingUsername(Service::TIDAL), "listener@example.org");
    ASSERT_EQ(sheetCalls.size(), 1u);
    // Each recorded sheet call joins the login address and the redirect address with " | ".
    // Searching for a part of it leaves room for further parameters after the ones named here.
    EXPECT_NE(sheetCalls[0].find("https://login.example.org/authorize?client_id=app&state=S1 | "
                                 "org.example.forge://auth/tidal"),
              std::string::npos);

    // Every account request is flattened to "METHOD target" and compared as one list, so a request
    // that is missing, added or out of order fails the test. The list also shows that signing in
    // asks for no token.
    std::vector<std::string> lines;
    for (const auto& request : account.requests()) lines.push_back(request.method + " " + request.target);
    EXPECT_EQ(lines, (std::vector<std::string>{"GET " + kLoginUri, "GET " + kAuth + "?code=C1&state=S1",
                                               "GET " + kSessions, "GET " + kSubscription}));
    const auto subscription = account.requests(kSubscription);
    ASSERT_EQ(subscription.size(), 1u);
    // The count comes first because at() throws on a missing header. Here a missing header turns
    // into an empty string and a readable failure.
    EXPECT_EQ(subscription[0].headers.count("x-tidal-sessionid") ? subscription[0].headers.at("x-tidal-sessionid") : "",
              kSecretSession);
    for (const auto& request : account.requests(kLoginUri)) EXPECT_EQ(request.headers.count("authorization"), 0u);

    // The API read: the token comes first, with the session header; the read carries both.
    api.answer("/v1/tracks/77/", 200, R"({"id":77,"title":"Intro","streamReady":true})");
    EXPECT_EQ(track("77"), (std::pair<bool, std::string>{true, "Intro"}));
    const auto tokens = account.requests(kToken);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].headers.at("x-tidal-sessionid"), kSecretSession);
    // The token request is known by its session header alone; there is no bearer to send before
    // the token has arrived.
    EXPECT_EQ(tokens[0].headers.count("authorization"), 0u);
    const auto reads = api.requests("/v1/tracks/77/");
    ASSERT_EQ(reads.size(), 1u);
    // The country comes from the session just made: its countryCode DE is added to the read as a
    // query parameter.
    EXPECT_EQ(reads[0].target, "/v1/tracks/77/?countryCode=DE");
    EXPECT_EQ(reads[0].headers.at("authorization"), "Bearer " + kSecretToken);
    EXPECT_EQ(reads[0].headers.at("x-tidal-sessionid"), kSecretSession);

    // The stream address goes to the proxy with the session header and no bearer.
    account.answer("/api/tidalhires/tracks/77/urlpostpaywall", 200, R"({"urls":["https://cdn.example.org/a.flac"]})");
    EXPECT_TRUE(streamUrl(tidalTrack(77)).ok);
    const auto streams = account.requests("/api/tidalhires/tracks/77/urlpostpaywall");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].headers.at("x-tidal-sessionid"), kSecretSession);
    EXPECT_EQ(streams[0].headers.count("authorization"), 0u);

    EXPECT_TRUE(signOut(true));
    EXPECT_FALSE(client->isLoggedIn());
    const auto logouts = account.requests(kLogout);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].method, "POST");
    // The ended session's id travels as a form field in the body, so it has to be read before the
    // client drops the session.
    EXPECT_EQ(logouts[0].body, "sessionId=" + kSecretSession);
    // Nothing of the ended session goes with later requests.
    const auto loginUri = loginAddress();
    EXPECT_FALSE(loginUri.empty());
    // The sign-in above asked for the login address too, so only the last request in the list
    // belongs to the time after the sign-out.
    EXPECT_EQ(account.requests(kLoginUri).back().headers.count("x-tidal-sessionid"), 0u);

    // Token, session id, code and state appear in no log line and no preferences row.
    for (const auto& line : logLines())
        for (const std::string& secret : {kSecretSession, kSecretToken, std::string("C1"), std::string("S1")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // The fixture's client, preferences and database are released before the shell reads the same
    // library file. The test cannot use any of them after this point.
    client.reset();
    preferences.reset();
    database.reset();
    const std::string rows = sqliteShell(libraryPath, "SELECT name, value FROM PREFERENCES");
    // The stored user name must be found first. Without it, an empty result from the shell would
    // let the checks for absent secrets pass.
    EXPECT_NE(rows.find("listener@example.org"), std::string::npos);
    // Code and state are searched together with their parameter names here, since a bare C1 or S1
    // is short enough to turn up inside an unrelated value.
    for (const std::string& secret : {kSecretSession, kSecretToken, std::string("code=C1"), std::string("state=S1")})
        EXPECT_EQ(rows.find(secret), std::string::npos) << rows;
}

TEST_F(TidalClientTest, TenStaleRequestsWaitForOneTokenRequestAndRunInArrivalOrder)
{
    webSignIn();
    // The reply is held at the gate, so all ten calls below are made while the first token request
    // is still unanswered. An immediate answer could serve the later calls from the stored token
    // and prove nothing about waiting.
    account.route(kToken, [this](const LoopbackRequest&) {
        gate.pass();
        return LoopbackReply::make(200, tokenReply("T1", "2030-01-02 03:04:05"));
    });
    std::mutex mutex;
    std::vector<std::string> seen;
    std::promise<void> allDone;
    for (int i = 0; i < 10; ++i)
        client->ensureAccessToken([&, i](const std::string& token) {
            // Whether this is the tenth callback is decided under the lock, so just one of them
            // keeps the promise. Setting a promise twice throws.
            bool last = false;
            {
                std::lock_guard lock(mutex);
                seen.push_back(std::to_string(i) + ":" + token);
                last = seen.size() == 10;
            }
            // Outside the lock: the test may end, and the mutex go, once the promise is kept.
            if (last) allDone.set_value();
        });
    // Waits until the token request has reached the stub before letting it go on.
    gate.awaitWaiting(1);
    gate.open();
    // The future may be taken after the promise was kept, because the shared state holds on to the
    // value until it is read.
    auto done = allDone.get_future();
    // The wait has a limit, so a lost callback fails the test instead of hanging it.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    std::vector<std::string> expected;
    // Each entry is the call's number and the token it got, from "0:T1" to "9:T1". Comparing the
    // whole list checks arrival order and the shared token at once.
    for (int i = 0; i < 10; ++i) expected.push_back(std::to_string(i) + ":T1");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(account.requests(kToken).size(), 1u);
    // Valid for more than 300 s: no further token request.
    EXPECT_EQ(gateToken(), "T1");
    EXPECT_EQ(account.requests(kToken).size(), 1u);
}

TEST_F(TidalClientTest, TheTokenIsValidOnlyWhileAtLeast300SecondsRemain)
{
    webSignIn();
    const std::int64_t expiry = kJan2nd2030;
    struct Case {
        std::int64_t secondsLeft;
        std::size_t requestsAfterSecondUse;
    };
    // With 299 seconds left the token just fetched is already too short, so the second use asks
    // again and makes 2 requests. With exactly 300 left it is served from the client, which makes
    // 1.
    for (const Case& c : {Case{299, 2}, Case{300, 1}}) {
        SCOPED_TRACE(c.secondsLeft);
        // A new client for each case, so that no token kept from the case before can answer the
        // first use.
        client = makeClient(endpoints());
        webSignIn();
        now = expiry - c.secondsLeft;
        // The stub's request list carries on across clients, so only the difference from this
        // point counts.
        const std::size_t before = account.requests(kToken).size();
        EXPECT_EQ(gateToken(), kSecretToken);
        EXPECT_EQ(gateToken(), kSecretToken);
        EXPECT_EQ(account.requests(kToken).size() - before, c.requestsAfterSecondUse);
    }
}

// A reply that gives no token or no readable expiry must still run the callback. gateToken()
// returning an empty string shows that the waiter was released and not kept.
TEST_F(TidalClientTest, UnusableTokenRepliesReleaseTheWaitersWithAnEmptyToken)
{
    webSignIn();
    struct Case {
        const char* what;
        std::string body;
        std::string token;
        std::int64_t clock;  // where the token must count as valid, or 0
    };
    // Six replies lack a usable token or expiry and give an empty token. The last two check how
    // the expiry is read: a date alone means 00:00:00 of that day, and the form with T and Z means
    // the same moment as the form with a space.
    const std::vector<Case> cases = {
        {"an array", "[1,2]", "", 0},
        {"a string", R"("tok")", "", 0},
        {"no expiry", R"({"accessToken":"tok"})", "", 0},
        {"an expiry of another type", R"({"accessToken":"tok","expirationDate":5})", "", 0},
        {"an expiry that does not read", R"({"accessToken":"tok","expirationDate":"soon"})", "", 0},
        {"HTML", "<html>busy</html>", "", 0},
        {"the date alone is midnight", R"({"accessToken":"tok","expirationDate":"2030-01-02"})", "tok",
         1893542400 - 301},
        {"an ISO date with T", R"({"accessToken":"tok","expirationDate":"2030-01-02T03:04:05Z"})", "tok",
         kJan2nd2030 - 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        account.answer(kToken, 200, c.body);
        client = makeClient(endpoints());
        webSignIn();
        EXPECT_EQ(gateToken(), c.token);
        // The clock is put 301 seconds before the expected expiry, one second above the limit of
        // 300. An expiry read two or more seconds too early would leave 299 or fewer and cause
        // another token request.
        if (c.clock != 0) {
            now = c.clock;
            const std::size_t before = account.requests(kToken).size();
            EXPECT_EQ(gateToken(), c.token);
            EXPECT_EQ(account.requests(kToken).size(), before) << "the expiry was read wrong";
            // The clock goes back to a day before the expiry, so the next case starts with a token
            // that has plenty of time left.
            now = kJan2nd2030 - 86400;
        }
    }
}

TEST_F(TidalClientTest, NoTokenOutlivesItsSession)
{
    webSignIn();
    EXPECT_EQ(gateToken(), kSecretToken);
    // Both kinds of sign-out are tried, the one that only ends the session here and the one that
    // also ends it at the service. Each must drop the token.
    for (const bool endSession : {false, true}) {
        SCOPED_TRACE(endSession);
        EXPECT_TRUE(signOut(endSession));
        // Signed out, the gate asks again rather than serve the old session's token.
        account.answer(kToken, 200, tokenReply("", "2030-01-02 03:04:05"));
        const std::size_t before = account.requests(kToken).size();
        EXPECT_EQ(gateToken(), "");
        // The empty answer alone could come from a client that never asked. The additional request
        // proves that the gate went to the service.
        EXPECT_EQ(account.requests(kToken).size(), before + 1);
        // A usable token is scripted again, since the next round begins with a client that is
        // signed in and holds one.
        account.answer(kToken, 200, tokenReply(kSecretToken, "2030-01-02 03:04:05"));
        webSignIn();
        EXPECT_EQ(gateToken(), kSecretToken);
    }
}

TEST_F(TidalClientTest, ARefreshThatEndsAfterASignOutStoresNothing)
{
    webSignIn();
    // The refresh is held at the gate with STALE as its answer, so the sign-out below happens
    // while the request is under way.
    account.route(kToken, [this](const LoopbackRequest&) {
        gate.pass();
        return LoopbackReply::make(200, tokenReply("STALE", "2030-01-02 03:04:05"));
    });
    std::promise<std::string> first;
    auto firstToken = first.get_future();
    // The promise takes one value only. The sign-out gives it the empty token, so the late reply
    // must not run this callback again: a second set_value would throw.
    client->ensureAccessToken([&](const std::string& token) { first.set_value(token); });
    gate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    // The waiting request was released by the sign-out, without a token.
    EXPECT_EQ(awaitValue(firstToken), "");
    account.answer(kToken, 200, tokenReply("FRESH", "2030-01-02 03:04:05"));
    // The held handler still returns STALE, although the route was changed to FRESH in the
    // meantime. The new session must therefore ask anew to get FRESH.
    gate.open();
    webSignIn();
    EXPECT_EQ(gateToken(), "FRESH");
}

// A token asked for in a session that has since ended (signed out, or signed in again) comes
// back late: it is never the token of the session that follows, neither for the requests
// waiting in that session nor stored for later ones.
TEST_F(TidalClientTest, ALateTokenOfAnEndedSessionNeverServesTheNextOne)
{
    for (const bool endSession : {false, true}) {
        SCOPED_TRACE(endSession ? "signed out at the service" : "signed out here only");
        webSignIn();
        // Two gates hold the two sessions' token requests apart, so the test decides which answer
        // arrives first.
        Gate late, next;
        // The counter is shared with the route handler. Signing in asks for no token, so request 0
        // belongs to the first session and stops at `late`; later ones pass through `next`.
        auto asked = std::make_shared<std::atomic<int>>(0);
        account.route(kToken, [&, asked](const LoopbackRequest&) {
            if (asked->fetch_add(1) == 0) {
                late.pass();
                return LoopbackReply::make(200, tokenReply("OLD-ACCOUNT", "2030-01-02 03:04:05"));
            }
            next.pass();
            return LoopbackReply::make(200, tokenReply("NEW-ACCOUNT", "2030-01-02 03:04:05"));
        });
        std::promise<std::string> first;
        auto firstToken = first.get_future();
        client->ensureAccessToken([&](const std::string& token) { first.set_value(token); });
        late.awaitWaiting(1);
        EXPECT_TRUE(signOut(endSession));
        // The waiter is released by the sign-out itself, while its reply is still held at `late`.
        EXPECT_EQ(awaitValue(firstToken), "");
        // The next session asks for its own token; the old answer comes while it waits.
        webSignIn();
        std::promise<std::string> second;
        auto secondToken = second.get_future();
        client->ensureAccessToken([&](const std::string& token) { second.set_value(token); });
        next.awaitWaiting(1);
        // The old answer is out, and its connection ended, before the new one is answered:
        // every connection but the one held at `next` has ended.
        const std::size_t accepted = account.connectionsAccepted();
        late.open();
        // Example: with 9 connections accepted, 8 must have ended, the late one among them. Only
        // then is it certain that OLD-ACCOUNT was sent before NEW-ACCOUNT.
        ASSERT_TRUE(account.waitForConnectionsEnded(accepted - 1));
        next.open();
        EXPECT_EQ(awaitValue(secondToken), "NEW-ACCOUNT");
        // The waiting request got the right token above. This second use checks that the late
        // answer was not stored for later requests either.
        EXPECT_EQ(gateToken(), "NEW-ACCOUNT");
        // Leaves the client signed out, so the next round can sign in from the same starting
        // point.
        EXPECT_TRUE(signOut(false));
    }
}

TEST_F(TidalClientTest, RedirectQueriesAreTakenOnceForThePendingLoginAndOnlyWithUrlCharacters)
{
    struct Case {
        const char* query;
        bool ok;
        std::string message;
        std::string exchange;  // the exchange's query, empty when none is sent
    };
    // A leading "?", either parameter order and a whole redirect address are accepted, and the
    // exchange is sent with code first. "%26" is passed on as it came: decoded, the "&" would
    // split the code in two. A further "=", a slash, an empty code, another state or an error
    // parameter sends nothing.
    const std::vector<Case> cases = {
        {"?code=a&state=S1", true, "", "code=a&state=S1"},
        {"state=S1&code=a", true, "", "code=a&state=S1"},
        {"code=a=b&state=S1", false, "Error getting login credentials", ""},
        {"code=a&state=S1&error=x", false, "Error getting login credentials: x", ""},
        {"code=&state=S1", false, "Error getting login credentials", ""},
        {"code=a&state=OTHER", false, "Error getting login credentials", ""},
        {"code=a%26b&state=S1", true, "", "code=a%26b&state=S1"},
        {"code=a/../x&state=S1", false, "Error getting login credentials", ""},
        {"org.example.forge://auth/tidal?code=z&state=S1", true, "", "code=z&state=S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        client = makeClient(endpoints());
        // Asking for the login address is what opens the pending login with state S1. Without it
        // even a well-formed query is refused, as the end of this test shows.
        ASSERT_FALSE(loginAddress().empty());
        const std::size_t before = account.requests(kAuth).size();
        const auto result = complete(c.query);
        EXPECT_EQ(result.ok, c.ok) << result.message;
        if (!c.ok) {
            EXPECT_EQ(result.message, c.message);
        }
        const auto exchanges = account.requests(kAuth);
        if (c.exchange.empty()) {
            EXPECT_EQ(exchanges.size(), before);
        } else {
            ASSERT_EQ(exchanges.size(), before + 1);
            EXPECT_EQ(exchanges.back().target, kAuth + "?" + c.exchange);
        }
    }
    // A redirect nobody asked for, and a second one for the same address, send nothing.
    client = makeClient(endpoints());
    const std::size_t before = account.requests(kAuth).size();
    // This client has no pending login, so a query that is otherwise complete is refused.
    EXPECT_FALSE(complete("code=a&state=S1").ok);
    ASSERT_FALSE(loginAddress().empty());
    // The wrong state uses up the pending login. The next call carries the right state S1 and is
    // refused all the same.
    EXPECT_FALSE(complete("code=a&state=WRONG").ok);
    EXPECT_FALSE(complete("code=a&state=S1").ok);
    EXPECT_EQ(account.requests(kAuth).size(), before);
}

TEST_F(TidalClientTest, OnlyTheServicesRefusalsForgetTheStoredAccountAndEveryFailureSignsOut)
{
    struct Case {
        const char* what;
        std::function<void(Stub&)> script;
        std::string message;
        std::string logLine;  // empty: no line expected
        bool forgets;
    };
    // The head announces 500 bytes, but the body has 6 and the connection closes. The client sees
    // a transfer that broke off, not a complete reply with bad content.
    const auto cut = [](const std::string& path) {
        return [path](Stub& stub) {
            stub.route(path, [](const LoopbackRequest&) {
                LoopbackReply reply = LoopbackReply::make(200, "{\"x\":1");
                reply.head = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n";
                return reply;
            });
        };
    };
    // The last field separates the two kinds of failure. Replies that refuse the account or make
    // no usable session forget it; a 503 or a broken transfer says nothing about the account, so
    // the stored name stays.
    const std::vector<Case> cases = {
        {"the service's message",
         [](Stub& s) { s.answer(kSessions, 401, R"({"userMessage":"Session expired"})"); }, "Session expired",
         "TIDAL login error: Session expired", true},
        {"an empty object", [](Stub& s) { s.answer(kSessions, 200, "{}"); }, "", "TIDAL login error: ", true},
        {"the service failing", [](Stub& s) { s.answer(kSessions, 503, R"({"userMessage":"Maintenance"})"); },
         "Maintenance", "TIDAL login error: Maintenance", false},
        {"a negative user id",
         [](Stub& s) { s.answer(kSessions, 200, R"({"sessionId":"s","userId":-5,"countryCode":"DE"})"); }, "",
         "TIDAL login error: unrecognized userId", true},
        {"a fraction as user id",
         [](Stub& s) { s.answer(kSessions, 200, R"({"sessionId":"s","userId":1.5,"countryCode":"DE"})"); }, "",
         "TIDAL login error: unrecognized userId", true},
        {"a country that is no code",
         [](Stub& s) { s.answer(kSessions, 200, R"({"sessionId":"s","userId":123,"countryCode":"DE&x=1"})"); }, "",
         "TIDAL login error: ", true},
        {"no quality named",
         [](Stub& s) { s.answer(kSubscription, 200, R"({"subscription":{"type":"PREMIUM_PLUS"}})"); },
         "The subscription HiFi Plus does not allow streaming.", "", true},
        {"the session transfer broke off", cut(kSessions), "", "", false},
        {"the subscription transfer broke off", cut(kSubscription), "0", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is torn down and set up by hand for each case, because some cases erase the
        // stored account and every case scripts the stub differently.
        TearDown();
        SetUp();
        c.script(account);
        storeCredentials();
        const auto result = signIn("listener@example.org");
        EXPECT_FALSE(result.ok);
        // The text for a broken session transfer is not pinned down; just the failure and the
        // state after it are. Building a std::string makes this compare the characters and not the
        // pointers.
        if (c.what != std::string("the session transfer broke off")) {
            EXPECT_EQ(result.message, c.message);
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logged(c.logLine)) << c.logLine;
        }
        EXPECT_FALSE(client->isLoggedIn());
        EXPECT_FALSE(client->loginInProgress);
        // An empty stored user name stands for a forgotten account, so the two sides must be
        // equal: true when the case forgets, false when it keeps.
        EXPECT_EQ(preferences->getStreamingUsername(Service::TIDAL).empty(), c.forgets);
        // No request after the failure carries a session header.
        loginAddress();
        EXPECT_EQ(account.requests(kLoginUri).back().headers.count("x-tidal-sessionid"), 0u);
    }
}

TEST_F(TidalClientTest, AClosedOrRefusedSheetKeepsTheStoredAccount)
{
    storeCredentials();
    for (const char* text : {"Cancelled by user", "Other login already in progress"}) {
        SCOPED_TRACE(text);
        // The scripted sheet fails with this text. The client must pass it on unchanged as the
        // result and log it behind its own prefix.
        sheetOk = false;
        sheetAnswer = text;
        const auto result = signIn("");
        EXPECT_EQ(result.message, text);
        EXPECT_TRUE(logged(std::string("Tidal Link: Login connection error: ") + text));
        EXPECT_EQ(preferences->getStreamingUsername(Service::TIDAL), "listener@example.org");
        EXPECT_FALSE(client->loginInProgress);
    }
}

TEST_F(TidalClientTest, SignInWithoutTheSettingsFailsAtOnceAndSendsNothing)
{
    auto e = endpoints();
    e.apiHost.clear();
    client = makeClient(e);
    const auto result = signIn("listener@example.org");
    EXPECT_FALSE(result.ok);
    // People read what is missing in words; the endpoints name the setting for the log.
    EXPECT_EQ(result.message.rfind("TIDAL cannot be used yet: ", 0), 0u) << result.message;
    EXPECT_EQ(result.message.find("TidalApiHost"), std::string::npos);
    EXPECT_EQ(e.missingSetting(), "TidalApiHost");
    // Starts again from complete endpoints, so that the redirect scheme is the only setting
    // missing in the second half.
    e = endpoints();
    e.redirectScheme.clear();
    client = makeClient(e);
    EXPECT_EQ(signIn("").message.find("TidalRedirectScheme"), std::string::npos);
    EXPECT_EQ(e.missingSetting(), "TidalRedirectScheme");
    // Neither attempt may reach the account service: the settings are checked before the first
    // request.
    EXPECT_TRUE(account.requests().empty());
}

TEST_F(TidalClientTest, TheStreamAddressAsksTheSmallerQualityAndTakesOnlyWebAddresses)
{
    webSignIn();
    const std::string path = "/api/tidalhires/tracks/77/urlpostpaywall";
    struct Quality {
        std::uint32_t index;
        std::string word;  // with maxQuality 4
    };
    // The account's best is LOSSLESS, so index 3 asks for that word, while 1 and 0 lie below it
    // and lower the request to HIGH and LOW.
    for (const Quality& q : {Quality{3, "&audioquality=LOSSLESS"}, Quality{1, "&audioquality=HIGH"},
                            Quality{0, "&audioquality=LOW"}}) {
        account.answer(path, 200, R"({"urls":["https://cdn.example.org/a.flac"],"codec":"flac"})");
        client->setStreamingQuality(q.index);
        EXPECT_TRUE(streamUrl(tidalTrack(77)).ok);
        EXPECT_EQ(account.requests(path).back().target,
                  path + "?urlusagemode=STREAM&assetpresentation=FULL" + q.word);
    }
    struct Case {
        const char* what;
        std::string body;
        bool ok;
        std::string location;
        std::int32_t mqa;
        std::string logLine;
    };
    // The first address is taken, and only with http or https. The mqa value is 1 for the codecs
    // mqa and FLAC_MQA, 0 for flac and -1 on failure. A million open brackets must end as "no
    // json"; parsing that recursed for each one without a limit would exhaust the stack.
    const std::vector<Case> cases = {
        {"flac", R"({"urls":["https://cdn.example.org/a","https://b"],"codec":"flac"})", true,
         "https://cdn.example.org/a", 0, ""},
        {"mqa lower case", R"({"urls":["https://cdn.example.org/a"],"codec":"mqa"})", true, "https://cdn.example.org/a",
         1, ""},
        {"FLAC_MQA", R"({"urls":["http://cdn.example.org/a"],"codec":"FLAC_MQA"})", true, "http://cdn.example.org/a", 1,
         ""},
        {"no urls", R"({"urls":[]})", false, "", -1, "Tidal getTrackFileUrl error empty manifest json"},
        {"a number first", R"({"urls":[5]})", false, "", -1, ""},
        {"a file address", R"({"urls":["file:///etc/passwd"]})", false, "", -1,
         "Tidal getTrackFileUrl error empty manifest json"},
        {"a relative address", R"({"urls":["//cdn.example.org/a"]})", false, "", -1,
         "Tidal getTrackFileUrl error empty manifest json"},
        {"HTML", "<html></html>", false, "", -1, "Tidal getTrackFileUrl error no json"},
        {"truncated", R"({"urls":["https://a)", false, "", -1, "Tidal getTrackFileUrl error no json"},
        {"deep nesting", std::string(1000000, '['), false, "", -1, "Tidal getTrackFileUrl error no json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        account.answer(path, 200, c.body);
        // The number of log lines is kept so that a case with no expected line can check that
        // nothing was logged.
        const std::size_t lines = logLines().size();
        const auto result = streamUrl(tidalTrack(77));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.location, c.location);
        EXPECT_EQ(result.mqa, c.mqa);
        const auto after = logLines();
        if (c.logLine.empty()) {
            EXPECT_EQ(after.size(), lines);
        } else {
            EXPECT_EQ(after.back(), c.logLine);
        }
    }
    // A refusal keeps its status for the caller to tell in the service's words.
    for (const std::int32_t status : {500, 403}) {
        SCOPED_TRACE(status);
        account.answer(path, status, "<html>Internal Server Error</html>");
        const auto result = streamUrl(tidalTrack(77));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.refused, status);
    }
    // Tracks it cannot ask for fail at once, sending nothing.
    const std::size_t sent = account.requests().size();
    EXPECT_FALSE(streamUrl(Data::Track::makeStreamingTrack(Service::Qobuz, 77)).ok);
    Data::Track odd = tidalTrack(77);
    // The id goes into the request path, so one with slashes and a question mark is refused before
    // a request is built. The count below confirms that nothing was sent.
    odd.locationDevOrStreamingId = "77/../../logout?";
    EXPECT_FALSE(streamUrl(odd).ok);
    EXPECT_EQ(account.requests().size(), sent);
}

// The client has never signed in here. Both calls must still run their callback with a failure,
// without asking either server for a token or data.
TEST_F(TidalClientTest, SignedOutSlotsFailAtOnce)
{
    EXPECT_FALSE(streamUrl(tidalTrack(77)).ok);
    EXPECT_EQ(track("77"), (std::pair<bool, std::string>{false, ""}));
    EXPECT_TRUE(account.requests().empty());
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(TidalClientTest, UnreadableTrackRepliesLogTheirLineAndFailOnce)
{
    webSignIn();
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string logLine;
    };
    // Two kinds of failure have their own lines. A body that does not parse logs "no json"; one
    // that parses but has the wrong shape, such as an id given as text, logs "json error" with the
    // HTTP status.
    const std::vector<Case> cases = {
        {"an error object", 404, R"({"status":404,"userMessage":"not found"})",
         "Tidal getTrack error: 404 exception: json error"},
        {"an id as text", 200, R"({"id":"77","title":"x"})", "Tidal getTrack error: 200 exception: json error"},
        {"HTML", 200, "<html/>", "Tidal getTrack error no json"},
        {"truncated", 200, R"({"id":77,"ti)", "Tidal getTrack error no json"},
        {"deep nesting", 200, std::string(1000000, '['), "Tidal getTrack error no json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.answer("/v1/tracks/77/", c.status, c.body);
        EXPECT_EQ(track("77"), (std::pair<bool, std::string>{false, ""}));
        EXPECT_EQ(logLines().back(), c.logLine);
    }
    EXPECT_EQ(track("77?x=1"), (std::pair<bool, std::string>{false, ""}));
}

TEST_F(TidalClientTest, AFailedEndOfSessionStillLeavesTheClientSignedOut)
{
    webSignIn();
    // In this raw string \r\n stays as JSON escapes, which become a real line break when parsed.
    // The log must drop them, so the message stays on one line as "busyX-Injected: 1".
    account.answer(kLogout, 500, R"({"userMessage":"busy\r\nX-Injected: 1"})");
    EXPECT_FALSE(signOut(true));
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(logged("Tidal Logout error: busyX-Injected: 1"));
    // The next sign-in starts from nothing: a new token is asked for.
    webSignIn();
    // Counted after the new sign-in, so that the difference shows just what the gate asks for.
    const std::size_t before = account.requests(kToken).size();
    gateToken();
    EXPECT_EQ(account.requests(kToken).size(), before + 1);
}

TEST_F(TidalClientTest, AClientGoneDuringASignInNeverCallsBack)
{
    // The session reply is held so that the client can be released in the middle of the sign-in.
    account.route(kSessions, [this](const LoopbackRequest&) {
        gate.pass();
        return LoopbackReply::make(200, R"({"sessionId":"s","userId":123,"countryCode":"DE"})");
    });
    std::atomic<int> calls{0};
    client->login("listener@example.org", "", [&](bool, const std::string&) { ++calls; });
    gate.awaitWaiting(1);
    // A weak pointer observes the client without keeping it alive. It expires when the last
    // holder, which may be the request still under way, lets go.
    std::weak_ptr<TidalClient> weak = client;
    client.reset();
    gate.open();
    // The HTTP client's completion queue has run the reply once nothing holds the client.
    while (!weak.expired()) std::this_thread::yield();
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(TidalClientTest, ConstantAnswersAndTheQualityCodes)
{
    struct Quality {
        std::uint32_t index;
        std::int32_t shown;
    };
    // An index above 3 is brought down to 3, as 7 shows; 0, 1 and 2 are kept as given.
    for (const Quality& q : {Quality{7, 3}, Quality{1, 1}, Quality{0, 0}, Quality{2, 2}}) {
        client->setStreamingQuality(q.index);
        EXPECT_EQ(client->streamingQuality(), q.shown) << q.index;
    }
    EXPECT_EQ(TidalClient::qualityWord(4), "LOSSLESS");
    EXPECT_EQ(TidalClient::qualityWord(3), "");
    std::vector<Streaming::BrowseCategory> categories;
    // The callback runs within the call itself, so the categories can be read straight afterwards
    // without waiting.
    client->getBrowseCategories([&](bool ok, std::vector<Streaming::BrowseCategory> found) {
        EXPECT_TRUE(ok);
        categories = std::move(found);
    });
    ASSERT_EQ(categories.size(), 4u);
    const std::int32_t expected[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        // The cast gives null for any other request type, and the assertion then ends the test
        // before the pointer is used.
        const auto* request = dynamic_cast<const Streaming::TidalBrowseCategory*>(categories[i].request.get());
        ASSERT_TRUE(request);
        EXPECT_EQ(request->category, expected[i]);
    }
    EXPECT_EQ(categories[3].kind, Streaming::BrowseCategoryKind::Favorites);
    EXPECT_EQ(categories[3].contentKinds, 7u);
    const auto sources = client->homeSources();
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].navItem.viewType, Data::NavViewType::streamingBrowseSelection);
    EXPECT_EQ(sources[0].navItem.integerId, -1);
    EXPECT_EQ(sources[3].navItem.viewType, Data::NavViewType::streamingFavorites);
    EXPECT_EQ(sources[3].navItem.service, Service::TIDAL);
    EXPECT_EQ(client->serviceId(), Service::TIDAL);
    EXPECT_EQ(client->pageSize(), 50);
    EXPECT_EQ(client->maxItemCount(), 9999);
    EXPECT_TRUE(account.requests().empty());
}

TEST_F(TidalClientTest, SlotsOnOtherThreadsMeetSignInsAndSignOutsWithEveryCallbackOnce)
{
    account.answer("/api/tidalhires/tracks/77/urlpostpaywall", 200, R"({"urls":["https://cdn.example.org/a"]})");
    api.answer("/v1/tracks/77/", 200, R"({"id":77,"title":"Intro"})");
    // asked and answered are both guarded by the mutex. The object is held through a shared
    // pointer by each callback, so an answer that arrives after a failed wait still finds it
    // alive.
    struct Counts {
        std::mutex mutex;
        std::condition_variable changed;
        int asked = 0;
        int answered = 0;
        void answer()
        {
            std::lock_guard lock(mutex);
            ++answered;
            changed.notify_all();
        }
    };
    auto counts = std::make_shared<Counts>();
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t, counts] {
            // Each of the 4 threads makes up to 150 requests, at most 600 together, and ends early
            // once the sign-in rounds are over.
            for (int i = 0; i < 150 && !stop; ++i) {
                {
                    std::lock_guard lock(counts->mutex);
                    // Counted before the request is made. A signed-out call may answer at once,
                    // and counting afterwards could let answered run ahead of asked.
                    ++counts->asked;
                }
                if (t % 2) {
                    client->getTrackStreamUrl(tidalTrack(77), [counts](bool, const Data::TrackSourceInfo*) { counts->answer(); });
                } else {
                    client->getTrack("77", [counts](bool, const Data::Track*, std::int32_t) { counts->answer(); });
                }
                // The results are not used. These reads touch the session from this thread while
                // the main thread replaces it.
                client->isLoggedIn();
                client->session();
            }
        });
    // Rounds 0 and 2 end the session at the service too, round 1 ends it here only, so both ways
    // meet requests under way.
    for (int round = 0; round < 3; ++round) {
        webSignIn();
        EXPECT_TRUE(signOut(round % 2 == 0));
    }
    stop = true;
    // After the join no thread adds to asked, so the wait below compares against a final number.
    for (auto& caller : callers) caller.join();
    // Every request ends, with its answer, however the session changed under it.
    std::unique_lock lock(counts->mutex);
    // The wait accepts more answers than requests, so a callback that ran twice does not stall it.
    EXPECT_TRUE(counts->changed.wait_for(lock, std::chrono::seconds(120),
                                         [&] { return counts->answered >= counts->asked; }))
        << counts->answered << " of " << counts->asked;
    // Equality is checked once the wait is over: too few answers mean a lost callback, too many
    // mean one that ran twice.
    EXPECT_EQ(counts->answered, counts->asked);
}

}  // namespace TestFile_streaming_tidal_TidalClientTest
