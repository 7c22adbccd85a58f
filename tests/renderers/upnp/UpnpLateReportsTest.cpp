// SPDX-License-Identifier: GPL-3.0-or-later
// Reports of a renderer's state and address that reach the output after the moment they
// describe, around a pause the renderer takes for a Stop and across two playbacks: each
// moment such a report can land at, on the scripted stack, and what the queue does then.

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/ScriptedUpnpDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpLateReportsTest {
namespace {

using Answer = ::Corvelane::Testing::FakeUpnpStack::Answer;
using ::Corvelane::Testing::AnswerGate;
using ::Corvelane::Testing::RecordedAction;

class LateReportsClient final : public Audio::OutputClient {
public:
    void reloadCurrentTrack() override { ++reloads; }
    void stop(int reason) override { stops.push_back(reason); }
    void onSlotFinished(int slot) override { finished.push_back(slot); }
    int reloads = 0;
    std::vector<int> stops;
    std::vector<int> finished;
};

Answer transportStateAnswer(const char* state)
{
    return {0, std::string("<r><CurrentTransportState>") + state +
                   "</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus><CurrentSpeed>1</CurrentSpeed></r>"};
}

// A second into the first address: readable, so the monitor asks nothing else meanwhile.
Answer positionAnswer()
{
    return {0, "<r><Track>1</Track><TrackDuration>0:00:10</TrackDuration><TrackURI>http://127.0.0.2:1/corvelane/audio_f_0_a.wav"
               "</TrackURI><RelTime>0:00:01.000</RelTime></r>"};
}

std::string currentUri(const RecordedAction& a)
{
    for (const auto& [name, value] : a.arguments)
        if (name == "CurrentURI")
            return value;
    return {};
}

// The late report and where it lands.
enum class Moment {
    // A STOPPED sent before the Play it answered, reported while the track plays; the
    // renderer's answer to the question it raises comes before the player pauses.
    staleStopAnsweredBeforeThePause,
    // The same, answered only once the player's Pause made the renderer stop.
    staleStopAnsweredInThePause,
    // After the resume gave the address again from the paused place, the address it replaced
    // is named by a late event; then the resumed address ends.
    replacedAddressNamedAfterTheResume,
    // A playback whose first address has the identifier of the address whose end the last
    // playback took (the counter wraps), and that address ends.
    newPlaybackWithTheIdOfTheLastEnd,
};

struct LateCase {
    const char* name;
    Moment moment;
};

void PrintTo(const LateCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpnpLateReports : public ::testing::TestWithParam<LateCase> {
protected:
    void SetUp() override
    {
        stack = std::make_shared<::Corvelane::Testing::FakeUpnpStack>();
        client = std::make_shared<LateReportsClient>();
        device = ::Corvelane::Testing::makeScriptedUpnpDevice(client, stack);
    }
    void TearDown() override
    {
        {
            std::lock_guard lock(stack->mutex);
            stack->onAction = nullptr;
        }
        if (gate)
            gate->release();
        device.reset();
        Dispatch::MainQueue::instance().clear();
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }
    bool mainQueueDrained()
    {
        auto reached = std::make_shared<bool>(false);
        Dispatch::runOnMain([reached] { *reached = true; });
        return pumpUntil([reached] { return *reached; });
    }
    void event(const std::string& variables)
    {
        device->handleEvent("uuid:fake-subscription",
                            Platform::IxmlDocument::parse(::Corvelane::Testing::avTransportEvent(variables)), -1);
    }
    void stateEvent(const char* state) { event(std::string("<TransportState val=\"") + state + "\"/>"); }
    std::size_t count(const char* action) { return stack->actionsNamed(action).size(); }

    // Acquired and playing slot 0 (ten seconds long, the next track in slot 1), PLAYING
    // reported by event.
    void startPlaying()
    {
        stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED"), transportStateAnswer("PLAYING")});
        stack->answer("GetPositionInfo", {positionAnswer()});
        const int reloads = client->reloads;
        int code = -1;
        device->acquireDevice([&](int c) { code = c; });
        ASSERT_TRUE(pumpUntil([&] { return code == 0 && client->reloads == reloads + 1; }));
        ::Corvelane::Testing::fillScriptedSlots(*device);
        for (int slot : {0, 1}) {
            device->slotAt(slot).framesExpected.store(441000);
            device->slotAt(slot).framesLoaded.store(441000);
        }
        const std::size_t plays = count("Play");
        ASSERT_EQ(device->startPlayback(), 0);
        ASSERT_TRUE(pumpUntil([&] { return count("Play") == plays + 1 && device->transportPhase.load() == 0; }));
        stateEvent("PLAYING");
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1 && device->playingReported.load(); }));
    }

    // The player pauses; the renderer takes it for a Stop and says so by event before the
    // player resumes; the resume gives the address again, which the renderer plays.
    void pauseAndResume()
    {
        stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED")});
        const std::size_t addresses = count("SetAVTransportURI");
        ASSERT_TRUE(device->setPaused(true));
        ASSERT_TRUE(pumpUntil([&] { return count("Pause") == 1; }));
        stateEvent("STOPPED");
        ASSERT_TRUE(mainQueueDrained());
        ASSERT_TRUE(device->setPaused(false));
        ASSERT_TRUE(pumpUntil([&] { return count("SetAVTransportURI") == addresses + 1 && !device->switching.load(); }));
        stack->answer("GetTransportInfo", {transportStateAnswer("PLAYING")});
        stateEvent("PLAYING");
        ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1 && device->playingReported.load(); }));
    }

    // The playing address ends: the renderer says STOPPED, by event and when asked.
    void endOfTheAddress()
    {
        stack->answer("GetTransportInfo", {transportStateAnswer("STOPPED")});
        stateEvent("STOPPED");
    }

    std::shared_ptr<::Corvelane::Testing::FakeUpnpStack> stack;
    std::shared_ptr<LateReportsClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
    std::shared_ptr<AnswerGate> gate;
};

// However late a report comes, it moves the queue on only for the end of the address the
// renderer plays: a stop the renderer took the player's Pause for is resumed from the paused
// place, the track after the resumed address is the next slot's, and each playback's ends are
// its own.
TEST_P(UpnpLateReports, MoveTheQueueOnlyAtTheEndOfWhatPlays)
{
    const LateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    const std::size_t addresses = count("SetAVTransportURI");
    switch (c.moment) {
    case Moment::staleStopAnsweredBeforeThePause:
    case Moment::staleStopAnsweredInThePause: {
        const bool inThePause = c.moment == Moment::staleStopAnsweredInThePause;
        // The question the stale report raises is held until the moment of the row; the
        // renderer answers it as it is then.
        stack->answer("GetTransportInfo", {transportStateAnswer(inThePause ? "STOPPED" : "PLAYING")});
        gate = std::make_shared<AnswerGate>();
        {
            std::lock_guard lock(stack->mutex);
            stack->onAction = [held = gate](const RecordedAction& a) {
                if (a.action == "GetTransportInfo")
                    held->pass();
            };
        }
        stateEvent("STOPPED");
        // The report is read on the main queue, which this thread runs.
        ASSERT_TRUE(pumpUntil([&] { return gate->awaitReached(0); })) << "the stale report raised no question";
        {
            std::lock_guard lock(stack->mutex);
            stack->onAction = nullptr;
        }
        if (inThePause) {
            ASSERT_TRUE(device->setPaused(true));
            ASSERT_TRUE(pumpUntil([&] { return count("Pause") == 1; }));
        }
        gate->release();
        if (!inThePause) {
            // Playing, as the answer said: the state the report cleared comes back.
            ASSERT_TRUE(pumpUntil([&] { return device->transportState.load() == 1; }));
            ASSERT_TRUE(mainQueueDrained());
        }
        if (inThePause) {
            EXPECT_TRUE(device->isPaused()) << c.name;
            ASSERT_TRUE(device->setPaused(false));
            ASSERT_TRUE(pumpUntil([&] { return count("SetAVTransportURI") > addresses && !device->switching.load(); }));
            ASSERT_TRUE(mainQueueDrained());
            // Given again from the paused place (a second in), not from the start.
            const auto chunks = device->chunksCopy();
            const auto playing = std::find_if(chunks.begin(), chunks.end(), [&](const UpnpUriChunk& u) {
                return u.id == device->currentUriId.load();
            });
            ASSERT_NE(playing, chunks.end());
            EXPECT_EQ(playing->slot, 0);
            EXPECT_EQ(playing->startByte, 44100 * 4) << c.name;
        }
        EXPECT_EQ(count("SetAVTransportURI"), addresses + (inThePause ? 1 : 0)) << c.name;
        EXPECT_TRUE(client->finished.empty()) << c.name << ": the queue moved on";
        EXPECT_TRUE(client->stops.empty()) << c.name << ": playback stopped";
        EXPECT_EQ(device->playingSlot.load(), 0) << c.name;
        break;
    }
    case Moment::replacedAddressNamedAfterTheResume: {
        const std::string first = currentUri(stack->actionsNamed("SetAVTransportURI").back());
        ASSERT_NO_FATAL_FAILURE(pauseAndResume());
        const std::string resumed = currentUri(stack->actionsNamed("SetAVTransportURI").back());
        ASSERT_NE(resumed, first);
        event("<AVTransportURI val=\"" + first + "\"/>");
        ASSERT_TRUE(mainQueueDrained());
        endOfTheAddress();
        ASSERT_TRUE(pumpUntil([&] { return count("SetAVTransportURI") == addresses + 2 && count("Play") >= 3; }));
        ASSERT_TRUE(mainQueueDrained());
        // The next slot's track follows, not the resumed place once more.
        const std::string next = currentUri(stack->actionsNamed("SetAVTransportURI").back());
        EXPECT_NE(next, resumed) << "the resumed address was given again";
        EXPECT_EQ(client->finished, std::vector<int>{0});
        EXPECT_EQ(device->playingSlot.load(), 1);
        EXPECT_TRUE(client->stops.empty());
        break;
    }
    case Moment::newPlaybackWithTheIdOfTheLastEnd: {
        // The first address ends: its end is taken, and the next slot's track follows.
        const std::int64_t firstId = device->currentUriId.load();
        endOfTheAddress();
        ASSERT_TRUE(pumpUntil([&] { return count("SetAVTransportURI") == addresses + 1 && client->finished.size() == 1; }));
        ASSERT_TRUE(mainQueueDrained());
        device->stop();
        ASSERT_TRUE(mainQueueDrained());
        // The counter has come round to the identifier of that end.
        device->nextUriId.store(firstId);
        ASSERT_NO_FATAL_FAILURE(startPlaying());
        ASSERT_EQ(device->currentUriId.load(), firstId);
        const std::size_t before = count("SetAVTransportURI");
        endOfTheAddress();
        ASSERT_TRUE(pumpUntil([&] { return count("SetAVTransportURI") == before + 1 && client->finished.size() == 2; }))
            << "the end of the new playback's address was never followed";
        EXPECT_EQ(client->finished, (std::vector<int>{0, 0}));
        EXPECT_EQ(device->playingSlot.load(), 1);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, UpnpLateReports,
    ::testing::Values(LateCase{"StaleStopAnsweredBeforeThePause", Moment::staleStopAnsweredBeforeThePause},
                      LateCase{"StaleStopAnsweredInThePause", Moment::staleStopAnsweredInThePause},
                      LateCase{"ReplacedAddressNamedAfterTheResume", Moment::replacedAddressNamedAfterTheResume},
                      LateCase{"NewPlaybackWithTheIdOfTheLastEnd", Moment::newPlaybackWithTheIdOfTheLastEnd}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpLateReportsTest
}  // namespace Corvelane::Renderers
