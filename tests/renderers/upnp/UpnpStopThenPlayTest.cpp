// SPDX-License-Identifier: GPL-3.0-or-later
// A stop on a renderer at any moment of its playback, and a Play after it: the controls shown
// are those of a stopped player from the stop on, and the Play plays the new track on the
// renderer to its end, whatever the stop still had to tell the renderer.
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/upnp/RendererPeerHarness.h"
#include "tests/renderers/upnp/ScriptedRendererSession.h"
#include "tests/support/UpnpTestNamespace.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

namespace Corvelane::Renderers {
namespace TestFile_renderers_upnp_UpnpStopThenPlayTest {
namespace {

using Testing::fillDeviceSlot;
using Testing::pumpUntil;
using Testing::ScriptedRendererSession;
using Testing::scriptedFetchedFile;

// What a local output leaves after a stop: Stop, Play, Pause, Previous and Next; no Seek, as
// nothing plays.
constexpr int kStoppedControls = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;

struct StopCase {
    const char* name;
    enum Moment {
        beforePlayAnswer,  // the renderer plays, its answer to Play still held
        playing,           // just after its PLAYING report
        paused,
        nextAnnounced,     // it holds the queue's next address
        nextUnanswered,    // it is being given the queue's next address and never answers that
        duringSwitch,      // it is being given the next track's address (a Next pressed)
        stopAnsweredLate,  // it takes seconds to answer the Stop
        fetchWaiting,      // its fetch of the track waits in the slot for the rest to load
    } moment;
    // Play at once after the stop, or once the renderer has been told all the stop had for it.
    bool playAtOnce;
};

const StopCase kStopCases[] = {
    {"BeforePlaysAnswerThenPlayAtOnce", StopCase::beforePlayAnswer, true},
    {"BeforePlaysAnswerThenPlayLater", StopCase::beforePlayAnswer, false},
    {"PlayingThenPlayAtOnce", StopCase::playing, true},
    {"PlayingThenPlayLater", StopCase::playing, false},
    {"PausedThenPlayAtOnce", StopCase::paused, true},
    {"PausedThenPlayLater", StopCase::paused, false},
    {"NextAnnouncedThenPlayAtOnce", StopCase::nextAnnounced, true},
    {"NextAnnouncedThenPlayLater", StopCase::nextAnnounced, false},
    {"NextUnansweredThenPlayAtOnce", StopCase::nextUnanswered, true},
    {"NextUnansweredThenPlayLater", StopCase::nextUnanswered, false},
    {"DuringSwitchThenPlayAtOnce", StopCase::duringSwitch, true},
    {"DuringSwitchThenPlayLater", StopCase::duringSwitch, false},
    {"StopAnsweredLateThenPlayAtOnce", StopCase::stopAnsweredLate, true},
    {"StopAnsweredLateThenPlayLater", StopCase::stopAnsweredLate, false},
    {"FetchWaitingThenPlayAtOnce", StopCase::fetchWaiting, true},
    {"FetchWaitingThenPlayLater", StopCase::fetchWaiting, false},
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> scriptFor(StopCase::Moment moment)
{
    std::vector<std::string> script{"--sink", "http-get:*:audio/wav:*"};
    if (moment == StopCase::beforePlayAnswer)
        script.insert(script.end(), {"--play-answer-held", "2500"});
    if (moment == StopCase::nextUnanswered)
        script.insert(script.end(), {"--next-gate", "/nonexistent/never"});
    if (moment == StopCase::duringSwitch)
        script.insert(script.end(), {"--slow-on-hup", "2000", "--slow-only", "SetAVTransportURI"});
    if (moment == StopCase::stopAnsweredLate)
        script.insert(script.end(), {"--slow-on-hup", "2500", "--slow-only", "Stop"});
    return script;
}

// Where the renderer said it played `address` to its end ("ended MS ADDRESS"), after `from`.
std::size_t endedLine(const std::string& output, const std::string& address, std::size_t from)
{
    for (auto at = output.find("\nended ", from); at != std::string::npos; at = output.find("\nended ", at + 1)) {
        const auto end = output.find('\n', at + 1);
        const std::string line = output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (end != std::string::npos && line.size() > address.size() &&
            line.compare(line.size() - address.size() - 1, std::string::npos, " " + address) == 0)
            return at;
    }
    return std::string::npos;
}

class UpnpStopThenPlay : public ::testing::TestWithParam<StopCase> {};

TEST_P(UpnpStopThenPlay, TheControlsAreAStoppedPlayersAndPlayPlaysTheNewTrackToItsEnd)
{
    CORVELANE_UPNP_IN_NAMESPACE();
    const StopCase& c = GetParam();
    ScriptedRendererSession peer;
    ASSERT_TRUE(peer.start(scriptFor(c.moment))) << peer.output();
    ASSERT_TRUE(peer.selectAndAcquire()) << peer.output();
    UpnpRendererDevice& device = *peer.session.device;
    auto& client = *peer.session.client;
    // Loaded a second in for a fetch that waits there, whole otherwise.
    fillDeviceSlot(device, 0, 30 * 44100, 1, false, c.moment == StopCase::fetchWaiting ? 44100 : -1);
    device.playingSlot = 0;
    ASSERT_EQ(device.startPlayback(), 0);

    // A line said after `from` (the output's size at some moment, so that the line's own
    // newline before it counts).
    const auto said = [&](const std::string& line, std::size_t from = 0) {
        return pumpUntil([&] { return peer.output().find(line, from ? from - 1 : 0) != std::string::npos; }, 30);
    };
    if (c.moment == StopCase::beforePlayAnswer) {
        ASSERT_TRUE(said("\nstate PLAYING\n")) << peer.output();
    } else {
        ASSERT_TRUE(pumpUntil([&] { return device.transportState.load() == 1 && device.playingReported.load() &&
                                           device.transportPhase.load() == 0; }, 30))
            << peer.output();
    }
    if (c.moment == StopCase::paused) {
        ASSERT_TRUE(device.setPaused(true));
        ASSERT_TRUE(pumpUntil([&] { return device.transportState.load() == 2; }, 30)) << peer.output();
    } else if (c.moment == StopCase::nextAnnounced) {
        fillDeviceSlot(device, 1, 10 * 44100, 3, false);
        const std::size_t before = peer.output().size();
        device.prepareNextTrack(1);
        ASSERT_TRUE(said("\nnext ", before)) << peer.output();
    } else if (c.moment == StopCase::nextUnanswered) {
        fillDeviceSlot(device, 1, 10 * 44100, 3, false);
        const std::size_t before = peer.output().size();
        device.prepareNextTrack(1);
        ASSERT_TRUE(said("\nholding SetNextAVTransportURI\n", before)) << peer.output();
    } else if (c.moment == StopCase::fetchWaiting) {
        ASSERT_TRUE(pumpUntil([&] { return device.waitingReads->waiting() > 0; }, 30)) << peer.output();
    } else if (c.moment == StopCase::duringSwitch || c.moment == StopCase::stopAnsweredLate) {
        const std::size_t before = peer.output().size();
        ::kill(peer.renderer->pid(), SIGHUP);
        ASSERT_TRUE(said("\nslow\n", before)) << peer.output();
        if (c.moment == StopCase::duringSwitch) {
            fillDeviceSlot(device, 1, 10 * 44100, 3, false);
            const std::size_t asked = peer.output().size();
            device.playSlot(1, [](bool) {});
            ASSERT_TRUE(said(" SetAVTransportURI\n", asked)) << peer.output();
        }
    }

    const std::size_t stoppedAt = peer.output().size();
    device.stop();
    // No read of the stopped track is left in a slot: the Play below refills them at once.
    EXPECT_EQ(device.waitingReads->waiting(), 0) << peer.output();
    ASSERT_FALSE(client.masks.empty());
    EXPECT_EQ(client.masks.back(), kStoppedControls) << "the controls at the stop\n" << peer.output();
    const std::size_t masksAtStop = client.masks.size();
    if (!c.playAtOnce) {
        // The stop told the renderer all it had for it: its addresses are cleared.
        ASSERT_TRUE(said("\nstate NO_MEDIA_PRESENT\n", stoppedAt)) << peer.output();
        ASSERT_TRUE(pumpUntil([&] { return !client.running.empty() && !client.running.back(); }, 30)) << peer.output();
        for (std::size_t i = masksAtStop; i < client.masks.size(); ++i)
            EXPECT_EQ(client.masks[i], kStoppedControls) << "controls given while stopped\n" << peer.output();
    }

    // Play: the new track reaches the renderer, which plays it to its end, nothing clearing it
    // or sending it on to an address of the playback stopped. It lasts longer than any stop
    // above takes to be over, so that whatever of it came late would land within the track.
    const std::size_t playedAt = peer.output().size() - 1;
    const auto track = fillDeviceSlot(device, 0, 44100 * 4, 2, false);
    device.slotAt(1).loader.reset();
    ASSERT_TRUE(peer.session.acquire()) << peer.output();
    device.playingSlot = 0;
    // The address the start gives the renderer: the one its playback draws next.
    const std::string address = device.chunkUrl(device.nextUriId.load(), *device.slotAt(0).loader);
    ASSERT_EQ(device.startPlayback(), 0) << peer.output();
    ASSERT_TRUE(said("\naccepted audio/wav " + address + "\n", playedAt)) << peer.output();
    ASSERT_TRUE(pumpUntil([&] {
        const std::string out = peer.output();
        return endedLine(out, address, playedAt) != std::string::npos || out.find("\nchained ", playedAt) != std::string::npos;
    }, 40)) << "the new track never played to its end\n" << peer.output();
    const std::string out = peer.output();
    const std::size_t acceptedAt = out.find("\naccepted audio/wav " + address + "\n", playedAt);
    const std::size_t endedAt = endedLine(out, address, acceptedAt);
    EXPECT_EQ(out.find("\nchained ", playedAt), std::string::npos) << "went on to an address of the playback stopped\n" << out;
    EXPECT_NE(out.find("\nstate PLAYING\n", acceptedAt), std::string::npos) << out;
    EXPECT_EQ(out.substr(acceptedAt, endedAt - acceptedAt).find("\nstate NO_MEDIA_PRESENT\n"), std::string::npos)
        << "the new address was cleared\n" << out;
    // It fetched the new track whole.
    int fetch = 0;
    while (!scriptedFetchedFile(out, fetch + 1).empty())
        ++fetch;
    EXPECT_TRUE(::Corvelane::Testing::capturedWaveSamples(scriptedFetchedFile(out, fetch)) == track) << out;
    device.stop();
}

INSTANTIATE_TEST_SUITE_P(Moments, UpnpStopThenPlay, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TestFile_renderers_upnp_UpnpStopThenPlayTest
}  // namespace Corvelane::Renderers
