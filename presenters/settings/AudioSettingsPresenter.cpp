// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/output/AudioDeviceDescription.h"
#include "controller/playback/PlayingTexts.h"
#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/settings/AudioSettingsTexts.h"
#include "remote/core/RemoteControl.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

constexpr std::array<std::uint32_t, 6> kAudioSettingsUpnpPcmRates = {44100, 48000, 96000, 192000, 384000, 768000};
constexpr std::array<std::uint32_t, 4> kAudioSettingsUpnpBitdepths = {16, 20, 24, 32};
constexpr std::array<std::uint32_t, 6> kAudioSettingsUpnpDsdRates = {0, 64, 128, 256, 512, 1024};
constexpr std::array<std::uint32_t, 8> kAudioSettingsCustomSources = {44100, 48000, 88200, 96000,
                                                                      176400, 192000, 352800, 384000};

template <std::size_t N>
std::uint32_t audioSettingsIndexOf(const std::array<std::uint32_t, N>& values, std::uint32_t value,
                                   std::uint32_t otherwise)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? otherwise : static_cast<std::uint32_t>(found - values.begin());
}

// A real the page's slider offers: finite and within its ends.
bool audioSettingsRealWithin(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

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

std::pair<std::uint32_t, std::string> AudioSettingsPresenter::channelsOf(const Audio::AudioDeviceDescription& device)
{
    const std::uint32_t count = device.channelCount;
    // Four channels of the multichannel DSD transport stay four: stereo-only cannot split them.
    if (device.settings.useAsStereoOnly && !(count == 4 && static_cast<int>(device.dsdCapability(true)) == 5))
        return {2, Util::localizedString("TransportChannelsStereo")};
    if (count == 1) return {1, Util::localizedString("TransportChannelsMono")};
    if (count == 2) return {2, Util::localizedString("TransportChannelsStereo")};
    constexpr std::uint64_t lowFrequencyChannel = 8;
    if (count > 0 && (device.channelBitmap & lowFrequencyChannel) != 0)
        return {count, std::to_string(count - 1) + ".1 ch."};
    return {count, std::to_string(count) + ".0 ch."};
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
        dacName = Util::localizedString("SettingsAudioDacNoDevice");
        m_installStatusCallbacks();
        m_announceRefresh();
        return;
    }
    m_fillDeviceMembers(*device);
    m_installStatusCallbacks();
    m_announceRefresh();
}

void AudioSettingsPresenter::m_fillDeviceMembers(const Audio::AudioDeviceDescription& selected)
{
    const auto* device = &selected;
    const auto& settings = device->settings;
    dacName = device->kind == 0 && !device->manufacturer.empty() ? device->manufacturer + " " + device->name
                                                                 : device->name;
    deviceUid = device->uid;
    deviceModelUid = device->modelUid;
    deviceKind = device->kind;
    manufacturerCertified = settings.manufacturerCertified;
    overrideManufacturerSettings = settings.overrideManufacturerSettings;
    upnpMaxPcmRateIndex = audioSettingsIndexOf(kAudioSettingsUpnpPcmRates, settings.upnp.maxPcmRate, 3);
    upnpMaxBitdepthIndex = audioSettingsIndexOf(kAudioSettingsUpnpBitdepths, settings.upnp.maxPcmBitdepth, 2);
    upnpMaxDsdRateIndex = audioSettingsIndexOf(kAudioSettingsUpnpDsdRates, settings.upnp.maxDsdRate, 3);
    deviceSupportsDsd = static_cast<int>(device->dsdCapability(false)) != 0;
    deviceTakesNativeDsd = static_cast<int>(device->dsdCapability(false)) >= static_cast<int>(Audio::DsdCapability::rawMsbFirst);
    dsdCapabilityUndetected = !deviceSupportsDsd;
    upnpAvoidRawPcm = settings.upnp.avoidRawPcm;
    upnpGaplessWorkaround = settings.upnp.gaplessWorkaround;
    upnpBufferCutWorkaround = settings.upnp.bufferCutWorkaround;
    chromecastForceHires = settings.chromecast.forceHires;
    transportType = device->transportType;
    supportedPcmRates.clear();
    upsamplingTargetRates.clear();
    for (std::uint32_t k = 0; k < 8; ++k)
        for (const std::uint32_t base : {44100u, 48000u}) {
            const std::uint32_t rate = base << k;
            if (!device->supportsSampleRate(rate, false, false)) continue;
            supportedPcmRates.push_back(rate);
            if (k < 5) upsamplingTargetRates.push_back(rate);
        }
    supportedDsdRates.clear();
    for (const std::uint32_t multiple : {64u, 128u, 256u, 512u, 1024u})
        if (device->supportsDsdRate(multiple)) supportedDsdRates.push_back(multiple);
    std::tie(channelCount, channelsText) = channelsOf(*device);
    stereoOnly = settings.useAsStereoOnly;
    multichannelDevice = device->channelCount > 2;
    // A DSD transport the device announces itself decides; without one the user's choice.
    if (const int detected = static_cast<int>(device->dsdCapability(false)); detected != 0)
        dopMode = detected == 5 ? 2 : detected == 4 ? 1 : 0;
    else
        dopMode = settings.nativeDsdCapability == Audio::NativeDsdCapability::doP_1_1   ? 2
                  : settings.nativeDsdCapability == Audio::NativeDsdCapability::doP_1_0 ? 1
                                                                                         : 0;
    mqaOverride = static_cast<std::uint32_t>(settings.mqaOverride);
    hogMode = settings.local.coreAudioExclusiveAccess;
    integerMode = settings.local.coreAudioIntegerMode;
    largeIoBuffer = settings.local.coreAudioUseMaxBufferSize;
    sampleRateSwitchingLatency = static_cast<std::uint32_t>(settings.sampleRateSwitchingLatency);
    maxSampleRateLimit = static_cast<std::uint32_t>(settings.maxPcmSampleRate);
    muteDuringRateChange = settings.muteDuringSampleRateChange;
    maxBitDepth24 = settings.bitdepthMaxTo24bit;
    globalPolarityInversion = settings.invertPolarity;
    volumeDisableMaxAlert = settings.disableMaxVolumeAlert;
    const auto& processing = settings.processing;
    upsamplingAlgorithm = static_cast<std::uint32_t>(processing.srcModel);
    forcedUpsampling = static_cast<std::uint32_t>(processing.upsamplingForceType);
    soxBandwidth = processing.sox.bandwidth;
    soxFilterLength = processing.sox.filterLength;
    soxAntiAliasing = processing.sox.antiAliasing;
    soxPhase = processing.sox.phase;
    r8bBandwidth = processing.r8brain.bandwidth;
    r8bStopBandAttn = processing.r8brain.stopBandAttenuation;
    r8bPhaseLinear = processing.r8brain.isPhaseLinear;
    dsdUpsamplingTarget = static_cast<std::uint32_t>(processing.upsamplingDsdTarget);
    dsdSdmFilter = static_cast<std::uint32_t>(processing.upsamplingDsdSdmFilterType);
    customUpsamplingTargets.assign(processing.upsamplingCustomTarget.begin(), processing.upsamplingCustomTarget.end());
    mqaNotDetected = device->detectedMqaRole != 0 && device->detectedMqaRole != 1;
    mqaRoleText = device->detectedMqaRole == 1   ? "SettingsAudioMqaDecoder"
                  : device->detectedMqaRole == 0 ? "SettingsAudioMqaRenderer"
                                                 : "";
    mqaOverrideText = !mqaRoleText.empty()                                 ? mqaRoleText
                      : settings.mqaOverride == Audio::MqaOverride::renderer ? "SettingsAudioMqaRenderer"
                      : settings.mqaOverride == Audio::MqaOverride::decoder  ? "SettingsAudioMqaDecoder"
                                                                            : "";
    // The direct path is not offered on this system.
    directModeAvailable = false;
    integerPcmFormatAvailable = true;
    offers24BitLimit = false;
    if (!device->streams.empty()) {
        const auto& formats = device->streams.front().physicalFormats;
        integerPcmFormatAvailable = std::any_of(formats.begin(), formats.end(), [](const Audio::StreamFormat& format) {
            return format.subFormat1 == Audio::StreamFormat::kSubFormatPcm;
        });
        const auto wide = std::find_if(formats.begin(), formats.end(),
                                       [](const Audio::StreamFormat& format) { return format.validBits == 32; });
        offers24BitLimit = wide != formats.end() && std::any_of(wide, formats.end(), [](const Audio::StreamFormat& format) {
                               return format.validBits == 24;
                           });
    }
    dacHasVolume = m_links.engine && m_links.engine->volumeControlType(1) != 0;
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

// ---- Setters: loading ----

bool AudioSettingsPresenter::setMaxAudioBufferSize(std::uint64_t mebibytes, bool fromRemote)
{
    // The engine allocates this much at the next track: beyond the machine it fails.
    if (mebibytes < 256 || mebibytes > audioBufferSliderMaximum(physicalMemoryMebibytes())) return false;
    UserDefaults::setInteger("MaxAudioBufferSize", static_cast<std::int64_t>(mebibytes / 2));
    maxAudioBufferSize = mebibytes;
    refreshStatusTexts(2);
    notifyChanged(2);
    announceChange(fromRemote, "loading");
    return true;
}

bool AudioSettingsPresenter::setGlobalPolarityInversion(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("InvertPolarity", on);
    globalPolarityInversion = on;
    m_changeDevice([on](auto& settings) { settings.invertPolarity = on; });
    refreshStatusTexts(2);
    notifyChanged(2);
    announceChange(fromRemote, "loading");
    return true;
}

bool AudioSettingsPresenter::setPerTrackPolarityInversion(bool on, bool fromRemote)
{
    m_storeFlag("InvertPolarityByTrackComment", on);
    perTrackPolarityInversion = on;
    refreshStatusTexts(2);
    notifyChanged(2);
    announceChange(fromRemote, "loading");
    return true;
}

// ---- Setters: effects (stored only: this system hosts no effect plug-ins) ----

bool AudioSettingsPresenter::setEffectsEnabled(bool on)
{
    m_storeFlag("AUUseAudioUnits", on);
    effectsEnabled = on;
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(true, "processing");
    m_sendReload("audio/processing");
    return true;
}

bool AudioSettingsPresenter::setEffectsRealtime(bool on, bool fromRemote)
{
    m_storeFlag("AURealtimeAudioUnits", on);
    effectsRealtime = on;
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(fromRemote, "processing");
    return true;
}

bool AudioSettingsPresenter::setEffectsAuV3(bool on, bool fromRemote)
{
    m_storeFlag("AUUseV3Api", on);
    effectsAuV3 = on;
    announceChange(fromRemote, "processing");
    return true;
}

bool AudioSettingsPresenter::setEffectFilter(unsigned slot, std::uint64_t effectIndex, bool chosen, bool fromRemote)
{
    if (slot >= effectSlots.size()) return false;
    // No plug-in list exists here, so no index names a plug-in: the slot holds no selection
    // and loads without saved state.
    UserDefaults::removeValue("AUSelection_" + std::to_string(slot));
    UserDefaults::removeValue("AUSettings_" + std::to_string(slot));
    // The slot's editor window opens at its default frame next time.
    rapidjson::Document frames;
    Platform::parseJsonText(frames, Prefs::effectsWindowPositions());
    if (frames.HasParseError() || !frames.IsArray() || frames.Size() != effectSlots.size() || !frames[slot].IsObject())
        Platform::parseJsonText(frames, "[{},{},{},{}]");
    auto& frame = frames[slot];
    for (const char* member : {"x", "y", "w", "h"}) {
        const auto found = frame.FindMember(member);
        if (found != frame.MemberEnd()) frame.EraseMember(found);  // keeps the others' order
    }
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    frames.Accept(writer);
    Prefs::setEffectsWindowPositions(text.GetString());
    effectSlots[slot] = chosen ? std::optional<std::uint64_t>(effectIndex) : std::nullopt;
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(fromRemote, "processing");
    return true;
}

// ---- Setters: upsampling ----

bool AudioSettingsPresenter::setForcedUpsampling(unsigned type)
{
    if (type > 5 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("ForceUpsamplingType", type);
    forcedUpsampling = type;
    m_changeDevice([type](auto& settings) {
        settings.processing.upsamplingForceType = static_cast<Audio::UpsamplingForceType>(type);
    });
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(true, "upsampling");
    m_sendReload("audio/upsampling");
    return true;
}

bool AudioSettingsPresenter::setDsdUpsamplingTarget(unsigned target, bool fromRemote)
{
    if (target > 4 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("DSDUpsamplingTarget", target);
    dsdUpsamplingTarget = target;
    m_changeDevice([target](auto& settings) {
        settings.processing.upsamplingDsdTarget = static_cast<Audio::DsdUpsamplingTarget>(target);
    });
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setUpsamplingAlgorithm(unsigned model)
{
    if ((model != 2 && model != 3) || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("SampleRateConverterModelIndex", model);
    upsamplingAlgorithm = model;
    m_changeDevice([model](auto& settings) { settings.processing.srcModel = static_cast<Audio::SrcModel>(model); });
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(true, "upsampling");
    m_sendReload("audio/upsampling");
    return true;
}

bool AudioSettingsPresenter::setSoxBandwidth(double value, bool fromRemote)
{
    if (!audioSettingsRealWithin(value, 74.0, 99.5) || !m_deviceAllowed()) return false;
    UserDefaults::setDouble("Sox0dbBandwidth", value);
    soxBandwidth = value;
    m_changeDevice([value](auto& settings) { settings.processing.sox.bandwidth = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setSoxFilterLength(unsigned value, bool fromRemote)
{
    // The resampler allocates a filter of this length.
    if (value < 100 || value > 30000 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("SoxFilterLength", value);
    soxFilterLength = value;
    m_changeDevice([value](auto& settings) { settings.processing.sox.filterLength = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setSoxAntiAliasing(double value, bool fromRemote)
{
    if (!audioSettingsRealWithin(value, 85.0, 100.0) || !m_deviceAllowed()) return false;
    UserDefaults::setDouble("SoxAntiAliasing", value);
    soxAntiAliasing = value;
    m_changeDevice([value](auto& settings) { settings.processing.sox.antiAliasing = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setSoxPhase(unsigned value, bool fromRemote)
{
    if (value > 100 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("SoxPhase", value);
    soxPhase = value;
    m_changeDevice([value](auto& settings) { settings.processing.sox.phase = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setR8bBandwidth(double value, bool fromRemote)
{
    if (!audioSettingsRealWithin(value, 55.0, 99.5) || !m_deviceAllowed()) return false;
    UserDefaults::setDouble("R8bBandwidth", value);
    r8bBandwidth = value;
    m_changeDevice([value](auto& settings) { settings.processing.r8brain.bandwidth = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setR8bStopBandAttenuation(double value, bool fromRemote)
{
    if (!audioSettingsRealWithin(value, 49.0, 218.0) || !m_deviceAllowed()) return false;
    UserDefaults::setDouble("R8bStopBandAttn", value);
    r8bStopBandAttn = value;
    m_changeDevice([value](auto& settings) { settings.processing.r8brain.stopBandAttenuation = value; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setR8bPhaseLinear(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("R8bPhaseLinear", on);
    r8bPhaseLinear = on;
    m_changeDevice([on](auto& settings) { settings.processing.r8brain.isPhaseLinear = on; });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setUpsamplingTarget(unsigned sourceRate, unsigned targetIndex, bool fromRemote)
{
    if (targetIndex >= upsamplingTargetRates.size()) {
        announceChange(fromRemote, "upsampling");
        return false;
    }
    if (!m_deviceAllowed()) return false;
    const std::uint32_t target = upsamplingTargetRates[targetIndex];
    if (std::find(kAudioSettingsCustomSources.begin(), kAudioSettingsCustomSources.end(), sourceRate) !=
        kAudioSettingsCustomSources.end())
        UserDefaults::setInteger("CustomSrc" + std::to_string(sourceRate), target);
    m_changeDevice([sourceRate, target](auto& settings) { settings.processing.upsamplingCustomTarget[sourceRate] = target; });
    auto found = std::find_if(customUpsamplingTargets.begin(), customUpsamplingTargets.end(),
                              [sourceRate](const auto& entry) { return entry.first == sourceRate; });
    if (found == customUpsamplingTargets.end())
        customUpsamplingTargets.emplace_back(sourceRate, target);
    else
        found->second = target;
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setDsdSdmFilter(unsigned filter, bool fromRemote)
{
    if (filter > 10 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("SRCDSDSDMFilterType", filter);
    dsdSdmFilter = filter;
    m_changeDevice([filter](auto& settings) {
        settings.processing.upsamplingDsdSdmFilterType = static_cast<Audio::SdmFilterType>(filter);
    });
    announceChange(fromRemote, "upsampling");
    return true;
}

bool AudioSettingsPresenter::setDsdSafeVolumeReduction(int decibels, bool fromRemote)
{
    // The page offers none and 1 to 6 dB.
    if (decibels < 0 || decibels > 6) return false;
    UserDefaults::setInteger("DSDUpsamplingSafeVolumeReduction", decibels);
    dsdSafeVolumeReduction = decibels;
    announceChange(fromRemote, "upsampling");
    return true;
}

// ---- Setters: volume ----

bool AudioSettingsPresenter::setSoftwareVolume(bool on, bool fromRemote)
{
    if (!volumeControlAvailable) return false;
    UserDefaults::setInteger("VolumeControlType", on ? 2 : 0);
    softwareVolume = on;
    if (m_links.engine)
        m_links.engine->setVolumeControlEnabled(m_links.engine->volumeControlType(1) != 0,
                                                m_links.engine->volumeControlType(2) != 0);
    refreshStatusTexts(1);
    announceChange(fromRemote, "swVolume");
    return true;
}

bool AudioSettingsPresenter::setVolumeLevelling(unsigned mode, bool fromRemote)
{
    if (mode > 2) return false;
    UserDefaults::setInteger("CVLReplayGainNormalization", mode);
    volumeLevelling = static_cast<int>(mode);
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(fromRemote, "volumeLevelling");
    return true;
}

bool AudioSettingsPresenter::setVolumeMaxLevel(double percent, bool fromRemote)
{
    // A level beyond full or below silence would unbound the player's limit.
    if (!audioSettingsRealWithin(percent, 0.0, 100.0)) return false;
    UserDefaults::setDouble("CVLVolumeMaxLevel", percent);
    volumeMaxLevel = percent;
    if (m_links.engine) m_links.engine->refreshVolumeDisplay();
    refreshStatusTexts(1);
    notifyDacChanged(1);
    announceChange(fromRemote, "swVolume");
    if (!fromRemote) m_sendReload("audio/dacVolume");
    return true;
}

bool AudioSettingsPresenter::setVolumeDisableMaxAlert(bool on, bool fromRemote)
{
    volumeDisableMaxAlert = on;
    m_changeDevice([on](auto& settings) { settings.disableMaxVolumeAlert = on; });
    if (!fromRemote) m_sendReload("audio/dacVolume");
    announceChange(true, "dacVolume");
    return true;
}

namespace {

// Tenths added up drift below the figure they name (ten of them make 0.9999999999999999): the
// step is compared and kept at nine decimals, so that it reaches 1.0, 1.5 and 2.0.
double audioSettingsStepRounded(double step)
{
    return std::round(step * 1e9) / 1e9;
}

}  // namespace

void AudioSettingsPresenter::increaseVolumeStep(bool fromRemote)
{
    const double now = audioSettingsStepRounded(volumeStepDb);
    double step = audioSettingsStepRounded(now < 1.0 ? now + 0.1 : now + 0.5);
    step = std::min(step, 3.0);
    volumeStepDb = step;
    UserDefaults::setDouble("VolumeStepInDb", step);
    if (m_links.engine) m_links.engine->setVolumeStep(step);
    announceChange(fromRemote, "swVolume");
    if (fromRemote) m_sendReload("audio/swVolume");
}

void AudioSettingsPresenter::decreaseVolumeStep(bool fromRemote)
{
    double step = audioSettingsStepRounded(volumeStepDb);
    if (step >= 1.5)
        step = std::max(audioSettingsStepRounded(step - 0.5), 0.1);
    else if (step > 1.0)
        step = 1.0;
    else
        step = std::max(audioSettingsStepRounded(step - 0.1), 0.1);
    volumeStepDb = step;
    UserDefaults::setDouble("VolumeStepInDb", step);
    if (m_links.engine) m_links.engine->setVolumeStep(step);
    announceChange(fromRemote, "swVolume");
    if (fromRemote) m_sendReload("audio/swVolume");
}

// ---- Setters: the device ----

bool AudioSettingsPresenter::setOverrideManufacturerSettings(bool on)
{
    if (!m_deviceAllowed()) return false;
    overrideManufacturerSettings = on;
    m_changeDevice([on](auto& settings) { settings.overrideManufacturerSettings = on; });
    if (on)
        refreshFromAudioSystem();
    else
        m_reapplyCertifiedModel();
    return true;
}

bool AudioSettingsPresenter::setUpnpMaxPcmRate(unsigned index)
{
    if (index >= kAudioSettingsUpnpPcmRates.size() || !m_deviceAllowed()) return false;
    const auto rate = kAudioSettingsUpnpPcmRates[index];
    UserDefaults::setInteger("UpnpMaxPcmRate", rate);
    upnpMaxPcmRateIndex = index;
    m_changeDevice([rate](auto& settings) { settings.upnp.maxPcmRate = rate; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setUpnpMaxPcmBitdepth(unsigned index)
{
    if (index >= kAudioSettingsUpnpBitdepths.size() || !m_deviceAllowed()) return false;
    const auto bits = kAudioSettingsUpnpBitdepths[index];
    UserDefaults::setInteger("UpnpMaxPcmBitdepth", bits);
    upnpMaxBitdepthIndex = index;
    m_changeDevice([bits](auto& settings) { settings.upnp.maxPcmBitdepth = bits; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setUpnpMaxDsdRate(unsigned index)
{
    if (index >= kAudioSettingsUpnpDsdRates.size() || !m_deviceAllowed()) return false;
    const auto multiple = kAudioSettingsUpnpDsdRates[index];
    UserDefaults::setInteger("UpnpMaxDsdRate", multiple);
    upnpMaxDsdRateIndex = index;
    m_changeDevice([multiple](auto& settings) { settings.upnp.maxDsdRate = multiple; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setUpnpAvoidRawPcm(bool on)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("UpnpAvoidRawPcm", on);
    upnpAvoidRawPcm = on;
    m_changeDevice([on](auto& settings) { settings.upnp.avoidRawPcm = on; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setUpnpGaplessWorkaround(bool on)
{
    if (!m_deviceAllowed()) return false;
    upnpGaplessWorkaround = on;
    m_changeDevice([on](auto& settings) { settings.upnp.gaplessWorkaround = on; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setUpnpBufferCutWorkaround(bool on)
{
    if (!m_deviceAllowed()) return false;
    upnpBufferCutWorkaround = on;
    m_changeDevice([on](auto& settings) { settings.upnp.bufferCutWorkaround = on; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setChromecastForceHires(bool on)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("ChromecastForceHires", on);
    m_changeDevice([on](auto& settings) { settings.chromecast.forceHires = on; });
    m_reselect();
    return true;
}

bool AudioSettingsPresenter::setStereoOnly(bool on)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("UseChannelsStereoOnly", on);
    stereoOnly = on;
    m_changeDevice([on](auto& settings) { settings.useAsStereoOnly = on; });
    if (const auto device = m_links.engine ? m_links.engine->selectedDevice() : std::nullopt)
        std::tie(channelCount, channelsText) = channelsOf(*device);
    announceChange(true, "dacInput");
    m_sendReload("audio/dacInput");
    notifyChanged(0);
    notifyDacChanged(0);
    return true;
}

bool AudioSettingsPresenter::setHogMode(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("HogMode", on);
    hogMode = on;
    m_changeDevice([on](auto& settings) { settings.local.coreAudioExclusiveAccess = on; });
    refreshStatusTexts(0);
    notifyDacChanged(0);
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setIntegerMode(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("IntegerMode", on);
    integerMode = on;
    m_changeDevice([on](auto& settings) { settings.local.coreAudioIntegerMode = on; });
    refreshStatusTexts(0);
    notifyDacChanged(0);
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setDirectMode(bool on, bool fromRemote)
{
    m_storeFlag("DirectMode", on);
    directMode = on;
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setAudioEngine(int engine, bool fromRemote)
{
    // The page offers the two integer-mode engines.
    if (engine < 0 || engine > 1) return false;
    UserDefaults::setInteger("AudioEngine", engine);
    audioEngine = engine;
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setLargeIoBuffer(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("CoreAudioIOBufferSize", on);
    largeIoBuffer = on;
    m_changeDevice([on](auto& settings) { settings.local.coreAudioUseMaxBufferSize = on; });
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setMqaAutodetect(bool on, bool fromRemote)
{
    m_storeFlag("MqaAutodetectDevices", on);
    mqaAutodetect = on;
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setMqaDeviceOverride(unsigned role)
{
    if (role > 2 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("MqaDeviceOverrideSetting", role);
    mqaOverride = role;
    m_changeDevice([role](auto& settings) { settings.mqaOverride = static_cast<Audio::MqaOverride>(role); });
    refreshFromAudioSystem();
    return true;
}

bool AudioSettingsPresenter::setNativeDsdCapabilityOverride(unsigned mode)
{
    if (mode > 2 || !m_deviceAllowed()) return false;
    // A device with DSD formats of its own is played through them whatever is stored: a DoP
    // choice would be kept and never heard.
    if (mode != 0 && deviceTakesNativeDsd) return false;
    const auto stored = mode == 0 ? Audio::NativeDsdCapability::autoDetection
                                  : mode == 1 ? Audio::NativeDsdCapability::doP_1_0 : Audio::NativeDsdCapability::doP_1_1;
    UserDefaults::setInteger("NativeDSDCapabilityOverride", static_cast<std::int64_t>(stored));
    dopMode = mode;
    m_changeDevice([stored](auto& settings) { settings.nativeDsdCapability = stored; });
    refreshFromAudioSystem();
    return true;
}

bool AudioSettingsPresenter::setDsdToPcmBoostGain(int value, bool fromRemote)
{
    // The page offers 0 to 6 dB.
    if (value < 0 || value > 6) return false;
    UserDefaults::setInteger("DSD2PCMBoostGain", value);
    dsdToPcmBoostGain = value;
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setMaxSampleRateLimit(unsigned index, bool fromRemote)
{
    if (index > 8 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("MaxSampleRateLimitIndex", index);
    maxSampleRateLimit = index;
    m_changeDevice([index](auto& settings) { settings.maxPcmSampleRate = static_cast<Audio::MaxPcmSampleRate>(index); });
    refreshStatusTexts(0);
    notifyDacChanged(0);
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setSampleRateSwitchingLatency(unsigned index, bool fromRemote)
{
    if (index > 7 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("SampleRateSwitchingLatencyIndex", index);
    sampleRateSwitchingLatency = index;
    m_changeDevice([index](auto& settings) {
        settings.sampleRateSwitchingLatency = static_cast<Audio::SampleRateSwitchingLatency>(index);
    });
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setMaxBitDepth24(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("MaxBitdepth24bit", on);
    maxBitDepth24 = on;
    m_changeDevice([on](auto& settings) { settings.bitdepthMaxTo24bit = on; });
    announceChange(fromRemote, "dacInput");
    return true;
}

bool AudioSettingsPresenter::setMuteDuringRateChange(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("MuteDuringSplRateChange", on);
    muteDuringRateChange = on;
    m_changeDevice([on](auto& settings) { settings.muteDuringSampleRateChange = on; });
    announceChange(fromRemote, "dacInput");
    return true;
}

// ---- Remote routes ----

namespace {

std::uint64_t audioSettingsUnsigned(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<std::uint64_t>(&value)) return *held;
    if (const auto* held = std::get_if<std::int64_t>(&value)) return *held < 0 ? 0 : static_cast<std::uint64_t>(*held);
    throw std::invalid_argument("not a whole number");
}

// An unsigned within 32 bits: a larger one is refused, never cut.
unsigned audioSettingsUnsigned32(const Remote::SettingValue& value)
{
    const auto number = audioSettingsUnsigned(value);
    if (number > std::numeric_limits<unsigned>::max()) throw std::invalid_argument("value out of range");
    return static_cast<unsigned>(number);
}

int audioSettingsSigned(const Remote::SettingValue& value)
{
    const auto* held = std::get_if<std::int64_t>(&value);
    if (!held || *held < std::numeric_limits<int>::min() || *held > std::numeric_limits<int>::max())
        throw std::invalid_argument("not a signed number");
    return static_cast<int>(*held);
}

bool audioSettingsBool(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<bool>(&value)) return *held;
    throw std::invalid_argument("not a flag");
}

double audioSettingsReal(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<double>(&value)) return *held;
    throw std::invalid_argument("not a real");
}

}  // namespace

Remote::SettingValue AudioSettingsPresenter::settingValue(Remote::SettingId id)
{
    const auto& rows = Remote::settingRows();
    if (id < 0 || static_cast<std::size_t>(id) >= rows.size() || rows[id].owner != Remote::SettingOwner::Audio)
        throw std::invalid_argument("not an audio setting");
    const auto& row = rows[static_cast<std::size_t>(id)];
    const std::string_view name = row.id;
    using V = Remote::SettingValue;
    if (row.derivation == Remote::SettingDerivation::EffectSlot) {
        const auto& slot = effectSlots[row.argument];
        return slot ? V(static_cast<std::int64_t>(*slot)) : V(std::int64_t{-1});
    }
    if (row.derivation == Remote::SettingDerivation::UpsamplingTarget)
        return V(std::uint64_t{customUpsamplingTargetIndex(row.argument)});
    if (name == "audioLoadingBufferMaxSize") return V(maxAudioBufferSize);
    if (name == "audioGlobalPolarityInversion") return V(globalPolarityInversion);
    if (name == "audioPerTrackPolarityInversion") return V(perTrackPolarityInversion);
    if (name == "audioIsUsingEffectFilters") return V(effectsEnabled);
    if (name == "audioEffectFilterRealtime") return V(effectsRealtime);
    if (name == "audioEffectAuV3") return V(effectsAuV3);
    if (name == "audioForcedUpsampling") return V(std::uint64_t{forcedUpsampling});
    if (name == "audioUpsamplingDsdTarget") return V(std::uint64_t{dsdUpsamplingTarget});
    if (name == "audioUpsamplingAlgorithm") return V(std::uint64_t{upsamplingAlgorithm});
    if (name == "audioSoxBandwidth") return V(soxBandwidth);
    if (name == "audioSoxFilterLength") return V(std::uint64_t{soxFilterLength});
    if (name == "audioSoxAntiAliasing") return V(soxAntiAliasing);
    if (name == "audioSoxPhase") return V(std::uint64_t{soxPhase});
    if (name == "audioR8bBandwidth") return V(r8bBandwidth);
    if (name == "audioR8bStopBandAttn") return V(r8bStopBandAttn);
    if (name == "audioR8bPhaseLinear") return V(r8bPhaseLinear);
    if (name == "audioUpsamplingDsdSdmFilter") return V(std::uint64_t{dsdSdmFilter});
    if (name == "audioUpsamplingDsdSafeVolumeReduction") return V(std::int64_t{dsdSafeVolumeReduction});
    if (name == "audioSwVolume") return V(softwareVolume);
    if (name == "audioVolumeLevellingType") return V(static_cast<std::int64_t>(volumeLevelling));
    if (name == "audioVolumeMaxLevel") return V(volumeMaxLevel);
    if (name == "audioVolumeDisableMaxAlert") return V(volumeDisableMaxAlert);
    if (name == "audioDacOverrideMfr") return V(overrideManufacturerSettings);
    if (name == "audioDeviceUPnpMaxPcm") return V(std::uint64_t{upnpMaxPcmRateIndex});
    if (name == "audioDeviceUpnpMaxBitdepth") return V(std::uint64_t{upnpMaxBitdepthIndex});
    if (name == "audioDeviceUpnpAvoidRawPcm") return V(upnpAvoidRawPcm);
    if (name == "audioDeviceUpnpGaplessWrk") return V(upnpGaplessWorkaround);
    if (name == "audioDeviceUpnpBufferCutWrk") return V(upnpBufferCutWorkaround);
    if (name == "audioDeviceUpnpDsdMax") return V(std::uint64_t{upnpMaxDsdRateIndex});
    if (name == "audioDeviceChromecastForceHires") return V(chromecastForceHires);
    if (name == "audioDeviceStereoOnly") return V(stereoOnly);
    if (name == "audioDeviceHogMode") return V(hogMode);
    if (name == "audioDeviceIntMode") return V(integerMode);
    if (name == "audioDeviceDirectMode") return V(directMode);
    if (name == "audioDeviceIntModeType") return V(std::int64_t{audioEngine});
    if (name == "audioDeviceCoreAudioLargeIoBuf") return V(largeIoBuffer);
    if (name == "audioDeviceAutodetectMqa") return V(mqaAutodetect);
    if (name == "audioDeviceMqaOverride") return V(std::uint64_t{mqaOverride});
    if (name == "audioDeviceDop") return V(std::uint64_t{dopMode});
    if (name == "audioDeviceDsdPcmBoost") return V(std::int64_t{dsdToPcmBoostGain});
    if (name == "audioDeviceBridgeMaxSplRate") return V(std::uint64_t{maxSampleRateLimit});
    if (name == "audioDeviceBridgeSplChgLatency") return V(std::uint64_t{sampleRateSwitchingLatency});
    if (name == "audioDeviceBridgeMax24bit") return V(maxBitDepth24);
    if (name == "audioDeviceSplChgMute") return V(muteDuringRateChange);
    throw std::invalid_argument("not an audio setting");
}

void AudioSettingsPresenter::applySetting(const Remote::SettingChange& change)
{
    const auto& rows = Remote::settingRows();
    if (change.id < 0 || static_cast<std::size_t>(change.id) >= rows.size() ||
        rows[static_cast<std::size_t>(change.id)].owner != Remote::SettingOwner::Audio)
        throw std::invalid_argument("not an audio setting");
    const auto& row = rows[static_cast<std::size_t>(change.id)];
    const std::string_view name = row.id;
    const bool remote = change.fromRemote;
    const auto& v = change.value;
    bool applied = false;
    if (row.derivation == Remote::SettingDerivation::EffectSlot)
        applied = setEffectFilter(change.slotOrRate, audioSettingsUnsigned(v), change.enabled, remote);
    else if (row.derivation == Remote::SettingDerivation::UpsamplingTarget)
        applied = setUpsamplingTarget(change.slotOrRate, audioSettingsUnsigned32(v), remote);
    else if (name == "audioLoadingBufferMaxSize") applied = setMaxAudioBufferSize(audioSettingsUnsigned(v), remote);
    else if (name == "audioGlobalPolarityInversion") applied = setGlobalPolarityInversion(audioSettingsBool(v), remote);
    else if (name == "audioPerTrackPolarityInversion") applied = setPerTrackPolarityInversion(audioSettingsBool(v), remote);
    else if (name == "audioIsUsingEffectFilters") applied = setEffectsEnabled(audioSettingsBool(v));
    else if (name == "audioEffectFilterRealtime") applied = setEffectsRealtime(audioSettingsBool(v), remote);
    else if (name == "audioEffectAuV3") applied = setEffectsAuV3(audioSettingsBool(v), remote);
    else if (name == "audioForcedUpsampling") applied = setForcedUpsampling(audioSettingsUnsigned32(v));
    else if (name == "audioUpsamplingDsdTarget") applied = setDsdUpsamplingTarget(audioSettingsUnsigned32(v), remote);
    else if (name == "audioUpsamplingAlgorithm") applied = setUpsamplingAlgorithm(audioSettingsUnsigned32(v));
    else if (name == "audioSoxBandwidth") applied = setSoxBandwidth(audioSettingsReal(v), remote);
    else if (name == "audioSoxFilterLength") applied = setSoxFilterLength(audioSettingsUnsigned32(v), remote);
    else if (name == "audioSoxAntiAliasing") applied = setSoxAntiAliasing(audioSettingsReal(v), remote);
    else if (name == "audioSoxPhase") applied = setSoxPhase(audioSettingsUnsigned32(v), remote);
    else if (name == "audioR8bBandwidth") applied = setR8bBandwidth(audioSettingsReal(v), remote);
    else if (name == "audioR8bStopBandAttn") applied = setR8bStopBandAttenuation(audioSettingsReal(v), remote);
    else if (name == "audioR8bPhaseLinear") applied = setR8bPhaseLinear(audioSettingsBool(v), remote);
    else if (name == "audioUpsamplingDsdSdmFilter") applied = setDsdSdmFilter(audioSettingsUnsigned32(v), remote);
    else if (name == "audioUpsamplingDsdSafeVolumeReduction") applied = setDsdSafeVolumeReduction(audioSettingsSigned(v), remote);
    else if (name == "audioSwVolume") applied = setSoftwareVolume(audioSettingsBool(v), remote);
    else if (name == "audioVolumeLevellingType") applied = setVolumeLevelling(audioSettingsUnsigned32(v), remote);
    else if (name == "audioVolumeMaxLevel") applied = setVolumeMaxLevel(audioSettingsReal(v), remote);
    else if (name == "audioVolumeDisableMaxAlert") applied = setVolumeDisableMaxAlert(audioSettingsBool(v), remote);
    else if (name == "audioDacOverrideMfr") applied = setOverrideManufacturerSettings(audioSettingsBool(v));
    else if (name == "audioDeviceUPnpMaxPcm") applied = setUpnpMaxPcmRate(audioSettingsUnsigned32(v));
    else if (name == "audioDeviceUpnpMaxBitdepth") applied = setUpnpMaxPcmBitdepth(audioSettingsUnsigned32(v));
    else if (name == "audioDeviceUpnpAvoidRawPcm") applied = setUpnpAvoidRawPcm(audioSettingsBool(v));
    else if (name == "audioDeviceUpnpGaplessWrk") applied = setUpnpGaplessWorkaround(audioSettingsBool(v));
    else if (name == "audioDeviceUpnpBufferCutWrk") applied = setUpnpBufferCutWorkaround(audioSettingsBool(v));
    else if (name == "audioDeviceUpnpDsdMax") applied = setUpnpMaxDsdRate(audioSettingsUnsigned32(v));
    else if (name == "audioDeviceChromecastForceHires") applied = setChromecastForceHires(audioSettingsBool(v));
    else if (name == "audioDeviceStereoOnly") applied = setStereoOnly(audioSettingsBool(v));
    else if (name == "audioDeviceHogMode") applied = setHogMode(audioSettingsBool(v), remote);
    else if (name == "audioDeviceIntMode") applied = setIntegerMode(audioSettingsBool(v), remote);
    else if (name == "audioDeviceDirectMode") applied = setDirectMode(audioSettingsBool(v), remote);
    else if (name == "audioDeviceIntModeType") applied = setAudioEngine(audioSettingsSigned(v), remote);
    else if (name == "audioDeviceCoreAudioLargeIoBuf") applied = setLargeIoBuffer(audioSettingsBool(v), remote);
    else if (name == "audioDeviceAutodetectMqa") applied = setMqaAutodetect(audioSettingsBool(v), remote);
    else if (name == "audioDeviceMqaOverride") applied = setMqaDeviceOverride(audioSettingsUnsigned32(v));
    else if (name == "audioDeviceDop") {
        applied = setNativeDsdCapabilityOverride(audioSettingsUnsigned32(v));
        if (!applied && deviceTakesNativeDsd && m_deviceAllowed())
            throw std::invalid_argument("DoP does not apply to " + dacName + ": it takes DSD natively");
    }
    else if (name == "audioDeviceDsdPcmBoost") applied = setDsdToPcmBoostGain(audioSettingsSigned(v), remote);
    else if (name == "audioDeviceBridgeMaxSplRate") applied = setMaxSampleRateLimit(audioSettingsUnsigned32(v), remote);
    else if (name == "audioDeviceBridgeSplChgLatency")
        applied = setSampleRateSwitchingLatency(audioSettingsUnsigned32(v), remote);
    else if (name == "audioDeviceBridgeMax24bit") applied = setMaxBitDepth24(audioSettingsBool(v), remote);
    else if (name == "audioDeviceSplChgMute") applied = setMuteDuringRateChange(audioSettingsBool(v), remote);
    if (!applied) throw std::invalid_argument("setting refused");
}

void AudioSettingsPresenter::runAction(Remote::SettingsActionId action)
{
    const auto& rows = Remote::settingsActionRows();
    if (action < 0 || static_cast<std::size_t>(action) >= rows.size()) return;
    const std::string_view name = rows[static_cast<std::size_t>(action)].id;
    if (name == "audioVolumeStepIncrease") increaseVolumeStep(true);
    else if (name == "audioVolumeStepDecrease") decreaseVolumeStep(true);
    // Both popups reach the remote apps too.
    else if (name == "showPlaysWithCorvelanePopup") proposeCertifiedDeviceModel();
    else if (name == "askStopPlayback") showSettingsLockedWarning();
    else throw Remote::SettingsActionUnavailable("Not an audio settings action");
}

}  // namespace Corvelane::Settings
