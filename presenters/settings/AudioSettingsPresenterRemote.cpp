// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings as the remote reads and changes them, and the actions it runs.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "remote/settings/SettingsRoutesTable.h"

#include <limits>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

// A whole number may arrive in either the signed or the unsigned alternative, and both are taken.
// A negative one becomes 0: the -1 that settingValue gives for an empty effect slot is read back
// as index 0. A flag, a real or anything else throws.
std::uint64_t audioSettingsUnsigned(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<std::uint64_t>(&value)) return *held;
    if (const auto* held = std::get_if<std::int64_t>(&value)) return *held < 0 ? 0 : static_cast<std::uint64_t>(*held);
    throw std::invalid_argument("not a whole number");
}

// An unsigned within 32 bits: a larger one is refused, never cut.
unsigned audioSettingsUnsigned32(const Remote::SettingValue& value)
{
    // Negative numbers have already become 0 here. The upper bound matters because a plain cast
    // would wrap: with a 32-bit unsigned, 4294967296 would turn into 0, which many setters accept.
    const auto number = audioSettingsUnsigned(value);
    if (number > std::numeric_limits<unsigned>::max()) throw std::invalid_argument("value out of range");
    return static_cast<unsigned>(number);
}

// Only the signed alternative is taken, so even a small number held as unsigned is refused. The
// settings read this way are the ones settingValue gives out as signed: the safe volume reduction,
// the engine type and the DSD boost.
int audioSettingsSigned(const Remote::SettingValue& value)
{
    const auto* held = std::get_if<std::int64_t>(&value);
    // The range is tested before the cast, so a 64-bit number that doesn't fit an int throws
    // instead of being cut.
    if (!held || *held < std::numeric_limits<int>::min() || *held > std::numeric_limits<int>::max())
        throw std::invalid_argument("not a signed number");
    return static_cast<int>(*held);
}

// No conversion takes place: a 1 held as a whole number isn't a flag and throws.
bool audioSettingsBool(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<bool>(&value)) return *held;
    throw std::invalid_argument("not a flag");
}

// A whole number isn't turned into a real: 80 must arrive as the double 80.0. NaN and infinity
// pass here and are stopped by the range tests of the setters.
double audioSettingsReal(const Remote::SettingValue& value)
{
    if (const auto* held = std::get_if<double>(&value)) return *held;
    throw std::invalid_argument("not a real");
}

}  // namespace

// The id is an index into the remote's table of settings. Rows derived from a slot or a rate are
// answered first, by their argument, and the others by name from the presenter's fields. No user
// default is read here.
Remote::SettingValue AudioSettingsPresenter::settingValue(Remote::SettingId id)
{
    const auto& rows = Remote::settingRows();
    // The sign is tested before the cast and the size before the row is read, so a bad id throws
    // instead of reading outside the table. A row that belongs to another owner throws in the same
    // way.
    if (id < 0 || static_cast<std::size_t>(id) >= rows.size() || rows[id].owner != Remote::SettingOwner::Audio)
        throw std::invalid_argument("not an audio setting");
    const auto& row = rows[static_cast<std::size_t>(id)];
    const std::string_view name = row.id;
    using V = Remote::SettingValue;
    // The row's argument is the slot number. An empty slot reads as -1, which is why the answer is
    // signed, while a slot holding effect 4 reads as 4.
    if (row.derivation == Remote::SettingDerivation::EffectSlot) {
        const auto& slot = effectSlots[row.argument];
        return slot ? V(static_cast<std::int64_t>(*slot)) : V(std::int64_t{-1});
    }
    // Here the argument is a source rate. The answer is the index of its target in the list of
    // rates, the same kind of number that applySetting passes to setUpsamplingTarget.
    if (row.derivation == Remote::SettingDerivation::UpsamplingTarget)
        return V(std::uint64_t{customUpsamplingTargetIndex(row.argument)});
    // The alternative chosen in each answer below is part of the contract: applySetting reads the
    // same setting back through a helper that throws on a type it doesn't take.
    if (name == "audioLoadingBufferMaxSize") return V(maxAudioBufferSize);
    if (name == "audioGlobalPolarityInversion") return V(globalPolarityInversion);
    if (name == "audioPerTrackPolarityInversion") return V(perTrackPolarityInversion);
    if (name == "audioIsUsingEffectFilters") return V(effectsEnabled);
    if (name == "audioEffectFilterRealtime") return V(effectsRealtime);
    if (name == "audioEffectAuV3") return V(effectsAuV3);
    // The type is named because a 32-bit unsigned fits both whole-number alternatives of the
    // variant, and the compiler couldn't choose between them.
    if (name == "audioForcedUpsampling") return V(std::uint64_t{forcedUpsampling});
    if (name == "audioUpsamplingDsdTarget") return V(std::uint64_t{dsdUpsamplingTarget});
    // The remote sees the model number itself, 2 or 3, where the page's row shows a menu index of
    // 0 or 1.
    if (name == "audioUpsamplingAlgorithm") return V(std::uint64_t{upsamplingAlgorithm});
    if (name == "audioSoxBandwidth") return V(soxBandwidth);
    if (name == "audioSoxFilterLength") return V(std::uint64_t{soxFilterLength});
    if (name == "audioSoxAntiAliasing") return V(soxAntiAliasing);
    if (name == "audioSoxPhase") return V(std::uint64_t{soxPhase});
    if (name == "audioR8bBandwidth") return V(r8bBandwidth);
    if (name == "audioR8bStopBandAttn") return V(r8bStopBandAttn);
    if (name == "audioR8bPhaseLinear") return V(r8bPhaseLinear);
    if (name == "audioUpsamplingDsdSdmFilter") return V(std::uint64_t{dsdSdmFilter});
    // This has to stay signed: applySetting reads it with audioSettingsSigned, which refuses the
    // unsigned alternative.
    if (name == "audioUpsamplingDsdSafeVolumeReduction") return V(std::int64_t{dsdSafeVolumeReduction});
    if (name == "audioSwVolume") return V(softwareVolume);
    // This one is given out signed but read back with audioSettingsUnsigned32, which takes both
    // whole-number alternatives.
    if (name == "audioVolumeLevellingType") return V(static_cast<std::int64_t>(volumeLevelling));
    if (name == "audioVolumeMaxLevel") return V(volumeMaxLevel);
    if (name == "audioVolumeDisableMaxAlert") return V(volumeDisableMaxAlert);
    if (name == "audioDacOverrideMfr") return V(overrideManufacturerSettings);
    // Names are compared exactly, letter case included. This one is spelled differently from its
    // neighbours and has to match the id in the table letter for letter.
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
    // A row owned by the audio page but without a branch above ends here, so a new setting needs a
    // line in this method as well as one in applySetting.
    throw std::invalid_argument("not an audio setting");
}

// The value is converted to the type the setting expects and passed to the same setter the page
// uses, so both sides share one set of range and device checks. The caller learns of a failure by
// std::invalid_argument only, whether the id, the type or the value was wrong.
void AudioSettingsPresenter::applySetting(const Remote::SettingChange& change)
{
    const auto& rows = Remote::settingRows();
    if (change.id < 0 || static_cast<std::size_t>(change.id) >= rows.size() ||
        rows[static_cast<std::size_t>(change.id)].owner != Remote::SettingOwner::Audio)
        throw std::invalid_argument("not an audio setting");
    const auto& row = rows[static_cast<std::size_t>(change.id)];
    const std::string_view name = row.id;
    // Setters that take no such flag, such as setEffectsEnabled and setForcedUpsampling, announce
    // their change as remote by themselves.
    const bool remote = change.fromRemote;
    const auto& v = change.value;
    // This stays false when no branch matches, so an audio row without a setter ends as a refused
    // setting instead of passing unnoticed.
    bool applied = false;
    // The slot or source rate comes from the change, not from the row's argument as in
    // settingValue. For a slot, enabled tells whether the index is a selection: without it the
    // slot is emptied, whatever the index.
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
        // This setter's answer gets a second look: when the device itself takes DSD and the device
        // gate is open, the message names the DAC and the reason. With the gate closed, the
        // general refusal below is thrown.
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
    // The setters only return false when they refuse. Turning that into an exception here lets the
    // remote tell a refused value from a stored one.
    if (!applied) throw std::invalid_argument("setting refused");
}

// Actions carry no value and give no result. The step actions pass true, so the change is
// announced as remote and the reload of audio/swVolume is sent.
void AudioSettingsPresenter::runAction(Remote::SettingsActionId action)
{
    const auto& rows = Remote::settingsActionRows();
    // An index outside the table is ignored without a word, while a known action that isn't one of
    // the audio page's throws at the end.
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
