// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/ChromecastSender.h"
#include "renderers/cast/CastMessages.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/audio/output/TestPreferences.h"
#include "tests/renderers/cast/CastSenderHarness.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_cast_ChromecastSenderTest {
namespace {

using namespace std::chrono_literals;
using Testing::launchedSender;
using Testing::PlayingSender;
using Testing::SenderCertificates;
using Testing::SenderClient;
using Testing::senderUntil;
using Corvelane::Testing::CastStubReceiver;
using Corvelane::Testing::StubFrame;

TEST(ChromecastSenderForms, ContentIdsAndPollRealignment)
{
    struct Case {
        const char* contentId;
        std::int64_t id;
    };
    const std::vector<Case> cases = {
        {"http://10.0.0.2:49152/corvelane/castAudio_12.wav", 12},
        {"http://10.0.0.2:49152/corvelane/castAudio_4094_0f3a.wav", 4094},
        {"http://10.0.0.2/corvelane/other_12.wav", -1},
        {"castAudio_12.wav", -1},
        {"http://x/castAudio_.wav", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ChromecastSender::trackIdOfContent(c.contentId), c.id) << c.contentId;
    EXPECT_EQ(ChromecastSender::pollDelayMs(12.250), 750);
    EXPECT_EQ(ChromecastSender::pollDelayMs(3.0), 1000);
    EXPECT_EQ(ChromecastSender::pollDelayMs(0.999), 1);
}

TEST(ChromecastSenderForms, TheSlotBufferIsCappedJustUnderTwoGibibytes)
{
    auto owner = std::make_shared<SenderClient>();
    const auto sender =
        std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{}, std::make_shared<Chromecast::ReceiverPins>());
    // Before any device is chosen, and whatever the preferences.
    EXPECT_EQ(sender->outputKind(), 3);
    EXPECT_FALSE(sender->isLocalOutput());

    // Unset, zero and negative sizes take the derived size, never less than 128 MiB.
    const std::uint64_t derivedMiB = [] {
        Audio::Testing::PreferencesScope unset;
        return Audio::maxAudioBufferMiB();
    }();
    struct Case {
        double storedMiB;
        std::uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {-1, std::min<std::uint64_t>(derivedMiB << 20, 2055307219)},
        {0, std::min<std::uint64_t>(derivedMiB << 20, 2055307219)},
        {1024, 1073741824},
        {1960, 2055208960},
        {2047, 2055307219},
        // 2048 MiB shifted in 32 bits is 0; 4096 MiB is 4 GiB.
        {2048, 2055307219},
        {4096, 2055307219},
    };
    for (const auto& c : cases) {
        Audio::Testing::PreferencesScope prefs({{"MaxAudioBufferSize", c.storedMiB}});
        EXPECT_EQ(sender->maxBufferBytes(), c.bytes) << c.storedMiB;
    }
}

TEST(ChromecastSender, SessionFromOpenToStop)
{
    SenderCertificates certs;
    CastStubReceiver stub(certs.tls);
    Corvelane::Testing::LoopbackHttpServer info(
        [](const Corvelane::Testing::LoopbackRequest&) {
            return Corvelane::Testing::LoopbackReply::make(
                200, R"({"device_info":{"capabilities":{"hi_res_audio_supported":true}}})", "application/json");
        },
        certs.tls);

    auto owner = std::make_shared<SenderClient>();
    auto pins = std::make_shared<Chromecast::ReceiverPins>();
    auto sender = std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{}, pins);
    sender->baseUrl = "http://127.0.0.1:49152/corvelane";
    sender->receiverHttpsPort = info.port();
    sender->scanner = Chromecast::Networking::DeviceScanner::create(pins);
    Chromecast::Networking::DiscoveredDevice receiver;
    receiver.id = "stub-id";
    receiver.friendlyName = "Stub";
    receiver.model = "Stub Audio";
    receiver.address = "127.0.0.1";
    receiver.port = stub.port();
    sender->scanner->addOrUpdateDevice(receiver);
    sender->onDevicesChanged();
    ASSERT_EQ(sender->devicesCopy().size(), 1u);
    EXPECT_EQ(sender->devicesCopy()[0].sampleRates, (std::vector<std::uint32_t>{44100, 48000}));

    // Open: the capabilities request, then the connection.
    std::atomic<int> opened{-1};
    sender->openDevice("stub-id", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(senderUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(info.requests().at(0).target, "/setup/eureka_info?params=device_info.capabilities");
    EXPECT_EQ(sender->selectedDevice().sampleRates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000}))
        << "a hi-res answer adds the high rates";

    // The receiver's volume is its master volume; the second device control does not exist.
    sender->setVolumeScalar(1, 0.25);
    sender->setVolumeScalar(2, 0.3);
    sender->setVolumeScalar(1, 0.5);
    ASSERT_TRUE(senderUntil([&] { return stub.framesOf(Corvelane::Testing::kStubReceiverNs, "SET_VOLUME").size() == 2; }));
    EXPECT_NE(stub.framesOf(Corvelane::Testing::kStubReceiverNs, "SET_VOLUME")[0].payload.find(R"({"level":0.25})"),
              std::string::npos);
    EXPECT_NE(stub.framesOf(Corvelane::Testing::kStubReceiverNs, "SET_VOLUME")[1].payload.find(R"({"level":0.5})"),
              std::string::npos);
    // The level is the one the receiver reports back, which may come after the frame.
    EXPECT_TRUE(senderUntil([&] { return sender->volumeScalar(1) == 0.5; })) << "the level the receiver reported";

    // Acquire: LAUNCH, then CONNECT to the application's transport.
    std::atomic<int> acquired{-1};
    sender->acquireDevice([&](int code) { acquired = code; });
    ASSERT_TRUE(senderUntil([&] { return acquired != -1; }));
    EXPECT_EQ(acquired, 0);
    EXPECT_EQ(owner->reloads, 1);
    ASSERT_FALSE(stub.framesOf(Corvelane::Testing::kStubReceiverNs, "LAUNCH").empty());
    EXPECT_NE(stub.framesOf(Corvelane::Testing::kStubReceiverNs, "LAUNCH")[0].payload.find(R"("appId":"CC1AD845")"),
              std::string::npos);
    ASSERT_TRUE(senderUntil([&] {
        for (const auto& f : stub.framesOf(Corvelane::Testing::kStubConnectionNs, "CONNECT"))
            if (f.destinationId == "web-5") return true;
        return false;
    }));

    // Play: the slot is served as a WAVE file whose address the LOAD carries.
    Renderers::Testing::SlotSpec slotFill;
    slotFill.frames = 44100 * 4;
    Renderers::Testing::fillSlot(*sender, 0, slotFill);
    std::atomic<int> played{-1};
    sender->playSlot(0, [&](bool ok) { played = ok; });
    ASSERT_EQ(played, 1);
    ASSERT_EQ(sender->startPlayback(), 0);
    EXPECT_EQ(sender->startPlayback(), 7);
    ASSERT_TRUE(senderUntil([&] { return sender->mediaSessionId == 7; }));
    const StubFrame load = stub.framesOf(Corvelane::Testing::kStubMediaNs, "LOAD").at(0);
    const std::int64_t trackId = sender->servedSlot(0).trackId;
    Chromecast::MediaLoadRequest expected;
    expected.title = "Corvelane gapless playback";
    expected.contentId = sender->contentUrl(trackId);
    expected.contentType = "audio/wav";
    expected.streamType = Chromecast::StreamType::live;
    EXPECT_EQ(load.payload, Chromecast::loadPayload(expected, "session-1", load.requestId));
    const std::string name = expected.contentId.substr(expected.contentId.rfind('/') + 1);
    const auto served = sender->trackIdForFileName("castAudio_", name);
    ASSERT_TRUE(served);
    const std::int64_t handle = sender->resetTrackState(*served);
    std::vector<std::uint8_t> head(64);
    ASSERT_EQ(sender->serveAudio(handle, head.data(), 64), 64);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 12), "WAVE");
    sender->closeServedFile(handle);

    // The position poll asks once a second.
    ASSERT_TRUE(senderUntil([&] { return !stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").empty(); }));

    EXPECT_TRUE(sender->setPaused(true));
    EXPECT_TRUE(sender->setPaused(false));
    std::atomic<int> sought{-1};
    sender->seek(44100 * 2, [&](bool ok, std::int64_t) { sought = ok; });
    ASSERT_TRUE(senderUntil([&] { return sought != -1; }));
    EXPECT_EQ(sought, 1);
    const StubFrame seek = stub.framesOf(Corvelane::Testing::kStubMediaNs, "SEEK").at(0);
    EXPECT_NE(seek.payload.find(R"("currentTime":2.0)"), std::string::npos) << seek.payload;

    // Starvation while paused: ten starved reads are borne, the eleventh stops the media.
    sender->playerState = 2;
    const std::size_t stopsBefore = stub.framesOf(Corvelane::Testing::kStubMediaNs, "STOP").size();
    for (int i = 0; i < 10; ++i) sender->onReadResult(true, 88200);
    EXPECT_FALSE(sender->stoppedOnStarvation);
    sender->onReadResult(false, 0);
    for (int i = 0; i < 10; ++i) sender->onReadResult(true, 88200);
    EXPECT_FALSE(sender->stoppedOnStarvation) << "a read with data starts the count again";
    sender->onReadResult(true, 88200);
    EXPECT_TRUE(sender->stoppedOnStarvation);
    ASSERT_TRUE(senderUntil([&] {
        return stub.framesOf(Corvelane::Testing::kStubMediaNs, "STOP").size() == stopsBefore + 1;
    }));
    sender->playerState = 3;
    EXPECT_TRUE(sender->isPaused());
    // Resuming loads a new file and seeks to where the starvation stopped.
    const std::size_t loadsBefore = stub.framesOf(Corvelane::Testing::kStubMediaNs, "LOAD").size();
    const std::size_t seeksBefore = stub.framesOf(Corvelane::Testing::kStubMediaNs, "SEEK").size();
    EXPECT_TRUE(sender->setPaused(false));
    EXPECT_FALSE(sender->stoppedOnStarvation);
    ASSERT_TRUE(senderUntil([&] {
        return stub.framesOf(Corvelane::Testing::kStubMediaNs, "SEEK").size() == seeksBefore + 1;
    }));
    EXPECT_EQ(stub.framesOf(Corvelane::Testing::kStubMediaNs, "LOAD").size(), loadsBefore + 1);
    EXPECT_NE(sender->servedSlot(0).trackId, trackId);

    // Stop: media STOP, then CLOSE to the transport and the receiver's STOP.
    sender->playerState = 1;
    stub.setResponder(CastStubReceiver::standardReply);
    const std::size_t framesBefore = stub.frames().size();
    sender->stop();
    ASSERT_TRUE(senderUntil([&] { return !sender->application().has_value(); }));
    ASSERT_TRUE(senderUntil([&] {
        const auto all = stub.frames();
        return !all.empty() && all.back().type == "STOP" && all.back().namespaceText == Corvelane::Testing::kStubReceiverNs;
    }));
    std::vector<std::string> tail;
    const auto all = stub.frames();
    for (std::size_t i = framesBefore; i < all.size(); ++i)
        if (all[i].namespaceText != Corvelane::Testing::kStubHeartbeatNs && all[i].type != "GET_STATUS")
            tail.push_back(all[i].type + " " + all[i].destinationId);
    EXPECT_EQ(tail, (std::vector<std::string>{"STOP web-5", "CLOSE web-5", "STOP receiver-0"}));
    EXPECT_FALSE(sender->started);
    ASSERT_FALSE(owner->startedReports.empty());
    EXPECT_FALSE(owner->startedReports.back());
    sender->shutdown(true);
}

// The receiver's own remote pauses and resumes: the player hears of both. A receiver that
// never asks for the stream ends playback with the fatal error, not a passing alert.
TEST(ChromecastSender, TheReceiversOwnPauseReachesThePlayerAndASilentReceiverIsFatal)
{
    SenderCertificates certs;
    CastStubReceiver stub(certs.tls);
    Corvelane::Testing::LoopbackHttpServer info(
        [](const Corvelane::Testing::LoopbackRequest&) { return Corvelane::Testing::LoopbackReply::make(404, "no"); },
        certs.tls);
    auto owner = std::make_shared<SenderClient>();
    const auto sender = launchedSender(owner, stub.port(), info.port());
    ASSERT_TRUE(sender);
    // The stub never fetches the served file: with no time given it, the watchdog gives up
    // at once.
    sender->firstRequestWaitMs = 0;
    ASSERT_EQ(sender->startPlayback(), 0);
    ASSERT_TRUE(senderUntil([&] { return !owner->fatal.empty(); }));
    EXPECT_EQ(owner->fatal, std::vector<std::string>{Util::localizedString("AudioNetworkFirewallBlockingIssue")});

    // The LOAD is answered BUFFERING, the poll PLAYING: the player is told it plays.
    ASSERT_TRUE(senderUntil([&] { return sender->playerState.load() == 1; }));
    ASSERT_TRUE(senderUntil([&] { return !owner->playStates.empty(); }));
    EXPECT_EQ(owner->playStates.back(), 1);
    const std::string senderId = stub.framesOf(Corvelane::Testing::kStubMediaNs, "LOAD").at(0).sourceId;
    const auto status = [&](const char* state) {
        stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, "web-5", senderId,
                                          std::string(R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":7,"playerState":")") +
                                              state + R"(","currentTime":1.0,"media":{"contentId":"http://127.0.0.1/castAudio_1.wav"}}]})"));
    };
    // The poll's own answers say PLAYING: a pause pushed between them holds until the next
    // one, which is all the player needs to have seen it.
    stub.setResponder([](const StubFrame& f) {
        if (f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS") return std::string();
        return CastStubReceiver::standardReply(f);
    });
    const std::size_t before = owner->playStates.size();
    status("PAUSED");
    ASSERT_TRUE(senderUntil([&] { return owner->playStates.size() > before && owner->playStates.back() == 2; }));
    EXPECT_TRUE(sender->isPaused());
    status("PLAYING");
    ASSERT_TRUE(senderUntil([&] { return owner->playStates.back() == 1; }));
    EXPECT_FALSE(sender->isPaused());
    sender->shutdown(true);
}

// Another sender loads its media on the receiver, or another application takes it: the player
// hears it by the receiver's name, the output no longer reads as playing on, and its stop sends
// nothing that would stop what now runs there. Its own statuses, one of another track of its
// own file among them, are no takeover.
TEST(ChromecastSender, AReceiverTakenByAnotherSenderIsLeftToIt)
{
    struct Case {
        const char* name;
        std::string ns;
        std::string source;
        std::string status;
        bool takenOver;
    };
    const auto media = [](int session, const std::string& contentId, const char* state = "PLAYING") {
        return R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":)" + std::to_string(session) +
               R"(,"playerState":")" + state + R"(","currentTime":1.0,"media":{"contentId":")" + contentId + R"("}}]})";
    };
    const std::vector<Case> cases = {
        {"another sender's media", Corvelane::Testing::kStubMediaNs, "web-5",
         media(8, "http://192.0.2.7/other-sender/song.flac"), true},
        {"another media session of a file of ours", Corvelane::Testing::kStubMediaNs, "web-5",
         media(8, "http://127.0.0.1/castAudio_1.wav"), true},
        {"another application", Corvelane::Testing::kStubReceiverNs, "receiver-0",
         R"({"type":"RECEIVER_STATUS","requestId":0,"status":{"applications":[{"appId":"233637DE","displayName":"Other Player","sessionId":"session-2","transportId":"web-9","namespaces":[]}],"volume":{"level":0.5,"muted":false}}})",
         true},
        {"its own media", Corvelane::Testing::kStubMediaNs, "web-5", media(7, "http://127.0.0.1/castAudio_3.wav"), false},
        {"a late idle report of a session it replaced", Corvelane::Testing::kStubMediaNs, "web-5",
         media(6, "http://127.0.0.1/castAudio_0.wav", "IDLE"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingSender playing;
        ASSERT_TRUE(playing.sender);
        CastStubReceiver& stub = playing.stub;
        const auto& owner = playing.owner;
        const auto& sender = playing.sender;
        EXPECT_TRUE(sender->playsOnUnheard());
        const std::size_t before = stub.frames().size();
        stub.push(CastStubReceiver::frame(c.ns, c.source, "*", c.status));
        if (!c.takenOver) {
            // A poll later, nothing was said.
            const auto polls = stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size();
            ASSERT_TRUE(senderUntil([&] { return stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size() > polls + 1; }));
            EXPECT_TRUE(owner->lost.empty());
            EXPECT_TRUE(owner->taken.empty());
            EXPECT_TRUE(owner->fatal.empty()) << "nor taken for a stop of its own";
            EXPECT_FALSE(sender->takenOver);
            sender->shutdown(true);
            continue;
        }
        // Said as taken by another, not as gone.
        ASSERT_TRUE(senderUntil([&] { return !owner->taken.empty(); }));
        EXPECT_EQ(owner->taken, std::vector<std::string>{"Stub"});
        EXPECT_TRUE(owner->lost.empty());
        EXPECT_FALSE(sender->playsOnUnheard());
        // The controller stops the output: it ends at once, waiting for no STOP's answer.
        sender->stop();
        EXPECT_FALSE(sender->started);
        sender->shutdown(true);
        for (std::size_t i = before; i < stub.frames().size(); ++i) {
            const StubFrame& f = stub.frames()[i];
            EXPECT_FALSE(f.type == "STOP" || f.type == "LOAD" || f.type == "LAUNCH" || f.type == "PAUSE")
                << f.namespaceText << " " << f.payload;
        }
    }
}

// Only the transport of the application launched here, and this output's media session,
// speak of what it plays: a status another application's connection sends (whatever session
// it names), an idle one of another media session on its own transport, and an answer from
// another connection that carries the id of a request of ours change nothing: no word, no
// stop, the poll goes on. The output's own status still acts.
TEST(ChromecastSender, StatusesOfAnotherConnectionOrSessionChangeNothing)
{
    const auto media = [](std::int64_t requestId, int session, const char* state, const std::string& contentId) {
        return R"({"type":"MEDIA_STATUS","requestId":)" + std::to_string(requestId) +
               R"(,"status":[{"mediaSessionId":)" + std::to_string(session) + R"(,"playerState":")" + state +
               R"(","currentTime":1.0,"media":{"contentId":")" + contentId + R"("}}]})";
    };
    const std::string ours = "http://127.0.0.1/castAudio_1.wav";
    const std::string theirs = "http://192.0.2.7/other-app/song.flac";
    struct Case {
        const char* name;
        std::string source;  // who sends it
        std::string status;  // pushed as it is; empty: the answer to the poll below
        bool answersThePoll = false;
    };
    const std::vector<Case> cases = {
        {"another application's transport: our session's id, idle", "web-9", media(0, 7, "IDLE", ours)},
        {"another application's transport: our session's id, paused", "web-9", media(0, 7, "PAUSED", ours)},
        {"another application's transport: its own session, idle", "web-9", media(0, 1, "IDLE", theirs)},
        {"another application's transport: its own session, playing", "web-9", media(0, 1, "PLAYING", theirs)},
        {"the platform's connection: our session's id, idle", "receiver-0", media(0, 7, "IDLE", ours)},
        {"our transport: another session, idle", "web-5", media(0, 8, "IDLE", ours)},
        {"another connection answers the poll's id with no session", "web-9", "", true},
        {"another connection answers the poll's id with its session idle", "web-9", "", true},
    };
    // Each case on its own, so that one that fails does not hide the next.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        PlayingSender playing;
        ASSERT_TRUE(playing.sender);
        CastStubReceiver& stub = playing.stub;
        const auto& owner = playing.owner;
        const auto& sender = playing.sender;
        const std::string senderId = stub.framesOf(Corvelane::Testing::kStubMediaNs, "LOAD").at(0).sourceId;
        std::atomic<int> foreignAnswers{0};
        if (c.answersThePoll) {
            // Every poll is answered first from the other connection, with the poll's own id.
            const bool idle = std::string(c.name).find("idle") != std::string::npos;
            stub.setResponder([&, idle](const StubFrame& f) {
                if (f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS") {
                    ++foreignAnswers;
                    const std::string foreign =
                        idle ? media(f.requestId, 7, "IDLE", ours)
                             : R"({"type":"MEDIA_STATUS","requestId":)" + std::to_string(f.requestId) + R"(,"status":[]})";
                    return CastStubReceiver::frame(f.namespaceText, c.source, f.sourceId, foreign) +
                           CastStubReceiver::standardReply(f);
                }
                return CastStubReceiver::standardReply(f);
            });
        } else {
            stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, c.source, "*", c.status));
            stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, c.source, senderId, c.status));
        }
        // Two polls later, nothing was said and the output plays on.
        const auto polls = stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size();
        ASSERT_TRUE(senderUntil([&] { return stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size() > polls + 2; }));
        if (c.answersThePoll) {
            EXPECT_GT(foreignAnswers.load(), 1);
        }
        EXPECT_TRUE(owner->fatal.empty());
        EXPECT_TRUE(owner->infos.empty());
        EXPECT_TRUE(owner->taken.empty());
        EXPECT_TRUE(owner->lost.empty());
        EXPECT_TRUE(owner->finished.empty());
        EXPECT_EQ(std::count(owner->playStates.begin(), owner->playStates.end(), 2), 0) << "never shown paused";
        EXPECT_EQ(sender->playerState.load(), 1);
        EXPECT_TRUE(sender->playsOnUnheard());
        EXPECT_FALSE(sender->takenOver);

        // Its own transport's word of its own session still acts.
        stub.setResponder([](const StubFrame& f) {
            if (f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS") return std::string();
            return CastStubReceiver::standardReply(f);
        });
        stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, "web-5", senderId, media(0, 7, "PAUSED", ours)));
        ASSERT_TRUE(senderUntil([&] { return !owner->playStates.empty() && owner->playStates.back() == 2; }));
        EXPECT_TRUE(sender->isPaused());
        stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, "web-5", senderId, media(0, 7, "IDLE", ours)));
        ASSERT_TRUE(senderUntil([&] { return !owner->fatal.empty(); }));
        EXPECT_NE(owner->fatal[0].find("\u201cStub\u201d"), std::string::npos) << owner->fatal[0];
        sender->shutdown(true);
    };
    for (const auto& c : cases) check(c);
}

// A receiver that reports buffering and never plays is said to be waited for, then given up
// on, within its bounds, whether it never started or went back to buffering while it played;
// one that plays again in time is not given up on, and a quit while it buffers waits for
// nothing it says.
TEST(ChromecastSender, AReceiverStuckBufferingIsSaidThenGivenUpAndAQuitDoesNotWaitForIt)
{
    using Clock = std::chrono::steady_clock;
    enum class Then { staysBuffering, playsBeforeTheNotice, playsAfterTheNotice, pausedAfterTheNotice, quit };
    struct Case {
        const char* name;
        bool fromTheLoad;  // buffering from the load on, else after it played
        Then then;
        bool answersPolls = true;  // false: the receiver leaves every status request unanswered
    };
    const std::vector<Case> cases = {
        {"never starts", true, Then::staysBuffering},
        {"never starts, and leaves every status request unanswered", true, Then::staysBuffering, false},
        {"buffers again while playing and stays", false, Then::staysBuffering},
        {"buffers a moment, then plays", false, Then::playsBeforeTheNotice},
        {"never starts in time for the notice, then plays", true, Then::playsAfterTheNotice},
        {"buffers past the notice, then is paused", false, Then::pausedAfterTheNotice},
        {"quit while it never starts", true, Then::quit},
    };
    const auto media = [](std::int64_t requestId, const char* state) {
        return R"({"type":"MEDIA_STATUS","requestId":)" + std::to_string(requestId) +
               R"(,"status":[{"mediaSessionId":7,"playerState":")" + state +
               R"(","currentTime":1.0,"media":{"contentId":"http://127.0.0.1/castAudio_1.wav"}}]})";
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        SenderCertificates certs;
        CastStubReceiver stub(certs.tls);
        Corvelane::Testing::LoopbackHttpServer info(
            [](const Corvelane::Testing::LoopbackRequest&) { return Corvelane::Testing::LoopbackReply::make(404, "no"); },
            certs.tls);
        // What the receiver says of its player, in every answer from now on.
        std::atomic<const char*> state{c.fromTheLoad ? "BUFFERING" : "PLAYING"};
        stub.setResponder([&](const StubFrame& f) {
            if (f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS" && !c.answersPolls)
                return std::string();
            if (f.namespaceText == Corvelane::Testing::kStubMediaNs && (f.type == "GET_STATUS" || f.type == "LOAD"))
                return CastStubReceiver::frame(f.namespaceText, f.destinationId, f.sourceId,
                                               media(f.requestId, state.load()));
            return CastStubReceiver::standardReply(f);
        });
        auto owner = std::make_shared<SenderClient>();
        const auto sender = launchedSender(owner, stub.port(), info.port());
        ASSERT_TRUE(sender);
        sender->firstRequestWaitMs = 60000;
        sender->bufferingNoticeMs = 700;
        sender->bufferingLimitMs = 2000;
        const std::string senderId = stub.framesOf(Corvelane::Testing::kStubConnectionNs, "CONNECT").at(0).sourceId;
        const auto say = [&](const char* now) {
            state = now;
            stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, "web-5", senderId, media(0, now)));
        };
        ASSERT_EQ(sender->startPlayback(), 0);
        ASSERT_TRUE(senderUntil([&] { return sender->mediaSessionId == 7; }));
        if (!c.fromTheLoad) {
            ASSERT_TRUE(senderUntil([&] { return sender->playerState.load() == 1; }));
            say("BUFFERING");
        }
        ASSERT_TRUE(senderUntil([&] { return sender->playerState.load() == 0; }));
        const auto began = Clock::now();
        switch (c.then) {
        case Then::staysBuffering: {
            ASSERT_TRUE(senderUntil([&] { return !owner->infos.empty(); }));
            const auto said = Clock::now() - began;
            ASSERT_TRUE(senderUntil([&] { return !owner->fatal.empty(); }));
            const auto givenUp = Clock::now() - began;
            EXPECT_LT(said, 1500ms) << "said within its bound";
            EXPECT_LT(givenUp, 3000ms) << "given up within its bound";
            EXPECT_GE(givenUp, said);
            ASSERT_EQ(owner->infos.size(), 1u);
            EXPECT_NE(owner->infos[0].find("\u201cStub\u201d"), std::string::npos) << owner->infos[0];
            ASSERT_EQ(owner->fatal.size(), 1u);
            EXPECT_EQ(owner->fatal[0], Util::fillPlaceholders(Util::localizedString("CastReceiverNeverStarted"), {"Stub"}));
            break;
        }
        case Then::playsBeforeTheNotice:
        case Then::playsAfterTheNotice:
        case Then::pausedAfterTheNotice: {
            if (c.then != Then::playsBeforeTheNotice) {
                ASSERT_TRUE(senderUntil([&] { return !owner->infos.empty(); }));
            }
            say(c.then == Then::pausedAfterTheNotice ? "PAUSED" : "PLAYING");
            // Past the limit (three steps of the poll, a second apart, paused or not), nothing
            // more was said.
            const auto steps = sender->pollSteps.load();
            ASSERT_TRUE(senderUntil([&] { return sender->pollSteps.load() > steps + 3; }));
            EXPECT_GT(Clock::now() - began, 2000ms);
            EXPECT_TRUE(owner->fatal.empty());
            EXPECT_EQ(owner->infos.size(), c.then == Then::playsBeforeTheNotice ? 0u : 1u);
            break;
        }
        case Then::quit: {
            sender->stop();
            sender->shutdown(true);
            EXPECT_LT(Clock::now() - began, 2000ms) << "the quit waits for nothing the receiver says";
            EXPECT_TRUE(owner->fatal.empty());
            EXPECT_TRUE(owner->infos.empty());
            return;
        }
        }
        sender->shutdown(true);
    };
    for (const auto& c : cases) check(c);
}

// The receiver goes idle while it plays, with no stop or restart asked of it: the player is told
// by the receiver's name, and the next track, when one is loaded, ends this one so that it goes
// to the receiver in a new file; without one, playback ends with the word.
TEST(ChromecastSender, AReceiverThatStopsByItselfIsSaidAndGetsTheNextTrack)
{
    for (const bool nextLoaded : {true, false}) {
        SCOPED_TRACE(nextLoaded ? "a next track loaded" : "no next track");
        PlayingSender playing;
        ASSERT_TRUE(playing.sender);
        CastStubReceiver& stub = playing.stub;
        const auto& owner = playing.owner;
        const auto& sender = playing.sender;
        if (nextLoaded) {
            Renderers::Testing::SlotSpec next;
            next.frames = 44100 * 2;
            Renderers::Testing::fillSlot(*sender, 1, next);
        }
        // The receiver's answers say IDLE from now on, and it says so by itself too.
        const auto idle = [](std::int64_t requestId) {
            return R"({"type":"MEDIA_STATUS","requestId":)" + std::to_string(requestId) +
                   R"(,"status":[{"mediaSessionId":7,"playerState":"IDLE","currentTime":1.0,"media":{"contentId":"http://127.0.0.1/castAudio_0.wav"}}]})";
        };
        stub.setResponder([&](const StubFrame& f) {
            if (f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS")
                return CastStubReceiver::frame(f.namespaceText, f.destinationId, f.sourceId, idle(f.requestId));
            return CastStubReceiver::standardReply(f);
        });
        stub.push(CastStubReceiver::frame(Corvelane::Testing::kStubMediaNs, "web-5", "*", idle(0)));
        if (nextLoaded) {
            ASSERT_TRUE(senderUntil([&] { return !owner->finished.empty(); }));
            EXPECT_EQ(owner->finished, std::vector<int>{0});
            ASSERT_EQ(owner->infos.size(), 1u);
            EXPECT_NE(owner->infos[0].find("\u201cStub\u201d"), std::string::npos) << owner->infos[0];
            EXPECT_TRUE(owner->fatal.empty());
            EXPECT_FALSE(sender->streamRunning) << "the next track starts a new file";
        } else {
            ASSERT_TRUE(senderUntil([&] { return !owner->fatal.empty(); }));
            EXPECT_NE(owner->fatal[0].find("\u201cStub\u201d"), std::string::npos) << owner->fatal[0];
            EXPECT_TRUE(owner->finished.empty());
        }
        sender->shutdown(true);
    }
}

// The connection drops while the receiver plays, and the receiver takes it again: a receiver
// that kept its media session plays on with nothing loaded again; one that lost it is loaded
// again and sought to the play position; one that lost its media receiver too has it launched
// again first. The output reads as waiting only while the connection is down.
TEST(ChromecastSender, AReceiverTakenUpAgainGoesOnWhereItWas)
{
    struct Case {
        const char* name;
        bool keptMediaSession;
        bool keptApplication;
        std::vector<std::string> onTheNewConnection;
    };
    const std::vector<Case> cases = {
        {"the media session kept", true, true, {}},
        {"the media session lost", false, true, {"LOAD", "SEEK"}},
        {"the media receiver gone", false, false, {"LAUNCH", "LOAD", "SEEK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SenderCertificates certs;
        CastStubReceiver stub(certs.tls);
        stub.holdToSessions(true);
        Corvelane::Testing::LoopbackHttpServer info(
            [](const Corvelane::Testing::LoopbackRequest&) { return Corvelane::Testing::LoopbackReply::make(404, "no"); },
            certs.tls);
        // After the drop the receiver answers as it now is, until it is loaded again; before, as
        // a receiver that plays.
        std::atomic<bool> loadedAgain{false};
        stub.setResponder([&](const StubFrame& f) {
            if (f.connection >= 2 && f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "LOAD")
                loadedAgain = true;
            if (f.connection >= 2 && f.namespaceText == Corvelane::Testing::kStubMediaNs && f.type == "GET_STATUS" &&
                !c.keptMediaSession && !loadedAgain)
                return CastStubReceiver::frame(f.namespaceText, f.destinationId, f.sourceId,
                                               R"({"type":"MEDIA_STATUS","requestId":)" + std::to_string(f.requestId) +
                                                   R"(,"status":[]})");
            if (f.namespaceText == Corvelane::Testing::kStubReceiverNs && f.type == "GET_STATUS" &&
                (f.connection < 2 || c.keptApplication)) {
                StubFrame launched = f;
                launched.type = "LAUNCH";
                return CastStubReceiver::standardReply(launched);
            }
            return CastStubReceiver::standardReply(f);
        });
        auto owner = std::make_shared<SenderClient>();
        const auto sender = launchedSender(owner, stub.port(), info.port());
        ASSERT_TRUE(sender);
        sender->firstRequestWaitMs = 60000;
        ASSERT_EQ(sender->startPlayback(), 0);
        ASSERT_TRUE(senderUntil([&] { return sender->mediaSessionId == 7; }));
        sender->slotAt(0).framesPlayed = 44100 * 2;
        EXPECT_FALSE(sender->deviceWaiting() && sender->client()->reconnecting);
        stub.drop();
        ASSERT_TRUE(senderUntil([&] { return sender->client()->reconnecting.load(); }));
        EXPECT_TRUE(sender->deviceWaiting()) << "nothing is known to play while the connection is down";
        ASSERT_TRUE(senderUntil([&] {
            return !sender->client()->reconnecting.load() &&
                   !stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").empty() &&
                   stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").back().connection == 2;
        }));
        // What the media session needed was sent on the new connection, in order.
        const auto settled = [&] {
            std::vector<std::string> sent;
            for (const auto& f : stub.frames())
                if (f.connection == 2 && (f.type == "LAUNCH" || f.type == "LOAD" || f.type == "SEEK")) sent.push_back(f.type);
            return sent;
        };
        if (!c.onTheNewConnection.empty()) {
            ASSERT_TRUE(senderUntil([&] { return settled() == c.onTheNewConnection; })) << ::testing::PrintToString(settled());
        }
        // A few polls later, nothing more was loaded.
        const auto polls = stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size();
        ASSERT_TRUE(senderUntil([&] { return stub.framesOf(Corvelane::Testing::kStubMediaNs, "GET_STATUS").size() >= polls + 2; }));
        EXPECT_EQ(settled(), c.onTheNewConnection);
        if (!c.onTheNewConnection.empty()) {
            const StubFrame seek = stub.framesOf(Corvelane::Testing::kStubMediaNs, "SEEK").back();
            EXPECT_NE(seek.payload.find(R"("currentTime":2.0)"), std::string::npos) << seek.payload;
        }
        for (const auto& f : stub.frames()) EXPECT_FALSE(f.outsideSession) << f.connection << " " << f.type;
        EXPECT_FALSE(sender->client()->reconnecting);
        EXPECT_TRUE(owner->stops.empty());
        sender->shutdown(true);
    }
}

TEST(ChromecastSender, FailedLaunchAndLostRestartsAreAnswered)
{
    SenderCertificates certs;
    CastStubReceiver stub(certs.tls);
    stub.setResponder([](const StubFrame& f) {
        if (f.type == "LAUNCH")
            return CastStubReceiver::frame(Corvelane::Testing::kStubReceiverNs, "receiver-0", f.sourceId,
                                           R"({"type":"LAUNCH_ERROR","requestId":)" + std::to_string(f.requestId) + "}");
        return CastStubReceiver::standardReply(f);
    });
    Corvelane::Testing::LoopbackHttpServer info(
        [](const Corvelane::Testing::LoopbackRequest&) { return Corvelane::Testing::LoopbackReply::make(404, "no"); },
        certs.tls);
    auto owner = std::make_shared<SenderClient>();
    auto pins = std::make_shared<Chromecast::ReceiverPins>();
    auto sender = std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{}, pins);
    sender->receiverHttpsPort = info.port();
    sender->scanner = Chromecast::Networking::DeviceScanner::create(pins);
    Chromecast::Networking::DiscoveredDevice receiver;
    receiver.id = "stub-id";
    receiver.model = "Stub Audio";
    receiver.address = "127.0.0.1";
    receiver.port = stub.port();
    sender->scanner->addOrUpdateDevice(receiver);
    sender->onDevicesChanged();

    // Found by its model when the UID is unknown; a failed capabilities request still connects.
    std::atomic<int> opened{-1};
    sender->openDevice("", "Stub Audio", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(senderUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(sender->selectedDevice().sampleRates, (std::vector<std::uint32_t>{44100, 48000}));

    std::atomic<int> acquired{-1};
    sender->acquireDevice([&](int code) { acquired = code; });
    ASSERT_TRUE(senderUntil([&] { return acquired != -1; }));
    // The controller reads the answer as its own start error: the one of a media receiver
    // that did not start, never the reply's code (its 5 reads as a direct-mode failure).
    EXPECT_EQ(acquired, Renderers::ChromecastSender::kLaunchFailed) << "a failed launch is answered";
    EXPECT_FALSE(sender->application());
    EXPECT_EQ(sender->startPlayback(), 2);

    // A restart without an application ends, and the next one is not refused.
    std::atomic<int> restarted{-1};
    sender->setPlayingBuffer([] { return std::pair<int, std::int64_t>{0, 1}; }, [&](bool ok) { restarted = ok; });
    ASSERT_TRUE(senderUntil([&] { return restarted != -1; }));
    EXPECT_EQ(restarted, 0);
    EXPECT_FALSE(sender->restarting);
    restarted = -1;
    sender->setPlayingBuffer([] { return std::pair<int, std::int64_t>{0, 2}; }, [&](bool ok) { restarted = ok; });
    ASSERT_TRUE(senderUntil([&] { return restarted != -1; }));
    EXPECT_FALSE(sender->restarting);

    // Opening the same receiver again while its session is down makes a new connection.
    sender->client()->close();
    const std::size_t before = stub.connections();
    opened = -1;
    sender->openDevice("stub-id", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(senderUntil([&] { return opened != -1; }));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(stub.connections(), before + 1);
    EXPECT_TRUE(sender->client()->sessionUp);
    sender->shutdown(true);
}

TEST(ChromecastSender, StoredSettingsApplyAtEachOpenAndTheDiagnosticsNameTheReceivers)
{
    SenderCertificates certs;
    CastStubReceiver stub(certs.tls);
    Corvelane::Testing::LoopbackHttpServer info(
        [](const Corvelane::Testing::LoopbackRequest&) {
            return Corvelane::Testing::LoopbackReply::make(
                200, R"({"device_info":{"capabilities":{"hi_res_audio_supported":false}}})", "application/json");
        },
        certs.tls);
    auto owner = std::make_shared<SenderClient>();
    auto pins = std::make_shared<Chromecast::ReceiverPins>();
    auto sender = std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{}, pins);
    sender->receiverHttpsPort = info.port();
    sender->scanner = Chromecast::Networking::DeviceScanner::create(pins);
    Chromecast::Networking::DiscoveredDevice receiver;
    receiver.id = "stub-id";
    receiver.friendlyName = "Kitchen";
    receiver.model = "Stub Audio";
    receiver.address = "127.0.0.1";
    receiver.port = stub.port();
    sender->scanner->addOrUpdateDevice(receiver);
    sender->onDevicesChanged();
    const std::string list = "\n\nChromecast devices found : 1\n\tDevice #0: Kitchen\n\t\tID: stub-id\n\t\tModel name: Stub Audio\n\n";
    EXPECT_EQ(sender->describeDevice(true), list);

    std::atomic<int> opened{-1};
    sender->openDevice("stub-id", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(senderUntil([&] { return opened != -1; }));
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(owner->settingsApplied, 1);
    EXPECT_TRUE(owner->synced.empty()) << "nothing was selected before";
    EXPECT_EQ(sender->selectedDevice().sampleRates, (std::vector<std::uint32_t>{44100, 48000}));
    EXPECT_EQ(sender->outputChannels, 2u);
    std::string full = sender->describeDevice(false);
    EXPECT_NE(full.find("\nSelected device: Kitchen"), std::string::npos) << full;
    EXPECT_NE(full.find("\n\nOverride device declared HiRes capability: OFF\n\n1 output streams:"), std::string::npos)
        << full;
    EXPECT_EQ(full.substr(full.size() - list.size()), list);

    // The user forced hi-res for the model meanwhile: opening the open receiver again stores
    // its settings and takes the stored ones, which give the high rates.
    owner->storedForceHires = true;
    opened = -1;
    sender->openDevice("stub-id", "", [&](bool ok, const std::string&) { opened = ok; });
    ASSERT_TRUE(senderUntil([&] { return opened != -1; }));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(owner->synced, (std::vector<std::string>{"stub-id"}));
    EXPECT_EQ(owner->settingsApplied, 2);
    EXPECT_EQ(sender->selectedDevice().sampleRates, (std::vector<std::uint32_t>{44100, 48000, 88200, 96000}));
    full = sender->describeDevice(false);
    EXPECT_NE(full.find("Override device declared HiRes capability: ON"), std::string::npos) << full;
    // Closing the open receiver without another one stores its settings too.
    sender->shutdown(true);
    EXPECT_EQ(owner->synced, (std::vector<std::string>{"stub-id", "stub-id"}));
}

TEST(ChromecastSender, ARunningPollDoesNotKeepTheOutputAlive)
{
    auto owner = std::make_shared<SenderClient>();
    auto sender = std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{},
                                                     std::make_shared<Chromecast::ReceiverPins>());
    // An idle receiver: the poll waits and asks nothing, for as long as it runs.
    sender->playerState = 3;
    sender->pollPosition();
    ASSERT_TRUE(senderUntil([&] { return sender->pollSteps > 0; }));
    std::weak_ptr<ChromecastSender> weak = sender;
    sender.reset();
    EXPECT_TRUE(senderUntil([&] { return weak.expired(); }));
}

}  // namespace
}  // namespace TestFile_renderers_cast_ChromecastSenderTest
}  // namespace Corvelane::Renderers
