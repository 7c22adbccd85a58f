// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio settings' test devices, an output engine with one selected device the test
// changes at will (a started flag, the calls the settings make counted), and the running
// server over such settings.

#include "audio/output/AudioDeviceDescription.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "tests/remote/routes/LoggedInFixture.h"

#include <optional>
#include <stdexcept>

namespace Corvelane::Testing::AudioSettingsFakes {

// A stereo USB converter taking 44.1 to 384 kHz, DSD64 and DSD128 over DoP.
inline Audio::AudioDeviceDescription stereoUsbDac()
{
    Audio::AudioDeviceDescription device;
    device.kind = 0;
    device.uid = "local/usb/vid=20b1,pid=3008";
    device.modelUid = "Stereo DAC:20B1:3008";
    device.manufacturer = "Maker";
    device.name = "Stereo DAC";
    device.sampleRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
    device.settings.nativeDsdCapability = Audio::NativeDsdCapability::doP_1_0;
    return device;
}

// Six channels with a low-frequency one, PCM up to 192 kHz, no DSD.
inline Audio::AudioDeviceDescription sixChannelDevice()
{
    Audio::AudioDeviceDescription device;
    device.kind = 0;
    device.uid = "local/pci/card=1";
    device.name = "Surround";
    device.sampleRates = {44100, 48000, 96000, 192000};
    device.channelCount = 6;
    device.channelBitmap = 0x3f;
    return device;
}

// A network renderer taking PCM up to 192 kHz.
inline Audio::AudioDeviceDescription upnpRenderer()
{
    Audio::AudioDeviceDescription device;
    device.kind = 1;
    device.uid = "upnp/uuid:r1";
    device.name = "Streamer";
    device.sampleRates = {44100, 48000, 88200, 96000, 176400, 192000};
    return device;
}

class FakeEngine final : public Settings::AudioSettingsEngine {
public:
    std::optional<Audio::AudioDeviceDescription> device = stereoUsbDac();
    bool started = false;
    int reselections = 0;
    double step = 0;
    // The engine's own failure before the audio system starts.
    bool throwing = false;
    // The sound system has not answered the listing of the devices yet.
    bool stillLooked = false;

    bool devicesStillLooked() const override { return stillLooked; }
    std::optional<Audio::AudioDeviceDescription> selectedDevice() const override
    {
        if (throwing) throw std::runtime_error("No selected audio device");
        return device;
    }
    bool deviceStarted() const override { return started; }
    bool changeSelectedDevice(const std::function<void(Audio::AudioDeviceSettings&)>& change) override
    {
        if (!device) return false;
        change(device->settings);
        return true;
    }
    void selectPreferredDevice(std::function<void()> done) override
    {
        ++reselections;
        Dispatch::runOnMain(std::move(done));
    }
    bool volumeControlAvailable() const override { return true; }
    std::uint32_t volumeControlType(int kind) const override { return kind == 2 ? 1 : kind == 1 ? deviceVolume : 0; }
    // The device's own volume control kind; 0: none.
    std::uint32_t deviceVolume = 0;
    void setVolumeControlEnabled(bool, bool) override {}
    void setVolumeStep(double decibels) override { step = decibels; }
    void refreshVolumeDisplay() override { ++volumeRedraws; }
    int volumeRedraws = 0;
    void restoreSystemTuning() override { ++tuningRestores; }
    int tuningRestores = 0;
    // Reports at once what a player reports before anything plays.
    void installStatusCallbacks(Controller::AudioStatusCallbacks callbacks) override
    {
        ++installs;
        status = std::move(callbacks);
        if (status.signalPath)
            status.signalPath(Controller::signalPathTexts(Controller::SignalPath{}, Controller::signalPathSettings(0)),
                              false, 0.0);
        if (status.deviceInput) {
            const auto texts = Controller::deviceInputTexts(44100, 44100, 16, 0, 0);
            status.deviceInput(texts.signal, texts.input);
        }
    }
    Controller::AudioStatusCallbacks status;
    int installs = 0;
};

// The running server with one client logged in, over audio settings with a fake engine: the
// settings routes and the audio pages answer from them, and their reloads reach the clients.
class AudioSettingsServer : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.settingsPresenter = [this](Remote::SettingsPresenterKind kind) -> std::shared_ptr<Remote::SettingsPresenter> {
            return kind == Remote::SettingsPresenterKind::Audio ? presenter : nullptr;
        };
        host.audioSettingsPages = [this]() -> std::shared_ptr<Remote::RemoteAudioSettingsPages> { return presenter; };
    }
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        Util::registerUserDefaults();
        Settings::AudioSettingsPresenter::Links links;
        links.engine = engine;
        links.remoteControl = [this]() -> std::shared_ptr<Remote::RemoteControl> { return control; };
        presenter = Settings::AudioSettingsPresenter::create(std::move(links));
        Dispatch::MainQueue::instance().runPending();
    }
    void TearDown() override
    {
        presenter.reset();
        LoggedInFixture::TearDown();
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<Settings::AudioSettingsPresenter> presenter;
};

}  // namespace Corvelane::Testing::AudioSettingsFakes
