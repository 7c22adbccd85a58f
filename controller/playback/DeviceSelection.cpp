// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the output engine and device: which local engine runs (the usual one or
// Direct Mode), which output is current, the opening of the preferred device on it, the
// alert when it cannot be opened, and the choice made again when the device list changes.

#include "controller/playback/DeviceSelection.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/DirectModeOutput.h"
#include "controller/app/AppController.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/Prefs.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Controller {

namespace {

constexpr int kSoftwareVolume = 4;
// The alert text is kept within this many bytes, its end included.
constexpr std::size_t kDeviceErrorBytes = 512;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The kernel PCM behind one of our device UIDs: "alsa:<card>:<device>" for a card's
// device, "alsa:<pcm>" for a named PCM.
std::string pcmNameOf(const std::string& uid)
{
    if (uid.rfind("alsa:", 0) != 0)
        return {};
    const std::string rest = uid.substr(5);
    const auto colon = rest.rfind(':');
    if (colon != std::string::npos && colon + 1 < rest.size() &&
        std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(colon) + 1, rest.end(),
                    [](unsigned char c) { return std::isdigit(c); }))
        return "hw:CARD=" + rest.substr(0, colon) + ",DEV=" + rest.substr(colon + 1);
    return rest;
}

}  // namespace

int preferredDeviceType()
{
    return Settings::Prefs::preferredAudioDeviceType();
}

bool isCaptureSourceDevice(const Audio::AudioDeviceDescription& device)
{
    if (device.transportType == Audio::kTransportAirPlay || device.transportType == Audio::kTransportBluetooth)
        return false;
    const std::string uid = lowerCase(device.uid);
    return uid.find("a2dp") == std::string::npos && uid.find("bluez") == std::string::npos &&
           uid.find("bluealsa") == std::string::npos;
}

std::string deviceErrorText(const std::string& format, const std::string& message)
{
    // The message is a value, never the format: whatever it holds is shown as it is.
    return Util::utf8Prefix(Util::fillPlaceholders(format, {message}), kDeviceErrorBytes - 1);
}

namespace {

// The alert for a device that could not be opened, kept for the diagnostics. Only with a
// message from the engine and while the application lives.
void showDeviceError(PlaybackController& controller, const std::string& message)
{
    auto app = controller.appController.lock();
    if (message.empty() || !app)
        return;
    const std::string text = deviceErrorText(Util::localizedString("AudioDeviceErrorSelectingText"), message);
    controller.lastDeviceError = text;
    app->showPopup(Util::localizedString("AudioDeviceErrorTitle"), text, {Util::localizedString("CancelButton")},
                   [](int) {});
}

}  // namespace

// --- the controller's operations ----------------------------------------------------------

void PlaybackController::selectAudioDevice(bool checkEngine, std::function<void()> done)
{
    if (!done)
        done = [] {};
    if (!checkEngine) {
        selectPreferredDevice(std::move(done));
        return;
    }
    bool wantDirect = false;
    if (Data::useLocalAudioEngine() && directModeFactory && audioOutput && audioOutput->hasSelectedDevice()) {
        const auto device = audioOutput->selectedDevice();
        wantDirect = isCaptureSourceDevice(device) &&
                     (directModeProbe ? directModeProbe(device) : Audio::DirectModeOutput::probeDevice(pcmNameOf(device.uid)));
    }
    // The software volume carried to a new engine, as the fraction of the maximum level it
    // is, so that the level heard stays; -1 when there was no engine.
    const auto relativeSoftware = [](const Audio::AudioOutput& output) {
        double level = Util::UserDefaults::getDouble("CVLVolumeMaxLevel");
        if (!(level > 0 && level <= 100))
            level = 100;
        return std::min(output.volumeScalar(kSoftwareVolume) * 100.0 / level, 1.0);
    };
    double carried = -1;
    std::shared_ptr<Audio::AudioOutput> fresh;
    if (wantDirect) {
        if (audioOutput->isDirectMode()) {
            selectPreferredDevice(std::move(done));
            return;
        }
        if (localOutput)
            carried = relativeSoftware(*localOutput);
        fresh = directModeFactory(m_weak());
    } else {
        if (audioOutput && !audioOutput->isDirectMode()) {
            selectPreferredDevice(std::move(done));
            return;
        }
        if (audioOutput)
            carried = relativeSoftware(*audioOutput);
        if (localOutput)
            localOutput->stopAndUnload(false);
        fresh = m_outputFactory ? m_outputFactory(m_weak()) : nullptr;
    }
    if (!fresh) {
        selectPreferredDevice(std::move(done));
        return;
    }
    // A renderer that is current stays current; the old local engine goes with its pointer.
    const bool localWasCurrent = audioOutput == localOutput;
    localOutput = fresh;
    if (localWasCurrent)
        audioOutput = fresh;
    fresh->enumerateDevices();
    std::weak_ptr<PlaybackController> weak = m_weak();
    selectPreferredDevice([weak, carried, done = std::move(done)] {
        if (auto self = weak.lock(); self && carried >= 0 && self->localOutput)
            self->localOutput->setVolumeScalar(kSoftwareVolume, carried);
        done();
    });
}

void PlaybackController::selectPreferredDevice(std::function<void()> done)
{
    if (!done)
        done = [] {};
    const int type = preferredDeviceType();
    const std::shared_ptr<Audio::AudioOutput> renderer = type == 1 ? upnpOutput : type == 2 ? chromecastOutput : nullptr;
    if (!renderer) {
        openLocalDevice(std::move(done));
        return;
    }
    audioOutput = renderer;
    std::weak_ptr<PlaybackController> weak = m_weak();
    std::weak_ptr<Audio::AudioOutput> weakRenderer = renderer;
    renderer->openDevice(Util::UserDefaults::getString("PreferredAudioDeviceUID"),
                         Util::UserDefaults::getString("PreferredAudioDeviceModelUID"),
                         [weak, weakRenderer, done](bool success, const std::string& message) {
                             Dispatch::runOnMain([weak, weakRenderer, done, success, message] {
                                 if (auto self = weak.lock())
                                     self->onRendererDeviceOpened(weakRenderer.lock(), success, message, done);
                                 else
                                     done();
                             });
                         });
}

bool PlaybackController::chooseOutputDevice(const OutputDeviceChoice& choice, std::function<void()> done)
{
    // The engine's threads read the device in use while it plays.
    if (audioOutput && audioOutput->isRunning())
        return false;
    Settings::Prefs::setPreferredAudioDeviceType(choice.kind);
    Util::UserDefaults::setString("PreferredAudioDeviceUID", choice.uid);
    Util::UserDefaults::setString("PreferredAudioDeviceModelUID", choice.modelUid);
    Util::UserDefaults::setString("PreferredAudioDeviceName", choice.name);
    selectAudioDevice(true, std::move(done));
    return true;
}

void PlaybackController::openLocalDevice(std::function<void()> done)
{
    if (!done)
        done = [] {};
    // Without a local engine nothing opens, but whoever waits on the attempt still hears
    // that it is over: a start waiting here would otherwise stay pending for good.
    if (!localOutput) {
        done();
        return;
    }
    if (audioOutput && audioOutput != localOutput)
        audioOutput->removeListeners();
    audioOutput = localOutput;
    std::weak_ptr<PlaybackController> weak = m_weak();
    localOutput->openDevice(Util::UserDefaults::getString("PreferredAudioDeviceUID"),
                            Util::UserDefaults::getString("PreferredAudioDeviceModelUID"),
                            [weak, done](bool success, const std::string& message) {
                                Dispatch::runOnMain([weak, done, success, message] {
                                    if (auto self = weak.lock())
                                        self->onLocalDeviceOpened(success, message, done);
                                    else
                                        done();
                                });
                            });
}

void PlaybackController::onLocalDeviceOpened(bool success, const std::string& message, std::function<void()> done)
{
    if (!done)
        done = [] {};
    if (!audioOutput) {
        done();
        return;
    }
    m_recordIdleFormat(success);
    if (!success && playQueue && !audioOutput->isRunning())
        playQueue->setPlayerPolling(false);
    audioSystemChangedHandler();
    if (!success)
        showDeviceError(*this, message);
    done();
    if (success)
        m_refreshPreferredDevice();
}

void PlaybackController::onRendererDeviceOpened(const std::shared_ptr<Audio::AudioOutput>& renderer, bool success,
                                                const std::string& message, std::function<void()> done)
{
    if (!done)
        done = [] {};
    const bool stillKnown = renderer && (renderer == upnpOutput || renderer == chromecastOutput);
    if (success && stillKnown) {
        if (audioOutput && audioOutput != renderer)
            audioOutput->removeListeners();
        audioOutput = renderer;
        // The renderer takes the settings the user gave it before, as a local device does.
        renderer->updateSelectedDevice([this](Audio::AudioDeviceDescription& device) { onDeviceSettingsChanged(device); });
        m_recordIdleFormat(true);
        audioSystemChangedHandler();
        done();
        m_refreshPreferredDevice();
        return;
    }
    showDeviceError(*this, message);
    // The local device takes over; `done` runs after its attempt.
    openLocalDevice(std::move(done));
}

void PlaybackController::m_refreshPreferredDevice()
{
    // The audio settings read the preferred device again and look up its certified models,
    // which they offer through offerCertifiedModels.
    if (const auto app = appController.lock(); app && app->audioSettings)
        app->audioSettings->selectPreferredDevice();
}

bool PlaybackController::m_preferredDeviceInUse() const
{
    const int type = preferredDeviceType();
    const std::shared_ptr<Audio::AudioOutput> wanted = type == 1 ? upnpOutput : type == 2 ? chromecastOutput : localOutput;
    return audioOutput && audioOutput == wanted && audioOutput->hasSelectedDevice() &&
           audioOutput->selectedDevice().uid == Util::UserDefaults::getString("PreferredAudioDeviceUID");
}

void PlaybackController::m_recordIdleFormat(bool opened)
{
    // While a track plays the engine has set the format it plays in.
    if (!audioOutput || audioOutput->isRunning())
        return;
    if (!opened || !audioOutput->hasSelectedDevice()) {
        setPlayingFormat(0, 0, 0, false, 3, 2);
        return;
    }
    const auto device = audioOutput->selectedDevice();
    const std::uint32_t rate = device.maxSupportedSampleRate();
    const std::uint32_t bits = device.streams.empty() ? 16 : device.streams.front().maxValidBits();
    setPlayingFormat(rate, rate, bits, false, device.channelBitmap, device.usableChannelCount());
}

void PlaybackController::rereadLocalDevices()
{
    if (!localOutput)
        return;
    const auto uids = [this] {
        std::vector<std::string> list;
        for (const auto& device : localOutput->devicesCopy())
            list.push_back(device.uid);
        return list;
    };
    const auto before = uids();
    localOutput->enumerateDevices();
    if (uids() != before)
        reselectDevice(false);
}

void PlaybackController::reselectDevice(bool refreshLocalDevices)
{
    if (!localOutput)
        return;
    if (refreshLocalDevices)
        localOutput->enumerateDevices();
    if (!audioOutput || (!audioOutput->isRunning() && !m_startPending)) {
        std::weak_ptr<PlaybackController> weak = m_weak();
        selectPreferredDevice([weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            self->deviceListChangedCallback();
            // The first list of a start that stood before it came.
            if (self->m_awaitingDeviceList && !(self->localOutput && self->localOutput->deviceListPending()))
                self->m_audioSystemStarted();
        });
        return;
    }
    // Playback goes on on the device it has; the choice is made again once it stops.
    deviceReselectPending = true;
    deviceListChangedCallback();
    audioSystemChangedHandler();
}

}  // namespace Corvelane::Controller
