// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volume on the in-process test device, whose own volume runs from -100 dB at
// 0 to 0 dB at 1, linearly in decibels: kinds, decibel conversions, steps, mute, and the
// questions a start asks (loud volume, exclusive playback). The infrared remote's buttons,
// read from a receiver's node, on the same player.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/playback/InfraredRemote.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerEvents.h"
#include "controller/playback/VolumeControl.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/evdev/RemoteControlInput.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_VolumeControlTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// Runs a PlaybackController on a test device and checks the outcome in three places: the device's
// own level and mute, the output's levels by kind, and the controller's state and callbacks. A
// typical test sets a start level straight on the device or the output, acts through the
// controller or a remote, and pumps the main queue to run what was queued. Where no pump stands
// between act and check, the effect has to be immediate. Tests of timing replace the clock of the
// one shared main queue and put it back at the end, as the queue outlives them.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// A player whose device has its own volume; `software` puts the software gain in use.
std::unique_ptr<Player> playerWithDeviceVolume(bool software, std::uint32_t controls = 1)
{
    auto p = std::make_unique<Player>(std::vector<EngineTesting::ScriptedQueue::Item>{{gen(1, 44100 * 20), 20.0}},
                                      false, software);
    auto description = Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100, 96000});
    description.volumeControl = controls;
    p->deviceId = p->hardware->addDevice(description);
    // The player exists before this device is added, so it has to select again to play on it. The
    // pump runs what the selection queued before a test reads or sets a level.
    p->controller->reselectDevice(true);
    p->pump();
    return p;
}

// Decibels to an amplitude factor, 20 dB for a factor of ten: -20 gives 0.1, -6 about 0.501, 0
// gives 1.
double dbToGain(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

TEST(VolumeControl, TheKindInUseComesFromTheEnginesControls)
{
    struct Case {
        std::uint32_t controls;
        int main;
        int device;
    };
    // Of the bits 1 and 2 the lower one wins: 3 gives kind 1 and 6 gives kind 2 for both
    // questions. With neither set the answers part: the main volume falls back to the software
    // gain, 4, even for an empty mask, while the device has no kind at all, 0.
    for (const auto& c : std::vector<Case>{{0, 4, 0}, {1, 1, 1}, {2, 2, 2}, {3, 1, 1}, {4, 4, 0}, {6, 2, 2}}) {
        SCOPED_TRACE(c.controls);
        EXPECT_EQ(mainVolumeKind(c.controls), c.main);
        EXPECT_EQ(deviceVolumeKind(c.controls), c.device);
    }
}

TEST(VolumeControl, EachKindConvertsDecibelsItsOwnWay)
{
    auto p = playerWithDeviceVolume(false);
    auto& output = *p->controller->audioOutput;
    auto& hardware = p->hardware->device(p->deviceId);
    struct Case {
        const char* name;
        int kind;
        double scalar;
        double stepDb;
        double stepped;
    };
    // The device's curve: a step in dB moves its scalar by dB/100; the software gain by 10^(dB/20).
    for (const auto& c : std::vector<Case>{{"device up", 1, 0.5, 1.5, 0.515},
                                           {"device down", 1, 0.5, -1.5, 0.485},
                                           {"device at the top stays", 1, 1.0, 1.5, 1.0},
                                           {"software up", 4, 0.5, 1.5, 0.5 * dbToGain(1.5)},
                                           {"software down", 4, 0.5, -6.0, 0.5 * dbToGain(-6.0)}}) {
        SCOPED_TRACE(c.name);
        // On the device 0.5 is -50 dB, so 1.5 dB up gives -48.5 dB, a scalar of 0.515. For the
        // software gain the same step multiplies: 0.5 * 1.189 is about 0.594.
        const double stepped = output.steppedVolumeScalar(c.kind, c.scalar, c.stepDb);
        // The std::string makes this a comparison of text; two char pointers would be compared as
        // addresses. At the top the answer is not held at 1: a full scalar times 10^(1.5/20) is
        // about 1.189, and the table's 1.0 is not read for this row.
        if (c.name == std::string("device at the top stays"))
            EXPECT_NEAR(stepped, c.scalar * dbToGain(c.stepDb), 1e-9) << "no device step: plain decibels";
        else
            EXPECT_NEAR(stepped, c.stepped, 1e-9);
    }
    EXPECT_NEAR(output.minimumVolumeScalar(1), 0.01, 1e-9) << "1 dB above the device's lowest";
    EXPECT_NEAR(output.minimumVolumeScalar(4), 0.0001, 1e-12);

    // Written on the device itself, past the output, so the next check shows that kind 1 is read
    // from the device: 0.25 is -75 dB there. The other way round, -30 dB has to arrive as 0.7.
    hardware.volume = 0.25;
    EXPECT_NEAR(output.volumeDb(1), -75.0, 1e-9);
    output.setVolumeDb(1, -30.0);
    EXPECT_NEAR(hardware.volume, 0.7, 1e-9);
    output.setVolumeScalar(4, 0.1);
    EXPECT_NEAR(output.volumeDb(4), -20.0, 1e-9);
    output.setVolumeDb(4, -6.0);
    EXPECT_NEAR(output.volumeScalar(4), dbToGain(-6.0), 1e-9);
    output.setVolumeScalar(4, 0.0);
    EXPECT_EQ(output.volumeDb(4), kMinusInfinity);
}

// A device without a volume control of its own: a level is taken only when the software
// volume is on, and otherwise neither stored nor shown, so that what is shown is heard.
TEST(VolumeControl, WithoutADeviceControlALevelIsTakenOnlyWithTheSoftwareVolumeOn)
{
    const struct {
        bool software;
        bool controllable;
        double shownAfter;
    } cases[] = {{false, false, 1.0}, {true, true, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.software ? "software volume on" : "software volume off");
        EngineTesting::Player p({{EngineTesting::gen(1, 44100), 1.0}}, true, c.software);
        auto& controller = *p.controller;
        EXPECT_EQ(controller.volumeControllable(), c.controllable);
        // Read before the request so that the refused case can compare for exact equality: a level
        // that was stored and merely not shown would be caught too.
        const double before = controller.audioOutput->volumeScalar(4);
        controller.setVolume(0.5);
        p.pump();
        EXPECT_NEAR(controller.relativeVolume(), c.shownAfter, 1e-9);
        if (!c.controllable) {
            EXPECT_EQ(controller.audioOutput->volumeScalar(4), before);
            controller.volumeDown();
            EXPECT_EQ(controller.audioOutput->volumeScalar(4), before);
        }
    }
}

TEST(VolumeControl, StepsGoByTheStepOnTheCurveOfTheKindInUse)
{
    struct Case {
        const char* name;
        bool software;
        double start;
        bool up;
        double level;
        double userSet;
    };
    // About -96.3 dB as a gain. The case that starts at -97 dB, a scalar near 0.0000141, is
    // already below this 0.0000153, and a step down from there ends at exactly 0 and not at a yet
    // smaller gain.
    const double lowest = 1.0 / 65535.0;
    for (const auto& c : std::vector<Case>{
             {"software up one dB", true, 0.5, true, 0.5 * dbToGain(1.0), 0.5 * dbToGain(1.0)},
             {"software down one dB", true, 0.5, false, 0.5 * dbToGain(-1.0), 0.5 * dbToGain(-1.0)},
             {"software up at the top stays", true, 1.0, true, 1.0, 1.0},
             {"software down from -97 dB is silence", true, dbToGain(-97.0), false, 0.0, 0.0},
             {"device up one dB", false, 0.5, true, 0.51, 0.51},
             {"device down one dB", false, 0.5, false, 0.49, 0.49}}) {
        SCOPED_TRACE(c.name);
        auto p = playerWithDeviceVolume(c.software);
        auto& controller = *p->controller;
        controller.volumeStepDb = 1.0;
        const int kind = c.software ? 4 : 1;
        // Set on the output directly, because a large rise asked of the controller on the device's
        // own volume starts a ramp, and the check of rampTimer below must see the step alone.
        controller.audioOutput->setVolumeScalar(kind, c.start);
        c.up ? controller.volumeUp() : controller.volumeDown();
        p->pump();
        EXPECT_NEAR(controller.audioOutput->volumeScalar(kind), c.level, 1e-9);
        EXPECT_NEAR(controller.userSetVolume, c.userSet, 1e-9);
        EXPECT_FALSE(controller.rampTimer) << "a step is never ramped";
    }
    {
        SCOPED_TRACE("software up from silence");
        auto p = playerWithDeviceVolume(true);
        p->controller->audioOutput->setVolumeScalar(4, 0.0);
        // Adding a decibel to minus infinity changes nothing, so a step up from 0 cannot be worked
        // out on the curve and has to jump to a lowest level.
        p->controller->volumeUp();
        p->pump();
        EXPECT_NEAR(p->controller->userSetVolume, lowest, 1e-12);
        EXPECT_GT(p->controller->audioOutput->volumeScalar(4), 0.0);
        EXPECT_LT(p->controller->audioOutput->volumeDb(4), -79.0) << "the lowest audible level, not a step";
    }
}

TEST(VolumeControl, AHeldRemoteVolumeButtonStepsAtItsOwnPaceNotAtEachRepeat)
{
    // A receiver repeats a held button about thirty times a second. The volume takes a step at
    // the press, then one for each 125 ms the button stays down: a second of holding gives
    // eight steps, not thirty-one.
    struct Case {
        const char* behaviour;
        unsigned short key;
        double start;
        double step;  // one decibel on the device's curve
    };
    const std::vector<Case> cases = {{"volume up held", KEY_VOLUMEUP, 0.5, 0.01},
                                     {"the down arrow held", KEY_DOWN, 0.5, -0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto now = Dispatch::Clock::now();
        // The clock is put in place before the player exists, and it reads now by reference, so
        // adding to now below is all it takes to move time for the queue.
        Dispatch::MainQueue::instance().setClockForTesting([&] { return now; });
        auto p = playerWithDeviceVolume(false);
        auto& controller = *p->controller;
        controller.volumeStepDb = 1.0;
        auto& hardware = p->hardware->device(p->deviceId);
        hardware.volume = c.start;
        const auto remote = InfraredRemote::create(p->controller);
        int fds[2] = {-1, -1};
        // The pipe stands in for the receiver's node. O_NONBLOCK makes a read of the empty pipe
        // return at once, so a reader that goes on until nothing is left cannot hang the test.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        // One report of the receiver's node, read by the node's own reader.
        auto send = [&](int value) {
            // An evdev report: the key's event, then SYN_REPORT, which closes it. The value is 1
            // for a press, 2 for a repeat and 0 for a release; the rest, the time included, stays
            // zero.
            input_event report[2] = {};
            report[0].type = EV_KEY;
            report[0].code = c.key;
            report[0].value = value;
            report[1].type = EV_SYN;
            report[1].code = SYN_REPORT;
            ASSERT_EQ(::write(fds[1], report, sizeof report), static_cast<ssize_t>(sizeof report));
            EXPECT_TRUE(Platform::readRemoteKeys(fds[0], [&](const Platform::RemoteKeyEvent& e) { remote->handle(e); }));
            p->pump();
        };
        send(1);
        // Thirty repeats of 33 ms span 990 ms, which holds seven whole stretches of 125 ms. With
        // the step at the press that makes eight: 0.5 ends at 0.58 going up and at 0.42 going
        // down.
        for (int repeat = 0; repeat < 30; ++repeat) {
            now += std::chrono::milliseconds(33);
            send(2);
        }
        send(0);
        EXPECT_NEAR(hardware.volume, c.start + 8 * c.step, 1e-9);
        ::close(fds[0]);
        ::close(fds[1]);
        // now belongs to this pass of the loop, while the queue lives on; a clock left in place
        // would read a variable that no longer exists.
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
    }
}

// A press of the remote's play/pause button, however long it is held (the receiver repeats it
// meanwhile), pauses once, and the next press resumes: the player acts on the release alone,
// not on the press as well, nor on each repeat.
TEST(VolumeControl, ARemotePlayPauseButtonActsOncePerPressHoweverLongItIsHeld)
{
    struct Case {
        const char* behaviour;
        unsigned short key;
        int repeats;
        std::vector<int> states;  // after each press, as playbackState answers
    };
    // State 1 is playing, 2 paused. A tap that toggled on both press and release would end where
    // it began, and so would a held button that toggled on the release and on each of its 5 or 3
    // repeats, an even number of toggles in all.
    const std::vector<Case> cases = {
        {"play/pause tapped", KEY_PLAYPAUSE, 0, {2, 1, 2}},
        {"play/pause held", KEY_PLAYPAUSE, 5, {2, 1, 2}},
        {"the OK button held", KEY_OK, 3, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Player p({{gen(1, 44100 * 20), 20.0}});
        p.start();
        ASSERT_EQ(p.controller->playbackState(), 1);
        const auto remote = InfraredRemote::create(p.controller);
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        auto send = [&](int value) {
            input_event report[2] = {};
            report[0].type = EV_KEY;
            report[0].code = c.key;
            report[0].value = value;
            report[1].type = EV_SYN;
            report[1].code = SYN_REPORT;
            ASSERT_EQ(::write(fds[1], report, sizeof report), static_cast<ssize_t>(sizeof report));
            EXPECT_TRUE(Platform::readRemoteKeys(fds[0], [&](const Platform::RemoteKeyEvent& e) { remote->handle(e); }));
            p.pump();
        };
        std::vector<int> states;
        for (std::size_t press = 0; press < c.states.size(); ++press) {
            send(1);
            for (int repeat = 0; repeat < c.repeats; ++repeat) send(2);
            send(0);
            const int expected = c.states[press];
            // Pausing and resuming may finish later than the pump, hence the wait. What is stored
            // is the state read afterwards, not the expected one, so a wait that ended without
            // reaching it still fails the comparison below.
            p.waitFor([&] { return p.controller->playbackState() == expected; });
            states.push_back(p.controller->playbackState());
        }
        EXPECT_EQ(states, c.states);
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

TEST(VolumeControl, MuteActsOnTheScopeItNames)
{
    struct Case {
        const char* name;
        bool softwareInUse;
        // 1 is the device, 2 the software gain, 0 both. These are scopes, not the kinds used for
        // levels, where the software gain is 4.
        int scope;
        bool deviceMuted;
        bool softwareMuted;
        bool refreshedAtOnce;
    };
    // A device reports its own mute through its listener; a software mute shows at once.
    for (const auto& c : std::vector<Case>{{"the device's, device volume in use", false, 1, true, false, false},
                                           {"the device's, software volume in use", true, 1, true, false, true},
                                           {"the software one", true, 2, false, true, true},
                                           {"both", true, 0, true, true, true}}) {
        SCOPED_TRACE(c.name);
        auto p = playerWithDeviceVolume(c.softwareInUse);
        auto& controller = *p->controller;
        int refreshes = 0;
        controller.volumeChangedCallback = [&] { ++refreshes; };
        // No pump follows, so refreshes counts what the call itself caused. For the device's mute
        // under the device's own volume that is nothing, as its news comes by the listener.
        controller.setMute(true, c.scope);
        EXPECT_EQ(p->hardware->device(p->deviceId).muted, c.deviceMuted);
        EXPECT_EQ(controller.audioOutput->isMuted(2), c.softwareMuted);
        EXPECT_EQ(refreshes > 0, c.refreshedAtOnce);
        // Setting a level of a muted scope unmutes it.
        controller.setVolume(c.scope == 1 ? 1 : 2, 0.5);
        EXPECT_FALSE(controller.audioOutput->isMuted(c.scope == 1 ? 1 : 2));
    }
}

TEST(VolumeControl, ARequestOfTheDeviceScopeUnderSoftwareVolumeIsSetAtOnce)
{
    auto p = playerWithDeviceVolume(true);
    auto& controller = *p->controller;
    // 0.1 is -90 dB on the device's curve, so the request for 1.0 is a rise of 90 dB. With the
    // software volume in use the device takes it in one go, without a timer.
    p->hardware->device(p->deviceId).volume = 0.1;
    controller.setVolume(volumeScopeDevice, 1.0);
    EXPECT_NEAR(p->hardware->device(p->deviceId).volume, 1.0, 1e-9);
    EXPECT_FALSE(controller.rampTimer);
    // Under the device's own volume the same request is protected: 1.5 dB first.
    auto q = playerWithDeviceVolume(false);
    q->hardware->device(q->deviceId).volume = 0.1;
    q->controller->setVolume(volumeScopeDevice, 1.0);
    // From -90 dB the first 1.5 dB lead to -88.5 dB, which is 0.115; the timer is left for the
    // rest of the way. Both are read without a pump, so the first stretch is made within the call.
    EXPECT_NEAR(q->hardware->device(q->deviceId).volume, 0.115, 1e-9);
    EXPECT_TRUE(q->controller->rampTimer);
}

// What a remote client is sent as V, when the device offers more than one control.
struct VolumeRecorder final : Remote::RemoteControl {
    void setStartupPhase(int) override {}
    Remote::Server& server() override { return m_server; }
    void sendVolume(bool, bool, double, double value, double dbValue) override { sent.emplace_back(value, dbValue); }
    std::vector<std::pair<double, double>> sent;

private:
    Remote::RecordingRemoteControl m_server;
};

// "value" and "dbValue" describe one control, the one in use, whatever others the device has.
TEST(VolumeControl, TheVolumeEventReadsLevelAndDecibelsFromTheControlInUse)
{
    struct Case {
        const char* name;
        std::uint32_t controls;
    };
    for (const auto& c : std::vector<Case>{{"master and virtual master", 3}, {"master and software gain", 5},
                                           {"all three", 7}}) {
        SCOPED_TRACE(c.name);
        auto p = playerWithDeviceVolume(false, c.controls);
        auto& output = *p->controller->audioOutput;
        ASSERT_EQ(mainVolumeKind(output.volumeControlType(volumeScopeMain)), volumeKindDeviceMaster);
        // The device at half its scalar, -50 dB on its curve; the software gain stays at full.
        p->hardware->device(p->deviceId).volume = 0.5;
        VolumeRecorder remote;
        // The software gain at full is 0 dB. Mixing the controls would therefore pair 0.5 with 0
        // dB, or 1.0 with -50 dB, and one of the two checks would fail.
        sendRemoteVolume(*p->controller, remote);
        ASSERT_EQ(remote.sent.size(), 1u);
        EXPECT_NEAR(remote.sent[0].first, 0.5, 1e-9);
        EXPECT_NEAR(remote.sent[0].second, -50.0, 1e-6);
    }
}

// The application with a popup display that records what it shows.
struct Application {
    // The member initialiser has made the display before this body runs. The unique_ptr gives it
    // to the controller, and display stays as a plain pointer for looking, without ownership.
    Application()
    {
        app = AppController::create(std::unique_ptr<PopupDisplay>(display), std::make_shared<Remote::RecordingRemoteControl>());
    }
    // Counts whole lines over the display's entire record, so a popup with the same title but
    // another number of buttons does not count, and the number adds up over several starts.
    std::size_t shown(const std::string& titleKey, int buttons) const
    {
        const std::string line = "modal:" + Util::localizedString(titleKey) + ":" + std::to_string(buttons);
        return static_cast<std::size_t>(std::count(display->calls.begin(), display->calls.end(), line));
    }
    Testing::RecordingPopupDisplay* display = new Testing::RecordingPopupDisplay;
    std::shared_ptr<AppController> app;
};

TEST(VolumeControl, ALoudStartAsksFirstAndNotAgainOnceTurnedOff)
{
    auto now = Dispatch::Clock::now();
    Dispatch::MainQueue::instance().setClockForTesting([&] { return now; });
    struct Case {
        const char* name;
        double volume;
        int answer;  // -1: no answer, the countdown ends it
        bool neverAgain;
        bool asked;
        bool plays;
    };
    // The question comes above 0.9 and not at it. An answer of 0 cancels and 1 plays; running out
    // of time ends like a cancel.
    for (const auto& c : std::vector<Case>{{"at 0.95, cancelled", 0.95, 0, false, true, false},
                                           {"at 0.95, no answer in 10 s", 0.95, -1, false, true, false},
                                           {"at 0.95, played", 0.95, 1, false, true, true},
                                           {"exactly 0.9 asks nothing", 0.9, 0, false, false, true},
                                           {"at 0.95, played and turned off", 0.95, 1, true, true, true}}) {
        SCOPED_TRACE(c.name);
        Application application;
        Player p({{gen(1, 44100 * 20), 20.0}}, true, true);
        p.controller->appController = application.app;
        p.controller->audioOutput->setVolumeScalar(4, c.volume);
        p.controller->play();
        p.pump();
        EXPECT_EQ(application.shown("WarningAudioVolumeTooLoudTitle", 2), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(p.controller->playbackState(), 3) << "the start waits for the answer";
            EXPECT_FALSE(p.controller->audioOutput->isRunning());
            if (c.answer < 0) {
                // Eleven steps of one second pass the 10 s limit. The pump after each lets timers
                // that were set along the way come due in turn.
                for (int second = 0; second < 11; ++second) {
                    now += std::chrono::seconds(1);
                    p.pump();
                }
            } else {
                application.app->answerPopupFromRemote(c.answer, c.neverAgain);
            }
        }
        p.waitFor([&] { return p.controller->playbackState() == 1 || p.controller->playbackState() == 0; });
        EXPECT_EQ(p.controller->playbackState(), c.plays ? 1 : 0);
        EXPECT_FALSE(p.controller->startPending() && !c.plays) << "an answer that ends the start leaves nothing pending";
        if (!c.neverAgain)
            continue;
        p.controller->stop();
        p.pump();
        p.controller->play();
        p.pump();
        p.waitFor([&] { return p.controller->playbackState() == 1; });
        EXPECT_EQ(application.shown("WarningAudioVolumeTooLoudTitle", 2), 1u) << "not asked again for this device";
        EXPECT_EQ(p.controller->playbackState(), 1);
    }
    Dispatch::MainQueue::instance().setClockForTesting(nullptr);
}

TEST(VolumeControl, TheExclusivePlaybackNoticeShowsUntilTurnedOffAndNeverHoldsTheStart)
{
    Testing::LibraryFile library;
    Application application;
    application.app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    Player p({{gen(1, 44100 * 20), 20.0}});
    p.controller->appController = application.app;
    const std::string title = "WarningAudioExclusivePlaybackPopupTitle";

    p.start();
    EXPECT_EQ(p.controller->playbackState(), 1) << "playback starts behind the notice";
    EXPECT_EQ(application.shown(title, 1), 1u);
    EXPECT_TRUE(p.controller->exclusiveWarningShown);
    // The second argument is the wish not to be shown it again. False closes this notice alone;
    // true, at the next start, stores the preference that keeps the third start quiet.
    application.app->answerPopupFromRemote(0, false);
    EXPECT_FALSE(p.controller->exclusiveWarningShown);
    p.controller->stop();
    p.pump();

    p.start();
    EXPECT_EQ(application.shown(title, 1), 2u) << "shown at every start until turned off";
    application.app->answerPopupFromRemote(0, true);
    EXPECT_TRUE(application.app->preferences->getWarningIgnoreAudioLockedAtPlaybackStart());
    p.controller->stop();
    p.pump();

    p.start();
    EXPECT_EQ(p.controller->playbackState(), 1);
    EXPECT_EQ(application.shown(title, 1), 2u);
    p.controller->stop();
    p.pump();
    application.app->preferences.reset();
}

TEST(VolumeControl, TheSystemOptimisationIsNotAppliedAndTheStartGoesOn)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Util::UserDefaults::setInteger("UseHostTune", 1);
    Player p({{gen(1, 44100 * 20), 20.0}});
    std::vector<int> states;
    p.controller->optimisationStateChanged = [&](int state) { states.push_back(state); };
    p.start();
    EXPECT_EQ(p.controller->playbackState(), 1);
    EXPECT_FALSE(p.controller->optimisationApplied);
    EXPECT_TRUE(states.empty());
    // Written through a static call and not on an object of this test, so it is put back for the
    // tests that run later.
    Util::UserDefaults::setInteger("UseHostTune", 0);
}

// A device that reports a new level of its own is shown at once and once more 1.5 s later;
// changes do not merge their later steps, and none comes once the player is gone.
TEST(VolumeControl, ADeviceVolumeChangeIsShownNowAndAgainASecondAndAHalfLater)
{
    auto now = Dispatch::Clock::now();
    auto& queue = Dispatch::MainQueue::instance();
    queue.setClockForTesting([&] { return now; });
    auto p = playerWithDeviceVolume(false);
    int refreshes = 0;
    p->controller->volumeChangedCallback = [&] { ++refreshes; };

    p->hardware->turnVolumeKnob(p->deviceId, 0.3);
    queue.runPending();
    EXPECT_EQ(refreshes, 1);
    // One millisecond short of 1.5 s nothing more may come; the next millisecond brings the second
    // refresh.
    now += std::chrono::milliseconds(1499);
    queue.runPending();
    EXPECT_EQ(refreshes, 1);
    now += std::chrono::milliseconds(1);
    queue.runPending();
    EXPECT_EQ(refreshes, 2);

    refreshes = 0;
    p->hardware->turnVolumeKnob(p->deviceId, 0.4);
    queue.runPending();
    now += std::chrono::milliseconds(500);
    // The two changes lie 500 ms apart, so four refreshes are due: one at each change, the first
    // one's later step at 1500 ms and the second one's at 2000 ms. If the second change replaced
    // the first one's timer, the check at 1500 ms would still find 2.
    p->hardware->turnVolumeKnob(p->deviceId, 0.5);
    queue.runPending();
    EXPECT_EQ(refreshes, 2);
    now += std::chrono::milliseconds(1000);
    queue.runPending();
    EXPECT_EQ(refreshes, 3);
    now += std::chrono::milliseconds(500);
    queue.runPending();
    EXPECT_EQ(refreshes, 4);

    // The player ends between the change and its later step.
    auto counted = std::make_shared<int>(0);
    p->controller->volumeChangedCallback = [counted] { ++*counted; };
    p->hardware->turnVolumeKnob(p->deviceId, 0.6);
    queue.runPending();
    EXPECT_EQ(*counted, 1);
    // Shows that the pending later step does not keep the controller alive: a timer that held a
    // shared pointer to it would fail the check after the reset. Two seconds on, the step is
    // overdue and must not call back.
    std::weak_ptr<PlaybackController> gone = p->controller;
    p.reset();
    ASSERT_TRUE(gone.expired());
    now += std::chrono::seconds(2);
    queue.runPending();
    EXPECT_EQ(*counted, 1);
    queue.setClockForTesting(nullptr);
}

}  // namespace
}  // namespace TestFile_controller_playback_VolumeControlTest
}  // namespace Corvelane::Controller
