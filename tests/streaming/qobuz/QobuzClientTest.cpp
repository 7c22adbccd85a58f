// The Qobuz client's session against a TLS loopback server playing both the web API and the
// account service: the token gate with a hand-set clock, the three sign-ins, sign-out, and
// the stored credentials as a real Secret Service holds them.

#include "streaming/qobuz/QobuzClient.h"

#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LibraryPreferences.h"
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

namespace TestFile_streaming_qobuz_QobuzClientTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::QobuzClient;
using Streaming::Service;

namespace {

constexpr std::int64_t kMay17th2031 = 1936742400;  // 2031-05-17 00:00:00 UTC

// A gate a route waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_open; });
    }
    // Waits until `count` requests stand at the gate.
    void awaitWaiting(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_waiting >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// The web API and the account service on one TLS loopback server; each path answers with
// its route, a 404 when it has none.
class QobuzStub {
public:
    using Route = std::function<LoopbackReply(const LoopbackRequest&)>;

    QobuzStub()
        : m_server(
              [this](const LoopbackRequest& request) {
                  Route route;
                  {
                      std::lock_guard lock(m_mutex);
                      const auto found = m_routes.find(request.target.substr(0, request.target.find('?')));
                      if (found != m_routes.end()) route = found->second;
                  }
                  return route ? route(request) : LoopbackReply::make(404, "{}");
              },
              m_certificate.tls())
    {
    }

    void route(const std::string& path, Route route)
    {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    void answer(const std::string& path, int status, std::string body)
    {
        route(path, [status, body](const LoopbackRequest&) { return LoopbackReply::make(status, body); });
    }

    Streaming::QobuzEndpoints endpoints() const
    {
        Streaming::QobuzEndpoints e;
        e.apiBase = m_server.url("/api.json/0.2");
        e.appId = "app123456";
        e.accountBase = m_server.url("");
        e.accessTokenUrl = m_server.url("/auth/token");
        e.loginAddressUrl = m_server.url("/auth/address");
        e.codeExchangeUrl = m_server.url("/auth/code?code=");
        e.revocationUrl = m_server.url("/auth/revoke");
        e.redirectScheme = "org.example.forge";
        return e;
    }
    // The requests whose target starts with `path`, in the order they arrived.
    std::vector<LoopbackRequest> requests(const std::string& path) const
    {
        std::vector<LoopbackRequest> found;
        for (auto& request : m_server.requests())
            if (request.target.compare(0, path.size(), path) == 0) found.push_back(request);
        return found;
    }
    std::string url(const std::string& path) const { return m_server.url(path); }

private:
    TrustedCertificate m_certificate;
    std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    LoopbackHttpServer m_server;
};

const std::string kUserInfoPath = "/api/auth/qobuz/userInfo";
const std::string kLoginPath = "/api.json/0.2/user/login";
const std::string kProbePath = "/api.json/0.2/probe";

std::string userInfo(const std::string& token, const std::string& date)
{
    return R"({"accessToken":")" + token + R"(","tokenExpirationDate":")" + date +
           R"(","userId":77,"languageCode":"fr","credentialId":"555","subscriptionName":"Studio"})";
}

struct SignInResult {
    bool ok = false;
    std::string message;
};

class QobuzClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = makeNewLibrary(folder.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secretStore());
        client = makeClient();
    }
    void TearDown() override
    {
        client.reset();
        preferences.reset();
        database.reset();
    }
    virtual std::shared_ptr<Platform::SecretStore> secretStore()
    {
        return std::make_shared<Platform::OwnerOnlySecretFile>(folder.file("secrets.json"));
    }

    std::shared_ptr<QobuzClient> makeClient(std::optional<Streaming::QobuzEndpoints> endpoints = std::nullopt)
    {
        QobuzClient::Setup setup;
        setup.endpoints = endpoints ? *endpoints : stub.endpoints();
        setup.preferences = preferences;
        setup.clock = [this] { return now.load(); };
        setup.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        setup.sheet = [this](const std::string& title, const std::string& address, const std::string& redirect,
                             std::function<void(bool, const std::string&)> done) {
            sheetCalls.push_back(title + " | " + address + " | " + redirect);
            done(sheetOk, sheetAnswer);
        };
        auto made = std::make_shared<QobuzClient>(std::move(setup));
        made->weakSelf = made;
        Net::HttpClient::Options options;
        options.httpsOnly = true;
        made->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
        return made;
    }

    SignInResult signIn(const std::string& user, const std::string& password)
    {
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
        if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "no callback";
            return T{};
        }
        return future.get();
    }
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
        stub.answer(kUserInfoPath, 200, userInfo("OLD", "2031-05-17 13:45:00"));
        const auto result = signIn("listener", "");
        ASSERT_TRUE(result.ok) << result.message;
    }
    // One GET of the probe path through the client's HTTP client with the token the gate gave.
    Outcome probe(const std::string& token)
    {
        auto [completion, future] = collectOutcome();
        client->httpClientSnapshot()->sendGet(stub.url(kProbePath), token, std::move(completion));
        return waitFor(future);
    }
    std::vector<std::string> logLines()
    {
        std::lock_guard lock(logMutex);
        return log;
    }
    bool logged(const std::string& line)
    {
        const auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void storeCredentials()
    {
        preferences->setStreamingUsername(Service::Qobuz, "listener@example.org");
        preferences->setStreamingPassword(Service::Qobuz, "pw-1");
    }

    TempDir folder;
    QobuzStub stub;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::atomic<std::int64_t> now{kMay17th2031 - 86400};
    std::mutex logMutex;
    std::vector<std::string> log;
    std::vector<std::string> sheetCalls;
    bool sheetOk = true;
    std::string sheetAnswer;
    std::shared_ptr<QobuzClient> client;
};

// What a step given to the gate saw.
struct StepLog {
    std::mutex mutex;
    std::vector<std::string> seen;  // "<index>:<token>" or "<index>:failed"
    std::condition_variable changed;
    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(entry));
        changed.notify_all();
    }
    std::vector<std::string> awaitCount(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(120), [&] { return seen.size() >= count; });
        return seen;
    }
};

void gate(QobuzClient& client, StepLog& steps, int index)
{
    client.ensureAccessToken([&steps, index](const std::string& token) { steps.add(std::to_string(index) + ":" + token); },
                             [&steps, index] { steps.add(std::to_string(index) + ":failed"); });
}

}  // namespace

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
        {"no account host", [](auto& e) { e.accountBase.clear(); }, "the account service host"},
        {"plain http token address", [](auto& e) { e.accessTokenUrl = "http://x/t"; }, "QobuzAccessTokenUrl"},
        {"no sign-in address", [](auto& e) { e.loginAddressUrl.clear(); }, "QobuzLoginAddressUrl"},
        {"no code exchange", [](auto& e) { e.codeExchangeUrl.clear(); }, "QobuzCodeExchangeUrl"},
        {"no revocation", [](auto& e) { e.revocationUrl.clear(); }, "QobuzRevocationUrl"},
        {"no app id", [](auto& e) { e.appId.clear(); }, "QobuzAppId"},
        {"no redirect scheme", [](auto& e) { e.redirectScheme.clear(); }, "QobuzRedirectScheme"},
        {"redirect scheme with a slash", [](auto& e) { e.redirectScheme = "a/b"; }, "QobuzRedirectScheme"},
    };
    for (const auto& c : cases) {
        auto endpoints = complete;
        c.change(endpoints);
        EXPECT_EQ(endpoints.missingSetting(), c.missing) << c.what;
    }
}

TEST_F(QobuzClientTest, StaysSignedOutWithAClearMessageWhileASettingIsMissing)
{
    auto endpoints = stub.endpoints();
    endpoints.appId.clear();
    client = makeClient(endpoints);
    const auto password = signIn("listener", "pw");
    EXPECT_FALSE(password.ok);
    EXPECT_EQ(password.message, "Qobuz is not set up: the setting QobuzAppId is missing or not an https address");
    EXPECT_FALSE(signIn("listener", "").ok);
    EXPECT_FALSE(signIn("", "").ok);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(stub.requests("/").empty());
    // The app id never reaches the log, nor does any address.
    EXPECT_TRUE(logLines().empty());
}

TEST_F(QobuzClientTest, TenRequestsOnAStaleTokenShareOneTokenRequestAndRunInArrivalOrder)
{
    signInToAccount();
    ASSERT_EQ(client->session().accessTokenExpiry, kMay17th2031);
    ASSERT_EQ(client->session().accessToken, "OLD");

    // Exactly 300 s left: the token is used at once.
    now = kMay17th2031 - 300;
    StepLog steps;
    gate(*client, steps, 0);
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:OLD"});
    EXPECT_TRUE(stub.requests("/auth/token").empty());

    // 299 s left: ten requests wait behind one token request.
    Gate tokenGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"NEW","expirationDate":"2031-06-01 10:00:00"})");
    });
    now = kMay17th2031 - 299;
    StepLog waiting;
    for (int i = 0; i < 10; ++i) gate(*client, waiting, i);
    tokenGate.awaitWaiting(1);
    tokenGate.open();
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(std::to_string(i) + ":NEW");
    EXPECT_EQ(waiting.awaitCount(10), expected);
    EXPECT_EQ(stub.requests("/auth/token").size(), 1u);
    EXPECT_EQ(client->session().accessTokenExpiry, 1938074400);  // 2031-06-01 10:00:00 UTC

    // The new token goes out as Bearer, beside no user token.
    const auto reply = probe("NEW");
    EXPECT_TRUE(reply.ok);
    const auto sent = stub.requests(kProbePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer NEW");
    EXPECT_EQ(sent[0].headers.count("x-user-auth-token"), 0u);
}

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
        client = makeClient();
        signInToAccount();
        stub.answer("/auth/token", 200, c.body);
        const auto before = stub.requests("/auth/token").size();
        now = kMay17th2031;
        StepLog steps;
        gate(*client, steps, 0);
        gate(*client, steps, 1);
        const auto seen = steps.awaitCount(2);
        if (c.token.empty()) {
            EXPECT_EQ(seen, (std::vector<std::string>{"0:failed", "1:failed"})) << c.what;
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
    std::int64_t t = kMay17th2031;
    std::size_t tokenRequests = stub.requests("/auth/token").size();
    for (const std::int64_t wait : {1, 2, 4, 8, 16, 32, 60, 60}) {
        now = t;
        StepLog steps;
        gate(*client, steps, 0);
        EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:failed"});
        EXPECT_EQ(stub.requests("/auth/token").size(), ++tokenRequests);
        // Within the pause the step fails at once and nothing is sent.
        now = t + wait - 1;
        StepLog refused;
        gate(*client, refused, 1);
        EXPECT_EQ(refused.awaitCount(1), std::vector<std::string>{"1:failed"}) << wait;
        EXPECT_EQ(stub.requests("/auth/token").size(), tokenRequests) << wait;
        t += wait;
    }
}

TEST_F(QobuzClientTest, PasswordSignInSendsTheExactQueryAndTheSessionHeaders)
{
    stub.answer(kLoginPath, 200,
                R"({"user_auth_token":"UAT-1","user":{"id":1234,"language_code":"de","credential":{"id":99,)"
                R"("parameters":{"label":"Sublime","lossy_streaming":true,"lossless_streaming":true}}}})");
    const auto result = signIn("a b&c@example.org", "p=w&1");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");

    const auto logins = stub.requests(kLoginPath);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].target, "/api.json/0.2/user/login?username=a%20b%26c%40example.org&password=p%3Dw%261"
                                "&device_manufacturer_id=" +
                                    Util::percentEncode(Util::platformUuid()));
    EXPECT_EQ(logins[0].headers.at("x-app-id"), "app123456");
    EXPECT_EQ(logins[0].headers.count("x-user-auth-token"), 0u);
    EXPECT_EQ(logins[0].headers.count("authorization"), 0u);

    const auto s = client->session();
    EXPECT_EQ(s.userAuthToken, "UAT-1");
    EXPECT_EQ(s.userId, "1234");
    EXPECT_EQ(s.credentialId, "99");
    EXPECT_EQ(s.languageCode, "de");
    EXPECT_EQ(s.accessToken, "");
    EXPECT_EQ(s.accessTokenExpiry, QobuzClient::kNoExpiry);
    EXPECT_EQ(client->subscriptionName(), "Sublime");
    EXPECT_TRUE(client->isLoggedIn());

    // A password session never asks for a token, even years later.
    now = kMay17th2031 + 10 * 365 * 86400;
    StepLog steps;
    gate(*client, steps, 0);
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:"});
    EXPECT_TRUE(stub.requests("/auth/token").empty());
    probe("");
    const auto sent = stub.requests(kProbePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("x-app-id"), "app123456");
    EXPECT_EQ(sent[0].headers.at("x-user-auth-token"), "UAT-1");
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);
}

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
        client = makeClient();
        stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"credential":{"parameters":)" + c.parameters + "}}}");
        ASSERT_TRUE(signIn("u", "p").ok) << c.parameters;
        EXPECT_EQ(client->session().maxFormatId, c.maxFormatId) << c.parameters;
        EXPECT_EQ(client->session().rightsMask, c.rightsMask) << c.parameters;
    }
}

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
        EXPECT_EQ(s.maxFormatId, 27) << c.what;
        EXPECT_EQ(s.rightsMask, 31) << c.what;
        EXPECT_EQ(client->subscriptionName(), "Studio") << c.what;
        const auto before = stub.requests(kProbePath).size();
        now = kMay17th2031 - 86400;
        probe(s.accessToken);
        const auto sent = stub.requests(kProbePath);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().headers.count("x-app-id"), c.appIdSet ? 1u : 0u) << c.what;
        EXPECT_EQ(sent.back().headers.at("authorization"), "Bearer A") << c.what;
    }
    EXPECT_EQ(stub.requests(kUserInfoPath).back().headers.count("authorization"), 0u);
}

TEST_F(QobuzClientTest, ASecondSignInIsRefusedDuringASignInAndDuringASession)
{
    Gate replyGate;
    stub.route(kLoginPath, [&](const LoopbackRequest&) {
        replyGate.pass();
        return LoopbackReply::make(200, R"({"user_auth_token":"U"})");
    });
    auto promise = std::make_shared<std::promise<SignInResult>>();
    auto future = promise->get_future();
    client->login("u", "p", [promise](bool ok, const std::string& m) { promise->set_value({ok, m}); });
    replyGate.awaitWaiting(1);
    const auto during = signIn("v", "q");
    EXPECT_FALSE(during.ok);
    EXPECT_EQ(during.message, "Already logged in");
    const auto address = std::make_shared<std::promise<std::string>>();
    auto addressFuture = address->get_future();
    client->requestOAuthLoginUrl([address](bool ok, const std::string& text, const std::string& redirect) {
        address->set_value(std::to_string(ok) + "|" + text + "|" + redirect);
    });
    EXPECT_EQ(wait(addressFuture), "0|Already logged in|");
    replyGate.open();
    EXPECT_TRUE(wait(future).ok);
    const auto over = signIn("", "");
    EXPECT_EQ(over.message, "Already logged in");
    EXPECT_EQ(signIn("v", "").message, "Already logged in");
    EXPECT_EQ(stub.requests(kLoginPath).size(), 1u);
    EXPECT_TRUE(stub.requests(kUserInfoPath).empty());
    EXPECT_EQ(client->session().userAuthToken, "U");
}

TEST_F(QobuzClientTest, SignOutEndsTheSessionAndItsHeadersAndWhatTheAccountOwned)
{
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U","user":{"id":1,"credential":{"id":2}}})");
    ASSERT_TRUE(signIn("u", "p").ok);
    {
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
    EXPECT_TRUE(s.purchasedTrackIds.empty());
    EXPECT_EQ(client->subscriptionName(), "");
    {
        std::lock_guard lock(client->favoritesMutex);
        EXPECT_TRUE(client->favoriteAlbumIds.empty());
        EXPECT_TRUE(client->favoriteTrackIds.empty());
        EXPECT_TRUE(client->favoriteArtistIds.empty());
    }
    probe("");
    const auto sent = stub.requests(kProbePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.count("x-app-id"), 0u);
    EXPECT_EQ(sent[0].headers.count("x-user-auth-token"), 0u);

    // Signed out: logout never calls back.
    bool called = false;
    client->logout(true, [&](bool) { called = true; });
    EXPECT_FALSE(called);

    // An account session revokes its token; a refused revocation still ends the session.
    signInToAccount();
    stub.answer("/auth/revoke", 500, "no");
    EXPECT_FALSE(signOut(true));
    EXPECT_EQ(stub.requests("/auth/revoke").size(), 1u);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_TRUE(logged("Qobuz Link: Logout connection error: 500"));
    signInToAccount();
    stub.answer("/auth/revoke", 204, "");
    EXPECT_TRUE(signOut(true));
}

TEST_F(QobuzClientTest, RepliesOfAnEndedSessionSignNobodyInAndWaitingStepsEnd)
{
    // A token reply that lands after the sign-out.
    signInToAccount();
    Gate tokenGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"LATE","expirationDate":"2031-06-01 10:00:00"})");
    });
    now = kMay17th2031;
    StepLog steps;
    gate(*client, steps, 0);
    tokenGate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    EXPECT_EQ(steps.awaitCount(1), std::vector<std::string>{"0:failed"});
    tokenGate.open();
    // A request after the late reply runs on the client's completion queue behind it.
    probe("");
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->session().accessToken, "");

    // A password reply that lands after the sign-out that ended its sign-in.
    Gate replyGate;
    stub.route(kLoginPath, [&](const LoopbackRequest&) {
        replyGate.pass();
        return LoopbackReply::make(200, R"({"user_auth_token":"U"})");
    });
    auto promise = std::make_shared<std::promise<SignInResult>>();
    auto future = promise->get_future();
    client->login("u", "p", [promise](bool ok, const std::string& m) { promise->set_value({ok, m}); });
    replyGate.awaitWaiting(1);
    EXPECT_TRUE(signOut(false));
    replyGate.open();
    const auto late = wait(future);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.message, "Qobuz login error");
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_FALSE(client->loginInProgress);
}

TEST_F(QobuzClientTest, ASignInReplyEndsTheStepsThatWaitedForAToken)
{
    Gate tokenGate;
    stub.route("/auth/token", [&](const LoopbackRequest&) {
        tokenGate.pass();
        return LoopbackReply::make(200, R"({"accessToken":"T","expirationDate":"2031-06-01 10:00:00"})");
    });
    StepLog steps;
    gate(*client, steps, 0);
    gate(*client, steps, 1);
    tokenGate.awaitWaiting(1);
    stub.answer(kLoginPath, 200, R"({"user_auth_token":"U"})");
    ASSERT_TRUE(signIn("u", "p").ok);
    EXPECT_EQ(steps.awaitCount(2), (std::vector<std::string>{"0:failed", "1:failed"}));
    tokenGate.open();
    probe("");
    // The token asked for before the sign-in does not turn the password session into another.
    EXPECT_EQ(client->session().accessToken, "");
    EXPECT_EQ(client->session().userAuthToken, "U");
}

TEST_F(QobuzClientTest, AClientDestroyedInFlightNeverCallsBack)
{
    Gate replyGate;
    stub.route(kLoginPath, [&](const LoopbackRequest&) {
        replyGate.pass();
        return LoopbackReply::make(200, R"({"user_auth_token":"U"})");
    });
    std::atomic<bool> called{false};
    client->login("u", "p", [&](bool, const std::string&) { called = true; });
    replyGate.awaitWaiting(1);
    const auto http = client->httpClientSnapshot();
    client.reset();
    replyGate.open();
    // Completions of one HTTP client run in order: once this one ran, the reply had its turn.
    auto [completion, future] = collectOutcome();
    http->get(stub.url(kProbePath), std::move(completion));
    waitFor(future);
    EXPECT_FALSE(called);
}

TEST_F(QobuzClientTest, WebSignInThroughTheSheet)
{
    stub.answer("/auth/address", 200, "https://signin.example.org/page?x=1");
    stub.answer("/auth/code", 200, R"({"userName":"web-listener"})");
    stub.answer(kUserInfoPath, 200, userInfo("W", "2031-05-17"));
    sheetAnswer = "org.example.forge://auth/qobuz?state=s&code=a%2Bb%20c";
    const auto result = signIn("", "");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(sheetCalls.size(), 1u);
    EXPECT_EQ(sheetCalls[0],
              "Sign in to Qobuz | https://signin.example.org/page?x=1 | org.example.forge://auth/qobuz");
    const auto codes = stub.requests("/auth/code");
    ASSERT_EQ(codes.size(), 1u);
    // The code is decoded from the redirect and encoded again, whatever it holds.
    EXPECT_EQ(codes[0].target, "/auth/code?code=a%2Bb%20c");
    EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), "web-listener");
    EXPECT_EQ(client->session().accessToken, "W");
}

TEST_F(QobuzClientTest, TheRedirectQueryEdges)
{
    struct Case {
        const char* query;
        bool exchanged;
        const char* message;  // of a refusal
        const char* code;     // the code sent when exchanged
    };
    const std::vector<Case> cases = {
        {"?error=access_denied", false, "StreamingQobuzAccessDenied", ""},
        {"code=&state=x", false, "Error getting login credentials", ""},
        {"state=x&code=abc", true, "", "abc"},
        {"code=abc&error=denied", false, "denied", ""},
        {"code=one&code=two", true, "", "two"},
        {"nothing", false, "Error getting login credentials", ""},
        {"code=a#frag", true, "", "a"},
    };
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
            EXPECT_EQ(codes.size(), before) << c.query;
            EXPECT_EQ(result.message, c.message) << c.query;
        }
    }
}

// The failures of the sign-in replies, with the stored credentials as secret-tool finds them.
TEST_F(QobuzClientTest, TheSignInFailureTableInAPrivateSecretService)
{
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    EXPECT_EQ(runUnderPrivateSecretService("QobuzSignInSecrets.*", &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

namespace {

class QobuzSignInSecrets : public QobuzClientTest {
protected:
    void SetUp() override
    {
        if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
        Util::resetApplicationSupportFolderForTesting();
        QobuzClientTest::SetUp();
    }
    std::shared_ptr<Platform::SecretStore> secretStore() override
    {
        return Data::openCredentialStore(Util::applicationSupportFolder());
    }
    static std::string storedPassword()
    {
        std::string seen;
        runCommand(std::string("secret-tool lookup application ") + Data::kCredentialApplicationId + " account qobuz",
                   &seen);
        return seen;
    }
};

}  // namespace

TEST_F(QobuzSignInSecrets, EachFailureItsTextItsLineAndTheCredentials)
{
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
    const std::string longBody = std::string(300, 'x') + "\x01\x7f" + "tail";
    const std::vector<Case> cases = {
        {"password: transfer cut short", kLoginPath,
         [truncated](const LoopbackRequest&) { return LoopbackReply{truncated, "{", std::nullopt}; }, true, "",
         "Qobuz Link: Login connection error: ", false},
        {"password: a server failure keeps the account", kLoginPath, reply(503, "<html>busy</html>"), true,
         "Qobuz login: server error 503", "Qobuz login server error: 503", false},
        {"password: not an object", kLoginPath, reply(200, "[1]"), true, "Qobuz login: server error 200",
         "Qobuz login server error: 200", true},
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
            std::lock_guard lock(logMutex);
            log.clear();
        }
        storeCredentials();
        ASSERT_EQ(storedPassword(), "pw-1") << c.what;
        stub.route(c.path, c.route);
        const auto result = signIn("listener@example.org", c.password ? "pw-1" : "");
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        if (c.line.size() > 2 && c.line.compare(c.line.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(lines[0].compare(0, c.line.size(), c.line), 0) << c.what << ": " << lines[0];
        else
            EXPECT_EQ(lines[0], c.line) << c.what;
        EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << c.what;
        EXPECT_EQ(storedPassword(), c.forgotten ? "" : "pw-1") << c.what;
        EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), c.forgotten ? "" : "listener@example.org")
            << c.what;
        EXPECT_FALSE(client->isLoggedIn()) << c.what;
        EXPECT_FALSE(client->loginInProgress) << c.what;
    }
}

}  // namespace TestFile_streaming_qobuz_QobuzClientTest
