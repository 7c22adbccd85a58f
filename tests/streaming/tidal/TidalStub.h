// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TIDAL client's two peers on TLS loopback servers, one playing the TIDAL API and one
// the account service with its TIDAL proxy, and a fixture that signs a client in to them.

#include "streaming/tidal/TidalClient.h"

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace Corvelane::Testing::Tidal {

using Streaming::Service;
using Streaming::TidalClient;


// Lets a test drive the asynchronous TIDAL client as straight-line code. SetUp makes a library,
// gives the account server its replies and builds a client whose endpoints are the two servers;
// the API server starts without routes and so answers 404. Helpers such as signIn start a client
// call, whose callback fulfils a promise, and block in awaitValue for it. Clock, log and sheet are
// lambdas over the fixture's own fields, so a test steers the client by setting those fields, or
// by routing a path again, before the call that is to meet the change.
constexpr std::int64_t kJan2nd2030 = 1893553445;  // 2030-01-02 03:04:05 UTC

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
        // Arrivals are counted and the count never goes down, so awaitWaiting(2) returns once two
        // routes have come, gone through or not. The notify wakes awaitWaiting, which shares this
        // condition variable with the waiting routes.
        ++m_waiting;
        m_changed.notify_all();
        // After 120 seconds the route goes on though the gate is shut, so a test that fails before
        // open() does not hang.
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return m_open; });
    }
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

// One TLS loopback server whose paths answer with their routes, a 404 when they have none.
class Stub {
public:
    using Route = std::function<LoopbackReply(const LoopbackRequest&)>;

    explicit Stub(const TrustedCertificate& certificate)
        : m_server(
              [this](const LoopbackRequest& request) {
                  Route route;
                  {
                      // The route is copied under the lock and run outside it. One that waits at a
                      // Gate would otherwise keep m_mutex, and both route() and requests for other
                      // paths would stall.
                      std::lock_guard lock(m_mutex);
                      // "/a?b=1" is looked up as "/a"; without a '?', find gives npos and substr
                      // keeps the whole target.
                      const auto found = m_routes.find(request.target.substr(0, request.target.find('?')));
                      if (found != m_routes.end()) route = found->second;
                  }
                  return route ? route(request) : LoopbackReply::make(404, "{}");
              },
              certificate.tls())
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
    // The path is matched as a prefix of the target with its query, so a longer path that starts
    // the same way counts too, and the empty default matches each request.
    std::vector<LoopbackRequest> requests(const std::string& path = "") const
    {
        std::vector<LoopbackRequest> found;
        for (auto& request : m_server.requests())
            if (request.target.compare(0, path.size(), path) == 0) found.push_back(request);
        return found;
    }
    std::string url(const std::string& path) const { return m_server.url(path); }
    std::size_t connectionsAccepted() const { return m_server.connectionsAccepted(); }
    bool waitForConnectionsEnded(std::size_t count) const
    {
        return m_server.waitForConnectionsEnded(count, std::chrono::seconds(60));
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Route> m_routes;
    // Declared last: it is built after the mutex and the map its handler uses, and destroyed
    // before them.
    LoopbackHttpServer m_server;
};

template <typename T>
T awaitValue(std::future<T>& future)
{
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        // ADD_FAILURE marks the test failed but lets it run on with a value-initialised T: a
        // SignInResult then has ok false and an empty message.
        ADD_FAILURE() << "no callback";
        return T{};
    }
    return future.get();
}

struct SignInResult {
    bool ok = false;
    std::string message;
};

struct StreamResult {
    bool ok = false;
    std::string location;
    std::int32_t mqa = -1;
    std::int32_t refused = 0;  // the status the service refused the address with
};

inline const std::string kLoginUri = "/api/auth/tidalhires/loginuri";
inline const std::string kAuth = "/api/auth/tidalhires/auth";
inline const std::string kToken = "/api/auth/tidalhires/accesstoken";
inline const std::string kSessions = "/api/tidalhires/sessions";
// The 123 is the userId in SetUp's session reply.
inline const std::string kSubscription = "/api/tidalhires/users/123/subscription";
inline const std::string kLogout = "/api/tidalhires/logout";
inline const std::string kSecretSession = "sess-5e55-10n";
inline const std::string kSecretToken = "tok-7ok3n";

// Both values go into the JSON unescaped, so neither may hold a quote or a backslash.
inline std::string tokenReply(const std::string& token, const std::string& date)
{
    return R"({"accessToken":")" + token + R"(","expirationDate":")" + date + R"("})";
}

class TidalFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before use: the first files are library1.sqlite and secrets1.json. A second
        // SetUp in the same test would get number 2 and so a new library.
        ++libraries;
        libraryPath = folder.file("library" + std::to_string(libraries) + ".sqlite");
        database = makeNewLibrary(libraryPath);
        preferences = std::make_shared<Data::LibraryPreferences>(
            *database,
            std::make_shared<Platform::OwnerOnlySecretFile>(folder.file("secrets" + std::to_string(libraries) + ".json")));
        // A bare address and not JSON. Its state=S1 comes back in the redirect that webSignIn
        // prepares.
        account.answer(kLoginUri, 200, "https://login.example.org/authorize?client_id=app&state=S1");
        account.answer(kAuth, 200, R"({"success":true,"name":"listener@example.org"})");
        account.answer(kSessions, 200,
                       R"({"sessionId":")" + kSecretSession + R"(","userId":123,"countryCode":"DE"})");
        account.answer(kSubscription, 200, R"({"subscription":{"type":"HIFI"},"highestSoundQuality":"LOSSLESS"})");
        // This date is kJan2nd2030, and the clock starts 86400 seconds before it, so the token has
        // one day left until a test moves `now`.
        account.answer(kToken, 200, tokenReply(kSecretToken, "2030-01-02 03:04:05"));
        account.answer(kLogout, 200, "");
        client = makeClient(endpoints());
    }
    void TearDown() override
    {
        // The client goes first since it shares the preferences, and the preferences go before the
        // database they were built on.
        client.reset();
        preferences.reset();
        database.reset();
    }
    Streaming::TidalEndpoints endpoints() const
    {
        Streaming::TidalEndpoints e;
        e.apiHost = api.url("");
        e.accountBase = account.url("");
        e.redirectScheme = "org.example.forge";
        return e;
    }
    std::shared_ptr<TidalClient> makeClient(const Streaming::TidalEndpoints& e)
    {
        TidalClient::Setup setup;
        setup.endpoints = e;
        setup.preferences = preferences;
        // Read anew at each call, so storing into `now` moves the time of a client that already
        // exists.
        setup.clock = [this] { return now.load(); };
        setup.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        // The sheet answers at once, inside the client's call, so sheetOk and sheetAnswer have to
        // be set before signing in.
        setup.sheet = [this](const std::string& title, const std::string& address, const std::string& redirect,
                             const std::string& token, std::function<void(bool, const std::string&)> done) {
            sheetCalls.push_back(title + " | " + address + " | " + redirect);
            sheetTokens.push_back(token);
            done(sheetOk, sheetAnswer);
        };
        auto made = std::make_shared<TidalClient>(std::move(setup));
        // Set here because no shared pointer to the client exists until make_shared returns.
        made->weakSelf = made;
        Net::HttpClient::Options options;
        options.httpsOnly = true;
        // Read once per client: a test that wants another timeout sets the field and calls
        // makeClient again.
        options.idleTimeout = idleTimeout;
        made->replaceHttpClient(std::make_shared<Net::HttpClient>(options));
        return made;
    }
    SignInResult signIn(const std::string& user)
    {
        // The callback shares the promise, so one that comes after awaitValue has given up still
        // has a promise to fulfil. The other helpers do the same.
        auto promise = std::make_shared<std::promise<SignInResult>>();
        auto future = promise->get_future();
        client->login(user, "", [promise](bool ok, const std::string& message) { promise->set_value({ok, message}); });
        return awaitValue(future);
    }
    SignInResult complete(const std::string& query)
    {
        auto promise = std::make_shared<std::promise<SignInResult>>();
        auto future = promise->get_future();
        client->completeOAuthLogin(query,
                                   [promise](bool ok, const std::string& message) { promise->set_value({ok, message}); });
        return awaitValue(future);
    }
    std::string loginAddress()
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto future = promise->get_future();
        client->requestOAuthLoginUrl(
            [promise](bool ok, const std::string& url, const std::string&) { promise->set_value(ok ? url : ""); });
        return awaitValue(future);
    }
    bool signOut(bool endSession)
    {
        auto promise = std::make_shared<std::promise<bool>>();
        auto future = promise->get_future();
        client->logout(endSession, [promise](bool ok) { promise->set_value(ok); });
        return awaitValue(future);
    }
    void webSignIn()
    {
        sheetAnswer = "org.example.forge://auth/tidal?code=C1&state=S1";
        const auto result = signIn("");
        // A fatal assertion returns from this method alone; the calling test goes on unless it
        // checks HasFatalFailure.
        ASSERT_TRUE(result.ok) << result.message;
    }
    std::string gateToken()
    {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto future = promise->get_future();
        client->ensureAccessToken([promise](const std::string& token) { promise->set_value(token); });
        return awaitValue(future);
    }
    StreamResult streamUrl(const Data::Track& track)
    {
        auto promise = std::make_shared<std::promise<StreamResult>>();
        auto future = promise->get_future();
        // The fields are copied out inside the callback, so the result does not depend on how long
        // `info` lives.
        client->getTrackStreamUrl(track, [promise](bool ok, const Data::TrackSourceInfo* info) {
            promise->set_value(info ? StreamResult{ok, info->location, info->mqa, info->refusedStatus}
                                    : StreamResult{ok, "", -1, 0});
        });
        return awaitValue(future);
    }
    std::pair<bool, std::string> track(const std::string& id)
    {
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto future = promise->get_future();
        client->getTrack(id, [promise](bool ok, const Data::Track* found, std::int32_t) {
            promise->set_value({ok, found ? found->title : ""});
        });
        return awaitValue(future);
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
        preferences->setStreamingUsername(Service::TIDAL, "listener@example.org");
        preferences->setStreamingPassword(Service::TIDAL, "pw-1");
    }

    // Members are destroyed in reverse order, so the folder outlasts what keeps files in it.
    TempDir folder;
    int libraries = 0;
    std::string libraryPath;
    Gate gate;
    // Must precede the two servers, whose initialisers use it.
    TrustedCertificate certificate;
    Stub api{certificate};
    Stub account{certificate};
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::atomic<std::int64_t> now{kJan2nd2030 - 86400};
    std::mutex logMutex;
    std::vector<std::string> log;
    std::vector<std::string> sheetCalls;
    std::vector<std::string> sheetTokens;  // the bearer token each sheet was given
    bool sheetOk = true;
    std::string sheetAnswer;
    std::chrono::milliseconds idleTimeout{30000};
    std::shared_ptr<TidalClient> client;
};

inline Data::Track tidalTrack(std::int64_t id)
{
    return Data::Track::makeStreamingTrack(Service::TIDAL, id);
}


}  // namespace Corvelane::Testing::Tidal
