// SPDX-License-Identifier: GPL-3.0-or-later
// The controls the desktop's media keys and panels read from the player (CanGoNext,
// CanGoPrevious) on a private session bus, as a client such as playerctl reads them: they
// follow the controls the output offers whenever those change, with or without a change of
// the play state. A renderer offers its controls only once it answers the start, after the
// player already said it plays; a client that read the older controls refuses the Next key.

#include "controller/playback/MprisBridge.h"
#include "audio/output/AudioOutput.h"
#include "controller/playback/CallbackChain.h"
#include "controller/playback/PlaybackController.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/PrivateLoginManager.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <string>
#include <vector>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_MediaControlsTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

struct Controls {
    bool next = false;
    bool previous = false;
    bool operator==(const Controls&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Controls& c)
{
    return out << "CanGoNext " << c.next << " CanGoPrevious " << c.previous;
}

// What the bus says of the player's controls now; a property unread is false.
Controls readControls(sd_bus* client)
{
    Controls seen;
    for (auto [name, value] : {std::pair{"CanGoNext", &seen.next}, std::pair{"CanGoPrevious", &seen.previous}}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int got = 0;
        if (sd_bus_get_property_trivial(client, "org.mpris.MediaPlayer2.corvelane", "/org/mpris/MediaPlayer2",
                                        "org.mpris.MediaPlayer2.Player", name, &error, 'b', &got) >= 0)
            *value = got != 0;
        sd_bus_error_free(&error);
    }
    return seen;
}

int onAnySignal(sd_bus_message*, void*, sd_bus_error*)
{
    return 0;
}

}  // namespace

// Every way the output's controls change while a track plays: taken away, offered again,
// only one of the two offered, several changes one after the other. After each, the bus says
// what the output offers, once the player's change signal has come.
TEST(MediaControls, TheDesktopReadsTheControlsTheOutputOffersWheneverTheyChange)
{
    if (!Testing::insidePrivateLoginManager()) {
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses("MediaControls.*", {}, &output), 0) << output;
        return;
    }
    struct Case {
        const char* what;
        std::vector<int> masks;
        Controls expected;
    };
    const std::vector<Case> cases = {
        {"every control taken away (a stop under way)", {actionStop}, {false, false}},
        {"next offered alone", {actionStop | actionNext}, {true, false}},
        {"previous offered alone", {actionStop | actionPrevious}, {false, true}},
        {"offered again after a switch took them away",
         {actionStop, actionStop | actionPlay | actionPause | actionPrevious | actionNext | actionSeek},
         {true, true}},
        {"taken away and offered several times", {actionStop, 63, actionStop, actionStop | actionNext, actionStop},
         {false, false}},
        {"offered by the renderer's answer, seeking not among them",
         {actionStop | actionPlay | actionPause | actionPrevious | actionNext},
         {true, true}},
    };
    Player player({{gen(1, 441000), 10.0}, {gen(2, 441000), 10.0}, {gen(3, 441000), 10.0}});
    auto bridge = MprisBridge::attach(player.controller);
    ASSERT_TRUE(bridge);
    player.start();
    ASSERT_EQ(player.controller->playbackState(), 1);
    sd_bus* client = nullptr;
    ASSERT_GE(sd_bus_open_user(&client), 0);
    ASSERT_GE(sd_bus_match_signal(client, nullptr, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", onAnySignal, nullptr),
              0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int mask : c.masks)
            player.controller->setTransportEnabled(mask);
        player.pump();
        // Each signal from the player wakes the look; without one the controls stay as read.
        Controls seen = readControls(client);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(seen == c.expected) && std::chrono::steady_clock::now() < deadline) {
            while (sd_bus_process(client, nullptr) > 0) {
            }
            sd_bus_wait(client, 200000);
            seen = readControls(client);
        }
        EXPECT_EQ(seen, c.expected);
    }
    sd_bus_flush_close_unref(client);
    bridge.reset();
}

// Whenever the player tells its listeners of a change (the media controls read the state
// again at each), the state shown is Playing only once the device has something to sound: a
// track whose first frames are not decoded when the device starts is shown waiting, never
// playing over the silence and then waiting, whatever the first sound's delay; it is shown
// playing once the sound comes.
TEST(MediaControls, APlayIsShownPlayingOnlyOnceTheDeviceHasSomethingToSound)
{
    struct Case {
        const char* what;
        std::string location;
        // Device cycles run before the first frames are decoded; negative: decoded at once.
        int cyclesBeforeSound;
    };
    const std::vector<Case> cases = {
        {"decoded before the device starts", gen(1, 441000), -1},
        {"nothing decoded when the device starts, decoded at once after", gen(1, 441000) + ":manual", 0},
        {"nothing decoded for a few device cycles", gen(1, 441000) + ":manual", 3},
        {"nothing decoded for many device cycles", gen(1, 441000) + ":manual", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player player({{c.location, 10.0}});
        struct Told {
            int shown;
            std::int64_t loaded;
        };
        std::vector<Told> told;
        auto controller = player.controller;
        const auto look = [&told, weak = std::weak_ptr<PlaybackController>(controller)] {
            const auto self = weak.lock();
            if (!self || !self->audioOutput) return;
            const int playing = self->audioOutput->playingSlot.load();
            const std::int64_t loaded =
                playing == 0 || playing == 1 ? self->audioOutput->slotAt(playing).framesLoaded.load() : 0;
            told.push_back({self->shownPlayState(), loaded});
        };
        chainCallback(controller->playStateCallback, [look](int) { look(); });
        chainCallback(controller->transportActionsChangedCallback, look);
        chainCallback(controller->nowPlayingChangedCallback, look);
        player.start();
        ASSERT_EQ(controller->playbackState(), 1);
        if (c.cyclesBeforeSound >= 0) {
            player.cycles(std::size_t(c.cyclesBeforeSound));
            ASSERT_TRUE(player.waitFor([&] { return player.loaders.count(1) > 0; }));
            player.loaders[1]->deliver(441000);
        }
        ASSERT_TRUE(player.waitFor([&] {
            player.cycles(1);
            return controller->shownPlayState() == 1;
        })) << "shown playing once the sound comes";
        for (std::size_t i = 0; i < told.size(); ++i)
            EXPECT_FALSE(told[i].shown == 1 && told[i].loaded <= 0)
                << "told playing with nothing to sound, at the listeners' look " << i;
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().shown, 1);
    }
}

}  // namespace TestFile_controller_playback_MediaControlsTest
}  // namespace Corvelane::Controller
