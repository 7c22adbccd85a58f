// SPDX-License-Identifier: GPL-3.0-or-later
// The Qobuz client's session against a TLS loopback server playing both the web API and the
// account service: the token gate with a hand-set clock, the three sign-ins, sign-out, and
// the stored credentials as a real Secret Service holds them.

#include "foundation/records/ServiceRefusal.h"
#include "streaming/qobuz/QobuzClient.h"

#include "foundation/records/JsonAccess.h"
#include "streaming/qobuz/QobuzCallFrame.h"
#include "streaming/qobuz/TerminalLoginSheet.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesIndex.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/PrivateSecretService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace TestFile_streaming_qobuz_QobuzClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::QobuzClient;
using Streaming::Service;

namespace {

// Midnight is the value the account sign-in test expects for "2031-05-17 13:45:00", so this is the
// expiry signInToAccount() leaves behind. Tests place the hand-set clock against it: minus 300
// means five minutes of token life left, minus 0 means none.
constexpr std::int64_t kMay17th2031 = 1936742400;  // 2031-05-17 00:00:00 UTC

// A gate a route waits at until the test opens it.
class Gate {
public:
    // Opening is for good: m_open never goes back to false, so a request that comes later passes
    // at once and a second open() changes nothing. The flag changes under the mutex, so a waiter
    // cannot miss the change between testing it and falling asleep.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Runs on the server's side, inside a route, and holds the reply back. It reports its arrival
    // before it blocks, because a test in awaitWaiting() waits on the same condition variable and
    // would otherwise sleep although the request is there.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // Counts arrivals and never goes down, so requests that have already passed still count. A
        // test that uses one gate twice must wait for the running total.
        ++m_waiting;
        m_changed.notify_all();
        // The wait is bounded and its result is dropped: after 120 s the route answers whether or
        // not the gate was opened. A test that leaves early through an ASSERT therefore cannot
        // hold a server thread for ever.
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_open; });
    }
    // Waits until `count` requests stand at the gate.
    void awaitWaiting(int count)
    {
        // When this returns because of the count, the request has reached the server and its reply
        // is still held. That is the moment tests need to sign out, start a second call or destroy
        // the client in mid-flight. It also returns after 120 s, so the expectations that follow
        // must show whether the request came.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex, as is m_waiting; both conditions share m_changed, which is why the waits
    // test a predicate and the notifications wake all waiters.
    bool m_open = false;
    int m_waiting = 0;
};

// The web API and the account service on one TLS loopback server; each path answers with
// its route, a 404 when it has none.
class QobuzStub {
public:
    using Route = std::function<LoopbackReply(const LoopbackRequest&)>;

    // One handler serves all paths and looks its route up anew for each request, so a test can
    // change an answer between two calls without restarting the server or rebuilding the client.
    QobuzStub()
        : m_server(
              [this](const LoopbackRequest& request) {
                  Route route;
                  {
                      // The lock covers the lookup alone and the route runs after it is released.
                      // A route may block at a Gate for as long as the test likes; with the mutex
                      // still held, other requests and the test's own calls to route() would be
                      // stuck behind it.
                      std::lock_guard lock(m_mutex);
                      // The query is cut off before the lookup, so "/auth/code?code=xyz" finds the
                      // route of "/auth/code". Without a '?', find() gives npos and substr() keeps
                      // the whole target.
                      const auto found = m_routes.find(request.target.substr(0, request.target.find('?')));
                      if (found != m_routes.end()) route = found->second;
                  }
                  // A default-made Route is empty and tests false, which is how a path without an
                  // entry ends up as a 404. The probe path relies on this: no test gives it a
                  // route, and a 404 is answer enough there.
                  return route ? route(request) : LoopbackReply::make(404, "{}");
              },
              m_certificate.tls())
    {
    }

    // Replaces what the path had before. A request that is already being answered keeps the copy
    // it took, so a held reply still carries the old body after the test has set a new one.
    void route(const std::string& path, Route route)
    {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    void answer(const std::string& path, int status, std::string body)
    {
        // Status and body are captured by value, so the same reply can be given any number of
        // times and the caller's string may be gone by then.
        route(path, [status, body](const LoopbackRequest&) { return LoopbackReply::make(status, body); });
    }

    // Points the API, the account host and the token, address, code and revocation calls at the
    // one server, so requests() shows them in a single sequence. Tests that need a gap or extra
    // addresses take this value and change a field before makeClient().
    Streaming::QobuzEndpoints endpoints() const
    {
        Streaming::QobuzEndpoints e;
        e.apiBase = m_server.url("/api.json/0.2");
        e.appId = "app123456";
        // The bare root: the client adds "/api/auth/qobuz/userInfo" and "/api/qobuztrackrequest"
        // to it, which keeps the account paths apart from those under "/api.json/0.2".
        e.accountBase = m_server.url("");
        e.accessTokenUrl = m_server.url("/auth/token");
        e.loginAddressUrl = m_server.url("/auth/address");
        // Ends with "code=" because the encoded code is appended as it stands. The code "xyz" is
        // thus requested as "/auth/code?code=xyz".
        e.codeExchangeUrl = m_server.url("/auth/code?code=");
        e.revocationUrl = m_server.url("/auth/revoke");
        e.redirectScheme = "org.example.forge";
        return e;
    }
    // The requests whose target starts with `path`, in the order they arrived.
    std::vector<LoopbackRequest> requests(const std::string& path) const
    {
        // A prefix match on the raw target, query included. "/" therefore matches all requests,
        // and "/api.json/0.2/playlist/get" also matches "getUserPlaylists" and "getFeatured"; a
        // test that counts requests to such a path must not mix the calls.
        std::vector<LoopbackRequest> found;
        for (auto& request : m_server.requests())
            if (request.target.compare(0, path.size(), path) == 0) found.push_back(request);
        return found;
    }
    std::string url(const std::string& path) const { return m_server.url(path); }

private:
    // Declared before m_server because the constructor passes m_certificate.tls() to it, and
    // members are built in the order they are declared.
    TrustedCertificate m_certificate;
    std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    // Last on purpose. The handler uses m_mutex and m_routes, so they must exist before the server
    // can take a request, and the server must be destroyed before they are.
    LoopbackHttpServer m_server;
};

const std::string kUserInfoPath = "/api/auth/qobuz/userInfo";
const std::string kLoginPath = "/api.json/0.2/user/login";
// A harmless GET for two uses: to read the headers the client's HTTP client attaches at that
// moment, and to wait until earlier completions have had their turn.
const std::string kProbePath = "/api.json/0.2/probe";

// The reply of a signed-in account. Later tests lean on its fixed values: user id 77 appears as
// "user_id=77" in the playlist query, and language "fr" picks the names of the playlist tags.
// Token and date are pasted in unescaped, so they must hold no quotes.
std::string userInfo(const std::string& token, const std::string& date)
{
    return R"({"accessToken":")" + token + R"(","tokenExpirationDate":")" + date +
           R"(","userId":77,"languageCode":"fr","credentialId":"555","subscriptionName":"Studio"})";
}

// The value of a callback's future; a default one, and a failure, when it never comes.
template <typename T>
T awaitValue(std::future<T>& future)
{
    // Callbacks come from other threads, and a lost one must not hang the run. After 120 s the
    // failure is recorded with ADD_FAILURE, which does not stop the test, and a default value is
    // handed back so that the code after it can still open its gates and clean up.
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "no callback";
        return T{};
    }
    // A future gives its value once, so a second awaitValue() on the same future is an error. If
    // the promise was destroyed unset, get() throws instead.
    return future.get();
}

struct SignInResult {
    bool ok = false;
    std::string message;
};

// Gives each test its own folder, library, stub server and client, with the clock in `now`. A test
// that needs a fresh session calls makeClient() again; the stub, its recorded requests, the log
// and the preferences carry over, which is why many tests compare request counts with a count
// taken before.
class QobuzClientTest : public ::testing::Test {
protected:
    // The order matters: the preferences are built on the open database, and the client's setup
    // takes the preferences. secretStore() is virtual and is called here rather than in a
    // constructor, so a derived fixture's own store is the one used.
    void SetUp() override
    {
        database = makeNewLibrary(folder.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secretStore());
        client = makeClient();
    }
    // The reverse of SetUp: the client goes first, since its setup shares the preferences, and the
    // database last, since the preferences were built from a reference to it. After a SetUp that
    // was skipped the pointers are null and the resets do nothing.
    void TearDown() override
    {
        client.reset();
        preferences.reset();
        database.reset();
    }
    virtual std::shared_ptr<Platform::SecretStore> secretStore()
    {
        // A file in the test's own temporary folder, so these tests need no secret service and
        // leave nothing behind in the user's.
        return std::make_shared<Platform::OwnerOnlySecretFile>(folder.file("secrets.json"));
    }

    // Builds a client the way the tests need it: stub addresses unless others are given, the
    // fixture's clock and log, and a sheet that answers by itself. The result is signed out.
    // Assigning it to `client` drops the former one, with its session and its pause after failed
    // token requests.
    std::shared_ptr<QobuzClient> makeClient(std::optional<Streaming::QobuzEndpoints> endpoints = std::nullopt,
                                            QobuzClient::WebLoginSheet sheet = nullptr)
    {
        QobuzClient::Setup setup;
        setup.endpoints = endpoints ? *endpoints : stub.endpoints();
        // Shared, not copied: a client made later sees the user name and password stored through
        // an earlier one, as the cancelled terminal sign-in expects.
        setup.preferences = preferences;
        // Read afresh at each call, so a test moves time by assigning to `now`. The clock may be
        // read on another thread than the test's, hence the atomic.
        setup.clock = [this] { return now.load(); };
        // Lines can be written while a reply is being handled, away from the test's thread, so the
        // vector is touched under logMutex. The notification is what awaitLogged() sleeps on.
        setup.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
            logChanged.notify_all();
        };
        // Stands in for the browser window: it notes what it was asked to show and answers before
        // it returns, with the redirect the test put into sheetAnswer. A token is added to the
        // note when there is one, so a note of three parts proves that none was passed.
        setup.sheet = [this](const std::string& title, const std::string& address, const std::string& redirect,
                             const std::string& token, std::function<void(bool, const std::string&)> done) {
            sheetCalls.push_back(title + " | " + address + " | " + redirect + (token.empty() ? "" : " | " + token));
            done(sheetOk, sheetAnswer);
        };
        if (sheet) setup.sheet = std::move(sheet);
        auto made = std::make_shared<QobuzClient>(std::move(setup));
        // An object cannot hold a shared pointer to itself before that pointer exists, so its
        // maker hands it over here. It has to be weak: a strong one would keep the client alive
        // for ever, and the tests that destroy a client in flight depend on it really going.
        made->weakSelf = made;
        Net::HttpClient::Options options;
        options.httpsOnly = true;
        // Put in place before any call is made, so all requests of the test go through this one
        // HTTP client. Tests fetch it again with httpClientSnapshot() to send their probes down
        // the same completion queue.
        made->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
        return made;
    }

    // Turns the asynchronous login into a blocking call. The arguments choose the way in: a
    // password means the password sign-in, a user name alone reads the account's user information,
    // and two empty strings start the web sign-in through the sheet.
    SignInResult signIn(const std::string& user, const std::string& password)
    {
        // std::function needs a copyable callable and a promise can only be moved, so it is
        // shared. It also acts as a check: a callback that ran twice would make set_value() throw.
        auto promise = std::make_shared<std::promise<SignInResult>>();
        auto future = promise->get_future();
        client->login(user, password, [promise](bool ok, const std::string& message) {
            promise->set_value({ok, message});
        });
        return wait(future);
    }
    template <typename T>
    static T wait(std::future<T>& future)
    {
        return awaitValue(future);
    }
    // To be called with a session or a sign-in under way. For a signed-out client logout never
    // calls back, and this would sit out its 120 s and record a failure.
    bool signOut(bool revoke)
    {
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        client->logout(revoke, [promise](bool ok) { promise->set_value(ok); });
        return wait(future);
    }
    // A web session with the token "OLD" valid until 17 May 2031.
    void signInToAccount()
    {
        // The fixture's clock starts a day before this expiry, so the token "OLD" is fresh and
        // calls go out without a refresh until a test moves `now`.
        stub.answer(kUserInfoPath, 200, userInfo("OLD", "2031-05-17 13:45:00"));
        const auto result = signIn("listener", "");
        // ASSERT in a helper returns from the helper alone. A test that calls it runs on after a
        // failed sign-in, and its later expectations fail too.
        ASSERT_TRUE(result.ok) << result.message;
    }
    // One GET of the probe path through the client's HTTP client with the token the gate gave.
    Outcome probe(const std::string& token)
    {
        // Besides showing the headers, this serves as a barrier. Completions of one HTTP client
        // run in order, so when the probe has come back, a reply that was released before it has
        // been handled. The 404 it gets still counts as an answer, with ok true.
        auto [completion, future] = collectOutcome();
        client->httpClientSnapshot()->sendGet(stub.url(kProbePath), token, std::move(completion));
        return waitFor(future);
    }
    std::vector<std::string> logLines()
    {
        // Hands out a copy made under the lock, so a test can walk through the lines while a late
        // reply is still adding to the log.
        std::lock_guard lock(logMutex);
        return log;
    }
    // The newest line, "" while none was written.
    std::string lastLogLine()
    {
        const auto lines = logLines();
        // Calling back() on an empty vector is undefined, so an empty log gives "" and the
        // comparison in the test fails with a readable message instead.
        return lines.empty() ? std::string() : lines.back();
    }
    // Waits until the line has been written: the event that a reply has been handled.
    bool awaitLogged(const std::string& line)
    {
        // Looks through the whole log, lines written earlier included. For a line that may already
        // be there it returns at once and proves nothing; such a test has to count occurrences, as
        // the purchased-ids test does. False means that the line did not come within 120 s.
        std::unique_lock lock(logMutex);
        return logChanged.wait_for(lock, std::chrono::seconds(120),
                                   [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
    }
    // Does not wait. It suits a line that is written before the callback the test has already
    // received.
    bool logged(const std::string& line)
    {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Starts a call whose reply waits at `path`, destroys the client, lets the reply go and
    // says whether the call's callback ran.
    bool calledBackAfterDestruction(const std::string& path, const std::string& reply,
                                    const std::function<void(std::atomic<bool>& called)>& start)
    {
        // The route uses secondGate, and a gate stays open once opened. A test that has opened it
        // before can no longer hold the reply back here.
        stub.route(path, [this, reply](const LoopbackRequest&) {
            secondGate.pass();
            return LoopbackReply::make(200, reply);
        });
        // The callback refers to this local, so the function must not return while the callback
        // could still run. The probe at the end sees to that.
        std::atomic<bool> called{false};
        start(called);
        // Without this the client could be gone before its request was sent, and there would be no
        // reply in flight to test.
        secondGate.awaitWaiting(1);
        // Taken before the client goes and kept beyond it. The reply then still has an HTTP client
        // to arrive at, so a callback that stays away is the doing of the destroyed client and not
        // of a cancelled transfer.
        const auto http = client->httpClientSnapshot();
        // Drops the fixture's reference. If the pending call held a strong one, the client would
        // live on, its callback would run, and the tests that expect false would fail.
        client.reset();
        secondGate.open();
        // Completions of one HTTP client run in order: once this one ran, the reply had its turn.
        auto [completion, future] = collectOutcome();
        http->get(stub.url(kProbePath), std::move(completion));
        waitFor(future);
        return called;
    }
    void storeCredentials()
    {
        // Goes through the preferences, so the password ends up in whatever store secretStore()
        // gave: a file here, the private Secret Service in the derived fixture.
        preferences->setStreamingUsername(Service::Qobuz, "listener@example.org");
        preferences->setStreamingPassword(Service::Qobuz, "pw-1");
    }

    // Declared first and so destroyed last, after the members that keep files in the folder.
    TempDir folder;
    // Routes wait at these; they outlive the server's connection threads.
    Gate firstGate;
    // Also used by calledBackAfterDestruction(). Since opening cannot be undone, a test with two
    // phases uses firstGate for one and secondGate for the other.
    Gate secondGate;
    QobuzStub stub;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    // One day, 86400 s, before the expiry signInToAccount() produces, far outside the last 300 s
    // in which a token counts as stale.
    std::atomic<std::int64_t> now{kMay17th2031 - 86400};
    // Guards log and belongs to logChanged. Tests that clear the log between cases take it too,
    // because a line could arrive at that moment.
    std::mutex logMutex;
    std::vector<std::string> log;
    std::condition_variable logChanged;
    std::vector<std::string> sheetCalls;
    bool sheetOk = true;
    std::string sheetAnswer;
    // The last member, so it would be the first to go even without TearDown. The client's setup
    // holds lambdas that refer to the log, the clock and the sheet fields above.
    std::shared_ptr<QobuzClient> client;
};

// What a step given to the gate saw.
struct StepLog {
    // The steps hold a reference to this object, so it must outlive them. Tests therefore wait
    // with awaitCount() for all the steps they started before it goes out of scope.
    std::mutex mutex;
    std::vector<std::string> seen;  // "<index>:<token>" or "<index>:failed"
    std::condition_variable changed;
    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(entry));
        changed.notify_all();
    }
    // Returns what was seen when the count was reached or when 120 s had passed, and it does not
    // cut the list. Comparing the result with the exact expected vector thus shows missing,
    // surplus and misordered entries alike.
    std::vector<std::string> awaitCount(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(120), [&] { return seen.size() >= count; });
        return seen;
    }
};

// Asks for a token as a real request would, with one function for success and one for failure. The
// index in each entry shows the order in which steps ran; the token after the colon shows what
// they would have sent. A password session yields an empty token, so its entry is "0:".
void gate(QobuzClient& client, StepLog& steps, int index)
{
    client.ensureAccessToken([&steps, index](const std::string& token) { steps.add(std::to_string(index) + ":" + token); },
                             [&steps, index] { steps.add(std::to_string(index) + ":failed"); });
}

}  // namespace

// missingSetting() names the setting that is absent or unusable and gives "" when all are in
// order. The table shows that absence is not the one reason: plain http, a scheme with no host
// after it and a redirect scheme with a slash are turned down as well.
TEST(QobuzEndpointsTest, EveryValueIsASettingAndAccountsTravelOnlyOverHttps)
{
    Streaming::QobuzEndpoints complete;
    complete.apiBase = "https://api.example.org/api.json/0.2";
    complete.appId = "123456789";
    complete.accountBase = "https://account.example.org";
    complete.accessTokenUrl = "https://account.example.org/t";
    complete.loginAddressUrl = "https://account.example.org/a";
    complete.codeExchangeUrl = "https://account.example.org/c?code=";
    complete.revocationUrl = "https://account.example.org/r";
    complete.redirectScheme = "org.example.forge";
    EXPECT_EQ(complete.missingSetting(), "");
    // Three addresses are not settings of their own but follow from others: two are the account
    // base plus a fixed path, and the redirect is the scheme plus "://auth/qobuz".
    EXPECT_EQ(complete.userInfoUrl(), "https://account.example.org/api/auth/qobuz/userInfo");
    EXPECT_EQ(complete.trackRequestUrl(), "https://account.example.org/api/qobuztrackrequest");
    EXPECT_EQ(complete.redirectUrl(), "org.example.forge://auth/qobuz");

    struct Case {
        const char* what;
        std::function<void(Streaming::QobuzEndpoints&)> change;
        const char* missing;
    };
    const std::vector<Case> cases = {
        {"no API base", [](auto& e) { e.apiBase.clear(); }, "QobuzApiBase"},
        {"plain http API base", [](auto& e) { e.apiBase = "http://api.example.org/api.json/0.2"; }, "QobuzApiBase"},
        {"scheme without host", [](auto& e) { e.apiBase = "https://"; }, "QobuzApiBase"},
        {"no account host", [](auto& e) { e.accountBase.clear(); }, "OnlineServiceBaseUrl"},
        {"plain http token address", [](auto& e) { e.accessTokenUrl = "http://x/t"; }, "QobuzAccessTokenUrl"},
        {"no sign-in address", [](auto& e) { e.loginAddressUrl.clear(); }, "QobuzLoginAddressUrl"},
        {"no code exchange", [](auto& e) { e.codeExchangeUrl.clear(); }, "QobuzCodeExchangeUrl"},
        {"no revocation", [](auto& e) { e.revocationUrl.clear(); }, "QobuzRevocationUrl"},
        {"no app id", [](auto& e) { e.appId.clear(); }, "QobuzAppId"},
        {"no redirect scheme", [](auto& e) { e.redirectScheme.clear(); }, "QobuzRedirectScheme"},
        {"redirect scheme with a slash", [](auto& e) { e.redirectScheme = "a/b"; }, "QobuzRedirectScheme"},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so the name that comes back can have no cause but the change
        // of that row.
        auto endpoints = complete;
        c.change(endpoints);
        EXPECT_EQ(endpoints.missingSetting(), c.missing) << c.what;
    }
}

// The check comes before any traffic, for all three ways of signing in. The message the user sees
// leaves out the setting's name, which stays available through missingSetting().
TEST_F(QobuzClientTest, StaysSignedOutWithAClearMessageWhileASettingIsMissing)
{
    auto endpoints = stub.endpoints();
    endpoints.appId.clear();
    client = makeClient(endpoints);
    const auto password = signIn("listener", "pw");
    EXPECT_FALSE(password.ok);
    // Told in words; the setting's identifier is for the log (and the endpoints).
    EXPECT_EQ(password.message, "Qobuz cannot be used yet: the addresses of its service are missing from this computer's set-up.");
    EXPECT_EQ(endpoints.missingSetting(), "QobuzAppId");
    // The same refusal must hold for the account sign-in and the web sign-in, not just for the one
    // with a password.
    EXPECT_FALSE(signIn("listener", "").ok);
    EXPECT_FALSE(signIn("", "").ok);
    EXPECT_FALSE(client->isLoggedIn());
    // "/" is the start of each target, so this says that the server was not contacted at all.
    EXPECT_TRUE(stub.requests("/").empty());
    // The app id never reaches the log, nor does any address.
    EXPECT_TRUE(logLines().empty());
}

// The token gate counts a token as fresh while at least 300 s remain. From 299 s on, callers queue
// behind a single refresh and run in the order they came. Both sides of that limit are tried with
// the same session.
TEST_F(QobuzClientTest, TenRequestsOnAStaleTokenShareOneTokenRequestAndRunInArrivalOrder)
{
    signInToAccount();
    ASSERT_EQ(client->session().accessTokenExpiry, kMay17th2031);
    ASSERT_EQ(client->session().accessToken, "OLD");

    // Exactly 300 s left: the token is used at once.
    now = kMay17th2031 - 300;
    StepLog steps;
    gate(*client, steps, 0);
    // The token is handed on without a refresh, so no request for a new one may have been sent.
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:OLD"});
    EXPECT_TRUE(stub.requests("/auth/token").empty());

    // 299 s left: ten requests wait behind one token request.
    Gate& tokenGate = firstGate;
    // The reply is held so that all ten calls are in the queue before a token exists. Were it
    // answered at once, later calls could find the new token ready and the sharing would not be
    // tested.
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"NEW","expirationDate":"2031-06-01 10:00:00"})");
    });
    // One second less than before: 299 s remain, and the token is now stale.
    now = kMay17th2031 - 299;
    StepLog waiting;
    for (int i = 0; i < 10; ++i) gate(*client, waiting, i);
    // By now the ten calls have been made. Waiting for a single request is enough, and the count
    // further down shows that no other followed it.
    tokenGate.awaitWaiting(1);
    tokenGate.open();
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(std::to_string(i) + ":NEW");
    // The index gives the order and the token the source: "0:NEW" to "9:NEW" means that the queue
    // ran first come, first served, and that nobody was sent off with "OLD".
    EXPECT_EQ(waiting.awaitCount(10), expected);
    EXPECT_EQ(stub.requests("/auth/token").size(), 1u);
    // Here the time of day counts: midnight of 1 June plus 36000 s for 10:00. The user information
    // read at sign-in is cut to the start of the day instead.
    EXPECT_EQ(client->session().accessTokenExpiry, 1938074400);  // 2031-06-01 10:00:00 UTC

    // The new token goes out as Bearer, beside no user token.
    const auto reply = probe("NEW");
    EXPECT_TRUE(reply.ok);
    const auto sent = stub.requests(kProbePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer NEW");
    EXPECT_EQ(sent[0].headers.count("x-user-auth-token"), 0u);
}

// First the token replies one by one: what cannot be used fails all the steps waiting for it, and
// what can be used sets token and expiry. Then the pause between attempts while the service stays
// down.
TEST_F(QobuzClientTest, TokenRepliesThatGiveNoTokenFailTheWaitersAndBackOff)
{
    struct Case {
        const char* what;
        std::string body;
        std::string token;       // empty: the refresh failed
        std::int64_t expiry;     // when it did not
    };
    const std::vector<Case> cases = {
        {"no expirationDate", R"({"accessToken":"T"})", "", 0},
        {"a token that is not text", R"({"accessToken":5,"expirationDate":"2031-06-01 10:00:00"})", "", 0},
        {"not JSON", "<html>", "", 0},
        {"an array", R"(["T"])", "", 0},
        {"a date without even a year", R"({"accessToken":"T","expirationDate":"soon"})", "", 0},
        {"date and time read as UTC", R"({"accessToken":"T","expirationDate":"2030-05-17 08:30:00"})", "T", 1905237000},
        {"a T between date and time", R"({"accessToken":"T","expirationDate":"2030-05-17T08:30:00"})", "T", 1905237000},
        {"a date alone: the start of the day", R"({"accessToken":"T","expirationDate":"2030-05-17"})", "T", 1905206400},
    };
    for (const auto& c : cases) {
        // A failed refresh starts a pause during which nothing is sent. A fresh client has no such
        // pause, so one bad row cannot spoil the next.
        client = makeClient();
        signInToAccount();
        stub.answer("/auth/token", 200, c.body);
        // The stub keeps its requests for the whole test, so each row is measured from where the
        // last one ended.
        const auto before = stub.requests("/auth/token").size();
        // Exactly at the expiry, with 0 s left, so the next step needs a new token.
        now = kMay17th2031;
        StepLog steps;
        gate(*client, steps, 0);
        gate(*client, steps, 1);
        const auto seen = steps.awaitCount(2);
        if (c.token.empty()) {
            EXPECT_EQ(seen, (std::vector<std::string>{"0:failed", "1:failed"})) << c.what;
            // A failed refresh also clears the expiry, so the old token does not come back into
            // use.
            EXPECT_EQ(client->session().accessTokenExpiry, 0) << c.what;
        } else {
            EXPECT_EQ(seen, (std::vector<std::string>{"0:" + c.token, "1:" + c.token})) << c.what;
            EXPECT_EQ(client->session().accessTokenExpiry, c.expiry) << c.what;
        }
        EXPECT_EQ(stub.requests("/auth/token").size(), before + 1) << c.what;
    }

    // After a failure the next refresh waits 1 s, then 2 s, ... at most 60 s.
    client = makeClient();
    signInToAccount();
    stub.answer("/auth/token", 500, "down");
    // Time of the next permitted attempt. It moves forward by the pause of each round, so the
    // attempts fall on expiry + 0, + 1, + 3, + 7 and so on.
    std::int64_t t = kMay17th2031;
    std::size_t tokenRequests = stub.requests("/auth/token").size();
    // The pause doubles from one second up to 32; the next value would be 64 but is held at 60,
    // and stays there, which is why 60 stands twice.
    for (const std::int64_t wait : {1, 2, 4, 8, 16, 32, 60, 60}) {
        now = t;
        StepLog steps;
        gate(*client, steps, 0);
        EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:failed"});
        // The expected count goes up by one per round through the pre-increment: at the end of its
        // pause, an attempt really is sent.
        EXPECT_EQ(stub.requests("/auth/token").size(), ++tokenRequests);
        // Within the pause the step fails at once and nothing is sent.
        now = t + wait - 1;
        // One second before the pause ends, for a pause of 8 at t + 7. The refused step must not
        // lengthen the pause, or the attempt at t + 8 in the next round would not go out.
        StepLog refused;
        gate(*client, refused, 1);
        EXPECT_EQ(refused.awaitCount(1), std::vector<std::string>{"1:failed"}) << wait;
        EXPECT_EQ(stub.requests("/auth/token").size(), tokenRequests) << wait;
        t += wait;
    }
}

// Follows one password sign-in from the query it sends to the headers of the requests after it.
// Such a session is marked by a user token and no access token; the gate lets it through without
// ever asking for one.
TEST_F(QobuzClientTest, PasswordSignInSendsTheExactQueryAndTheSessionHeaders)
{
    stub.answer(kLoginPath, 200,
                R"({"user_auth_token":"UAT-1","user":{"id":1234,"language_code":"de","credential":{"id":99,)"
                R"("parameters":{"label":"Sublime","lossy_streaming":true,"lossless_streaming":true}}}})");
    // User name and password contain a space, '&', '@' and '=', which would break up the query if
    // they went in raw.
    const auto result = signIn("a b&c@example.org", "p=w&1");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");

    const auto logins = stub.requests(kLoginPath);
    ASSERT_EQ(logins.size(), 1u);
    // The whole target is compared, so the order of the parameters counts too. The space becomes
    // %20, '&' %26, '@' %40 and '=' %3D, and the device id is encoded by the same rule.
    EXPECT_EQ(logins[0].target, "/api.json/0.2/user/login?username=a%20b%26c%40example.org&password=p%3Dw%261"
                                "&device_manufacturer_id=" +
                                    Util::percentEncode(Util::platformUuid()));
    EXPECT_EQ(logins[0].headers.at("x-app-id"), "app123456");
    // At this point there is no session yet: the sign-in names the application but carries neither
    // a user token nor a bearer.
    EXPECT_EQ(logins[0].headers.count("x-user-auth-token"), 0u);
    EXPECT_EQ(logins[0].headers.count("authorization"), 0u);

    const auto s = client->session();
    EXPECT_EQ(s.userAuthToken, "UAT-1");
    // The reply gives the ids as numbers; the session keeps them as text.
    EXPECT_EQ(s.userId, "1234");
    EXPECT_EQ(s.credentialId, "99");
    EXPECT_EQ(s.languageCode, "de");
    EXPECT_EQ(s.accessToken, "");
    // With this value the gate finds nothing to renew. Together with the empty access token it is
    // what tells a password session from an account session.
    EXPECT_EQ(s.accessTokenExpiry, QobuzClient::kNoExpiry);
    EXPECT_EQ(client->subscriptionName(), "Sublime");
    EXPECT_TRUE(client->isLoggedIn());

    // A password session never asks for a token, even years later.
    now = kMay17th2031 + 10 * 365 * 86400;
    StepLog steps;
    gate(*client, steps, 0);
    // The step runs at once with an empty token, though the clock has moved ten years on.
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:"});
    EXPECT_TRUE(stub.requests("/auth/token").empty());
    probe("");
    const auto sent = stub.requests(kProbePath);
    ASSERT_EQ(sent.size(), 1u);
    // With no bearer to send, the application id and the user token identify each request.
    EXPECT_EQ(sent[0].headers.at("x-app-id"), "app123456");
    EXPECT_EQ(sent[0].headers.at("x-user-auth-token"), "UAT-1");
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
}

// The rights come from flags that must be the JSON value true. The highest right present decides
// the format id: lossy alone gives 5, lossless 6, either of the high resolution flags 7. With no
// usable flag the id is 27 and the mask 0, as the last row shows for 1 and "true".
TEST_F(QobuzClientTest, TheRightsOfThePasswordReply)
{
    struct Case {
        std::string parameters;
        std::int32_t maxFormatId;
        std::int32_t rightsMask;
    };
    const std::vector<Case> cases = {
        {R"({})", 27, 0},
        {R"({"lossy_streaming":true})", 5, 5},
        {R"({"lossy_streaming":true,"lossless_streaming":true})", 6, 7},
        {R"({"lossless_streaming":true})", 6, 6},
        {R"({"hires_streaming":true})", 7, 31},
        {R"({"hires_purchases_streaming":true,"lossy_streaming":true})", 7, 31},
        {R"({"lossy_streaming":1,"lossless_streaming":"true"})", 27, 0},
    };
    for (const auto& c : cases) {
        // A client that is signed in refuses another sign-in, so each row needs its own.
        client = makeClient();
        stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"credential":{"parameters":)" + c.parameters + "}}}");
        ASSERT_TRUE(signIn("u", "p").ok) << c.parameters;
        EXPECT_EQ(client->session().maxFormatId, c.maxFormatId) << c.parameters;
        EXPECT_EQ(client->session().rightsMask, c.rightsMask) << c.parameters;
    }
}

// The expiry is cut to the start of its day. A missing or empty date counts as "does not expire",
// and in that case the application id is sent along with the bearer.
TEST_F(QobuzClientTest, AccountSignInReadsUserInformationAndItsExpiry)
{
    struct Case {
        const char* what;
        std::string body;
        std::int64_t expiry;
        bool appIdSet;
    };
    const std::vector<Case> cases = {
        {"date and time: the start of the day", userInfo("A", "2031-05-17 13:45:00"), kMay17th2031, false},
        {"no date: until 2099, with the app id",
         R"({"accessToken":"A","userId":"x7","languageCode":"fr","credentialId":555,"subscriptionName":"Studio"})",
         QobuzClient::kNoExpiry, true},
        {"an empty date counts as none", userInfo("A", ""), QobuzClient::kNoExpiry, true},
    };
    // The second body also varies the kinds: its user id is text and its credential id a number,
    // where the usual reply has it the other way round. The credential id must come out as "555"
    // both times.
    for (const auto& c : cases) {
        client = makeClient();
        stub.answer(kUserInfoPath, 200, c.body);
        const auto result = signIn("listener", "");
        ASSERT_TRUE(result.ok) << c.what << ": " << result.message;
        const auto s = client->session();
        EXPECT_EQ(s.accessToken, "A") << c.what;
        EXPECT_EQ(s.accessTokenExpiry, c.expiry) << c.what;
        EXPECT_EQ(s.languageCode, "fr") << c.what;
        EXPECT_EQ(s.credentialId, "555") << c.what;
        // The rights of an account session are the same in all rows; unlike those of a password
        // session they are not read from flags.
        EXPECT_EQ(s.maxFormatId, 27) << c.what;
        EXPECT_EQ(s.rightsMask, 31) << c.what;
        EXPECT_EQ(client->subscriptionName(), "Studio") << c.what;
        const auto before = stub.requests(kProbePath).size();
        now = kMay17th2031 - 86400;
        probe(s.accessToken);
        const auto sent = stub.requests(kProbePath);
        ASSERT_EQ(sent.size(), before + 1);
        // The one visible difference between the rows: "x-app-id" goes out when no date was given
        // and stays away when there was one.
        EXPECT_EQ(sent.back().headers.count("x-app-id"), c.appIdSet ? 1u : 0u) << c.what;
        EXPECT_EQ(sent.back().headers.at("authorization"), "Bearer A") << c.what;
    }
    // The request that fetches the token cannot carry one, so it has no authorization header.
    EXPECT_EQ(stub.requests(kUserInfoPath).back().headers.count("authorization"), 0u);
}

// A client takes one sign-in at a time. The refusal must be immediate and local, during a running
// sign-in as well as during a session, and it must leave the first one untouched.
TEST_F(QobuzClientTest, ASecondSignInIsRefusedDuringASignInAndDuringASession)
{
    Gate& replyGate = secondGate;
    stub.route(kLoginPath, [&](const LoopbackRequest&) {
        replyGate.pass();
        return LoopbackReply::make(200, R"({"user_auth_token":"U"})");
    });
    auto promise = std::make_shared<std::promise<SignInResult>>();
    auto future = promise->get_future();
    client->login("u", "p", [promise](bool ok, const std::string& m) { promise->set_value({ok, m}); });
    // From here the first sign-in is certainly under way: its request has arrived and its reply is
    // held.
    replyGate.awaitWaiting(1);
    // Returns while the first reply is still at the gate, which shows that the refusal does not
    // wait in line.
    const auto during = signIn("v", "q");
    EXPECT_FALSE(during.ok);
    EXPECT_EQ(during.message, "Already logged in");
    const auto address = std::make_shared<std::promise<std::string>>();
    auto addressFuture = address->get_future();
    // The web sign-in begins with this call, so it has to be refused by the same rule. The three
    // parts joined by '|' show that neither an address nor a redirect is handed out.
    client->requestOAuthLoginUrl([address](bool ok, const std::string& text, const std::string& redirect) {
        address->set_value(std::to_string(ok) + "|" + text + "|" + redirect);
    });
    EXPECT_EQ(wait(addressFuture), "0|Already logged in|");
    replyGate.open();
    EXPECT_TRUE(wait(future).ok);
    const auto over = signIn("", "");
    EXPECT_EQ(over.message, "Already logged in");
    EXPECT_EQ(signIn("v", "").message, "Already logged in");
    // One login request in total and no user information request: the refused attempts never
    // reached the server, and the session is still that of the first.
    EXPECT_EQ(stub.requests(kLoginPath).size(), 1u);
    EXPECT_TRUE(stub.requests(kUserInfoPath).empty());
    EXPECT_EQ(client->session().userAuthToken, "U");
}

// Sign-out must clear the session, the headers and the favourites of the account, whatever the
// server says to the revocation. The second half repeats it with an account session, whose token
// has to be revoked.
TEST_F(QobuzClientTest, SignOutEndsTheSessionAndItsHeadersAndWhatTheAccountOwned)
{
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"id":1,"credential":{"id":2}}})");
    ASSERT_TRUE(signIn("u", "p").ok);
    {
        // The favourites are put in by hand to have something to lose. The lock ends with the
        // block, before signOut(), which has to empty the same sets.
        std::lock_guard lock(client->favoritesMutex);
        client->favoriteAlbumIds = {"a1"};
        client->favoriteTrackIds = {"t1"};
        client->favoriteArtistIds = {3};
    }
    // A password session has no token to revoke: nothing is sent.
    EXPECT_TRUE(signOut(true));
    EXPECT_TRUE(stub.requests("/auth/revoke").empty());
    EXPECT_FALSE(client->isLoggedIn());
    const auto s = client->session();
    EXPECT_EQ(s.userAuthToken, "");
    EXPECT_EQ(s.userId, "");
    EXPECT_EQ(s.credentialId, "");
    // Null rather than an empty list: the ids of purchased tracks are unknown again, not known to
    // be none.
    EXPECT_FALSE(s.purchasedTrackIds);
    EXPECT_EQ(client->subscriptionName(), "");
    {
        std::lock_guard lock(client->favoritesMutex);
        EXPECT_TRUE(client->favoriteAlbumIds.empty());
        EXPECT_TRUE(client->favoriteTrackIds.empty());
        EXPECT_TRUE(client->favoriteArtistIds.empty());
    }
    probe("");
    const auto sent = stub.requests(kProbePath);
    // The headers belong to the HTTP client, which outlives the session, so they have to be taken
    // out of it; otherwise the next request would still go out in the user's name.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.count("x-app-id"), 0u);
    EXPECT_EQ(sent[0].headers.count("x-user-auth-token"), 0u);

    // Signed out: logout never calls back.
    bool called = false;
    client->logout(true, [&](bool) { called = true; });
    // Read directly after the call, so it covers a callback made on the spot.
    EXPECT_FALSE(called);

    // An account session revokes its token; a refused revocation still ends the session.
    signInToAccount();
    // The callback reports how the revocation went, not whether the session ended. The answer 500
    // gives false here, and isLoggedIn() is false all the same.
    stub.answer("/auth/revoke", 500, "no");
    EXPECT_FALSE(signOut(true));
    EXPECT_EQ(stub.requests("/auth/revoke").size(), 1u);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(logged("Qobuz Link: Logout connection error: 500"));
    signInToAccount();
    // A 204 has no body; the status alone must count as success.
    stub.answer("/auth/revoke", 204, "");
    EXPECT_TRUE(signOut(true));
}

// A reply can arrive after the session it was meant for has ended. It must not bring the session
// back, and whoever was waiting must still get an answer.
TEST_F(QobuzClientTest, RepliesOfAnEndedSessionSignNobodyInAndWaitingStepsEnd)
{
    // A token reply that lands after the sign-out.
    signInToAccount();
    Gate& tokenGate = firstGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"LATE","expirationDate":"2031-06-01 10:00:00"})");
    });
    now = kMay17th2031;
    StepLog steps;
    gate(*client, steps, 0);
    // The sign-out has to happen with the refresh in flight, so the test first makes sure that the
    // request has arrived.
    tokenGate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    // Seen before the gate opens, so it is the sign-out that fails the waiting step and not the
    // token reply.
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:failed"});
    tokenGate.open();
    // A request after the late reply runs on the client's completion queue behind it.
    probe("");
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->session().accessToken, "");

    // A password reply that lands after the sign-out that ended its sign-in.
    Gate& replyGate = secondGate;
    stub.route(kLoginPath, [&](const LoopbackRequest&) {
        replyGate.pass();
        return LoopbackReply::make(200, R"({"user_auth_token":"U"})");
    });
    auto promise = std::make_shared<std::promise<SignInResult>>();
    auto future = promise->get_future();
    client->login("u", "p", [promise](bool ok, const std::string& m) { promise->set_value({ok, m}); });
    replyGate.awaitWaiting(1);
    // A sign-in still under way can be ended as well, and this logout does call back.
    EXPECT_TRUE(signOut(false));
    replyGate.open();
    // The caller of the interrupted login gets its one answer, a failure, although the server's
    // reply was a good one.
    const auto late = wait(future);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.message, "Qobuz login error");
    EXPECT_FALSE(client->isLoggedIn());
    // Had this flag stayed set, later sign-ins would be turned down with "Already logged in".
    EXPECT_FALSE(client->loginInProgress);
}

// The steps are started with nobody signed in, and the refresh they cause is still open when a
// password sign-in succeeds. They belonged to the state before it, so they must fail and not run
// under the new session.
TEST_F(QobuzClientTest, ASignInReplyEndsTheStepsThatWaitedForAToken)
{
    Gate& tokenGate = firstGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"T","expirationDate":"2031-06-01 10:00:00"})");
    });
    StepLog steps;
    gate(*client, steps, 0);
    gate(*client, steps, 1);
    // The token request has to be in flight before the sign-in starts, since the test is about the
    // order in which the two replies come.
    tokenGate.awaitWaiting(1);
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);
    EXPECT_EQ(steps.awaitCount(2), (std::vector<std::string>{"0:failed", "1:failed"}));
    tokenGate.open();
    // Lets the late token reply have its turn before the session is looked at.
    probe("");
    // The token asked for before the sign-in does not turn the password session into another.
    EXPECT_EQ(client->session().accessToken, "");
    EXPECT_EQ(client->session().userAuthToken, "U");
}

// A sign-in has no owner left to report to when its client is gone; the reply must then be
// dropped.
TEST_F(QobuzClientTest, AClientDestroyedInFlightNeverCallsBack)
{
    EXPECT_FALSE(calledBackAfterDestruction(kLoginPath, R"({"user_auth_token":"U"})", [&](std::atomic<bool>& called) {
        client->login("u", "p", [&](bool, const std::string&) { called = true; });
    }));
}

// The whole chain of the web sign-in: fetch the sign-in address, show it in the sheet, take the
// code from the redirect, exchange it for a user name, store that name, and read the user
// information for the token.
TEST_F(QobuzClientTest, WebSignInThroughTheSheet)
{
    stub.answer("/auth/address", 200, "https://signin.example.org/page?x=1");
    stub.answer("/auth/code", 200, R"({"userName":"web-listener"})");
    stub.answer(kUserInfoPath, 200, userInfo("W", "2031-05-17"));
    // The code stands after another parameter and is itself encoded: "a%2Bb%20c" means "a+b c". A
    // '+' passed on undecoded or unencoded would change the code.
    sheetAnswer = "org.example.forge://auth/qobuz?state=s&code=a%2Bb%20c";
    const auto result = signIn("", "");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(sheetCalls.size(), 1u);
    // The redirect is given without a query, and there is no fourth part, so the sheet got no
    // token.
    EXPECT_EQ(sheetCalls[0],
              "Sign in to Qobuz | https://signin.example.org/page?x=1 | org.example.forge://auth/qobuz");
    const auto codes = stub.requests("/auth/code");
    ASSERT_EQ(codes.size(), 1u);
    // The code is decoded from the redirect and encoded again, whatever it holds.
    EXPECT_EQ(codes[0].target, "/auth/code?code=a%2Bb%20c");
    // The name comes from the code exchange and is stored, so the next sign-in can be made with
    // the stored account.
    EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), "web-listener");
    EXPECT_EQ(client->session().accessToken, "W");
}

// The same chain, with a sheet that prints the address to one stream and reads the pasted redirect
// from another. Both streams are locals here and have to stay alive as long as the sheet may use
// them.
TEST_F(QobuzClientTest, TheTerminalSheetShowsTheAddressAndTakesThePastedRedirect)
{
    stub.answer("/auth/address", 200, "https://signin.example.org/page");
    stub.answer("/auth/code", 200, R"({"userName":"web-listener"})");
    stub.answer(kUserInfoPath, 200, userInfo("W", "2031-05-17"));
    // One line with its line break, as a user would paste it. The code arrives as "xyz", so the
    // line break is not part of it.
    std::istringstream pasted("org.example.forge://auth/qobuz?code=xyz\n");
    std::ostringstream shown;
    client = makeClient(std::nullopt, Streaming::terminalLoginSheet(pasted, shown));
    const auto result = signIn("", "");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_NE(shown.str().find("Sign in to Qobuz\n"), std::string::npos) << shown.str();
    EXPECT_NE(shown.str().find("https://signin.example.org/page\n"), std::string::npos) << shown.str();
    EXPECT_NE(shown.str().find("org.example.forge://auth/qobuz"), std::string::npos) << shown.str();
    EXPECT_EQ(stub.requests("/auth/code").back().target, "/auth/code?code=xyz");
    EXPECT_TRUE(client->isLoggedIn());

    // Nothing pasted: the sign-in is cancelled and the stored account stays.
    storeCredentials();
    // An empty stream stands for a user who closes the input. That counts as cancelling, and
    // cancelling must not touch the stored user name.
    std::istringstream nothing("");
    // A new client, because the former one is signed in and would refuse the sign-in before the
    // sheet came into play.
    client = makeClient(std::nullopt, Streaming::terminalLoginSheet(nothing, shown));
    const auto cancelled = signIn("", "");
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.message, "Sign-in cancelled");
    EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), "listener@example.org");
    EXPECT_TRUE(logged("Qobuz Link: Login connection error: Sign-in cancelled"));
}

// Calls completeOAuthLogin() directly to try odd queries without a sheet. An error beats a code
// that is also there, the last of two codes wins, an empty code counts as none, a leading '?' is
// allowed, and what follows '#' is cut off.
TEST_F(QobuzClientTest, TheRedirectQueryEdges)
{
    struct Case {
        const char* query;
        bool exchanged;
        const char* message;  // of a refusal
        const char* code;     // the code sent when exchanged
    };
    const std::vector<Case> cases = {
        {"?error=access_denied", false, "Access to your Qobuz account was not allowed", ""},
        {"code=&state=x", false, "Error getting login credentials", ""},
        {"state=x&code=abc", true, "", "abc"},
        {"code=abc&error=denied", false, "denied", ""},
        {"code=one&code=two", true, "", "two"},
        {"nothing", false, "Error getting login credentials", ""},
        {"code=a#frag", true, "", "a"},
    };
    // The exchange itself always fails, with a reply that has no user name. No row can therefore
    // sign the client in, and the message "JSON error" shows that a row got as far as the
    // exchange.
    stub.answer("/auth/code", 404, R"({"error":"unknown"})");
    for (const auto& c : cases) {
        const auto before = stub.requests("/auth/code").size();
        auto promise = std::make_shared<std::promise<SignInResult>>();
        auto future = promise->get_future();
        client->completeOAuthLogin(c.query, [promise](bool ok, const std::string& m) { promise->set_value({ok, m}); });
        const auto result = wait(future);
        EXPECT_FALSE(result.ok) << c.query;
        const auto codes = stub.requests("/auth/code");
        if (c.exchanged) {
            ASSERT_EQ(codes.size(), before + 1) << c.query;
            EXPECT_EQ(codes.back().target, std::string("/auth/code?code=") + c.code) << c.query;
            EXPECT_EQ(result.message, "JSON error") << c.query;
        } else {
            // A query that is refused must be refused before anything is sent.
            EXPECT_EQ(codes.size(), before) << c.query;
            EXPECT_EQ(result.message, c.message) << c.query;
        }
    }
}

// The failures of the sign-in replies, with the stored credentials as secret-tool finds them.
TEST_F(QobuzClientTest, TheSignInFailureTableInAPrivateSecretService)
{
    // The child process runs the same binary. Without this skip, a run of all tests inside a
    // private service would start another one from within.
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    // Starts the tests of the fixture QobuzSignInSecrets in a child process with a Secret Service
    // of its own, so that the user's keyring is neither read nor changed. The child's output
    // becomes the failure text.
    EXPECT_EQ(runUnderPrivateSecretService("QobuzSignInSecrets.*", &output), 0) << output;
    // The exit status is not enough: a run in which the test was skipped also ends with 0. The
    // line with the number of passed tests shows that it really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

namespace {

// The base fixture with the real credential store in place of the file. Outside the private
// service it skips itself, so a plain run of all tests does not touch the keyring.
class QobuzSignInSecrets : public QobuzClientTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp also leaves out the test body. TearDown still runs and finds null
        // pointers, which it can reset.
        if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
        // Has to come before the base SetUp, because that calls secretStore(), which asks for the
        // application support folder.
        Util::resetApplicationSupportFolderForTesting();
        QobuzClientTest::SetUp();
    }
    std::shared_ptr<Platform::SecretStore> secretStore() override
    {
        return Data::openCredentialStore(Util::applicationSupportFolder());
    }
    // Asks the service through a separate program and not through the preferences. So the test
    // sees what is really stored, and a value merely remembered by the process could not pass for
    // it.
    static std::string storedPassword()
    {
        std::string seen;
        runCommand(std::string("secret-tool lookup application ") + Data::kCredentialApplicationId + " account qobuz",
                   &seen);
        return seen;
    }
};

}  // namespace

// For each failure it checks four things together: the text for the caller, the single log line,
// whether the stored credentials survive, and that no sign-in is left half done.
TEST_F(QobuzSignInSecrets, EachFailureItsTextItsLineAndTheCredentials)
{
    // The head promises 100 bytes, but the reply sends one and closes, so the transfer fails after
    // it has begun.
    const std::string truncated = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n";
    struct Case {
        const char* what;
        std::string path;
        QobuzStub::Route route;
        bool password;        // the password sign-in, else the stored-account one
        std::string message;  // what the caller is told
        std::string line;     // the log line (a prefix when it ends in ": ")
        bool forgotten;       // the stored user name and password are gone
    };
    const auto reply = [](int status, std::string body) {
        return [status, body](const LoopbackRequest&) { return LoopbackReply::make(status, body); };
    };
    // 300 letters, two control characters and a tail. With "denied" and a line break before it,
    // the message expected is "denied" and 250 letters: control characters are dropped and the
    // whole is cut at 256 bytes.
    const std::string longBody = std::string(300, 'x') + "\x01\x7f" + "tail";
    // The rule behind the last column: when the connection breaks or the status is 5xx, the
    // credentials may still be right and stay. A refusal, or a success that cannot be read,
    // removes them. Log lines for unusable user information give the length of the body and not
    // its text, for instance 31 bytes for the one with the token.
    const std::vector<Case> cases = {
        // No answer to say why: the connection is the reason, never an empty text.
        {"password: transfer cut short", kLoginPath,
         [truncated](const LoopbackRequest&) { return LoopbackReply{truncated, "{", std::nullopt}; }, true,
         "Qobuz: the sign-in host closed the connection without a reply. Try again later.",
         "Qobuz Link: Login connection error: ", false},
        {"password: a server failure keeps the account", kLoginPath, reply(503, "<html>busy</html>"), true,
         "Qobuz login: server error 503", "Qobuz login server error: 503", false},
        // A success status is no server error: the answer itself was unreadable.
        {"password: not an object", kLoginPath, reply(200, "[1]"), true,
         "Qobuz login: Qobuz gave an answer that could not be read", "Qobuz login server error: 200", true},
        {"password: refused", kLoginPath, reply(401, R"({"status":"error","code":401,"message":"Invalid"})"), true,
         "Qobuz login error", "Qobuz login error: 401", true},
        {"password: a token that is not text", kLoginPath, reply(200, R"({"user_auth_token":7})"), true,
         "Qobuz login error", "Qobuz login error: 200", true},
        {"user info: refused, the body shown capped and clean", kUserInfoPath, reply(401, "denied\r\n" + longBody),
         false, Util::utf8Prefix("denied" + std::string(300, 'x'), 256), "Qobuz Link: Login get user info error: 401",
         true},
        {"user info: a server failure keeps the account", kUserInfoPath, reply(502, "gateway"), false, "gateway",
         "Qobuz Link: Login get user info error: 502", false},
        {"user info: not an object", kUserInfoPath, reply(200, "<p>"), false, "Qobuz login: get user info error 200",
         "Qobuz login get user info error: 200 received: 3 bytes", true},
        {"user info: no token, and the body stays out of the log", kUserInfoPath,
         reply(200, R"({"access_token":"SECRET-TOKEN"})"), false, "Qobuz login error",
         "Qobuz login error: 200 received: 31 bytes", true},
        {"user info: an unreadable expiry", kUserInfoPath,
         reply(200, R"({"accessToken":"SECRET-TOKEN","tokenExpirationDate":"soon"})"), false, "Qobuz login error",
         "Qobuz login error: 200 unreadable token expiry received: 59 bytes", true},
    };
    for (const auto& c : cases) {
        client = makeClient();
        {
            // A new client writes to the same log as the last one, so the log is emptied to let
            // the count of lines below mean this row alone.
            std::lock_guard lock(logMutex);
            log.clear();
        }
        // Needed again in each round, because the row before may have removed the credentials.
        storeCredentials();
        // Proves that the password is there to be lost; without it a row that expects it gone
        // would pass on an empty store.
        ASSERT_EQ(storedPassword(), "pw-1") << c.what;
        stub.route(c.path, c.route);
        const auto result = signIn("listener@example.org", c.password ? "pw-1" : "");
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // For a broken connection the end of the line comes from the transport and is not fixed,
        // so a line ending in ": " is compared as a prefix. The others must match in full.
        if (c.line.size() > 2 && c.line.compare(c.line.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(lines[0].compare(0, c.line.size(), c.line), 0) << c.what << ": " << lines[0];
        else
            EXPECT_EQ(lines[0], c.line) << c.what;
        // Two of the bodies carry a text that marks a token. It must not appear in the log
        // whatever else the line says.
        EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << c.what;
        EXPECT_EQ(storedPassword(), c.forgotten ? "" : "pw-1") << c.what;
        EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), c.forgotten ? "" : "listener@example.org")
            << c.what;
        EXPECT_FALSE(client->isLoggedIn()) << c.what;
        EXPECT_FALSE(client->loginInProgress) << c.what;
    }
}

namespace {

// refusedStatus starts at -1, a value no row expects, so a callback that never came cannot be
// mistaken for 0, which means that no refusal was reported.
struct TrackResult {
    bool ok = false;
    std::string title;
    std::int32_t sampleRate = 0;
    std::int32_t refusedStatus = -1;
};

// The track is passed as a pointer for the time of the callback, so the fields the tests compare
// are copied out inside it.
TrackResult fetchTrack(QobuzClient& client, const std::string& id)
{
    auto promise = std::make_shared<std::promise<TrackResult>>();
    auto future = promise->get_future();
    client.getTrack(id, [promise](bool ok, const Data::Track* track, std::int32_t refusedStatus) {
        TrackResult result;
        result.ok = ok && track;
        result.refusedStatus = refusedStatus;
        if (track) {
            result.title = track->title;
            result.sampleRate = track->sampleRate;
        }
        promise->set_value(result);
    });
    return awaitValue(future);
}

const std::string kTrackPath = "/api.json/0.2/track/get";

}  // namespace

// One call, many bodies: what counts as a track, what is logged, and which status the caller is
// told. A body that cannot be read is reported with the status it came with, even 200, while a
// transfer that broke off gives 0.
TEST_F(QobuzClientTest, ATrackReplyAndItsMutations)
{
    TrackResult signedOut = fetchTrack(*client, "1");
    EXPECT_FALSE(signedOut.ok);
    // A number of the client's own, since there was no reply to take one from; the line below
    // shows that nothing was sent.
    EXPECT_EQ(signedOut.refusedStatus, Streaming::kNotSignedInStatus);
    EXPECT_TRUE(stub.requests(kTrackPath).empty());
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);

    const std::string truncatedHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n";
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        std::string line;  // the one log line; empty: none
        std::int32_t sampleRate = 44100;
        std::int32_t refused = 0;  // the refusal the caller is told
    };
    // The service gives the rate in kHz, so 96 must come out as 96000. Rows without a usable rate
    // fall back to 44100.
    const std::string good = R"({"id":5,"title":"T","maximum_sampling_rate":96})";
    // The bodies probe the limits of the parser and the reader. 2^63 is one more than a signed
    // 64-bit number can hold and must fail rather than wrap, 200,000 open brackets must not
    // exhaust the stack, and a rate of 1e300 does not fit the field, so the default is used.
    const std::vector<Case> cases = {
        {"a track", 200, good, true, "", 96000},
        // An answer that cannot be read is told by its status, so the queue can say so.
        {"cut short", 200, good.substr(0, good.size() - 3), false, "Qobuz getTrack json error", 44100, 200},
        {"an array", 200, "[1]", false, "Qobuz getTrack json error", 44100, 200},
        {"a number", 200, "5", false, "Qobuz getTrack json error", 44100, 200},
        {"an id of the wrong kind", 200, R"({"id":"5","title":"T"})", false,
         "Qobuz getTrack error: 200 exception: json error", 44100, 200},
        {"an id of 2^63", 200, R"({"id":9223372036854775808,"title":"T"})", false,
         "Qobuz getTrack error: 200 exception: json error", 44100, 200},
        {"200,000 nested brackets", 200, std::string(200000, '['), false, "Qobuz getTrack json error", 44100, 200},
        // The parse ends at a zero byte: what stands before it is read, a cut document fails.
        {"a zero byte after the document", 200, good + std::string(1, '\0') + "x", true, "", 96000},
        {"a zero byte inside", 200, std::string(R"({"id":5,"ti)") + std::string(1, '\0') + R"(tle":"T"})", false,
         "Qobuz getTrack json error", 44100, 200},
        {"rate 1e300", 200, R"({"id":5,"title":"T","maximum_sampling_rate":1e300})", true, "", 44100},
        {"an error object", 401, R"({"status":"error","code":401})", false,
         "Qobuz getTrack error: 401 exception: json error", 44100, 401},
        {"not offered here", 404, R"({"status":"error","code":404,"message":"No result matching given argument"})",
         false, "Qobuz getTrack error: 404 exception: json error", 44100, 404},
        {"a server error of no JSON", 500, "oops", false, "Qobuz getTrack json error", 44100, 500},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        stub.answer(kTrackPath, c.status, c.body);
        const auto result = fetchTrack(*client, "5");
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.refusedStatus, c.refused) << c.what;
        if (c.ok) {
            EXPECT_EQ(result.title, "T") << c.what;
            EXPECT_EQ(result.sampleRate, c.sampleRate) << c.what;
        }
        const auto lines = logLines();
        if (c.line.empty())
            EXPECT_TRUE(lines.empty()) << c.what;
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
    }
    // A transfer that fails.
    {
        std::lock_guard lock(logMutex);
        log.clear();
    }
    stub.route(kTrackPath, [truncatedHead](const LoopbackRequest&) { return LoopbackReply{truncatedHead, "{", std::nullopt}; });
    const auto failed = fetchTrack(*client, "5");
    EXPECT_FALSE(failed.ok);
    // Not -1, which would mean that the callback did not come.
    EXPECT_EQ(failed.refusedStatus, 0);  // no answer came
    ASSERT_EQ(logLines().size(), 1u);
    // rfind with position 0 asks whether the line starts with the text. What follows comes from
    // the transport and may vary.
    EXPECT_EQ(logLines()[0].rfind("Qobuz getTrack error: ", 0), 0u);

    // Ids go into the query encoded: a valid id unchanged, nothing else able to add a parameter.
    stub.answer(kTrackPath, 200, good);
    fetchTrack(*client, "123");
    // '&', '=' and '#' could end the value or start another parameter. Encoded they stay part of
    // the id, so the request still has the one parameter.
    fetchTrack(*client, "12&user_auth_token=x#");
    const auto sent = stub.requests(kTrackPath);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2].target, kTrackPath + "?track_id=123");
    EXPECT_EQ(sent.back().target, kTrackPath + "?track_id=12%26user_auth_token%3Dx%23");
}

// The exception leaves the callback on the thread that handles the reply. It must be caught and
// logged there, and the error path must not call the callback a second time to report a failure.
TEST_F(QobuzClientTest, ACallbackThatThrowsIsCalledOnce)
{
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);
    stub.answer(kTrackPath, 200, R"({"id":5,"title":"T"})");
    std::atomic<int> calls{0};
    // Counts before it throws. A client that treated the exception as a failed reply and reported
    // it would bring the count to 2.
    client->getTrack("5", [&](bool, const Data::Track*, std::int32_t) {
        ++calls;
        throw std::runtime_error("boom");
    });
    // The line is written once the callback has thrown, by the completion that called it.
    EXPECT_TRUE(awaitLogged("Qobuz getTrack error: 200 exception: boom"));
    EXPECT_EQ(calls.load(), 1);
}

namespace {

const std::string kListPath = "/api.json/0.2/list";

// A list call over the stub: "list" -> "total" and "items" of integers.
Streaming::QobuzPagedCall<std::int64_t> listCall(const QobuzStub& stub)
{
    Streaming::QobuzPagedCall<std::int64_t> call;
    // The address already has a query, so the page is added as "&offset=...&limit=...". The
    // helpers below look for exactly that form.
    call.address = stub.url(kListPath + "?type=numbers");
    call.pageSize = 100;
    call.texts = {"Qobuz getNumbers error: ", "Qobuz getNumbers error no json"};
    // The contract of a page reader: it adds the items to the list, says through `empty` whether
    // the page had any, and returns the total. No value means that the page cannot be used, which
    // fails the whole fetch.
    call.readPage = [](const Data::JsonValue& root, std::vector<std::int64_t>& items,
                       bool& empty) -> std::optional<std::int64_t> {
        const auto* list = Data::jsonMember(root, "list");
        const auto total = Data::jsonInt32(Data::jsonMember(*list, "total"));
        if (!Data::jsonIsObject(list) || !total) return std::nullopt;
        const auto* array = Data::jsonMember(*list, "items");
        // Counts the elements as sent, before any is read, so a page full of unreadable items is
        // not taken for the end of the list.
        empty = Data::jsonArraySize(array) == 0;
        // An element that is not an integer is left out and the page still counts.
        for (std::size_t i = 0; i < Data::jsonArraySize(array); ++i)
            if (const auto n = Data::jsonInt64(&Data::jsonArrayElement(*array, i))) items.push_back(*n);
        return *total;
    };
    return call;
}

// Pages of a list of `total` numbers, read from the request's offset and limit.
LoopbackReply pageOf(const LoopbackRequest& request, std::int64_t total)
{
    // Reads a number of the query. "&offset=" is the key plus two characters, hence the + 2, and
    // stoll stops at the next '&' by itself.
    const auto number = [&](const std::string& key) -> std::int64_t {
        const auto at = request.target.find("&" + key + "=");
        return std::stoll(request.target.substr(at + key.size() + 2));
    };
    const std::int64_t offset = number("offset"), limit = number("limit");
    std::string items;
    // Stops at the smaller of the total and the end of the page: with a total of 230, offset 200
    // and limit 100 or 30 both give 200 to 229. Each number equals its position, so gaps and
    // repeats in the joined list would show.
    for (std::int64_t i = offset; i < std::min(total, offset + limit); ++i) items += (items.empty() ? "" : ",") + std::to_string(i);
    return LoopbackReply::make(200, R"({"list":{"total":)" + std::to_string(total) + R"(,"items":[)" + items + "]}}");
}

struct ListResult {
    bool ok = false;
    std::int64_t total = -1;
    std::vector<std::int64_t> items;
};

// Runs the fetch on a thread of its own and waits for it to finish. The callback writes to locals
// without a lock, which holds because the fetch is expected to call back before it returns; join()
// then makes the result visible here.
ListResult runFetch(const std::shared_ptr<QobuzClient>& client, const Streaming::QobuzPagedCall<std::int64_t>& call,
                    std::uint64_t offset, std::int64_t count)
{
    ListResult result;
    int calls = 0;
    std::thread worker([&] {
        Streaming::qobuzPagedFetch<std::int64_t>(client, call, offset, count,
                                                 [&](bool ok, std::int64_t total, std::vector<std::int64_t> items) {
                                                     ++calls;
                                                     result = {ok, total, std::move(items)};
                                                 });
    });
    worker.join();
    // Exactly one answer, in the failure cases as well: neither none nor a second one after an
    // error.
    EXPECT_EQ(calls, 1);
    return result;
}

std::vector<std::string> pageQueries(const QobuzStub& stub)
{
    std::vector<std::string> queries;
    // Keeps the part of each target from "&offset=" on, so a test compares the pages and not the
    // address in front of them.
    for (const auto& request : stub.requests(kListPath))
        queries.push_back(request.target.substr(request.target.find("&offset=")));
    return queries;
}

}  // namespace

// The rules the paged calls share: pages in sequence, the last one cut to what is missing, all or
// nothing on failure, and a limit on how long one page may take.
TEST_F(QobuzClientTest, APagedFetchAsksPageByPageAndJoinsThePages)
{
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);
    stub.route(kListPath, [](const LoopbackRequest& request) { return pageOf(request, 230); });
    const auto call = listCall(stub);

    // Asks for more than there is. The first page reveals the total of 230, so after two full
    // pages the third asks for the 30 left, and there is no fourth.
    const auto all = runFetch(client, call, 0, 500);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.total, 230);
    ASSERT_EQ(all.items.size(), 230u);
    EXPECT_EQ(all.items.back(), 229);
    EXPECT_EQ(pageQueries(stub),
              (std::vector<std::string>{"&offset=0&limit=100", "&offset=100&limit=100", "&offset=200&limit=30"}));

    // Nothing asked, nothing sent.
    const auto none = runFetch(client, call, 0, 0);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.total, 0);
    // Still the three requests from before, so a count of 0 was answered without the server.
    EXPECT_EQ(stub.requests(kListPath).size(), 3u);

    // The second of three pages fails: nothing of the first is delivered.
    std::atomic<int> page{0};
    // The counter numbers the requests from 1, so the second page is the one that fails. Of the
    // 100 numbers already read nothing may be handed out, because the caller could not tell a part
    // from the whole.
    stub.route(kListPath, [&](const LoopbackRequest& request) {
        return ++page == 2 ? LoopbackReply::make(503, "<html>") : pageOf(request, 300);
    });
    const auto failed = runFetch(client, call, 0, 300);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.total, 0);
    EXPECT_TRUE(failed.items.empty());
    EXPECT_EQ(logLines().back(), "Qobuz getNumbers error no json");

    // A page that never answers ends the fetch with failure after the page time, also when the
    // HTTP layer would wait far longer.
    Net::HttpClient::Options patient;
    patient.httpsOnly = true;
    // Ten minutes, far more than the page time set below. If the fetch ends soon, it was its own
    // limit that ended it and not the HTTP client's.
    patient.idleTimeout = std::chrono::minutes(10);
    client->replaceHttpClient(std::make_shared<Net::HttpClient>(patient));
    auto stalled = call;
    stalled.pageWaitMs = 200;
    stub.route(kListPath, [](const LoopbackRequest&) {
        LoopbackReply reply = LoopbackReply::make(200, "{}");
        reply.stallAfter = 0;
        return reply;
    });
    // A failure is all that is expected here. What the test guards against is a fetch that never
    // returns, which would hang in runFetch() at the join.
    const auto hung = runFetch(client, stalled, 0, 10);
    EXPECT_FALSE(hung.ok);
}

// A listing that waits for a token must not sit there when a sign-in replaces the state it waited
// in.
TEST_F(QobuzClientTest, ASignInMidListingEndsItWithFailure)
{
    Gate& tokenGate = firstGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(500, "");
    });
    const auto call = listCall(stub);
    ListResult result;
    std::thread worker([&] { result = runFetch(client, call, 0, 50); });
    // The client is signed out, so the listing first needs a token. When the request for it stands
    // at the gate, the fetch is known to be waiting.
    tokenGate.awaitWaiting(1);
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);
    // Joined before the gate opens: the listing has ended although the token reply has not come,
    // so the sign-in must have ended it.
    worker.join();
    tokenGate.open();
    EXPECT_FALSE(result.ok);
    // The list itself was never asked for, neither without a token nor with the one of the new
    // session.
    EXPECT_TRUE(stub.requests(kListPath).empty());
}

namespace {

struct AddressResult {
    bool ok = false;
    std::string location;
    std::string mimeType;
    bool sample = false;
};

// As with a track, the source is there only while the callback runs, so its fields are copied. ok
// needs both the flag and a source.
AddressResult streamAddress(QobuzClient& client, const Data::Track& track)
{
    auto promise = std::make_shared<std::promise<AddressResult>>();
    auto future = promise->get_future();
    client.getTrackStreamUrl(track, [promise](bool ok, const Data::TrackSourceInfo* source) {
        AddressResult result;
        result.ok = ok && source;
        if (source) result = {true, source->location, source->mimeType, source->sample};
        promise->set_value(result);
    });
    return awaitValue(future);
}

const std::string kSignerPath = "/api/qobuztrackrequest";
const std::string kFilePath = "/api.json/0.2/file/url";

}  // namespace

// The address of a stream takes two steps. The account service returns a signed address for the
// track, format and time, and the client then requests that address with its bearer. The second
// step may go to the API host alone, since the bearer goes with it.
TEST_F(QobuzClientTest, TheStreamAddressThroughTheSignerAndTheGate)
{
    auto track = Data::Track::makeStreamingTrack(Service::Qobuz, 42);
    EXPECT_FALSE(streamAddress(*client, track).ok);  // signed out
    signInToAccount();
    client->setStreamingQuality(2);
    // The signer answers with the bare address as text, not with JSON.
    stub.answer(kSignerPath, 200, stub.url(kFilePath + "?sig=abc"));
    stub.answer(kFilePath, 200, R"({"url":"https://cdn.example.org/x.flac","mime_type":"audio/flac","sample":false})");
    const auto first = streamAddress(*client, track);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.location, "https://cdn.example.org/x.flac");
    EXPECT_EQ(first.mimeType, "audio/flac");
    EXPECT_FALSE(first.sample);
    const auto signer = stub.requests(kSignerPath);
    ASSERT_EQ(signer.size(), 1u);
    // Quality 2 is sent as format 7, and the time is that of the test's clock, so the target can
    // be compared to the last character.
    EXPECT_EQ(signer[0].target, kSignerPath + "?format_id=7&track_id=42&request_ts=" + std::to_string(now.load()));
    // The signer gets no bearer; the request for the file, further down, must have it.
    EXPECT_EQ(signer[0].headers.count("authorization"), 0u);
    const auto file = stub.requests(kFilePath);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].target, kFilePath + "?sig=abc");
    EXPECT_EQ(file[0].headers.at("authorization"), "Bearer OLD");

    struct Case {
        const char* what;
        std::string signerBody;  // empty: the file address on the API host
        std::string fileBody;
        bool ok;
        std::string mimeType;
        bool sample;
        std::string line;  // empty: none
    };
    const std::string onApi = stub.url(kFilePath + "?sig=abc");
    const std::vector<Case> cases = {
        {"sample given as 1", onApi, R"({"url":"u","sample":1,"mime_type":"m"})", true, "m", false, ""},
        {"sample true", onApi, R"({"url":"u","sample":true})", true, "", true, ""},
        {"no mime type", onApi, R"({"url":"u"})", true, "", false, ""},
        {"no url", onApi, R"({"mime_type":"m"})", false, "", false, ""},
        {"not an object", onApi, "[]", false, "", false, "Qobuz getTrackFileUrl json error"},
        {"an empty file reply", onApi, "", false, "", false, "Qobuz getTrackFileReqUrl error: 200"},
        {"an empty signer reply", "", "", false, "", false, "Qobuz getTrackFileUrl error: 200"},
        {"a signed address on another host", "https://elsewhere.example.org/api.json/0.2/file/url?sig=abc", "", false,
         "", false, "Qobuz getTrackFileUrl error: 200"},
        {"a plain http address", "http://" + stub.url(kFilePath).substr(8), "", false, "", false,
         "Qobuz getTrackFileUrl error: 200"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        stub.answer(kSignerPath, 200, c.signerBody);
        stub.answer(kFilePath, 200, c.fileBody);
        const auto before = stub.requests(kFilePath).size();
        const auto result = streamAddress(*client, track);
        EXPECT_EQ(result.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(result.location, "u") << c.what;
            EXPECT_EQ(result.mimeType, c.mimeType) << c.what;
            EXPECT_EQ(result.sample, c.sample) << c.what;
        }
        EXPECT_EQ(logLines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}) << c.what;
        // The Bearer never leaves for an address the signer should not have named.
        if (c.signerBody != onApi) {
            // Counted at the API host's file path. A signed address that was turned down must not
            // be replaced by a request of the client's own making.
            EXPECT_EQ(stub.requests(kFilePath).size(), before) << c.what;
        }
    }

    // No id: nothing is sent.
    const auto signerCount = stub.requests(kSignerPath).size();
    Data::Track noId = Data::Track::makeStreamingTrack(Service::Qobuz, 1);
    // A track without an id cannot be signed for, so it has to fail before the signer is asked.
    noId.locationDevOrStreamingId.clear();
    EXPECT_FALSE(streamAddress(*client, noId).ok);
    EXPECT_EQ(stub.requests(kSignerPath).size(), signerCount);

    // A stale token is renewed first; the file address goes with the new one.
    stub.answer("/auth/token", 200, R"({"accessToken":"NEW","expirationDate":"2031-06-01 10:00:00"})");
    stub.answer(kSignerPath, 200, onApi);
    stub.answer(kFilePath, 200, R"({"url":"u"})");
    // 10 s left is below the limit of 300 s, so the call has to pass through the refresh before it
    // may use the bearer.
    now = kMay17th2031 - 10;
    EXPECT_TRUE(streamAddress(*client, track).ok);
    EXPECT_EQ(stub.requests("/auth/token").size(), 1u);
    EXPECT_EQ(stub.requests(kFilePath).back().headers.at("authorization"), "Bearer NEW");
}

// Two things limit the format id. The stream itself gives 5 when lossy, 6 for 44100 Hz with 16
// bits, 7 up to 96000 Hz and 27 from 96001 Hz on. The quality chosen caps it: at 2 a stream of
// 192000 Hz is reported as 7, at 1 one of 96000 Hz as 6, and at 0 all as 5.
TEST_F(QobuzClientTest, TheReportedFormatId)
{
    struct Case {
        std::uint32_t quality;  // index
        std::uint32_t rate, bits;
        bool lossy;
        std::int32_t formatId;
    };
    const std::vector<Case> cases = {
        {3, 96000, 24, false, 7}, {3, 96001, 16, false, 27}, {3, 192000, 24, true, 5}, {3, 44100, 16, false, 6},
        {2, 192000, 24, false, 7}, {0, 192000, 24, false, 5}, {0, 44100, 16, false, 5}, {1, 96000, 24, false, 6},
    };
    for (const auto& c : cases) {
        client->setStreamingQuality(c.quality);
        EXPECT_EQ(client->reportedFormatId(c.rate, c.bits, c.lossy), c.formatId)
            << c.quality << " " << c.rate << " " << c.bits << " " << c.lossy;
    }
}

// Playback is reported with two posts, and the second follows only when the first was answered
// with the status "success". The bodies are compared byte for byte, so the order of the members is
// fixed as well.
TEST_F(QobuzClientTest, PlaybackReportsByteForByteAndTheEndOnlyAfterSuccess)
{
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"id":1234,"credential":{"id":99}}})");
    ASSERT_TRUE(signIn("u", "p").ok);
    const std::string startPath = "/api.json/0.2/track/reportStreamingStart";
    const std::string endPath = "/api.json/0.2/track/reportStreamingEnd";
    stub.answer(startPath, 200, R"({"status":"success"})");
    stub.answer(endPath, 401, R"({"status":"error"})");
    auto promise = std::make_shared<std::promise<std::pair<bool, int>>>();
    auto future = promise->get_future();
    // The callback belongs to the end report, not to the start. Its first value says that an
    // answer came, the second is the status as received, so an HTTP error arrives as true and 401.
    client->reportStreamingStart("12", 96000, 24, false, false, 187,
                                 [promise](bool ok, std::int32_t status, std::size_t, const std::uint8_t*,
                                           const std::map<std::string, std::string>&) {
                                     promise->set_value({ok, status});
                                 });
    // The end report's callback runs even for an HTTP error, with the raw status.
    EXPECT_EQ(wait(future), (std::pair<bool, int>{true, 401}));
    // The clock stands still during the test, so both reports carry the same date.
    const std::string date = std::to_string(now.load());
    const std::string device = Util::platformUuid();
    const auto start = stub.requests(startPath);
    const auto end = stub.requests(endPath);
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(start[0].method, "POST");
    // The ids of user and credential are text and the track id is a number. The format 7 follows
    // from 96000 Hz with 24 bits. The end report has the same members plus the duration of 187
    // after the date.
    EXPECT_EQ(start[0].body, R"(events=[{"user_id":"1234","date":)" + date +
                                 R"(,"online":true,"intent":"streaming","sample":false,"device_id":")" + device +
                                 R"(","track_id":12,"purchase":false,"local":false,"credential_id":"99","format_id":7}])");
    EXPECT_EQ(end[0].body, R"(events=[{"user_id":"1234","date":)" + date + R"(,"duration":187,"online":true,)"
                               R"("intent":"streaming","sample":false,"device_id":")" +
                               device +
                               R"(","track_id":12,"purchase":false,"local":false,"credential_id":"99","format_id":7}])");
    EXPECT_EQ(start[0].headers.at("x-user-auth-token"), "U");
    EXPECT_TRUE(awaitLogged("Qobuz reportTrackPlayedDurations end error"));

    // A start answered with anything but "success": no end report, no callback.
    stub.answer(startPath, 200, R"({"status":"pending"})");
    // From here no callback is expected, so a single flag serves for the pending start and for the
    // bad ids alike.
    std::atomic<bool> called{false};
    client->reportStreamingStart("12", 44100, 16, false, false, 5,
                                 [&](bool, std::int32_t, std::size_t, const std::uint8_t*,
                                     const std::map<std::string, std::string>&) { called = true; });
    // Ids that are not digits send nothing.
    for (const std::string id : {" 12ab", "ab", "12ab", "", "+5", "99999999999999999999"})
        client->reportStreamingStart(id, 44100, 16, false, false, 5,
                                     [&](bool, std::int32_t, std::size_t, const std::uint8_t*,
                                         const std::map<std::string, std::string>&) { called = true; });
    // Its handler has finished once the line is written: it sent no end report.
    EXPECT_TRUE(awaitLogged("Qobuz reportTrackPlayedDurations start error"));
    // One start from the successful report and one from the pending one. The six ids that are not
    // plain digits, or are too long for a number, added none.
    EXPECT_EQ(stub.requests(startPath).size(), 2u);
    EXPECT_EQ(stub.requests(endPath).size(), 1u);
    EXPECT_FALSE(called);
}


namespace {

const std::string kUserPlaylistsPath = "/api.json/0.2/playlist/getUserPlaylists";
const std::string kPlaylistPath = "/api.json/0.2/playlist/get";
const std::string kFeaturedPath = "/api.json/0.2/playlist/getFeatured";
const std::string kDynamicListPath = "/api.json/0.2/dynamic-tracks/list";
const std::string kDynamicGetPath = "/api.json/0.2/dynamic-tracks/get";

// A number of the query: the value after "?key=" or "&key=".
std::int64_t queryNumber(const std::string& target, const std::string& key)
{
    // Tries the first parameter's '?' and then '&'. The sign in front keeps the key from matching
    // the end of a longer one, and with the '=' it makes up the two characters skipped after the
    // key.
    for (const char* joint : {"?", "&"}) {
        const auto at = target.find(joint + key + "=");
        if (at != std::string::npos) return std::stoll(target.substr(at + key.size() + 2));
    }
    // A missing number is not read as 0, since that would look like a valid first page.
    throw std::invalid_argument("no " + key + " in " + target);
}

// The page and limit parts of the requests to `path`, from "offset".
std::vector<std::string> pagesAsked(const QobuzStub& stub, const std::string& path)
{
    // Writes each request as "(offset,limit)", so the expected vectors read like the paging rule.
    // The path is matched as a prefix, as in QobuzStub::requests().
    std::vector<std::string> pages;
    for (const auto& request : stub.requests(path)) {
        const auto& target = request.target;
        pages.push_back("(" + std::to_string(queryNumber(target, "offset")) + "," +
                        std::to_string(queryNumber(target, "limit")) + ")");
    }
    return pages;
}

// A page of playlist objects "P<n>" from the request's offset and limit; `total` absent when
// negative.
LoopbackReply playlistsPage(const LoopbackRequest& request, std::int64_t total, std::int64_t available,
                            const std::string& member = "playlists")
{
    // `total` is what the reply claims and `available` what it can give. Keeping them apart lets a
    // test offer 450 and run dry after 200, or give items with no total.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
        items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(i) + R"(,"name":"P)" + std::to_string(i) + "\"}");
    const std::string totalMember = total < 0 ? "" : R"("total":)" + std::to_string(total) + ",";
    return LoopbackReply::make(200, "{\"" + member + "\":{" + totalMember + R"("items":[)" + items + "]}}");
}

struct PlaylistsResult {
    bool ok = false;
    std::int64_t total = -1;
    std::vector<std::string> titles;
};

// The test passes a lambda that names the method and its arguments, and this supplies the callback
// and waits. Just the titles are kept, in the order delivered.
PlaylistsResult awaitPlaylists(const std::function<void(Streaming::StreamingServiceClient::PlaylistListCallback)>& call)
{
    auto promise = std::make_shared<std::promise<PlaylistsResult>>();
    auto future = promise->get_future();
    call([promise](bool ok, std::int64_t total, std::vector<Data::Playlist> playlists) {
        PlaylistsResult result{ok, total, {}};
        for (const auto& p : playlists) result.titles.push_back(p.title);
        promise->set_value(std::move(result));
    });
    return awaitValue(future);
}

// The same for calls that answer with a bare yes or no.
bool awaitResult(const std::function<void(Streaming::StreamingServiceClient::ResultCallback)>& call)
{
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    call([promise](bool ok) { promise->set_value(ok); });
    return awaitValue(future);
}

// Reads the cache through the method that hands out a copy, so the walk needs no lock of the
// client's.
std::vector<std::string> cachedTitles(const QobuzClient& client)
{
    std::vector<std::string> titles;
    for (const auto& p : client.cachedUserPlaylistsCopy()) titles.push_back(p.title);
    return titles;
}

}  // namespace

// The list comes in pages of 200 until the total is reached. With no total a bound of 500 applies,
// and a total above 500 lifts it.
TEST_F(QobuzClientTest, TheUserPlaylistsComeInPagesOf200UpToTheTotal)
{
    bool calledAtOnce = false;
    // A plain bool is enough here: the callback must run before the call returns, otherwise the
    // flag would still be false at the check.
    client->getUserPlaylists([&](bool ok, std::int64_t total, std::vector<Data::Playlist> playlists) {
        calledAtOnce = !ok && total == 0 && playlists.empty();
    });
    EXPECT_TRUE(calledAtOnce) << "signed out";
    signInToAccount();

    struct Case {
        const char* what;
        std::int64_t total;  // negative: none reported
        std::int64_t available;
        std::vector<std::string> pages;
        std::size_t count;
    };
    // With 450 the last page asks for the missing 50, without a total for 100 up to the bound of
    // 500. A total of 0 means that nothing is read, though the page carries five items. An empty
    // page ends the fetch, so 200 arrive while the total stays 450.
    const std::vector<Case> cases = {
        {"a total of 450", 450, 450, {"(0,200)", "(200,200)", "(400,50)"}, 450},
        {"no total stops at 500", -1, 10000, {"(0,200)", "(200,200)", "(400,100)"}, 500},
        {"a total above the first bound", 600, 600, {"(0,200)", "(200,200)", "(400,200)"}, 600},
        {"a total of 0 reads nothing", 0, 5, {"(0,200)"}, 0},
        {"an empty page ends the fetch", 450, 200, {"(0,200)", "(200,200)"}, 200},
    };
    std::size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is captured by value, because the route stays in the stub after this round of
        // the loop is over.
        stub.route(kUserPlaylistsPath, [c](const LoopbackRequest& r) { return playlistsPage(r, c.total, c.available); });
        const auto result = awaitPlaylists([&](auto callback) { client->getUserPlaylists(std::move(callback)); });
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.total, std::max<std::int64_t>(c.total, 0));
        EXPECT_EQ(result.titles.size(), c.count);
        auto pages = pagesAsked(stub, kUserPlaylistsPath);
        // The stub remembers the requests of all rows, so those of the former rows are cut off and
        // the rest is added to the count for the next round.
        pages.erase(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(asked));
        asked += pages.size();
        EXPECT_EQ(pages, c.pages);
    }
    // The user's id comes first in the query, the page after it.
    EXPECT_EQ(stub.requests(kUserPlaylistsPath).front().target, kUserPlaylistsPath + "?user_id=77&offset=0&limit=200");

    // By title, byte for byte: upper case before lower case.
    stub.answer(kUserPlaylistsPath, 200,
                R"({"playlists":{"total":4,"items":[{"id":1,"name":"apple"},{"id":2,"name":"Banana"},)"
                R"({"id":3,"name":"\u00c4pfel"},{"id":4,"name":"Zed"},{"id":5}]}})");
    // Four of the five entries come back: the last has an id but no name and is left out, although
    // the total claims four others.
    const auto sorted = awaitPlaylists([&](auto callback) { client->getUserPlaylists(std::move(callback)); });
    EXPECT_TRUE(sorted.ok);
    // The bytes decide: 'B' and 'Z' are below 'a', and the first byte of the umlaut, 0xC3, is
    // above all of them.
    EXPECT_EQ(sorted.titles, (std::vector<std::string>{"Banana", "Zed", "apple", "\xC3\x84pfel"}));

    // Unusable replies, each with its line.
    struct Refusal {
        int status;
        std::string body;
        std::string line;
    };
    // Three unusable replies and one text for them all: no object, a "playlists" member that is
    // not an object, and an error page. The status makes no difference to the line.
    for (const auto& r : std::vector<Refusal>{
             {200, "[]", "Qobuz getUserPlaylists json error"},
             {200, R"({"playlists":[]})", "Qobuz getUserPlaylists json error"},
             {503, "<html>", "Qobuz getUserPlaylists json error"},
         }) {
        stub.answer(kUserPlaylistsPath, r.status, r.body);
        const auto failed = awaitPlaylists([&](auto callback) { client->getUserPlaylists(std::move(callback)); });
        EXPECT_FALSE(failed.ok) << r.body;
        EXPECT_EQ(failed.total, 0) << r.body;
        EXPECT_EQ(logLines().back(), r.line) << r.body;
    }
}

// What the sidebar shows comes from a cache. A failed fetch must leave it as it was, of two
// fetches the one started last decides, and a sign-out empties it for good.
TEST_F(QobuzClientTest, TheCacheKeepsItsPlaylistsThroughAFailureAndTakesOnlyTheNewestFetch)
{
    EXPECT_FALSE(awaitResult([&](auto callback) { client->getUserPlaylistsCached(std::move(callback)); }))
        << "signed out";
    signInToAccount();
    stub.route(kUserPlaylistsPath, [](const LoopbackRequest& r) { return playlistsPage(r, 3, 3); });
    ASSERT_TRUE(awaitResult([&](auto callback) { client->getUserPlaylistsCached(std::move(callback)); }));
    EXPECT_EQ(cachedTitles(*client), (std::vector<std::string>{"P0", "P1", "P2"}));

    // The second page fails: the fetch fails, the panel keeps what it showed.
    std::atomic<int> page{0};
    // A total of 300 needs two pages, and the second fails. The first has been read by then, but
    // must not reach the cache.
    stub.route(kUserPlaylistsPath, [&](const LoopbackRequest& r) {
        return ++page == 2 ? LoopbackReply::make(500, "<html>") : playlistsPage(r, 300, 300);
    });
    EXPECT_FALSE(awaitResult([&](auto callback) { client->getUserPlaylistsCached(std::move(callback)); }));
    EXPECT_TRUE(logged("Qobuz retrieveInCacheUserPlaylists error"));
    EXPECT_EQ(cachedTitles(*client), (std::vector<std::string>{"P0", "P1", "P2"}));

    // Two fetches at once: the older one ends last and changes nothing.
    std::atomic<int> request{0};
    // The first of the two requests is held, the second is answered at once. So the fetch that
    // started first finishes last, the order in which an unguarded cache would end up with the
    // older list.
    stub.route(kUserPlaylistsPath, [&](const LoopbackRequest&) {
        if (++request == 1) {
            firstGate.pass();
            return LoopbackReply::make(200, R"({"playlists":{"total":1,"items":[{"id":1,"name":"Older"}]}})");
        }
        return LoopbackReply::make(200, R"({"playlists":{"total":1,"items":[{"id":2,"name":"Newer"}]}})");
    });
    auto older = std::make_shared<std::promise<bool>>();
    auto olderDone = older->get_future();
    client->getUserPlaylistsCached([older](bool ok) { older->set_value(ok); });
    // Only now is it certain that the held request is the older fetch's; without the wait the two
    // could swap places.
    firstGate.awaitWaiting(1);
    EXPECT_TRUE(awaitResult([&](auto callback) { client->getUserPlaylistsCached(std::move(callback)); }));
    EXPECT_EQ(cachedTitles(*client), std::vector<std::string>{"Newer"});
    firstGate.open();
    // The older fetch did succeed and says so. Its list is dropped all the same.
    EXPECT_TRUE(awaitValue(olderDone));
    EXPECT_EQ(cachedTitles(*client), std::vector<std::string>{"Newer"});

    // Signed out: the cache is empty, and a fetch of the ended session fills nothing.
    stub.route(kUserPlaylistsPath, [&](const LoopbackRequest&) {
        secondGate.pass();
        return LoopbackReply::make(200, R"({"playlists":{"total":1,"items":[{"id":1,"name":"Gone"}]}})");
    });
    auto late = std::make_shared<std::promise<bool>>();
    auto lateDone = late->get_future();
    client->getUserPlaylistsCached([late](bool ok) { late->set_value(ok); });
    secondGate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    EXPECT_TRUE(cachedTitles(*client).empty());
    // Not merely empty but marked as not held, so a signed-out client does not look like a user
    // without playlists.
    EXPECT_FALSE(client->hasCachedUserPlaylists());
    secondGate.open();
    // The value does not matter, but the answer must have come before the cache is looked at
    // again, since that is the last chance for "Gone" to slip in.
    awaitValue(lateDone);
    EXPECT_TRUE(cachedTitles(*client).empty());
}

namespace {

// A page of a playlist of `count` tracks from the request's offset and limit.
LoopbackReply playlistWithTracks(const LoopbackRequest& request, std::int64_t count)
{
    // Track ids start at 1000 and the ids of the entries in the playlist at 50000, so a test sees
    // at once if one was taken for the other. The first track is 1000 with entry 50000.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(count, offset + limit); ++i)
        items += (items.empty() ? "" : ",") +
                 (R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"T)" + std::to_string(i) +
                  R"(","playlist_track_id":)" + std::to_string(50000 + i) + "}");
    return LoopbackReply::make(200, R"({"id":"pl 1","name":"Road","tracks_count":)" + std::to_string(count) +
                                        R"(,"tracks":{"items":[)" + items + "]}}");
}

struct PlaylistResult {
    bool ok = false;
    std::string id;
    std::int32_t trackCount = -1;
    std::vector<std::string> tracks;  // "<id>:<entry>:<parent>"
};

// Notes each track as id, entry id and parent playlist. The parent is not in the reply's items;
// the client has to fill it in from the playlist they came with.
PlaylistResult loadPlaylist(QobuzClient& client, const std::string& id, std::int64_t offset, std::int64_t limit)
{
    auto promise = std::make_shared<std::promise<PlaylistResult>>();
    auto future = promise->get_future();
    client.getPlaylist(id, offset, limit, [promise](bool ok, const Data::Playlist* playlist) {
        PlaylistResult result;
        result.ok = ok && playlist;
        if (playlist) {
            result.id = playlist->streamingId;
            result.trackCount = playlist->trackCount;
            // The list of tracks may be absent, which differs from an empty one, so it is tested
            // before the loop.
            if (playlist->streamingTracks)
                for (const auto& t : *playlist->streamingTracks)
                    result.tracks.push_back(t.locationDevOrStreamingId + ":" + t.playlistTrackId + ":" + t.parentPlaylistId);
        }
        promise->set_value(std::move(result));
    });
    return awaitValue(future);
}

}  // namespace

// A playlist and its tracks come in one reply, and further pages add tracks alone. The limit of
// the caller and the playlist's count both bound the paging.
TEST_F(QobuzClientTest, APlaylistWithItsTracksInPagesOf100)
{
    signInToAccount();
    stub.route(kPlaylistPath, [](const LoopbackRequest& r) { return playlistWithTracks(r, 250); });
    // 10000 asked for, 250 there: the count from the first page makes the third page ask for 50.
    const auto all = loadPlaylist(*client, "pl 1", 0, 10000);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.id, "pl 1");
    ASSERT_EQ(all.tracks.size(), 250u);
    EXPECT_EQ(all.tracks.front(), "1000:50000:pl 1");
    EXPECT_EQ(all.tracks.back(), "1249:50249:pl 1");
    EXPECT_EQ(pagesAsked(stub, kPlaylistPath), (std::vector<std::string>{"(0,100)", "(100,100)", "(200,50)"}));
    EXPECT_EQ(stub.requests(kPlaylistPath).front().target, kPlaylistPath + "?playlist_id=pl%201&extra=tracks&offset=0&limit=100");

    // Now the caller's limit is the smaller one: pages of 100 and 20, which brings the total of
    // requests to five. The count still tells the size of the whole playlist.
    const auto part = loadPlaylist(*client, "pl 1", 0, 120);
    EXPECT_EQ(part.tracks.size(), 120u);
    EXPECT_EQ(part.trackCount, 250);
    EXPECT_EQ(stub.requests(kPlaylistPath).size(), 5u);

    // No tracks asked for: the first page still comes, for the playlist's own fields.
    const auto bare = loadPlaylist(*client, "pl 1", 0, 0);
    EXPECT_TRUE(bare.ok);
    EXPECT_EQ(bare.trackCount, 250);
    EXPECT_EQ(pagesAsked(stub, kPlaylistPath).back(), "(0,0)");
    stub.route(kPlaylistPath, [](const LoopbackRequest& r) { return playlistWithTracks(r, 250); });

    // No count: the first page is the whole list.
    stub.answer(kPlaylistPath, 200, R"({"id":3,"name":"N","tracks":{"items":[{"id":1,"title":"a"}]}})");
    // Without a count the client cannot know whether more follow, so it does not ask again: one
    // request, although 500 tracks were wanted.
    EXPECT_EQ(loadPlaylist(*client, "3", 0, 500).tracks.size(), 1u);
    EXPECT_EQ(stub.requests(kPlaylistPath).size(), 7u);

    // A dynamic tracklist: its kind unencoded in its own path, the reply's kind in the id.
    stub.answer(kDynamicGetPath, 200, R"({"type":"weekly","title":"W","track_count":1,"tracks":{"items":[{"id":9,"title":"a"}]}})");
    // The prefix in the id sends the load to another path, and the part after the slash becomes
    // the type. The id of the result is put together the same way, so it can be loaded again.
    const auto dynamic = loadPlaylist(*client, "_dynamic-tracks/weekly", 0, 100);
    EXPECT_TRUE(dynamic.ok);
    EXPECT_EQ(dynamic.id, "_dynamic-tracks/weekly");
    EXPECT_EQ(stub.requests(kDynamicGetPath).front().target, kDynamicGetPath + "?type=weekly&offset=0&limit=100");

    // The service's error object fails the load with the reader's message.
    stub.answer(kPlaylistPath, 404, R"({"status":"error","code":404,"message":"No such playlist"})");
    EXPECT_FALSE(loadPlaylist(*client, "3", 0, 100).ok);
    EXPECT_EQ(logLines().back(), "Qobuz getPlaylistWithTracks error: 404 exception: json error");
    stub.answer(kPlaylistPath, 200, "[]");
    EXPECT_FALSE(loadPlaylist(*client, "3", 0, 100).ok);
    EXPECT_EQ(logLines().back(), "Qobuz getPlaylistWithTrackss error no json");

    // The second page fails: nothing of the first is delivered.
    std::atomic<int> page{0};
    // As in the plain paged fetch, a failure in the middle drops what was already read, so a
    // caller never gets a playlist with part of its tracks.
    stub.route(kPlaylistPath, [&](const LoopbackRequest& r) {
        return ++page == 2 ? LoopbackReply::make(500, "x") : playlistWithTracks(r, 250);
    });
    const auto failed = loadPlaylist(*client, "pl 1", 0, 1000);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.tracks.empty());
}

// Two sources behind one method. An ordinary request lists the editor's picks page by page, while
// the key "dynamic_trackslists" turns to a list that comes whole.
TEST_F(QobuzClientTest, EditorPicksInPagesOf20AndTheDynamicTracklists)
{
    signInToAccount();
    auto query = std::make_shared<Streaming::QobuzBrowseRequest>();
    query->kind = Streaming::QobuzBrowseRequest::PlaylistTag;
    query->key = "focus";
    // The ids are joined with a bare comma, as the target further down shows; nothing but the ids
    // themselves would be encoded.
    query->genreIds = {"10", "64"};
    stub.route(kFeaturedPath, [](const LoopbackRequest& r) { return playlistsPage(r, 45, 45); });
    const auto picks = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(query, 0, 100, std::move(callback)); });
    EXPECT_TRUE(picks.ok);
    EXPECT_EQ(picks.total, 45);
    EXPECT_EQ(picks.titles.size(), 45u);
    // The pages hold 20, and the total of 45, smaller than the 100 asked for, cuts the last one to
    // 5.
    EXPECT_EQ(pagesAsked(stub, kFeaturedPath), (std::vector<std::string>{"(0,20)", "(20,20)", "(40,5)"}));
    EXPECT_EQ(stub.requests(kFeaturedPath).front().target,
              kFeaturedPath + "?type=editor-picks&tags=focus&genre_ids=10,64&offset=0&limit=20");

    // A total above the limit: one page, the service's total.
    const auto first = awaitPlaylists([&](auto callback) {
        client->getFeaturedPlaylists(std::make_shared<Streaming::QobuzBrowseRequest>(), 0, 20, std::move(callback));
    });
    stub.route(kFeaturedPath, [](const LoopbackRequest& r) { return playlistsPage(r, 300, 300); });
    // An empty request leaves out "tags" and "genre_ids" altogether. Offset and limit pass through
    // as they are, so the list starts at "P20".
    const auto wide = awaitPlaylists([&](auto callback) {
        client->getFeaturedPlaylists(std::make_shared<Streaming::QobuzBrowseRequest>(), 20, 20, std::move(callback));
    });
    EXPECT_EQ(wide.total, 300);
    EXPECT_EQ(wide.titles.front(), "P20");
    EXPECT_EQ(stub.requests(kFeaturedPath).back().target, kFeaturedPath + "?type=editor-picks&offset=20&limit=20");
    (void)first;

    struct Refusal {
        std::string body;
        std::string line;
    };
    // Three levels of a reply that can be wrong, each with a line of its own. A total given as
    // text is not accepted here, unlike in the list of featured albums.
    for (const auto& r : std::vector<Refusal>{
             {"[]", "Qobuz getPlaylistsFeatured error no json"},
             {R"({"albums":{}})", "Qobuz getPlaylistsFeatured error no playlists"},
             {R"({"playlists":{"total":"45","items":[]}})", "Qobuz getPlaylistsFeatured error no total playlists"},
         }) {
        stub.answer(kFeaturedPath, 200, r.body);
        const auto failed = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(query, 0, 20, std::move(callback)); });
        EXPECT_FALSE(failed.ok) << r.body;
        EXPECT_EQ(logLines().back(), r.line) << r.body;
    }

    auto dynamic = std::make_shared<Streaming::QobuzBrowseRequest>();
    dynamic->key = "dynamic_trackslists";
    dynamic->genreIds = {"10"};
    stub.answer(kDynamicListPath, 200,
                R"([{"type":"weekly","title":"W"},{"type":"daily"},{"type":"new","title":"N"}])");
    // Offset 40 and limit 5 have no effect: the path has no paging, and the target must be free of
    // a query. Of the three entries the one without a title is left out, and the total counts the
    // two that remain.
    const auto lists = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(dynamic, 40, 5, std::move(callback)); });
    EXPECT_TRUE(lists.ok);
    EXPECT_EQ(lists.total, 2);
    EXPECT_EQ(lists.titles, (std::vector<std::string>{"W", "N"}));
    EXPECT_EQ(stub.requests(kDynamicListPath).back().target, kDynamicListPath);
    // A list model waits for its answer: a failure is one too.
    stub.answer(kDynamicListPath, 200, R"({"type":"weekly","title":"W"})");
    // An object where a list is expected. The caller must be told, since it would otherwise wait
    // for an answer that never comes.
    const auto notAList = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(dynamic, 0, 5, std::move(callback)); });
    EXPECT_FALSE(notAList.ok);
    EXPECT_EQ(notAList.total, 0);
    EXPECT_EQ(logLines().back(), "Qobuz getDynamicTracklists error no json");
}

namespace {

struct EditOutcome {
    bool ok = false;
    std::string value;  // the new id of a creation
};

using EditCall = std::function<void(QobuzClient&, std::function<void(bool, const std::string&)>)>;

// Puts all edits on a common footing, success and one text, so a single table can drive methods
// with three kinds of callback.
EditOutcome runEdit(QobuzClient& client, const EditCall& call)
{
    auto promise = std::make_shared<std::promise<EditOutcome>>();
    auto future = promise->get_future();
    call(client, [promise](bool ok, const std::string& value) { promise->set_value({ok, value}); });
    return awaitValue(future);
}

// Adapts the edits that may report a version. These tests expect none, so a version that did come
// makes the outcome a failure and leaves the word "version" behind as a trace.
EditCall editCall(const std::function<void(QobuzClient&, Streaming::StreamingServiceClient::PlaylistEditCallback)>& call)
{
    return [call](QobuzClient& client, std::function<void(bool, const std::string&)> done) {
        call(client, [done](bool ok, std::optional<std::int64_t> version) {
            done(ok && !version, version ? "version" : "");
        });
    };
}

// Adapts the edits that answer with a bare yes or no; their text is always empty.
EditCall resultCall(const std::function<void(QobuzClient&, Streaming::StreamingServiceClient::ResultCallback)>& call)
{
    return [call](QobuzClient& client, std::function<void(bool, const std::string&)> done) {
        call(client, [done](bool ok) { done(ok, ""); });
    };
}

}  // namespace

// Each row names a call, the exact target it must send, a reply, and what the client makes of it.
// The same table first runs signed out, where no row may send anything.
TEST_F(QobuzClientTest, PlaylistEditsTheirQueriesAndTheirReplyChecks)
{
    const std::string base = "/api.json/0.2/playlist/";
    // Creation is the one edit that returns something, the new id, so it hands its callback on
    // without an adapter.
    const EditCall create = [](QobuzClient& c, auto done) {
        c.createPlaylist("Late night", "", true, false, [done](bool ok, const std::string& id) { done(ok, id); });
    };
    const EditCall createDescribed = [](QobuzClient& c, auto done) {
        c.createPlaylist("A&B", "x y", false, true, [done](bool ok, const std::string& id) { done(ok, id); });
    };
    const EditCall remove = resultCall([](QobuzClient& c, auto done) { c.deletePlaylist("123", done); });
    // An empty description here means "not given" and is left out of the query, while the empty
    // name is sent. setPlaylistDescription() with an empty text does send it, and so clears the
    // description.
    const EditCall update = editCall([](QobuzClient& c, auto done) { c.updatePlaylist("123", "", "", true, true, done); });
    const EditCall updateDescribed =
        editCall([](QobuzClient& c, auto done) { c.updatePlaylist("123", "N", "d", false, false, done); });
    const EditCall rename = editCall([](QobuzClient& c, auto done) { c.renamePlaylist("123", "New name", done); });
    const EditCall describe = editCall([](QobuzClient& c, auto done) { c.setPlaylistDescription("123", "", done); });
    const EditCall subscribe = resultCall([](QobuzClient& c, auto done) { c.subscribePlaylist("12 3", done); });
    const EditCall unsubscribe = resultCall([](QobuzClient& c, auto done) { c.unsubscribePlaylist("123", done); });
    // Each id is encoded by itself and the commas between them stay bare: "1/2" and "3" become
    // "1%2F2,3".
    const EditCall reorder = resultCall([](QobuzClient& c, auto done) { c.reorderUserPlaylists({"1/2", "3"}, done); });
    const EditCall add =
        editCall([](QobuzClient& c, auto done) { c.addTracksToPlaylist("123", {"11", "22", "33"}, std::nullopt, false, done); });
    const EditCall addSpaced =
        editCall([](QobuzClient& c, auto done) { c.addTracksToPlaylist("my list", {"11"}, std::nullopt, false, done); });
    const EditCall removeTracks =
        editCall([](QobuzClient& c, auto done) { c.removeTracksFromPlaylist("123", {"501", "502"}, std::nullopt, done); });
    // The place is counted from 1 and the two numbers add up: 3 and 2 give insert_before=6, and 0
    // and 0 in the next call give 1, the top of the list.
    const EditCall move =
        editCall([](QobuzClient& c, auto done) { c.moveTracksInPlaylist("123", {"501", "502"}, 3, 2, std::nullopt, done); });
    const EditCall moveFirst =
        editCall([](QobuzClient& c, auto done) { c.moveTracksInPlaylist("123", {"501"}, 0, 0, std::nullopt, done); });

    struct Case {
        const char* what;
        EditCall call;
        std::string target;  // empty: nothing is sent
        int status;
        std::string reply;
        EditOutcome outcome;
        std::string line;  // the one log line; empty: none
    };
    const std::string ok = R"({"status":"success"})";
    // Two ways to confirm an edit. Some replies must have the status "success", spelt just so,
    // whatever the HTTP status. Others must repeat the playlist's id, as 123 or "123"; "0123",
    // 123.0 and 124 are not the same. A member "error" spoils a move but not an addition. The last
    // rows ask for nothing sensible and must not reach the server.
    const std::vector<Case> cases = {
        {"create", create, "create?name=Late%20night&is_public=1&is_collaborative=0", 200, R"({"id":987})", {true, "987"}, ""},
        {"create with a description", createDescribed, "create?name=A%26B&is_public=0&is_collaborative=1&description=x%20y",
         200, R"({"id":"abc"})", {true, "abc"}, ""},
        {"create answered with a fraction", create, "create?name=Late%20night&is_public=1&is_collaborative=0", 200,
         R"({"id":1.5})", {false, ""}, ""},
        {"create answered with an array", create, "create?name=Late%20night&is_public=1&is_collaborative=0", 200, "[1]",
         {false, ""}, "Qobuz createPlaylist json error"},
        {"delete", remove, "delete?playlist_id=123", 200, ok, {true, ""}, ""},
        {"delete answered Success", remove, "delete?playlist_id=123", 200, R"({"status":"Success"})", {false, ""},
         "Qobuz deletePlaylist error"},
        {"delete answered with a number", remove, "delete?playlist_id=123", 200, "5", {false, ""},
         "Qobuz deletePlaylist error"},
        {"update without a description", update, "update?playlist_id=123&name=&is_public=1&is_collaborative=1", 200,
         R"({"id":123})", {true, ""}, ""},
        {"update with one", updateDescribed, "update?playlist_id=123&name=N&description=d&is_public=0&is_collaborative=0",
         200, R"({"id":"123"})", {true, ""}, ""},
        {"update answered for 0123", update, "update?playlist_id=123&name=&is_public=1&is_collaborative=1", 200,
         R"({"id":"0123"})", {false, ""}, ""},
        {"rename", rename, "update?playlist_id=123&name=New%20name", 200, R"({"id":123})", {true, ""}, ""},
        {"rename failed in transfer", rename, "update?playlist_id=123&name=New%20name", -1, "", {false, ""},
         "Qobuz renamePlaylist error: "},
        {"an empty description clears it", describe, "update?playlist_id=123&description=", 200, R"({"id":123})",
         {true, ""}, ""},
        {"describe answered with a bare number", describe, "update?playlist_id=123&description=", 200, "123",
         {false, ""}, "Qobuz updatePlaylistDescription json error"},
        {"subscribe", subscribe, "subscribe?playlist_id=12%203", 200, ok, {true, ""}, ""},
        {"subscribe passes on its body whatever the status", subscribe, "subscribe?playlist_id=12%203", 500, ok,
         {true, ""}, ""},
        {"unsubscribe answered Success", unsubscribe, "unsubscribe?playlist_id=123", 200, R"({"status":"Success"})",
         {false, ""}, "Qobuz unsubscribePlaylist error"},
        {"reorder", reorder, "updatePlaylistsPosition?playlist_ids=1%2F2,3", 200, ok, {true, ""}, ""},
        {"reorder answered with no JSON", reorder, "updatePlaylistsPosition?playlist_ids=1%2F2,3", 200, "<html>",
         {false, ""}, "Qobuz reorderPlaylists error"},
        {"add", add, "addTracks?playlist_id=123&track_ids=11,22,33", 200, R"({"id":123})", {true, ""}, ""},
        {"add to an id with a space", addSpaced, "addTracks?playlist_id=my%20list&track_ids=11", 200,
         R"({"id":"my list"})", {true, ""}, ""},
        {"add answered for 123.0", add, "addTracks?playlist_id=123&track_ids=11,22,33", 200, R"({"id":123.0})",
         {false, ""}, "Qobuz addTracksToPlaylist error"},
        {"add answered for 124", add, "addTracks?playlist_id=123&track_ids=11,22,33", 200, R"({"id":124})",
         {false, ""}, "Qobuz addTracksToPlaylist error"},
        {"add passes with an error member", add, "addTracks?playlist_id=123&track_ids=11,22,33", 200,
         R"({"id":123,"error":null})", {true, ""}, ""},
        {"remove tracks", removeTracks, "deleteTracks?playlist_id=123&playlist_track_ids=501,502", 200, ok, {true, ""}, ""},
        {"move", move, "updateTracksPosition?playlist_id=123&playlist_track_ids=501,502&insert_before=6", 200,
         R"({"id":"123"})", {true, ""}, ""},
        {"move to the top", moveFirst, "updateTracksPosition?playlist_id=123&playlist_track_ids=501&insert_before=1", 200,
         R"({"id":123})", {true, ""}, ""},
        {"move answered with an error member", move,
         "updateTracksPosition?playlist_id=123&playlist_track_ids=501,502&insert_before=6", 200,
         R"({"id":123,"error":null})", {false, ""}, "Qobuz moveTracksInPlaylist error"},
        {"reorder nothing", resultCall([](QobuzClient& c, auto done) { c.reorderUserPlaylists({}, done); }), "", 0, "",
         {false, ""}, ""},
        {"add nothing", editCall([](QobuzClient& c, auto done) { c.addTracksToPlaylist("1", {}, std::nullopt, false, done); }),
         "", 0, "", {false, ""}, ""},
        {"move before the first row",
         editCall([](QobuzClient& c, auto done) { c.moveTracksInPlaylist("1", {"5"}, -2, 0, std::nullopt, done); }), "", 0,
         "", {false, ""}, ""},
    };

    // Signed out, every edit fails before it returns.
    for (const auto& c : cases) {
        // Set by the callback while the call is still running. An edit that answered later would
        // leave it false, and its reference to this local would outlive the round.
        bool answered = false;
        c.call(*client, [&](bool success, const std::string&) { answered = !success; });
        EXPECT_TRUE(answered) << c.what;
    }
    EXPECT_TRUE(stub.requests(base).empty());

    signInToAccount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        const std::size_t before = stub.requests(base).size();
        const std::string path = c.target.substr(0, c.target.find('?'));
        // A negative status in the table stands for a transfer that breaks off: 50 bytes promised,
        // one sent.
        if (c.status < 0)
            stub.route(base + path, [](const LoopbackRequest&) {
                return LoopbackReply{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n", "{", std::nullopt};
            });
        else if (!c.target.empty())
            stub.answer(base + path, c.status, c.reply);
        const auto outcome = runEdit(*client, c.call);
        EXPECT_EQ(outcome.ok, c.outcome.ok);
        EXPECT_EQ(outcome.value, c.outcome.value);
        const auto sent = stub.requests(base);
        // For the rows with an empty target the count must not move; the others send exactly one
        // request, and always with the bearer of the session.
        if (c.target.empty()) {
            EXPECT_EQ(sent.size(), before);
        } else {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back().target, base + c.target);
            EXPECT_EQ(sent.back().headers.at("authorization"), "Bearer OLD");
        }
        const auto lines = logLines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Compared over the length of the expected text, since the line for the broken
            // transfer goes on with the transport's own words.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line);
        }
    }
}

// The same promise as for a sign-in, checked for an edit, whose callback belongs to a list that
// may be gone by then.
TEST_F(QobuzClientTest, AnEditOfAClientDestroyedInFlightNeverCallsBack)
{
    signInToAccount();
    EXPECT_FALSE(calledBackAfterDestruction("/api.json/0.2/playlist/delete", R"({"status":"success"})",
                                            [&](std::atomic<bool>& called) {
                                                client->deletePlaylist("1", [&](bool) { called = true; });
                                            }));
}

// Crosses four replies with the same kinds of damage. A body that is no JSON fails all four. A
// single bad entry is another matter: lists leave it out and succeed, while a playlist that is
// itself the bad entry fails.
TEST_F(QobuzClientTest, PlaylistRepliesAndTheirMutations)
{
    signInToAccount();
    auto picks = std::make_shared<Streaming::QobuzBrowseRequest>();
    auto dynamic = std::make_shared<Streaming::QobuzBrowseRequest>();
    dynamic->key = "dynamic_trackslists";
    const std::string nested(200000, '[');
    // Built from a count and a character, because a literal "\0" would be taken as an empty
    // string.
    const std::string zero(1, '\0');

    // Each reply: its path, a good body, and how a call reports (ok, number of items).
    struct Reply {
        const char* name;
        std::string path;
        std::string good;
        // Reduces each call to whether it succeeded and how many items it gave, so that the loop
        // can treat them alike.
        std::function<std::pair<bool, std::size_t>()> call;
    };
    const std::vector<Reply> replies = {
        {"user playlists", kUserPlaylistsPath, R"({"playlists":{"total":1,"items":[{"id":1,"name":"A"}]}})",
         [&] {
             const auto r = awaitPlaylists([&](auto callback) { client->getUserPlaylists(std::move(callback)); });
             return std::make_pair(r.ok, r.titles.size());
         }},
        {"a playlist", kPlaylistPath, R"({"id":1,"name":"A","tracks_count":1,"tracks":{"items":[{"id":5,"title":"T"}]}})",
         [&] {
             const auto r = loadPlaylist(*client, "1", 0, 100);
             return std::make_pair(r.ok, r.tracks.size());
         }},
        {"editor picks", kFeaturedPath, R"({"playlists":{"total":1,"items":[{"id":1,"name":"A"}]}})",
         [&] {
             const auto r = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(picks, 0, 20, std::move(callback)); });
             return std::make_pair(r.ok, r.titles.size());
         }},
        {"dynamic tracklists", kDynamicListPath, R"([{"type":"w","title":"A"}])",
         [&] {
             const auto r = awaitPlaylists([&](auto callback) { client->getFeaturedPlaylists(dynamic, 0, 20, std::move(callback)); });
             return std::make_pair(r.ok, r.titles.size());
         }},
    };
    struct Mutation {
        const char* what;
        std::function<std::string(const std::string& good)> body;
        // Per reply, in the order above: the outcome and the line ("" none).
        std::vector<std::tuple<bool, std::size_t, std::string>> expected;
    };
    const std::string userJson = "Qobuz getUserPlaylists json error";
    const std::string playlistJson = "Qobuz getPlaylistWithTrackss error no json";
    const std::string picksJson = "Qobuz getPlaylistsFeatured error no json";
    const std::string dynamicJson = "Qobuz getDynamicTracklists error no json";
    // The changes work by replacing text, so a body that lacks it stays as it was. The track rate
    // of 1e300, for one, touches the playlist's track alone, and for the others that row repeats
    // the unchanged case. The zero byte goes in after five bytes, which is inside the first name
    // of each body.
    const std::vector<Mutation> mutations = {
        {"unchanged", [](const std::string& g) { return g; },
         {{true, 1, ""}, {true, 1, ""}, {true, 1, ""}, {true, 1, ""}}},
        {"cut short", [](const std::string& g) { return g.substr(0, g.size() - 3); },
         {{false, 0, userJson}, {false, 0, playlistJson}, {false, 0, picksJson}, {false, 0, dynamicJson}}},
        {"200,000 nested brackets", [&](const std::string&) { return nested; },
         {{false, 0, userJson}, {false, 0, playlistJson}, {false, 0, picksJson}, {false, 0, dynamicJson}}},
        {"a zero byte inside", [&](const std::string& g) { return g.substr(0, 5) + zero + g.substr(5); },
         {{false, 0, userJson}, {false, 0, playlistJson}, {false, 0, picksJson}, {false, 0, dynamicJson}}},
        {"names of the wrong kind", [](const std::string& g) {
             std::string b = g;
             Util::replaceAll(b, R"("name":"A")", R"("name":["A"])");
             Util::replaceAll(b, R"("title":"A")", R"("title":{"A":1})");
             return b;
         },
         {{true, 0, ""}, {false, 0, "Qobuz getPlaylistWithTracks error: 200 exception: json error"}, {true, 0, ""},
          {true, 0, ""}}},
        {"ids of 2^63", [](const std::string& g) {
             std::string b = g;
             Util::replaceAll(b, R"("id":1,)", R"("id":9223372036854775808,)");
             Util::replaceAll(b, R"("type":"w")", R"("type":9223372036854775808)");
             return b;
         },
         {{true, 0, ""}, {false, 0, "Qobuz getPlaylistWithTracks error: 200 exception: json error"}, {true, 0, ""},
          {true, 0, ""}}},
        {"a track rate of 1e300", [](const std::string& g) {
             std::string b = g;
             Util::replaceAll(b, R"("title":"T")", R"("title":"T","maximum_sampling_rate":1e300,"maximum_bit_depth":1e300)");
             return b;
         },
         {{true, 1, ""}, {true, 1, ""}, {true, 1, ""}, {true, 1, ""}}},
    };
    for (const auto& m : mutations) {
        for (std::size_t i = 0; i < replies.size(); ++i) {
            const auto& reply = replies[i];
            SCOPED_TRACE(std::string(m.what) + " / " + reply.name);
            {
                std::lock_guard lock(logMutex);
                log.clear();
            }
            // Each round sets the route it needs, so the mutation of one reply does not reach into
            // the test of another.
            stub.answer(reply.path, 200, m.body(reply.good));
            const auto [ok, count] = reply.call();
            const auto& [expectedOk, expectedCount, line] = m.expected[i];
            EXPECT_EQ(ok, expectedOk);
            EXPECT_EQ(count, expectedCount);
            const auto lines = logLines();
            if (line.empty())
                EXPECT_TRUE(lines.empty());
            else
                EXPECT_EQ(lines, std::vector<std::string>{line});
        }
    }
}

// The same damage for the three replies a session depends on. The field `reply` says which of them
// the body is for, and with it how the test brings it about.
TEST_F(QobuzClientTest, SignInRepliesAndTheirMutations)
{
    const std::string nested(200000, '[');
    const std::string zero(1, '\0');
    const std::string password = R"({"user_auth_token":"U","user":{"id":7,"credential":{"id":3}}})";
    const std::string account = userInfo("OLD", "2031-05-17 13:45:00");
    const std::string token = R"({"accessToken":"NEW","expirationDate":"2031-06-01 10:00:00"})";
    struct Case {
        const char* what;
        std::string body;  // for the reply under test
        int reply;         // 0 password, 1 user information, 2 access token
        bool ok;
        std::string line;  // the one log line; empty: none
        std::string userId = "";
    };
    // The end of the log line for unusable user information. The length is worked out from the
    // body, so the table cannot fall out of step with it.
    const auto bytes = [](const std::string& body) { return " received: " + std::to_string(body.size()) + " bytes"; };
    // A user id too large for 64 bits does not stop a sign-in; the id just stays empty. The token
    // replies write no log line at all, even when they fail, which the rows show with an empty
    // text.
    const std::vector<Case> cases = {
        {"password", password, 0, true, "", "7"},
        {"password cut short", password.substr(0, password.size() - 3), 0, false, "Qobuz login server error: 200"},
        {"password nested", nested, 0, false, "Qobuz login server error: 200"},
        {"password with a zero byte", password.substr(0, 5) + zero + password.substr(5), 0, false,
         "Qobuz login server error: 200"},
        {"password token of the wrong kind", R"({"user_auth_token":["U"]})", 0, false, "Qobuz login error: 200"},
        {"password user id of 2^63", R"({"user_auth_token":"U","user":{"id":9223372036854775808}})", 0, true, "", ""},
        {"user information", account, 1, true, "", "77"},
        {"user information cut short", account.substr(0, account.size() - 3), 1, false,
         "Qobuz login get user info error: 200" + bytes(account.substr(0, account.size() - 3))},
        {"user information nested", nested, 1, false, "Qobuz login get user info error: 200" + bytes(nested)},
        {"user information with a zero byte", account.substr(0, 5) + zero + account.substr(5), 1, false,
         "Qobuz login get user info error: 200" + bytes(account.substr(0, 5) + zero + account.substr(5))},
        {"user information token of the wrong kind", R"({"accessToken":5,"tokenExpirationDate":"2031-05-17"})", 1,
         false, "Qobuz login error: 200" + bytes(R"({"accessToken":5,"tokenExpirationDate":"2031-05-17"})")},
        {"a token", token, 2, true, ""},
        {"a token cut short", token.substr(0, token.size() - 3), 2, false, ""},
        {"a token nested", nested, 2, false, ""},
        {"a token with a zero byte", token.substr(0, 5) + zero + token.substr(5), 2, false, ""},
        {"a token date of the wrong kind", R"({"accessToken":"NEW","expirationDate":1e300})", 2, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client = makeClient();
        // The rows for the access token move the clock to the expiry, so it is put back for the
        // next one.
        now = kMay17th2031 - 86400;
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        bool ok = false;
        if (c.reply == 2) {
            signInToAccount();
            stub.answer("/auth/token", 200, c.body);
            // Moved after the sign-in: the session starts with a fresh token, and the next step
            // finds it expired and fetches the reply under test.
            now = kMay17th2031;
            StepLog steps;
            gate(*client, steps, 0);
            // The refresh has no callback of its own to ask, so success is read from the token
            // that the waiting step was given.
            ok = steps.awaitCount(1) == std::vector<std::string>{"0:NEW"};
        } else {
            stub.answer(c.reply == 0 ? kLoginPath : kUserInfoPath, 200, c.body);
            ok = signIn("listener", c.reply == 0 ? "pw" : "").ok;
            EXPECT_EQ(client->isLoggedIn(), c.ok);
            if (c.ok) { EXPECT_EQ(client->session().userId, c.userId); }
        }
        EXPECT_EQ(ok, c.ok);
        const auto lines = logLines();
        if (c.line.empty())
            EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

namespace {

const std::string kSimilarPath = "/api.json/0.2/artist/getSimilarArtists";
const std::string kFavoritesPath = "/api.json/0.2/favorite/getUserFavorites";
const std::string kArtistPagePath = "/api.json/0.2/artist/page";
const std::string kArtistGetPath = "/api.json/0.2/artist/get";
const std::string kReleasesGridPath = "/api.json/0.2/artist/getReleasesGrid";
const std::string kSearchPath = "/api.json/0.2/catalog/search";

// A reply a call refuses, and the line it writes.
struct StatusRefusal {
    int status;
    std::string body;
    std::string line;
};

// A page of artist objects "A<n>" under "artists" from the request's offset and limit.
LoopbackReply artistsPage(const LoopbackRequest& request, std::int64_t total, std::int64_t available)
{
    // Gives artists named after their position, so the names in a result show which part of the
    // list was read.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
        items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(i) + R"(,"name":"A)" + std::to_string(i) + "\"}");
    return LoopbackReply::make(200, R"({"artists":{"total":)" + std::to_string(total) + R"(,"items":[)" + items + "]}}");
}

// A common shape for the list results of several types. `more` is used by the calls that report
// whether more follows in place of a total.
struct NamedList {
    bool ok = false;
    std::int64_t total = -1;
    std::vector<std::string> items;  // names, titles or ids
    bool more = false;
};

// What a list call answers, each record named by `name`.
template <typename Item>
NamedList awaitList(const std::function<void(std::function<void(bool, std::int64_t, std::vector<Item>)>)>& call,
                    std::string (*name)(const Item&))
{
    // `name` is a plain function pointer, so a lambda without captures will do, but the item type
    // then has to be written out at the call, because it cannot be deduced from a lambda.
    auto promise = std::make_shared<std::promise<NamedList>>();
    auto future = promise->get_future();
    call([promise, name](bool ok, std::int64_t total, std::vector<Item> items) {
        NamedList result{ok, total, {}};
        for (const auto& item : items) result.items.push_back(name(item));
        promise->set_value(std::move(result));
    });
    return awaitValue(future);
}

std::string favouriteMark(const std::optional<double>& date)
{
    // Adds "*" and the date in whole seconds for a favourite, and nothing for the rest. A date of
    // 1234.0 on track 109 gives "109*1234".
    return date ? "*" + std::to_string(static_cast<int>(*date)) : "";
}

NamedList awaitArtists(const std::function<void(Streaming::StreamingServiceClient::ArtistListCallback)>& call)
{
    return awaitList<Data::Artist>(call, [](const Data::Artist& a) { return a.name; });
}

NamedList awaitTracks(const std::function<void(Streaming::StreamingServiceClient::TrackListCallback)>& call)
{
    return awaitList<Data::Track>(
        call, [](const Data::Track& t) { return t.locationDevOrStreamingId + favouriteMark(t.favoritedDate); });
}

// "<id>:<format>[*<favourite date>]" of an album.
std::string albumKey(const Data::Album& a)
{
    // Puts the id, the format and the mark into one text, so a single comparison covers which
    // albums came, how they were classed and which were known as favourites.
    return a.parentDeviceOrStreamingId + ":" + std::to_string(a.musicalFormat) + favouriteMark(a.favoritedDate);
}

std::vector<std::string> albumKeys(const std::vector<Data::Album>& albums)
{
    std::vector<std::string> keys;
    for (const auto& a : albums) keys.push_back(albumKey(a));
    return keys;
}

NamedList awaitAlbums(const std::function<void(Streaming::StreamingServiceClient::AlbumListCallback)>& call)
{
    return awaitList<Data::Album>(call, &albumKey);
}

// Always for artist 7. This call says whether more follow and gives no total, so the total is set
// to 0.
NamedList awaitFormatAlbums(QobuzClient& client, std::int32_t format, std::int64_t offset, std::int64_t count)
{
    auto promise = std::make_shared<std::promise<NamedList>>();
    auto future = promise->get_future();
    client.getArtistAlbumsOfType(7, format, offset, count, [promise](bool ok, bool more, std::vector<Data::Album> albums) {
        promise->set_value(NamedList{ok, 0, albumKeys(albums), more});
    });
    return awaitValue(future);
}

std::string tracksJson(int count)
{
    std::string items;
    // Just the items, with ids from 100 on and no brackets around them; the caller puts them into
    // the member it needs.
    for (int i = 0; i < count; ++i) items += (i ? "," : "") + (R"({"id":)" + std::to_string(100 + i) + R"(,"title":"T"})");
    return items;
}

}  // namespace

// Both lists use pages of 20, but they end by different rules: similar artists are bounded by the
// total, and the favourites go on until a page comes back empty.
TEST_F(QobuzClientTest, SimilarAndFavouriteArtistsInPagesOf20)
{
    bool calledAtOnce = false;
    client->getFavoriteArtists(0, 0, 0, 20, [&](bool ok, std::int64_t total, std::vector<Data::Artist> artists) {
        calledAtOnce = !ok && total == 0 && artists.empty();
    });
    EXPECT_TRUE(calledAtOnce) << "signed out: a list model waits for its answer";
    EXPECT_TRUE(stub.requests(kFavoritesPath).empty());
    signInToAccount();

    stub.route(kSimilarPath, [](const LoopbackRequest& r) { return artistsPage(r, 35, 35); });
    // 50 asked for and 35 there, so the second page asks for the 15 that remain.
    const auto similar = awaitArtists([&](auto callback) { client->getSimilarArtists(7, 0, 50, std::move(callback)); });
    EXPECT_TRUE(similar.ok);
    EXPECT_EQ(similar.total, 35);
    EXPECT_EQ(similar.items.size(), 35u);
    EXPECT_EQ(pagesAsked(stub, kSimilarPath), (std::vector<std::string>{"(0,20)", "(20,15)"}));
    EXPECT_EQ(stub.requests(kSimilarPath).front().target, kSimilarPath + "?artist_id=7&offset=0&limit=20");

    stub.route(kFavoritesPath, [](const LoopbackRequest& r) { return artistsPage(r, 45, 45); });
    // The first two numbers do not show up in the query. The first page holds the last five
    // artists, yet the next one still starts 20 further on, at 60; it is empty and ends the list.
    const auto favourites = awaitArtists([&](auto callback) { client->getFavoriteArtists(3, 1, 40, 100, std::move(callback)); });
    EXPECT_TRUE(favourites.ok);
    EXPECT_EQ(favourites.total, 45);
    EXPECT_EQ(favourites.items, (std::vector<std::string>{"A40", "A41", "A42", "A43", "A44"}));
    EXPECT_EQ(pagesAsked(stub, kFavoritesPath), (std::vector<std::string>{"(40,20)", "(60,20)"}));
    EXPECT_EQ(stub.requests(kFavoritesPath).front().target, kFavoritesPath + "?type=artists&offset=40&limit=20");

    // A total as text is refused, as is a reply that lacks the list. The service's error object is
    // reported with its status rather than as a list that is missing.
    for (const auto& r : std::vector<StatusRefusal>{
             {200, R"({"albums":{}})", "Qobuz getArtistSimilarArtists error"},
             {200, R"({"artists":{"total":"3","items":[]}})", "Qobuz getArtistSimilarArtists error"},
             {200, "[]", "Qobuz getArtistSimilarArtists error no json"},
             {401, R"({"status":"error","code":401,"message":"User authentication is required."})",
              "Qobuz getArtistSimilarArtists error: 401"},
         }) {
        stub.answer(kSimilarPath, r.status, r.body);
        const auto failed = awaitArtists([&](auto callback) { client->getSimilarArtists(7, 0, 50, std::move(callback)); });
        EXPECT_FALSE(failed.ok) << r.body;
        EXPECT_EQ(failed.total, 0) << r.body;
        EXPECT_EQ(lastLogLine(), r.line) << r.body;
    }
    const auto none = awaitArtists([&](auto callback) { client->getSimilarArtists(7, 0, 0, std::move(callback)); });
    EXPECT_TRUE(none.ok);
}

// The service has no paging for top tracks, so the client cuts the part asked for out of the
// artist page. The total stays 10 whatever the part.
TEST_F(QobuzClientTest, TopTracksAreCutFromTheArtistPageAndCarryFavouriteDates)
{
    signInToAccount();
    stub.answer(kArtistPagePath, 200, R"({"id":7,"name":{"display":"N"},"top_tracks":[)" + tracksJson(10) + "]}");
    {
        // The cached favourites are filled in by hand for one track. The date must turn up on that
        // track in the result, matched by its id.
        std::lock_guard lock(client->favoritesMutex);
        auto favourite = Data::Track::makeStreamingTrack(Service::Qobuz, 109);
        favourite.favoritedDate = 1234.0;
        client->favoriteTracks.push_back(favourite);
    }
    struct Case {
        std::int64_t offset, limit;
        std::vector<std::string> tracks;
    };
    // Offset 8 with limit 5 runs over the end and gives the last two. Offset 12 is past it and
    // gives none, and still counts as a success.
    for (const auto& c : std::vector<Case>{{8, 5, {"108", "109*1234"}}, {12, 5, {}}, {0, 0, {}}, {1, 2, {"101", "102"}}}) {
        const auto top = awaitTracks([&](auto callback) { client->getArtistTopTracks(7, c.offset, c.limit, std::move(callback)); });
        EXPECT_TRUE(top.ok);
        EXPECT_EQ(top.total, 10);
        EXPECT_EQ(top.items, c.tracks) << c.offset << "," << c.limit;
    }
    EXPECT_EQ(stub.requests(kArtistPagePath).front().target, kArtistPagePath + "?artist_id=7");

    // No member "top_tracks" means an artist without any: an empty success. The error object just
    // below has none either and must be told apart from it.
    stub.answer(kArtistPagePath, 200, R"({"id":7})");
    const auto empty = awaitTracks([&](auto callback) { client->getArtistTopTracks(7, 0, 5, std::move(callback)); });
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.total, 0);
    // The service's error object is a failure, not an artist without top tracks.
    stub.answer(kArtistPagePath, 401, R"({"status":"error","code":401,"message":"User authentication is required."})");
    const auto refused = awaitTracks([&](auto callback) { client->getArtistTopTracks(7, 0, 5, std::move(callback)); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getArtistTopTracks error: 401");
    stub.answer(kArtistPagePath, 200, "[1]");
    EXPECT_FALSE(awaitTracks([&](auto callback) { client->getArtistTopTracks(7, 0, 5, std::move(callback)); }).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getArtistTopTracks json error");
}

// The limit of 50 is lowered to 20 in the query, and the caller gets those 20 with the total of
// 120 to page on from.
TEST_F(QobuzClientTest, ThePlaylistSearchAsksForAtMost20)
{
    signInToAccount();
    stub.route(kSearchPath, [](const LoopbackRequest& r) {
        auto reply = playlistsPage(r, 120, 120);
        return reply;
    });
    // The search text contains "&type=x", which would change the kind of search if it went in raw.
    const auto found = awaitPlaylists([&](auto callback) { client->searchPlaylists("a b&type=x", 40, 50, std::move(callback)); });
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.total, 120);
    EXPECT_EQ(found.titles.size(), 20u);
    EXPECT_EQ(stub.requests(kSearchPath).back().target,
              kSearchPath + "?query=a%20b%26type%3Dx&offset=40&limit=20&type=playlists");

    // A search that found no playlists may lack the section, so this is an empty success and not
    // an error.
    stub.answer(kSearchPath, 200, R"({"albums":{}})");
    const auto none = awaitPlaylists([&](auto callback) { client->searchPlaylists("x", 0, 5, std::move(callback)); });
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.total, 0);
    stub.answer(kSearchPath, 401, R"({"status":"error","code":401,"message":"User authentication is required."})");
    const auto refused = awaitPlaylists([&](auto callback) { client->searchPlaylists("x", 0, 5, std::move(callback)); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(lastLogLine(), "Qobuz searchCatalog error: 401");
}

// The artist page joins albums from two places and builds image addresses from settings. Both are
// checked with one good reply, and then what makes a page unusable.
TEST_F(QobuzClientTest, TheArtistPageItsPortraitsAndItsFailures)
{
    auto endpoints = stub.endpoints();
    // The reply has a hash and a format, not an address. The client joins prefix, hash, a dot and
    // the format: "h1" and "jpg" become ".../large/h1.jpg".
    endpoints.portraitLargePrefix = "https://img.example/large/";
    endpoints.portraitSmallPrefix = "https://img.example/small/";
    endpoints.portraitThumbnailPrefix = "https://img.example/thumb/";
    client = makeClient(endpoints);
    signInToAccount();
    const auto load = [&] {
        auto promise = std::make_shared<std::promise<std::optional<Data::Artist>>>();
        auto future = promise->get_future();
        client->getArtist(7, [promise](bool ok, std::optional<Data::Artist> artist) {
            promise->set_value(ok ? std::move(artist) : std::nullopt);
        });
        return awaitValue(future);
    };
    stub.answer(kArtistPagePath, 200,
                R"({"id":7,"name":{"display":"Nina"},"images":{"portrait":{"hash":"h1","format":"jpg"}},)"
                R"("albums":{"total":3,"items":[{"id":"a","title":"A"}]},"tracks_appears_on":[{"album":{"id":"b","title":"B"}}]})");
    const auto artist = load();
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->name, "Nina");
    EXPECT_EQ(artist->strmLargeImage, "https://img.example/large/h1.jpg");
    EXPECT_EQ(artist->strmThumbnail, "https://img.example/thumb/h1.jpg");
    // Album "b" is taken from the tracks on which the artist appears and is classed with 4. It
    // also adds to the total: the 3 the service counts and this one make 4.
    EXPECT_EQ(albumKeys(artist->strmAlbums), (std::vector<std::string>{"a:0", "b:4"}));
    EXPECT_EQ(artist->strmTotalAlbums, 4);
    EXPECT_EQ(stub.requests(kArtistPagePath).back().target, kArtistPagePath + "?artist_id=7");

    for (const auto& r : std::vector<StatusRefusal>{
             {200, R"({"id":7,"name":"Nina"})", "Qobuz getArtist error: 200 exception: json error"},
             {404, R"({"status":"error","code":404,"message":"Not found"})", "Qobuz getArtist error: 404 exception: json error"},
             {200, "[]", "Qobuz getArtist json error"},
         }) {
        // The first of these has the name as plain text, where an object with "display" is
        // required.
        stub.answer(kArtistPagePath, r.status, r.body);
        EXPECT_FALSE(load()) << r.body;
        EXPECT_EQ(lastLogLine(), r.line) << r.body;
    }
}

// The client flattens the groups of the artist page into one list. Each album gets the format of
// its group, and the type names are compared without regard to case.
TEST_F(QobuzClientTest, AnArtistsReleasesByGroupAndCompilationsOnce)
{
    signInToAccount();
    {
        std::lock_guard lock(client->favoritesMutex);
        Data::Album favourite(Service::Qobuz, "b");
        favourite.favoritedDate = 77.0;
        client->favoriteAlbums.push_back(favourite);
    }
    // Made to have something wrong almost everywhere: an album without a title, one that cannot be
    // streamed, a group "download", a type that is a number, an empty group and one without items.
    // Of the usable ones, "a" stands in two groups and is kept in both.
    stub.answer(kArtistPagePath, 200,
                R"({"id":7,"releases":[{"type":"album","items":[{"id":"a","title":"A"},{"id":"x"},{"id":"u","title":"U","streamable":false}]},)"
                R"({"type":"EPSINGLE","items":[{"id":"b","title":"B"}]},{"type":"epSingle","items":[{"id":"c","title":"C"}]},)"
                R"({"type":"download","items":[{"id":"d","title":"D"}]},{"type":3,"items":[{"id":"e","title":"E"}]},)"
                R"({"type":"live","items":[]},{"type":"other"},{"type":"Compilation","items":[{"id":"a","title":"A"}]}],)"
                R"("tracks_appears_on":[{"album":{"id":"b","title":"B"}},{"album":{"id":"b","title":"B"}},{"album":"c"},)"
                R"({"id":5},{"album":{"id":"c","title":"C"}}]})");
    // The page holds everything at once, so offset and limit are ignored: asking from 40 on gives
    // the same four albums.
    for (const auto& [offset, limit] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 100}, {40, 10}}) {
        const auto releases = awaitAlbums([&](auto callback) { client->getArtistAlbums(7, offset, limit, std::move(callback)); });
        EXPECT_TRUE(releases.ok);
        EXPECT_EQ(releases.total, 4);
        EXPECT_EQ(releases.items, (std::vector<std::string>{"a:0", "b:2*77", "c:2", "a:4"}));
    }
    EXPECT_EQ(stub.requests(kArtistPagePath).back().target, kArtistPagePath + "?artist_id=7&sort=release_date&order=desc");
    const auto compilations = awaitAlbums([&](auto callback) { client->getArtistCompilations(7, 5, 5, std::move(callback)); });
    EXPECT_TRUE(compilations.ok);
    EXPECT_EQ(compilations.total, 2);
    // Here an album counts once, though "b" was listed twice. Entries whose album is not an
    // object, or which have none, are passed over.
    EXPECT_EQ(compilations.items, (std::vector<std::string>{"b:0*77", "c:0"}));

    // The answer comes from a task of its own, never inside the completion: a callback that
    // waits for another reply of the same HTTP client still gets it.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    client->getArtistCompilations(7, 0, 10, [this, promise](bool ok, std::int64_t, std::vector<Data::Album>) {
        auto [completion, probed] = collectOutcome();
        client->httpClientSnapshot()->sendGet(stub.url(kProbePath), "", std::move(completion));
        promise->set_value(ok && probed.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
    });
    EXPECT_TRUE(awaitValue(future));

    struct Refusal {
        std::string body;
        std::string releasesLine;
        std::string compilationsLine;
    };
    for (const auto& r : std::vector<Refusal>{
             {R"({"id":7})", "Qobuz getArtistAlbums json error", "Qobuz getArtistAlbumsAppearingOn json error"},
             {R"({"releases":{},"tracks_appears_on":{"items":[]}})", "Qobuz getArtistAlbums json error",
              "Qobuz getArtistAlbumsAppearingOn json error"},
             {"[]", "Qobuz getArtistAlbums json error", "Qobuz getArtistAlbumsAppearingOn json error"},
         }) {
        // The status is 401 throughout, but these bodies are not the service's error object, so
        // the lines speak of the JSON and not of the status.
        stub.answer(kArtistPagePath, 401, r.body);
        const auto releases = awaitAlbums([&](auto callback) { client->getArtistAlbums(7, 0, 10, std::move(callback)); });
        EXPECT_FALSE(releases.ok);
        EXPECT_EQ(lastLogLine(), r.releasesLine);
        const auto appearances = awaitAlbums([&](auto callback) { client->getArtistCompilations(7, 0, 10, std::move(callback)); });
        EXPECT_FALSE(appearances.ok);
        EXPECT_EQ(lastLogLine(), r.compilationsLine);
    }
    // A present but empty list of groups is an artist without releases, which succeeds; the same
    // member as an object failed above.
    stub.answer(kArtistPagePath, 200, R"({"releases":[]})");
    const auto none = awaitAlbums([&](auto callback) { client->getArtistAlbums(7, 0, 10, std::move(callback)); });
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.total, 0);
}

// This list has no total. The client goes on while "has_more" is true, and stops when it has asked
// for as many as the caller wanted, when a page is empty, or when one fails.
TEST_F(QobuzClientTest, ReleasesOfOneTypeWhileTheServiceSaysMoreFollow)
{
    signInToAccount();
    // Pages of `perPage` albums; "has_more" true until `morePages` pages were given.
    std::atomic<int> pages{0};
    std::atomic<int> morePages{100};
    std::atomic<int> perPage{20};
    std::atomic<int> failingPage{0};
    // The settings are atomics because the route runs on the server's threads while the test
    // changes them between runs.
    stub.route(kReleasesGridPath, [&](const LoopbackRequest& r) {
        const int page = ++pages;
        if (page == failingPage) return LoopbackReply::make(500, "x");
        const std::int64_t offset = queryNumber(r.target, "offset");
        std::string items;
        for (int i = 0; i < perPage; ++i)
            items += (i ? "," : "") + (R"({"id":"r)" + std::to_string(offset + i) + R"(","title":"R","streamable":false})");
        return LoopbackReply::make(200, R"({"has_more":)" + std::string(page < morePages ? "true" : "false") +
                                            R"(,"items":[)" + items + "]}");
    });
    // The pages asked since the last look; each run of the test starts counting afresh.
    std::size_t seen = 0;
    // Returns the pages since the last call and resets the page counter. morePages and failingPage
    // count from 1 within each run, so this has to be called after each of them, also where its
    // result is not used.
    auto asked = [&] {
        auto all = pagesAsked(stub, kReleasesGridPath);
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        pages = 0;
        return fresh;
    };
    // The stub gives 20 albums whatever the limit says, and the client does not cut them: pages of
    // 20, 20 and 10 asked for give 60 albums.
    auto all = awaitFormatAlbums(*client, 1, 0, 50);
    EXPECT_TRUE(all.ok);
    EXPECT_TRUE(all.more);
    EXPECT_EQ(all.items.size(), 60u);
    EXPECT_EQ(all.items.front(), "r0:1") << "the requested format, unstreamable kept";
    EXPECT_EQ(asked(), (std::vector<std::string>{"(0,20)", "(20,20)", "(40,10)"}));
    EXPECT_EQ(stub.requests(kReleasesGridPath).front().target,
              kReleasesGridPath + "?artist_id=7&release_type=epSingle&sort=release_date&order=desc&offset=0&limit=20");

    // The second page is the first to say that nothing follows, so it ends the run although 100
    // were asked for.
    morePages = 2;
    auto two = awaitFormatAlbums(*client, 9, 0, 100);
    EXPECT_TRUE(two.ok);
    EXPECT_FALSE(two.more);
    // Format 9 has no name of its own in the query, so "release_type" is left out, but the albums
    // still get the number that was asked for.
    EXPECT_EQ(two.items.front(), "r0:9");
    EXPECT_EQ(asked(), (std::vector<std::string>{"(0,20)", "(20,20)"}));
    EXPECT_EQ(stub.requests(kReleasesGridPath).back().target,
              kReleasesGridPath + "?artist_id=7&sort=release_date&order=desc&offset=20&limit=20");

    morePages = 100;
    // Pages of 7 where 20 were asked for: the next page starts at 20 and not at 7. The offset
    // follows the pages asked for and not the items received.
    perPage = 7;
    auto short7 = awaitFormatAlbums(*client, 0, 0, 40);
    EXPECT_EQ(asked(), (std::vector<std::string>{"(0,20)", "(20,20)"})) << "the next page starts 20 on";
    EXPECT_EQ(short7.items.size(), 14u);

    perPage = 20;
    failingPage = 3;
    auto failed = awaitFormatAlbums(*client, 0, 0, 100);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.more);
    EXPECT_TRUE(failed.items.empty());
    EXPECT_EQ(lastLogLine(), "Qobuz getArtistAlbumsOfType error no json");
    asked();
    failingPage = 0;

    // An empty page that claims more would otherwise be followed by another for ever. It ends the
    // run, and the caller is told that no more follow.
    perPage = 0;
    auto empty = awaitFormatAlbums(*client, 0, 0, 100);
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.more);
    asked();

    auto nothing = awaitFormatAlbums(*client, 0, 0, 0);
    EXPECT_TRUE(nothing.ok);
    // With nothing asked there is no answer from the service, so the possibility of more is left
    // open.
    EXPECT_TRUE(nothing.more);
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(client->artistAlbumTypes(), (std::vector<std::int32_t>{0, 2, 3, 4, 5}));

    // As with other flags, nothing but the JSON value true counts. One request is made, its album
    // is delivered, and `more` is false.
    for (const std::string hasMore : {"1", "\"true\"", "null"}) {
        stub.answer(kReleasesGridPath, 200, R"({"has_more":)" + hasMore + R"(,"items":[{"id":"a","title":"A"}]})");
        const auto once = awaitFormatAlbums(*client, 0, 0, 100);
        EXPECT_TRUE(once.ok);
        EXPECT_FALSE(once.more) << hasMore;
        EXPECT_EQ(once.items.size(), 1u);
    }
    stub.answer(kReleasesGridPath, 200, "[]");
    EXPECT_FALSE(awaitFormatAlbums(*client, 0, 0, 100).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getArtistAlbumsOfType error no json");
}

// One call gives one page here; paging on is left to the caller.
TEST_F(QobuzClientTest, AnArtistsPlaylistsOnePagePerCall)
{
    signInToAccount();
    stub.answer(kArtistGetPath, 200, R"({"playlists":[{"id":1,"name":"A"},5,"x",{"id":2},{"id":3,"name":"C"}],"total":90})");
    auto promise = std::make_shared<std::promise<PlaylistsResult>>();
    auto future = promise->get_future();
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    client->getArtistPlaylists(7, 40, 10, [&, promise](bool ok, std::int64_t total, std::vector<Data::Playlist> playlists) {
        // Compares threads: the answer must not come on the thread that made the call.
        onCaller = std::this_thread::get_id() == caller;
        PlaylistsResult r{ok, total, {}};
        for (const auto& p : playlists) r.titles.push_back(p.title);
        promise->set_value(std::move(r));
    });
    const auto found = awaitValue(future);
    EXPECT_FALSE(onCaller);
    EXPECT_TRUE(found.ok);
    // The total is the number of usable playlists on the page, 2, and not the 90 the service
    // names. The two plain values and the entry without a name are left out.
    EXPECT_EQ(found.total, 2);
    EXPECT_EQ(found.titles, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(stub.requests(kArtistGetPath).back().target, kArtistGetPath + "?artist_id=7&extra=playlists&offset=40&limit=10");
    stub.answer(kArtistGetPath, 200, R"({"playlists":{}})");
    const auto refused = awaitPlaylists([&](auto callback) { client->getArtistPlaylists(7, 0, 10, std::move(callback)); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getArtistPlaylists json error");
}

// The damage that makes a body no JSON at all, for four artist calls. Each must fail with its own
// line and deliver nothing.
TEST_F(QobuzClientTest, ArtistRepliesAndTheirMutations)
{
    signInToAccount();
    const std::string nested(200000, '[');
    const std::string zero(1, '\0');
    struct Reply {
        const char* name;
        std::string path;
        std::string good;
        std::string jsonLine;
        std::function<std::pair<bool, std::size_t>()> call;
    };
    const std::vector<Reply> replies = {
        {"similar artists", kSimilarPath, R"({"artists":{"total":1,"items":[{"id":1,"name":"A"}]}})",
         "Qobuz getArtistSimilarArtists error no json",
         [&] {
             const auto r = awaitArtists([&](auto callback) { client->getSimilarArtists(7, 0, 20, std::move(callback)); });
             return std::make_pair(r.ok, r.items.size());
         }},
        {"artist page", kArtistPagePath, R"({"id":1,"name":{"display":"A"},"albums":{"items":[{"id":"a","title":"A"}]}})",
         "Qobuz getArtist json error",
         [&] {
             auto promise = std::make_shared<std::promise<std::pair<bool, std::size_t>>>();
             auto future = promise->get_future();
             client->getArtist(7, [promise](bool ok, std::optional<Data::Artist> a) {
                 promise->set_value({ok, a ? a->strmAlbums.size() : 0});
             });
             return awaitValue(future);
         }},
        {"releases", kArtistPagePath, R"({"releases":[{"type":"album","items":[{"id":"a","title":"A"}]}]})",
         "Qobuz getArtistAlbums json error",
         [&] {
             const auto r = awaitAlbums([&](auto callback) { client->getArtistAlbums(7, 0, 20, std::move(callback)); });
             return std::make_pair(r.ok, r.items.size());
         }},
        {"release grid", kReleasesGridPath, R"({"has_more":false,"items":[{"id":"a","title":"A"}]})",
         "Qobuz getArtistAlbumsOfType error no json",
         [&] {
             const auto r = awaitFormatAlbums(*client, 0, 0, 20);
             return std::make_pair(r.ok, r.items.size());
         }},
    };
    struct Mutation {
        const char* what;
        std::function<std::string(const std::string& good)> body;
    };
    for (const auto& m : std::vector<Mutation>{
             {"cut short", [](const std::string& g) { return g.substr(0, g.size() - 3); }},
             {"200,000 nested brackets", [&](const std::string&) { return nested; }},
             {"a zero byte inside", [&](const std::string& g) { return g.substr(0, 5) + zero + g.substr(5); }},
         }) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(m.what) + " / " + reply.name);
            stub.answer(reply.path, 200, reply.good);
            // Shows first that the undamaged body gives one item. Otherwise a call that always
            // failed would pass all the rows.
            EXPECT_EQ(reply.call(), std::make_pair(true, std::size_t{1}));
            {
                std::lock_guard lock(logMutex);
                log.clear();
            }
            stub.answer(reply.path, 200, m.body(reply.good));
            EXPECT_EQ(reply.call(), std::make_pair(false, std::size_t{0}));
            EXPECT_EQ(logLines(), std::vector<std::string>{reply.jsonLine});
        }
    }
}


namespace {

const std::string kFeaturedAlbumsPath = "/api.json/0.2/album/getFeatured";
const std::string kPurchasesPath = "/api.json/0.2/purchase/getUserPurchases";

// A page of album objects "al<n>" under "albums" from the request's offset and limit, with
// `total` written as it stands ("" leaves it out) and `extra` members after "albums".
LoopbackReply albumsPage(const LoopbackRequest& request, const std::string& total, std::int64_t available,
                         const std::string& extra = "")
{
    // `total` is pasted in as it stands, so a caller can pass 45, a text with its quotes, or
    // nothing.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
        items += (items.empty() ? "" : ",") + (R"({"id":"al)" + std::to_string(i) + R"(","title":"T"})");
    const std::string totalMember = total.empty() ? "" : R"("total":)" + total + ",";
    return LoopbackReply::make(200, R"({"albums":{)" + totalMember + R"("items":[)" + items + "]}" + extra + "}");
}

}  // namespace

// Unlike the other lists this one takes a total as text, and it copes with none. A page shorter
// than asked for ends it.
TEST_F(QobuzClientTest, FeaturedAlbumsEndOnAShortPageAndReadTheirTotals)
{
    signInToAccount();
    auto query = std::make_shared<Streaming::QobuzBrowseRequest>();
    query->key = "press-awards";
    query->genreIds = {"64", "80"};
    const auto featured = [&](std::int64_t count) {
        return awaitAlbums([&](auto callback) { client->getFeaturedAlbums(query, 0, count, std::move(callback)); });
    };
    stub.route(kFeaturedAlbumsPath, [](const LoopbackRequest& r) { return albumsPage(r, "45", 45); });
    const auto all = featured(50);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.total, 45);
    EXPECT_EQ(all.items.size(), 45u);
    EXPECT_EQ(pagesAsked(stub, kFeaturedAlbumsPath), (std::vector<std::string>{"(0,20)", "(20,20)", "(40,5)"}));
    EXPECT_EQ(stub.requests(kFeaturedAlbumsPath).front().target,
              kFeaturedAlbumsPath + "?type=press-awards&genre_ids=64,80&offset=0&limit=20");

    struct Case {
        const char* what;
        std::string total;
        std::int64_t available, count;
        std::size_t pages;
        std::int64_t expectedTotal;
        std::size_t albums;
    };
    const std::vector<Case> cases = {
        {"a total as text", "\"57\"", 57, 100, 3, 57, 57},
        {"no total, then an empty page", "", 20, 60, 2, 20, 20},
        {"a short page ends the list", "", 25, 100, 2, 100000, 25},
        {"a short page before the total", "90", 30, 100, 2, 90, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = stub.requests(kFeaturedAlbumsPath).size();
        stub.route(kFeaturedAlbumsPath, [c](const LoopbackRequest& r) { return albumsPage(r, c.total, c.available); });
        const auto list = featured(c.count);
        EXPECT_TRUE(list.ok);
        EXPECT_EQ(list.total, c.expectedTotal);
        EXPECT_EQ(list.items.size(), c.albums);
        EXPECT_EQ(stub.requests(kFeaturedAlbumsPath).size() - before, c.pages);
    }

    // Outside values stay values: a key cannot add parameters.
    query->key = "new&genre_ids=1";
    // The key and each genre id are encoded one by one, so '&' and '=' inside the key stay part of
    // it and the comma between ids stays a separator.
    query->genreIds = {"6 4"};
    featured(5);
    EXPECT_EQ(stub.requests(kFeaturedAlbumsPath).back().target,
              kFeaturedAlbumsPath + "?type=new%26genre_ids%3D1&genre_ids=6%204&offset=0&limit=5");

    struct Refusal {
        std::string body;
        std::string line;
    };
    // A text counts as a total only if it is a plain number that fits: a minus sign, a word, a
    // leading space and twenty digits are all refused.
    for (const auto& r : std::vector<Refusal>{
             {R"({"albums":{"total":"-5","items":[{"id":"a","title":"T"}]}})", "Qobuz getAlbumsFeatured error no total albums"},
             {R"({"albums":{"total":"none","items":[]}})", "Qobuz getAlbumsFeatured error no total albums"},
             {R"({"albums":{"total":" 5","items":[]}})", "Qobuz getAlbumsFeatured error no total albums"},
             {R"({"albums":{"total":"99999999999999999999","items":[]}})", "Qobuz getAlbumsFeatured error no total albums"},
             {R"({"tracks":{}})", "Qobuz getAlbumsFeatured error no albums"},
             {"[]", "Qobuz getAlbumsFeatured error no json"},
         }) {
        stub.answer(kFeaturedAlbumsPath, 200, r.body);
        const auto failed = featured(20);
        EXPECT_FALSE(failed.ok) << r.body;
        EXPECT_EQ(failed.total, 0) << r.body;
        EXPECT_EQ(lastLogLine(), r.line) << r.body;
    }
}

// Two more lists with the same reader but stricter about the total. The purchases also report how
// many single tracks were bought, for a second counter.
TEST_F(QobuzClientTest, FavouriteAndPurchasedAlbums)
{
    bool calledAtOnce = false;
    client->getPurchasedAlbums(0, 20, [&](bool ok, std::int64_t albums, std::vector<Data::Album> list, std::int64_t tracks) {
        calledAtOnce = !ok && albums == 0 && list.empty() && tracks == 0;
    });
    EXPECT_TRUE(calledAtOnce);
    EXPECT_TRUE(stub.requests(kPurchasesPath).empty());
    signInToAccount();

    stub.route(kFavoritesPath, [](const LoopbackRequest& r) { return albumsPage(r, "30", 30); });
    // Sort field and direction are not part of the query, just as for the favourite artists.
    const auto favourites = awaitAlbums([&](auto callback) { client->getFavoriteAlbums(2, 1, 0, 100, std::move(callback)); });
    EXPECT_TRUE(favourites.ok);
    EXPECT_EQ(favourites.total, 30);
    EXPECT_EQ(favourites.items.size(), 30u);
    EXPECT_EQ(stub.requests(kFavoritesPath).front().target, kFavoritesPath + "?type=albums&offset=0&limit=20");
    stub.answer(kFavoritesPath, 401, "<html>Unauthorized</html>");
    EXPECT_FALSE(awaitAlbums([&](auto callback) { client->getFavoriteAlbums(0, 0, 0, 100, std::move(callback)); }).ok);
    // This call names the HTTP status in its line when the body is no JSON, which the featured
    // albums do not.
    EXPECT_EQ(lastLogLine(), "Qobuz getAlbumsFavorites error no json, HTTP error 401");
    stub.answer(kFavoritesPath, 200, R"({"albums":{"items":[]}})");
    EXPECT_FALSE(awaitAlbums([&](auto callback) { client->getFavoriteAlbums(0, 0, 0, 100, std::move(callback)); }).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getAlbumsFavorites error no total albums");

    const auto purchased = [&](std::int64_t offset, std::int64_t count) {
        auto promise = std::make_shared<std::promise<std::pair<NamedList, std::int64_t>>>();
        auto future = promise->get_future();
        client->getPurchasedAlbums(offset, count, [promise](bool ok, std::int64_t total, std::vector<Data::Album> albums,
                                                            std::int64_t tracks) {
            // Packs four values into a pair, as a promise holds one: the list with its total, and
            // the number of tracks.
            promise->set_value({NamedList{ok, total, albumKeys(albums)}, tracks});
        });
        return awaitValue(future);
    };
    stub.route(kPurchasesPath, [](const LoopbackRequest& r) { return albumsPage(r, "3", 3, R"(,"tracks":{"total":12})"); });
    const auto [bought, tracks] = purchased(0, 100);
    EXPECT_TRUE(bought.ok);
    EXPECT_EQ(bought.total, 3);
    EXPECT_EQ(bought.items.size(), 3u);
    EXPECT_EQ(tracks, 12);
    EXPECT_EQ(stub.requests(kPurchasesPath).front().target, kPurchasesPath + "?offset=0&limit=20");
    stub.route(kPurchasesPath, [](const LoopbackRequest& r) { return albumsPage(r, "3", 3); });
    // A reply without the tracks member leaves that number at 0 and the call still succeeds. A
    // reply without the albums, below, fails it.
    EXPECT_EQ(purchased(0, 100).second, 0);
    stub.answer(kPurchasesPath, 200, R"({"tracks":{"total":1}})");
    const auto [failed, none] = purchased(0, 100);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(lastLogLine(), "Qobuz getAlbumsPurchased error no albums");
}


namespace {

const std::string kAlbumPath = "/api.json/0.2/album/get";

// A page of an album claiming `count` tracks ("" leaves "tracks_count" out) that holds
// `available` of them.
LoopbackReply albumWithTracks(const LoopbackRequest& request, const std::string& count, std::int64_t available)
{
    // `count` is what the album claims and `available` what it can hand out, so a claim of a
    // million with 340 tracks can be tried without building them.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
        items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"T"})");
    return LoopbackReply::make(200, R"({"id":"al 1","title":"Album",)" +
                                        (count.empty() ? "" : R"("tracks_count":)" + count + ",") +
                                        R"("tracks":{"items":[)" + items + "]}}");
}

struct AlbumResult {
    bool ok = false;
    std::string title;
    std::vector<std::string> tracks;
};

AlbumResult awaitAlbum(const std::function<void(Streaming::StreamingServiceClient::AlbumCallback)>& call)
{
    auto promise = std::make_shared<std::promise<AlbumResult>>();
    auto future = promise->get_future();
    call([promise](bool ok, std::optional<Data::Album> album) {
        // ok needs an album as well as the flag, so a success without an album shows up as a
        // failure.
        AlbumResult result{ok && album, album ? album->title : "", {}};
        if (album)
            for (const auto& t : album->tracks()) result.tracks.push_back(t.locationDevOrStreamingId);
        promise->set_value(std::move(result));
    });
    return awaitValue(future);
}

}  // namespace

// getAlbum() asks for no tracks at all, and getAlbumWithTracks() pages through them by the album's
// own count, which is not to be trusted blindly.
TEST_F(QobuzClientTest, AnAlbumAloneOrWithItsTracksInPagesOf100)
{
    signInToAccount();
    stub.route(kAlbumPath, [](const LoopbackRequest& r) { return albumWithTracks(r, "250", 250); });
    const auto bare = awaitAlbum([&](auto callback) { client->getAlbum("12/3", std::move(callback)); });
    EXPECT_TRUE(bare.ok);
    EXPECT_EQ(bare.title, "Album");
    // A limit of 0 brings the album's fields without its tracks, and the slash in the id is
    // encoded.
    EXPECT_EQ(stub.requests(kAlbumPath).back().target, kAlbumPath + "?album_id=12%2F3&offset=0&limit=0");

    struct Case {
        const char* what;
        std::string count;
        std::int64_t available;
        std::size_t pages;
        std::size_t tracks;
    };
    // Three things can end the paging besides the count. Without a count the first page is all. A
    // short page ends it: 100, 100, 100 and 40 make four pages for 340 tracks. And 10000 tracks,
    // 100 pages, are the most that is read, however large the count.
    const std::vector<Case> cases = {
        {"250 tracks", "250", 250, 3, 250},
        {"1500 tracks", "1500", 1500, 15, 1500},
        {"no count: the first page", "", 300, 1, 100},
        {"a short page ends a count that claims more", "1000000", 340, 4, 340},
        {"a count of 2^31 - 1 stops at the most a list may hold", "2147483647", 1000000000, 100, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = stub.requests(kAlbumPath).size();
        stub.route(kAlbumPath, [c](const LoopbackRequest& r) { return albumWithTracks(r, c.count, c.available); });
        const auto album = awaitAlbum([&](auto callback) { client->getAlbumWithTracks("al 1", std::move(callback)); });
        EXPECT_TRUE(album.ok);
        EXPECT_EQ(album.tracks.size(), c.tracks);
        if (!album.tracks.empty()) {
            EXPECT_EQ(album.tracks.front(), "1000");
        }
        EXPECT_EQ(stub.requests(kAlbumPath).size() - before, c.pages);
    }
    auto pages = pagesAsked(stub, kAlbumPath);
    // The first entry is the request of getAlbum() above, "(0,0)", so the pages of the first row
    // are entries 1 to 3.
    EXPECT_EQ(std::vector<std::string>(pages.begin() + 1, pages.begin() + 4),
              (std::vector<std::string>{"(0,100)", "(100,100)", "(200,50)"}));
    EXPECT_EQ(stub.requests(kAlbumPath)[1].target, kAlbumPath + "?album_id=al%201&offset=0&limit=100");

    std::atomic<int> page{0};
    stub.route(kAlbumPath, [&](const LoopbackRequest& r) {
        return ++page == 2 ? LoopbackReply::make(500, "x") : albumWithTracks(r, "250", 250);
    });
    EXPECT_FALSE(awaitAlbum([&](auto callback) { client->getAlbumWithTracks("1", std::move(callback)); }).ok);
    // An album that claims five tracks and gives none has failed to load, unlike one that claims
    // none.
    stub.route(kAlbumPath, [](const LoopbackRequest& r) { return albumWithTracks(r, "5", 0); });
    EXPECT_FALSE(awaitAlbum([&](auto callback) { client->getAlbumWithTracks("1", std::move(callback)); }).ok)
        << "no tracks on the first page";

    const auto tracks = [&] {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::size_t>>>();
        auto future = promise->get_future();
        client->getAlbumTracks("1", [promise](bool ok, std::vector<Data::Track> list) { promise->set_value({ok, list.size()}); });
        return awaitValue(future);
    };
    stub.route(kAlbumPath, [](const LoopbackRequest& r) { return albumWithTracks(r, "120", 120); });
    // Goes through the same paged load, with pages of 100 and 20, and hands out the tracks alone.
    EXPECT_EQ(tracks(), std::make_pair(true, std::size_t{120}));
    stub.answer(kAlbumPath, 200, "[]");
    EXPECT_EQ(tracks(), std::make_pair(false, std::size_t{0}));
    EXPECT_EQ(lastLogLine(), "Qobuz getAlbumWithTracks error no json");
    // An album needs a title; an id by itself is not enough.
    stub.answer(kAlbumPath, 200, R"({"id":"1"})");
    EXPECT_FALSE(awaitAlbum([&](auto callback) { client->getAlbum("1", std::move(callback)); }).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getAlbum error: 200 exception: json error");
}


namespace {

const std::string kMostPopularPath = "/api.json/0.2/most-popular/get";

struct SearchOutcome {
    bool ok = false;
    Streaming::StreamingServiceClient::SearchResults results;
};

// Starts the search and returns without waiting, so a test can look at the future while a reply is
// still held back.
std::future<SearchOutcome> startSearch(QobuzClient& client, const std::string& text, std::int64_t offset,
                                       std::int64_t limit, std::optional<std::int32_t> kind, bool withMostPopular)
{
    auto promise = std::make_shared<std::promise<SearchOutcome>>();
    auto future = promise->get_future();
    client.searchCatalog(text, offset, limit, kind, withMostPopular,
                         [promise](bool ok, Streaming::StreamingServiceClient::SearchResults results) {
                             promise->set_value({ok, std::move(results)});
                         });
    return future;
}

SearchOutcome search(QobuzClient& client, const std::string& text, std::int64_t offset, std::int64_t limit,
                     std::optional<std::int32_t> kind, bool withMostPopular)
{
    // The blocking form for the tests that just want the result.
    auto future = startSearch(client, text, offset, limit, kind, withMostPopular);
    return awaitValue(future);
}

// A reply with all four sections and two flaws: one track has no id, and the total of the albums
// is text.
const std::string kSections =
    R"({"tracks":{"total":41,"items":[{"id":1,"title":"T1"},{"id":2,"title":"T2"},{"title":"no id"},{"id":4,"title":"T4"},{"id":5,"title":"T5"}]},)"
    R"("albums":{"total":"12","items":[{"id":"a","title":"A"}]},"artists":{"total":3,"items":[{"id":9,"name":"N"}]},)"
    R"("playlists":{"total":2,"items":[{"id":8,"name":"P"}]}})";

}  // namespace

// One request gives four sections, which are read independently of each other: a section that is
// missing or flawed does not harm the others.
TEST_F(QobuzClientTest, TheCatalogueSearchItsQueryAndItsFourSections)
{
    signInToAccount();
    stub.answer(kSearchPath, 200, kSections);
    const auto found = search(*client, "a b&c", 0, 5, std::nullopt, false);
    ASSERT_TRUE(found.ok);
    const auto& r = found.results;
    EXPECT_EQ(r.tracksTotal, 41);
    // Four of five: the track without an id is left out, while the total remains the service's 41.
    EXPECT_EQ(r.tracks.size(), 4u);
    EXPECT_EQ(r.albumsTotal, 0) << "a total as text counts 0";
    EXPECT_EQ(r.albums.size(), 1u);
    EXPECT_EQ(r.artistsTotal, 3);
    EXPECT_EQ(r.artists.front().name, "N");
    EXPECT_EQ(r.playlistsTotal, 2);
    EXPECT_EQ(r.playlists.front().title, "P");
    EXPECT_FALSE(r.mostPopular);
    EXPECT_EQ(stub.requests(kSearchPath).back().target, kSearchPath + "?query=a%20b%26c&offset=0&limit=5");
    EXPECT_TRUE(stub.requests(kMostPopularPath).empty());

    struct Query {
        std::int64_t offset, limit;
        std::optional<std::int32_t> kind;
        std::string tail;
    };
    // The limit is lowered to 20 at most. The kinds 0 to 3 become albums, tracks, artists and
    // playlists, and other numbers are treated like no kind at all, which searches everything.
    for (const auto& q : std::vector<Query>{{0, 50, std::nullopt, "&offset=0&limit=20"},
                                            {10, 7, 1, "&offset=10&limit=7&type=tracks"},
                                            {0, 5, 0, "&offset=0&limit=5&type=albums"},
                                            {0, 5, 2, "&offset=0&limit=5&type=artists"},
                                            {0, 5, 3, "&offset=0&limit=5&type=playlists"},
                                            {0, 5, 4, "&offset=0&limit=5"},
                                            {0, 5, -1, "&offset=0&limit=5"}}) {
        search(*client, "x", q.offset, q.limit, q.kind, false);
        EXPECT_EQ(stub.requests(kSearchPath).back().target, kSearchPath + "?query=x" + q.tail);
    }

    stub.answer(kSearchPath, 200, R"({"albums":{"total":7,"items":[{"id":"a","title":"A"}]}})");
    const auto albumsOnly = search(*client, "x", 0, 5, std::nullopt, false);
    EXPECT_TRUE(albumsOnly.ok);
    EXPECT_EQ(albumsOnly.results.albumsTotal, 7);
    EXPECT_EQ(albumsOnly.results.tracksTotal + albumsOnly.results.artistsTotal + albumsOnly.results.playlistsTotal, 0);

    // The service's error object fails the search, and no hit is asked for.
    stub.answer(kSearchPath, 401, R"({"status":"error","code":401,"message":"User authentication is required."})");
    // Asks for the most popular match as well, to show that the second request waits for the
    // success of the first.
    const auto refused = search(*client, "x", 0, 5, std::nullopt, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(lastLogLine(), "Qobuz searchCatalog error: 401");
    EXPECT_TRUE(stub.requests(kMostPopularPath).empty());
    stub.answer(kSearchPath, 200, "[]");
    EXPECT_FALSE(search(*client, "x", 0, 5, std::nullopt, false).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz searchCatalog error no json");
}

// The match comes from a request of its own after the search. It is an extra: whatever goes wrong
// with it, the search still succeeds with its sections.
TEST_F(QobuzClientTest, TheMostPopularMatchOfEachKindAndItsFailures)
{
    signInToAccount();
    stub.answer(kSearchPath, 200, kSections);
    struct Case {
        std::string content;  // the item
        std::optional<Data::SearchResultType> type;
        std::string title;
        std::string streamingId;
        std::string line;  // "" none
    };
    // Each kind has its own id and title. In the rows that give none the type is spelt differently
    // or unknown, the title is missing, or the content is no object; they are passed over without
    // a log line.
    const std::vector<Case> cases = {
        {R"({"type":"tracks","content":{"id":11,"title":"Song","performer":{"id":3,"name":"Ann"}}})",
         Data::SearchResultType::track, "Song", "11", ""},
        {R"({"type":"albums","content":{"id":"al9","title":"Disc"}})", Data::SearchResultType::album, "Disc", "al9", ""},
        {R"({"type":"artists","content":{"id":77,"name":"Ann"}})", Data::SearchResultType::artist, "Ann", "77", ""},
        {R"({"type":"playlists","content":{"id":5,"name":"Mix","images300":["https://i/m.jpg"]}})",
         Data::SearchResultType::playlist, "Mix", "5", ""},
        {R"({"type":"Tracks","content":{"id":11,"title":"Song"}})", std::nullopt, "", "", ""},
        {R"({"type":"labels","content":{"id":11}})", std::nullopt, "", "", ""},
        {R"({"type":"albums","content":{"id":"al9"}})", std::nullopt, "", "", ""},
        {R"({"type":"albums","content":"al9"})", std::nullopt, "", "", ""},
        {R"("tracks")", std::nullopt, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // A second, usable item follows each time. The rows without a result show that the first
        // item alone counts and the next one does not step in.
        stub.answer(kMostPopularPath, 200, R"({"most_popular":{"items":[)" + c.content + R"(,{"type":"albums","content":{"id":"x","title":"X"}}]}})");
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        const auto found = search(*client, "a b", 0, 5, std::nullopt, true);
        EXPECT_TRUE(found.ok);
        EXPECT_EQ(found.results.tracks.size(), 4u) << "the sections stand";
        EXPECT_EQ(found.results.mostPopular.has_value(), c.type.has_value());
        if (found.results.mostPopular) {
            const auto& item = *found.results.mostPopular;
            EXPECT_EQ(item.type, *c.type);
            EXPECT_EQ(item.title, c.title);
            EXPECT_EQ(item.streamingId, c.streamingId);
            EXPECT_EQ(item.objectSource, Data::ObjectSource::streamingTemp);
            EXPECT_EQ(item.streamingService, Service::Qobuz);
        }
        EXPECT_TRUE(logLines().empty());
    }
    EXPECT_EQ(stub.requests(kMostPopularPath).back().target, kMostPopularPath + "?query=a%20b");
    // A lambda called on the spot, so that the result can be const although the route has to be
    // set first.
    const auto track = [&] {
        stub.answer(kMostPopularPath, 200, R"({"most_popular":{"items":[)" + cases[0].content + "]}}");
        return search(*client, "x", 0, 5, std::nullopt, true).results;
    }();
    ASSERT_TRUE(track.mostPopularTrack);
    // For a track the performer's name becomes the second line, and the track itself is delivered
    // beside the item.
    EXPECT_EQ(track.mostPopular->subtitle, "Ann");

    for (const auto& r : std::vector<StatusRefusal>{
             {200, R"({"most_popular":[]})", "Qobuz searchMostPopular error no result"},
             {200, R"({"most_popular":{"items":[]}})", ""},
             {200, "[]", "Qobuz searchMostPopular error no json"},
             {500, "<html>", "Qobuz searchMostPopular error no json"},
         }) {
        // An empty list is no error and writes no line; the other three do, and in all four cases
        // the sections are there.
        stub.answer(kMostPopularPath, r.status, r.body);
        {
            std::lock_guard lock(logMutex);
            log.clear();
        }
        const auto found = search(*client, "x", 0, 5, std::nullopt, true);
        EXPECT_TRUE(found.ok) << r.body;
        EXPECT_EQ(found.results.artists.size(), 1u) << r.body;
        EXPECT_FALSE(found.results.mostPopular) << r.body;
        EXPECT_EQ(lastLogLine(), r.line) << r.body;
    }

    // The answer waits for the hit, though the sections were read long before.
    stub.route(kMostPopularPath, [this](const LoopbackRequest&) {
        secondGate.pass();
        return LoopbackReply::make(200, R"({"most_popular":{"items":[{"type":"artists","content":{"id":1,"name":"N"}}]}})");
    });
    auto waiting = startSearch(*client, "x", 0, 5, std::nullopt, true);
    secondGate.awaitWaiting(1);
    // Asks without waiting. At this point the second request stands at the gate, so the sections
    // are already complete and the answer has to be held back for the match.
    EXPECT_NE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    secondGate.open();
    const auto late = awaitValue(waiting);
    EXPECT_TRUE(late.ok);
    EXPECT_TRUE(late.results.mostPopular);
}


namespace {

const std::string kSuggestPath = "/api.json/0.2/dynamic/suggest";

// The artist is optional because the autoplay body has to leave out what is not known, and the
// test needs both kinds of track.
Data::Track qobuzTrack(std::int64_t id, std::optional<std::int64_t> artistId)
{
    auto track = Data::Track::makeStreamingTrack(Service::Qobuz, id);
    if (artistId) {
        Data::Artist artist;
        artist.type = Data::ArtistType::streaming;
        artist.streamingId = *artistId;
        track.setPerformers({artist});
    }
    return track;
}

}  // namespace

// The body of the request is compared as text, so the order of the members and the absence of
// spaces are fixed too.
TEST_F(QobuzClientTest, AutoplaySendsItsCompactBodyAndReadsTheSuggestions)
{
    bool calledAtOnce = false;
    client->getAutoplayTracks({qobuzTrack(1, std::nullopt)}, [&](bool ok, std::int64_t total, std::vector<Data::Track> tracks) {
        calledAtOnce = !ok && total == 0 && tracks.empty();
    });
    EXPECT_TRUE(calledAtOnce);
    signInToAccount();
    stub.answer(kSuggestPath, 200, R"({"tracks":{"items":[{"id":7,"title":"A"},{"title":"bad"},{"id":8,"title":"B"}]}})");
    std::vector<Data::Track> played;
    // Tracks 1 to 7, the odd ones with the artist 100 + id: track 3 has artist 103, track 4 none.
    for (std::int64_t id = 1; id <= 7; ++id) played.push_back(qobuzTrack(id, id % 2 ? std::optional<std::int64_t>(100 + id) : std::nullopt));
    const auto suggested = awaitTracks([&](auto callback) { client->getAutoplayTracks(played, std::move(callback)); });
    EXPECT_TRUE(suggested.ok);
    EXPECT_EQ(suggested.total, 2);
    EXPECT_EQ(suggested.items, (std::vector<std::string>{"7", "8"}));
    const auto request = stub.requests(kSuggestPath).back();
    EXPECT_EQ(request.method, "POST");
    // All seven ids go into the list of what was heard, but only the first five into the part to
    // be analysed. A track without an artist has no "artist_id" there rather than a null.
    EXPECT_EQ(request.body,
              R"({"limit":50,"listened_tracks_ids":[1,2,3,4,5,6,7],"track_to_analyse":[{"track_id":1,"artist_id":101},)"
              R"({"track_id":2},{"track_id":3,"artist_id":103},{"track_id":4},{"track_id":5,"artist_id":105}]})");

    stub.answer(kSuggestPath, 200, R"({"tracks":{"items":[]}})");
    const auto none = awaitTracks([&](auto callback) { client->getAutoplayTracks(played, std::move(callback)); });
    // No suggestion is a valid answer. A tracks object without a list, among the rows below, is
    // not.
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.total, 0);
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {401, R"({"status":"error","code":401,"message":"User authentication is required."})"},
             {200, R"({"tracks":{}})"},
             {200, "[]"}}) {
        stub.answer(kSuggestPath, status, body);
        EXPECT_FALSE(awaitTracks([&](auto callback) { client->getAutoplayTracks(played, std::move(callback)); }).ok);
        EXPECT_EQ(lastLogLine(), "Qobuz getTracksAutoplay JSON error") << body;
    }
}

// The pages hold 100 here, against 20 for favourite albums and artists, and each page must state
// the total.
TEST_F(QobuzClientTest, FavouriteTracksInPagesOf100UpToTheTotal)
{
    bool calledAtOnce = false;
    client->getFavoriteTracks(0, 0, 0, 20, [&](bool ok, std::int64_t total, std::vector<Data::Track> tracks) {
        calledAtOnce = !ok && total == 0 && tracks.empty();
    });
    EXPECT_TRUE(calledAtOnce);
    signInToAccount();
    // Captures nothing and builds a page from its arguments; an empty `total` leaves the member
    // out.
    const auto tracksPage = [](const LoopbackRequest& r, const std::string& total, std::int64_t available) {
        const std::int64_t offset = queryNumber(r.target, "offset"), limit = queryNumber(r.target, "limit");
        std::string items;
        for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
            items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"T"})");
        return LoopbackReply::make(200, R"({"tracks":{)" + (total.empty() ? "" : R"("total":)" + total + ",") +
                                            R"("items":[)" + items + "]}}");
    };
    stub.route(kFavoritesPath, [&](const LoopbackRequest& r) { return tracksPage(r, "120", 120); });
    // 250 asked for and 120 there: the second page asks for 20.
    const auto all = awaitTracks([&](auto callback) { client->getFavoriteTracks(1, 1, 0, 250, std::move(callback)); });
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.total, 120);
    EXPECT_EQ(all.items.size(), 120u);
    EXPECT_EQ(pagesAsked(stub, kFavoritesPath), (std::vector<std::string>{"(0,100)", "(100,20)"}));
    EXPECT_EQ(stub.requests(kFavoritesPath).front().target, kFavoritesPath + "?type=tracks&offset=0&limit=100");

    stub.route(kFavoritesPath, [&](const LoopbackRequest& r) { return tracksPage(r, "0", 0); });
    const auto none = awaitTracks([&](auto callback) { client->getFavoriteTracks(0, 0, 0, 250, std::move(callback)); });
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.total, 0);

    std::atomic<int> page{0};
    // The second page has its tracks but no total. That fails the whole list, and the line says
    // what was missing.
    stub.route(kFavoritesPath, [&](const LoopbackRequest& r) { return tracksPage(r, ++page == 2 ? "" : "300", 300); });
    EXPECT_FALSE(awaitTracks([&](auto callback) { client->getFavoriteTracks(0, 0, 0, 250, std::move(callback)); }).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getTracksFavorites error: the tracks object has no total");
    stub.answer(kFavoritesPath, 200, R"({"albums":{}})");
    EXPECT_FALSE(awaitTracks([&](auto callback) { client->getFavoriteTracks(0, 0, 0, 250, std::move(callback)); }).ok);
    EXPECT_EQ(lastLogLine(), "Qobuz getTracksFavorites error: the reply has no tracks object");
}


// The ids of bought tracks are kept in the session, and the playback report looks them up to say
// whether the track was a purchase. Here the report is the means to see that they are used.
TEST_F(QobuzClientTest, PurchasedTrackIdsMarkTheStartReportOfABoughtTrack)
{
    EXPECT_FALSE(awaitResult([&](auto callback) { client->retrieveInCachePurchasedTracks(std::move(callback)); }));
    // The token has a space in it, because this one call puts it into the query, where it must be
    // encoded.
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U t","user":{"id":1234,"credential":{"id":99}}})");
    ASSERT_TRUE(signIn("u", "p").ok);
    const std::string idsPath = "/api.json/0.2/purchase/getUserPurchasesIds";
    const std::string startPath = "/api.json/0.2/track/reportStreamingStart";
    // "pending" keeps the reports short: it writes a line the test can wait for, and no end report
    // follows.
    stub.answer(startPath, 200, R"({"status":"pending"})");
    // The start report's body once its reply has been handled (a "pending" reply is logged).
    const auto startBody = [&](const std::string& trackId) {
        const std::string handled = "Qobuz reportTrackPlayedDurations start error";
        const auto count = [&] {
            const auto lines = logLines();
            return std::count(lines.begin(), lines.end(), handled);
        };
        const auto before = count();
        client->reportStreamingStart(trackId, 44100, 16, false, false, 10,
                                     [](bool, std::int32_t, std::size_t, const std::uint8_t*,
                                        const std::map<std::string, std::string>&) {});
        {
            std::unique_lock lock(logMutex);
            // The same line is written for each report, so waiting for its presence would be over
            // at once from the second report on. The number of lines has to grow past what it was
            // before the call.
            logChanged.wait_for(lock, std::chrono::seconds(120),
                                [&] { return std::count(log.begin(), log.end(), handled) > before; });
        }
        return stub.requests(startPath).back().body;
    };
    EXPECT_NE(startBody("12").find(R"("purchase":false)"), std::string::npos);

    stub.answer(idsPath, 200, R"({"albums":{"items":[{"id":1}]},"tracks":{"items":[{"id":12},{"id":"13"},5,{"id":14}]}})");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->retrieveInCachePurchasedTracks(std::move(callback)); }));
    EXPECT_EQ(stub.requests(idsPath).back().target, idsPath + "?user_auth_token=U%20t");
    ASSERT_TRUE(client->session().purchasedTrackIds);
    // Ids must be numbers inside an object: "13" as text and the bare 5 are passed over, and the
    // albums are not looked at.
    EXPECT_EQ(*client->session().purchasedTrackIds, (std::vector<std::int64_t>{12, 14}));
    EXPECT_NE(startBody("12").find(R"("purchase":true)"), std::string::npos);
    // Track 13 is left out of the list above, so it is reported as not bought.
    EXPECT_NE(startBody("13").find(R"("purchase":false)"), std::string::npos);

    // A failure keeps what was held.
    for (const auto& [body, line] : std::vector<std::pair<std::string, std::string>>{
             {R"({"albums":{}})", "Qobuz retrieveInCachePurchasedTracks error: the reply has no tracks object"},
             {"[]", "Qobuz retrieveInCachePurchasedTracks error no json"}}) {
        stub.answer(idsPath, 200, body);
        EXPECT_FALSE(awaitResult([&](auto callback) { client->retrieveInCachePurchasedTracks(std::move(callback)); }));
        EXPECT_EQ(lastLogLine(), line);
        // Still the two ids from before. An error must not turn bought tracks into others.
        EXPECT_EQ(client->session().purchasedTrackIds->size(), 2u);
    }
    stub.answer(idsPath, 200, R"({"tracks":{}})");
    // A tracks object without items is a user who bought nothing. This is a success and replaces
    // the two ids with an empty list.
    EXPECT_TRUE(awaitResult([&](auto callback) { client->retrieveInCachePurchasedTracks(std::move(callback)); }));
    EXPECT_TRUE(client->session().purchasedTrackIds->empty());

    // Ids that arrive after the session ended are not kept.
    stub.route(idsPath, [this](const LoopbackRequest&) {
        secondGate.pass();
        return LoopbackReply::make(200, R"({"tracks":{"items":[{"id":1}]}})");
    });
    auto late = std::make_shared<std::promise<bool>>();
    auto lateDone = late->get_future();
    client->retrieveInCachePurchasedTracks([late](bool ok) { late->set_value(ok); });
    secondGate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    secondGate.open();
    // The reply was a good one, but the session it was for had ended, so the caller is told that
    // nothing was stored.
    EXPECT_FALSE(awaitValue(lateDone));
    EXPECT_FALSE(client->session().purchasedTrackIds);
}


// The entries of the sidebar do not depend on a session, so the same check runs before and after
// the sign-in.
TEST_F(QobuzClientTest, TheFiveSidebarEntriesSignedInOrNot)
{
    const auto check = [](const std::vector<Data::SourceListItem>& sources) {
        struct Expected {
            const char* key;
            Data::NavViewType view;
            std::int64_t page;
        };
        // The browse entries carry the number of their page, 0 to 2, which is the category
        // getHomeSections() takes; the other two have views of their own and -1.
        const std::vector<Expected> expected = {
            {"QobuzFeatured", Data::NavViewType::streamingBrowse, 0},
            {"QobuzPlaylists", Data::NavViewType::streamingBrowse, 1},
            {"QobuzTaste", Data::NavViewType::streamingBrowse, 2},
            {"QobuzFavorites", Data::NavViewType::streamingFavorites, -1},
            {"QobuzPurchased", Data::NavViewType::streamingPurchased, -1},
        };
        // Stops the lambda when the sizes differ, as the loop would otherwise read past the end of
        // the shorter list.
        ASSERT_EQ(sources.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].key);
            EXPECT_EQ(sources[i].displayName, Util::localizedString(expected[i].key));
            EXPECT_EQ(sources[i].type, Data::SourceListKind::myMusic);
            EXPECT_EQ(sources[i].navItem.viewType, expected[i].view);
            EXPECT_EQ(sources[i].navItem.service, Service::Qobuz);
            EXPECT_EQ(sources[i].navItem.integerId, expected[i].page);
        }
    };
    check(client->homeSources());
    signInToAccount();
    check(client->homeSources());
    EXPECT_EQ(client->purchaseKinds(), 3u);
}


namespace {

const std::string kCreatePath = "/api.json/0.2/favorite/create";
const std::string kDeletePath = "/api.json/0.2/favorite/delete";
const std::string kTagsPath = "/api.json/0.2/playlist/getTags";
const std::string kGenresPath = "/api.json/0.2/genre/list";

// The Qobuz rows of one table of the index, by streaming id, in the order they were written.
std::vector<std::string> indexRows(Data::FavoritesIndex& index, const std::string& table)
{
    // Reads the table directly, past the index's own search. The order of rowid is that in which
    // the rows were written. The table's name is joined into the statement, since a name cannot be
    // bound as a parameter.
    return index.withConnection([&](Platform::SqliteConnection& connection) {
        std::vector<std::string> ids;
        auto statement = connection.cachedStatement("SELECT streamingId FROM " + table + " WHERE service = 0 ORDER BY rowid");
        while (statement->step()) ids.push_back(statement->columnText(0));
        return ids;
    });
}

// A page of one kind of favourites ("albums", "tracks" or "artists") from the request's offset
// and limit, out of `available`; each id carries `prefix`.
LoopbackReply favouritesPage(const LoopbackRequest& request, const std::string& kind, std::int64_t available,
                             const std::string& prefix = "")
{
    // The prefix goes into the ids of albums alone; those of tracks and artists are numbers, from
    // 1000 and from 500 on.
    const std::int64_t offset = queryNumber(request.target, "offset"), limit = queryNumber(request.target, "limit");
    std::string items;
    for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i) {
        const std::string n = std::to_string(i);
        std::string item;
        if (kind == "albums") item = R"({"id":")" + prefix + "al" + n + R"(","title":"Album )" + n + "\"}";
        if (kind == "tracks") item = R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"Track )" + n + "\"}";
        if (kind == "artists") item = R"({"id":)" + std::to_string(500 + i) + R"(,"name":"Artist )" + n + "\"}";
        items += (items.empty() ? "" : ",") + item;
    }
    return LoopbackReply::make(200, "{\"" + kind + "\":{\"total\":" + std::to_string(available) + R"(,"items":[)" +
                                        items + "]}}");
}

std::string typeOf(const LoopbackRequest& request)
{
    // Cuts out the value after "type=", five characters long. Without a following '&' the length
    // becomes larger than the rest, and substr() takes all there is.
    const auto at = request.target.find("type=");
    return request.target.substr(at + 5, request.target.find('&', at) - at - 5);
}

struct FavouritesCounts {
    std::size_t albums, albumIds, tracks, trackIds, artists, artistIds;
    // Lets a test compare the six numbers in one line, in the order declared: records and ids of
    // albums, tracks and artists.
    bool operator==(const FavouritesCounts&) const = default;
};

FavouritesCounts favouritesCounts(const QobuzClient& client)
{
    // Taken once for all six, so the numbers belong to the same moment. Records and ids are
    // counted apart because an id can be held without its record.
    std::lock_guard lock(client.favoritesMutex);
    return {client.favoriteAlbums.size(), client.favoriteAlbumIds.size(), client.favoriteTracks.size(),
            client.favoriteTrackIds.size(), client.favoriteArtists.size(), client.favoriteArtistIds.size()};
}

}  // namespace

// An edit changes three things: the service first, then the lists in memory, then the search
// index. Nothing may change locally before the service has confirmed, and an addition also has to
// fetch the full record.
TEST_F(QobuzClientTest, FavouriteEditsTheirQueriesTheCacheAndTheIndex)
{
    auto index = std::make_shared<Data::FavoritesIndex>();
    client->favoritesIndex = index;
    const std::vector<std::function<void(Streaming::StreamingServiceClient::ResultCallback)>> edits = {
        [&](auto callback) { client->addFavoriteAlbum("a", std::move(callback)); },
        [&](auto callback) { client->removeFavoriteAlbum("a", std::move(callback)); },
        [&](auto callback) { client->addFavoriteArtist(7, std::move(callback)); },
        [&](auto callback) { client->removeFavoriteArtist(7, std::move(callback)); },
        [&](auto callback) { client->addFavoriteTrack("1000", std::move(callback)); },
        [&](auto callback) { client->removeFavoriteTrack("1000", std::move(callback)); },
    };
    for (const auto& edit : edits) {
        bool answered = false, result = true;
        // Runs inside the call. `result` starts as true, so an answer of false can be told from
        // one that was never given.
        edit([&](bool ok) { answered = true, result = ok; });
        EXPECT_TRUE(answered && !result) << "signed out: false at once";
    }
    EXPECT_TRUE(stub.requests(kCreatePath).empty());
    EXPECT_TRUE(stub.requests(kDeletePath).empty());
    signInToAccount();

    stub.answer(kCreatePath, 200, R"({"status":"success","extra":1})");
    stub.answer(kDeletePath, 200, R"({"status":"success"})");
    // The confirmation of an addition holds no record, so the client fetches the album, the track
    // or the artist afterwards; these routes provide them.
    stub.route(kAlbumPath, [](const LoopbackRequest& r) { return albumWithTracks(r, "2", 2); });
    stub.answer(kTrackPath, 200, R"({"id":1000,"title":"T"})");
    stub.answer(kArtistPagePath, 200, R"({"id":7,"name":{"display":"Ann"}})");

    // The clock gives the date of the favourite. It moves on by 100 s before the album is added
    // again, so a date that was overwritten would show.
    now = 1800000000;
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteAlbum("al 1", std::move(callback)); }));
    EXPECT_EQ(stub.requests(kCreatePath).back().target, kCreatePath + "?album_ids=al%201");
    now = 1800000100;
    // Already held: answered, but neither a second entry nor a second row, and the old date.
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteAlbum("al 1", std::move(callback)); }));
    EXPECT_EQ(stub.requests(kAlbumPath).size(), 2u) << "each add fetches the album again";
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteTrack("1000", std::move(callback)); }));
    EXPECT_EQ(stub.requests(kCreatePath).back().target, kCreatePath + "?track_ids=1000");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteArtist(7, std::move(callback)); }));
    EXPECT_EQ(stub.requests(kCreatePath).back().target, kCreatePath + "?artist_ids=7");
    {
        std::lock_guard lock(client->favoritesMutex);
        ASSERT_EQ(client->favoriteAlbums.size(), 1u);
        // Still the time of the first addition. The track and the artist, first added after the
        // clock moved, have the later one.
        EXPECT_EQ(client->favoriteAlbums[0].favoritedDate, 1800000000.0);
        // The album is fetched with its tracks, two here, and not just as a heading.
        EXPECT_EQ(client->favoriteAlbums[0].tracks().size(), 2u);
        EXPECT_EQ(client->favoriteAlbumIds, (std::set<std::string>{"al 1"}));
        ASSERT_EQ(client->favoriteTracks.size(), 1u);
        EXPECT_EQ(client->favoriteTracks[0].favoritedDate, 1800000100.0);
        EXPECT_EQ(client->favoriteTrackIds, (std::set<std::string>{"1000"}));
        ASSERT_EQ(client->favoriteArtists.size(), 1u);
        EXPECT_EQ(client->favoriteArtists[0].favoritedDate, 1800000100.0);
        EXPECT_EQ(client->favoriteArtistIds, (std::set<std::int64_t>{7}));
    }
    EXPECT_EQ(indexRows(*index, "albums_fts"), (std::vector<std::string>{"al 1"}));
    EXPECT_EQ(indexRows(*index, "tracks_fts"), (std::vector<std::string>{"1000"}));
    EXPECT_EQ(indexRows(*index, "artists_fts"), (std::vector<std::string>{"7"}));

    // An add the service made whose item cannot be fetched again: the id is marked, the
    // record waits for the next refresh.
    stub.answer(kAlbumPath, 404, "{}");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteAlbum("gone", std::move(callback)); }));
    EXPECT_EQ(lastLogLine(), "Qobuz createFavoriteAlbum error retrieving album");
    stub.answer(kTrackPath, 200, "[]");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteTrack("2000", std::move(callback)); }));
    EXPECT_EQ(lastLogLine(), "Qobuz createFavoriteTrack error retrieving track");
    stub.answer(kArtistPagePath, 200, "{}");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->addFavoriteArtist(8, std::move(callback)); }));
    EXPECT_EQ(lastLogLine(), "Qobuz createFavoriteArtist error retrieving artist");
    // One record but two ids of each kind: the service holds the second favourite, so it is
    // marked, though it cannot be shown yet.
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(indexRows(*index, "albums_fts").size(), 1u);

    // Removes: the id, the record and the row; one the cache does not hold still loses its row.
    Data::Album stray;
    // Written into the index alone, with no entry in the client's lists. Removing it shows that
    // the row is deleted by its id and does not depend on the lists.
    stray.parentDeviceOrStreamingId = "zz";
    stray.title = "Stray";
    stray.objectSource = Data::ObjectSource::streamingTemp;
    stray.service = Service::Qobuz;
    index->addAlbum(stray);
    EXPECT_TRUE(awaitResult([&](auto callback) { client->removeFavoriteAlbum("zz", std::move(callback)); }));
    EXPECT_EQ(stub.requests(kDeletePath).back().target, kDeletePath + "?album_ids=zz");
    EXPECT_EQ(indexRows(*index, "albums_fts"), (std::vector<std::string>{"al 1"}));
    EXPECT_TRUE(awaitResult([&](auto callback) { client->removeFavoriteAlbum("al 1", std::move(callback)); }));
    EXPECT_TRUE(awaitResult([&](auto callback) { client->removeFavoriteTrack("1000", std::move(callback)); }));
    EXPECT_EQ(stub.requests(kDeletePath).back().target, kDeletePath + "?track_ids=1000");
    // An id that is not held, and negative besides. It must pass through to the service as it is
    // and leave artist 7 alone.
    EXPECT_TRUE(awaitResult([&](auto callback) { client->removeFavoriteArtist(-7, std::move(callback)); }));
    EXPECT_EQ(stub.requests(kDeletePath).back().target, kDeletePath + "?artist_ids=-7");
    EXPECT_TRUE(awaitResult([&](auto callback) { client->removeFavoriteArtist(7, std::move(callback)); }));
    // The records are gone. What remains are the three ids marked without a record.
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(indexRows(*index, "albums_fts").empty());
    EXPECT_TRUE(indexRows(*index, "tracks_fts").empty());
    EXPECT_TRUE(indexRows(*index, "artists_fts").empty());

    // What the service did not confirm changes nothing.
    struct Refusal {
        int status;
        std::string body;
    };
    // Success is the text "success" in the member "status" of a complete object. Another case, the
    // value true, another member, an array or a missing brace all count as not confirmed.
    for (const auto& r : std::vector<Refusal>{{200, R"({"status":"Success"})"},
                                              {200, R"({"status":true})"},
                                              {200, R"({"result":"success"})"},
                                              {200, R"(["success"])"},
                                              {200, R"({"status":"success")"},
                                              {401, R"({"status":"error","code":401})"},
                                              {500, "<html>"}}) {
        SCOPED_TRACE(r.body);
        stub.answer(kCreatePath, r.status, r.body);
        stub.answer(kDeletePath, r.status, r.body);
        // The track would be new to the lists and the next one is held, so a change made in spite
        // of the refusal would alter the counts at the end.
        EXPECT_FALSE(awaitResult([&](auto callback) { client->addFavoriteTrack("3000", std::move(callback)); }));
        EXPECT_EQ(lastLogLine(), "Qobuz createFavoriteTrack error");
        EXPECT_FALSE(awaitResult([&](auto callback) { client->removeFavoriteTrack("2000", std::move(callback)); }));
        EXPECT_EQ(lastLogLine(), "Qobuz deleteFavoriteTrack error");
    }
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{0, 1, 0, 1, 0, 1}));
}

// An addition has a second request behind it, so its callback has more time in which to outlive
// the client.
TEST_F(QobuzClientTest, AnEditOfAClientDestroyedInFlightNeverCallsBackForFavourites)
{
    signInToAccount();
    EXPECT_FALSE(calledBackAfterDestruction(kCreatePath, R"({"status":"success"})", [&](std::atomic<bool>& called) {
        client->addFavoriteTrack("1", [&called](bool) { called = true; });
    }));
}

// The tree is put together from fixed parts and the tags of the service. With the client gone, not
// even the fixed parts may be delivered.
TEST_F(QobuzClientTest, ABrowseTreeOfAClientDestroyedInFlightNeverCallsBack)
{
    signInToAccount();
    EXPECT_FALSE(calledBackAfterDestruction(kTagsPath, R"({"tags":[]})", [&](std::atomic<bool>& called) {
        client->getBrowseCategories([&called](bool, std::vector<Streaming::BrowseCategory>) { called = true; });
    }));
}

// Albums, tracks and artists are fetched one kind after the other, and each kind is replaced as
// soon as its list is complete. When one fails, the kinds before it are new, and it and those
// after it keep what they had.
TEST_F(QobuzClientTest, TheRefreshReplacesEachKindOnceItsListArrived)
{
    auto index = std::make_shared<Data::FavoritesIndex>();
    client->favoritesIndex = index;
    bool answered = false, result = true;
    client->refreshFavoriteAlbumsIndex([&](bool ok) { answered = true, result = ok; });
    EXPECT_TRUE(answered && !result) << "signed out: a waiting caller hears back";
    EXPECT_TRUE(stub.requests(kFavoritesPath).empty());
    signInToAccount();

    stub.route(kFavoritesPath, [](const LoopbackRequest& r) {
        const std::string kind = typeOf(r);
        // Totals chosen to take several pages of each kind: 150 albums in eight pages of 20, 120
        // tracks in two of 100, and 45 artists in three of 20.
        return favouritesPage(r, kind, kind == "albums" ? 150 : kind == "tracks" ? 120 : 45);
    });
    EXPECT_TRUE(awaitResult([&](auto callback) { client->refreshFavoriteAlbumsIndex(std::move(callback)); }));
    // Pairs the type of each request with its page. The index is the number of entries collected
    // so far, so both lists move on together.
    std::vector<std::string> asked;
    for (const auto& request : stub.requests(kFavoritesPath))
        asked.push_back(typeOf(request) + pagesAsked(stub, kFavoritesPath)[asked.size()]);
    EXPECT_EQ(asked, (std::vector<std::string>{"albums(0,20)", "albums(20,20)", "albums(40,20)", "albums(60,20)",
                                               "albums(80,20)", "albums(100,20)", "albums(120,20)", "albums(140,10)",
                                               "tracks(0,100)", "tracks(100,20)", "artists(0,20)", "artists(20,20)",
                                               "artists(40,5)"}));
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{150, 150, 120, 120, 45, 45}));
    EXPECT_EQ(indexRows(*index, "albums_fts").size(), 150u);
    EXPECT_EQ(indexRows(*index, "tracks_fts").size(), 120u);
    EXPECT_EQ(indexRows(*index, "artists_fts").size(), 45u);

    // The tracks fail: the new albums are in, the tracks and artists keep their rows and lists.
    stub.route(kFavoritesPath, [](const LoopbackRequest& r) {
        const std::string kind = typeOf(r);
        if (kind == "tracks") return LoopbackReply::make(503, "<html>");
        // The prefix gives the albums of the second refresh ids of their own, so new rows cannot
        // be confused with what the first one left.
        return favouritesPage(r, kind, 3, "new");
    });
    EXPECT_FALSE(awaitResult([&](auto callback) { client->refreshFavoriteAlbumsIndex(std::move(callback)); }));
    // Three new albums; tracks and artists are as numerous as before, because their old rows are
    // not cleared in advance.
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{3, 3, 120, 120, 45, 45}));
    EXPECT_EQ(indexRows(*index, "albums_fts"), (std::vector<std::string>{"newal0", "newal1", "newal2"}));
    EXPECT_EQ(indexRows(*index, "tracks_fts").size(), 120u) << "a failed list leaves its kind searchable";
    EXPECT_EQ(indexRows(*index, "artists_fts").size(), 45u);
    // After the failed tracks the artists were not even asked for.
    EXPECT_NE(typeOf(stub.requests(kFavoritesPath).back()), "artists");

    // A user without favourites, and one album listed twice.
    stub.route(kFavoritesPath, [](const LoopbackRequest& r) {
        const std::string kind = typeOf(r);
        if (kind == "albums")
            return LoopbackReply::make(200, R"({"albums":{"total":2,"items":[{"id":"d","title":"D"},{"id":"d","title":"D"}]}})");
        return favouritesPage(r, kind, 0);
    });
    EXPECT_TRUE(awaitResult([&](auto callback) { client->refreshFavoriteAlbumsIndex(std::move(callback)); }));
    // The album listed twice stays twice as a record and in the index, and once among the ids,
    // which form a set. The other kinds are emptied, since an empty list is a complete answer.
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(indexRows(*index, "albums_fts"), (std::vector<std::string>{"d", "d"}));
    EXPECT_TRUE(indexRows(*index, "tracks_fts").empty());
    EXPECT_TRUE(indexRows(*index, "artists_fts").empty());
}

// Two chains run side by side: favourites and then the ids of purchased tracks, and the playlists
// on their own. Each has its own callback, and a failure of one does not touch the other.
TEST_F(QobuzClientTest, TheLibraryRefreshFetchesFavouritesThenPurchasedIdsAndMarksThePlaylists)
{
    client->favoritesIndex = std::make_shared<Data::FavoritesIndex>();
    int answers = 0;
    // Each answer adds 1 for false and 10 for true, so the sum of 2 can only mean two answers of
    // false. Both have to come before the call returns.
    client->refreshUserLibrary([&](bool ok) { answers += ok ? 10 : 1; }, [&](bool ok) { answers += ok ? 10 : 1; });
    EXPECT_EQ(answers, 2) << "signed out: both answer false at once";
    EXPECT_FALSE(client->hasCachedUserPlaylists());

    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"id":1234}})");
    ASSERT_TRUE(signIn("u", "p").ok);
    const std::string idsPath = "/api.json/0.2/purchase/getUserPurchasesIds";
    stub.route(kFavoritesPath, [](const LoopbackRequest& r) { return favouritesPage(r, typeOf(r), 2); });
    stub.answer(idsPath, 200, R"({"tracks":{"items":[{"id":101},{"id":102},{"id":103}]}})");
    // Makes the playlists fail, to see that the mark for the cache is set once the attempt is
    // over.
    stub.answer(kUserPlaylistsPath, 503, "<html>");
    auto favourites = std::make_shared<std::promise<bool>>();
    auto playlists = std::make_shared<std::promise<bool>>();
    auto favouritesDone = favourites->get_future();
    auto playlistsDone = playlists->get_future();
    client->refreshUserLibrary([favourites](bool ok) { favourites->set_value(ok); },
                               [playlists](bool ok) { playlists->set_value(ok); });
    EXPECT_TRUE(awaitValue(favouritesDone));
    EXPECT_FALSE(awaitValue(playlistsDone));
    // A caller that asks whether the playlists were fetched would otherwise start over again and
    // again while the service is down.
    EXPECT_TRUE(client->hasCachedUserPlaylists()) << "set even when the playlists failed";
    EXPECT_EQ(favouritesCounts(*client), (FavouritesCounts{2, 2, 2, 2, 2, 2}));
    ASSERT_TRUE(client->session().purchasedTrackIds);
    EXPECT_EQ(*client->session().purchasedTrackIds, (std::vector<std::int64_t>{101, 102, 103}));
    EXPECT_EQ(stub.requests(idsPath).back().target, idsPath + "?user_auth_token=U");
    // The ids only after the last favourites page.
    std::vector<std::string> order;
    // Picks the requests of the first chain out of all that were sent, in the order they arrived.
    // Those for the playlists may come in between and are not looked at.
    for (const auto& request : stub.requests("/api.json/0.2/"))
        if (request.target.rfind(kFavoritesPath, 0) == 0 || request.target.rfind(idsPath, 0) == 0)
            order.push_back(request.target.rfind(idsPath, 0) == 0 ? "ids" : typeOf(request));
    EXPECT_EQ(order, (std::vector<std::string>{"albums", "tracks", "artists", "ids"}));

    // A failed favourites list answers false and asks no ids.
    stub.answer(kFavoritesPath, 503, "<html>");
    const auto idsBefore = stub.requests(idsPath).size();
    auto failedFavourites = std::make_shared<std::promise<bool>>();
    auto failedDone = failedFavourites->get_future();
    auto secondPlaylists = std::make_shared<std::promise<bool>>();
    auto secondDone = secondPlaylists->get_future();
    client->refreshUserLibrary([failedFavourites](bool ok) { failedFavourites->set_value(ok); },
                               [secondPlaylists](bool ok) { secondPlaylists->set_value(ok); });
    EXPECT_FALSE(awaitValue(failedDone));
    // Whether the playlists came does not matter here, but the second chain has to be over before
    // the requests are counted and the test ends.
    awaitValue(secondDone);
    EXPECT_EQ(stub.requests(idsPath).size(), idsBefore);
}

// The purchases in pages of 100, with the number of bought albums reported alongside. Its total
// may be missing from a page, that of the tracks may not.
TEST_F(QobuzClientTest, PurchasedTracksInPagesOf100WithBothTotals)
{
    struct Purchased {
        bool ok = false;
        std::int64_t tracksTotal = -1;
        std::size_t tracks = 0;
        std::int64_t albumsTotal = -1;
    };
    const auto purchased = [&](std::uint64_t offset, std::int64_t count) {
        auto promise = std::make_shared<std::promise<Purchased>>();
        auto future = promise->get_future();
        client->getPurchasedTracks(offset, count, [promise](bool ok, std::int64_t total, std::vector<Data::Track> tracks,
                                                            std::int64_t albums) {
            promise->set_value({ok, total, tracks.size(), albums});
        });
        return awaitValue(future);
    };
    const auto signedOut = purchased(0, 100);
    EXPECT_FALSE(signedOut.ok);
    EXPECT_EQ(signedOut.albumsTotal, 0);
    EXPECT_TRUE(stub.requests(kPurchasesPath).empty());
    signInToAccount();

    // Tracks out of `available` with the total `total` ("" leaves it out), albums total after the
    // first page only when `albums` is set.
    const auto page = [](const LoopbackRequest& r, const std::string& total, std::int64_t available, bool albums) {
        const std::int64_t offset = queryNumber(r.target, "offset"), limit = queryNumber(r.target, "limit");
        std::string items;
        for (std::int64_t i = offset; i < std::min(available, offset + limit); ++i)
            items += (items.empty() ? "" : ",") + (R"({"id":)" + std::to_string(1000 + i) + R"(,"title":"T"})");
        if (offset == 0 || offset == 100) items += (items.empty() ? "" : ",") + std::string(R"({"title":"no id"})");
        const std::string albumsMember = albums && offset < 200 ? R"(,"albums":{"total":7})" : "";
        return LoopbackReply::make(200, R"({"tracks":{)" + (total.empty() ? "" : R"("total":)" + total + ",") +
                                            R"("items":[)" + items + "]}" + albumsMember + "}");
    };
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::int64_t count;
        std::int64_t total;
        bool albums;
        std::vector<std::string> pages;
        std::size_t tracks;
        std::int64_t albumsTotal;
    };
    // From offset 100 the total of 150 is not lowered by the offset, so after 100 a further 50 are
    // asked for from 200 on, where nothing is left. The albums' total of 7 comes from the first
    // page and survives the second, which has none.
    for (const auto& c : std::vector<Case>{
             {"250 asked of 120", 0, 250, 120, true, {"(0,100)", "(100,20)"}, 120, 7},
             {"100 asked of 250", 0, 100, 250, false, {"(0,100)"}, 100, 0},
             {"from offset 100", 100, 500, 150, true, {"(100,100)", "(200,50)"}, 50, 7},
             {"nothing asked", 0, 0, 150, true, {}, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        const auto before = stub.requests(kPurchasesPath).size();
        stub.route(kPurchasesPath, [&](const LoopbackRequest& r) { return page(r, std::to_string(c.total), c.total, c.albums); });
        const auto result = purchased(c.offset, c.count);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.tracks, c.tracks);
        // With a count of 0 nothing is sent, so there is no total to report either.
        EXPECT_EQ(result.tracksTotal, c.count > 0 ? c.total : 0);
        EXPECT_EQ(result.albumsTotal, c.albumsTotal);
        auto asked = pagesAsked(stub, kPurchasesPath);
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(asked, c.pages);
    }
    EXPECT_EQ(stub.requests(kPurchasesPath).front().target, kPurchasesPath + "?offset=0&limit=100");

    std::atomic<int> pages{0};
    // The second page leaves out the total of the tracks. That fails the call, and the number of
    // albums already read is dropped with the tracks.
    stub.route(kPurchasesPath, [&](const LoopbackRequest& r) { return page(r, ++pages == 2 ? "" : "300", 300, true); });
    const auto lost = purchased(0, 300);
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.tracks, 0u);
    EXPECT_EQ(lost.albumsTotal, 0);
    EXPECT_EQ(lastLogLine(), "Qobuz getTracksPurchased error: the tracks object has no total");
    for (const auto& [status, body, line] : std::vector<std::tuple<int, std::string, std::string>>{
             {200, R"({"albums":{"total":3}})", "Qobuz getTracksPurchased error: the reply has no tracks object"},
             {200, "[]", "Qobuz getTracksPurchased error no json"},
             {401, R"({"tracks":{"total":1,"items":[]}})", "Qobuz getTracksPurchased error: 401"}}) {
        // The last of these has a body that could be read, but the status of 401 decides.
        stub.answer(kPurchasesPath, status, body);
        EXPECT_FALSE(purchased(0, 100).ok) << body;
        EXPECT_EQ(lastLogLine(), line) << body;
    }
}

// What the browse page offers: fixed sections for two of the categories, tags from the service for
// the third, and the tree that puts them together.
TEST_F(QobuzClientTest, TheBrowseSectionsTagsAndTree)
{
    const auto sections = [&](std::int32_t category, bool& answeredAtOnce) {
        answeredAtOnce = false;
        auto promise = std::make_shared<std::promise<std::pair<bool, std::vector<Streaming::SelectionItem>>>>();
        auto future = promise->get_future();
        // Read on the reply's thread when the answer comes later.
        auto inCall = std::make_shared<std::atomic<bool>>(true);
        // Notes whether the answer came while the call was still running. The flag is shared with
        // the callback, because a later answer arrives after this function has moved on.
        client->getHomeSections(category, [&answeredAtOnce, inCall, promise](bool ok,
                                                                            std::vector<Streaming::SelectionItem> items) {
            answeredAtOnce = *inCall;
            promise->set_value({ok, std::move(items)});
        });
        *inCall = false;
        return awaitValue(future);
    };
    const auto ids = [](const std::vector<Streaming::SelectionItem>& items) {
        // Writes each item as id, name and kinds, and adds a remark when it is not a final filter,
        // so any deviation shows in the text.
        std::vector<std::string> found;
        for (const auto& item : items)
            found.push_back(item.id + "=" + item.name + "/" + std::to_string(item.contentKinds) +
                            (item.type == Streaming::SelectionItemType::finalFilter ? "" : " not final"));
        return found;
    };
    bool atOnce = false;
    const auto news = sections(0, atOnce);
    EXPECT_TRUE(news.first && atOnce);
    const auto text = [](const char* key) { return Util::localizedString(key); };
    // The section with the dynamic tracklists leads to playlists and has the kinds value 8, like
    // the tags below; the other four lead to albums and have 2.
    EXPECT_EQ(ids(news.second),
              (std::vector<std::string>{"new-releases-full=" + text("QobuzNewGrandSelection") + "/2",
                                        "dynamic_trackslists=" + text("QobuzNewForYou") + "/8",
                                        "recent-releases=" + text("QobuzNewStillTrending") + "/2",
                                        "press-awards=" + text("QobuzNewPressAwards") + "/2",
                                        "most-streamed=" + text("QobuzNewTopAlbums") + "/2"}));
    const auto taste = sections(2, atOnce);
    EXPECT_TRUE(taste.first && atOnce);
    EXPECT_EQ(ids(taste.second), (std::vector<std::string>{"qobuzissims=" + text("QobuzRecoQobuzissims") + "/2",
                                                            "ideal-discography=" + text("QobuzRecoIdeal") + "/2"}));
    // Numbers outside the three categories fail, but they too answer at once and send nothing.
    for (const int other : {3, -1}) {
        const auto none = sections(other, atOnce);
        EXPECT_TRUE(!none.first && none.second.empty() && atOnce) << other;
    }
    EXPECT_TRUE(stub.requests(kTagsPath).empty());

    // Tags in the user's language ("fr" for this account), no other language standing in.
    signInToAccount();
    // The names are JSON inside a JSON text, by language. A tag is dropped when it has no French
    // name, when its inner text is broken or no object, or when its slug is not text. Three of the
    // eight entries are left, in the order of the service.
    stub.answer(kTagsPath, 200,
                R"({"tags":[{"slug":"jazz","name_json":"{\"en\":\"Jazz\",\"fr\":\"Jazz (fr)\"}"},)"
                R"({"slug":"klassik","name_json":"{\"de\":\"Klassik\"}"},)"
                R"({"slug":"broken","name_json":"{\"fr\":"},{"slug":12,"name_json":"{\"fr\":\"N\"}"},)"
                R"({"slug":"deep","name_json":"[[[[\"fr\"]]]]"},7,)"
                R"({"slug":"rock","name_json":"{\"fr\":\"Rock\"}"},{"slug":"pop","name_json":"{\"fr\":\"Pop\"}"}]})");
    const auto tags = sections(1, atOnce);
    EXPECT_TRUE(tags.first);
    EXPECT_FALSE(atOnce);
    EXPECT_EQ(ids(tags.second), (std::vector<std::string>{"jazz=Jazz (fr)/8", "rock=Rock/8", "pop=Pop/8"}));

    const auto tree = [&] {
        auto promise = std::make_shared<std::promise<std::vector<Streaming::BrowseCategory>>>();
        auto future = promise->get_future();
        // The answer is a success in both uses below, also when the tags could not be had, so the
        // check can stand in the callback.
        client->getBrowseCategories([promise](bool ok, std::vector<Streaming::BrowseCategory> nodes) {
            EXPECT_TRUE(ok);
            promise->set_value(std::move(nodes));
        });
        return awaitValue(future);
    };
    const auto nodes = tree();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].title, text("QobuzNewReleases"));
    EXPECT_EQ(nodes[0].children.size(), 5u);
    EXPECT_EQ(nodes[1].title, text("QobuzPlaylists"));
    ASSERT_EQ(nodes[1].children.size(), 3u);
    // The tree holds its requests through a pointer to a general type. The cast shows that it is a
    // Qobuz request, and it gives null for anything else.
    const auto* request = dynamic_cast<const Streaming::QobuzBrowseRequest*>(nodes[1].children[1].request.get());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, Streaming::QobuzBrowseRequest::PlaylistTag);
    EXPECT_EQ(request->key, "rock");
    EXPECT_EQ(nodes[1].children[1].title, "Rock");
    EXPECT_EQ(nodes[2].title, text("QobuzTaste"));
    const auto* tasteRequest = dynamic_cast<const Streaming::QobuzBrowseRequest*>(nodes[2].children[0].request.get());
    ASSERT_TRUE(tasteRequest);
    EXPECT_EQ(tasteRequest->kind, Streaming::QobuzBrowseRequest::Taste);
    EXPECT_EQ(nodes[3].kind, Streaming::BrowseCategoryKind::Favorites);
    // The kinds are bits: 7 stands for three of them under the favourites, 3 for two under the
    // purchases, the same value purchaseKinds() gives.
    EXPECT_EQ(nodes[3].contentKinds, std::optional<std::uint32_t>(7));
    EXPECT_EQ(nodes[4].kind, Streaming::BrowseCategoryKind::Purchases);
    EXPECT_EQ(nodes[4].contentKinds, std::optional<std::uint32_t>(3));

    // Tags that cannot be had leave their node out, and say why.
    struct Refusal {
        int status;
        std::string body;
        std::string line;
    };
    for (const auto& r : std::vector<Refusal>{
             {200, "<html>", "Qobuz getPlaylistsFeaturedTags error no json"},
             {200, R"({"tags":{}})", "Qobuz getPlaylistsFeaturedTags error no json"},
             {401, R"({"tags":[{"slug":"jazz","name_json":"{\"fr\":\"J\"}"}]})", "Qobuz getPlaylistsFeaturedTags error: 401"}}) {
        SCOPED_TRACE(r.body);
        stub.answer(kTagsPath, r.status, r.body);
        // Asked for directly, the tags fail with an empty list, while the tree goes on without
        // them.
        const auto refused = sections(1, atOnce);
        EXPECT_FALSE(refused.first);
        EXPECT_TRUE(refused.second.empty());
        EXPECT_EQ(lastLogLine(), r.line);
        const auto four = tree();
        // Four nodes in place of five: the one for playlists is missing, so the next moves up to
        // its place.
        ASSERT_EQ(four.size(), 4u);
        EXPECT_EQ(four[1].title, text("QobuzTaste"));
    }
}

// The genres are listed behind a tile that stands for all of them and states their number.
TEST_F(QobuzClientTest, GenresAfterTheirAllGenresTile)
{
    signInToAccount();
    const auto genres = [&](const std::optional<std::string>& parent, std::int32_t kinds) {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::vector<Streaming::SelectionItem>>>>();
        auto future = promise->get_future();
        client->getGenres(parent, kinds, [promise](bool ok, std::vector<Streaming::SelectionItem> items) {
            promise->set_value({ok, std::move(items)});
        });
        return awaitValue(future);
    };
    // Three usable genres in six entries: an id as text, a missing name and a plain text are left
    // out, while a negative id is accepted.
    stub.answer(kGenresPath, 200,
                R"({"genres":{"items":[{"id":112,"name":"Jazz"},{"id":"80","name":"Rock"},{"id":6,"name":"Blues"},)"
                R"({"id":-3,"name":"Odd"},{"id":9},"x"]}})");
    const auto [ok, tiles] = genres(std::nullopt, 2);
    EXPECT_TRUE(ok);
    std::vector<std::string> found;
    for (const auto& tile : tiles) found.push_back(tile.id + "=" + tile.name + "/" + std::to_string(tile.contentKinds));
    // The number is that of the usable genres, 3, and not of the entries in the reply.
    const std::string all = Util::fillPlaceholders(Util::localizedString("FilterCriteriaAllGenres"), {"3"});
    EXPECT_EQ(all, "All (3 Genres)");
    // The first tile has an empty id, which sets no limit to a genre. The kinds value passed in is
    // handed on to each tile.
    EXPECT_EQ(found, (std::vector<std::string>{"=" + all + "/2", "112=Jazz/2", "6=Blues/2", "-3=Odd/2"}));
    EXPECT_EQ(stub.requests(kGenresPath).back().target, kGenresPath);

    stub.answer(kGenresPath, 200, R"({"genres":{"items":[]}})");
    // An empty list still gives the tile for all genres, now with a 0, so the user is not left
    // with an empty page. The parent's id is encoded in the query.
    const auto [emptyOk, lone] = genres(std::string("1 2&x"), 8);
    EXPECT_TRUE(emptyOk);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].name, "All (0 Genres)");
    EXPECT_EQ(lone[0].contentKinds, 8);
    EXPECT_EQ(stub.requests(kGenresPath).back().target, kGenresPath + "?parent_id=1%202%26x");

    // A status of 403 fails the call although its body is in order. On failure there is no tile at
    // all, not even the first.
    for (const auto& [status, body, line] : std::vector<std::tuple<int, std::string, std::string>>{
             {200, R"({"albums":{}})", "Qobuz getGenres error no json"},
             {200, R"({"genres":{"items":{}}})", "Qobuz getGenres error no json"},
             {200, "[]", "Qobuz getGenres error no json"},
             {403, R"({"genres":{"items":[]}})", "Qobuz getGenres error: 403"}}) {
        stub.answer(kGenresPath, status, body);
        const auto [failed, none] = genres(std::nullopt, 2);
        EXPECT_FALSE(failed) << body;
        EXPECT_TRUE(none.empty()) << body;
        EXPECT_EQ(lastLogLine(), line) << body;
    }
}

}  // namespace TestFile_streaming_qobuz_QobuzClientTest
