// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/RemoteAudioSystemAdapter.h"

#include "audio/output/AudioOutput.h"
#include "controller/playback/PlaybackController.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/settings/AudioDeviceRoutes.h"

#include <stdexcept>

namespace Corvelane::Controller {

namespace {

// Lets the remote-control side read and change the player's audio devices by translating between
// the engine's device descriptions and the remote ones. The adapter's operations fetch the
// playback controller anew through m_playback and meet its absence with an exception, a negative
// answer or no action. describe gives the remote form of one device; updateSelectedDevice edits
// the settings in that form and writes them back to the engine's list. Notices run both ways:
// audioSystemChanged calls the controller's callbacks, and attachRemoteAudioSystem has the
// controller tell the remote control.
Remote::RemoteAudioDevice describe(const Audio::AudioDeviceDescription& device)
{
    Remote::RemoteAudioDevice described;
    described.kind = device.kind;
    described.uid = device.uid;
    described.modelUid = device.modelUid;
    described.name = device.name;
    if (device.kind == 1) described.upnpAddress = device.networkAddress;
    // Each rate of the fixed list is tried in turn, so a rate the device supports outside that
    // list is not reported.
    for (const auto rate : Remote::kAudioDevicesEventRates)
        if (device.supportsSampleRate(rate, true, false)) described.pcmRates.push_back(rate);
    for (const auto multiple : Remote::kAudioDevicesEventDsdRates)
        if (device.supportsDsdRate(static_cast<std::uint32_t>(multiple))) described.dsdRates.push_back(multiple);
    described.detectedMqaKind = device.detectedMqaRole;
    described.ownDsdCapability = static_cast<int>(device.dsdCapability(false));
    described.effectiveDsdCapability = static_cast<int>(device.dsdCapability(true));
    // These fields are the ones updateSelectedDevice copies back. A setting added here but not
    // there would be shown, yet a change to it would be lost.
    auto& settings = described.settings;
    settings.mqaOverride = static_cast<int>(device.settings.mqaOverride);
    settings.nativeDsdCapability = static_cast<int>(device.settings.nativeDsdCapability);
    settings.maxPcmRate = static_cast<std::int32_t>(device.settings.upnp.maxPcmRate);
    settings.maxDsdRate = static_cast<std::int32_t>(device.settings.upnp.maxDsdRate);
    settings.maxPcmBitdepth = static_cast<std::int32_t>(device.settings.upnp.maxPcmBitdepth);
    settings.avoidRawPcm = device.settings.upnp.avoidRawPcm;
    settings.gaplessWorkaround = device.settings.upnp.gaplessWorkaround;
    settings.forceHires = device.settings.chromecast.forceHires;
    return described;
}

}  // namespace

RemoteAudioSystemAdapter::RemoteAudioSystemAdapter(PlaybackLookup playback) : m_playback(std::move(playback)) {}

Remote::RemoteAudioDevices RemoteAudioSystemAdapter::devices() const
{
    // The lookup itself may be empty, and calling an empty std::function throws, so it is tested
    // before each use.
    const auto playback = m_playback ? m_playback() : nullptr;
    // Throws instead of returning empty lists, so that the caller can tell an engine that has not
    // started from one without devices.
    if (!playback || !playback->audioOutput) throw std::runtime_error("Audio system not started");
    Remote::RemoteAudioDevices devices;
    // Without a selected device (no sound card, a renderer not chosen yet) the lists are what
    // the client picks from.
    if (playback->audioOutput->hasSelectedDevice()) devices.selected = describe(playback->audioOutput->selectedDevice());
    // The order here is the order of the known list: local devices, then UPnP, then Chromecast. An
    // output that does not exist is skipped.
    for (const auto& output : {playback->localOutput, playback->upnpOutput, playback->chromecastOutput}) {
        if (!output) continue;
        for (const auto& device : output->devicesCopy()) devices.known.push_back(describe(device));
    }
    return devices;
}

bool RemoteAudioSystemAdapter::settingsLocked() const
{
    // The device is held while it plays; its settings change only when it is free.
    const auto playback = m_playback ? m_playback() : nullptr;
    // Without a controller or an output nothing holds a device, so the settings count as unlocked.
    return playback && playback->audioOutput && playback->audioOutput->isRunning();
}

void RemoteAudioSystemAdapter::selectAudioDevice(std::function<void()> done)
{
    const auto playback = m_playback ? m_playback() : nullptr;
    if (!playback) {
        // The callback still runs without a controller, and on the main queue as in the normal
        // case, so a caller waiting for it is not left hanging.
        Dispatch::runOnMain(std::move(done));
        return;
    }
    // The engine kind and the device the preferences now name; `done` comes on the main queue.
    playback->selectAudioDevice(true, std::move(done));
}

bool RemoteAudioSystemAdapter::chooseDevice(int kind, const std::string& uid, const std::string& modelUid,
                                            const std::string& name, std::function<void()> done)
{
    const auto playback = m_playback ? m_playback() : nullptr;
    // On this path `done` is dropped without being called; the false result is the only sign.
    if (!playback) return false;
    return playback->chooseOutputDevice({kind, uid, modelUid, name}, std::move(done));
}

void RemoteAudioSystemAdapter::rescanRenderers()
{
    const auto playback = m_playback ? m_playback() : nullptr;
    // A search changes the device lists the engine reads while it plays.
    if (!playback || !playback->upnpOutput || settingsLocked()) return;
    // Reached only while the engine is not running, and only the UPnP list is searched again.
    playback->upnpOutput->refreshDeviceList();
}

void RemoteAudioSystemAdapter::startUpnp()
{
    // Without a controller this does nothing and raises no error, unlike updateSelectedDevice.
    if (const auto playback = m_playback ? m_playback() : nullptr) playback->startNetworkDiscovery(nullptr);
}

void RemoteAudioSystemAdapter::updateSelectedDevice(const std::function<void(Remote::RemoteDeviceSettings&)>& change)
{
    const auto playback = m_playback ? m_playback() : nullptr;
    if (!playback || !playback->audioOutput) throw std::runtime_error("Audio system not started");
    const auto& output = playback->audioOutput;
    const auto selected = output->selectedDevice();
    // The edit is made on a copy: the engine sees nothing until setDevices, and if `change`
    // throws, its list is as it was.
    auto list = output->devicesCopy();
    for (std::size_t index = 0; index < list.size(); ++index) {
        auto& device = list[index];
        // Devices are matched by uid alone, and the first match is the one edited.
        if (device.uid != selected.uid) continue;
        // Starts from the current values, so `change` need only touch the fields it wants to
        // alter.
        Remote::RemoteDeviceSettings settings = describe(device).settings;
        change(settings);
        device.settings.mqaOverride = static_cast<Audio::MqaOverride>(settings.mqaOverride);
        device.settings.nativeDsdCapability = static_cast<Audio::NativeDsdCapability>(settings.nativeDsdCapability);
        device.settings.upnp.maxPcmRate = static_cast<std::uint32_t>(settings.maxPcmRate);
        device.settings.upnp.maxDsdRate = static_cast<std::uint32_t>(settings.maxDsdRate);
        device.settings.upnp.maxPcmBitdepth = static_cast<std::uint32_t>(settings.maxPcmBitdepth);
        device.settings.upnp.avoidRawPcm = settings.avoidRawPcm;
        device.settings.upnp.gaplessWorkaround = settings.gaplessWorkaround;
        device.settings.chromecast.forceHires = settings.forceHires;
        // Hands over the whole list with the index of the edited entry. `device` refers into the
        // moved list, so nothing may use it after this.
        output->setDevices(std::move(list), static_cast<int>(index));
        return;
    }
    // Reached when no entry of the output's list has the selected uid, an empty list included.
    throw std::runtime_error("No selected audio device");
}

void RemoteAudioSystemAdapter::audioSystemChanged()
{
    if (const auto playback = m_playback ? m_playback() : nullptr) {
        // Both callbacks run, because the notice does not say whether the devices or the volume
        // changed.
        playback->deviceListChangedCallback();
        playback->volumeChangedCallback();
    }
}

void attachRemoteAudioSystem(PlaybackController& playback, std::weak_ptr<Remote::NetworkRemoteControl> remote)
{
    // Replaces any handler set before. It holds the remote control weakly, so the controller does
    // not keep it alive, and a notice after its end does nothing.
    playback.audioSystemChangedHandler = [remote = std::move(remote)] {
        if (const auto control = remote.lock()) Remote::notifyAudioSystemChanged(*control);
    };
}

}  // namespace Corvelane::Controller
