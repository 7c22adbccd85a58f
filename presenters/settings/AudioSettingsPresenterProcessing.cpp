// SPDX-License-Identifier: GPL-3.0-or-later
// The setters of what the audio path does to the sound: loading, effects, upsampling and
// volume.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/output/AudioDeviceDescription.h"
#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/rapidjson/JsonParse.h"
#include "presenters/settings/AudioSettingsTexts.h"
#include "remote/core/RemoteControl.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

// The source rates whose custom target is kept in the user defaults. setUpsamplingTarget writes
// 44100 under CustomSrc44100, while a source rate outside this list reaches the device settings
// and the list in memory only.
constexpr std::array<std::uint32_t, 8> kAudioSettingsCustomSources = {44100, 48000, 88200, 96000,
                                                                      176400, 192000, 352800, 384000};

// A real the page's slider offers: finite and within its ends.
bool audioSettingsRealWithin(double value, double low, double high)
{
    // Both ends pass: for the SoX bandwidth 74.0 and 99.5 are taken and 99.6 is refused. NaN is
    // refused as well, so no setter that asks here can store one.
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

// ---- Setters: loading ----

bool AudioSettingsPresenter::setMaxAudioBufferSize(std::uint64_t mebibytes, bool fromRemote)
{
    // The engine allocates this much at the next track: beyond the machine it fails.
    if (mebibytes < 256 || mebibytes > audioBufferSliderMaximum(physicalMemoryMebibytes())) return false;
    // The default holds half the size in whole numbers: 1024 is stored as 512, and so is 1025.
    // Code that reads this key must double it to get mebibytes, while the field below keeps the
    // full figure.
    UserDefaults::setInteger("MaxAudioBufferSize", static_cast<std::int64_t>(mebibytes / 2));
    maxAudioBufferSize = mebibytes;
    refreshStatusTexts(2);
    notifyChanged(2);
    announceChange(fromRemote, "loading");
    return true;
}

// The device gate comes before the first write, so a refusal leaves the default, the field and the
// device settings as they were. The setters below that change the processing settings keep the
// same order.
bool AudioSettingsPresenter::setGlobalPolarityInversion(bool on, bool fromRemote)
{
    if (!m_deviceAllowed()) return false;
    m_storeFlag("InvertPolarity", on);
    globalPolarityInversion = on;
    // The flag is captured by value, so the change doesn't depend on this call's parameter still
    // being alive when the lambda runs.
    m_changeDevice([on](auto& settings) { settings.invertPolarity = on; });
    refreshStatusTexts(2);
    notifyChanged(2);
    announceChange(fromRemote, "loading");
    return true;
}

// Unlike the global switch, this one asks no device gate and changes no device settings: the flag
// lives in the user default and in the field, and the call can't be refused.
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
    // There is no fromRemote parameter here: a change made on the page and one made by the remote
    // are both announced as remote, and the reload of audio/processing is sent in either case.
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

// The flag is stored and announced only. No status text is refreshed and notifyChanged isn't
// called, unlike in the two effect switches above.
bool AudioSettingsPresenter::setEffectsAuV3(bool on, bool fromRemote)
{
    m_storeFlag("AUUseV3Api", on);
    effectsAuV3 = on;
    announceChange(fromRemote, "processing");
    return true;
}

bool AudioSettingsPresenter::setEffectFilter(unsigned slot, std::uint64_t effectIndex, bool chosen, bool fromRemote)
{
    // This bound also covers the frames array below, which is brought to the same number of
    // entries before it is indexed by slot.
    if (slot >= effectSlots.size()) return false;
    // No plug-in list exists here, so no index names a plug-in: the slot holds no selection
    // and loads without saved state.
    UserDefaults::removeValue("AUSelection_" + std::to_string(slot));
    UserDefaults::removeValue("AUSettings_" + std::to_string(slot));
    // The slot's editor window opens at its default frame next time.
    rapidjson::Document frames;
    // The window positions are one JSON array with a frame object for each slot. The whole array
    // is read, one frame is emptied of its position, and the whole is written back, so the other
    // slots' frames survive.
    Platform::parseJsonText(frames, Prefs::effectsWindowPositions());
    // The order of the tests matters: RapidJSON asserts when Size or an index is used on a value
    // that isn't an array, or past its end. If a test fails, the fallback replaces all the frames,
    // not just this one. It holds four objects and must grow together with effectSlots.
    if (frames.HasParseError() || !frames.IsArray() || frames.Size() != effectSlots.size() || !frames[slot].IsObject())
        Platform::parseJsonText(frames, "[{},{},{},{}]");
    auto& frame = frames[slot];
    for (const char* member : {"x", "y", "w", "h"}) {
        // A frame that was never moved may lack these members. FindMember then gives MemberEnd,
        // which must not be erased. Members other than these four stay in the frame.
        const auto found = frame.FindMember(member);
        if (found != frame.MemberEnd()) frame.EraseMember(found);  // keeps the others' order
    }
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    frames.Accept(writer);
    Prefs::setEffectsWindowPositions(text.GetString());
    // The choice is kept in memory only, since the slot's stored selection was removed above. With
    // chosen set, index 4 makes the slot hold 4; without it the index is ignored and the slot is
    // empty.
    effectSlots[slot] = chosen ? std::optional<std::uint64_t>(effectIndex) : std::nullopt;
    refreshStatusTexts(0);
    notifyChanged(0);
    announceChange(fromRemote, "processing");
    return true;
}

// ---- Setters: upsampling ----

bool AudioSettingsPresenter::setForcedUpsampling(unsigned type)
{
    // The six types match the six items of the page's menu. The row rules test for three of them:
    // 0 hides the upsampling rows, 4 shows the custom targets and 5 shows the DSD rows.
    if (type > 5 || !m_deviceAllowed()) return false;
    UserDefaults::setInteger("ForceUpsamplingType", type);
    forcedUpsampling = type;
    // The number is cast straight to the enumeration, so the bound above is what keeps out a value
    // that the menu has no item for.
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
    // Targets 0 to 4 follow the menu's order, from DSD64 up to DSD1024.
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
    // Only two models are taken: the SoX rows show for 2 and the r8brain rows for 3. The page
    // turns its menu index 0 or 1 into these numbers before calling, while applySetting passes the
    // remote's number unchanged.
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
    // The range is tested first, so the device gate isn't asked about a value that is refused
    // anyway. The ends are those of the slider's row in makeAudioSettingsRows: the page clamps to
    // the row, so a row wider than this test would offer values that are refused here.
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
    // The value is unsigned, so the upper end is the only one to test; 0 and 100 both pass.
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
    // An index past the list of target rates changes nothing, yet it is announced, unlike the
    // refusals of the other setters here, which return silently.
    if (targetIndex >= upsamplingTargetRates.size()) {
        announceChange(fromRemote, "upsampling");
        return false;
    }
    if (!m_deviceAllowed()) return false;
    // The rate itself goes to the default, the device settings and the list, not its index, so a
    // stored choice doesn't depend on the order of upsamplingTargetRates.
    const std::uint32_t target = upsamplingTargetRates[targetIndex];
    if (std::find(kAudioSettingsCustomSources.begin(), kAudioSettingsCustomSources.end(), sourceRate) !=
        kAudioSettingsCustomSources.end())
        UserDefaults::setInteger("CustomSrc" + std::to_string(sourceRate), target);
    m_changeDevice([sourceRate, target](auto& settings) { settings.processing.upsamplingCustomTarget[sourceRate] = target; });
    // The list holds one pair of source and target for each source rate. Setting 44100 a second
    // time overwrites its target, so a search that stops at the first match finds the latest
    // choice.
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
    // Filters 0 to 10 are the eleven items of the page's menu, in its order.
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
    // The reduction is stored as a positive number of decibels, so 3 stands for 3 dB less. It
    // isn't sent to the device settings, which is why no device gate is asked.
    UserDefaults::setInteger("DSDUpsamplingSafeVolumeReduction", decibels);
    dsdSafeVolumeReduction = decibels;
    announceChange(fromRemote, "upsampling");
    return true;
}

// ---- Setters: volume ----

bool AudioSettingsPresenter::setSoftwareVolume(bool on, bool fromRemote)
{
    if (!volumeControlAvailable) return false;
    // The default holds a type number rather than a flag: 2 for on and 0 for off. It is written
    // before the engine is asked about its volume control types below.
    UserDefaults::setInteger("VolumeControlType", on ? 2 : 0);
    softwareVolume = on;
    // The engine link may be null. The default and the field are then still changed, and the call
    // succeeds.
    if (m_links.engine)
        m_links.engine->setVolumeControlEnabled(m_links.engine->volumeControlType(1) != 0,
                                                m_links.engine->volumeControlType(2) != 0);
    refreshStatusTexts(1);
    announceChange(fromRemote, "swVolume");
    return true;
}

bool AudioSettingsPresenter::setVolumeLevelling(unsigned mode, bool fromRemote)
{
    // Modes 0, 1 and 2 are none, by album and by track, in the menu's order.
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
    // The software volume slider and the DAC volume slider both show volumeMaxLevel, so the DAC
    // section has to be told of the change too.
    notifyDacChanged(1);
    announceChange(fromRemote, "swVolume");
    if (!fromRemote) m_sendReload("audio/dacVolume");
    return true;
}

bool AudioSettingsPresenter::setVolumeDisableMaxAlert(bool on, bool fromRemote)
{
    // No user default is written here: the flag goes into the field and, through m_changeDevice,
    // into the device settings. It is announced as remote whoever made the change.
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
    // For example 0.1 + 0.2 gives 0.30000000000000004, which comes back as 0.3.
    return std::round(step * 1e9) / 1e9;
}

}  // namespace

// The step grows by 0.1 below 1.0 and by 0.5 from there on, up to 3.0: 0.9 becomes 1.0, then 1.5,
// 2.0, 2.5 and 3.0, where it stays.
void AudioSettingsPresenter::increaseVolumeStep(bool fromRemote)
{
    // The held value is rounded before the comparison: 0.9999999999999999 would count as below 1.0
    // and lead to 1.1 instead of 1.5.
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

}  // namespace Corvelane::Settings
