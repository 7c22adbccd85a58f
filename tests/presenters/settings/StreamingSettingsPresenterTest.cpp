// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming settings behind the remote routes, over scripted service clients: the pages
// as curl reads them for each sign-in state, the parameters as sqlite3 reads them, the reload
// events a WebSocket client receives, the password popup with the passwords as secret-tool
// finds them in a private Secret Service, and the moments the sign-outs answer, against a
// TLS status server that holds its replies.

#include "presenters/settings/StreamingSettingsPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/OnlineRegistryAdapter.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "controller/startup/PopupState.h"
#include "presenters/navigation/PageNavigationHost.h"
#include "foundation/records/OnlineService.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/CredentialStore.h"
#include "library/preferences/LibraryPreferences.h"
#include "remote/events/EventJson.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/OnlineClients.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/PrivateSecretService.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <sstream>
#include <thread>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_StreamingSettingsPresenterTest {
namespace {

using Settings::StreamingSettingsPresenter;
using Streaming::Service;

// A service that signs in when told to accept, and answers on the calling thread.
class ScriptedClient final : public Streaming::UnavailableServiceClient {
public:
    explicit ScriptedClient(Service service) : UnavailableServiceClient(service) {}
    // Notes the attempt first, so refused and held sign-ins are in `logins` too. Otherwise the
    // callback runs before this returns, with the message "Wrong password" on refusal and an empty
    // one on success.
    void login(const std::string& userName, const std::string& password, MessageCallback callback) override
    {
        logins.push_back(userName + "/" + password);
        if (holds) {
            // Holding wins over `accepts`: the client stays signed out and nothing is answered. A
            // test that later calls `held` with success has to set `signedIn` itself first.
            held = std::move(callback);
            return;
        }
        const bool ok = accepts;
        if (ok) {
            // The state and the subscription name are set before the callback runs, so code that
            // reads the client from inside the callback finds it signed in.
            signedIn = true;
            setSubscriptionName("Studio Sublime");
        }
        callback(ok, ok ? "" : "Wrong password");
    }
    void logout(bool, ResultCallback callback) override
    {
        signedIn = false;
        callback(true);
    }
    bool isLoggedIn() const override { return signedIn; }
    void completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback) override
    {
        webSignIns.push_back(redirectQuery);
        signedIn = true;
        callback(true, "");
    }
    void setStreamingQuality(std::uint32_t index) override
    {
        // Notes the thread of the latest call, then lets the base class keep the index, which the
        // tests read back with streamingQuality().
        qualityOnMain = Dispatch::isMainThread();
        UnavailableServiceClient::setStreamingQuality(index);
    }
    // Atomic because the tests read and set it directly while the client's calls may come from
    // another thread.
    std::atomic<bool> signedIn{false};
    bool accepts = true;
    // A held sign-in answers only when the test calls `held`.
    bool holds = false;
    MessageCallback held;
    std::vector<std::string> logins;
    std::vector<std::string> webSignIns;
    std::atomic<bool> qualityOnMain{false};
};

// Signing in here takes completeOAuthLogin(): login() counts the call and reports success but
// leaves `signedIn` as it was. A test can therefore tell whether a password-style login was tried
// at all from `logins`.
class ScriptedLastfm final : public Streaming::LastfmClient {
public:
    bool isLoggedIn() const override { return signedIn; }
    std::string userName() const override { return signedIn ? "listener" : ""; }
    void login(const std::string&, const std::string&, Streaming::OnlineMessageCallback callback) override
    {
        ++logins;
        callback(true, "");
    }
    void logout(bool, Streaming::OnlineMessageCallback callback) override
    {
        signedIn = false;
        callback(true, "");
    }
    void completeOAuthLogin(const std::string&, Streaming::OnlineMessageCallback callback) override
    {
        signedIn = true;
        callback(true, "");
    }
    std::atomic<bool> signedIn{false};
    int logins = 0;
};

// The window's modals as titles and buttons.
class RecordingDisplay final : public Controller::PopupDisplay {
public:
    // The callback for a pressed button is dropped, so no button can be pressed through this
    // display; tests answer a popup through its own onLogin. An empty text leaves two spaces
    // between the bars, as in "Title |  | [Connect] [Cancel]".
    void showModal(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                   std::function<void(int)>) override
    {
        std::string shown = title + " | " + text + " |";
        for (const auto& button : buttons) shown += " [" + button + "]";
        modals.push_back(shown);
    }
    void closeModal() override { ++closed; }
    void showSplashProgress(const std::string&, const std::string&) override {}
    void setSplashProgress(std::int64_t, std::int64_t, const std::string&) override {}
    void closeSplash() override {}
    std::vector<std::string> modals;
    int closed = 0;
};

// Answers each status request only once the test lets it, so a test sees what happens
// before the status arrives.
class HeldStatusServer {
public:
    // Points the online service host at this server, whose handler counts a request as received
    // and then waits for a permit. Because the constructor sets the host, an instance has to exist
    // before the call whose status request it should hold.
    HeldStatusServer()
        : m_server(
              [this](const LoopbackRequest&) {
                  std::unique_lock lock(m_mutex);
                  ++m_received;
                  m_changed.notify_all();
                  // Permits add up and are never taken back: a reply goes out while fewer were
                  // answered than allowed. With one release and two requests, one is answered and
                  // the other waits for the second release. A release made before its request
                  // still counts. The wait gives up the mutex, so received() and release() work
                  // while a reply is held.
                  m_changed.wait(lock, [this] { return m_answered < m_allowed; });
                  ++m_answered;
                  return LoopbackReply::keepAlive(200, "[]", "application/json");
              },
              m_certificate.tls())
    {
        Net::setOnlineServiceHost(m_server.hostAndPort());
    }
    // The host is put back first, so new requests no longer come here. The two releases then let
    // up to two handlers still waiting finish, before the server member is destroyed; a test that
    // leaves more requests held needs more of them.
    ~HeldStatusServer()
    {
        Net::setOnlineServiceHost(std::string());
        release();
        release();
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        ++m_allowed;
        m_changed.notify_all();
    }
    int received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    // The server stands last among the members on purpose. Members are built in the order declared
    // and destroyed in reverse, so the certificate, mutex and counters exist before a handler can
    // run and outlive the server that uses them.
    TrustedCertificate m_certificate;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_received = 0;
    int m_answered = 0;
    int m_allowed = 0;
    LoopbackHttpServer m_server;
};

// Builds the real presenter, registry, preferences and library over scripted clients, and reaches
// them both directly and through the remote routes. Changes made straight on a client or in the
// preferences are not in the presenter's snapshot until update() runs.
class StreamingSettings : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Reads the member at the time of the call, so the routes find the presenter that
        // openLibrary() makes after the host was configured, and a null one once a test has let it
        // go.
        host.streamingSettings = [this]() -> std::shared_ptr<Remote::RemoteStreamingSettings> { return presenter; };
    }
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        // Inside the private Secret Service the derived fixture opens the library itself, with the
        // real credential store; opening it here as well would make the same library file twice.
        if (!insidePrivateSecretService()) openLibrary(secrets);
    }
    // Goes from the users to what they use: the presenter, app and registry are let go before the
    // base fixture ends, and the preferences, which were made over *database, before the database.
    void TearDown() override
    {
        presenter.reset();
        app.reset();
        registry.reset();
        LoggedInFixture::TearDown();
        preferences.reset();
        database.reset();
    }
    void openLibrary(std::shared_ptr<Platform::SecretStore> store)
    {
        database = makeNewLibrary(libraryDir.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database, std::move(store));
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = preferences;
        // client() casts to ScriptedClient without a check, so this factory has to keep making
        // that type for every service.
        setup.makeClient = [](Service service) { return std::make_shared<ScriptedClient>(service); };
        // Hands out the fixture's own object, so a test can set Last.fm's state before or after
        // the registry asks for it.
        setup.makeLastfm = [this] { return lastfm; };
        registry = Streaming::StreamingServiceRegistry::create(std::move(setup));
        auto recording = std::make_unique<RecordingDisplay>();
        // The pointer is taken before the display moves into the app controller, which owns it
        // from then on. It must not be used once the controller is gone.
        display = recording.get();
        app = Controller::AppController::create(std::move(recording), control);
        app->preferences = preferences;
        app->services = std::make_unique<Controller::Services>();
        app->services->streamingRegistry = registry;
        app->onlineRegistry = Controller::onlineRegistryOver(registry);
        presenter = StreamingSettingsPresenter::create(app, registry);
        presenter->remoteControl = control;
        // The count may already have risen during the setup, so tests compare it with a value
        // taken just before the step they check, not with zero.
        presenter->settingsWindowListener = [this] { ++windowRefreshes; };
        app->streamingSettings = presenter;
        presenter->update();
    }
    ScriptedClient& client(Service service) { return static_cast<ScriptedClient&>(*registry->client(service)); }
    // Credentials stored and the client signed in (or refusing, for a failed sign-in).
    void signIn(Service service, const std::string& userName, bool signedIn = true)
    {
        // Writes the credentials and the client's state directly, with no sign-in run and no
        // presenter told. The caller has to follow with presenter->update(). Credentials with
        // `signedIn` false stand for a sign-in the service refused.
        preferences->setStreamingUsername(service, userName);
        preferences->setStreamingPassword(service, "pw-" + userName);
        client(service).signedIn = signedIn;
        if (signedIn) client(service).setSubscriptionName("Studio Sublime");
    }
    // Runs what is queued for the main thread now and does not wait for work still on other
    // threads; pumpUntil() is for that.
    void pump() { Dispatch::MainQueue::instance().runPending(); }
    // The event client's output (each frame as a JSON string) until a frame containing
    // `marker` arrived, while `action` runs.
    PeerResult watchUntil(const std::string& marker, const std::function<void()>& action)
    {
        // The marker goes inside a JSON string, so its quotes and backslashes are escaped:
        // "page":"audio" becomes \"page\":\"audio\". Other characters pass as they are, so a
        // marker must not hold control characters.
        std::string quoted;
        for (const char c : marker) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        const std::string steps = "[{\"untilContains\":\"" + quoted + "\",\"count\":1}]";
        const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
        // The client process is waited for on another thread, because this one has to keep running
        // the main queue for the server and the presenter to do their work.
        auto client = std::async(std::launch::async, [&] {
            return runPeer({"/usr/bin/python3", sourceDir() + "/tests/remote/event_client.py", address, token, steps});
        });
        // The action must not start before the client is connected, or the events it causes could
        // be sent with nobody listening.
        pumpUntil([&] { return control->currentServer()->connectionCount() == 1; });
        action();
        // Asks with a zero timeout so the queue keeps running between the checks; a plain get()
        // here would block the main thread while events still wait on it.
        pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return client.get();
    }
    // Counts lines, not occurrences: a line holding the part twice counts once. The client prints
    // a frame as a JSON string, so the part has to be given with its quotes escaped.
    static int countLines(const std::string& output, const std::string& part)
    {
        int count = 0;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(part) != std::string::npos) ++count;
        return count;
    }

    TempDir libraryDir;
    std::shared_ptr<Data::LibraryDatabase> database;
    // Made with the fixture and not by openLibrary(), so it is there for a test to set up whenever
    // the registry is created.
    std::shared_ptr<ScriptedLastfm> lastfm = std::make_shared<ScriptedLastfm>();
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    RecordingDisplay* display = nullptr;
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<StreamingSettingsPresenter> presenter;
    int windowRefreshes = 0;
};

}  // namespace

TEST_F(StreamingSettings, PagesReadExactlyForEachSignInState)
{
    // Qobuz signed in, HRA with credentials its service refused (failed), TIDAL never set up.
    signIn(Service::Qobuz, "q@example.org");
    signIn(Service::HRA, "h@example.org", false);
    // Taken before update() so the end of the first part can show that an older snapshot does not
    // change when a new one is made.
    const auto before = presenter->snapshot();
    presenter->update();

    // HRA's refused sign-in reads "Not connected" here, the same as TIDAL, which was never set up.
    // The whole body is compared, so the order of services and of keys is fixed too.
    EXPECT_EQ(send("GET", "/settings/streaming").body,
              R"([{"type":"pageTitle","name":"Streaming services"},)"
              R"({"type":"service","name":"Qobuz","settingId":"qobuz","icon":"sourceQobuz","boolValue":true,"text":"q@example.org"},)"
              R"({"type":"service","name":"TIDAL","settingId":"tidal","icon":"sourceTidal","boolValue":false,"text":"Not connected"},)"
              R"({"type":"service","name":"HRA-Streaming","settingId":"hrastreaming","icon":"sourceHrastreaming","boolValue":false,"text":"Not connected"},)"
              R"({"type":"service","name":"Last.fm","settingId":"lastfm","icon":"sourceLastfm","boolValue":false,"text":"Not connected"}])");
    struct Case {
        const char* state;
        const char* path;
        int status;
        const char* body;
    };
    // With Qobuz alone signed in, it is the reference service and there is nothing to choose:
    // canEditorialReference is false while isEditorialReferenceOne is true. No quality was stored,
    // and the page selects index 3, the last of its four choices. Service ids are matched with
    // their case, so "Qobuz" is unknown.
    const Case cases[] = {
        {"signed in", "/settings/streaming/qobuz", 200,
         R"({"service":"qobuz","name":"Qobuz","icon":"sourceQobuz","loginMethod":"oauth","isLoggedIn":true,)"
         R"("accountName":"q@example.org","disconnectButton":"Disconnect","subscription":"Studio Sublime",)"
         R"("qualityChoiceTitle":"Streaming quality","qualityChoices":["Lossy","Lossless","HiRes 96kHz","HiRes 192kHz"],)"
         R"("selectedQuality":3,"canAutoplay":true,"autoplayTitle":"Keep playing similar tracks","autoplayActive":true,)"
         R"("editorialReferenceTitle":"Use Qobuz for editorial content","canEditorialReference":false,"isEditorialReferenceOne":true})"},
        {"not configured", "/settings/streaming/tidal", 200,
         R"({"service":"tidal","name":"TIDAL","icon":"sourceTidal","loginMethod":"oauth","isLoggedIn":false,)"
         R"("connectButton":"Connect","isLoggingIn":false,"notLoggedMessage":""})"},
        {"failed", "/settings/streaming/hrastreaming", 200,
         R"({"service":"hrastreaming","name":"HRA-Streaming","icon":"sourceHrastreaming","loginMethod":"password",)"
         R"("isLoggedIn":false,"connectButton":"Connect","isLoggingIn":false,"notLoggedMessage":""})"},
        {"Last.fm signed out", "/settings/streaming/lastfm", 200,
         R"({"service":"lastfm","name":"Last.fm","icon":"sourceLastfm","loginMethod":"oauth","isLoggedIn":false,)"
         R"("connectButton":"Connect","isLoggingIn":false})"},
        {"unknown id", "/settings/streaming/spotify", 409, R"({"error":"Invalid service"})"},
        {"unknown id, capital letter", "/settings/streaming/Qobuz", 409, R"({"error":"Invalid service"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const auto reply = send("GET", c.path);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
    }
    // The failed state keeps its reason for the window; the sign-in's texts come from the state.
    const auto now = presenter->snapshot();
    // Three, because Last.fm is kept apart from this list. The order is that of the page: 0 is
    // Qobuz, 1 TIDAL and 2 HRA, which the other tests rely on when they index it.
    ASSERT_EQ(now->services.size(), 3u);
    EXPECT_EQ(now->services[2].subscription, "Sign-in failed");
    EXPECT_EQ(now->services[1].subscription, "");
    // A snapshot taken before stays as it was: page writers on other threads read whole ones.
    EXPECT_FALSE(before->services[0].isLoggedIn);
    EXPECT_EQ(before->services[0].accountName, "");

    // A second signed-in service makes the reference service a choice.
    signIn(Service::HRA, "h@example.org");
    presenter->update();
    const auto page = send("GET", "/settings/streaming/hrastreaming").body;
    EXPECT_NE(page.find(R"("canAutoplay":false,"editorialReferenceTitle":"Use HRA-Streaming for editorial content","canEditorialReference":true,"isEditorialReferenceOne":false})"),
              std::string::npos)
        << page;
    // HRA offers no choice of quality even when signed in, so the key is left out and not sent
    // empty.
    EXPECT_EQ(page.find("qualityChoices"), std::string::npos) << page;
}

TEST_F(StreamingSettings, RemoteParametersAreStoredAndOnlyTheReferenceServiceReloadsRemoteClients)
{
    signIn(Service::Qobuz, "q@example.org");
    presenter->update();
    // The quotes are escaped in this text because it is searched for in the client's output, while
    // the marker given to watchUntil() below is in plain form.
    const std::string streamingReload = R"(\"page\":\"streaming\")";
    int refreshesBefore = 0;
    // The "audio" reload is sent last and only ends the watching. Once it has arrived, the
    // streaming reloads sent before it are in the output, so counting them misses none.
    const auto events = watchUntil(R"("page":"audio")", [&] {
        refreshesBefore = windowRefreshes;
        EXPECT_EQ(send("POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=1").status, 204);
        // From the remote the window refreshes twice, and remote clients hear nothing.
        EXPECT_EQ(windowRefreshes - refreshesBefore, 2);
        EXPECT_EQ(send("POST", "/settings/streaming/qobuz/parameter/streamingQuality", "value=1").status, 204);
        EXPECT_EQ(windowRefreshes - refreshesBefore, 2);  // the stored index: nothing at all
        EXPECT_EQ(send("POST", "/settings/streaming/qobuz/parameter/streamingAutoplay", "value=0").status, 204);
        // The reference service always reloads the remote clients.
        EXPECT_EQ(send("POST", "/settings/streaming/qobuz/parameter/streamingReferenceService", "value=1").status, 204);
        // From the window: the remote clients reload.
        presenter->setQuality(Service::Qobuz, 2, false);
        // Lets the window's change finish and send its reload before the closing event goes out;
        // otherwise the client could stop before that reload reached it.
        pump();
        control->sendSettingsReload("audio");
    });
    // Without DONE the client never saw the closing event, and the count that follows would be
    // taken from an incomplete output.
    ASSERT_NE(events.output.find("DONE"), std::string::npos) << events.output << events.errors;
    // One reload comes from choosing the reference service and one from the quality set in the
    // window. The quality and autoplay changes posted by the remote add none.
    EXPECT_EQ(countLines(events.output, streamingReload), 2) << events.output;
    EXPECT_EQ(client(Service::Qobuz).streamingQuality(), 2);
    EXPECT_EQ(send("GET", "/settings/streaming/qobuz/parameter/streamingQuality").body,
              R"({"key":"streamingQuality","value":"2"})");
    EXPECT_EQ(send("GET", "/settings/streaming/qobuz/parameter/streamingAutoplay").body,
              R"({"key":"streamingAutoplay","value":"0"})");

    presenter.reset();
    app.reset();
    // The users of the library go first and the library is closed before another process reads its
    // file.
    database->close();
    // The user name that signIn() stored also begins with "Streaming", so it is filtered out.
    // Quality 2 is the window's later value, not the 1 posted before it.
    EXPECT_EQ(sqliteShell(libraryDir.file("library.sqlite"),
                          "SELECT name, value FROM preferences WHERE name LIKE 'Streaming%' AND name NOT LIKE "
                          "'StreamingUsername%' ORDER BY name;"),
              "StreamingAutoplayqobuz|0\nStreamingQualityqobuz|2\nStreamingReferenceService|qobuz\n");
}

TEST_F(StreamingSettings, ASetterCalledOnARequestThreadDoesItsWorkOnTheMainQueue)
{
    signIn(Service::Qobuz, "q@example.org");
    presenter->update();
    // The thread is joined before the main queue runs again, so a setter that waited for the main
    // thread would hang here. The work it queued is done by the pump() after it.
    std::thread([&] {
        presenter->setQuality(Service::Qobuz, 1, true);
        presenter->setReferenceService(Service::Qobuz);
    }).join();
    pump();
    EXPECT_EQ(client(Service::Qobuz).streamingQuality(), 1);
    // Set inside the client's own setStreamingQuality(), so it shows where the call to the service
    // really ran, not where the setter was called.
    EXPECT_TRUE(client(Service::Qobuz).qualityOnMain);
    EXPECT_EQ(preferences->getStreamingQuality(Service::Qobuz), 1);
    EXPECT_EQ(registry->referenceService(), Service::Qobuz);
}

TEST_F(StreamingSettings, TitlesAreFilledWithoutPrintfAndCutOnACharacterBoundary)
{
    std::string accents;
    // 600 characters make 1200 bytes, well past both limits, and two-byte characters make an odd
    // limit fall in the middle of one.
    for (int i = 0; i < 600; ++i) accents += "\xC3\xA9";  // "é", two bytes
    struct Case {
        const char* what;
        std::string format;
        std::size_t limit;
        std::string expected;
    };
    // Limits are in bytes. From 511, a cut between characters leaves 510, or 255 accents. In the
    // popup's case "Qobuz " takes 6 of 255 bytes, and of the 249 left 248 are used, for a total of
    // 254. With several conversions the first %s takes the name, later %s and %d become empty, and
    // %n stays as text.
    const Case cases[] = {
        {"one placeholder", "Use %@ for editorial content", 511, "Use Qobuz for editorial content"},
        {"positional", "%1$@ first", 255, "Qobuz first"},
        {"conversions a translation should not have", "%s and %s %n %d", 511, "Qobuz and  %n "},
        {"longer than the page allows", accents + "%@", 511, accents.substr(0, 510)},
        {"longer than the popup allows", "%@ " + accents, 255, "Qobuz " + accents.substr(0, 248)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Settings::formatWithName(c.format, "Qobuz", c.limit);
        EXPECT_EQ(text, c.expected);
        EXPECT_LE(text.size(), c.limit);
        // Cleaning leaves the text unchanged only if it is valid UTF-8 already, so half a
        // character at the cut would fail here.
        EXPECT_EQ(Remote::sanitiseUtf8(text), text);
    }
}

TEST_F(StreamingSettings, SignOutsAnswerAtTheirMoments)
{
    // Has to stand before the first sign-out, so that the status requests go to it and wait.
    HeldStatusServer status;
    // A service sign-out answers right after asking for the status, before it arrives.
    std::optional<std::pair<bool, std::string>> signedOut;
    presenter->disconnect(Service::TIDAL, [&](bool ok, const std::string& message) { signedOut = {ok, message}; });
    ASSERT_TRUE(pumpUntil([&] { return signedOut.has_value(); }));
    EXPECT_EQ(*signedOut, std::make_pair(true, std::string()));
    // The callback has run while the status reply is still held, which proves that the answer did
    // not wait for it.
    EXPECT_EQ(status.answered(), 0);
    const int beforeStatus = windowRefreshes;
    status.release();
    // The held status, once released, still has an effect: the window refreshes a second time,
    // after the sign-out was answered.
    ASSERT_TRUE(pumpUntil([&] { return windowRefreshes > beforeStatus; }));

    // Last.fm's answers once the status has arrived.
    lastfm->signedIn = true;
    std::optional<std::pair<bool, std::string>> lastfmOut;
    presenter->disconnectLastfm([&](bool ok, const std::string& message) { lastfmOut = {ok, message}; });
    // The count covers the whole test: the first request was TIDAL's, so the second is Last.fm's.
    ASSERT_TRUE(pumpUntil([&] { return status.received() == 2; }));
    // Gives an answer sent too early the chance to arrive; without this the check that there is
    // none would prove little.
    pump();
    EXPECT_FALSE(lastfmOut.has_value());
    // The client is signed out before the status arrives; it is the answer to the caller that
    // waits.
    EXPECT_FALSE(lastfm->signedIn);
    status.release();
    ASSERT_TRUE(pumpUntil([&] { return lastfmOut.has_value(); }));
    EXPECT_EQ(*lastfmOut, std::make_pair(true, std::string()));
}

TEST_F(StreamingSettings, SignOutRouteRemovesTheCredentialsAndAnswers)
{
    signIn(Service::Qobuz, "q@example.org");
    presenter->update();
    EXPECT_EQ(send("POST", "/settings/streaming/qobuz/logout").status, 204);
    // The route's reply does not show that the sign-out has run, so the test waits for the client
    // and then runs what is left in the queue before it reads the preferences and the snapshot.
    pumpUntil([&] { return !client(Service::Qobuz).signedIn; });
    pump();
    EXPECT_EQ(preferences->getStreamingUsername(Service::Qobuz), "");
    EXPECT_EQ(preferences->getStreamingPassword(Service::Qobuz), "");
    EXPECT_FALSE(presenter->snapshot()->services[0].isLoggedIn);
    // Last.fm was never signed in here, and its sign-out is answered with 204 all the same.
    EXPECT_EQ(send("POST", "/settings/streaming/lastfm/logout").status, 204);
}

TEST_F(StreamingSettings, ConnectingLastfmWhileItIsSignedInRefreshesAtOnce)
{
    // Signed in at the client, though the last status named no Last.fm user: the model shows
    // it signed out, the controller does nothing, and the views still hear back.
    lastfm->signedIn = true;
    const int before = windowRefreshes;
    presenter->connectLastfm();
    // Compared without running the queue in between, so the refresh must happen within the call
    // itself. Exactly one is expected.
    EXPECT_EQ(windowRefreshes, before + 1);
    EXPECT_EQ(lastfm->logins, 0);
    // The snapshot still shows it signed out although the client says otherwise, since connecting
    // made no new status.
    EXPECT_FALSE(presenter->snapshot()->lastfmConnected);
}

TEST_F(StreamingSettings, QobuzAndTidalSignInWithoutThePasswordPopup)
{
    presenter->connect(Service::TIDAL);
    pump();
    EXPECT_TRUE(client(Service::TIDAL).signedIn);
    EXPECT_TRUE(display->modals.empty());
    presenter->connect(Service::Qobuz);
    pump();
    // "/" is an empty user name and an empty password around the recorder's separator: the sign-in
    // was started with no typed credentials.
    EXPECT_EQ(client(Service::Qobuz).logins, std::vector<std::string>{"/"});
    EXPECT_TRUE(display->modals.empty());
}

// The password popup, with the passwords in a real Secret Service.
TEST_F(StreamingSettings, ThePasswordPopupInAPrivateSecretService)
{
    // This test starts a second process under the private service; a process already inside one
    // must not start another.
    if (insidePrivateSecretService()) GTEST_SKIP() << "runs only as the parent";
    std::string output;
    EXPECT_EQ(runUnderPrivateSecretService("StreamingSettingsSecrets.*", &output), 0) << output;
    // The exit code is not enough, since a run whose tests were all skipped also ends with 0. The
    // text expects exactly one passed test, so adding another to StreamingSettingsSecrets means
    // changing it.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

class StreamingSettingsSecrets : public StreamingSettings {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp() before anything is made. GoogleTest still calls TearDown()
        // after that, which is why it tests the same condition.
        if (!insidePrivateSecretService()) GTEST_SKIP() << "runs inside a private Secret Service";
        StreamingSettings::SetUp();
        Util::resetApplicationSupportFolderForTesting();
        // The base fixture left the library closed for this: here the passwords go to the
        // credential store of the system and not to the fixture's `secrets`.
        openLibrary(Data::openCredentialStore(Util::applicationSupportFolder()));
    }
    void TearDown() override
    {
        if (insidePrivateSecretService()) StreamingSettings::TearDown();
    }
    // The password secret-tool finds for HRA; empty when there is none.
    static std::string storedPassword()
    {
        std::string seen;
        // Asks through a separate program and not through the preferences, so the result is what
        // the Secret Service really holds and not a value remembered by this process.
        runCommand(std::string("secret-tool lookup application ") + Data::kCredentialApplicationId +
                       " account hrastreaming",
                   &seen);
        return seen;
    }
    // The returned pointer keeps the popup alive after the controller drops it, so a test can
    // still look at it. A function that returns a value cannot use ASSERT, so a missing popup is
    // recorded here and the caller ends the test.
    std::shared_ptr<Controller::ModalPopupPresenter> openPopup()
    {
        presenter->connect(Service::HRA);
        const auto popup = app->currentPopup;
        EXPECT_TRUE(popup);
        return popup;
    }
};

// Runs three attempts in a row on one library, and the steps depend on each other: the cancel has
// to remove the user name that the refused attempt left behind.
TEST_F(StreamingSettingsSecrets, ConnectCancelAndAFailedSignIn)
{
    auto popup = openPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->type, Controller::ModalPopupType::streamingLogin);
    // The number is checked as well as the name, so giving the type another value fails here even
    // though the code would still compile.
    EXPECT_EQ(static_cast<int>(popup->type), 1);
    EXPECT_EQ(popup->title, "Sign in to HRA-Streaming");
    EXPECT_EQ(popup->buttons, (std::vector<std::string>{"Connect", "Cancel"}));
    EXPECT_TRUE(popup->hasLoginFields);
    EXPECT_EQ(popup->loginService, 1);
    EXPECT_EQ(display->modals, std::vector<std::string>{"Sign in to HRA-Streaming |  | [Connect] [Cancel]"});

    // A refused password: the controller's error popup takes the form's place with the
    // service's message; the user name stays, the password goes.
    client(Service::HRA).accepts = false;
    // The first argument tells Connect (true) from Cancel (false), for which the two texts are
    // empty. The display cannot press buttons, so the test calls this directly.
    popup->onLogin(true, "h@example.org", "s3cret-pw");
    pump();
    EXPECT_EQ(client(Service::HRA).logins, std::vector<std::string>{"h@example.org/s3cret-pw"});
    // The form and the error are held in different members: currentPopup is empty once the form
    // has gone, while `popup` holds the error that replaced it.
    EXPECT_FALSE(app->currentPopup);
    ASSERT_TRUE(app->popup);
    EXPECT_EQ(app->popup->text, "Wrong password");
    EXPECT_EQ(display->modals.back(),
              "Unable to sign in to HRA-Streaming | Wrong password | [Cancel] [Stop signing in to HRA-Streaming]");
    EXPECT_EQ(preferences->getStreamingUsername(Service::HRA), "h@example.org");
    EXPECT_EQ(storedPassword(), "");

    // Cancel removes the user name an earlier attempt stored, and any password.
    preferences->setStreamingPassword(Service::HRA, "older-pw");
    // The refused attempt left no password, so one is stored and seen first; otherwise finding
    // none after the cancel would prove nothing.
    ASSERT_EQ(storedPassword(), "older-pw");
    popup = openPopup();
    ASSERT_TRUE(popup);
    // The user name is still there from the refused sign-in, so this cancel has both a name and a
    // password to remove.
    popup->onLogin(false, "", "");
    pump();
    EXPECT_FALSE(app->currentPopup);
    EXPECT_EQ(preferences->getStreamingUsername(Service::HRA), "");
    EXPECT_EQ(storedPassword(), "");

    // Accepted: the popup closes at once, in the window and on the remote clients, and the
    // model shows the account.
    client(Service::HRA).accepts = true;
    popup = openPopup();
    ASSERT_TRUE(popup);
    // Earlier popups in this test may have closed modals too, so what counts is the difference
    // across this one sign-in.
    const int closedBefore = display->closed;
    // The client is connected before the sign-in runs, since the closing event is sent during it
    // and would otherwise be missed.
    const auto events = watchUntil(R"("event":"close")", [&] {
        popup->onLogin(true, "h@example.org", "right-pw");
        pump();
    });
    EXPECT_NE(events.output.find("DONE"), std::string::npos) << events.output << events.errors;
    EXPECT_EQ(display->closed, closedBefore + 1);
    EXPECT_FALSE(app->currentPopup);
    // The test's own pointer keeps the popup object alive, so this shows that it was closed and
    // not merely let go.
    EXPECT_FALSE(popup->hasView());
    EXPECT_EQ(storedPassword(), "right-pw");
    EXPECT_TRUE(presenter->snapshot()->services[2].isLoggedIn);
    EXPECT_EQ(presenter->snapshot()->services[2].accountName, "h@example.org");
}

// The remote app signs in through the same presenter calls as the window: a typed password
// reaches the client and the secure store only, and a refused one is forgotten.
TEST_F(StreamingSettings, PasswordSignInRoutesReachTheClientThroughThePresenter)
{
    // The form's body is percent-encoded: %21 is "!", so the client has to receive "s3cret!".
    // Qobuz takes a password by this route although its page names oauth as the login method.
    const auto signedIn = send("POST", "/settings/streaming/qobuz/loginlegacy", "username=ann&password=s3cret%21");
    EXPECT_EQ(signedIn.status, 204);
    EXPECT_EQ(client(Service::Qobuz).logins, std::vector<std::string>{"ann/s3cret!"});
    EXPECT_EQ(preferences->getStreamingPassword(Service::Qobuz), "s3cret!");

    client(Service::HRA).accepts = false;
    const auto refused = send("POST", "/settings/streaming/hrastreaming/loginlegacy", "username=bob&password=wrong");
    EXPECT_EQ(refused.status, 409);
    // The service's own message is the body as plain text, not wrapped in the JSON error object
    // that an unknown service gets from the page route.
    EXPECT_EQ(refused.body, "Wrong password");
    EXPECT_EQ(client(Service::HRA).logins, std::vector<std::string>{"bob/wrong"});
    // As with the popup, a refusal keeps the user name and forgets the password.
    EXPECT_EQ(preferences->getStreamingUsername(Service::HRA), "bob");
    EXPECT_EQ(preferences->getStreamingPassword(Service::HRA), "");
    pump();
    EXPECT_FALSE(presenter->snapshot()->services[2].isLoggedIn);

    // The library file holds the user names and no password in any form.
    presenter.reset();
    app.reset();
    database->close();
    const std::string path = libraryDir.file("library.sqlite");
    // Looks for a password by the name of a row and by the value that was accepted, so one stored
    // under an unexpected name is found too.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM preferences WHERE name LIKE '%Password%' OR value LIKE '%s3cret%';"),
              "0\n");
    // One name is Qobuz's and one HRA's: the refused sign-in's name is stored in the file as well.
    EXPECT_EQ(sqliteShell(path, "SELECT count(*) FROM preferences WHERE name LIKE 'StreamingUsername%';"), "2\n");
}

// A web sign-in answers only once every remote client was told to reload the streaming page.
TEST_F(StreamingSettings, WebSignInRoutesAnswerAfterTheRemoteClientsWereTold)
{
    const struct {
        const char* path;
        std::function<bool()> signedIn;
    } cases[] = {
        {"/settings/streaming/lastfm/loginoauthcode", [this] { return lastfm->signedIn.load(); }},
        {"/settings/streaming/tidal/loginoauthcode", [this] { return client(Service::TIDAL).signedIn.load(); }},
    };
    for (const auto& c : cases) {
        // Declared outside the action because it is filled while the client listens and checked
        // after the client has ended.
        CurlReply reply;
        // The client ends at the first reload of the streaming page, so DONE shows that the
        // sign-in itself sent one; nothing else in the action does.
        const auto events = watchUntil(R"("page":"streaming")", [&] {
            reply = send("POST", c.path, "responseuri=forge%3A%2F%2Fdone%3Fcode%3D1");
        });
        EXPECT_EQ(reply.status, 204) << c.path;
        EXPECT_NE(events.output.find("DONE"), std::string::npos) << c.path << events.output << events.errors;
        EXPECT_TRUE(c.signedIn()) << c.path;
    }
    // The encoded address has to arrive decoded, with %3A%2F%2F as "://" and %3F as "?". TIDAL's
    // client is the one to look at, since the scripted Last.fm does not keep what it is given.
    EXPECT_EQ(client(Service::TIDAL).webSignIns, std::vector<std::string>{"forge://done?code=1"});
    // An unknown service is answered with 400 by this route, whereas the page route gives 409.
    EXPECT_EQ(send("GET", "/settings/streaming/radio/loginmethod").status, 400);
    EXPECT_EQ(send("GET", "/settings/streaming/hrastreaming/loginmethod").body, R"({"method":"password"})");
}

// The pages read the registry and the controller: credentials, a signed-in client, and a
// sign-in that is still running.
TEST_F(StreamingSettings, TheNavigationSeesSignInsAsTheyRun)
{
    const auto host = Controller::makePageNavigationHost(app);
    using State = Controller::NavigationHost::ServiceState;
    // Asks the host anew at each call, so the checks follow the sign-in as it moves. The fields
    // are compared one by one so that a failure names the one that is wrong and the moment.
    const auto expect = [&](Service service, State expected, const char* when) {
        const State state = host->serviceState(service);
        EXPECT_EQ(state.hasCredentials, expected.hasCredentials) << when;
        EXPECT_EQ(state.loggedIn, expected.loggedIn) << when;
        EXPECT_EQ(state.signingIn, expected.signingIn) << when;
    };
    expect(Service::HRA, {false, false, false}, "before");
    EXPECT_FALSE(host->anyServiceLoggedIn());

    preferences->setStreamingUsername(Service::HRA, "h@example.org");
    preferences->setStreamingPassword(Service::HRA, "pw");
    // Has to be set before the sign-in starts: the client looks at it once, when login() is
    // called, and would otherwise answer at once and leave no running state to see.
    client(Service::HRA).holds = true;
    // The outcome is read through the navigation host, so the callback does nothing.
    app->signInStreamingService(static_cast<int>(Service::HRA), [](bool, const std::string&) {});
    expect(Service::HRA, {true, false, true}, "while the service has not answered");
    EXPECT_FALSE(host->anyServiceLoggedIn());

    // A held login returns without signing the client in, so the test does it, and before the
    // answer, in the same order as a login that is accepted directly.
    client(Service::HRA).signedIn = true;
    client(Service::HRA).held(true, "");
    // The end of the sign-in may reach the controller through the main queue, so the queue is run
    // until the host no longer reports it as running.
    pumpUntil([&] { return !host->serviceState(Service::HRA).signingIn; });
    expect(Service::HRA, {true, true, false}, "signed in");
    EXPECT_TRUE(host->anyServiceLoggedIn());
    // The state belongs to one service: HRA's sign-in must not show on Qobuz, although
    // anyServiceLoggedIn() is now true for all.
    expect(Service::Qobuz, {false, false, false}, "another service");
}

}  // namespace TestFile_presenters_settings_StreamingSettingsPresenterTest
}  // namespace Corvelane::Testing
