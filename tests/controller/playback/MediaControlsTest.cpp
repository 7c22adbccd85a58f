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
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_MediaControlsTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;
using EngineTesting::ScriptedQueue;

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

constexpr const char* kName = "org.mpris.MediaPlayer2.corvelane";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr double kRate = 44100.0;

// What a desktop client reads of the player, from its own connection on its own thread as
// another process would, while the player's main queue runs.
template <typename Read>
auto readFromDesktop(Player& player, Read read)
{
    auto answer = std::async(std::launch::async, [read] {
        sd_bus* bus = nullptr;
        EXPECT_GE(sd_bus_open_user(&bus), 0);
        auto value = read(bus);
        sd_bus_flush_close_unref(bus);
        return value;
    });
    EXPECT_TRUE(
        player.waitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

std::optional<std::int64_t> readPosition(sd_bus* bus)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::int64_t position = 0;
    const int r = sd_bus_get_property_trivial(bus, kName, kPath, kPlayer, "Position", &error, 'x', &position);
    sd_bus_error_free(&error);
    return r >= 0 ? std::optional(position) : std::nullopt;
}

std::optional<bool> readCanSeek(sd_bus* bus)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int value = 0;
    const int r = sd_bus_get_property_trivial(bus, kName, kPath, kPlayer, "CanSeek", &error, 'b', &value);
    sd_bus_error_free(&error);
    return r >= 0 ? std::optional(value != 0) : std::nullopt;
}

int onSeeked(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    std::int64_t position = 0;
    if (sd_bus_message_read(message, "x", &position) >= 0)
        static_cast<std::vector<std::int64_t>*>(userdata)->push_back(position);
    return 0;
}

}  // namespace

// Every way the desktop reads the position or seeks, at every moment of playback (playing,
// paused, stopped, while the player changes to a longer or a shorter track, after such a
// change): Position is where the device's sound is, read when asked (the protocol never
// signals it); a seek lands where the protocol says, proved by the frames the device sounds
// next: SetPosition in the item named by the track id shown and inside its length, never for
// another item nor outside that length, Seek before the start at the start and past the end in
// the next track. The desktop offers a seek (CanSeek) whenever one would land, and hears
// where one landed in the track (Seeked).
TEST(MediaControls, PositionReadsAndSeeksOfTheDesktopLandWhereTheSoundIs)
{
    if (!Testing::insidePrivateLoginManager()) {
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses("MediaControls.PositionReadsAndSeeksOfTheDesktopLandWhereTheSoundIs",
                                                {}, &output),
                  0)
            << output;
        return;
    }
    enum class Moment { playing, paused, stopped, changing, changed };
    enum class Ask { position, setPosition, setPositionStale, seek };
    struct Case {
        const char* what;
        std::vector<double> seconds;  // the queue's tracks
        Moment moment;
        Ask ask;
        double value;  // the place asked, or the offset of a Seek
        // Where the device sounds after the ask: the queue's track and its second; a negative
        // second: on from where it sounded before, unmoved.
        std::size_t track = 0;
        double second = -1;
        bool canSeek = true;
    };
    const std::vector<Case> cases = {
        {"Position while playing", {3, 3}, Moment::playing, Ask::position, 0},
        {"Position while paused", {3, 3}, Moment::paused, Ask::position, 0},
        {"Position once stopped", {3, 3}, Moment::stopped, Ask::position, 0, 0, -1, false},
        {"Position after a change of track", {3, 6}, Moment::changed, Ask::position, 0, 1},
        {"SetPosition inside the playing item", {3, 3}, Moment::playing, Ask::setPosition, 2, 0, 2},
        {"SetPosition at the start", {3, 3}, Moment::playing, Ask::setPosition, 0, 0, 0},
        {"SetPosition for another item", {3, 3}, Moment::playing, Ask::setPositionStale, 2},
        {"SetPosition past the length", {3, 3}, Moment::playing, Ask::setPosition, 3.5},
        {"SetPosition before the start", {3, 3}, Moment::playing, Ask::setPosition, -1},
        {"Seek forward inside the item", {3, 3}, Moment::playing, Ask::seek, 1, 0, 1.98},
        {"Seek past the end", {3, 3}, Moment::playing, Ask::seek, 100, 1, 0},
        {"Seek before the start", {3, 3}, Moment::playing, Ask::seek, -100, 0, 0},
        {"SetPosition while paused", {3, 3}, Moment::paused, Ask::setPosition, 2, 0, 2},
        {"SetPosition during a change to a longer track, past the old one's length", {3, 6}, Moment::changing,
         Ask::setPosition, 4.5, 1, 4.5},
        {"SetPosition during a change to a shorter track, past the new one's length", {6, 2, 3}, Moment::changing,
         Ask::setPosition, 4, 1, 0},
        {"SetPosition during a change for the item left", {3, 6}, Moment::changing, Ask::setPositionStale, 1, 1, 0},
        {"SetPosition after a change to a longer track, past the old one's length", {3, 6}, Moment::changed,
         Ask::setPosition, 4.5, 1, 4.5},
        {"SetPosition after a change to a shorter track, past the new one's length", {6, 2, 3}, Moment::changed,
         Ask::setPosition, 4, 1},
        {"Seek past the end after a change", {3, 2, 3}, Moment::changed, Ask::seek, 100, 2, 0},
        {"Seek past the end during a change", {3, 2, 3}, Moment::changing, Ask::seek, 100, 2, 0},
        {"Seek before the start during a change", {3, 6}, Moment::changing, Ask::seek, -100, 1, 0},
    };
    const std::int64_t cycleFrames = 512;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScriptedQueue::Item> items;
        for (std::size_t i = 0; i < c.seconds.size(); ++i)
            items.push_back({gen(std::uint32_t(i + 1), std::int64_t(c.seconds[i] * kRate)), c.seconds[i]});
        Player player(items);
        auto bridge = MprisBridge::attach(player.controller);
        ASSERT_TRUE(bridge);
        sd_bus* desktop = nullptr;
        ASSERT_GE(sd_bus_open_user(&desktop), 0);
        std::vector<std::int64_t> seeked;
        ASSERT_GE(sd_bus_match_signal(desktop, nullptr, nullptr, kPath, kPlayer, "Seeked", onSeeked, &seeked), 0);
        player.start();
        ASSERT_EQ(player.controller->playbackState(), 1);
        player.cycles(86);  // a second
        const std::string leftId = bridge->currentTrackId();
        switch (c.moment) {
        case Moment::playing:
            break;
        case Moment::paused:
            player.controller->pause();
            player.cycles(20);
            break;
        case Moment::stopped:
            player.controller->stop();
            player.pump();
            break;
        case Moment::changing:
            player.queue->holdCurrentSources = true;
            player.controller->playQueueIndex(1, false, std::string());
            player.pump();
            ASSERT_EQ(player.queue->heldCount(), 1u) << "the change waits for the chosen track's source";
            break;
        case Moment::changed:
            player.controller->playQueueIndex(1, false, std::string());
            ASSERT_TRUE(player.waitFor([&] {
                player.cycles(1);
                const auto sounded = player.lastSounded();
                return !player.controller->trackChangeBusy && sounded && sounded->track == 2;
            }));
            player.cycles(43);
            break;
        }
        const auto before = player.lastSounded();
        if (c.ask == Ask::position) {
            const auto position = readFromDesktop(player, readPosition);
            ASSERT_TRUE(position);
            const auto sounded = player.lastSounded();
            ASSERT_TRUE(sounded);
            if (c.moment == Moment::stopped) {
                EXPECT_EQ(*position, 0);
            } else {
                EXPECT_EQ(sounded->track, c.track + 1);
                EXPECT_NEAR(double(*position) / 1e6, double(sounded->frame) / kRate, 0.02)
                    << "the device sounded frame " << sounded->frame;
            }
            EXPECT_EQ(readFromDesktop(player, readCanSeek), std::optional(c.canSeek));
            sd_bus_flush_close_unref(desktop);
            continue;
        }
        EXPECT_EQ(readFromDesktop(player, readCanSeek), std::optional(c.canSeek));
        const std::string shownId = bridge->currentTrackId();
        // Another item: the one left during a change, else one the queue never held.
        const std::string otherId = leftId != shownId ? leftId : "/org/corvelane/Forge/queue/77";
        const std::string& id = c.ask == Ask::setPositionStale ? otherId : shownId;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const auto us = static_cast<std::int64_t>(c.value * 1e6);
        const int r =
            c.ask == Ask::seek
                ? sd_bus_call_method(desktop, kName, kPath, kPlayer, "Seek", &error, nullptr, "x", us)
                : sd_bus_call_method(desktop, kName, kPath, kPlayer, "SetPosition", &error, nullptr, "ox", id.c_str(),
                                     us);
        sd_bus_error_free(&error);
        EXPECT_GE(r, 0) << "the call is answered";
        player.pump();
        if (c.moment == Moment::changing)
            player.queue->releaseHeld();
        if (c.moment == Moment::paused)
            player.controller->play();
        // Until the change and the seek are through: the device then sounds on from where they
        // left it.
        ASSERT_TRUE(player.waitFor([&] {
            player.cycles(1);
            return !player.controller->trackChangeBusy && player.controller->playbackState() == 1;
        }));
        player.cycles(4);
        const auto sounded = player.lastSounded();
        ASSERT_TRUE(sounded);
        EXPECT_EQ(sounded->track, c.track + 1) << "at frame " << sounded->frame;
        if (c.second >= 0) {
            const auto at = std::int64_t(c.second * kRate);
            EXPECT_GE(sounded->frame, at);
            EXPECT_LE(sounded->frame, at + 12 * cycleFrames);
        } else {
            ASSERT_TRUE(before);
            EXPECT_GT(sounded->frame, before->frame) << "played on";
            EXPECT_LE(sounded->frame, before->frame + 12 * cycleFrames) << "from where it was";
        }
        // A seek that landed inside the item is told; the value is where it landed.
        if (c.second > 0) {
            ASSERT_TRUE(player.waitFor([&] {
                while (sd_bus_process(desktop, nullptr) > 0) {
                }
                return !seeked.empty();
            })) << "Seeked";
            EXPECT_NEAR(double(seeked.back()) / 1e6, c.second, 0.02);
        }
        sd_bus_flush_close_unref(desktop);
    }
}

// Every way the output's controls change while a track plays: taken away, offered again,
// only one of the two offered, several changes one after the other. After each, the bus says
// what the output offers, once the player's change signal has come.
TEST(MediaControls, TheDesktopReadsTheControlsTheOutputOffersWheneverTheyChange)
{
    if (!Testing::insidePrivateLoginManager()) {
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateBuses(
                      "MediaControls.TheDesktopReadsTheControlsTheOutputOffersWheneverTheyChange", {}, &output),
                  0)
            << output;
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
