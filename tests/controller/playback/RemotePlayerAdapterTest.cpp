// SPDX-License-Identifier: GPL-3.0-or-later
// The remote player and undo routes over the application's own objects: the playback
// controller (before its audio system starts), the local play queue and the undo stack,
// driven by curl, with the play status (S) seen by a python3-websockets client.

#include "controller/analysis/HdAnalyzer.h"
#include "controller/app/RemoteUndoHistory.h"
#include "controller/app/UndoStack.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/RemotePlayQueueAdapter.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/routes/SignalAuditRoutes.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

namespace TestFile_controller_playback_RemotePlayerAdapterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using EngineTesting::quoted;

namespace {

class RemotePlayerTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        undo = std::make_shared<UndoStack>();
        queue = LocalPlayQueue::create(nullptr, undo.get(), std::make_shared<ScriptedRegistry>(), ShuffleSource::seeded(3));
        queue->setTracks(queueTracks({1, 2, 3, 4, 5}), 0, false, std::nullopt);
        player = PlaybackController::create({}, queue, nullptr);
        adapter = std::make_shared<RemotePlayerAdapter>([this] { return player; });
        host.player = [this]() -> std::shared_ptr<Remote::RemotePlayer> { return adapter; };
        host.playQueue = [this] { return remotePlayQueue(queue); };
        host.undoHistory = [this] { return remoteUndoHistory(undo); };
        host.clientsChanged = [this](bool any, bool) {
            if (any) sendRemotePlayStatus(*player, *control);
            record(any ? "clients 1" : "clients 0");
        };
    }
    std::string actions() { return send("GET", "/undo/actions").body; }
    static std::string named(const char* format, const char* key)
    {
        return Util::fillPlaceholders(Util::localizedString(format), {Util::localizedString(key)});
    }

    std::shared_ptr<UndoStack> undo;
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<PlaybackController> player;
    std::shared_ptr<RemotePlayerAdapter> adapter;
};

TEST_F(RemotePlayerTest, QueueEditsAreNamedUndoneAndRedoneThroughTheUndoRoutes)
{
    EXPECT_EQ(actions(), "{}");
    ASSERT_EQ(send("DELETE", "/playqueue/tracks", "indexes=1,3").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1,3,5");
    ASSERT_EQ(send("POST", "/playqueue/reorder", "from=0&to=99").status, 200);
    EXPECT_EQ(numbersOf(*queue), "3,5,1");
    EXPECT_EQ(actions(), "{\"undoActionName\":" + quoted(named("UndoUndoPrefix", "PlayQueueReorder")) + "}");

    EXPECT_EQ(send("POST", "/undo/undo").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1,3,5");
    EXPECT_EQ(actions(), "{\"undoActionName\":" + quoted(named("UndoUndoPrefix", "PlayQueueDeleteTracks")) +
                             ",\"redoActionName\":" + quoted(named("UndoRedoPrefix", "PlayQueueReorder")) + "}");
    EXPECT_EQ(send("POST", "/undo/undo").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1,2,3,4,5");
    EXPECT_EQ(send("POST", "/undo/undo").status, 400);

    EXPECT_EQ(send("POST", "/undo/redo").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1,3,5");

    // A new edit forgets what could be redone.
    ASSERT_EQ(send("DELETE", "/playqueue").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1");
    EXPECT_EQ(send("POST", "/undo/redo").status, 400);
    EXPECT_EQ(actions(), "{\"undoActionName\":" + quoted(named("UndoUndoPrefix", "PlayQueueUndoPrune")) + "}");
    EXPECT_EQ(send("POST", "/undo/undo").status, 200);
    EXPECT_EQ(numbersOf(*queue), "1,3,5");
}

TEST_F(RemotePlayerTest, BeforeTheAudioSystemStartsTheRoutesChangeNothingTheyCannot)
{
    queue->playingIndex = 2;
    struct Case {
        const char* behaviour;
        std::string path;
        std::string body;
        int status;
        std::string reply;
    };
    const std::vector<Case> cases{
        {"no output, no volume control", "/transport/volume", "linearvalue=0.5", 501, ""},
        {"no output, no mute", "/transport/mute", "mute=1", 501, ""},
        {"a jump inside the queue is accepted", "/transport/playqueue/seek", "index=4", 200, ""},
        {"a jump past the queue is not", "/transport/playqueue/seek", "index=5", 400, ""},
        {"play", "/transport/play", "", 200, ""},
        {"previous going back at once", "/transport/previous", "forceseek=1", 200, ""},
        {"next", "/transport/next", "", 200, ""},
        {"nothing is loaded to audit", "/audioanalysis/signalaudit", "", 409, "{\"error\":\"not playing\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto reply = send("POST", c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.reply);
    }
    // Nothing could start, and the playing entry stays where it was.
    EXPECT_EQ(player->playbackState(), 0);
    EXPECT_EQ(queue->playingIndex.load(), 2u);

    // No analysis is built in: the results are not available.
    const auto results = send("GET", "/audioanalysis/signalaudit/results");
    EXPECT_EQ(results.status, 409);
    EXPECT_EQ(results.body, "{\"error\":\"not_available\"}");

    EXPECT_EQ(send("GET", "/transport/waveform").body, "{}");
    // The controller's {min, max} pairs, column after column.
    player->setPlayingWaveform(std::make_shared<const Audio::WaveformTable>(Audio::WaveformTable{{-0.25, 0.5}, {0, 0.125}}));
    EXPECT_EQ(send("GET", "/transport/waveform").body, "{\"totalwidth\":10000,\"data\":[-0.25,0.5,0.0,0.125]}");
    player->setPlayingWaveform(nullptr);
    EXPECT_EQ(send("GET", "/transport/waveform").body, "{}");
}

TEST_F(RemotePlayerTest, ClientsSeeThePlayStatusOnConnectingAndAfterEachChange)
{
    attachRemotePlayStatus(player, control);
    const auto status = [](bool shuffle, const char* loop) {
        return std::string("S{\"playStatus\":\"stopped\",\"shuffle\":") + (shuffle ? "true" : "false") +
               ",\"loopMode\":\"" + loop + "\",\"allowedActions\":[\"stop\",\"play\",\"pause\",\"prev\",\"next\"]}";
    };
    const std::string steps = "[{\"until\":" + quoted(status(false, "none")) + "},{\"until\":" +
                              quoted(status(true, "none")) + "},{\"until\":" + quoted(status(true, "all")) + "}]";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents",
                        token, steps});
    });
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 1"); }));

    EXPECT_EQ(send("POST", "/transport/shuffle", "shuffle=1").status, 200);
    // Setting the same value again changes nothing a client sees: no second S.
    EXPECT_EQ(send("POST", "/transport/shuffle", "shuffle=true").status, 200);
    EXPECT_EQ(send("POST", "/transport/repeat", "mode=all").status, 200);
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;

    std::vector<std::string> statuses;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\"S", 0) == 0) statuses.push_back(line);
    EXPECT_EQ(statuses, (std::vector<std::string>{quoted(status(false, "none")), quoted(status(true, "none")),
                                                  quoted(status(true, "all"))}));
    EXPECT_TRUE(queue->shuffle.load());
    EXPECT_EQ(queue->repeatMode.load(), 1);
}

TEST_F(RemotePlayerTest, AQueueEditTellsClientsWhatChangedAndWhatRemains)
{
    attachRemotePlayStatus(player, control);
    // 1..5 without 2 and 4; nothing plays yet, so all three remain: 101 s, 103 s and 105 s.
    const std::string changed =
        "Q{\"reload\":true,\"indexOfPlayingTrack\":0,\"nbRemainingTracksToPlay\":3,\"remainingTimeToPlay\":309.0}";
    const std::string steps = "[{\"until\":" + quoted(changed) + "}]";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents",
                        token, steps});
    });
    ASSERT_TRUE(pumpUntil([&] { return wasRecorded("clients 1"); }));
    ASSERT_EQ(send("DELETE", "/playqueue/tracks", "indexes=1,3").status, 200);
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
    EXPECT_EQ(numbersOf(*queue), "1,3,5");
}

// The same routes over the real output engine on the in-process test device.
class EngineRoutesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        engine = std::make_unique<EngineTesting::Player>(
            std::vector<EngineTesting::ScriptedQueue::Item>{{EngineTesting::gen(1, 44100 * 30), 30.0}}, true, true);
        adapter = std::make_shared<RemotePlayerAdapter>([this] { return engine->controller; });
        host.player = [this]() -> std::shared_ptr<Remote::RemotePlayer> { return adapter; };
    }
    int state() const { return engine->controller->playbackState(); }
    bool muted() const
    {
        return dynamic_cast<Audio::HalIoProcOutput&>(*engine->controller->audioOutput).isMuted(0);
    }

    std::unique_ptr<EngineTesting::Player> engine;
    std::shared_ptr<RemotePlayerAdapter> adapter;
};

TEST_F(EngineRoutesTest, PlayAndPauseNeverToggleTwiceAndVolumeAndMuteReachTheOutput)
{
    ASSERT_EQ(state(), 0);
    ASSERT_EQ(send("POST", "/transport/play").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return state() == 1; }));
    EXPECT_EQ(send("POST", "/transport/play").status, 200);
    EXPECT_EQ(state(), 1) << "play while playing keeps playing";
    EXPECT_EQ(send("POST", "/transport/pause").status, 200);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(send("POST", "/transport/pause").status, 200);
    EXPECT_EQ(state(), 2) << "pause while paused stays paused";
    EXPECT_EQ(send("POST", "/transport/play").status, 200);
    EXPECT_EQ(state(), 1) << "play while paused resumes";

    ASSERT_TRUE(adapter->hasVolumeControl());
    EXPECT_EQ(send("POST", "/transport/volume", "linearvalue=0.5").status, 200);
    EXPECT_DOUBLE_EQ(engine->controller->userSetVolume, 0.5);
    EXPECT_EQ(send("POST", "/transport/volume", "linearvalue=0.25").status, 200);
    EXPECT_DOUBLE_EQ(engine->controller->userSetVolume, 0.25);
    EXPECT_EQ(send("POST", "/transport/volume", "linearvalue=nan").status, 400);
    EXPECT_DOUBLE_EQ(engine->controller->userSetVolume, 0.25);

    EXPECT_FALSE(muted());
    EXPECT_EQ(send("POST", "/transport/mute", "mute=1").status, 200);
    EXPECT_TRUE(muted());
    EXPECT_EQ(send("POST", "/transport/mute", "mute=0").status, 200);
    EXPECT_FALSE(muted());
}

TEST_F(EngineRoutesTest, SignalAuditRunsOnThePlayingTrackAndAFailedRunLeavesTheDefaultsResult)
{
    EXPECT_EQ(send("GET", "/audioanalysis/signalaudit/results").body, "{\"error\":\"not_available\"}");
    ASSERT_EQ(send("POST", "/transport/play").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return state() == 1; }));
    ASSERT_EQ(send("POST", "/audioanalysis/signalaudit").status, 204);
    ASSERT_NE(adapter->signalAudit(), nullptr);
    // The generated test track has no file a source could open: the run fails, and the
    // remote app still finds a result, the display of the defaults, rather than none.
    ASSERT_TRUE(pumpUntil([&] { return !adapter->signalAudit()->running(); }));
    ASSERT_NE(adapter->signalAudit()->result(), nullptr);
    const auto defaults = Audio::makeHdAnalyzerDisplay(Audio::HdAnalyzerResult{});
    EXPECT_EQ(adapter->signalAudit()->result()->expectedQuality, defaults.expectedQuality);
    const auto results = send("GET", "/audioanalysis/signalaudit/results");
    EXPECT_EQ(results.status, 200);
    EXPECT_EQ(results.body, Remote::signalAuditResultJson(*adapter->signalAudit()->result()));
    EXPECT_DOUBLE_EQ(adapter->signalAudit()->progress(), 1.0);
    // Idle again: a new start is taken.
    EXPECT_EQ(send("POST", "/audioanalysis/signalaudit").status, 204);
}

}  // namespace

}  // namespace TestFile_controller_playback_RemotePlayerAdapterTest
