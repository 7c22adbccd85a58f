// The streaming routes under /settings/streaming against curl on 127.0.0.1: what they
// answer while no streaming service exists, the parameters and sign-ins over scripted
// services, and where a typed password ends up (sqlite3 reads the library file).

#include "remote/events/RemoteEvents.h"
#include "remote/settings/RemoteStreamingSettings.h"

#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <map>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_StreamingSettingsRoutesTest {
namespace {

using Streaming::Service;

class FakeSignIn : public Remote::RemoteSignInClient {
public:
    bool usesOAuthLogin() const override { return oauth; }
    void requestOAuthLoginUrl(std::function<void(bool, const std::string&, const std::string&)> done) override
    {
        ok ? done(true, "https://sign.in/start?x=1", "corvelane://done") : done(false, message, "");
    }
    void completeOAuthLogin(const std::string&, Remote::SignInOutcome done) override { done(ok, ok ? "" : message); }
    bool oauth = true;
    bool ok = true;
    std::string message;
};

class FakeSettings : public Remote::RemoteStreamingSettings {
public:
    std::string pageJson() override { return "[\"page\"]"; }
    std::optional<std::string> servicePageJson(Service service) override
    {
        if (!states.count(service)) return std::nullopt;
        return "{\"service\":\"" + std::string(Streaming::serviceWord(service)) + "\"}";
    }
    std::optional<std::string> lastfmPageJson() override { return "{\"service\":\"lastfm\"}"; }
    std::optional<ServiceState> serviceState(Service service) const override
    {
        const auto found = states.find(service);
        if (found == states.end()) return std::nullopt;
        return found->second;
    }
    void setQuality(Service service, int index, bool fromRemote) override
    {
        calls.push_back("quality " + std::string(Streaming::serviceWord(service)) + " " + std::to_string(index) +
                        (fromRemote ? " remote" : ""));
    }
    void setAutoplay(Service service, bool on, bool) override
    {
        calls.push_back("autoplay " + std::string(Streaming::serviceWord(service)) + (on ? " 1" : " 0"));
    }
    void setReferenceService(Service service) override
    {
        calls.push_back("reference " + std::string(Streaming::serviceWord(service)));
    }
    void signOut(Service service, Remote::SignInOutcome done) override
    {
        calls.push_back("signOut " + std::string(Streaming::serviceWord(service)));
        done(true, "");
    }
    void signOutLastfm(Remote::SignInOutcome done) override
    {
        calls.push_back("signOut lastfm");
        done(true, "");
    }
    void update() override { calls.push_back("update"); }

    std::map<Service, ServiceState> states;
    std::vector<std::string> calls;  // main thread
};

class StreamingSettingsRoutesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.streamingSettings = [this] { return settings; };
        host.signInClient = [this](std::optional<Service> service) -> std::shared_ptr<Remote::RemoteSignInClient> {
            const auto found = signIns.find(service ? static_cast<int>(*service) : -1);
            return found == signIns.end() ? nullptr : found->second;
        };
        host.signInStreamingService = [this](Service service, Remote::SignInOutcome done) {
            record("signIn " + std::string(Streaming::serviceWord(service)) + " with " +
                   preferences->getStreamingPassword(service));
            done(signInSucceeds, signInSucceeds ? "" : "Wrong \"password\"");
        };
        host.streamingConnected = [this](std::optional<Service> service, std::function<void()> statusArrived) {
            record("connected " + (service ? std::string(Streaming::serviceWord(*service)) : std::string("lastfm")));
            statusArrived();
        };
    }
    // Every service and Last.fm with a sign-in client, and a presenter with Qobuz and TIDAL.
    void withServices()
    {
        settings = std::make_shared<FakeSettings>();
        settings->states[Service::Qobuz] = {1, 3, true, true};
        settings->states[Service::TIDAL] = {0, 2, false, false};
        for (int service : {-1, 0, 1, 2}) signIns[service] = std::make_shared<FakeSignIn>();
        signIns[1]->oauth = false;
    }
    void openLibrary()
    {
        database = makeNewLibrary(libraryDir.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
    }
    void TearDown() override
    {
        LoggedInFixture::TearDown();
        preferences.reset();
        database.reset();
    }

    std::shared_ptr<FakeSettings> settings;
    std::map<int, std::shared_ptr<FakeSignIn>> signIns;
    bool signInSucceeds = true;
    TempDir libraryDir;
    std::shared_ptr<Data::LibraryDatabase> database;
};

struct Expected {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* answer;
};

// What the routes answer while the application has no streaming settings presenter and no
// streaming or Last.fm client.
const Expected kAbsentServices[] = {
    {"GET", "/settings/streaming", "", 409, "{\"error\":\"unavailable\"}"},
    {"GET", "/settings/streaming/qobuz", "", 409, "{\"error\":\"unavailable\"}"},
    {"GET", "/settings/streaming/lastfm", "", 409, "{\"error\":\"unavailable\"}"},
    {"GET", "/settings/streaming/Qobuz", "", 409, "{\"error\":\"unavailable\"}"},
    {"GET", "/settings/streaming/qobuz/parameter/streamingQuality", "", 400, ""},
    {"GET", "/settings/streaming/qobuz/parameter/quality", "", 404, ""},
    {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=1", 404, ""},
    {"POST", "/settings/streaming/qobuz/parameter/quality", "value=1", 400, ""},
    {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "other=1", 400, ""},
    {"GET", "/settings/streaming/qobuz/loginmethod", "", 400, ""},
    {"GET", "/settings/streaming/lastfm/loginmethod", "", 400, ""},
    {"GET", "/settings/streaming/qobuz/loginauthuri", "", 409, "{\"error\":\"Invalid service\"}"},
    {"GET", "/settings/streaming/lastfm/loginauthuri", "", 409, "{\"error\":\"Invalid service\"}"},
    {"POST", "/settings/streaming/tidal/loginoauthcode", "responseuri=x", 409, "{\"error\":\"Invalid service\"}"},
    {"POST", "/settings/streaming/tidal/loginoauthcode", "other=x", 400, ""},
    {"POST", "/settings/streaming/qobuz/loginlegacy", "username=u&password=p", 409, "{\"error\":\"Invalid service\"}"},
    {"POST", "/settings/streaming/lastfm/loginlegacy", "username=u", 400, ""},
    {"POST", "/settings/streaming/qobuz/logout", "", 409, "{\"error\":\"unavailable\"}"},
    {"POST", "/settings/streaming/lastfm/logout", "", 409, "{\"error\":\"unavailable\"}"},
};

void expectAnswers(StreamingSettingsRoutesTest& test, const Expected& row, const CurlReply& reply)
{
    EXPECT_EQ(reply.status, row.status) << row.method << " " << row.path << " " << row.body;
    EXPECT_EQ(reply.body, row.answer) << row.method << " " << row.path << " " << row.body;
    (void)test;
}

TEST_F(StreamingSettingsRoutesTest, WithoutStreamingServicesEachRouteAnswersAsAbsent)
{
    openLibrary();
    for (const auto& row : kAbsentServices) expectAnswers(*this, row, send(row.method, row.path, row.body));
    // Nothing was stored for the refused sign-in.
    EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), "");
    EXPECT_FALSE(secrets->lookup("qobuz").has_value());
}

TEST_F(StreamingSettingsRoutesTest, PagesAndParametersOfThePresenter)
{
    withServices();
    const Expected rows[] = {
        {"GET", "/settings/streaming", "", 200, "[\"page\"]"},
        {"GET", "/settings/streaming/qobuz", "", 200, "{\"service\":\"qobuz\"}"},
        {"GET", "/settings/streaming/hrastreaming", "", 409, "{\"error\":\"unknown_service\"}"},
        {"GET", "/settings/streaming/lastfm", "", 200, "{\"service\":\"lastfm\"}"},
        {"GET", "/settings/streaming/Qobuz", "", 409, "{\"error\":\"Invalid service\"}"},
        {"GET", "/settings/streaming/qobuz_", "", 409, "{\"error\":\"Invalid service\"}"},
        {"GET", "/settings/streaming/tidal/parameter/streamingAutoplay", "", 200, "{\"key\":\"streamingAutoplay\",\"value\":\"0\"}"},
        {"GET", "/settings/streaming/qobuz/parameter/streamingQuality", "", 200, "{\"key\":\"streamingQuality\",\"value\":\"1\"}"},
        {"GET", "/settings/streaming/qobuz/parameter/streamingReferenceService", "", 200,
         "{\"key\":\"streamingReferenceService\",\"value\":\"1\"}"},
        {"GET", "/settings/streaming/lastfm/parameter/streamingQuality", "", 400, ""},
        {"GET", "/settings/streaming/hrastreaming/parameter/streamingQuality", "", 400, ""},
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=2abc", 204, ""},
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=", 404, ""},
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=x", 404, ""},
        // An index outside the service's quality list, or negative, is refused.
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=3", 404, ""},
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=-1", 404, ""},
        {"POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=99999999999", 404, ""},
        {"POST", "/settings/streaming/lastfm/parameter/streamingQuality", "value=1", 404, ""},
        {"POST", "/settings/streaming/tidal/parameter/streamingAutoplay", "value=TRUE", 404, ""},
        {"POST", "/settings/streaming/tidal/parameter/streamingAutoplay", "value=true", 204, ""},
        {"POST", "/settings/streaming/tidal/parameter/streamingReferenceService", "value=false", 404, ""},
        {"POST", "/settings/streaming/tidal/parameter/streamingReferenceService", "value=1", 204, ""},
        {"GET", "/settings/streaming/hrastreaming/loginmethod", "", 200, "{\"method\":\"password\"}"},
        {"GET", "/settings/streaming/lastfm/loginmethod", "", 200, "{\"method\":\"oauth\"}"},
        {"GET", "/settings/streaming/radio/loginmethod", "", 400, ""},
        {"GET", "/settings/streaming/qobuz/loginauthuri", "", 200,
         "{\"requesturi\":\"https://sign.in/start?x=1\",\"redirecturi\":\"corvelane://done\"}"},
        {"POST", "/settings/streaming/lastfm/logout", "", 204, ""},
        {"POST", "/settings/streaming/radio/logout", "", 409, "{\"error\":\"Invalid service\"}"},
    };
    for (const auto& row : rows) expectAnswers(*this, row, send(row.method, row.path, row.body));
    EXPECT_EQ(settings->calls, (std::vector<std::string>{"quality qobuz 2 remote", "autoplay tidal 1", "reference tidal",
                                                         "signOut lastfm"}));
}

TEST_F(StreamingSettingsRoutesTest, FailedWebSignInMessagesStayValidJson)
{
    withServices();
    signIns[0]->ok = false;
    signIns[0]->message = "say \"no\"";
    const auto address = send("GET", "/settings/streaming/qobuz/loginauthuri");
    EXPECT_EQ(address.status, 409);
    EXPECT_EQ(address.body, R"({"error":"say \"no\""})");
    const auto code = send("POST", "/settings/streaming/qobuz/loginoauthcode", "responseuri=corvelane://done?code=1");
    EXPECT_EQ(code.status, 409);
    EXPECT_EQ(code.body, R"({"error":"say \"no\""})");
}

TEST_F(StreamingSettingsRoutesTest, WebSignInTellsEveryClientToReloadTheStreamingPage)
{
    withServices();
    const std::string reload = Remote::settingsReloadEvent(2, std::nullopt, "");
    std::string quoted;
    for (const char c : reload) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents", token,
                        "[{\"until\":\"" + quoted + "\",\"count\":1}]"});
    });
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));
    const auto reply = send("POST", "/settings/streaming/lastfm/loginoauthcode", "responseuri=corvelane://done?code=1");
    EXPECT_EQ(reply.status, 204);
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output << result.errors;
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(wasRecorded("connected lastfm"));
    EXPECT_EQ(settings->calls, (std::vector<std::string>{"update"}));
}

TEST_F(StreamingSettingsRoutesTest, TypedPasswordGoesToTheSecureStoreOnlyAndAFailureForgetsIt)
{
    withServices();
    openLibrary();
    const auto signedIn = send("POST", "/settings/streaming/qobuz/loginlegacy", "username=ann&password=s3cret%21");
    EXPECT_EQ(signedIn.status, 204);
    EXPECT_TRUE(wasRecorded("signIn qobuz with s3cret!"));
    EXPECT_EQ(preferences->getStreamingPassword(Service::Qobuz), "s3cret!");
    EXPECT_EQ(secrets->lookup("qobuz").value_or(""), "s3cret!");

    signInSucceeds = false;
    const auto refused = send("POST", "/settings/streaming/hrastreaming/loginlegacy", "username=bob&password=wrong");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body, "Wrong \"password\"");
    EXPECT_EQ(preferences->getStreamingUsername(Service::HRA), "bob");
    EXPECT_EQ(preferences->getStreamingPassword(Service::HRA), "");

    // The library file holds the user names and no password in any form.
    preferences.reset();
    database.reset();
    const std::string path = libraryDir.file("library.sqlite");
    EXPECT_EQ(sqliteShell(path, "SELECT name FROM preferences WHERE name LIKE 'StreamingPassword%';"), "");
    const auto names = sqliteShell(path, "SELECT count(*) FROM preferences WHERE name LIKE 'StreamingUsername%';");
    EXPECT_EQ(names, "2\n");
}

}  // namespace
}  // namespace TestFile_remote_settings_StreamingSettingsRoutesTest
}  // namespace Corvelane::Testing
