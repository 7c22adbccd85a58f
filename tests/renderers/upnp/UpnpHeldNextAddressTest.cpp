// SPDX-License-Identifier: GPL-3.0-or-later
// A renderer that sends no events and answers one action at a time holds its answer to the next
// track's address past the first track's end: every question the output asks meanwhile (where
// it is, whether it plays, whether it stopped) waits behind that answer. The held answer and
// the questions' own answers and time-outs may come in any order; whichever it is, the output
// takes the renderer for busy, never gone, and plays the next track once it answers again.
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/renderers/upnp/ScriptedRendererSession.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpHeldNextAddressTest {
namespace {

using Testing::fillDeviceSlot;
using Testing::pumpUntil;
using Testing::ScriptedRendererSession;
using Testing::scriptedCount;
using Testing::scriptedFetchedFile;

using Clock = std::chrono::steady_clock;

// When the held answer goes, against the questions that wait behind it. A question waits from
// the moment its connection came until it is answered or its asker gives up on it (its own
// time-out).
struct HeldCase {
    const char* name;
    enum Release {
        // 2 s after the renderer's end: the questions waiting are answered as soon as it is.
        twoSecondsPastTheEnd,
        // As a question that came after the end waits: each question waiting is answered only
        // once its asker gave up, after the held answer came (the renderer's queue outlived
        // the askers' patience).
        whileAQuestionWaits,
        // Once a question that came after the end was given up after its whole wait (2 s at
        // least: the brief question beside the position waits 0.7 s): that question's time-out
        // comes while the held answer is still to come.
        afterAQuestionGaveUp,
    } release;
};

const HeldCase kHeldCases[] = {
    {"TwoSecondsPastTheEnd", HeldCase::twoSecondsPastTheEnd},
    {"WhileAQuestionWaitsItsAskerGivingUpBeforeItsAnswer", HeldCase::whileAQuestionWaits},
    {"AfterAQuestionWaitingBehindItGaveUp", HeldCase::afterAQuestionGaveUp},
};

void PrintTo(const HeldCase& c, std::ostream* out)
{
    *out << c.name;
}

Clock::time_point stampTime(long long ms)
{
    return Clock::time_point(std::chrono::milliseconds(ms));
}

// The stamps of every "<head> MS ..." line of `said`, in order.
std::vector<long long> stampsOf(const std::string& said, const std::string& head)
{
    std::vector<long long> stamps;
    const std::string marker = "\n" + head + " ";
    for (auto at = said.find(marker); at != std::string::npos; at = said.find(marker, at + 1))
        stamps.push_back(std::stoll(said.substr(at + marker.size())));
    return stamps;
}

// A question whose connection came after `afterMs` said `head` ("waiting", or "abandoned"
// with the time it was given up first, after it waited `waitedMs` at least).
bool questionSaid(const std::string& said, const std::string& head, long long afterMs, long long waitedMs = 0)
{
    const std::string marker = "\n" + head + " ";
    for (auto at = said.find(marker); at != std::string::npos; at = said.find(marker, at + 1)) {
        std::size_t from = at + marker.size();
        long long gaveUpMs = 0;
        if (head == "abandoned") {
            gaveUpMs = std::stoll(said.substr(from));
            from = said.find(' ', from) + 1;
        }
        const long long cameMs = std::stoll(said.substr(from));
        if (cameMs > afterMs && (head != "abandoned" || gaveUpMs - cameMs >= waitedMs))
            return true;
    }
    return false;
}

class UpnpScriptedHeldNextAddress : public ::testing::TestWithParam<HeldCase> {};

// The first track ends at the renderer while its answer to the next address is held; the test
// lets the answer go as the case says. The output finds the end once the renderer answers again
// and plays the next track within 3 s of that (of the answer, or where the questions waiting
// behind it are answered only after their askers gave up, of the last of those): both tracks
// reach the renderer whole, each once, the renderer is never given up, and playback ends after
// the second.
TEST_P(UpnpScriptedHeldNextAddress, ARendererBusyWithALateNextAddressGoesOnToTheNextTrack)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const HeldCase& c = GetParam();
    ScriptedRendererSession peer;
    const std::string gate = peer.dir.path().string() + "/answer-next";
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*", "--no-events", "--one-at-a-time", "--next-gate", gate};
    if (c.release == HeldCase::whileAQuestionWaits)
        script.emplace_back("--late-queue");
    ASSERT_TRUE(peer.start(script)) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    const auto first = fillDeviceSlot(device, 0, 2 * 44100, 1, false);
    const auto second = fillDeviceSlot(device, 1, 44100, 2, false);
    client.onFinished = [&](int slot) { device.unloadSlot(slot); };
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);
    ASSERT_TRUE(peer.waitFetched(0)) << peer.output();
    device.prepareNextTrack(1);
    ASSERT_TRUE(peer.renderer->waitForLine("holding SetNextAVTransportURI", 30000)) << peer.output();
    ASSERT_TRUE(peer.renderer->waitForLine("ended ", 30000)) << peer.output();
    const long long endedMs = stampsOf(peer.output(), "ended").front();
    switch (c.release) {
    case HeldCase::twoSecondsPastTheEnd:
        // The 2 s of the late answer, the output's work going on meanwhile.
        pumpUntil([&] { return Clock::now() >= stampTime(endedMs) + std::chrono::seconds(2); }, 10);
        break;
    case HeldCase::whileAQuestionWaits:
        ASSERT_TRUE(pumpUntil([&] { return questionSaid(peer.output(), "waiting", endedMs); }, 30)) << peer.output();
        break;
    case HeldCase::afterAQuestionGaveUp:
        ASSERT_TRUE(pumpUntil([&] { return questionSaid(peer.output(), "abandoned", endedMs, 2000); }, 30)) << peer.output();
        break;
    }
    const auto answeredAt = Clock::now();
    std::ofstream{gate};
    ASSERT_TRUE(peer.waitFetched(1)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] { return !client.stops.empty(); }, 30)) << peer.output();
    const std::string said = peer.output();
    // When it played again, as it stamped it.
    const std::string after = said.substr(said.find("\nended "));
    const auto playing = after.find(" PLAYING\n");
    ASSERT_NE(playing, std::string::npos) << said;
    const auto stampAt = after.rfind("\nchanged ", playing);
    const auto playedAt = stampTime(std::stoll(after.substr(stampAt + 9)));
    auto from = answeredAt;
    if (c.release == HeldCase::whileAQuestionWaits) {
        const auto late = stampsOf(said.substr(0, said.find("\nended ") + playing), "abandoned");
        ASSERT_FALSE(late.empty()) << said;
        from = std::max(from, stampTime(*std::max_element(late.begin(), late.end())));
    }
    // Once it answers, the end it reached meanwhile is found and the next track played at
    // once: within a bound a loaded machine keeps, where without it the queue stalled for good.
    EXPECT_LT(playedAt - from, std::chrono::seconds(3)) << said;
    EXPECT_EQ(client.finished, std::vector<int>{0});
    EXPECT_EQ(std::count(client.stops.begin(), client.stops.end(), 1), 0) << "the renderer was given up\n" << said;
    EXPECT_EQ(scriptedCount(said, "action Stop\n"), 0u) << "the renderer was stopped\n" << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 0)) == first) << said;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(said, 1)) == second) << said;
    EXPECT_EQ(scriptedCount(said, "fetched "), 2u) << "each track fetched once\n" << said;
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Held, UpnpScriptedHeldNextAddress, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpHeldNextAddressTest
}  // namespace Corvelane::Renderers
