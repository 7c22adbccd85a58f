// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/registry/StreamingServiceRegistry.h"
#include "streaming/registry/StreamingServicesStatus.h"

#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/SecretStore.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/qobuz/QobuzEndpoints.h"
#include "streaming/tidal/TidalEndpoints.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <atomic>
#include <map>
#include <thread>

namespace TestFile_streaming_registry_StreamingServiceRegistryTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;
using Streaming::StreamingServiceRegistry;

namespace {

// The map is public so that a test can put a password in place or look at it without going through
// the counted lookup.
class MemorySecrets : public Platform::SecretStore {
public:
    std::optional<std::string> lookup(const std::string& account) override
    {
        // Counted before the search, so a lookup that finds nothing counts as well.
        ++lookups;
        const auto found = values.find(account);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void store(const std::string& account, const std::string& secret) override { values[account] = secret; }
    void remove(const std::string& account) override { values.erase(account); }
    std::string description() const override { return "memory"; }
    std::map<std::string, std::string> values;
    int lookups = 0;
};

// Signed in, and records what the registry asks of it.
class SignedInClient : public Streaming::UnavailableServiceClient {
public:
    // The list of calls is shared with the fixture and not owned by the client, so what is
    // recorded while the registry goes away can still be read afterwards.
    SignedInClient(Service service, std::shared_ptr<std::vector<std::string>> calls)
        : UnavailableServiceClient(service), m_calls(std::move(calls))
    {
    }
    // The answer is yes for every service, so when one is missing from the signed-in set, it was
    // the registry that left it out. The list has no lock; the test with racing threads uses the
    // other kind of client.
    bool isLoggedIn() const override
    {
        m_calls->push_back("isLoggedIn " + std::string(Streaming::serviceWord(serviceId())));
        return true;
    }
    // The word revoke is added to the entry so that a test can tell the two kinds of sign-out
    // apart. The callback runs before this returns, so nothing is left pending when the registry
    // is being destroyed.
    void logout(bool revoke, ResultCallback callback) override
    {
        m_calls->push_back("logout " + std::string(Streaming::serviceWord(serviceId())) + (revoke ? " revoke" : ""));
        callback(true);
    }

private:
    std::shared_ptr<std::vector<std::string>> m_calls;
};

// The order of the members matters: preferences is built from the library's database and from
// secrets, so both have to stand before it. Members are destroyed in reverse order, which lets the
// preferences member go before the database it was given.
struct RegistryFixture {
    LibraryFile library;
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::shared_ptr<Data::LibraryPreferences> preferences =
        std::make_shared<Data::LibraryPreferences>(*library.db, secrets);
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    // Atomic because the registry may call the factory from whichever thread first asks for a
    // client.
    std::atomic<int> made{0};

    std::shared_ptr<StreamingServiceRegistry> make(bool signedIn)
    {
        StreamingServiceRegistry::Setup setup;
        setup.preferences = preferences;
        // The factory keeps a pointer to this fixture, so the fixture has to outlive the registry.
        // The tests get this by declaring the registry after it.
        setup.makeClient = [this, signedIn](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            ++made;
            if (signedIn) return std::make_shared<SignedInClient>(service, calls);
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        return StreamingServiceRegistry::create(std::move(setup));
    }
};

// Sends the status request and pumps the main queue until its answer has been applied.
std::optional<bool> fetchStatus(StreamingServiceRegistry& registry)
{
    // Stays empty until the answer comes, which keeps "no answer yet" apart from the answer false.
    std::optional<bool> result;
    bool onMain = false;
    registry.fetchAuthorizationStatus([&](bool ok) {
        result = ok;
        onMain = Dispatch::isMainThread();
    });
    // The wait has a limit. If it runs out, the function returns an empty optional, which equals
    // neither true nor false, so the callers' comparisons fail and the test does not hang.
    Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(120));
    // The answer has to arrive on the main thread, whichever thread carried out the request. Each
    // test that fetches the status checks this here.
    EXPECT_TRUE(onMain);
    return result;
}

}  // namespace

// The start asks for the stored Qobuz account: without a user name there is none, and the
// secure store (whose service a desktop may first have to start) is not asked.
TEST(StreamingServiceRegistryTest, AQobuzAccountIsAUserNameWithAStoredPassword)
{
    struct Case {
        const char* what;
        const char* userName;
        std::optional<std::string> password;
        std::optional<std::string> stored;
        // An upper limit, not an exact count: the check below uses EXPECT_LE. For the case without
        // a user name the limit is 0, so there the store must not be touched at all.
        int lookups;
    };
    const Case cases[] = {
        {"nothing stored", "", std::nullopt, std::nullopt, 0},
        {"a user name and a password", "someone", "secret", "someone", 1},
        {"a user name without a password", "someone", std::nullopt, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryFixture f;
        f.preferences->setStreamingUsername(Service::Qobuz, c.userName);
        // The password goes straight into the map under the service's word, the account name by
        // which the registry is expected to find it.
        if (c.password) f.secrets->values[std::string(Streaming::serviceWord(Service::Qobuz))] = *c.password;
        // Set back after the preparation, so that a lookup made while the user name was stored is
        // not charged to the registry. Lookups made while the registry is created do count.
        f.secrets->lookups = 0;
        const auto registry = f.make(false);
        EXPECT_EQ(registry->storedUserName(Service::Qobuz), c.stored);
        EXPECT_LE(f.secrets->lookups, c.lookups);
    }
}

TEST(StreamingServiceRegistryTest, OnlyAnOkJsonArrayReplacesTheAuthorizations)
{
    // Declared before the server, which takes its TLS settings from it, and so destroyed after it.
    TrustedCertificate certificate;
    LoopbackReply next;
    // The server's handler and the test both use the next reply, and the handler need not run on
    // the test's thread. Each side holds the lock while it copies or replaces the reply.
    std::mutex nextMutex;
    LoopbackHttpServer server(
        [&](const LoopbackRequest&) {
            std::lock_guard lock(nextMutex);
            return next;
        },
        certificate.tls());
    // This host is a setting for the whole process, not for one registry. It is cleared again at
    // the end so that later tests don't send requests to a server that is gone.
    Net::setOnlineServiceHost(server.hostAndPort());
    RegistryFixture f;
    const auto registry = f.make(false);
    const auto answer = [&](LoopbackReply reply) {
        std::lock_guard lock(nextMutex);
        next = std::move(reply);
    };
    const std::string known =
        R"([{"service":"qobuz","username":"q"},{"service":"tidal","username":"t"},{"service":"lastfm","username":"l"}])";

    struct Case {
        const char* what;
        LoopbackReply reply;
        bool ok;
        // What the registry must hold after the reply. For a refused reply these are the names
        // from the known reply, which shows that a failure leaves the earlier state alone.
        std::optional<std::string> qobuz, tidal;
        bool lastfm;
    };
    // An accepted array replaces everything: in the first case Qobuz is not named and so loses its
    // name, and an empty lastfm name counts as not authorized. An odd element is skipped by
    // itself, so "q2" behind three of them still arrives. A 200 alone is not enough, because a
    // page or an object in the body is refused.
    const Case cases[] = {
        {"tidal named, lastfm empty", LoopbackReply::keepAlive(200, R"([{"service":"tidal","username":"t2"},{"service":"lastfm","username":""}])", "application/json"),
         true, std::nullopt, "t2", false},
        {"unknown service word", LoopbackReply::keepAlive(200, R"([{"service":"other","username":"x"}])", "application/json"),
         true, std::nullopt, std::nullopt, false},
        {"odd elements skipped", LoopbackReply::keepAlive(200, R"([1,{"service":3},{"service":"tidal","username":5},{"service":"qobuz","username":"q2"}])", "application/json"),
         true, "q2", std::nullopt, false},
        {"503 error page", LoopbackReply::keepAlive(503, "<html>Service Unavailable</html>", "text/html"),
         false, "q", "t", true},
        {"200 that is no JSON", LoopbackReply::keepAlive(200, "<html>maintenance</html>", "text/html"),
         false, "q", "t", true},
        {"200 JSON object", LoopbackReply::keepAlive(200, R"({"status":"ok"})", "application/json"),
         false, "q", "t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the known reply. Otherwise a case would inherit what the one
        // before it left, and "unchanged" would have no fixed meaning.
        answer(LoopbackReply::keepAlive(200, known, "application/json"));
        ASSERT_EQ(fetchStatus(*registry), true);
        answer(c.reply);
        EXPECT_EQ(fetchStatus(*registry), c.ok);
        // The fixture has stored neither a user name nor a password, so these names can only come
        // from the status reply. No password is needed for them.
        EXPECT_EQ(registry->storedUserName(Service::Qobuz), c.qobuz);
        EXPECT_EQ(registry->storedUserName(Service::TIDAL), c.tidal);
        EXPECT_EQ(registry->hasCredentials(Service::TIDAL), c.tidal.has_value());
        EXPECT_EQ(registry->lastfmAuthorized(), c.lastfm);
    }
    const auto requests = server.requests();
    // Has to stop the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().target, "/api/auth/all/status");
    Net::setOnlineServiceHost(std::string());
}

TEST(StreamingServiceRegistryTest, WithoutAHostNothingIsAskedAndTheAnswerIsFalse)
{
    // Set explicitly, since an earlier test in the same process may have left a host behind.
    Net::setOnlineServiceHost(std::string());
    RegistryFixture f;
    const auto registry = f.make(false);
    EXPECT_EQ(StreamingServiceRegistry::authorizationStatusUrl(), "");
    // False is a real answer here: fetchStatus also checks that it came through the main queue, so
    // a caller gets its callback even when there is nothing to ask.
    EXPECT_EQ(fetchStatus(*registry), false);
}

TEST(StreamingServiceRegistryTest, SignedInServicesAreAskedInDisplayOrderAndAnsweredByValue)
{
    TrustedCertificate certificate;
    LoopbackHttpServer server(
        [](const LoopbackRequest&) {
            return LoopbackReply::keepAlive(
                200, R"([{"service":"qobuz","username":"q"},{"service":"tidal","username":"t"}])", "application/json");
        },
        certificate.tls());
    Net::setOnlineServiceHost(server.hostAndPort());
    RegistryFixture f;
    // HRA gets its credentials from the preferences, while Qobuz and TIDAL get theirs from the
    // status reply. Both sources have to end up in the same signed-in set.
    f.preferences->setStreamingUsername(Service::HRA, "h");
    f.preferences->setStreamingPassword(Service::HRA, "pw");
    {
        // The registry lives in this inner block so that its destruction happens before the last
        // check, while the fixture's list of calls still exists.
        const auto registry = f.make(true);
        EXPECT_EQ(registry->loggedInServices(), std::set<Service>{Service::HRA});  // before the status
        // The check above has already asked a client, and that entry must not mix with those
        // recorded from here on.
        f.calls->clear();
        ASSERT_EQ(fetchStatus(*registry), true);
        // Two orders meet here. The set is sorted by the value of Service, which gives Qobuz, HRA,
        // TIDAL, but the clients were asked in display order, which puts TIDAL ahead of HRA.
        const auto services = registry->loggedInServices();
        EXPECT_EQ(std::vector<Service>(services.begin(), services.end()),
                  (std::vector<Service>{Service::Qobuz, Service::HRA, Service::TIDAL}));
        EXPECT_EQ(*f.calls, (std::vector<std::string>{"isLoggedIn qobuz", "isLoggedIn tidal", "isLoggedIn hrastreaming"}));
        f.calls->clear();
    }
    // HRA had credentials: the registry signed it out, without revoking, as it went.
    EXPECT_EQ(*f.calls, (std::vector<std::string>{"logout hrastreaming"}));
    Net::setOnlineServiceHost(std::string());
}

TEST(StreamingServiceRegistryTest, EachClientIsMadeOnceEvenWhenThreadsRace)
{
    RegistryFixture f;
    const auto registry = f.make(false);
    std::vector<std::thread> threads;
    // Given its full size before the threads start. Each thread writes its own element and nothing
    // resizes the vector, so no lock is needed.
    std::vector<std::shared_ptr<Streaming::StreamingServiceClient>> seen(8);
    // Holds the threads back until all eight exist. Without it the first could have its client
    // before the last had started, and there would be no race to test.
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = registry->client(Service::TIDAL);
        });
    go = true;
    // The joins come before the reads: they make the count and the elements written by the threads
    // visible here.
    for (auto& t : threads) t.join();
    // Comparing the clients alone would not be enough. A registry that made a second client and
    // threw it away would still hand out equal pointers, but the count would be 2.
    EXPECT_EQ(f.made.load(), 1);
    for (const auto& client : seen) EXPECT_EQ(client, seen.front());
    // A value that is no service gives null, and the factory is not needed for it.
    EXPECT_EQ(registry->client(static_cast<Service>(7)), nullptr);
    const auto client = registry->client(Service::TIDAL);
    // The registry has to set the client's weak pointer to itself, which a client made directly,
    // as in the next test, does not get from it.
    EXPECT_EQ(client->weakSelf.lock(), client);
    EXPECT_NE(client->httpClientSnapshot(), nullptr);
}

TEST(StreamingServiceClientConstants, EachServiceAnswersItsConstants)
{
    struct Case {
        Service service;
        bool oauth;
        std::int32_t pageDefault, pageLarge, page, maxItems;
        double aspect;
        std::uint32_t purchases;
        std::int32_t capabilities;
        // The number of quality names. The initial quality is an index from 0, so 4 names and an
        // initial 3 mean the last one; HRA has no names, and its index is 0.
        std::size_t qualities;
        std::int32_t initialQuality;
        std::vector<std::int32_t> albumSorts, trackSorts, artistSorts, artistTypes;
        bool autoplay, reports, upc;
    };
    const Case cases[] = {
        {Service::Qobuz, true, 20, 100, 100, 10000, 2.0, 3, 15, 4, 3, {}, {}, {}, {0, 2, 3, 4, 5}, true, true, false},
        {Service::HRA, false, 25, 25, 50, 9999, 2.0, 2, 11, 0, 0, {0, 1, 2, 3}, {0, 1, 2}, {}, {}, false, false, false},
        {Service::TIDAL, true, 25, 100, 50, 9999, 1.0, 3, 15, 4, 3, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1}, {0, 2}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Streaming::serviceWord(c.service));
        // Made directly, without a registry, settings or a host, so the constants have to come
        // from the service alone.
        Streaming::UnavailableServiceClient client(c.service);
        EXPECT_EQ(client.serviceId(), c.service);
        EXPECT_EQ(client.usesOAuthLogin(), c.oauth);
        EXPECT_EQ(client.defaultPageSize(false), c.pageDefault);
        EXPECT_EQ(client.defaultPageSize(true), c.pageLarge);
        EXPECT_EQ(client.pageSize(), c.page);
        EXPECT_EQ(client.maxItemCount(), c.maxItems);
        EXPECT_EQ(client.playlistImageAspectRatio(), c.aspect);
        EXPECT_EQ(client.purchaseKinds(), c.purchases);
        EXPECT_EQ(client.capabilityBits(), c.capabilities);
        EXPECT_EQ(client.qualityNames().size(), c.qualities);
        EXPECT_EQ(client.streamingQuality(), c.initialQuality);
        EXPECT_EQ(client.favoriteAlbumSortKeys(), c.albumSorts);
        EXPECT_EQ(client.favoriteTrackSortKeys(), c.trackSorts);
        EXPECT_EQ(client.favoriteArtistSortKeys(), c.artistSorts);
        EXPECT_EQ(client.artistAlbumTypes(), c.artistTypes);
        EXPECT_EQ(client.supportsAutoplay(), c.autoplay);
        EXPECT_EQ(client.reportsStreamingEvents(), c.reports);
        EXPECT_FALSE(client.isLoggedIn());
        EXPECT_FALSE(client.hasCachedUserPlaylists());
        int called = 0;
        // The return value says whether the service can search by this code. When it can, the
        // callback has run exactly once by the time the call returns; when it can't, the callback
        // is never run, so a caller must look at the return value and not wait.
        EXPECT_EQ(client.getAlbumByUpc("0123", [&](bool, std::optional<Data::Album>) { ++called; }), c.upc);
        EXPECT_EQ(called, c.upc ? 1 : 0);
        // Requests fail at once, on the calling thread.
        std::optional<bool> refused;
        client.getArtist(1, [&](bool ok, std::optional<Data::Artist>) { refused = ok; });
        EXPECT_EQ(refused, false);
    }
    // Out-of-range quality indexes pick the highest quality.
    Streaming::UnavailableServiceClient qobuz(Service::Qobuz);
    // The index is unsigned, so 0xFFFFFFFF is what a -1 turns into. Like 7, it ends at 3, the last
    // of the four qualities, while 0 and 2 are taken as they are.
    for (const auto& [index, expected] : std::vector<std::pair<std::uint32_t, std::int32_t>>{{0, 0}, {2, 2}, {7, 3}, {0xFFFFFFFFu, 3}}) {
        qobuz.setStreamingQuality(index);
        EXPECT_EQ(qobuz.streamingQuality(), expected) << index;
    }
    EXPECT_EQ(Streaming::UnavailableServiceClient(Service::Qobuz).qualityNames(),
              (std::vector<std::string>{"Lossy", "Lossless", "HiRes 96kHz", "HiRes 192kHz"}));
    EXPECT_EQ(Streaming::UnavailableServiceClient(Service::TIDAL).qualityNames(),
              (std::vector<std::string>{"Low 96kbps", "Low 320kbps", "High (Lossless)", "Max (HiRes)"}));
}

TEST(StreamingServicesStatusTest, EveryServiceSignedOutInDisplayOrder)
{
    RegistryFixture f;
    const auto registry = f.make(true);  // clients that would say yes: without credentials they are not asked
    const std::string json = Streaming::streamingServicesStatusJson(*registry);
    rapidjson::Document document;
    document.Parse(json.c_str());
    // Has to stop the test on a text that does not parse, since the members are read from the
    // object right after this.
    ASSERT_TRUE(document.IsObject()) << json;
    std::vector<std::string> order;
    // RapidJSON keeps the members in the order of the text, which is what makes the order of the
    // services testable. Looking them up by name would not show it.
    for (const auto& member : document.GetObject()) order.emplace_back(member.name.GetString());
    EXPECT_EQ(order, (std::vector<std::string>{"qobuz", "tidal", "hrastreaming"}));
    struct Case {
        const char* word;
        const char* name;
        double ratio;
        Service service;
    };
    for (const Case c : {Case{"qobuz", "Qobuz", 2.0, Service::Qobuz}, Case{"tidal", "TIDAL", 1.0, Service::TIDAL},
                         Case{"hrastreaming", "HRA-Streaming", 2.0, Service::HRA}}) {
        SCOPED_TRACE(c.word);
        const auto& entry = document[c.word];
        std::vector<std::string> members;
        for (const auto& member : entry.GetObject()) members.emplace_back(member.name.GetString());
        // The whole list is compared, so a member that is added, dropped or moved fails here and
        // not just one that is missing.
        EXPECT_EQ(members, (std::vector<std::string>{"displayName", "loggedIn", "playlistImageRatio", "iconDark", "iconLight"}));
        EXPECT_STREQ(entry["displayName"].GetString(), c.name);
        EXPECT_FALSE(entry["loggedIn"].GetBool());
        EXPECT_EQ(entry["playlistImageRatio"].GetDouble(), c.ratio);
        // The icon in the status must be the very text the client returns: true stands for the
        // dark one and false for the light one.
        EXPECT_EQ(entry["iconDark"].GetString(), registry->client(c.service)->logoPngBase64(true));
        EXPECT_EQ(entry["iconLight"].GetString(), registry->client(c.service)->logoPngBase64(false));
    }
    // The clients do exist by now, since their icons were read, yet none was asked whether it is
    // signed in. The registry decides that from the missing credentials.
    EXPECT_TRUE(f.calls->empty());
}

TEST(StreamingServiceRegistry, AServiceThatCannotSignInNamesTheSettingItWaitsFor)
{
    Net::setOnlineServiceHost(std::string());
    // People read the service's name and what is missing in words, never a setting's
    // identifier (that goes to the log for whoever sets the program up).
    const struct {
        Service service;
        const char* name;
        // How the identifier of the missing setting would begin. Finding it in the text would mean
        // that a setting's name had slipped into words meant for people.
        const char* identifierStart;
    } services[] = {{Service::HRA, "HRA", "OnlineService"}, {Service::Qobuz, "Qobuz", "Qobuz"}, {Service::TIDAL, "TIDAL", "Tidal"}};
    for (const auto& s : services) {
        const std::string text = StreamingServiceRegistry::notSetUpMessage(s.service);
        // Searching backwards from position 0 can match at the start alone, so this checks what
        // the text begins with.
        EXPECT_EQ(text.rfind(std::string(s.name) + " cannot be used yet: ", 0), 0u) << text;
        // The search starts behind the service's name, because for Qobuz the name and the start of
        // the identifier are the same word. From position 0 it would find the name itself and fail
        // each time.
        EXPECT_EQ(text.find(s.identifierStart, std::string(s.name).size()), std::string::npos) << text;
    }
    Net::setOnlineServiceHost("127.0.0.1:8443");
    // An empty message means that nothing is missing. The same host is not enough for Qobuz, which
    // the next check shows.
    EXPECT_EQ(StreamingServiceRegistry::notSetUpMessage(Service::HRA), "") << "HRA needs the host alone";
    EXPECT_NE(StreamingServiceRegistry::notSetUpMessage(Service::Qobuz), "") << "Qobuz needs its own addresses too";
    Net::setOnlineServiceHost(std::string());
}

// The page that shows the services is built at every start, for services nobody may have asked
// for: its texts write nothing to the log. A sign-in is someone asking: its text comes with a
// warning naming the setting that whoever sets the program up must give.
TEST(StreamingServiceRegistry, OnlyASignInWarnsOfTheSettingAServiceWaitsFor)
{
    Net::setOnlineServiceHost(std::string());
    // Comes before the first capture. Without a log that writes to standard error, an empty
    // capture would prove nothing.
    Util::setUpStandardErrorLogging();
    testing::internal::CaptureStderr();
    // The texts must not be empty. This shows that each service really was found wanting while the
    // log stayed silent.
    for (const Service service : {Service::HRA, Service::Qobuz, Service::TIDAL})
        EXPECT_NE(StreamingServiceRegistry::notSetUpMessage(service), "");
    const std::string page = testing::internal::GetCapturedStderr();
    EXPECT_EQ(page, "") << "the page's texts wrote to the log";

    // A second capture of its own, so that the warnings of the sign-in are kept apart from the
    // output of the page. Reading the settings and asking for the message both fall inside it.
    testing::internal::CaptureStderr();
    const std::string qobuz = Streaming::QobuzEndpoints::fromSettings().notSetUpMessage();
    const std::string tidal = Streaming::TidalEndpoints::fromSettings().notSetUpMessage();
    const std::string signIn = testing::internal::GetCapturedStderr();
    // Both ways give the same words and differ in the warning alone, so the page and the sign-in
    // can't tell a person different things.
    EXPECT_EQ(qobuz, StreamingServiceRegistry::notSetUpMessage(Service::Qobuz));
    EXPECT_EQ(tidal, StreamingServiceRegistry::notSetUpMessage(Service::TIDAL));
    // Searched for and not compared as a whole, because the captured output holds the warnings of
    // both services. The line break in the pattern makes sure that nothing follows the sentence on
    // its line.
    EXPECT_NE(signIn.find("[warning]: Qobuz is not set up: the setting QobuzApiBase is missing or not valid\n"), std::string::npos)
        << signIn;
    EXPECT_NE(signIn.find("[warning]: TIDAL is not set up: the setting TidalApiHost is missing or not valid\n"), std::string::npos)
        << signIn;
}

}  // namespace TestFile_streaming_registry_StreamingServiceRegistryTest
