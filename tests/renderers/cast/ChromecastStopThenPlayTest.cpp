// SPDX-License-Identifier: GPL-3.0-or-later
// A stop on a Cast receiver at any moment of its playback, and a Play after it: the controls
// shown are a stopped player's from the stop on, and the Play plays on the receiver in a media
// receiver application that nothing of the stop closes afterwards.
#include "renderers/cast/ChromecastSender.h"
#include "tests/renderers/cast/CastSenderHarness.h"
#include "tests/support/CastStubReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace Corvelane::Renderers {
namespace TestFile_renderers_cast_ChromecastStopThenPlayTest {
namespace {

using Corvelane::Testing::CastStubReceiver;
using Corvelane::Testing::kStubMediaNs;
using Corvelane::Testing::kStubReceiverNs;
using Corvelane::Testing::StubFrame;
using Testing::PlayingSender;
using Testing::senderUntil;

// What a local output leaves after a stop: Stop, Play, Pause, Previous and Next; no Seek.
constexpr int kStoppedControls = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;

struct CastStopCase {
    const char* name;
    enum Moment { playing, paused, stopNeverAnswered } moment;
    bool playAtOnce;
};

const CastStopCase kCastStopCases[] = {
    {"PlayingThenPlayAtOnce", CastStopCase::playing, true},
    {"PlayingThenPlayLater", CastStopCase::playing, false},
    {"PausedThenPlayAtOnce", CastStopCase::paused, true},
    {"PausedThenPlayLater", CastStopCase::paused, false},
    {"StopNeverAnsweredThenPlayAtOnce", CastStopCase::stopNeverAnswered, true},
    {"StopNeverAnsweredThenPlayLater", CastStopCase::stopNeverAnswered, false},
};

void PrintTo(const CastStopCase& c, std::ostream* out)
{
    *out << c.name;
}

std::size_t receiverStopsAfter(const CastStubReceiver& stub, std::size_t frameIndex)
{
    const auto all = stub.frames();
    std::size_t stops = 0;
    for (std::size_t i = frameIndex; i < all.size(); ++i)
        if (all[i].namespaceText == kStubReceiverNs && all[i].type == "STOP")
            ++stops;
    return stops;
}

class ChromecastStopThenPlay : public ::testing::TestWithParam<CastStopCase> {};

TEST_P(ChromecastStopThenPlay, TheControlsAreAStoppedPlayersAndPlayPlaysInAnApplicationLeftOpen)
{
    const CastStopCase& c = GetParam();
    PlayingSender p;
    ASSERT_TRUE(p.sender);
    auto& sender = *p.sender;
    auto& owner = *p.owner;
    if (c.moment == CastStopCase::paused) {
        ASSERT_TRUE(sender.setPaused(true));
        ASSERT_TRUE(senderUntil([&] { return sender.playerState.load() == 2; }));
    } else if (c.moment == CastStopCase::stopNeverAnswered) {
        // The media STOP is never answered: the sender gives it up after its wait.
        sender.stopWaitMs = 1500;
        p.stub.setResponder([](const StubFrame& f) {
            if (f.namespaceText == kStubMediaNs && f.type == "STOP")
                return std::string();
            return CastStubReceiver::standardReply(f);
        });
    }

    sender.stop();
    ASSERT_FALSE(owner.masks.empty());
    EXPECT_EQ(owner.masks.back(), kStoppedControls) << "the controls at the stop";
    const std::size_t masksAtStop = owner.masks.size();
    if (!c.playAtOnce) {
        // The receiver was told all the stop had for it: its application stopped.
        ASSERT_TRUE(senderUntil([&] { return !sender.application().has_value() && receiverStopsAfter(p.stub, 0) == 1; }));
        for (std::size_t i = masksAtStop; i < owner.masks.size(); ++i)
            EXPECT_EQ(owner.masks[i], kStoppedControls) << "controls given while stopped";
    }

    // Play: a new application is launched and given the new track, and stays open.
    const std::size_t loadsAtPlay = p.stub.framesOf(kStubMediaNs, "LOAD").size();
    std::atomic<int> acquired{-1};
    sender.acquireDevice([&](int code) { acquired = code; });
    ASSERT_TRUE(senderUntil([&] { return acquired != -1; }));
    ASSERT_EQ(acquired, 0);
    // Where the receiver was asked to launch the new application.
    std::size_t launchedAt = 0;
    const auto all = p.stub.frames();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].namespaceText == kStubReceiverNs && all[i].type == "LAUNCH")
            launchedAt = i;
    Renderers::Testing::SlotSpec slotFill;
    slotFill.frames = 44100 * 2;
    Renderers::Testing::fillSlot(sender, 0, slotFill);
    bool played = false;
    sender.playSlot(0, [&](bool ok) { played = ok; });
    ASSERT_TRUE(played);
    ASSERT_EQ(sender.startPlayback(), 0);
    ASSERT_TRUE(senderUntil([&] {
        return p.stub.framesOf(kStubMediaNs, "LOAD").size() > loadsAtPlay && sender.playerState.load() == 1;
    }));
    // Three of the position poll's questions later (a second apart), the stop's own end,
    // given up after its wait at the latest, is long over.
    const std::size_t asked = p.stub.framesOf(kStubMediaNs, "GET_STATUS").size();
    ASSERT_TRUE(senderUntil([&] { return p.stub.framesOf(kStubMediaNs, "GET_STATUS").size() >= asked + 3; }));
    EXPECT_EQ(receiverStopsAfter(p.stub, launchedAt), 0u) << "the new application was stopped";
    EXPECT_TRUE(sender.application().has_value());
    EXPECT_EQ(sender.playerState.load(), 1);
    sender.shutdown(true);
}

INSTANTIATE_TEST_SUITE_P(Moments, ChromecastStopThenPlay, ::testing::ValuesIn(kCastStopCases),
                         [](const ::testing::TestParamInfo<CastStopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_renderers_cast_ChromecastStopThenPlayTest
}  // namespace Corvelane::Renderers
