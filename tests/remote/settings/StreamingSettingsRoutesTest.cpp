// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming routes under /settings/streaming against curl on 127.0.0.1: what they
// answer while no streaming service exists, and how the parameters and sign-ins reach a
// scripted presenter and come back as answers.

#include "remote/settings/RemoteStreamingSettings.h"

#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"

#include <map>

namespace Corvelane::Testing {
namespace TestFile_remote_settings_StreamingSettingsRoutesTest {
namespace {

using Streaming::Service;

// One service's or Last.fm's web sign-in as the scripted presenter answers it.
struct FakeSignIn {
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
    std::optional<bool> usesWebSignIn(std::optional<Service> service) override
    {
        const auto found = signIns.find(key(service));
        if (found == signIns.end()) return std::nullopt;
        return found->second.oauth;
    }
    void requestWebSignIn(std::optional<Service> service, Remote::WebSignInStart done) override
    {
        const FakeSignIn& signIn = signIns.at(key(service));
        signIn.ok ? done(true, "https://sign.in/start?x=1", "corvelane://done") : done(false, signIn.message, "");
    }
    void completeWebSignIn(std::optional<Service> service, const std::string& responseUri,
                           Remote::SignInOutcome done) override
    {
        calls.push_back("web " + word(service) + " " + responseUri);
        const FakeSignIn& signIn = signIns.at(key(service));
        done(signIn.ok, signIn.ok ? "" : signIn.message);
    }
    void signInWithPassword(Service service, const std::string& userName, const std::string& password,
                            Remote::SignInOutcome done) override
    {
        calls.push_back("password " + word(service) + " " + userName + " " + password +
                        (Dispatch::isMainThread() ? " on main" : " elsewhere"));
        const FakeSignIn& signIn = signIns.at(key(service));
        done(signIn.ok, signIn.ok ? "" : signIn.message);
    }

    static int key(std::optional<Service> service) { return service ? static_cast<int>(*service) : -1; }
    static std::string word(std::optional<Service> service)
    {
        return service ? std::string(Streaming::serviceWord(*service)) : std::string("lastfm");
    }

    std::map<Service, ServiceState> states;
    std::map<int, FakeSignIn> signIns;
    std::vector<std::string> calls;  // main thread
};

class StreamingSettingsRoutesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.streamingSettings = [this] { return settings; };
    }
    // Every service and Last.fm with a sign-in client, and a presenter with Qobuz and TIDAL.
    void withServices()
    {
        settings = std::make_shared<FakeSettings>();
        settings->states[Service::Qobuz] = {1, 3, true, true};
        settings->states[Service::TIDAL] = {0, 2, false, false};
        for (int service : {-1, 0, 1, 2}) settings->signIns[service] = FakeSignIn{};
        settings->signIns[1].oauth = false;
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
    settings->signIns[0].ok = false;
    settings->signIns[0].message = "say \"no\"";
    const auto address = send("GET", "/settings/streaming/qobuz/loginauthuri");
    EXPECT_EQ(address.status, 409);
    EXPECT_EQ(address.body, R"({"error":"say \"no\""})");
    const auto code = send("POST", "/settings/streaming/qobuz/loginoauthcode", "responseuri=corvelane://done?code=1");
    EXPECT_EQ(code.status, 409);
    EXPECT_EQ(code.body, R"({"error":"say \"no\""})");
}

// Every sign-in route is a call of the presenter, the one the settings window makes too.
TEST_F(StreamingSettingsRoutesTest, SignInRoutesAreThePresentersSignIns)
{
    withServices();
    settings->signIns[1].ok = false;
    settings->signIns[1].message = "Wrong \"password\"";
    const Expected rows[] = {
        {"POST", "/settings/streaming/lastfm/loginoauthcode", "responseuri=corvelane%3A%2F%2Fdone%3Fcode%3D1", 204, ""},
        {"POST", "/settings/streaming/tidal/loginoauthcode", "responseuri=x", 204, ""},
        {"POST", "/settings/streaming/qobuz/loginlegacy", "username=ann&password=s3cret%21", 204, ""},
        {"POST", "/settings/streaming/hrastreaming/loginlegacy", "username=bob&password=wrong", 409, "Wrong \"password\""},
        {"POST", "/settings/streaming/lastfm/loginlegacy", "username=u&password=p", 409, "{\"error\":\"Invalid service\"}"},
    };
    for (const auto& row : rows) expectAnswers(*this, row, send(row.method, row.path, row.body));
    EXPECT_EQ(settings->calls, (std::vector<std::string>{"web lastfm corvelane://done?code=1", "web tidal x",
                                                         "password qobuz ann s3cret! on main",
                                                         "password hrastreaming bob wrong on main"}));
}

}  // namespace
}  // namespace TestFile_remote_settings_StreamingSettingsRoutesTest
}  // namespace Corvelane::Testing
