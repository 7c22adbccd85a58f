// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings presenter's life, what it reads from the audio system, the changes it
// announces to the page and the remote, and the steps every setter shares.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/output/AudioDeviceDescription.h"
#include "controller/playback/PlayingTexts.h"
#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "presenters/settings/AudioSettingsTexts.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

bool audioSettingsFlag(const char* key)
{
    return UserDefaults::getInteger(key) != 0;
}

}  // namespace

std::shared_ptr<AudioSettingsPresenter> AudioSettingsPresenter::create(Links links)
{
    std::shared_ptr<AudioSettingsPresenter> presenter(new AudioSettingsPresenter(std::move(links)));
    // Until the player reports, the steps read as it shows an empty path.
    const auto idle = Controller::signalPathTexts(Controller::SignalPath{}, Controller::signalPathSettings(0));
    presenter->loadingFormat = idle.loading;
    presenter->processingFormat = idle.processing;
    presenter->upsamplingFormat = idle.upsampling;
    presenter->levellingFormat = idle.volumeLevelling;
    presenter->swVolumeFormat = idle.volumeControl;
    presenter->refreshFromAudioSystem();
    return presenter;
}

AudioSettingsPresenter::AudioSettingsPresenter(Links links)
    : m_links(std::move(links)), m_loadMonitor(AudioLoadMonitor::create(m_links.loadMonitor))
{
}

std::uint64_t AudioSettingsPresenter::physicalMemoryMebibytes() const
{
    return m_links.physicalMemory ? m_links.physicalMemory() : Util::physicalMemorySize();
}

void AudioSettingsPresenter::refreshFromAudioSystem()
{
    noScreenSleep = audioSettingsFlag("NoScreenSleep");
    directMode = audioSettingsFlag("DirectMode");
    dsdToPcmBoostGain = static_cast<int>(UserDefaults::getInteger("DSD2PCMBoostGain"));
    mqaAutodetect = audioSettingsFlag("MqaAutodetectDevices");
    audioEngine = static_cast<int>(UserDefaults::getInteger("AudioEngine"));
    // The preference holds one slot's half of the whole.
    maxAudioBufferSize = std::max<std::uint64_t>(256, 2 * Prefs::maxAudioBufferSize());
    // A limit stored on a larger machine, or by hand, is brought back within this one.
    if (const auto largest = audioBufferSliderMaximum(physicalMemoryMebibytes()); maxAudioBufferSize > largest) {
        UserDefaults::setInteger("MaxAudioBufferSize", static_cast<std::int64_t>(largest / 2));
        maxAudioBufferSize = largest;
    }
    perTrackPolarityInversion = audioSettingsFlag("InvertPolarityByTrackComment");
    effectsEnabled = audioSettingsFlag("AUUseAudioUnits");
    effectsRealtime = audioSettingsFlag("AURealtimeAudioUnits");
    effectsAuV3 = audioSettingsFlag("AUUseV3Api");
    dsdSafeVolumeReduction = static_cast<int>(UserDefaults::getInteger("DSDUpsamplingSafeVolumeReduction"));
    volumeLevelling = static_cast<int>(UserDefaults::getInteger("CVLReplayGainNormalization"));
    volumeMaxLevel = UserDefaults::getDouble("CVLVolumeMaxLevel");
    volumeControlAvailable = m_links.engine && m_links.engine->volumeControlAvailable();
    softwareVolume = volumeControlAvailable && UserDefaults::getInteger("VolumeControlType") > 1;

    std::optional<Audio::AudioDeviceDescription> device;
    try {
        device = m_links.engine ? m_links.engine->selectedDevice() : std::nullopt;
    } catch (const std::exception&) {
        // The engine not started yet: shown as no device.
    }
    if (!device) {
        // The device members keep what the last device gave: the page goes on showing its
        // choices until a device is selected again.
        dacName = Util::localizedString(m_links.engine && m_links.engine->devicesStillLooked()
                                            ? "SettingsAudioDacLookingForDevices"
                                            : "SettingsAudioDacNoDevice");
        m_installStatusCallbacks();
        m_announceRefresh();
        return;
    }
    m_fillDeviceMembers(*device);
    m_installStatusCallbacks();
    m_announceRefresh();
}

void AudioSettingsPresenter::m_announceRefresh()
{
    refreshStatusTexts(0);
    announceChange(true, "");
    // Every page a client may show can have changed: the whole page, then each step.
    m_sendReload("audio");
    for (const char* step : {"loading", "processing", "upsampling", "volumeLevelling", "swVolume", "dacVolume", "dacInput"})
        m_sendReload(std::string("audio/") + step);
    notifyChanged(0);
    notifyDacChanged(0);
}

std::uint32_t AudioSettingsPresenter::customUpsamplingTargetIndex(std::uint32_t sourceRate) const
{
    for (const auto& [source, target] : customUpsamplingTargets) {
        if (source != sourceRate) continue;
        const auto found = std::find(upsamplingTargetRates.begin(), upsamplingTargetRates.end(), target);
        return found == upsamplingTargetRates.end() ? 0
                                                    : static_cast<std::uint32_t>(found - upsamplingTargetRates.begin());
    }
    return 0;
}

// ---- Announcements ----

void AudioSettingsPresenter::m_installStatusCallbacks()
{
    if (!m_links.engine) return;
    // Installing makes the player report at once: the presenter must be owned by then.
    std::weak_ptr<AudioSettingsPresenter> weak = weak_from_this();
    if (weak.expired()) return;
    Controller::AudioStatusCallbacks callbacks;
    callbacks.signalPath = [weak](const Controller::SignalPathTexts& path, bool perTrackPolarity, double replayGain) {
        if (const auto self = weak.lock()) self->setSignalPath(path, perTrackPolarity, replayGain);
    };
    callbacks.deviceInput = [weak](const std::string& signal, const std::string& input) {
        if (const auto self = weak.lock()) self->setDeviceInput(signal, input);
    };
    callbacks.levellingChanged = [weak] {
        if (const auto self = weak.lock()) self->onLevellingChanged();
    };
    callbacks.volumeStatus = [weak](double deviceDb, double softwareDb, bool softwareActive, double stepDb) {
        if (const auto self = weak.lock()) self->setVolumeStatus(deviceDb, softwareDb, softwareActive, stepDb);
    };
    callbacks.agentState = [weak](std::uint32_t state) {
        if (const auto self = weak.lock()) self->setHostTunerState(state);
    };
    m_links.engine->installStatusCallbacks(std::move(callbacks));
}

void AudioSettingsPresenter::onLevellingChanged()
{
    volumeLevelling = static_cast<int>(UserDefaults::getInteger("CVLReplayGainNormalization"));
    refreshStatusTexts(0);
    notifyChanged(0);
    notifyVolumeStatusChanged();
}

void AudioSettingsPresenter::setVolumeStatus(double deviceDb, double softwareDb, bool softwareActive, double stepDb)
{
    dacVolumeDb = deviceDb;
    swVolumeDb = softwareDb;
    softwareVolume = softwareActive;
    volumeStepDb = stepDb;
    volumeMaxLevel = UserDefaults::getDouble("CVLVolumeMaxLevel");
    refreshStatusTexts(1);
    notifyChanged(1);
    notifyDacChanged(1);
    notifyVolumeStatusChanged();
}

void AudioSettingsPresenter::setLockedWhilePlaying(bool locked)
{
    if (locked == settingsLocked) return;
    settingsLocked = locked;
    // The page's lock row, gears and device button say whether the device is held: they are
    // filled again as it is taken or given back, not at the next change of some setting.
    onViewReload("");
}

void AudioSettingsPresenter::setHostTunerState(std::uint32_t state)
{
    hostTunerState = state;
    refreshStatusTexts(0);
    notifyChanged(0);
}

void AudioSettingsPresenter::restoreSystemTuning()
{
    if (m_links.engine)
        m_links.engine->restoreSystemTuning();
}

void AudioSettingsPresenter::notifyVolumeStatusChanged()
{
    onViewReload("");
    m_sendReload("audio");
}

void AudioSettingsPresenter::m_sendReload(const std::string& page) const
{
    const auto remote = m_links.remoteControl ? m_links.remoteControl() : nullptr;
    if (remote) remote->sendSettingsReload(page);
}

void AudioSettingsPresenter::notifyChanged(int part)
{
    onSignalPathReload(part);
    m_sendReload("audio");
}

void AudioSettingsPresenter::announceChange(bool fromRemote, const std::string& subPage)
{
    if (fromRemote)
        onViewReload(subPage);
    else
        m_sendReload(subPage.empty() ? "audio" : "audio/" + subPage);
}

void AudioSettingsPresenter::notifyDacChanged(int value)
{
    onDacSectionReload(value);
    m_sendReload("audio");
}

// ---- The common steps ----

void AudioSettingsPresenter::m_storeFlag(const char* key, bool on) const
{
    UserDefaults::setInteger(key, on ? 1 : 0);
}

bool AudioSettingsPresenter::m_deviceAllowed() const
{
    // The engine's threads read the record while the device plays.
    return !settingsLocked && !(m_links.engine && m_links.engine->deviceStarted());
}

void AudioSettingsPresenter::m_changeDevice(const std::function<void(Audio::AudioDeviceSettings&)>& change)
{
    if (m_links.engine) m_links.engine->changeSelectedDevice(change);
}

void AudioSettingsPresenter::m_reselect()
{
    if (!m_links.engine) return;
    m_links.engine->selectPreferredDevice([weak = weak_from_this()] {
        if (const auto presenter = weak.lock()) presenter->refreshFromAudioSystem();
    });
}

}  // namespace Corvelane::Settings
