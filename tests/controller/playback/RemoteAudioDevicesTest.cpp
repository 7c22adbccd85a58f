// Remote clients learn of the device changes the player makes by itself: a
// python3-websockets client subscribed to the audio devices sees event D when the device in
// use vanishes and when the preferred one comes back.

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

class RemoteAudioDevicesTest : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        Util::UserDefaults::setString("PreferredAudioDeviceUID", "test:0");
        player = std::make_unique<EngineTesting::Player>(std::vector<EngineTesting::ScriptedQueue::Item>{
            {EngineTesting::gen(1, 44100 * 30), 30.0}});
        player->hardware->addDevice(Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100}, true, "test:B"));
        player->controller->reselectDevice(true);
        player->pump();
        adapter = std::make_shared<RemoteAudioSystemAdapter>([this] { return player->controller; });
        host.audioSystem = [this]() -> std::shared_ptr<Remote::RemoteAudioSystem> { return adapter; };
    }
    void TearDown() override
    {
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
    const std::string withPreferred = eventNow();
    ASSERT_NE(withPreferred.find("test:0"), std::string::npos);
    // The texts of both states, read from a first round with nobody listening.
    player->hardware->vanish(player->deviceId);
    player->pump();
    const std::string withOther = eventNow();
    ASSERT_NE(withOther.find("test:B"), std::string::npos);
    player->hardware->reappear(player->deviceId);
    player->pump();
    ASSERT_EQ(eventNow(), withPreferred);

    const std::string steps = "[{\"until\":" + quoted(withPreferred) + "},{\"until\":" + quoted(withOther) +
                              "},{\"until\":" + quoted(withPreferred) + ",\"count\":2}]";
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents",
                        token, steps});
    });
    pumpUntil([&] { return control->currentServer()->connectionCount() == 1; });
    EXPECT_EQ(send("POST", "/settings/audio/subscribe", "level=1").status, 200);
    player->start();
    ASSERT_EQ(player->controller->playbackState(), 1);
    player->hardware->vanish(player->deviceId);
    player->pump();
    player->hardware->reappear(player->deviceId);
    player->pump();
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("DONE"), std::string::npos) << result.output;
}

}  // namespace

}  // namespace TestFile_controller_playback_RemoteAudioDevicesTest
