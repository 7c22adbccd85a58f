// SPDX-License-Identifier: GPL-3.0-or-later
// The output device: the members the page shows, read from its description, and the setters
// of its modes, its limits and the network players' workarounds.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/output/AudioDeviceDescription.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"

#include <algorithm>
#include <array>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

// The position in each of these tables is the index the mirror holds and the setters take, so
// reordering or inserting an entry changes what an index means. Index 2 is 96000 Hz here, 24 bits
// in the next table and a DSD multiple of 128 in the last.
constexpr std::array<std::uint32_t, 6> kAudioSettingsUpnpPcmRates = {44100, 48000, 96000, 192000, 384000, 768000};
constexpr std::array<std::uint32_t, 4> kAudioSettingsUpnpBitdepths = {16, 20, 24, 32};
constexpr std::array<std::uint32_t, 6> kAudioSettingsUpnpDsdRates = {0, 64, 128, 256, 512, 1024};

// Turns a stored value back into its table position. The caller supplies the position for a value
// the table lacks: with the PCM rates, 96000 gives 2, while 88200 is not listed and gives
// `otherwise`.
template <std::size_t N>
std::uint32_t audioSettingsIndexOf(const std::array<std::uint32_t, N>& values, std::uint32_t value,
                                   std::uint32_t otherwise)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? otherwise : static_cast<std::uint32_t>(found - values.begin());
}

}  // namespace

// Uses only the description passed in and changes no member, so m_fillDeviceMembers and
// setStereoOnly share one rule. The order of the tests matters: the stereo-only choice is looked
// at before the real count.
std::pair<std::uint32_t, std::string> AudioSettingsPresenter::channelsOf(const Audio::AudioDeviceDescription& device)
{
    const std::uint32_t count = device.channelCount;
    // Four channels of the multichannel DSD transport stay four: stereo-only cannot split them.
    if (device.settings.useAsStereoOnly && !(count == 4 && static_cast<int>(device.dsdCapability(true)) == 5))
        return {2, Util::localizedString("TransportChannelsStereo")};
    if (count == 1) return {1, Util::localizedString("TransportChannelsMono")};
    if (count == 2) return {2, Util::localizedString("TransportChannelsStereo")};
    // A mask, not a channel number: it tests bit 3 of the bitmap. Six channels with that bit set
    // read "5.1 ch.", the low-frequency channel being taken out of the first figure; six without
    // it read "6.0 ch.". The count > 0 test keeps the unsigned subtraction from wrapping.
    constexpr std::uint64_t lowFrequencyChannel = 8;
    if (count > 0 && (device.channelBitmap & lowFrequencyChannel) != 0)
        return {count, std::to_string(count - 1) + ".1 ch."};
    return {count, std::to_string(count) + ".0 ch."};
}

// Copies one device description into the mirror and derives what the page needs from it: table
// indexes, rate lists, texts and availability flags. It announces nothing and writes nothing back,
// so the step texts and the reloads are left to the caller. Every value comes from the description
// except dacHasVolume, which is asked of the engine.
void AudioSettingsPresenter::m_fillDeviceMembers(const Audio::AudioDeviceDescription& selected)
{
    const auto* device = &selected;
    const auto& settings = device->settings;
    // The manufacturer is put in front for kind 0 only, and only when it is known, so that no name
    // starts with a blank. Other kinds show the bare device name.
    dacName = device->kind == 0 && !device->manufacturer.empty() ? device->manufacturer + " " + device->name
                                                                 : device->name;
    deviceUid = device->uid;
    deviceModelUid = device->modelUid;
    deviceKind = device->kind;
    manufacturerCertified = settings.manufacturerCertified;
    overrideManufacturerSettings = settings.overrideManufacturerSettings;
    // A stored limit that is not in the table is shown as a default position: 3 (192000 Hz) for
    // the rate and 2 (24 bits) for the bit depth on the next line. Only the mirror gets that
    // position; the device's record keeps its own value.
    upnpMaxPcmRateIndex = audioSettingsIndexOf(kAudioSettingsUpnpPcmRates, settings.upnp.maxPcmRate, 3);
    upnpMaxBitdepthIndex = audioSettingsIndexOf(kAudioSettingsUpnpBitdepths, settings.upnp.maxPcmBitdepth, 2);
    upnpMaxDsdRateIndex = audioSettingsIndexOf(kAudioSettingsUpnpDsdRates, settings.upnp.maxDsdRate, 3);
    deviceSupportsDsd = static_cast<int>(device->dsdCapability(false)) != 0;
    // Compares by the order of the enumerators: rawMsbFirst and whatever comes after it count as
    // native DSD. Adding or moving a capability in that enum changes this answer, and with it
    // which choices setNativeDsdCapabilityOverride refuses.
    deviceTakesNativeDsd = static_cast<int>(device->dsdCapability(false)) >= static_cast<int>(Audio::DsdCapability::rawMsbFirst);
    dsdCapabilityUndetected = !deviceSupportsDsd;
    upnpAvoidRawPcm = settings.upnp.avoidRawPcm;
    upnpGaplessWorkaround = settings.upnp.gaplessWorkaround;
    upnpBufferCutWorkaround = settings.upnp.bufferCutWorkaround;
    chromecastForceHires = settings.chromecast.forceHires;
    transportType = device->transportType;
    // Both lists are rebuilt from nothing on each call; without the clearing, the rates of an
    // earlier device would stay and repeated calls would add duplicates.
    supportedPcmRates.clear();
    upsamplingTargetRates.clear();
    // Walks both rate families by doubling, which yields ascending order: 44100, 48000, 88200,
    // 96000 and so on up to 5644800 and 6144000.
    for (std::uint32_t k = 0; k < 8; ++k)
        for (const std::uint32_t base : {44100u, 48000u}) {
            const std::uint32_t rate = base << k;
            if (!device->supportsSampleRate(rate, false, false)) continue;
            supportedPcmRates.push_back(rate);
            // Upsampling targets stop at k = 4, that is 705600 and 768000 Hz, though higher rates
            // may be in supportedPcmRates. A custom target is chosen by its position in this list,
            // so the positions depend on what the device supports.
            if (k < 5) upsamplingTargetRates.push_back(rate);
        }
    supportedDsdRates.clear();
    for (const std::uint32_t multiple : {64u, 128u, 256u, 512u, 1024u})
        if (device->supportsDsdRate(multiple)) supportedDsdRates.push_back(multiple);
    // Count and text are assigned together from one result, so they cannot disagree. With
    // stereo-only set, a six-channel device is mirrored as 2.
    std::tie(channelCount, channelsText) = channelsOf(*device);
    stereoOnly = settings.useAsStereoOnly;
    // Tests the device's real channel count, not the mirrored one just set, so the flag stays true
    // for a six-channel device while stereo-only reduces channelCount to 2.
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
    // This index and the next are the enumerators' own numbers, and their setters cast the index
    // straight back. Renumbering either enum would change the meaning of the indexes the page uses
    // and of those already stored.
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
    // Replaces the whole list with (source rate, target rate) pairs, so no pair of a previously
    // selected device remains.
    customUpsamplingTargets.assign(processing.upsamplingCustomTarget.begin(), processing.upsamplingCustomTarget.end());
    // A detected role of 0 is a renderer and 1 a decoder; any other value counts as not detected
    // and leaves mqaRoleText empty.
    mqaNotDetected = device->detectedMqaRole != 0 && device->detectedMqaRole != 1;
    mqaRoleText = device->detectedMqaRole == 1   ? "SettingsAudioMqaDecoder"
                  : device->detectedMqaRole == 0 ? "SettingsAudioMqaRenderer"
                                                 : "";
    // What the device was detected as comes before the user's override, which shows only when
    // nothing was detected. These texts are string identifiers, unlike channelsText, which is
    // already localized.
    mqaOverrideText = !mqaRoleText.empty()                                 ? mqaRoleText
                      : settings.mqaOverride == Audio::MqaOverride::renderer ? "SettingsAudioMqaRenderer"
                      : settings.mqaOverride == Audio::MqaOverride::decoder  ? "SettingsAudioMqaDecoder"
                                                                            : "";
    // The direct path is not offered on this system.
    directModeAvailable = false;
    // These two values stand when the device lists no stream: integer PCM is assumed to be there
    // and the 24-bit limit is not offered.
    integerPcmFormatAvailable = true;
    offers24BitLimit = false;
    if (!device->streams.empty()) {
        // Only the first stream is examined. If it exists but lists no format, any_of finds
        // nothing and integer PCM becomes unavailable.
        const auto& formats = device->streams.front().physicalFormats;
        integerPcmFormatAvailable = std::any_of(formats.begin(), formats.end(), [](const Audio::StreamFormat& format) {
            return format.subFormat1 == Audio::StreamFormat::kSubFormatPcm;
        });
        const auto wide = std::find_if(formats.begin(), formats.end(),
                                       [](const Audio::StreamFormat& format) { return format.validBits == 32; });
        // The search for 24 bits starts at the first 32-bit format, so the order of the list
        // counts: 32 then 24 offers the limit, while 24 then 32, or 24 alone, does not.
        offers24BitLimit = wide != formats.end() && std::any_of(wide, formats.end(), [](const Audio::StreamFormat& format) {
                               return format.validBits == 24;
                           });
    }
    // Kind 1 is the device's own volume. The engine link is tested first, so without an engine the
    // answer is false.
    dacHasVolume = m_links.engine && m_links.engine->volumeControlType(1) != 0;
}

// ---- Setters: the device ----

bool AudioSettingsPresenter::setOverrideManufacturerSettings(bool on)
{
    if (!m_deviceAllowed()) return false;
    overrideManufacturerSettings = on;
    m_changeDevice([on](auto& settings) { settings.overrideManufacturerSettings = on; });
    // The flag is already in the device's record here, so either branch works from the new choice.
    // Turning the override on keeps the record's values and rereads them; turning it off brings
    // the certified model back in.
    if (on)
        refreshFromAudioSystem();
    else
        m_reapplyCertifiedModel();
    return true;
}

bool AudioSettingsPresenter::setUpnpMaxPcmRate(unsigned index)
{
    // Both tests come before the first write, so a refused call leaves the preference, the mirror
    // and the record as they were. The index test also guards the table access below.
    if (index >= kAudioSettingsUpnpPcmRates.size() || !m_deviceAllowed()) return false;
    const auto rate = kAudioSettingsUpnpPcmRates[index];
    // The preference and the record keep the rate itself, not the index: index 4 stores 384000.
    // Only the mirror holds the position, which m_fillDeviceMembers finds again from the rate.
    UserDefaults::setInteger("UpnpMaxPcmRate", rate);
    upnpMaxPcmRateIndex = index;
    m_changeDevice([rate](auto& settings) { settings.upnp.maxPcmRate = rate; });
    // Comes last, when the preference, the mirror and the device's record already agree on the new
    // rate. The other network player setters keep the same order.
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
    // Position 0 holds the multiple 0, which is a regular choice and is stored like the others.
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
    // No preference is written for this workaround or the next one: they live in the device's
    // record alone, so each device has its own.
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
    // selectedDevice returns a copy, so it has to be fetched after m_changeDevice; a copy taken
    // earlier would still carry the old flag. Without a device the channel members keep their
    // values.
    if (const auto device = m_links.engine ? m_links.engine->selectedDevice() : std::nullopt)
        std::tie(channelCount, channelsText) = channelsOf(*device);
    // This setter is not told who made the change, so it announces it as a remote one and also
    // sends the page reload itself.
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
    // The step texts are made again before the announcements, so that a view or client reloading
    // in response reads the new ones.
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
    // An application preference, not part of the device's record: there is no check for a device
    // in use, and m_fillDeviceMembers does not overwrite it.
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
    // The range test also protects the cast below: only 0 to 2 may become an MqaOverride.
    if (role > 2 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("MqaDeviceOverrideSetting", role);
    mqaOverride = role;
    m_changeDevice([role](auto& settings) { settings.mqaOverride = static_cast<Audio::MqaOverride>(role); });
    // mqaOverrideText is derived from the record and the detected role, and is not updated here,
    // so the mirror is read again once the record holds the role.
    refreshFromAudioSystem();
    return true;
}

bool AudioSettingsPresenter::setNativeDsdCapabilityOverride(unsigned mode)
{
    if (mode > 2 || !m_deviceAllowed()) return false;
    // A device with DSD formats of its own is played through them whatever is stored: a DoP
    // choice would be kept and never heard.
    if (mode != 0 && deviceTakesNativeDsd) return false;
    // The inverse of the reading in m_fillDeviceMembers: 1 is doP_1_0 and 2 is doP_1_1. The
    // preference keeps the enumerator's number, not the page's mode.
    const auto stored = mode == 0 ? Audio::NativeDsdCapability::autoDetection
                                  : mode == 1 ? Audio::NativeDsdCapability::doP_1_0 : Audio::NativeDsdCapability::doP_1_1;
    UserDefaults::setInteger("NativeDSDCapabilityOverride", static_cast<std::int64_t>(stored));
    dopMode = mode;
    m_changeDevice([stored](auto& settings) { settings.nativeDsdCapability = stored; });
    // The refresh may replace the mode just mirrored: when the device announces a DSD transport
    // itself, dopMode follows that and not the stored choice.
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
    // Nine positions, 0 to 8, each cast unchanged to a MaxPcmSampleRate. The value is an index and
    // not a rate in Hz.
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

}  // namespace Corvelane::Settings
