// SPDX-License-Identifier: GPL-3.0-or-later
// A renderer that answers one action at a time leaves a question unanswered while it works on
// a playback action of the output's: the question's time-out says it busy, not gone. Every
// question the output asks on the way of a switch, a track's end and a resume, against every
// order in which that action and the question's time-out come, on the scripted stack; and a
// renderer that answers nothing while nothing is held is given up, as ever.

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpBusyQuestionTest {
namespace {

using Answer = ::Corvelane::Testing::FakeUpnpStack::Answer;
using ::Corvelane::Testing::AnswerGate;
using ::Corvelane::Testing::RecordedAction;

class BusyClient final : public Audio::OutputClient {
public:
    void reloadCurrentTrack() override { ++reloads; }
    void stop(int reason) override { stops.push_back(reason); }
    std::atomic<int> reloads{0};
    std::vector<int> stops;
};

Answer transportStateAnswer(const char* state)
{
    return {0, std::string("<r><CurrentTransportState>") + state +
                   "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed></r>"};
}

struct BusyCase {
    const char* name;
    // Where the question is asked.
    enum Place {
        // The wait for the renderer's stop as it is moved to the other track.
        stopWait,
        // The served stream's switch to its next file, asking whether the renderer plays.
        trackSwitch,
        // The advance at a track's end, reported STOPPED.
        advanceAtTheEnd,
        // The resume from a pause.
        resume,
        // The playback's start, asking which actions the renderer takes.
        startActions,
        // The playback's start, asking whether the renderer plays.
        startInfo,
        // The position monitor, whose position the renderer refused, asking its state.
        followState,
    } place;
    // Where the playback action stands against the question.
    enum Order {
        // Sent before the question, still unanswered at its time-out.
        heldThroughout,
        // Sent while the question waits.
        sentWhileAsked,
        // Sent before the question and answered while it waits.
        answeredWhileAsked,
        // None: the renderer is gone.
        nothingHeld,
    } order;
};

const BusyCase kBusyCases[] = {
    {"StopWaitHeldThroughout", BusyCase::stopWait, BusyCase::heldThroughout},
    {"StopWaitSentWhileAsked", BusyCase::stopWait, BusyCase::sentWhileAsked},
    {"StopWaitAnsweredWhileAsked", BusyCase::stopWait, BusyCase::answeredWhileAsked},
    {"StopWaitGone", BusyCase::stopWait, BusyCase::nothingHeld},
    {"TrackSwitchHeldThroughout", BusyCase::trackSwitch, BusyCase::heldThroughout},
    {"TrackSwitchSentWhileAsked", BusyCase::trackSwitch, BusyCase::sentWhileAsked},
    {"TrackSwitchAnsweredWhileAsked", BusyCase::trackSwitch, BusyCase::answeredWhileAsked},
    {"TrackSwitchGone", BusyCase::trackSwitch, BusyCase::nothingHeld},
    {"AdvanceHeldThroughout", BusyCase::advanceAtTheEnd, BusyCase::heldThroughout},
    {"AdvanceSentWhileAsked", BusyCase::advanceAtTheEnd, BusyCase::sentWhileAsked},
    {"AdvanceAnsweredWhileAsked", BusyCase::advanceAtTheEnd, BusyCase::answeredWhileAsked},
    {"AdvanceGone", BusyCase::advanceAtTheEnd, BusyCase::nothingHeld},
    {"ResumeHeldThroughout", BusyCase::resume, BusyCase::heldThroughout},
    {"ResumeSentWhileAsked", BusyCase::resume, BusyCase::sentWhileAsked},
    {"ResumeAnsweredWhileAsked", BusyCase::resume, BusyCase::answeredWhileAsked},
    {"ResumeGone", BusyCase::resume, BusyCase::nothingHeld},
    {"StartActionsHeldThroughout", BusyCase::startActions, BusyCase::heldThroughout},
    {"StartActionsSentWhileAsked", BusyCase::startActions, BusyCase::sentWhileAsked},
    {"StartActionsAnsweredWhileAsked", BusyCase::startActions, BusyCase::answeredWhileAsked},
    {"StartActionsGone", BusyCase::startActions, BusyCase::nothingHeld},
    {"StartInfoHeldThroughout", BusyCase::startInfo, BusyCase::heldThroughout},
    {"StartInfoSentWhileAsked", BusyCase::startInfo, BusyCase::sentWhileAsked},
    {"StartInfoAnsweredWhileAsked", BusyCase::startInfo, BusyCase::answeredWhileAsked},
    {"StartInfoGone", BusyCase::startInfo, BusyCase::nothingHeld},
    {"FollowStateHeldThroughout", BusyCase::followState, BusyCase::heldThroughout},
    {"FollowStateSentWhileAsked", BusyCase::followState, BusyCase::sentWhileAsked},
    {"FollowStateAnsweredWhileAsked", BusyCase::followState, BusyCase::answeredWhileAsked},
    {"FollowStateGone", BusyCase::followState, BusyCase::nothingHeld},
};

void PrintTo(const BusyCase& c, std::ostream* out)
{
    *out << c.name;
}

void reportState(UpnpRendererDevice& device, const std::string& state)
{
    device.handleEvent("uuid:fake-subscription",
                       Platform::IxmlDocument::parse(::Corvelane::Testing::avTransportEvent("<TransportState val=\"" + state + "\"/>")),
                       -1);
}

// The output's next address, sent on a thread of its own and held at the gate; shared with the
// stack's hooks, which may still run on the output's threads after the test body.
struct HeldAction {
    void send(const std::shared_ptr<UpnpAvTransport>& avTransport)
    {
        holdNext = true;
        holding = true;
        thread = std::thread([avTransport] { avTransport->setNextAVTransportURI("", ""); });
        EXPECT_TRUE(gate->awaitReached(20));
        sent = true;
    }
    // Its answer comes, and its sender has it.
    void answer()
    {
        holding = false;
        gate->release();
        if (thread.joinable())
            thread.join();
    }
    std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();
    std::thread thread;
    // While it is held, every other question waits behind it until its time-out.
    std::atomic<bool> holding{false};
    std::atomic<bool> sent{false};
    // The next SetNextAVTransportURI is the test's, held at the gate.
    std::atomic<bool> holdNext{false};
};

class UpnpBusyQuestion : public ::testing::TestWithParam<BusyCase> {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<BusyClient>();
        device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
    }
    void TearDown() override
    {
        {
            // Read by the stack under its lock, on the output's threads.
            std::lock_guard lock(stack->mutex);
            stack->onAction = nullptr;
            stack->onAnswer = nullptr;
        }
        held->answer();
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }

    void event(const std::string& state) { reportState(*device, state); }

    // Selected, acquired and playing slot 0 (ten minutes long, far from its end), PLAYING
    // reported by event, the renderer answering where it plays.
    void playing()
    {
        stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED"), transportStateAnswer("PLAYING")});
        stack->answer("GetCurrentTransportActions", {{0, "<r><Actions>Play,Stop,Pause,Seek</Actions></r>"}});
        int code = -1;
        device->acquireDevice([&](int c) { code = c; });
        ASSERT_TRUE(pumpUntil([&] { return code == 0 && client->reloads.load() == 1; }));
        // No announcement of its own: the held next address is the test's.
        device->nextUriSupported = false;
        ::Corvelane::Testing::fillScriptedSlots(*device);
        for (int slot : {0, 1})
            device->slotAt(slot).framesExpected.store(600 * 44100);
        ASSERT_EQ(device->startPlayback(), 0);
        ASSERT_TRUE(pumpUntil([&] { return stack->actionsNamed("Play").size() == 1 && device->transportPhase.load() == 0; }));
        const std::string url = device->chunkUrl(device->currentUriId.load(), *device->slotAt(0).loader);
        stack->answer("GetPositionInfo", {{0, "<r><TrackURI>" + url + "</TrackURI><RelTime>0:00:00</RelTime></r>"}});
        event("PLAYING");
        // Its place answered: the track is no longer taken for changing.
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1 && !device->trackChanging.load(); }));
    }

    std::size_t count(const std::string& action) { return stack->actionsNamed(action).size(); }
    // What the renderer was sent, for a failure's message.
    std::string sent()
    {
        std::string out;
        for (const auto& a : stack->actionsCopy())
            out += a.action + " ";
        return out;
    }

    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<BusyClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
    std::shared_ptr<HeldAction> held = std::make_shared<HeldAction>();
};

// The question times out in the case's order: where a playback action was held, the place
// goes on as with a renderer that answered late (what it sends next reaches the renderer, and
// the renderer is kept); where none was, the renderer is given up.
TEST_P(UpnpBusyQuestion, AQuestionsTimeOutBesideAHeldPlaybackActionIsTheRendererBusy)
{
    const BusyCase& c = GetParam();
    const bool start = c.place == BusyCase::startActions || c.place == BusyCase::startInfo;
    if (start) {
        // Chosen, not yet acquired: the start's questions are the place's.
        stack->answer("GetCurrentTransportActions", {{0, "<r><Actions>Play,Stop,Pause,Seek</Actions></r>"}});
        device->nextUriSupported = false;
    } else {
        ASSERT_NO_FATAL_FAILURE(playing());
    }
    if (c.place == BusyCase::resume) {
        ASSERT_TRUE(device->setPaused(true));
        stack->answer("GetTransportInfo", {transportStateAnswer("PAUSED_PLAYBACK")});
        // Reported once the renderer was told: a report before it leaves nothing to send.
        ASSERT_TRUE(pumpUntil([&] { return count("Pause") == 1; }));
        event("PAUSED_PLAYBACK");
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 2; }));
    }
    // The renderer's state once it answers again.
    stack->answer("GetTransportInfo", {transportStateAnswer(c.place == BusyCase::resume ? "PAUSED_PLAYBACK" : "STOPPED")});
    // The place's question is the first GetTransportInfo from now on asked on another thread
    // than the position's (which never asks it this far from the end).
    auto positionThread = std::make_shared<std::atomic<std::thread::id>>();
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    // A gone renderer answers nothing once its question went unanswered.
    auto silent = std::make_shared<std::atomic<bool>>(false);
    const std::string armedOn = c.place == BusyCase::startActions ? "GetCurrentTransportActions" : "GetTransportInfo";
    // Where the monitor follows the state, the position is refused until the state was asked,
    // and the action held throughout goes out once the first refusal was answered.
    const bool follow = c.place == BusyCase::followState;
    auto positionRefused = std::make_shared<std::atomic<bool>>(false);
    const std::size_t stopsBefore = count("Stop");
    // A Stop is reported at once, but where the stop is waited for: stopped without a word,
    // the wait asks.
    const bool reportStops = c.place != BusyCase::stopWait;
    const bool heldBefore = c.order == BusyCase::heldThroughout || c.order == BusyCase::answeredWhileAsked;
    {
        std::lock_guard lock(stack->mutex);
        stack->onAction = [held = held, weak = std::weak_ptr<UpnpRendererDevice>(device), reportStops](const RecordedAction& a) {
            if (a.action == "SetNextAVTransportURI" && held->holdNext.exchange(false))
                held->gate->pass();
            else if (auto output = weak.lock(); output && a.action == "Stop" && reportStops)
                reportState(*output, "STOPPED");
        };
        stack->onAnswer = [held = held, avTransport = device->avTransport, c, positionThread, armed, asked, silent,
                           armedOn, heldBefore, follow, positionRefused](const RecordedAction& a) -> std::optional<Answer> {
            if (a.action == "GetPositionInfo")
                positionThread->store(std::this_thread::get_id());
            if (follow && a.action == "GetPositionInfo" && armed->load()) {
                if (!positionRefused->exchange(true) && heldBefore)
                    held->send(avTransport);
                return Answer{501, ""};
            }
            // The monitor's own question, once its position was refused.
            const bool monitorsQuestion = follow && positionRefused->load() && std::this_thread::get_id() == positionThread->load();
            const bool question = a.action == "GetPositionInfo" || a.action == "GetTransportInfo" ||
                                  a.action == "GetCurrentTransportActions";
            const Answer late{Platform::kUpnpTimedOut, ""};
            if (!question || a.action != armedOn ||
                (follow ? !monitorsQuestion : std::this_thread::get_id() == positionThread->load()) ||
                !armed->exchange(false))
                return question && (held->holding.load() || silent->load()) ? std::optional<Answer>(late) : std::nullopt;
            if (c.order == BusyCase::nothingHeld)
                silent->store(true);
            // Where the stop is waited for, the action is sent once the Stop was answered.
            while (heldBefore && !held->sent.load())
                std::this_thread::yield();
            if (c.order == BusyCase::sentWhileAsked)
                held->send(avTransport);
            else if (c.order == BusyCase::answeredWhileAsked)
                held->answer();
            asked->store(true);
            return late;
        };
    }
    if (heldBefore && c.place != BusyCase::stopWait && !follow)
        held->send(device->avTransport);
    armed->store(true);
    const std::size_t setsBefore = count("SetAVTransportURI");
    const std::size_t playsBefore = count("Play");
    int result = -1;
    int acquired = -1;
    switch (c.place) {
    case BusyCase::followState:
        break;
    case BusyCase::startActions:
    case BusyCase::startInfo:
        device->acquireDevice([&](int code) { acquired = code; });
        break;
    case BusyCase::stopWait:
        device->playSlot(1, [&](bool ok) { result = ok; });
        if (heldBefore) {
            ASSERT_TRUE(pumpUntil([&] { return count("Stop") == stopsBefore + 1 && !device->avTransport->playbackActionUnanswered(); }));
            held->send(device->avTransport);
        }
        break;
    case BusyCase::trackSwitch:
        device->gaplessMode = true;
        device->servedSlots[0].trackId = 7;
        device->setPlayingBuffer([] { return std::pair<int, std::int64_t>{0, 7}; }, [&](bool ok) { result = ok; });
        break;
    case BusyCase::advanceAtTheEnd:
    case BusyCase::resume:
        if (c.place == BusyCase::resume)
            ASSERT_TRUE(device->setPaused(false));
        else
            event("STOPPED");
        break;
    }
    ASSERT_TRUE(pumpUntil([&] { return asked->load(); })) << "the place never asked: " << sent();
    if (c.order == BusyCase::nothingHeld) {
        ASSERT_TRUE(pumpUntil([&] { return device->devicesCopy().empty(); })) << "the gone renderer was kept";
        EXPECT_EQ(count("SetAVTransportURI"), setsBefore);
        if (c.place == BusyCase::stopWait || c.place == BusyCase::trackSwitch) {
            ASSERT_TRUE(pumpUntil([&] { return result >= 0; }));
            EXPECT_EQ(result, 0);
        }
        // The start ends, the player told the renderer is gone.
        if (start) {
            ASSERT_TRUE(pumpUntil([&] { return acquired >= 0 && !client->stops.empty(); }));
            EXPECT_EQ(client->reloads.load(), 0);
        }
        return;
    }
    // Answering again: the held action's answer comes.
    held->answer();
    const std::size_t positionsAnswered = count("GetPositionInfo");
    if (c.place == BusyCase::advanceAtTheEnd) {
        // The end left to be found again, reported once more.
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }));
        event("STOPPED");
    }
    switch (c.place) {
    case BusyCase::stopWait:
    case BusyCase::trackSwitch:
        ASSERT_TRUE(pumpUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, 1);
        // A switch of the served stream stops a renderer whose state it could not learn.
        if (c.place == BusyCase::trackSwitch) {
            EXPECT_EQ(count("Stop"), stopsBefore + 1);
        }
        EXPECT_EQ(count("SetAVTransportURI"), setsBefore + 1);
        EXPECT_EQ(count("Play"), playsBefore + 1);
        break;
    case BusyCase::advanceAtTheEnd:
        // The next track's address, played.
        ASSERT_TRUE(pumpUntil([&] { return count("Play") == playsBefore + 1; }));
        EXPECT_EQ(count("SetAVTransportURI"), setsBefore + 1);
        break;
    case BusyCase::resume:
        ASSERT_TRUE(pumpUntil([&] { return count("Play") == playsBefore + 1; }));
        break;
    case BusyCase::followState:
        // Followed on: its position asked again, nothing stopped.
        ASSERT_TRUE(pumpUntil([&] { return count("GetPositionInfo") > positionsAnswered; }));
        EXPECT_EQ(count("Stop"), stopsBefore);
        break;
    case BusyCase::startActions:
    case BusyCase::startInfo: {
        // Acquired, the player asked for its track, whose playback reaches the renderer.
        ASSERT_TRUE(pumpUntil([&] { return acquired == 0 && client->reloads.load() == 1; }));
        ::Corvelane::Testing::fillScriptedSlots(*device);
        ASSERT_EQ(device->startPlayback(), 0);
        ASSERT_TRUE(pumpUntil([&] { return count("Play") == playsBefore + 1; }));
        EXPECT_EQ(count("SetAVTransportURI"), setsBefore + 1);
        break;
    }
    }
    EXPECT_FALSE(device->devicesCopy().empty()) << "the busy renderer was given up";
    EXPECT_TRUE(client->stops.empty());
}

INSTANTIATE_TEST_SUITE_P(Busy, UpnpBusyQuestion, ::testing::ValuesIn(kBusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpBusyQuestionTest
}  // namespace Corvelane::Renderers
