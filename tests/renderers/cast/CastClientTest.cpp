// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/CastClient.h"
#include "renderers/cast/CastMessages.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Chromecast {
namespace TestFile_renderers_cast_CastClientTest {
namespace {

using Testing::CastStubReceiver;
using Testing::StubFrame;
using namespace std::chrono_literals;

// Two loopback identities with different certificates, made in one directory. Members are built in
// this order and destroyed in reverse, so dir exists before the certificates are made and goes
// after them.
struct Certificates {
    Testing::TempDir dir;
    Testing::LoopbackTls first = Testing::makeLoopbackCertificate(dir.path().string(), "first");
    Testing::LoopbackTls second = Testing::makeLoopbackCertificate(dir.path().string(), "second");
};

const Certificates& certificates()
{
    static const Certificates made;
    return made;
}

// Runs a real client against a stub receiver over loopback, with a main queue whose clock stands
// still until a test moves it. Timers on that queue, such as the heartbeat and the reconnect
// delay, therefore fire at exact millisecond counts, while the sockets still take real time.
class CastClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds this, so TearDown must take it out before the fixture goes; a clock
        // left behind would read freed members.
        Dispatch::MainQueue::instance().setClockForTesting(
            [this] { return m_base + std::chrono::milliseconds(m_offsetMs.load()); });
    }
    void TearDown() override
    {
        // A client outlives its last owner while a task of its own queues still holds it, and
        // its callbacks count into this fixture's `m_seen`: the test ends once every client is
        // gone, or a late one would count into the next test's.
        std::vector<std::weak_ptr<Client>> made(m_clients.begin(), m_clients.end());
        m_clients.clear();
        const auto allGone = [&] {
            return std::all_of(made.begin(), made.end(), [](const auto& client) { return client.expired(); });
        };
        EXPECT_TRUE(until(allGone)) << "a client outlived its test";
        // Leftover main-queue tasks run now, while m_seen and the test clock still exist, instead
        // of in the next test.
        Dispatch::MainQueue::instance().runPending();
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
    }

    // Moves the main queue's clock on and runs what came due.
    void advance(std::int64_t ms)
    {
        // The offset moves first, so tasks due exactly at the new time already run in this call. A
        // test can hence check a counter directly after advance() when the effect happens on the
        // main queue.
        m_offsetMs += ms;
        Dispatch::MainQueue::instance().runPending();
    }
    // Keeps the main queue running while it waits, so callbacks posted there can arrive. Returns
    // false after 20 s instead of hanging; wrap it in ASSERT_TRUE when later lines depend on the
    // condition.
    static bool until(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, 20s);
    }

    // Atomic, so callbacks may add to them on another thread than the one that reads them. Counts
    // are totals over the clients a test makes, so tests with several clients compare with a value
    // taken beforehand.
    struct Seen {
        std::atomic<int> connected{0};
        std::atomic<int> disconnected{0};
        std::atomic<int> failed{0};
        std::atomic<int> lost{0};
        std::atomic<int> reconnected{0};
        std::atomic<int> volumeReports{0};
        std::atomic<int> stillWaiting{0};
        std::atomic<int> waitEnded{0};
    };

    // Each client is given the same receiver id whatever stub it talks to, so two stubs sharing
    // one ReceiverPins look like one receiver. Without pins given, a new set is made in which
    // nothing is pinned yet.
    std::shared_ptr<Client> makeClient(const CastStubReceiver& stub, std::shared_ptr<ReceiverPins> pins = nullptr)
    {
        Networking::DiscoveredDevice device;
        device.id = "stub-receiver-id";
        device.friendlyName = "Stub";
        device.address = "127.0.0.1";
        device.port = stub.port();
        auto client = Client::create(device, pins ? pins : std::make_shared<ReceiverPins>());
        // The callbacks capture the fixture, not the client: a captured shared pointer would make
        // the client own itself and never expire in TearDown.
        client->onConnected = [this](const auto&) { ++m_seen.connected; };
        client->onDisconnected = [this](const auto&) { ++m_seen.disconnected; };
        client->onConnectionFailed = [this](const auto&) { ++m_seen.failed; };
        client->onConnectionLost = [this](const auto&) { ++m_seen.lost; };
        client->onReconnected = [this](const auto&) { ++m_seen.reconnected; };
        client->onVolumeChanged = [this](const Volume&, bool) { ++m_seen.volumeReports; };
        // One callback feeds two counters: true says the wait has become worth telling, false that
        // it is over.
        client->onStillWaiting = [this](const auto&, bool waiting) { ++(waiting ? m_seen.stillWaiting : m_seen.waitEnded); };
        m_clients.push_back(client);
        return client;
    }

    // Waits for one more connection than before rather than for the value 1, so it also works for
    // a second or third client. A timeout is recorded as a failure, but the client is returned all
    // the same.
    std::shared_ptr<Client> connected(const CastStubReceiver& stub, std::shared_ptr<ReceiverPins> pins = nullptr)
    {
        auto client = makeClient(stub, std::move(pins));
        const int before = m_seen.connected;
        client->connect();
        EXPECT_TRUE(until([&] { return m_seen.connected > before; }));
        return client;
    }

    // An unasked status: it is addressed to * and carries no requestId. std::to_string prints six
    // decimals, so 0.25 goes out as 0.250000.
    static std::string statusWithVolume(double level)
    {
        return CastStubReceiver::frame(Testing::kStubReceiverNs, "receiver-0", "*",
                                       R"({"type":"RECEIVER_STATUS","status":{"volume":{"level":)" +
                                           std::to_string(level) + "}}}");
    }

    Seen m_seen;
    std::vector<std::shared_ptr<Client>> m_clients;
    const Dispatch::TimePoint m_base = Dispatch::Clock::now();
    std::atomic<std::int64_t> m_offsetMs{0};
};

TEST_F(CastClientTest, SessionSetUpOnTheWire)
{
    CastStubReceiver stub(certificates().first);
    auto client = connected(stub);
    // The PING is the last frame of the set-up, so once it has arrived the four frames checked
    // below are in the list.
    ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubHeartbeatNs, "PING").empty(); }));
    ASSERT_TRUE(until([&] { return client->volume().level == 0.5; }));

    const auto frames = stub.frames();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0].namespaceText, Testing::kStubAuthNs);
    EXPECT_TRUE(frames[0].binary);
    // The length is given because the payload holds a zero byte; built from the literal alone, the
    // string would end after one character.
    EXPECT_EQ(frames[0].payload, std::string("\x0A\x00", 2));
    EXPECT_EQ(frames[0].destinationId, "receiver-0");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CONNECT", "receiver-0"}, {"GET_STATUS", "receiver-0"}, {"PING", "transport-0"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(frames[i + 1].type, expected[i].first);
        EXPECT_EQ(frames[i + 1].destinationId, expected[i].second);
        // The first number may lie anywhere from 2 to 801, so only the steps are fixed: if CONNECT
        // carries 17, GET_STATUS must carry 18 and PING 19.
        EXPECT_EQ(frames[i + 1].requestId, frames[1].requestId + static_cast<std::int64_t>(i)) << "one counter";
    }
    EXPECT_GE(frames[1].requestId, 2);
    EXPECT_LE(frames[1].requestId, 801);
    EXPECT_EQ(frames[1].sourceId.rfind("sender-", 0), 0u);
    EXPECT_DOUBLE_EQ(client->volume().stepInterval, 0.05);
    EXPECT_TRUE(client->sessionUp);

    client->close();
    EXPECT_EQ(m_seen.disconnected, 1);
    client->close();
    EXPECT_EQ(m_seen.disconnected, 1) << "a closed session reports once";
}

// Runs a hook at the moment the session's key is pinned, which is while the session is
// being set up: the point where the player's start, on its own thread, may already look.
class PinsWithHook : public ReceiverPins {
public:
    std::function<void()> onRemember;
    void remember(const std::string& receiverId, const std::string& publicKeySha256) override
    {
        // The base stores the key first, so the hook finds the pin already in place.
        ReceiverPins::remember(receiverId, publicKeySha256);
        if (onRemember) onRemember();
    }
};

TEST_F(CastClientTest, LaunchAskedWhileTheSessionIsBeingSetUpIsAnsweredAndALaterOneReachesTheReceiver)
{
    CastStubReceiver stub(certificates().first);
    auto pins = std::make_shared<PinsWithHook>();
    auto client = makeClient(stub, pins);
    std::mutex mutex;
    std::vector<std::int32_t> answers;
    // May be called on another thread than the test's, so the list is guarded here and where its
    // size is polled.
    const auto answer = [&](const ReceiverApplication&, std::int32_t code) {
        std::lock_guard lock(mutex);
        answers.push_back(code);
    };
    // A weak pointer, since a shared one inside the hook would keep the client alive for as long
    // as the hook exists, and TearDown waits for the client to go.
    std::weak_ptr<Client> weak = client;
    pins->onRemember = [&, weak] {
        if (auto c = weak.lock()) c->launch(kDefaultMediaReceiver, answer);
    };
    client->connect();
    ASSERT_TRUE(until([&] { return m_seen.connected == 1; }));
    // The early launch is answered (a start waiting on it hears it failed) rather than lost.
    ASSERT_TRUE(until([&] { std::lock_guard lock(mutex); return answers.size() == 1; }));
    EXPECT_EQ(answers[0], kReplyNotSent);

    // Once the session reads as up, a launch goes out and the receiver's answer comes back.
    ASSERT_TRUE(client->sessionUp);
    client->launch(kDefaultMediaReceiver, answer);
    ASSERT_TRUE(until([&] { std::lock_guard lock(mutex); return answers.size() == 2; }));
    EXPECT_EQ(answers[1], kReplyReceived);
    // One, not two: the early launch was answered on this side and never reached the receiver.
    EXPECT_EQ(stub.framesOf(Testing::kStubReceiverNs, "LAUNCH").size(), 1u);
}

TEST_F(CastClientTest, HeartbeatPingsAnswersAndNoticesSilence)
{
    CastStubReceiver stub(certificates().first);
    // This receiver never answers a PING.
    stub.setResponder([](const StubFrame& f) {
        return f.type == "PING" ? std::string() : CastStubReceiver::standardReply(f);
    });
    auto client = connected(stub);
    // Once this PING has arrived the heartbeat is running, so moving the clock from here counts
    // from a known start.
    ASSERT_TRUE(until([&] { return stub.framesOf(Testing::kStubHeartbeatNs, "PING").size() == 1; }));

    // Sent from receiver-7, a name used nowhere else, so the PONG shows that the answer goes back
    // to whoever asked rather than to transport-0, the usual heartbeat peer.
    stub.push(CastStubReceiver::frame(Testing::kStubHeartbeatNs, "receiver-7", client->senderId, R"({"type":"PING"})"));
    ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubHeartbeatNs, "PONG").empty(); }));
    EXPECT_EQ(stub.framesOf(Testing::kStubHeartbeatNs, "PONG")[0].destinationId, "receiver-7");

    advance(5000);
    ASSERT_TRUE(until([&] { return stub.framesOf(Testing::kStubHeartbeatNs, "PING").size() == 2; }));
    EXPECT_EQ(stub.framesOf(Testing::kStubHeartbeatNs, "PING")[1].destinationId, "transport-0");

    // The receiver's PING came at 0 ms: the session ends 10 s after it, not before.
    advance(4999);
    // 5000 + 4999 = 9999 ms since the receiver was last heard; the next millisecond completes the
    // 10000. The client's own PING at 5000 does not extend the limit.
    EXPECT_EQ(m_seen.disconnected, 0);
    advance(1);
    EXPECT_EQ(m_seen.disconnected, 1);
    EXPECT_FALSE(client->sessionUp);
}

TEST_F(CastClientTest, ReceiverThatNeverSendsAHeartbeatIsDeclaredSilent)
{
    CastStubReceiver stub(certificates().first);
    stub.setResponder([](const StubFrame& f) {
        return f.type == "PING" ? std::string() : CastStubReceiver::standardReply(f);
    });
    auto client = connected(stub);
    ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubHeartbeatNs, "PING").empty(); }));
    // With no heartbeat message ever received, the 10 s run from the start of the session. One
    // jump is enough, as what came due on the way runs in the same call.
    advance(10000);
    EXPECT_EQ(m_seen.disconnected, 1);
}

TEST_F(CastClientTest, MediaSessionMessages)
{
    CastStubReceiver stub(certificates().first);
    auto client = connected(stub);

    std::mutex mutex;
    std::optional<std::pair<ReceiverApplication, std::int32_t>> launched;
    client->launch(kDefaultMediaReceiver, [&](const ReceiverApplication& app, std::int32_t code) {
        std::lock_guard lock(mutex);
        launched.emplace(app, code);
    });
    ASSERT_TRUE(until([&] { std::lock_guard lock(mutex); return launched.has_value(); }));
    const ReceiverApplication app = launched->first;
    EXPECT_EQ(launched->second, kReplyReceived);
    EXPECT_EQ(app.transportId, "web-5");
    // The client connects to the application's transport on its own after a launch. The launch
    // answer may be delivered before that frame reaches the stub, so the frame is waited for.
    ASSERT_TRUE(until([&] {
        for (const auto& f : stub.framesOf(Testing::kStubConnectionNs, "CONNECT"))
            if (f.destinationId == "web-5") return true;
        return false;
    }));
    ASSERT_TRUE(client->currentApplication());
    EXPECT_EQ(stub.framesOf(Testing::kStubReceiverNs, "LAUNCH")[0].payload.find(R"("appId":"CC1AD845")") != std::string::npos,
              true);

    MediaLoadRequest request;
    request.title = "Corvelane gapless playback";
    request.contentId = "http://127.0.0.1:1/corvelane/castAudio_0_x.wav";
    request.contentType = "audio/wav";
    request.streamType = StreamType::live;
    std::atomic<std::int64_t> loadedSession{-1};
    client->load(request, app, [&](const MediaStatus& s, std::int32_t code) {
        if (code == kReplyReceived) loadedSession = s.mediaSessionId;
    });
    ASSERT_TRUE(until([&] { return loadedSession == 7; }));
    const StubFrame load = stub.framesOf(Testing::kStubMediaNs, "LOAD").at(0);
    // The request id is taken from the frame itself, because the counter's start differs between
    // sessions; the rest must match character for character.
    EXPECT_EQ(load.payload, loadPayload(request, "session-1", load.requestId));
    EXPECT_EQ(load.destinationId, "web-5");

    client->pause(app, 7);
    client->play(app, 7);
    std::atomic<double> seekTime{-2.0};
    client->seek(app, 7, 61.5, [&](double t) { seekTime = t; });
    ASSERT_TRUE(until([&] { return seekTime != -2.0; }));
    EXPECT_DOUBLE_EQ(seekTime, 61.5);
    std::atomic<int> statusOk{-1};
    // The content id expected here is the one the stub reports, not the one loaded above, which
    // shows that the value comes out of the reply.
    client->getMediaStatus(app, [&](bool ok, const std::string& contentId, double) {
        statusOk = ok && contentId == "http://127.0.0.1/castAudio_1.wav";
    });
    ASSERT_TRUE(until([&] { return statusOk != -1; }));
    EXPECT_EQ(statusOk, 1);
    std::atomic<int> idle{-1};
    client->stopMedia(app, 7, [&](bool isIdle) { idle = isIdle; });
    ASSERT_TRUE(until([&] { return idle != -1; }));
    EXPECT_EQ(idle, 1);
    // CLOSE goes to the application's transport and then STOP to the receiver. Waiting for the
    // STOP is enough, since frames on one connection arrive in the order they were sent.
    client->closeConnection(app.transportId);
    client->stopApplication(app.sessionId);
    ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubReceiverNs, "STOP").empty(); }));

    // Keeps the frames sent to web-5 plus each STOP, which leaves out heartbeats and the LAUNCH.
    // The first STOP ends the media session; the last is the application's, kept by its type
    // because it is not addressed to web-5.
    std::vector<std::string> order;
    for (const auto& f : stub.frames())
        if (f.destinationId == "web-5" || f.type == "STOP") order.push_back(f.type);
    const std::vector<std::string> expected = {"CONNECT", "LOAD", "PAUSE", "PLAY", "SEEK", "GET_STATUS", "STOP", "CLOSE", "STOP"};
    EXPECT_EQ(order, expected);
    EXPECT_NE(stub.framesOf(Testing::kStubReceiverNs, "STOP")[0].payload.find(R"("sessionId":"session-1")"),
              std::string::npos);
}

// A receiver status that lists another session in place of the one launched here tells the
// owner what took the receiver, whether another application or the same one started anew by
// another sender; one that lists ours, only its idle screen, or no application at all does not.
TEST_F(CastClientTest, AnotherSessionInPlaceOfOursIsTold)
{
    struct Case {
        const char* name;
        // The JSON array as text; empty leaves the applications member out of the status
        // altogether.
        std::string applications;
        std::string replacedBy;
    };
    // The application id alone cannot tell a restart from ours, so the rows vary the session id
    // too: the same appId with session-2 counts as replaced, with session-1 as ours.
    const auto app = [](const char* id, const char* name, const char* session, bool idle = false) {
        return std::string(R"({"appId":")") + id + R"(","displayName":")" + name + R"(","sessionId":")" + session +
               R"(","transportId":"web-9","isIdleScreen":)" + (idle ? "true" : "false") + R"(,"namespaces":[]})";
    };
    const std::vector<Case> cases = {
        {"another application", "[" + app("233637DE", "Other Player", "session-2") + "]", "Other Player"},
        {"the same application started anew", "[" + app("CC1AD845", "Default Media Receiver", "session-2") + "]",
         "Default Media Receiver"},
        {"ours still listed", "[" + app("CC1AD845", "Default Media Receiver", "session-1") + "]", ""},
        {"the idle screen only", "[" + app("E8C28D3C", "Backdrop", "session-3", true) + "]", ""},
        {"no application", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CastStubReceiver stub(certificates().first);
        auto client = connected(stub);
        std::mutex mutex;
        std::vector<std::string> replaced;
        client->onApplicationReplaced = [&](const ReceiverApplication& running) {
            std::lock_guard lock(mutex);
            replaced.push_back(running.displayName);
        };
        std::atomic<int> launched{-1};
        client->launch(kDefaultMediaReceiver, [&](const ReceiverApplication&, std::int32_t code) { launched = code; });
        ASSERT_TRUE(until([&] { return launched != -1; }));
        ASSERT_EQ(launched, kReplyReceived);
        // The pushed status also carries a volume, and the report of it marks that the status was
        // handled. Without that marker the rows that expect no callback could pass before the
        // client had read anything.
        const int before = m_seen.volumeReports;
        stub.push(CastStubReceiver::frame(Testing::kStubReceiverNs, "receiver-0", "*",
                                          R"({"type":"RECEIVER_STATUS","requestId":0,"status":{)" +
                                              (c.applications.empty() ? "" : R"("applications":)" + c.applications + ",") +
                                              R"("volume":{"level":0.5,"muted":false}}})"));
        ASSERT_TRUE(until([&] { return m_seen.volumeReports > before; }));
        std::lock_guard lock(mutex);
        EXPECT_EQ(replaced, c.replacedBy.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.replacedBy});
    }
}

TEST_F(CastClientTest, RepliesThatNeverComeOrCarryNoStatusEndTheWait)
{
    CastStubReceiver stub(certificates().first);
    stub.setResponder([](const StubFrame& f) {
        // The namespace is tested as well as the type, because the GET_STATUS of the session
        // set-up goes to the receiver and must still get its usual answer. An empty string means
        // that the stub sends nothing.
        if (f.type == "GET_STATUS" && f.namespaceText == Testing::kStubMediaNs) return std::string();
        if (f.type == "LOAD")
            return CastStubReceiver::frame(Testing::kStubMediaNs, "web-5", f.sourceId,
                                           R"({"type":"LOAD_FAILED","requestId":)" + std::to_string(f.requestId) + "}");
        return CastStubReceiver::standardReply(f);
    });
    auto client = connected(stub);
    ReceiverApplication app;
    app.transportId = "web-5";
    app.sessionId = "session-1";

    std::atomic<int> loadCode{-1};
    client->load(MediaLoadRequest{}, app, [&](const MediaStatus&, std::int32_t code) { loadCode = code; });
    ASSERT_TRUE(until([&] { return loadCode != -1; }));
    EXPECT_EQ(loadCode, kReplyNoStatus);

    std::atomic<int> statusOk{-1};
    client->getMediaStatus(app, [&](bool ok, const std::string&, double) { statusOk = ok; });
    // The request must be out before the clock moves, or the reply limit might start after the
    // jump and never come due.
    ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubMediaNs, "GET_STATUS").empty(); }));
    advance(static_cast<std::int64_t>(client->replyTimeoutMs));
    ASSERT_TRUE(until([&] { return statusOk != -1; }));
    EXPECT_EQ(statusOk, 0);
}

TEST_F(CastClientTest, MisbehavingStreamsGiveAClearOutcome)
{
    struct Case {
        const char* name;
        std::vector<std::string> pushes;  // sent one after another
        bool sessionSurvives;
    };
    const std::string a = statusWithVolume(0.25);
    const std::string b = statusWithVolume(0.5);
    // The first row cuts a after 3 and after 23 bytes; the first cut falls inside the four-byte
    // length in front of the envelope. Lengths are big-endian, so 00 01 00 01 announces 65537
    // bytes. Strings that hold zero bytes need the explicit size.
    const std::vector<Case> cases = {
        {"two frames in one write, then one split over three", {a + b, a.substr(0, 3), a.substr(3, 20), a.substr(23)}, true},
        {"an empty envelope is skipped", {std::string(4, '\0')}, true},
        {"an envelope of an unknown namespace is skipped",
         {CastStubReceiver::frame("urn:x-cast:com.google.cast.setup", "r", "s", "{}")}, true},
        {"a length of 4 GiB drops the connection", {std::string(4, '\xFF')}, false},
        {"a length just over the cap drops the connection", {std::string("\x00\x01\x00\x01", 4)}, false},
        {"CLOSE from the receiver ends the session",
         {CastStubReceiver::frame(Testing::kStubConnectionNs, "receiver-0", "s", R"({"type":"CLOSE"})")}, false},
    };
    for (const auto& c : cases) {
        CastStubReceiver stub(certificates().first);
        auto client = connected(stub);
        const int before = m_seen.disconnected;
        for (const auto& bytes : c.pushes) stub.push(bytes);
        if (c.sessionSurvives) {
            // A status sent after the bad bytes is still read, in order.
            stub.push(statusWithVolume(0.75));
            // The level 0.75 appears neither in the pushed frames nor as the stub's starting
            // level, so only this last status can satisfy the wait.
            EXPECT_TRUE(until([&] { return client->volume().level == 0.75; })) << c.name;
            EXPECT_TRUE(client->sessionUp) << c.name;
            EXPECT_EQ(m_seen.disconnected, before) << c.name;
        } else {
            EXPECT_TRUE(until([&] { return m_seen.disconnected == before + 1; })) << c.name;
            EXPECT_FALSE(client->sessionUp) << c.name;
        }
        // Ends a surviving session before its stub goes out of scope, which would otherwise look
        // like a lost connection. Where the session has ended already, another close reports
        // nothing.
        client->close();
    }
}

TEST_F(CastClientTest, AuthenticationFailuresReportTheConnectionFailed)
{
    struct Case {
        const char* name;
        std::string reply;  // the receiver's answer to the challenge; empty: none
    };
    const std::vector<Case> cases = {
        {"an authentication error", std::string("\x1A\x02\x08\x01", 4)},
        {"neither response nor error", std::string()},
        {"an unreadable reply", std::string("\x12\x09", 2)},
        {"no reply at all", "none"},
    };
    for (const auto& c : cases) {
        CastStubReceiver stub(certificates().first);
        const std::string reply = c.reply;
        stub.setResponder([reply](const StubFrame& f) {
            if (f.namespaceText != Testing::kStubAuthNs) return CastStubReceiver::standardReply(f);
            // The word none is a marker for silence. An empty reply is something else: the stub
            // then does send an envelope, with an empty payload.
            if (reply == "none") return std::string();
            return CastStubReceiver::frame(Testing::kStubAuthNs, "receiver-0", f.sourceId, reply, true);
        });
        auto client = makeClient(stub);
        const int before = m_seen.failed;
        client->connect();
        // The clock may move only after the challenge has gone out and its limit is running. Of
        // the replies in the table only the unreadable one is two bytes long, which is how the
        // next step picks it out.
        ASSERT_TRUE(until([&] { return !stub.framesOf(Testing::kStubAuthNs).empty(); })) << c.name;
        // Unanswered (or unreadable) challenges end by the time limit.
        if (c.reply == "none" || c.reply.size() == 2) advance(static_cast<std::int64_t>(client->authTimeoutMs));
        EXPECT_TRUE(until([&] { return m_seen.failed == before + 1; })) << c.name;
        EXPECT_EQ(m_seen.connected, 0) << c.name;
        EXPECT_FALSE(client->sessionUp || client->authenticating) << c.name;
    }
}

// A receiver holds to its sessions: on a new connection it answers nothing until the sender
// authenticated again and CONNECTed to the receiver and to the running application.
TEST_F(CastClientTest, ADroppedConnectionIsTakenUpWithTheWholeSessionAndTheHeldFramesFollow)
{
    CastStubReceiver stub(certificates().first);
    stub.holdToSessions(true);
    auto client = connected(stub);
    // Moving the clock on for each attempt must not end the wait for the receiver.
    client->reconnectWindowMs = 3600000;
    std::atomic<int> launched{0};
    client->launch(kDefaultMediaReceiver, [&](const ReceiverApplication&, std::int32_t code) {
        if (code == kReplyReceived) ++launched;
    });
    ASSERT_TRUE(until([&] { return launched == 1 && client->currentApplication(); }));
    // Copied before the drop and used at the end to ask on the new connection, where the same
    // application must still be reachable.
    const ReceiverApplication application = *client->currentApplication();
    stub.drop();
    ASSERT_TRUE(until([&] { return m_seen.lost == 1; }));
    // Set while there is no connection, so these are held. Three different levels make it visible
    // if one is lost, merged or sent out of order.
    client->setVolume(0.1);
    client->setVolume(0.2);
    client->setVolume(0.3);
    // The reconnection waits on the main queue's clock: move it on until the new connection came.
    ASSERT_TRUE(until([&] {
        // The condition itself moves the clock, one delay per poll, and stops once the second
        // connection is there; going on could make the new session's own time limits come due.
        if (stub.connections() < 2) advance(static_cast<std::int64_t>(client->reconnectDelayMs));
        return stub.framesOf(Testing::kStubReceiverNs, "SET_VOLUME").size() == 3 && m_seen.reconnected == 1;
    }));
    // Only the second connection counts, and heartbeats are left out because their timing against
    // the other frames is not fixed.
    std::vector<std::string> again;
    for (const auto& f : stub.frames())
        if (f.connection == 2 && f.namespaceText != Testing::kStubHeartbeatNs) {
            EXPECT_FALSE(f.outsideSession) << f.namespaceText << " " << f.type;
            again.push_back(f.namespaceText == Testing::kStubAuthNs ? "auth" : f.type + " " + f.destinationId);
        }
    const std::vector<std::string> expected = {"auth",
                                               "CONNECT receiver-0",
                                               "GET_STATUS receiver-0",
                                               "CONNECT web-5",
                                               "SET_VOLUME receiver-0",
                                               "SET_VOLUME receiver-0",
                                               "SET_VOLUME receiver-0"};
    EXPECT_EQ(again, expected);
    // Ten characters starting at the word level take in the closing quote, the colon and a value
    // with one decimal, such as 0.1.
    std::vector<std::string> levels;
    for (const auto& f : stub.framesOf(Testing::kStubReceiverNs, "SET_VOLUME"))
        levels.push_back(f.payload.substr(f.payload.find("level"), 10));
    EXPECT_EQ(levels, (std::vector<std::string>{"level\":0.1", "level\":0.2", "level\":0.3"}));
    EXPECT_EQ(m_seen.reconnected, 1);
    EXPECT_EQ(m_seen.disconnected, 0);
    EXPECT_TRUE(client->sessionUp);
    EXPECT_FALSE(client->reconnecting);
    // The media session answers on the new connection.
    std::atomic<int> answered{0};
    client->getMediaStatus(application, [&](bool ok, const std::string&, double) {
        answered = ok ? 1 : 2;
    });
    ASSERT_TRUE(until([&] { return answered != 0; }));
    EXPECT_EQ(answered, 1);
}

TEST_F(CastClientTest, AVolumeTheDropTookIsAskedAgainOnTheNewConnection)
{
    // The receiver's level is 0.5; the first SET_VOLUME comes as its connection drops, and never
    // reaches it. On the new connection it answers each SET_VOLUME with the level it took.
    CastStubReceiver stub(certificates().first);
    stub.holdToSessions(true);
    std::mutex mutex;
    double level = 0.5;
    // Answers the two requests that concern the volume and leaves the rest to the standard reply.
    // The level lives outside the lambda, under the mutex, so it carries over from one connection
    // to the next.
    stub.setResponder([&](const StubFrame& f) {
        if (f.namespaceText == Testing::kStubReceiverNs && (f.type == "SET_VOLUME" || f.type == "GET_STATUS")) {
            std::lock_guard lock(mutex);
            // The connection is cut and nothing is answered, while level stays 0.5, as if the
            // request had never arrived.
            if (f.type == "SET_VOLUME" && f.connection == 1) {
                stub.drop();
                return std::string();
            }
            if (f.type == "SET_VOLUME") {
                rapidjson::Document d;
                d.Parse(f.payload.c_str());
                if (d.IsObject() && d.HasMember("volume") && d["volume"].HasMember("level"))
                    level = d["volume"]["level"].GetDouble();
            }
            // Echoes the request's id, so the client can match it to what it asked, and reports
            // the level held now: 0.5 for a GET_STATUS before the change, 0.3 after it.
            return CastStubReceiver::frame(f.namespaceText, f.destinationId, f.sourceId,
                                           R"({"type":"RECEIVER_STATUS","requestId":)" + std::to_string(f.requestId) +
                                               R"(,"status":{"volume":{"level":)" + std::to_string(level) +
                                               R"(,"muted":false}}})");
        }
        return CastStubReceiver::standardReply(f);
    });
    auto client = connected(stub);
    client->reconnectWindowMs = 3600000;
    ASSERT_TRUE(until([&] { return client->volume().level == 0.5; }));
    client->setVolume(0.3);
    ASSERT_TRUE(until([&] {
        // Waits for the loss to be noticed before moving the clock; until then there is no
        // reconnect delay to run down.
        if (m_seen.lost == 1 && stub.connections() < 2) advance(static_cast<std::int64_t>(client->reconnectDelayMs));
        return m_seen.reconnected == 1;
    }));
    ASSERT_TRUE(until([&] { return client->volume().level == 0.3; })) << "the receiver took the level asked";
    const auto asked = stub.framesOf(Testing::kStubReceiverNs, "SET_VOLUME");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].connection, 2u);
    EXPECT_NE(asked[1].payload.find(R"("level":0.3)"), std::string::npos) << asked[1].payload;
    // Answered, it is not asked a third time, however often the connection drops.
    stub.drop();
    ASSERT_TRUE(until([&] {
        if (m_seen.lost == 2 && stub.connections() < 3) advance(static_cast<std::int64_t>(client->reconnectDelayMs));
        return m_seen.reconnected == 2;
    }));
    // Still the two from before: the answer on connection 2 settled the request, so connection 3
    // brings none.
    EXPECT_EQ(stub.framesOf(Testing::kStubReceiverNs, "SET_VOLUME").size(), 2u);
}

TEST_F(CastClientTest, AReceiverThatDoesNotComeBackEndsTheSessionWhenTheWindowCloses)
{
    CastStubReceiver stub(certificates().first);
    auto client = connected(stub);
    // Refusing comes before the drop, or a quick attempt could still get through.
    stub.setAccepting(false);
    stub.drop();
    ASSERT_TRUE(until([&] { return m_seen.lost == 1; }));
    EXPECT_TRUE(client->sessionUp) << "kept while it may come back";
    // Waited for, which is said within seconds, for longer than a receiver takes to restart.
    advance(static_cast<std::int64_t>(client->stillWaitingAfterMs));
    ASSERT_TRUE(until([&] { return m_seen.stillWaiting == 1; }));
    // These bound the client's own defaults, so a change to either has to stay within them: word
    // of the wait by 4 s, and at least 20 s of waiting.
    EXPECT_LE(client->stillWaitingAfterMs, 4000u);
    EXPECT_GE(client->reconnectWindowMs, 20000u);
    // Lands one millisecond short of the window. With 4000 and 20000, for example, 4000 + 15999 =
    // 19999, and the next advance(1) closes it.
    advance(static_cast<std::int64_t>(client->reconnectWindowMs - client->stillWaitingAfterMs) - 1);
    EXPECT_EQ(m_seen.disconnected, 0);
    advance(1);
    ASSERT_TRUE(until([&] { return m_seen.disconnected == 1; }));
    EXPECT_EQ(m_seen.waitEnded, 1) << "the wait's word ends as the session does";
    EXPECT_FALSE(client->sessionUp);
    EXPECT_FALSE(client->reconnecting);
    EXPECT_EQ(m_seen.reconnected, 0);
    // Nothing more is tried once it ended.
    const auto tried = stub.connections();
    // Four times the ceiling of the delay between attempts, so an attempt left scheduled would
    // have come due.
    advance(static_cast<std::int64_t>(client->reconnectDelayCeilingMs) * 4);
    EXPECT_EQ(stub.connections(), tried);
}

// A receiver slow to come back: each attempt's connection is taken and never answered, so each
// fails while connecting, at the connection's own limit. The session is kept for the whole
// window all the same, and the attempts go on meanwhile.
TEST_F(CastClientTest, AttemptsThatTimeOutWhileConnectingKeepTheSessionForTheWholeWindow)
{
    CastStubReceiver stub(certificates().first);
    auto client = connected(stub);
    // Shortened after the first connection, so only the reconnection attempts run into it. This
    // limit passes in real time, unlike the delays between attempts.
    client->connectTimeoutMs = 200;
    stub.setAnswering(false);
    stub.drop();
    ASSERT_TRUE(until([&] { return m_seen.lost == 1; }));
    // The clock moves on by at most two seconds for each attempt: past its delay, and then the
    // attempt's connection runs out in real time.
    std::int64_t moved = 0;
    // Seeing attempt 2 begin shows that attempt 1 failed and was followed up. Steps of 10 ms, up
    // to 2000 ms per round, move the clock by no more than 4 * 2000 = 8000 ms in all.
    for (std::uint32_t attempt = 2; attempt <= 5; ++attempt) {
        std::int64_t forThisOne = 0;
        ASSERT_TRUE(until([&] {
            if (client->reconnectAttempts >= attempt) return true;
            if (forThisOne < 2000) {
                advance(10);
                forThisOne += 10;
                moved += 10;
            }
            return false;
        })) << "attempt " << attempt;
        EXPECT_EQ(m_seen.disconnected, 0) << "attempt " << attempt;
    }
    // An attempt that fails inside the window is not reported as a failed connection, since the
    // session still stands.
    EXPECT_EQ(m_seen.failed, 0);
    EXPECT_TRUE(client->sessionUp);
    EXPECT_TRUE(client->reconnecting);
    ASSERT_LT(moved, static_cast<std::int64_t>(client->reconnectWindowMs) - 1);
    // Brings the total to one millisecond short of the window: with 8000 of 20000 ms moved, this
    // adds 11999.
    advance(static_cast<std::int64_t>(client->reconnectWindowMs) - moved - 1);
    EXPECT_EQ(m_seen.disconnected, 0);
    advance(1);
    ASSERT_TRUE(until([&] { return m_seen.disconnected == 1; }));
    EXPECT_FALSE(client->sessionUp);
}

TEST_F(CastClientTest, ChangedCertificateIsRefused)
{
    // Shared by the clients below, as the pinned key has to outlive the client that learnt it.
    auto pins = std::make_shared<ReceiverPins>();
    {
        CastStubReceiver first(certificates().first);
        auto client = connected(first, pins);
        client->close();
    }
    ASSERT_TRUE(pins->pinned("stub-receiver-id"));

    // Same receiver id, other key: only the certificate tells the two apart.
    CastStubReceiver impostor(certificates().second);
    auto client = makeClient(impostor, pins);
    client->connect();
    ASSERT_TRUE(until([&] { return m_seen.failed == 1; }));
    EXPECT_EQ(m_seen.connected, 1);
    EXPECT_TRUE(impostor.frames().empty()) << "nothing is said to a receiver with another key";

    // The receiver that was pinned is still welcome; a forgotten one is trusted anew.
    CastStubReceiver again(certificates().first);
    // The returned pointer can be dropped, since m_clients holds the client until TearDown.
    connected(again, pins);
    EXPECT_EQ(m_seen.connected, 2);
    // The certificate refused above is accepted after this, as no key is left to compare it with.
    pins->forget("stub-receiver-id");
    CastStubReceiver renewed(certificates().second);
    connected(renewed, pins);
    EXPECT_EQ(m_seen.connected, 3);
}

}  // namespace
}  // namespace TestFile_renderers_cast_CastClientTest
}  // namespace Corvelane::Chromecast
