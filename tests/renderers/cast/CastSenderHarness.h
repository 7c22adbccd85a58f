// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Cast output against the stub receiver: the controller as far as the sender's tests need
// it, and a sender opened, launched and playing on the stub.

#include "audio/output/OutputClient.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/cast/ChromecastSender.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/support/CastStubReceiver.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Renderers::Testing {

inline bool senderUntil(const std::function<bool()>& done)
{
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
}

class SenderClient final : public Audio::OutputClient {
public:
    void stop(int reason) override { stops.push_back(reason); }
    void reloadCurrentTrack() override { ++reloads; }
    void setTransportEnabled(int mask) override { masks.push_back(mask); }
    void onPlaybackStarted(bool started) override { startedReports.push_back(started); }
    void notifyVolumeChanged(int playState) override { playStates.push_back(playState); }
    void showFatalPlaybackError(const std::string& reason) override { fatal.push_back(reason); }
    void rendererLost(const std::string& name) override { lost.push_back(name); }
    void rendererTaken(const std::string& name) override { taken.push_back(name); }
    void rendererNotice(const std::string& text) override { infos.push_back(text); }
    void onSlotFinished(int slot) override { finished.push_back(slot); }
    // The stored settings of a model: here only the forced hi-res flag.
    void onDeviceSettingsChanged(Audio::AudioDeviceDescription& device) override
    {
        device.settings.chromecast.forceHires = storedForceHires;
        ++settingsApplied;
    }
    void syncOnlineDeviceSettings(const Audio::AudioDeviceDescription& device, std::function<void()> done) override
    {
        synced.push_back(device.uid);
        if (done) done();
    }
    bool storedForceHires = false;
    int settingsApplied = 0;
    std::vector<std::string> synced;
    std::vector<int> stops;
    std::vector<int> masks;
    std::vector<bool> startedReports;
    std::vector<int> playStates;
    std::vector<std::string> fatal;
    std::vector<std::string> lost;
    std::vector<std::string> taken;
    std::vector<std::string> infos;
    std::vector<int> finished;
    int reloads = 0;
};

struct SenderCertificates {
    Corvelane::Testing::TempDir dir;
    Corvelane::Testing::LoopbackTls tls = Corvelane::Testing::makeLoopbackCertificate(dir.path().string(), "receiver");
};

// A sender that knows the stub receiver only, has opened it, launched the media receiver
// application on it and made 4 s in slot 0 the track to play; null when a step failed.
inline std::shared_ptr<ChromecastSender> launchedSender(const std::shared_ptr<SenderClient>& owner, int receiverPort, int infoPort)
{
    auto pins = std::make_shared<Chromecast::ReceiverPins>();
    auto sender = std::make_shared<ChromecastSender>(owner, Audio::SlotLoaderFactory{}, pins);
    sender->baseUrl = "http://127.0.0.1:49152/corvelane";
    sender->receiverHttpsPort = infoPort;
    sender->scanner = Chromecast::Networking::DeviceScanner::create(pins);
    Chromecast::Networking::DiscoveredDevice receiver;
    receiver.id = "stub-id";
    receiver.friendlyName = "Stub";
    receiver.model = "Stub Audio";
    receiver.address = "127.0.0.1";
    receiver.port = receiverPort;
    sender->scanner->addOrUpdateDevice(receiver);
    sender->onDevicesChanged();
    std::atomic<int> opened{-1};
    sender->openDevice("stub-id", "", [&](bool ok, const std::string&) { opened = ok; });
    if (!senderUntil([&] { return opened != -1; }) || opened != 1) return nullptr;
    std::atomic<int> acquired{-1};
    sender->acquireDevice([&](int code) { acquired = code; });
    if (!senderUntil([&] { return acquired != -1; }) || acquired != 0) return nullptr;
    Renderers::Testing::SlotSpec slotFill;
    slotFill.frames = 44100 * 4;
    Renderers::Testing::fillSlot(*sender, 0, slotFill);
    bool played = false;
    sender->playSlot(0, [&](bool ok) { played = ok; });
    return played ? sender : nullptr;
}

// A receiver stub, its information server, and a sender playing slot 0 on it: the LOAD
// answered and the receiver saying PLAYING. `sender` is null when a step failed.
struct PlayingSender {
    SenderCertificates certs;
    Corvelane::Testing::CastStubReceiver stub{certs.tls};
    Corvelane::Testing::LoopbackHttpServer info{
        [](const Corvelane::Testing::LoopbackRequest&) { return Corvelane::Testing::LoopbackReply::make(404, "no"); },
        certs.tls};
    std::shared_ptr<SenderClient> owner = std::make_shared<SenderClient>();
    std::shared_ptr<ChromecastSender> sender;

    PlayingSender()
    {
        sender = launchedSender(owner, stub.port(), info.port());
        if (!sender) return;
        sender->firstRequestWaitMs = 60000;
        if (sender->startPlayback() != 0 ||
            !senderUntil([&] { return sender->mediaSessionId == 7 && sender->playerState.load() == 1; }))
            sender.reset();
    }
};

}  // namespace Corvelane::Renderers::Testing
