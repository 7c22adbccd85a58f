// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of engine and device on the in-process test device: the preferred device, the
// model and first-device fall-backs, a device that vanishes while playing and comes back,
// a list change while playing, Direct Mode, a renderer that fails and the alert text.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/playback/DeviceSelection.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/audio/output/IdleNetworkOutput.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/TempDir.h"

#include "audio/output/DirectModeOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_DeviceSelectionTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// Drives a PlaybackController through its choice of device, on the Player harness with in-process
// hardware or on a bare controller with hand-made outputs. A typical test writes the preferences,
// asks for a choice, pumps the queued work and compares the UID now selected. Preferences outlast
// a single choice, so tests that write them begin with a temporary home and registered defaults,
// and their table rows set again what an earlier row changed. This helper makes devices that
// differ in their UIDs alone, so that identity decides between them.
Audio::AudioDeviceDescription device(const std::string& uid, const std::string& modelUid = {})
{
    auto description = Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100, 96000}, true, uid);
    if (!modelUid.empty())
        description.modelUid = modelUid;
    return description;
}

// A missing output and an output without a device both give "none", so a failed comparison prints
// a readable value instead of following a null pointer.
std::string selectedUid(const Player& p)
{
    return p.controller->audioOutput && p.controller->audioOutput->hasSelectedDevice()
               ? p.controller->audioOutput->selectedDevice().uid
               : std::string("none");
}

// Counts the calls of the hook through which remote clients learn of a device change.
struct ChangeCounter {
    // The handler holds the counter's address, so a counter must not be copied or moved while the
    // controller may still call it.
    explicit ChangeCounter(PlaybackController& controller)
    {
        controller.audioSystemChangedHandler = [this] { ++changes; };
    }
    int changes = 0;
};

TEST(DeviceSelection, ThePreferredDeviceIsChosenWhenTheListChanges)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Player p({{gen(1, 44100), 1.0}});
    // It joins the list behind test:0, which therefore remains the first device and the last
    // resort.
    p.hardware->addDevice(device("test:B", "model:B"));
    ChangeCounter counter(*p.controller);
    struct Case {
        const char* name;
        const char* uid;
        const char* modelUid;
        const char* chosen;
    };
    // The rows share one player, and the selection carries over. The second row ends on the device
    // that the first had already chosen and must still count one change; the third and fourth move
    // away from test:B and back.
    for (const auto& c : std::vector<Case>{{"by its UID", "test:B", "", "test:B"},
                                           {"by its model when the UID is unknown", "test:gone", "model:B", "test:B"},
                                           {"the first device when neither is known", "test:gone", "model:gone", "test:0"},
                                           {"the preferred one again", "test:B", "", "test:B"}}) {
        SCOPED_TRACE(c.name);
        // Both keys are written in each row. Were model:B left over in the third row, the model
        // would lead to test:B and the fall-back to the first device would not be reached.
        Util::UserDefaults::setString("PreferredAudioDeviceUID", c.uid);
        Util::UserDefaults::setString("PreferredAudioDeviceModelUID", c.modelUid);
        const int before = counter.changes;
        p.controller->reselectDevice(true);
        p.pump();
        EXPECT_EQ(selectedUid(p), c.chosen);
        // Exactly one more: a choice that is reported twice fails as well as one that is not
        // reported.
        EXPECT_EQ(counter.changes, before + 1) << "the remote side hears of every choice";
    }
}

TEST(DeviceSelection, ADeviceThatVanishesWhilePlayingIsLeftAndChosenAgainWhenItComesBack)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:0");
    // Thirty seconds of audio cannot run out in the few cycles below, so the stop that follows
    // comes from the lost device and not from the end of the track.
    Player p({{gen(1, 44100 * 30), 30.0}});
    p.hardware->addDevice(device("test:B"));
    p.controller->reselectDevice(true);
    p.pump();
    ASSERT_EQ(selectedUid(p), "test:0");
    // Made after the first choice, so that choice is not among the changes counted.
    ChangeCounter counter(*p.controller);

    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    p.cycles(4);
    p.hardware->vanish(p.deviceId);
    p.pump();
    EXPECT_EQ(p.controller->playbackState(), 0) << "playback stops with its device";
    EXPECT_EQ(selectedUid(p), "test:B") << "the device left is the one that can play";
    // A lower bound, because the test leaves open how many notices one lost device brings.
    EXPECT_GE(counter.changes, 1);

    // The preference still names test:0. Had the fall-back written test:B into it, the returning
    // device would not be taken again.
    p.hardware->reappear(p.deviceId);
    p.pump();
    EXPECT_EQ(selectedUid(p), "test:0") << "the preferred device is taken again";

    // Removes what the first playback recorded; otherwise those samples would satisfy the last
    // check even if nothing played now.
    p.hardware->clearRecording(p.deviceId);
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    p.cycles(4);
    EXPECT_FALSE(p.hardware->recorded(p.deviceId).empty()) << "and plays";
}

// A device opened while nothing plays shows the format it idles in: its highest rate and bit
// depth and its channels; one that fails to open leaves the format reset.
TEST(DeviceSelection, TheIdleFormatIsRecordedWhenADeviceOpensOrFails)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:0");
    {
        // Building the player already opens the device, with no request from the test. The track
        // has a rate of 44100, so 96000 shows that the idle format comes from the device and not
        // from the track.
        Player p({{gen(1, 44100), 1.0}});
        const auto& format = p.controller->playingFormat;
        EXPECT_EQ(format.deviceRate, 96000u);
        EXPECT_EQ(format.outputRate, 96000u);
        EXPECT_EQ(format.deviceBits, 24);
        EXPECT_EQ(format.streamFormat, 0);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_EQ(format.channelMap, 3u);
    }
    {
        // With false the player has no device to open. The rate of 44100 and the two channels are
        // then what a reset format holds.
        Player p({{gen(1, 44100), 1.0}}, false);
        ASSERT_EQ(selectedUid(p), "none");
        const auto& format = p.controller->playingFormat;
        EXPECT_EQ(format.deviceRate, 44100u);
        EXPECT_EQ(format.deviceBits, 0) << "no device, no bit depth";
        EXPECT_EQ(format.channels, 2u);
    }
}

TEST(DeviceSelection, AListChangeWhilePlayingIsActedOnOnceStopped)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:0");
    Player p({{gen(1, 44100 * 30), 30.0}});
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    p.hardware->addDevice(device("test:B"));
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:B");
    // Acting on the request now would cut off the track. While the state is 1 it leaves
    // deviceReselectPending set, and the choice is made after the stop.
    p.controller->reselectDevice(true);
    p.pump();
    EXPECT_EQ(p.controller->playbackState(), 1) << "playback goes on";
    EXPECT_EQ(selectedUid(p), "test:0");
    EXPECT_TRUE(p.controller->deviceReselectPending);
    p.controller->stop();
    p.pump();
    EXPECT_EQ(selectedUid(p), "test:B");
    // The flag has to be cleared by the choice it asked for, or a later stop would choose once
    // more.
    EXPECT_FALSE(p.controller->deviceReselectPending);
}

// The list changes while a start is still choosing its device, and the start then opens the
// preferred device: once stopped nothing is opened again (a renderer opened again right
// after its end is sent a probe address it may start to play). A choice whose device is not
// the preferred one is still made again.
TEST(DeviceSelection, AListChangeDuringAStartThatOpensThePreferredDeviceOpensNothingAgainOnceStopped)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    struct Case {
        const char* name;
        const char* preferred;
        int opensAtStop;
    };
    // Both rows play on test:0, and what differs is whether that is the preferred device. In the
    // second row it is just the fall-back for an unknown UID, so the changed list may offer
    // something better and the choice is made once more, which counts one change.
    for (const auto& c : std::vector<Case>{{"the preferred device in use", "test:0", 0},
                                           {"the first device in use, the preferred one unknown", "test:gone", 1}}) {
        SCOPED_TRACE(c.name);
        Util::UserDefaults::setString("PreferredAudioDeviceUID", c.preferred);
        Player p({{gen(1, 44100 * 30), 30.0}});
        ChangeCounter counter(*p.controller);
        p.controller->play();
        ASSERT_EQ(p.controller->playbackState(), 3) << "the start is under way";
        p.hardware->addDevice(device("test:B"));
        // Nothing is pumped between play() and this request, because that could let the start go
        // past its choice of device, and the request would no longer fall inside it.
        p.controller->reselectDevice(true);
        ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == 1; }));
        ASSERT_EQ(selectedUid(p), "test:0");
        // Taken when the start is complete, so that the opening done by the start is not counted
        // as one done at the stop.
        const int before = counter.changes;
        p.controller->stop();
        p.pump();
        EXPECT_EQ(p.controller->playbackState(), 0);
        EXPECT_EQ(counter.changes, before + c.opensAtStop);
        EXPECT_FALSE(p.controller->deviceReselectPending);
    }
}

TEST(DeviceSelection, TheLocalEngineIsTheKindTheSettingsAndTheDeviceAllow)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    struct Case {
        const char* name;
        int engineSetting;
        bool probe;
        bool bluetooth;
        bool startInDirectMode;
        bool newEngine;
        bool directAfter;
    };
    // newEngine tells whether the local output is replaced by another object. It is true just
    // where the kind must change: the first row goes to Direct Mode and the last one leaves it. A
    // refused request keeps the running engine instead of building the usual one again.
    for (const auto& c : std::vector<Case>{
             {"Direct Mode asked and possible", 1, true, false, false, true, true},
             {"Direct Mode asked, the probe fails", 1, false, false, false, false, false},
             {"Direct Mode asked on a Bluetooth device", 1, true, true, false, false, false},
             {"Direct Mode asked and running already", 1, true, false, true, false, true},
             {"the usual engine asked and running", 0, true, false, false, false, false},
             {"the usual engine asked while Direct Mode runs", 0, true, false, true, true, false}}) {
        SCOPED_TRACE(c.name);
        Util::UserDefaults::setInteger("LocalAudioEngine", c.startInDirectMode ? 1 : 0);
        Player p({{gen(1, 44100), 1.0}}, true, true);
        int probes = 0;
        p.controller->directModeProbe = [&](const Audio::AudioDeviceDescription&) {
            ++probes;
            return c.probe;
        };
        // The Direct Mode output is built on the player's own hardware, so test:0 exists for
        // either engine and the selected UID can be compared after a swap.
        p.controller->directModeFactory = [&](std::weak_ptr<Audio::OutputClient> client) -> std::shared_ptr<Audio::AudioOutput> {
            auto output = std::make_shared<Audio::DirectModeOutput>(std::move(client), nullptr, p.hardware,
                                                                    [](const std::string&) { return std::nullopt; });
            // Replaces the output's waits with nothing, so that the test does not spend real time
            // in them.
            output->setSleepForTesting([](std::chrono::milliseconds) {});
            return output;
        };
        if (c.bluetooth) {
            auto list = p.controller->audioOutput->devicesCopy();
            // The probe still answers yes in this row, so it is the transport type alone that
            // rules out Direct Mode.
            list[0].transportType = Audio::kTransportBluetooth;
            p.controller->audioOutput->setDevices(list, 0);
        }
        if (c.startInDirectMode) {
            const bool probe = c.probe;
            // Getting into Direct Mode first needs a probe that agrees; the row's own answer is
            // put in place afterwards, for the choice under test.
            p.controller->directModeProbe = [](const Audio::AudioDeviceDescription&) { return true; };
            p.controller->selectAudioDevice(true, nullptr);
            p.pump();
            ASSERT_TRUE(p.controller->audioOutput->isDirectMode());
            // The copy of probe is captured by value because it is local to this block, while the
            // hook is kept and may be called after the block has ended.
            p.controller->directModeProbe = [&, probe](const Audio::AudioDeviceDescription&) {
                ++probes;
                return probe;
            };
        }
        // Set before the choice, so that a new engine has a level to take over. An engine starting
        // at its own default would fail the volume check at the end.
        p.controller->setVolume(2, 0.4);
        Util::UserDefaults::setInteger("LocalAudioEngine", c.engineSetting);
        // Holding the pointer keeps the old engine alive, so a new one cannot be given the same
        // address and pass for the old one.
        const auto before = p.controller->localOutput;
        int done = 0;
        p.controller->selectAudioDevice(true, [&] { ++done; });
        p.pump();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(p.controller->localOutput != before, c.newEngine);
        // The two pointers must change together; otherwise playback would go on using the engine
        // that was replaced.
        EXPECT_EQ(p.controller->audioOutput, p.controller->localOutput);
        EXPECT_EQ(p.controller->audioOutput->isDirectMode(), c.directAfter);
        EXPECT_EQ(selectedUid(p), "test:0");
        EXPECT_NEAR(p.controller->audioOutput->volumeScalar(4), 0.4, 1e-9) << "the software level is carried over";
    }
}

// A network renderer that cannot be reached.
class UnreachableRenderer final : public Audio::Testing::IdleNetworkOutput {
public:
    // The message is handed back with the failure. It may be empty, and then no alert is expected.
    explicit UnreachableRenderer(std::string message) : m_message(std::move(message)) {}
    void openDevice(const std::string&, const std::string&,
                    const std::function<void(bool, const std::string&)>& done) override
    {
        // The answer comes on another thread, but the join makes it arrive before this call
        // returns, which keeps the order fixed. A callback that waited for the calling thread
        // would therefore hang.
        ++opened;
        // Renderers answer from their own threads.
        std::thread([done, message = m_message] { done(false, message); }).join();
    }
    void removeListeners() override { ++released; }
    void shutdown(bool) override
    {
        // Lets a test note when the shutdown happens; without a hook the call does nothing.
        if (onShutdown) onShutdown();
    }
    int opened = 0;
    int released = 0;
    std::function<void()> onShutdown;

private:
    std::string m_message;
};

TEST(DeviceSelection, ARendererThatFailsIsReportedOnceAndTheLocalDeviceTakesOver)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    struct Case {
        const char* name;
        int type;
        int isNetwork;
        bool upnp;
        const char* message;
        int renderers;
        int alerts;
    };
    // In the first row the type is 0 and the older key is 1, which together mean the UPnP
    // renderer. In the last row type 2 finds no Cast output, so the renderer is not opened at all,
    // and its message "x" has nothing to appear in.
    for (const auto& c : std::vector<Case>{
             {"UPnP by the older key, with a message", 0, 1, true, "Renderer gone", 1, 1},
             {"UPnP, no message: no alert", 1, 0, true, "", 1, 0},
             {"Chromecast without its output: local at once", 2, 0, true, "x", 0, 0}}) {
        SCOPED_TRACE(c.name);
        Util::UserDefaults::setInteger("PreferredAudioDeviceType", c.type);
        Util::UserDefaults::setInteger("PreferredAudioDeviceIsNetwork", c.isNetwork);
        Player p({{gen(1, 44100), 1.0}});
        // The app controller takes ownership below. The raw pointer is kept to read the recorded
        // calls and is valid for as long as app lives, which is to the end of the row.
        auto* display = new Testing::RecordingPopupDisplay;
        auto app = AppController::create(std::unique_ptr<PopupDisplay>(display),
                                         std::make_shared<Remote::RecordingRemoteControl>());
        p.controller->appController = app;
        auto renderer = std::make_shared<UnreachableRenderer>(c.message);
        // Set directly, so the choice finds a renderer without any network discovery.
        p.controller->upnpOutput = renderer;
        int done = 0;
        p.controller->selectAudioDevice(false, [&] { ++done; });
        p.pump();
        // The callback belongs to the whole attempt: the renderer's failure must not call it, and
        // neither may the local device call it a second time.
        EXPECT_EQ(done, 1) << "after the local attempt";
        EXPECT_EQ(renderer->opened, c.renderers);
        EXPECT_EQ(p.controller->audioOutput, p.controller->localOutput);
        EXPECT_EQ(selectedUid(p), "test:0");
        // Counts recorded calls that equal the whole string, so popups with another title do not
        // add to the number.
        const auto alerts = std::count(display->calls.begin(), display->calls.end(),
                                       "modal:" + Util::localizedString("AudioDeviceErrorTitle") + ":1");
        EXPECT_EQ(alerts, c.alerts);
        if (c.alerts) {
            EXPECT_NE(p.controller->lastDeviceError.find(c.message), std::string::npos);
        }
        p.controller->appController.reset();
    }
    // Puts both keys back to 0, which preferredDeviceType() reads as type 0, so the last row's
    // type 2 does not stay behind.
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 0);
    Util::UserDefaults::setInteger("PreferredAudioDeviceIsNetwork", 0);
}

TEST(DeviceSelection, WithoutALocalEngineTheAttemptStillEnds)
{
    // No local engine comes with this controller. Both entry points must still call back, and do
    // so before they return: nothing is pumped here, yet the count is 2. A caller waiting for the
    // callback would otherwise wait forever.
    auto controller = PlaybackController::create({}, nullptr, nullptr);
    int done = 0;
    controller->selectAudioDevice(false, [&] { ++done; });
    controller->openLocalDevice([&] { ++done; });
    EXPECT_EQ(done, 2);
}

TEST(DeviceSelection, TheNetworkDiscoveryMakesTheRendererOutputOrSaysWhyNot)
{
    auto controller = PlaybackController::create({}, nullptr, nullptr);
    // Neither a factory nor a callback is given. That is allowed, and it leaves a reason in
    // upnpStackError instead of an output.
    controller->startNetworkDiscovery(nullptr);
    EXPECT_FALSE(controller->upnpOutput);
    EXPECT_FALSE(controller->upnpStackError.empty());
    controller->upnpOutputFactory = [](std::weak_ptr<Audio::OutputClient>) -> std::shared_ptr<Audio::AudioOutput> {
        // The exception must not leave startNetworkDiscovery; its text becomes the error to show.
        throw std::runtime_error("Error initializing UPnP stack");
    };
    controller->startNetworkDiscovery(nullptr);
    EXPECT_FALSE(controller->upnpOutput);
    EXPECT_EQ(controller->upnpStackError, "Error initializing UPnP stack");
    std::weak_ptr<Audio::OutputClient> given;
    controller->upnpOutputFactory = [&](std::weak_ptr<Audio::OutputClient> client) -> std::shared_ptr<Audio::AudioOutput> {
        given = client;
        // There is no local output here, so the factory returns null. This step is about the
        // client it is given.
        return controller->localOutput ? controller->localOutput : nullptr;
    };
    controller->startNetworkDiscovery(nullptr);
    // The client is the controller itself, passed as a weak pointer so that an output does not
    // keep its owner alive.
    EXPECT_EQ(given.lock(), std::static_pointer_cast<Audio::OutputClient>(controller));

    // Once the output runs, a later discovery (another interface chosen) finds nothing to say:
    // the chooser's alert would show a failure that is not there.
    auto upnp = std::make_shared<UnreachableRenderer>("upnp");
    controller->upnpOutput.reset();
    controller->upnpOutputFactory = [&](std::weak_ptr<Audio::OutputClient>) -> std::shared_ptr<Audio::AudioOutput> {
        return upnp;
    };
    // The first round makes the output and must remove the error of the failed attempts; the
    // second finds the output there and must not report that as a failure.
    for (int discovery = 0; discovery < 2; ++discovery) {
        controller->startNetworkDiscovery(nullptr);
        EXPECT_EQ(controller->upnpOutput, upnp);
        EXPECT_EQ(controller->upnpStackError, "") << "discovery " << discovery;
    }
    controller->shutdown();
    // The main queue is shared between tests. Dropping what is left in it prevents work that
    // refers to this test's locals from running in a later one.
    Dispatch::MainQueue::instance().clear();
}

TEST(DeviceSelection, TheCastOutputIsMadeOnTheRendererOutputAndGoesFirstAtQuit)
{
    auto controller = PlaybackController::create({}, nullptr, nullptr);
    std::vector<std::string> order;
    auto upnp = std::make_shared<UnreachableRenderer>("upnp");
    upnp->onShutdown = [&] { order.push_back("upnp"); };
    auto cast = std::make_shared<UnreachableRenderer>("cast");
    cast->onShutdown = [&] { order.push_back("cast"); };
    std::shared_ptr<Audio::AudioOutput> webServer;
    controller->upnpOutputFactory = [&](std::weak_ptr<Audio::OutputClient>) -> std::shared_ptr<Audio::AudioOutput> {
        return upnp;
    };
    // The UPnP output is an argument of this factory, so it has to be made before the Cast output.
    controller->chromecastOutputFactory = [&](std::weak_ptr<Audio::OutputClient>,
                                              const std::shared_ptr<Audio::AudioOutput>& server) -> std::shared_ptr<Audio::AudioOutput> {
        webServer = server;
        return cast;
    };
    controller->startNetworkDiscovery(nullptr);
    EXPECT_EQ(webServer, upnp) << "the Cast output serves its files on the UPnP output's web server";
    EXPECT_EQ(controller->chromecastOutput, cast);
    // The Cast output's reads run on the UPnP web server, which waits for them when it closes.
    controller->shutdown();
    // The test holds its own pointers to both outputs, so the order shows the shutdown calls and
    // not the moment at which the objects are destroyed.
    EXPECT_EQ(order, (std::vector<std::string>{"cast", "upnp"}));
    EXPECT_FALSE(controller->chromecastOutput);
    Dispatch::MainQueue::instance().clear();
}

// With the network stack started ahead, the first discovery leaves the start-up to go on: the
// outputs are made on the main thread once that start has ended, and not at all after a quit.
TEST(DeviceSelection, TheFirstDiscoveryMakesTheOutputsOnceTheStackStartedAheadHasEnded)
{
    for (const bool quitFirst : {false, true}) {
        SCOPED_TRACE(quitFirst ? "a quit before the stack's start ended" : "the stack's start ended");
        auto controller = PlaybackController::create({}, nullptr, nullptr);
        auto upnp = std::make_shared<UnreachableRenderer>("upnp");
        int made = 0;
        controller->upnpOutputFactory = [&](std::weak_ptr<Audio::OutputClient>) -> std::shared_ptr<Audio::AudioOutput> {
            ++made;
            return upnp;
        };
        std::function<void()> ended;
        // Stores the callback instead of calling it, so the test decides when the stack counts as
        // ready.
        controller->whenUpnpStackReady = [&](std::function<void()> ready) { ended = std::move(ready); };
        int continued = 0;
        controller->startNetworkDiscovery([&] { ++continued; });
        EXPECT_EQ(made, 0) << "the discovery did not wait for the stack";
        ASSERT_TRUE(ended);
        // The quit comes when the callback has been handed over but not yet called. It is called
        // afterwards all the same, and must then neither make an output nor continue the start-up.
        if (quitFirst) controller->shutdown();
        // The stack's start ends on its own thread.
        std::thread([&] { ended(); }).join();
        // Work done in the first run may queue more, which the second run picks up.
        Dispatch::MainQueue::instance().runPending();
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(made, quitFirst ? 0 : 1);
        EXPECT_EQ(controller->upnpOutput, quitFirst ? nullptr : upnp);
        EXPECT_EQ(continued, quitFirst ? 0 : 1);
        if (!quitFirst) {
            // A later discovery (a remote client's) makes nothing twice and waits for nothing.
            controller->startNetworkDiscovery([&] { ++continued; });
            EXPECT_EQ(made, 1);
            Dispatch::MainQueue::instance().runPending();
            EXPECT_EQ(continued, 2);
        }
        // In the row that quits first this is the second shutdown, so calling it twice has to be
        // harmless.
        controller->shutdown();
        Dispatch::MainQueue::instance().clear();
    }
}

TEST(DeviceSelection, AStartWithNoDeviceEndsWithItsErrorAndLeavesNothingPending)
{
    Player p({{gen(1, 44100), 1.0}}, false);
    // The output itself exists and merely has no device, so play() gets as far as looking for one.
    ASSERT_FALSE(p.controller->audioOutput->hasSelectedDevice());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_NO_THROW(p.controller->play());
        // The result of the wait is not used, because the next line checks the same condition and
        // reports it.
        p.waitFor([&] { return !p.controller->startPending(); });
        EXPECT_FALSE(p.controller->startPending()) << "the next start is not refused";
        EXPECT_EQ(p.controller->playbackState(), 0);
        EXPECT_EQ(p.controller->infoLine, Util::localizedString("PlaybackStartErrorNoDev"));
    }
}

TEST(DeviceSelection, TheAlertTextHoldsTheMessageAsTextAndIsCutBetweenCharacters)
{
    const std::string format = "The device could not be selected: %@";
    std::string accents;
    // 300 characters make 600 bytes, more than the limit. The fixed words before the message take
    // 34 bytes, which leaves 477 of 511: 238 whole characters fit, for a text of 510 bytes, and
    // the odd byte stays unused.
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";  // é, two bytes each
    struct Case {
        const char* name;
        std::string message;
        std::string expected;  // empty: only the limits are checked
    };
    // The second row would change if the message were read as a format: its own %@ could be
    // replaced again, and a printf would take %s and %n as requests for arguments. It has to come
    // out exactly as it went in.
    for (const auto& c : std::vector<Case>{
             {"a plain message", "no such device", "The device could not be selected: no such device"},
             {"format characters stay text", "%s %n %@ 100%", "The device could not be selected: %s %n %@ 100%"},
             {"a long message of two-byte characters", accents, ""},
             {"a long message of four-byte characters", [] {
                  std::string s;
                  for (int i = 0; i < 200; ++i)
                      s += "\xF0\x9F\x8E\xB5";  // a musical note
                  return s;
              }(), ""}}) {
        SCOPED_TRACE(c.name);
        const std::string text = deviceErrorText(format, c.message);
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected);
        }
        EXPECT_LE(text.size(), 511u) << "room for the end within 512 bytes";
        EXPECT_TRUE(Util::isValidUtf8(text)) << "never half a character";
        // The text still begins with "The device", so a cut shortens the message at its end and
        // not the words in front.
        EXPECT_EQ(text.rfind(format.substr(0, 10), 0), 0u);
        if (c.expected.empty()) {
            // Cutting before a four-byte character leaves at most 3 bytes unused, so a full text
            // has at least 508. The bound of 505 allows for that but fails a cut made much too
            // early.
            EXPECT_GT(text.size(), 505u) << "as much as fits";
        }
    }
}

TEST(DeviceSelection, ThePreferredTypeReadsTheOlderKeyOnlyWithoutANewOne)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    struct Case {
        int type;
        int isNetwork;
        int expected;
    };
    // The older key counts while the newer one is 0 or below: 0/1 and -1/1 both give 1, but 2/1
    // stays 2. With the older key at 0 the newer value comes back unchanged, even -1.
    for (const auto& c : std::vector<Case>{{0, 0, 0}, {0, 1, 1}, {2, 1, 2}, {1, 0, 1}, {-1, 1, 1}, {-1, 0, -1}}) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.isNetwork));
        Util::UserDefaults::setInteger("PreferredAudioDeviceType", c.type);
        Util::UserDefaults::setInteger("PreferredAudioDeviceIsNetwork", c.isNetwork);
        EXPECT_EQ(preferredDeviceType(), c.expected);
    }
}

}  // namespace
}  // namespace TestFile_controller_playback_DeviceSelectionTest
}  // namespace Corvelane::Controller
