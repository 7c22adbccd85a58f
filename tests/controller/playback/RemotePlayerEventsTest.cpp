// SPDX-License-Identifier: GPL-3.0-or-later
// The player's events as a python3-websockets client receives them: the burst a client is
// sent when it connects and when it subscribes to positions (T, S, P, V, the load status and
// the info line; P and the load status only once subscribed), a now-playing document (T) on a track change, positions (P) while
// playing, V after a volume change and T beside Q after a queue edit.

#include "controller/app/UndoStack.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/RemotePlayQueueAdapter.h"
#include "remote/events/EventJson.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <future>

namespace TestFile_controller_playback_RemotePlayerEventsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using EngineTesting::quoted;

namespace {

// One "untilContains" step of the event client.
std::string waitStep(const std::string& part, int count = 1)
{
    return "{\"untilContains\":" + quoted(part) + ",\"count\":" + std::to_string(count) + "}";
}

// The messages the client printed, one JSON string per line, as they arrived.
std::vector<std::string> messagesStartingWith(const std::string& output, char letter)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 1 && line[0] == '"' && line[1] == letter) found.push_back(line);
    return found;
}

bool anyContains(const std::vector<std::string>& messages, const std::string& part)
{
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

class PlayerEventsFixture : public LoggedInFixture {
protected:
    // The client's connect and subscription bursts, as the application sends them.
    void sendBurst(PlaybackController& controller)
    {
        sendRemoteConnectBurst(controller, *control);
    }
    std::future<PeerResult> startClient(const std::vector<std::string>& steps)
    {
        std::string list = "[";
        for (const auto& step : steps) list += (list.size() > 1 ? "," : "") + step;
        list += "]";
        const std::string script = sourceDir() + "/tests/remote/event_client.py";
        const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
        return std::async(std::launch::async, [script, address, token = token, list] {
            return runPeer({"/usr/bin/python3", script, address, token, list});
        });
    }
};

class EnginePlayerEventsTest : public PlayerEventsFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        engine = std::make_unique<EngineTesting::Player>(
            std::vector<EngineTesting::ScriptedQueue::Item>{{EngineTesting::gen(1, 44100 * 3), 3.0},
                                                            {EngineTesting::gen(2, 44100 * 3), 3.0}},
            true, true);
        host.clientsChanged = [this](bool any, bool position) {
            if (any) sendBurst(*engine->controller);
            record(std::string("clients ") + (any ? "1" : "0") + (position ? "1" : "0"));
        };
    }
    std::unique_ptr<EngineTesting::Player> engine;
};

}  // namespace

TEST_F(EnginePlayerEventsTest, ConnectBurstTrackChangePositionsAndVolume)
{
    auto& controller = engine->controller;
    attachRemotePlayerEvents(controller, control);
    auto client = startClient({
        // Connecting: what would play, the status, the volume and the info line.
        waitStep("T{\"playingStopped\":true,\"stoppedTrack\":"), waitStep("S{\"playStatus\":\"stopped\""),
        waitStep("V{\"hasVolumeControl\":true,\"userSetValue\":1.0,\"value\":1.0"),
        waitStep("L{\"event\":\"infoline\""),
        // Subscribing to positions: the burst again, now with P and the load status.
        "{\"send\":\"event=P&subscribe=1\"}", waitStep("P{\"position\":0}"),
        waitStep("L{\"event\":\"loadStatus\""),
        // Playing: the second track's document, a position of one second, and the volume.
        waitStep("\"indexInPlayQueue\":1"), waitStep("P{\"position\":1}"),
        waitStep("V{\"hasVolumeControl\":true,\"userSetValue\":0.5,\"value\":0.5"),
    });
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 10"); }));
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 11"); }));

    engine->start();
    ASSERT_EQ(controller->playbackState(), 1);
    for (int i = 0; i < 2000 && engine->queue->playingIndex.load() != 1; ++i) engine->cycles(1);
    ASSERT_EQ(engine->queue->playingIndex.load(), 1u);
    controller->setVolume(0.5);

    ASSERT_TRUE(pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    ASSERT_NE(result.output.find("DONE"), std::string::npos) << result.output;

    // Each burst in the order the app reads it: what plays, the status, the position (for
    // subscribers), the volume, then the load status (for subscribers) and the info line.
    std::string letters;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 1 && line[0] == '"') letters += line[1];
    const auto firstT = letters.find('T');
    ASSERT_NE(firstT, std::string::npos) << letters;
    EXPECT_EQ(letters.substr(firstT, 4), "TSVL") << letters;
    // The server's own answer to the subscription (an L) may come between them.
    std::string burst = letters.substr(firstT + 4);
    burst.erase(std::remove(burst.begin(), burst.end(), 'L'), burst.end());
    EXPECT_EQ(burst.rfind("TSPV", 0), 0u) << letters;

    // The document follows the engine's device format and the playing slot's source.
    const auto documents = messagesStartingWith(result.output, 'T');
    EXPECT_TRUE(anyContains(documents, "\\\"title\\\":\\\"Track 1\\\"")) << result.output;
    EXPECT_TRUE(anyContains(documents, "\\\"dacSampleRate\\\":44100")) << result.output;
}

namespace {

class QueuePlayerEventsTest : public PlayerEventsFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        undo = std::make_shared<UndoStack>();
        queue = LocalPlayQueue::create(nullptr, undo.get(), std::make_shared<ScriptedRegistry>(), ShuffleSource::seeded(3));
        queue->setTracks(queueTracks({1, 2, 3, 4, 5}), 0, false, std::nullopt);
        player = PlaybackController::create({}, queue, nullptr);
        host.playQueue = [this] { return remotePlayQueue(queue); };
        host.clientsChanged = [this](bool any, bool position) {
            if (any) sendBurst(*player);
            record(std::string("clients ") + (any ? "1" : "0") + (position ? "1" : "0"));
        };
    }
    std::shared_ptr<UndoStack> undo;
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<PlaybackController> player;
};

}  // namespace

TEST_F(QueuePlayerEventsTest, AQueueEditSendsTheNewDocumentBesideQ)
{
    attachRemotePlayStatus(player, control);
    attachRemotePlayerEvents(player, control);
    // Five tracks of 101..105 s, nothing playing: all five remain; after deleting the second
    // and fourth, three remain (101 + 103 + 105 s).
    auto client = startClient({
        waitStep("\"nbRemainingTracksToPlay\":5,\"remainingTimeToPlay\":515.0,"),
        waitStep("Q{\"reload\":true"),
        waitStep("\"nbRemainingTracksToPlay\":3,\"remainingTimeToPlay\":309.0,"),
    });
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 10"); }));
    ASSERT_EQ(send("DELETE", "/playqueue/tracks", "indexes=1,3").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    ASSERT_NE(result.output.find("DONE"), std::string::npos) << result.output;
    // Without a volume control the volume event says so; nothing plays, so no device is named.
    EXPECT_TRUE(anyContains(messagesStartingWith(result.output, 'V'), "\\\"hasVolumeControl\\\":false"))
        << result.output;
    EXPECT_EQ(numbersOf(*queue), "1,3,5");
}

// Every way the output's controls change while a track plays (taken away, one of Next and
// Previous offered alone, offered again): each change reaches the clients as the status's
// allowed actions, with no change of the play state beside it. A renderer offers its controls
// only once it answers the start, after the status already said it plays.
TEST_F(EnginePlayerEventsTest, EachChangeOfTheOfferedControlsReachesTheClients)
{
    auto& controller = engine->controller;
    attachRemotePlayStatus(controller, control);
    struct Case {
        int mask;
        const char* heard;
    };
    const std::vector<Case> cases = {
        {actionStop, "\"allowedActions\":[\"stop\"]"},
        {actionStop | actionNext, "\"allowedActions\":[\"stop\",\"next\"]"},
        {actionStop | actionPrevious, "\"allowedActions\":[\"stop\",\"prev\"]"},
        {actionStop | actionPlay | actionPause | actionPrevious | actionNext,
         "\"allowedActions\":[\"stop\",\"play\",\"pause\",\"prev\",\"next\"]"},
        {actionStop, "\"allowedActions\":[\"stop\"]"},
    };
    std::vector<std::string> steps{waitStep("S{\"playStatus\":\"stopped\""), waitStep("S{\"playStatus\":\"playing\"")};
    for (const auto& c : cases) steps.push_back(waitStep(c.heard));
    auto client = startClient(steps);
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 10"); }));
    engine->start();
    ASSERT_EQ(controller->playbackState(), 1);
    for (const auto& c : cases) controller->setTransportEnabled(c.mask);
    ASSERT_TRUE(pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
}

}  // namespace TestFile_controller_playback_RemotePlayerEventsTest
