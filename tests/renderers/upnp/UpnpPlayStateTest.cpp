// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer's state as the output learns it without events (polling), the transport
// actions it offers, the switch of the renderer to the other slot, a track's end found both by
// event and by asking, and the support report's text, all on the scripted stack.

#include "audio/output/OutputClient.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <ostream>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpPlayStateTest {
namespace {

using Answer = ::Corvelane::Testing::FakeUpnpStack::Answer;

class PlayStateClient final : public Audio::OutputClient {
public:
    void reloadCurrentTrack() override { ++reloads; }
    void setTransportEnabled(int mask) override { masks.push_back(mask); }
    void handleTrackChange(const std::shared_ptr<Audio::SlotLoader>& loader) override { trackChanges.push_back(loader); }
    void stop(int reason) override { stops.push_back(reason); }
    void onDeviceWaitingChanged() override { ++waitingChanges; }
    void notifyVolumeChanged(int state) override { playStates.push_back(state); }
    std::vector<int> playStates;
    int reloads = 0;
    int waitingChanges = 0;
    std::vector<int> masks;
    std::vector<int> stops;
    std::vector<std::shared_ptr<Audio::SlotLoader>> trackChanges;
};

Answer transportStateAnswer(const char* state)
{
    return {0, std::string("<r><CurrentTransportState>") + state +
                   "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed></r>"};
}

Answer actionsAnswer(const char* actions)
{
    return {0, std::string("<r><Actions>") + actions + "</Actions></r>"};
}

using ::Corvelane::Testing::AnswerGate;

class UpnpPlayState : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<PlayStateClient>();
        Audio::AudioDeviceDescription entry = ::Corvelane::Testing::scriptedRendererEntry();
        entry.kind = 1;
        entry.name = "Living room";
        entry.deviceId = 0x1f;
        entry.networkAddress = "http://127.0.0.2:1/desc.xml";
        entry.upnpDescription = "<root><device><friendlyName>Living room</friendlyName></device></root>";
        device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack, entry);
    }
    void TearDown() override
    {
        stack->onAction = nullptr;
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }

    // Selected, acquired (the renderer answers STOPPED first) and playing slot 0, with the
    // next track loaded in slot 1. `transportStates` answer the GetTransportInfo questions
    // after the start's own.
    void startPlaying(std::deque<Answer> transportStates, std::deque<Answer> actions = {actionsAnswer("Play,Stop,Pause")})
    {
        transportStates.push_front(transportStateAnswer("STOPPED"));
        stack->answer("GetTransportInfo", std::move(transportStates));
        actions.push_front(actionsAnswer("Play,Stop,Pause,Seek"));
        stack->answer("GetCurrentTransportActions", std::move(actions));
        int code = -1;
        device->acquireDevice([&](int c) { code = c; });
        ASSERT_TRUE(pumpUntil([&] { return code == 0 && client->reloads == 1; }));
        ::Corvelane::Testing::fillScriptedSlots(*device);
        ASSERT_EQ(device->startPlayback(), 0);
        ASSERT_TRUE(pumpUntil([&] { return stack->actionsNamed("Play").size() == 1 && device->transportPhase.load() == 0; }));
    }

    // Playing, with PLAYING reported by event; with `reportStops` every Stop is answered by
    // a STOPPED event before the action returns, as a quick renderer does.
    void playingAsReported(bool reportStops)
    {
        ASSERT_NO_FATAL_FAILURE(startPlaying({transportStateAnswer("PLAYING")}));
        event("PLAYING");
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }));
        if (reportStops)
            stack->onAction = [this](const ::Corvelane::Testing::RecordedAction& a) {
                if (a.action == "Stop")
                    event("STOPPED");
            };
    }

    // `key`: the event's sequence number, -1 for none known.
    void event(const std::string& state, std::int64_t key = -1)
    {
        device->handleEvent("uuid:fake-subscription",
                            Platform::IxmlDocument::parse(::Corvelane::Testing::avTransportEvent("<TransportState val=\"" + state + "\"/>")),
                            key);
    }

    // Everything queued for the main thread so far has run.
    bool mainQueueDrained()
    {
        auto reached = std::make_shared<bool>(false);
        Dispatch::runOnMain([reached] { *reached = true; });
        return pumpUntil([reached] { return *reached; });
    }

    // The transport actions sent from the first Stop on, without the position questions.
    std::vector<std::string> transportActionsFromStop()
    {
        std::vector<std::string> out;
        bool seen = false;
        for (const auto& a : stack->actionsCopy()) {
            seen = seen || a.action == "Stop";
            if (seen && (a.action == "Stop" || a.action == "GetTransportInfo" || a.action == "SetAVTransportURI" || a.action == "Play"))
                out.push_back(a.action);
        }
        return out;
    }

    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<PlayStateClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
};

TEST(UpnpTransportActions, ListsReadIntoBitsAndPublished)
{
    auto stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
    auto device = std::make_shared<UpnpRendererDevice>(std::weak_ptr<Audio::OutputClient>(), nullptr, stack);
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"play, Pause,SEEK , x_dlna_seekbyte", 0x66},
        {"\vSTOP\f,\tNEXT\r\n", 0x11},
        {"Previous,X_DLNA_SeekTime", 0x28},
        {"Rewind,PLAY,,", 0x02},
        {"", 0},
        {"PLAYING,STOPPED", 0},
    };
    for (const auto& [list, bits] : cases)
        EXPECT_EQ(device->applyTransportActions(list, false), bits) << list;
    // STOP, PLAY, PREVIOUS and NEXT are always offered; SEEK also when seeking by bytes is.
    EXPECT_EQ(upnpPublishedActions(0x66), 0x7F);
    EXPECT_EQ(upnpPublishedActions(0x40), 0x7B);
    EXPECT_EQ(upnpPublishedActions(0x02), 0x1B);
    EXPECT_EQ(upnpPublishedActions(0x25), 0x3F);
}

// A renderer that sends no events is found PLAYING by asking it: from then on it is asked
// early, and the transport actions it then offers are taken and published.
TEST_F(UpnpPlayState, PlayingFoundByPollingTurnsOnTheEventWorkaround)
{
    startPlaying({transportStateAnswer("TRANSITIONING"), transportStateAnswer("PLAYING")},
                 {actionsAnswer("Play, Pause,STOP , x_dlna_seekbyte")});
    ASSERT_TRUE(pumpUntil([&] { return device->pollTransportState.load() && !client->masks.empty() && client->masks.back() == 0x7F; }))
        << device->transportActions.load();
    EXPECT_EQ(device->transportState.load(), 1);
    EXPECT_TRUE(device->playingReported.load());
    EXPECT_EQ(device->transportActions.load(), 0x67u);
    EXPECT_GE(stack->actionsNamed("GetTransportInfo").size(), 3u);
    // The support report says so.
    EXPECT_NE(device->describeDevice(false).find("\nMissing events workaround: Yes"), std::string::npos);
}

// A pause that no event confirms is confirmed by asking; the resume likewise.
TEST_F(UpnpPlayState, PauseAndResumeAreConfirmedByAskingWithoutEvents)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    // The renderer's state changes when it is told to change it, as a real one's does: a
    // question still on its way when the test moves on must not find the next state early.
    stack->onAction = [this](const ::Corvelane::Testing::RecordedAction& a) {
        if (a.action == "Pause")
            stack->answer("GetTransportInfo", {transportStateAnswer("PAUSED_PLAYBACK")});
        else if (a.action == "Play")
            stack->answer("GetTransportInfo", {transportStateAnswer("PLAYING")});
    };
    ASSERT_TRUE(device->setPaused(true));
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 2 && device->pausedReported.load(); }));
    EXPECT_TRUE(device->isPaused());
    EXPECT_EQ(stack->actionsNamed("Pause").size(), 1u);
    ASSERT_TRUE(device->setPaused(false));
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1 && device->playingReported.load(); }));
    EXPECT_FALSE(device->isPaused());
    EXPECT_EQ(stack->actionsNamed("Play").size(), 2u);
}

// A renderer that floods its subscriber with events, and events that reach the output out of
// their order: a thousand pauses and plays that come before the main thread looks are folded
// into the last one (the player is never told of a pause: it plays); a STOPPED older than a
// PLAYING already read by its sequence number, and one whose number is unknown but which the
// renderer's own answer contradicts, neither end playback nor move the queue on.
TEST_F(UpnpPlayState, AFloodOfEventsIsFoldedAndAStaleStopNeverMovesTheQueueOn)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    stack->answer("GetTransportInfo", {transportStateAnswer("PLAYING")});
    const std::size_t addresses = stack->actionsNamed("SetAVTransportURI").size();
    client->playStates.clear();
    std::int64_t key = 10;
    for (int i = 0; i < 1000; ++i) {
        event("PAUSED_PLAYBACK", key++);
        event("PLAYING", key++);
    }
    ASSERT_TRUE(mainQueueDrained());
    EXPECT_EQ(std::count(client->playStates.begin(), client->playStates.end(), 2), 0) << client->playStates.size() << " told";
    EXPECT_FALSE(device->isPaused());
    EXPECT_EQ(device->transportState.load(), 1);

    // Half a track in, the renderer's copies of an older state arrive.
    device->slotAt(0).framesPlayed.store(500);
    event("PLAYING", key + 10);
    event("STOPPED", key + 5);
    event("STOPPED");
    ASSERT_TRUE(mainQueueDrained());
    // Whatever the stale reports started has ended: its question answered, nothing sent after.
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1 && !device->trackChanging.load(); }));
    ASSERT_TRUE(mainQueueDrained());
    EXPECT_TRUE(client->stops.empty());
    EXPECT_EQ(stack->actionsNamed("SetAVTransportURI").size(), addresses);
    EXPECT_EQ(stack->actionsNamed("Play").size(), 1u);
    EXPECT_EQ(device->playingSlot.load(), 0);
}

// Counts the tasks queued for the main thread, which the tests pump by hand.
class QueuedTasks final : public Dispatch::MainQueue::Driver {
public:
    void wakeUp() override
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_grew.notify_all();
    }
    std::uint64_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // Until more than `seen` were queued; false after 20 s.
    bool awaitMoreThan(std::uint64_t seen)
    {
        std::unique_lock lock(m_mutex);
        return m_grew.wait_for(lock, std::chrono::seconds(20), [&] { return m_count > seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_grew;
    std::uint64_t m_count = 0;
};

// Where the renderer's report that it stopped, its answer to the player's Pause, reaches the
// player: before the resume, behind the resume's own step on the main queue (the resume asked
// the renderer's state and was answered STOPPED before the report came), or while the resume
// gives the address again.
enum class PauseStopHeard { beforeTheResume, behindTheResume, duringTheSwitch };

struct PauseStopCase {
    const char* name;
    PauseStopHeard heard;
};

void PrintTo(const PauseStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpPauseStop : public UpnpPlayState, public ::testing::WithParamInterface<PauseStopCase> {
protected:
    void TearDown() override
    {
        Dispatch::MainQueue::instance().setDriver(nullptr);
        UpnpPlayState::TearDown();
    }
};

// A renderer that takes the player's Pause for a Stop is given its address again from the
// paused place when the player resumes, and plays on: however late its report of that stop
// comes, the player never takes it for the track's end, which would stop playback.
TEST_P(UpnpPauseStop, AResumeGivesTheAddressAgainWhereverTheStopIsHeard)
{
    const PauseStopCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    device->slotAt(0).framesPlayed.store(4410);
    // It forgot its place: stopped, whoever asks.
    stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED")});
    const std::size_t addresses = stack->actionsNamed("SetAVTransportURI").size();
    const std::size_t plays = stack->actionsNamed("Play").size();
    ASSERT_TRUE(device->setPaused(true));
    ASSERT_TRUE(pumpUntil([&] { return stack->actionsNamed("Pause").size() == 1; }));
    ASSERT_TRUE(mainQueueDrained());
    if (c.heard == PauseStopHeard::beforeTheResume) {
        event("STOPPED");
        ASSERT_TRUE(mainQueueDrained());
    }
    if (c.heard == PauseStopHeard::duringTheSwitch)
        stack->onAction = [this](const ::Corvelane::Testing::RecordedAction& a) {
            if (a.action == "SetAVTransportURI")
                event("STOPPED");
        };

    QueuedTasks queued;
    Dispatch::MainQueue::instance().setDriver(&queued);
    // What the main queue held when the resume asked the renderer's state: the pause's own
    // work can still post there after it was drained, and that is not the resume's step.
    std::atomic<std::uint64_t> queuedAtQuestion{~std::uint64_t{0}};
    if (c.heard == PauseStopHeard::behindTheResume)
        stack->onAction = [&queued, &queuedAtQuestion](const ::Corvelane::Testing::RecordedAction& a) {
            if (a.action == "GetTransportInfo")
                queuedAtQuestion.store(queued.count());
        };
    ASSERT_TRUE(device->setPaused(false));
    if (c.heard == PauseStopHeard::behindTheResume) {
        // The resume's question answered and its next step queued, nothing run on the main
        // thread meanwhile: the report comes now, behind that step.
        std::uint64_t seen = queued.count();
        while (queuedAtQuestion.load() == ~std::uint64_t{0})
            ASSERT_TRUE(queued.awaitMoreThan(seen++)) << "the resume never asked the renderer's state";
        ASSERT_TRUE(queued.awaitMoreThan(queuedAtQuestion.load()));
        {
            std::lock_guard lock(stack->mutex);
            stack->onAction = nullptr;
        }
        event("STOPPED");
    }
    ASSERT_TRUE(pumpUntil([&] {
        return stack->actionsNamed("Play").size() > plays && !device->switching.load();
    })) << c.name;
    event("PLAYING");
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; })) << c.name;
    ASSERT_TRUE(mainQueueDrained());
    EXPECT_TRUE(client->stops.empty()) << c.name << ": playback stopped";
    EXPECT_EQ(stack->actionsNamed("SetAVTransportURI").size(), addresses + 1) << c.name;
    EXPECT_EQ(stack->actionsNamed("Play").size(), plays + 1) << c.name;
    EXPECT_EQ(device->playingSlot.load(), 0) << c.name;
    EXPECT_FALSE(device->isPaused()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Heard, UpnpPauseStop,
                         ::testing::Values(PauseStopCase{"BeforeTheResume", PauseStopHeard::beforeTheResume},
                                           PauseStopCase{"BehindTheResume", PauseStopHeard::behindTheResume},
                                           PauseStopCase{"DuringTheSwitch", PauseStopHeard::duringTheSwitch}),
                         [](const ::testing::TestParamInfo<PauseStopCase>& info) { return std::string(info.param.name); });

// Skipping to the track in the other slot: the renderer reports STOPPED by event at once, so it
// is given the other slot's address and started with no question in between.
TEST_F(UpnpPlayState, SwitchToTheOtherSlotGoesOnWhenTheStopIsReported)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(true));
    const auto finished = stack->actionsNamed("SetAVTransportURI").size();
    int result = -1;
    device->playSlot(1, [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(device->switching.load());
    EXPECT_EQ(device->playingSlot.load(), 1);
    EXPECT_EQ(transportActionsFromStop(), (std::vector<std::string>{"Stop", "SetAVTransportURI", "Play"}));
    const auto sets = stack->actionsNamed("SetAVTransportURI");
    ASSERT_EQ(sets.size(), finished + 1);
    EXPECT_EQ(sets.back().arguments[1].second, device->chunkUrl(device->currentUriId.load(), *device->slotAt(1).loader));
    ASSERT_FALSE(client->trackChanges.empty());
    EXPECT_EQ(client->trackChanges.back(), device->slotAt(1).loader);
    // The STOPPED report belonged to the switch: no track advance followed it.
    EXPECT_EQ(stack->actionsNamed("Play").size(), 2u);
}

// A renderer known to send no events is asked whether it stopped, and switched as soon as it
// answers so.
TEST_F(UpnpPlayState, SwitchAsksARendererWithoutEvents)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    device->pollTransportState = true;
    stack->answer("GetTransportInfo", {transportStateAnswer("TRANSITIONING"), transportStateAnswer("NO_MEDIA_PRESENT")});
    int result = -1;
    device->playSlot(1, [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 1);
    const auto sent = transportActionsFromStop();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent.front(), "Stop");
    const auto set = std::find(sent.begin(), sent.end(), "SetAVTransportURI");
    ASSERT_NE(set, sent.end());
    EXPECT_GE(std::count(sent.begin(), set, "GetTransportInfo"), 1);
    EXPECT_EQ(*(set + 1), "Play");
}

struct FailedStopCase {
    const char* name;
    int code;
    bool rendererDropped;
};

// A Stop the renderer refuses ends the switch at once; one that finds it gone forgets it.
TEST_F(UpnpPlayState, AFailedStopEndsTheSwitchAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    const std::vector<FailedStopCase> cases = {{"refused", 701, false}, {"unreachable", -204, true}};
    for (const auto& c : cases) {
        stack->answer("Stop", {{c.code, ""}});
        const auto setsBefore = stack->actionsNamed("SetAVTransportURI").size();
        int result = -1;
        device->playSlot(1, [&](bool ok) { result = ok; });
        ASSERT_TRUE(pumpUntil([&] { return result >= 0 && !device->switching.load(); })) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(stack->actionsNamed("SetAVTransportURI").size(), setsBefore) << c.name;
        EXPECT_EQ(device->devicesCopy().empty(), c.rendererDropped) << c.name;
        device->playingSlot = 0;
    }
}

// A second switch while one runs is refused at once; without playback there is nothing to
// switch and nothing is sent.
TEST_F(UpnpPlayState, SwitchesThatCannotRunAnswerAtOnce)
{
    int idle = -1;
    device->playSlot(1, [&](bool ok) { idle = ok; });
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(stack->actionsNamed("Stop").empty());
    EXPECT_EQ(device->playingSlot.load(), 1);

    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    auto gate = std::make_shared<AnswerGate>();
    stack->onAction = [this, gate](const ::Corvelane::Testing::RecordedAction& a) {
        if (a.action != "Stop")
            return;
        gate->pass();
        event("STOPPED");
    };
    int first = -1;
    int second = -1;
    device->playSlot(1, [&](bool ok) { first = ok; });
    const auto changes = client->trackChanges.size();
    device->playSlot(0, [&](bool ok) { second = ok; });
    EXPECT_EQ(second, 0);
    // The refused request leaves the player on the track the renderer is switching to.
    EXPECT_EQ(client->trackChanges.size(), changes);
    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return first >= 0; }));
    EXPECT_EQ(first, 1);
}

// A seek outside the address the renderer plays gives it a new address at that place.
TEST_F(UpnpPlayState, SeekBeforeTheAddressPlayedStartsANewOneThere)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(true));
    // The renderer plays slot 0 from byte 2000 on (a switch into its middle).
    int moved = -1;
    device->setPlayingBuffer(0, 2000, [&](bool ok) { moved = ok; });
    ASSERT_TRUE(pumpUntil([&] { return moved >= 0; }));
    ASSERT_EQ(moved, 1);
    event("PLAYING");
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }));
    bool done = false;
    bool ok = false;
    std::int64_t target = -1;
    device->seek(100, [&](bool success, std::int64_t frame) {
        done = true;
        ok = success;
        target = frame;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(target, 100);
    const auto chunks = device->chunksCopy();
    const auto current = std::find_if(chunks.begin(), chunks.end(), [&](const UpnpUriChunk& c) { return c.id == device->currentUriId.load(); });
    ASSERT_NE(current, chunks.end());
    EXPECT_EQ(current->slot, 0);
    EXPECT_EQ(current->startByte, 400);
    EXPECT_TRUE(stack->actionsNamed("Seek").empty());
}

struct TrackSwitchCase {
    const char* name;
    const char* answered;  // the renderer's state when asked
    std::vector<std::string> sent;
};

// The served stream's new file: a renderer that says it stopped is given the address at
// once; one that plays is stopped first, and goes on as soon as it reports the stop.
TEST_F(UpnpPlayState, TheServedStreamsNewFileStopsOnlyAPlayingRenderer)
{
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    device->gaplessMode = true;
    stack->onAction = [this](const ::Corvelane::Testing::RecordedAction& a) {
        if (a.action == "Stop")
            event("STOPPED");
    };
    const std::vector<TrackSwitchCase> cases = {
        {"stopped", "STOPPED", {"GetTransportInfo", "SetAVTransportURI", "Play"}},
        {"no media", "NO_MEDIA_PRESENT", {"GetTransportInfo", "SetAVTransportURI", "Play"}},
        {"playing", "PLAYING", {"GetTransportInfo", "Stop", "SetAVTransportURI", "Play"}},
    };
    for (const auto& c : cases) {
        device->transportState = 1;
        device->servedSlots[0].trackId = 7;
        stack->answer("GetTransportInfo", {transportStateAnswer(c.answered)});
        const auto before = stack->actionsCopy().size();
        int result = -1;
        device->setPlayingBuffer([] { return std::pair<int, std::int64_t>{0, 7}; }, [&](bool ok) { result = ok; });
        ASSERT_TRUE(pumpUntil([&] { return result >= 0; })) << c.name;
        EXPECT_EQ(result, 1) << c.name;
        std::vector<std::string> sent;
        const auto all = stack->actionsCopy();
        for (std::size_t i = before; i < all.size(); ++i)
            // The announcement of the next track the start may still be making, and the
            // position questions, are not part of the switch.
            if (all[i].action != "GetPositionInfo" && all[i].action != "SetNextAVTransportURI" &&
                (sent.empty() || sent.back() != "GetTransportInfo" || all[i].action != "GetTransportInfo"))
                sent.push_back(all[i].action);
        // What the play-state polling asks after Play is not part of the switch.
        while (sent.size() > c.sent.size() && sent.back() == "GetTransportInfo")
            sent.pop_back();
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_NE(all.back().action, "Stop") << c.name;
    }
}

struct TrackEndCase {
    const char* name;
    // Where the renderer's STOPPED event for the track's end comes, if it sends events: while
    // the position monitor's question at the end is on its way (answered once the event's
    // advance is sending the next address), or once the monitor's own advance is sending it.
    enum { noEvents, duringTheEndQuestion, duringTheNextAddress } endEvent;
    // A STOPPED event again as the renderer starts on the next address, before its PLAYING.
    bool stoppedAtPlay;
};

void PrintTo(const TrackEndCase& c, std::ostream* out) { *out << c.name; }

// The end of a track found twice, by the renderer's STOPPED event and by the position
// monitor's question at the end, with the renderer slow to take the next address (it answers
// SetAVTransportURI only when the test opens the gate): whichever finds the end first, the next
// address is sent once, the silence is shown once it lasts a second, and only the renderer's
// word that it plays ends it.
class UpnpTrackEnd : public UpnpPlayState, public ::testing::WithParamInterface<TrackEndCase> {};

TEST_P(UpnpTrackEnd, AnEndFoundTwiceSendsOneAddressAndShowsTheSilence)
{
    const TrackEndCase& c = GetParam();
    const bool events = c.endEvent != TrackEndCase::noEvents;
    device->nextUriSupported = false;
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    const std::string firstUrl = device->chunkUrl(device->currentUriId.load(), *device->slotAt(0).loader);
    const auto setsBefore = stack->actionsNamed("SetAVTransportURI").size();
    // The slot's 1000 frames are over at any second of play: each answer is at the end.
    stack->answer("GetPositionInfo", {{0, "<r><TrackURI>" + firstUrl + "</TrackURI><RelTime>0:00:01</RelTime></r>"}});
    auto gate = std::make_shared<AnswerGate>();
    struct Opened {
        std::shared_ptr<AnswerGate> gate;
        ~Opened() { gate->release(); }
    } opened{gate};
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto playSent = std::make_shared<std::atomic<bool>>(false);
    auto askedAfterPlay = std::make_shared<std::atomic<bool>>(false);
    auto silentWhenAsked = std::make_shared<std::atomic<int>>(-1);
    {
        std::lock_guard lock(stack->mutex);
        stack->script["GetTransportInfo"] = {transportStateAnswer("STOPPED")};
        stack->onAction = [=, this](const ::Corvelane::Testing::RecordedAction& a) {
            if (a.action == "GetTransportInfo" && asked->fetch_add(1) == 0 && c.endEvent == TrackEndCase::duringTheEndQuestion) {
                event("STOPPED");
                // The event's advance reaches the next address before this answer comes.
                EXPECT_TRUE(gate->awaitReached(10));
            } else if (a.action == "GetTransportInfo" && playSent->load() && !askedAfterPlay->exchange(true)) {
                // The first question after the Play: the renderer has not yet said that it plays.
                silentWhenAsked->store(device->deviceSilent() ? 1 : 0);
                if (events)
                    event("PLAYING");
            } else if (a.action == "SetAVTransportURI") {
                if (c.endEvent == TrackEndCase::duringTheNextAddress)
                    event("STOPPED");
                // Where the renderer plays once it has taken the address.
                const std::string url = a.arguments.size() > 1 ? a.arguments[1].second : std::string();
                stack->answer("GetPositionInfo", {{0, "<r><TrackURI>" + url + "</TrackURI><RelTime>0:00:00</RelTime></r>"}});
                gate->pass();
            } else if (a.action == "Play") {
                if (c.stoppedAtPlay)
                    event("STOPPED");
                playSent->store(true);
            }
        };
    }
    const auto reached = [gate] {
        std::lock_guard lock(gate->mutex);
        return gate->reached;
    };
    ASSERT_TRUE(pumpUntil(reached)) << c.name;
    // Silent while the renderer takes the next address: shown so within a second or two.
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return device->deviceSilent(); }, std::chrono::seconds(5)))
        << c.name << ": the gap is never shown silent";
    EXPECT_EQ(client->waitingChanges, 1) << c.name;
    stack->answer("GetTransportInfo", {transportStateAnswer("PLAYING")});
    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return askedAfterPlay->load() && !device->deviceSilent(); })) << c.name;
    EXPECT_EQ(silentWhenAsked->load(), 1) << c.name << ": the silence ended before the renderer said it plays";
    EXPECT_EQ(client->waitingChanges, 2) << c.name;
    // One address for the next track, the other slot's, and one Play for it.
    const auto sets = stack->actionsNamed("SetAVTransportURI");
    ASSERT_EQ(sets.size(), setsBefore + 1) << c.name;
    EXPECT_EQ(sets.back().arguments[1].second, device->chunkUrl(device->currentUriId.load(), *device->slotAt(1).loader)) << c.name;
    EXPECT_EQ(stack->actionsNamed("Play").size(), 2u) << c.name;
    EXPECT_EQ(device->playingSlot.load(), 1) << c.name;
    EXPECT_EQ(device->transportState.load(), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Reported, UpnpTrackEnd,
                         ::testing::Values(TrackEndCase{"NoEvents", TrackEndCase::noEvents, false},
                                           TrackEndCase{"StoppedDuringTheEndQuestion", TrackEndCase::duringTheEndQuestion, false},
                                           TrackEndCase{"StoppedDuringTheNextAddress", TrackEndCase::duringTheNextAddress, false},
                                           TrackEndCase{"StoppedAgainAtThePlay", TrackEndCase::duringTheNextAddress, true}),
                         [](const ::testing::TestParamInfo<TrackEndCase>& info) { return std::string(info.param.name); });

// The forms a renderer may write a state name in, in an answer or an event: any case, and the
// blanks XML lets a value carry around it, literal or as character references.
struct ValueForm {
    const char* name;
    const char* before;
    enum Case { upper, lower, mixed } letters;
    const char* after;
};

const ValueForm kValueForms[] = {
    {"Exact", "", ValueForm::upper, ""},
    {"Lower", "", ValueForm::lower, ""},
    {"Mixed", "", ValueForm::mixed, ""},
    {"Spaces", "  ", ValueForm::upper, " "},
    {"Tabs", "\t", ValueForm::upper, "\t\t"},
    {"Newlines", "\n", ValueForm::lower, "\n"},
    {"IndentedLines", "\r\n    ", ValueForm::mixed, "\r\n  "},
    {"CharacterReferences", "&#9;&#10;", ValueForm::upper, "&#13;&#10; "},
};

void PrintTo(const ValueForm& f, std::ostream* out) { *out << f.name; }

// `state` as the form writes it, ready for an XML text or attribute.
std::string inForm(const ValueForm& form, const std::string& state)
{
    std::string letters = state;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const auto c = static_cast<unsigned char>(letters[i]);
        const bool up = form.letters == ValueForm::upper || (form.letters == ValueForm::mixed && (i == 0 || letters[i - 1] == '_'));
        letters[i] = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
    }
    return form.before + letters + form.after;
}

// The form's text with its character references read, as a parser gives it.
std::string readForm(const ValueForm& form, const std::string& state)
{
    std::string text = inForm(form, state);
    for (const auto& [reference, c] : std::vector<std::pair<std::string, char>>{{"&#9;", '\t'}, {"&#10;", '\n'}, {"&#13;", '\r'}})
        for (auto at = text.find(reference); at != std::string::npos; at = text.find(reference))
            text.replace(at, reference.size(), 1, c);
    return text;
}

// Every state name in every form reads as that state; anything else stays unknown.
TEST(UpnpTransportStates, EveryNameIsReadInEveryForm)
{
    const char* const names[] = {"STOPPED", "PLAYING", "TRANSITIONING", "PAUSED_PLAYBACK", "PAUSED_RECORDING", "RECORDING",
                                 "NO_MEDIA_PRESENT"};
    for (const ValueForm& form : kValueForms)
        for (int state = 0; state < 7; ++state)
            EXPECT_EQ(upnpTransportStateOf(readForm(form, names[state])), state) << form.name << " " << names[state];
    for (const char* other : {"", " ", "PLAY ING", "PLAYINGX", "\"PLAYING\"", "NOT_IMPLEMENTED"})
        EXPECT_EQ(upnpTransportStateOf(other), 7) << other;
}

class UpnpStateForms : public UpnpPlayState, public ::testing::WithParamInterface<ValueForm> {
protected:
    // An AVTransport event whose variables are XML already (character references kept): the
    // whole text escaped into LastChange, as a renderer sends it.
    void eventOf(const std::string& variables)
    {
        const std::string inner =
            "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\">" + variables + "</InstanceID></Event>";
        std::string escaped;
        for (char c : inner)
            escaped += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : c == '"' ? std::string("&quot;")
                     : c == '&' ? std::string("&amp;") : std::string(1, c);
        device->handleEvent("uuid:fake-subscription",
                            Platform::IxmlDocument::parse("<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property>"
                                                          "<LastChange>" + escaped + "</LastChange></e:property></e:propertyset>"),
                            -1);
    }
    void stateEvent(const std::string& state) { eventOf("<TransportState val=\"" + inForm(GetParam(), state) + "\"/>"); }
    Answer stateAnswer(const std::string& state) { return transportStateAnswer(inForm(GetParam(), state).c_str()); }
};

// A renderer's events in the form: its PLAYING, its own remote's pause and resume reach the
// player, and its STOPPED at the end moves the queue on to the next track, which it is given
// and started.
TEST_P(UpnpStateForms, EventsInTheFormMoveThePlayerAndTheQueue)
{
    const ValueForm& form = GetParam();
    device->nextUriSupported = false;
    ASSERT_NO_FATAL_FAILURE(startPlaying({stateAnswer("PLAYING")}));
    stateEvent("PLAYING");
    ASSERT_TRUE(pumpUntil([&] { return device->playingReported.load(); })) << form.name << ": PLAYING unread";
    stateEvent("PAUSED_PLAYBACK");
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 2; })) << form.name << ": PAUSED_PLAYBACK unread";
    stateEvent("PLAYING");
    ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; })) << form.name;
    EXPECT_EQ(client->playStates, (std::vector<int>{2, 1})) << form.name;
    const auto setsBefore = stack->actionsNamed("SetAVTransportURI").size();
    // Its own answer agrees: the report is no stale one.
    stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED")});
    stateEvent("STOPPED");
    ASSERT_TRUE(pumpUntil([&] { return stack->actionsNamed("Play").size() == 2; })) << form.name << ": the queue stalled at the end";
    const auto sets = stack->actionsNamed("SetAVTransportURI");
    ASSERT_EQ(sets.size(), setsBefore + 1) << form.name;
    EXPECT_EQ(sets.back().arguments[1].second, device->chunkUrl(device->currentUriId.load(), *device->slotAt(1).loader));
    EXPECT_EQ(device->playingSlot.load(), 1) << form.name;
}

// A renderer that sends no events and answers in the form: its pause and resume are confirmed
// by its answers, and at the end of the track (its position answered with blanks around the
// address too) its STOPPED moves the queue on.
TEST_P(UpnpStateForms, AnswersInTheFormAreReadWithoutEvents)
{
    const ValueForm& form = GetParam();
    device->nextUriSupported = false;
    ASSERT_NO_FATAL_FAILURE(playingAsReported(false));
    device->pollTransportState = true;
    stack->onAction = [this](const ::Corvelane::Testing::RecordedAction& a) {
        if (a.action == "Pause")
            stack->answer("GetTransportInfo", {stateAnswer("PAUSED_PLAYBACK")});
        else if (a.action == "Play")
            stack->answer("GetTransportInfo", {stateAnswer("PLAYING")});
    };
    ASSERT_TRUE(device->setPaused(true));
    ASSERT_TRUE(pumpUntil([&] { return device->pausedReported.load(); })) << form.name << ": PAUSED_PLAYBACK unread";
    ASSERT_TRUE(device->setPaused(false));
    ASSERT_TRUE(pumpUntil([&] { return device->playingReported.load() && device->transportState.load() == 1; })) << form.name;
    stack->onAction = nullptr;
    const std::string firstUrl = device->chunkUrl(device->currentUriId.load(), *device->slotAt(0).loader);
    const auto setsBefore = stack->actionsNamed("SetAVTransportURI").size();
    // The slot's 1000 frames are over at any second of play: the monitor asks at the end.
    stack->answer("GetTransportInfo", {stateAnswer("STOPPED")});
    stack->answer("GetPositionInfo", {{0, std::string("<r><TrackURI>") + form.before + firstUrl + form.after +
                                              "</TrackURI><RelTime>" + form.before + "0:00:01" + form.after + "</RelTime></r>"}});
    // On to the next track, whose address the renderer was given.
    const auto nextGiven = [&] {
        if (device->playingSlot.load() != 1)
            return false;
        const auto sets = stack->actionsNamed("SetAVTransportURI");
        const std::string nextUrl = device->chunkUrl(device->currentUriId.load(), *device->slotAt(1).loader);
        return sets.size() > setsBefore && std::any_of(sets.begin() + static_cast<std::ptrdiff_t>(setsBefore), sets.end(),
                                                       [&](const auto& a) { return a.arguments[1].second == nextUrl; });
    };
    EXPECT_TRUE(pumpUntil(nextGiven)) << form.name << ": the queue stalled at the end";
}

INSTANTIATE_TEST_SUITE_P(Forms, UpnpStateForms, ::testing::ValuesIn(kValueForms),
                         [](const ::testing::TestParamInfo<ValueForm>& info) { return std::string(info.param.name); });

// The support report: the renderer's own answers, its description, and the renderers found;
// the brief form lists only these.
TEST_F(UpnpPlayState, SupportReportTextOfTheSelectedRenderer)
{
    Util::UserDefaults::setString("PreferredAudioDeviceName", "Living room");
    stack->answer("GetTransportInfo", {transportStateAnswer("PAUSED_PLAYBACK")});
    stack->answer("GetCurrentTransportActions", {actionsAnswer("Play,Stop")});
    stack->answer("GetMediaInfo", {{0, "<r><NrTracks>1</NrTracks><CurrentURI>http://x/a.wav</CurrentURI><NextURI>NOT_IMPLEMENTED</NextURI></r>"}});
    device->connectionManager->descriptionUrl = "http://127.0.0.2:1/avt.xml";
    stack->documents["http://127.0.0.2:1/avt.xml"] = "<scpd><actionList/></scpd>";
    const std::string full = device->describeDevice(false);
    for (const std::string line :
         {"\nPreferred device: Living room\n", "\nSelected device: Living room\n", "\nDLNA 1.5: No", "\nVolume Control: None",
          "\n\nCurrent device transportInfo: \n\tCurrentTransportState: PAUSED_PLAYBACK\n\tCurrentTransportStatus: OK\n\tCurrentSpeed: 1",
          "\n\tNrTracks: 1", "\n\tCurrentURI: http://x/a.wav", "\n\tnextURI: NOT_IMPLEMENTED",
          "\n\nCurrent transport actions:\n\tPlay,Stop", "\n\nCurrent device AVT service description:\n<scpd>",
          "\n\nCurrent device RootDevice description:\n<root><device><friendlyName>",
          "\n\nUPnP devices found : 1\n\tDevice #0: ID 0x1f : Living room\n\t\tUID: uuid:r\n\t\tLocation: http://127.0.0.2:1/desc.xml"})
        EXPECT_NE(full.find(line), std::string::npos) << line << "\n---\n" << full;
    const std::string brief = device->describeDevice(true);
    EXPECT_EQ(brief.find("Selected device"), std::string::npos);
    EXPECT_EQ(brief.find("Current device transportInfo"), std::string::npos);
    EXPECT_NE(brief.find("\n\nUPnP devices found : 1\n\tDevice #0"), std::string::npos);
    device->setDevices({}, -1);
    EXPECT_EQ(device->describeDevice(false), "\n\nUPnP devices found : 0\n\n");
    Util::UserDefaults::removeValue("PreferredAudioDeviceName");
}

// A renderer that does not answer holds the report (and the main thread) for a bounded time
// only.
TEST_F(UpnpPlayState, ARendererThatDoesNotAnswerDoesNotHoldTheReport)
{
    auto gate = std::make_shared<AnswerGate>();
    stack->onAction = [gate](const ::Corvelane::Testing::RecordedAction&) { gate->pass(); };
    const std::string text = device->describeDevice(false);
    EXPECT_NE(text.find("The renderer did not answer"), std::string::npos);
    EXPECT_NE(text.find("\n\nUPnP devices found : 1"), std::string::npos);
    gate->release();
}

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpPlayStateTest
}  // namespace Corvelane::Renderers
