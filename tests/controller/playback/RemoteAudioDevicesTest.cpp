// SPDX-License-Identifier: GPL-3.0-or-later
// Remote clients learn of the device changes the player makes by itself: a
// python3-websockets client subscribed to the audio devices sees event D when the device in
// use vanishes and when the preferred one comes back.

#include "audio/output/HalIoProcOutput.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemoteAudioSystemAdapter.h"
#include "remote/settings/AudioDeviceRoutes.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

namespace TestFile_controller_playback_RemoteAudioDevicesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using EngineTesting::quoted;

namespace {

// Runs the engine's player on simulated devices behind a remote host and checks what clients see
// of the device choice and what they can change. Each fixture builds the player in configureHost
// and hands the host an adapter that looks the controller up through a function. Requests go in
// through send and act on the controller; work put on the main queue shows only after pump,
// pumpUntil or waitFor. The first fixture has two local devices and follows events, the second has
// no local device and one renderer output.
class RemoteAudioDevicesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Stored before the player is built, because the Player constructor already starts the
        // audio system.
        Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:0");
        player = std::make_unique<EngineTesting::Player>(std::vector<EngineTesting::ScriptedQueue::Item>{
            {EngineTesting::gen(1, 44100 * 30), 30.0}});
        // Joins after the start, so the player is asked to choose again with both devices present;
        // the pump then runs what that queued.
        player->hardware->addDevice(Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100}, true, "test:B"));
        player->controller->reselectDevice(true);
        player->pump();
        // The lambda reads player when it is called, so the adapter must not be used once player
        // is reset.
        adapter = std::make_shared<RemoteAudioSystemAdapter>([this] { return player->controller; });
        host.audioSystem = [this]() -> std::shared_ptr<Remote::RemoteAudioSystem> { return adapter; };
    }
    void TearDown() override
    {
        // The base goes first, while player still exists for a host that may yet call the adapter.
        LoggedInFixture::TearDown();
        player.reset();
    }
    // Event D as a subscriber at level 1 receives it for the devices now.
    std::string eventNow() const { return Remote::audioDevicesEventText(adapter->devices(), 1, {}, ""); }

    std::unique_ptr<EngineTesting::Player> player;
    std::shared_ptr<RemoteAudioSystemAdapter> adapter;
};

TEST_F(RemoteAudioDevicesTest, ADeviceThatVanishesAndComesBackIsToldToSubscribedClients)
{
    attachRemoteAudioSystem(*player->controller, control);
    // The client compares whole texts, so they are taken from the adapter rather than written out.
    const std::string withPreferred = eventNow();
    ASSERT_NE(withPreferred.find("test:0"), std::string::npos);
    // The texts of both states, read from a first round with nobody listening.
    player->hardware->vanish(player->deviceId);
    player->pump();
    const std::string withOther = eventNow();
    ASSERT_NE(withOther.find("test:B"), std::string::npos);
    player->hardware->reappear(player->deviceId);
    player->pump();
    // The client will wait for this same text after the second return, so the round trip has to
    // end in an identical one.
    ASSERT_EQ(eventNow(), withPreferred);

    // The first and third steps wait for the same text; the count of 2 marks the third as its
    // second appearance. The texts go through quoted so that quotes inside them do not end the
    // JSON strings.
    const std::string steps = "[{\"until\":" + quoted(withPreferred) + "},{\"until\":" + quoted(withOther) +
                              "},{\"until\":" + quoted(withPreferred) + ",\"count\":2}]";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    // runPeer holds its thread until the client process ends, and this thread has to keep pumping
    // the server meanwhile. The captures are by reference: script and steps are declared before
    // the future, whose destructor waits for the thread.
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents",
                        token, steps});
    });
    // The subscription waits for the connection, so the first event has someone to go to.
    pumpUntil([&] { return control->currentServer()->connectionCount() == 1; });
    // Has to be the level eventNow uses, or the texts the client waits for might not match.
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=1").status, 200);
    player->start();
    // start also returns when the player ends up stopped (state 0), so playing is checked apart.
    ASSERT_EQ(player->controller->playbackState(), 1);
    // The same change as in the first round, now in the middle of playback.
    player->hardware->vanish(player->deviceId);
    player->pump();
    player->hardware->reappear(player->deviceId);
    player->pump();
    // Polls with a zero wait, because a blocking get here would stop the pumping the client
    // depends on.
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
}

// A machine without a sound card: the local engine has nothing selected, and the renderer
// output knows one renderer. Clients list it and pick it by its identifiers.
class NoLocalDeviceTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The false leaves the local test hardware without a device; the track is there only to
        // fill the queue.
        player = std::make_unique<EngineTesting::Player>(
            std::vector<EngineTesting::ScriptedQueue::Item>{{EngineTesting::gen(1, 44100 * 30), 30.0}}, false);
        // Separate hardware keeps the renderer out of the local output's list. It is a member so
        // that a test can add a second renderer later.
        rendererHardware = std::make_shared<Audio::TestAudioHardware>();
        auto renderer = Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100}, true, "uuid:room");
        renderer.kind = 1;
        renderer.name = "Room";
        rendererHardware->addDevice(renderer);
        // The loader returns null: this output is listed and selected but has no track to play.
        auto output = std::make_shared<Audio::HalIoProcOutput>(
            player->controller, [](const auto&, auto, const auto&) { return nullptr; }, rendererHardware,
            [](const std::string&) { return std::nullopt; });
        // Fills the output's device list once; a renderer added to the hardware afterwards is
        // unknown until the next search.
        output->enumerateDevices();
        player->controller->upnpOutput = output;
        adapter = std::make_shared<RemoteAudioSystemAdapter>([this] { return player->controller; });
        host.audioSystem = [this]() -> std::shared_ptr<Remote::RemoteAudioSystem> { return adapter; };
    }
    void TearDown() override
    {
        LoggedInFixture::TearDown();
        player.reset();
    }

    std::unique_ptr<EngineTesting::Player> player;
    std::shared_ptr<Audio::TestAudioHardware> rendererHardware;
    std::shared_ptr<RemoteAudioSystemAdapter> adapter;
};

TEST_F(NoLocalDeviceTest, TheRendererIsListedAndPickedByItsIdentifiers)
{
    ASSERT_FALSE(player->controller->audioOutput->hasSelectedDevice());
    const auto devices = adapter->devices();
    EXPECT_TRUE(devices.selected.uid.empty());
    ASSERT_EQ(devices.known.size(), 1u);
    EXPECT_EQ(devices.known.front().uid, "uuid:room");

    // The list a client subscribed at the full level gets, then its pick.
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=2").status, 200);
    EXPECT_EQ(send("POST", "/settings/audio/device", "uid=uuid:room&modelId=uuid:room&name=Room&deviceType=upnp").status,
              200);
    // The reply can come before the switch, so the test waits for the output itself; the pump then
    // lets the rest of the selection finish.
    ASSERT_TRUE(player->waitFor([&] { return player->controller->audioOutput == player->controller->upnpOutput; }));
    player->pump();
    ASSERT_TRUE(player->controller->audioOutput->hasSelectedDevice());
    EXPECT_EQ(player->controller->audioOutput->selectedDevice().uid, "uuid:room");
    // The pick is stored too: upnp in the request becomes type 1, the kind the renderer was given.
    EXPECT_EQ(Util::UserDefaults::getInteger("PreferredAudioDeviceType"), 1);
    EXPECT_EQ(Util::UserDefaults::getString("PreferredAudioDeviceUID"), "uuid:room");
    EXPECT_EQ(Util::UserDefaults::getString("PreferredAudioDeviceName"), "Room");
    EXPECT_EQ(adapter->devices().selected.uid, "uuid:room");
}

// The rescan action searches the renderer output again, unless playback holds the device;
// the client hears 204 either way.
TEST_F(NoLocalDeviceTest, TheRescanActionSearchesTheRenderersUnlessPlaybackHoldsTheDevice)
{
    auto second = Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100}, true, "uuid:hall");
    second.kind = 1;
    rendererHardware->addDevice(second);
    const auto& renderers = player->controller->upnpOutput;
    // Playback is imitated by two settings, the started flag and this output being the current
    // one; no track runs.
    renderers->started = true;
    player->controller->audioOutput = renderers;
    EXPECT_EQ(send("POST", "/settings/action/audioRescanUpnp").status, 204);
    EXPECT_EQ(renderers->devicesCopy().size(), 1u);
    // Only the flag changes between the two requests, so the growth from 1 to 2 renderers hangs on
    // it.
    renderers->started = false;
    EXPECT_EQ(send("POST", "/settings/action/audioRescanUpnp").status, 204);
    EXPECT_EQ(renderers->devicesCopy().size(), 2u);
}

TEST_F(NoLocalDeviceTest, APickWhilePlaybackHoldsTheDeviceChangesNothing)
{
    // A marker value that an accepted pick would overwrite with uuid:room.
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "kept");
    player->controller->upnpOutput->started = true;
    player->controller->audioOutput = player->controller->upnpOutput;
    bool done = false;
    EXPECT_FALSE(player->controller->chooseOutputDevice({1, "uuid:room", "uuid:room", "Room"}, [&] { done = true; }));
    // Released before the pump, so a pick that had merely been put off could now run and set done.
    player->controller->upnpOutput->started = false;
    player->pump();
    EXPECT_FALSE(done);
    EXPECT_EQ(Util::UserDefaults::getString("PreferredAudioDeviceUID"), "kept");
}

}  // namespace

}  // namespace TestFile_controller_playback_RemoteAudioDevicesTest
