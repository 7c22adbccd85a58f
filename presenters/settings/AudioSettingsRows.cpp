// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioSettingsRows.h"

#include "audio/output/AudioDeviceDescription.h"
#include "foundation/defaults/UserDefaults.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioSettingsTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

using Util::UserDefaults;

// The third value of a row's state: open for each visible row, whatever its kind.
constexpr int kAudioRowsOpen = 1;
// The value for a hidden row, unless its rule names another.
constexpr int kAudioRowsCollapsed = 999;
// The value for hidden rows that depend on the upsampling type alone: the algorithm menu, the DSD
// rows and the custom targets. The SoX and r8brain rows use the common value above.
constexpr int kAudioRowsGroupCollapsed = 995;

// A hidden row is also disabled, whatever the caller asked for, and the collapsed value counts
// only when the row is hidden. So a hidden row with 995 gives hidden, disabled, 995, while a
// visible but locked one gives visible, disabled, 1.
AudioRowState audioRowsShown(bool visible, bool enabled, int collapsed = kAudioRowsCollapsed)
{
    return {visible, visible && enabled, visible ? kAudioRowsOpen : collapsed};
}

// The lock shared by nearly all the rules: while playing is set, rows stay visible but can't be
// changed. audioRowsContext sets playing from the presenter's lock or from a started device.
bool audioRowsUnlocked(const AudioRowsContext& c)
{
    return !c.playing;
}

// A certified device keeps its maker's settings until the user overrides them.
bool audioRowsDeviceEditable(const AudioRowsContext& c)
{
    // Playing locks the row in any case. Otherwise it is locked only for a certified device
    // without the override: an uncertified device can be edited whether or not the override is on.
    return !c.playing && !(c.certified && !c.manufacturerOverride);
}

AudioRowState audioRowsAlways(const AudioRowsContext& c)
{
    return audioRowsShown(true, audioRowsUnlocked(c));
}
// These rows follow the host tuner's main switch alone. Playback isn't asked about, so they stay
// usable while a track plays.
AudioRowState audioRowsHostTuneOption(const AudioRowsContext& c)
{
    return audioRowsShown(true, c.hostTuneOn);
}
// No counterpart here (the backup service switch; the device-muxing daemon is left alone):
// stored only, never shown.
AudioRowState audioRowsNotOnThisSystem(const AudioRowsContext&)
{
    return audioRowsShown(false, false);
}
// The slot needs the effects switch on and at least one known effect. With an empty effect list it
// stays visible but can't be opened.
AudioRowState audioRowsEffectSlot(const AudioRowsContext& c)
{
    return audioRowsShown(true, c.effectsOn && c.hasEffects && audioRowsUnlocked(c));
}
// No effect host: a slot never holds an effect to configure.
AudioRowState audioRowsEffectConfigure(const AudioRowsContext& c)
{
    return audioRowsShown(true, false);
}
// The options need the effects switch but not a known effect, so they can be set while the slots
// are still disabled.
AudioRowState audioRowsEffectOption(const AudioRowsContext& c)
{
    return audioRowsShown(true, c.effectsOn && audioRowsUnlocked(c));
}
// Type 0 is the menu's first item, no upsampling, and hides the row; the types 1 to 5 show it.
AudioRowState audioRowsUpsamplingAny(const AudioRowsContext& c)
{
    return audioRowsShown(c.upsamplingType != 0, audioRowsUnlocked(c), kAudioRowsGroupCollapsed);
}
// Type 5 is the menu's last item, conversion to DSD. The target, the filter and the safe volume
// rows use this rule, so the three appear and vanish together.
AudioRowState audioRowsUpsamplingToDsd(const AudioRowsContext& c)
{
    return audioRowsShown(c.upsamplingType == 5, audioRowsUnlocked(c), kAudioRowsGroupCollapsed);
}
// Type 4 is the custom item. It shows the eight menus that each set a target for one source rate.
AudioRowState audioRowsUpsamplingCustom(const AudioRowsContext& c)
{
    return audioRowsShown(c.upsamplingType == 4, audioRowsUnlocked(c), kAudioRowsGroupCollapsed);
}
// Both conditions are needed: the algorithm stays at 2 when upsampling is turned off, and without
// the first test its sliders would remain on the page.
AudioRowState audioRowsSox(const AudioRowsContext& c)
{
    return audioRowsShown(c.upsamplingType != 0 && c.algorithm == 2, audioRowsUnlocked(c));
}
// Algorithm 3 is the other choice, so the SoX rows and these are not shown at the same time.
AudioRowState audioRowsR8brain(const AudioRowsContext& c)
{
    return audioRowsShown(c.upsamplingType != 0 && c.algorithm == 3, audioRowsUnlocked(c));
}
// Without a software volume the switch stays visible but disabled, in line with setSoftwareVolume,
// which refuses the change in that case.
AudioRowState audioRowsSoftwareVolume(const AudioRowsContext& c)
{
    return audioRowsShown(true, c.softwareVolumeAvailable && audioRowsUnlocked(c));
}
// This switch must not use audioRowsDeviceEditable: that rule locks a certified device until the
// override is on, so the switch that lifts the lock would itself be locked.
AudioRowState audioRowsOverride(const AudioRowsContext& c)
{
    return audioRowsShown(c.certified, audioRowsUnlocked(c));
}
// Device kind 1 stands for UPnP in these rules, 2 for Chromecast, and 0 for a device with the
// exclusive and local options.
AudioRowState audioRowsUpnp(const AudioRowsContext& c)
{
    return audioRowsShown(c.deviceKind == 1, audioRowsDeviceEditable(c));
}
// On top of the kind, the device must report at least one DSD rate; without one the row is hidden,
// not just disabled.
AudioRowState audioRowsUpnpDsd(const AudioRowsContext& c)
{
    return audioRowsShown(c.deviceKind == 1 && c.deviceHasDsdRates, audioRowsDeviceEditable(c));
}
AudioRowState audioRowsChromecast(const AudioRowsContext& c)
{
    return audioRowsShown(c.deviceKind == 2, audioRowsDeviceEditable(c));
}
// Shown from three channels up, since a device with one or two has nothing to be cut down to
// stereo.
AudioRowState audioRowsStereoOnly(const AudioRowsContext& c)
{
    return audioRowsShown(c.channelCount > 2, audioRowsDeviceEditable(c));
}
AudioRowState audioRowsExclusive(const AudioRowsContext& c)
{
    return audioRowsShown(c.deviceKind == 0, audioRowsDeviceEditable(c));
}
// The direct-mode switch keeps its own enabling: the device's rule leaves it alone.
AudioRowState audioRowsDirectMode(const AudioRowsContext& c)
{
    // Exclusive access has to be on already, so switching it off hides this row. Only playback
    // disables the row: a certified device without the override can still change it.
    return audioRowsShown(c.deviceKind == 0 && c.directModeSupported && c.hogMode, audioRowsUnlocked(c));
}
// Shown by its own rule whatever kind of device is selected.
AudioRowState audioRowsIntegerModeType(const AudioRowsContext& c)
{
    // All four conditions must hold. Turning off direct mode, integer mode or exclusive access is
    // enough to hide the choice of engine.
    return audioRowsShown(c.directModeOn && c.directModeSupported && c.integerModeOn && c.hogMode,
                          audioRowsUnlocked(c));
}
AudioRowState audioRowsDeviceOption(const AudioRowsContext& c)
{
    return audioRowsShown(true, audioRowsDeviceEditable(c));
}
// When the device's DSD capability is already detected, the row stays visible with its value but
// can't be changed.
AudioRowState audioRowsNativeDsd(const AudioRowsContext& c)
{
    return audioRowsShown(true, audioRowsDeviceEditable(c) && c.nativeDsdSelectable);
}
// The same condition as for exclusive access, used by the latency menu and the mute switch.
AudioRowState audioRowsLocalOption(const AudioRowsContext& c)
{
    return audioRowsShown(c.deviceKind == 0, audioRowsDeviceEditable(c));
}
// Hidden unless the device offers the choice between 24 and 32 bits.
AudioRowState audioRowsBitDepthLimit(const AudioRowsContext& c)
{
    return audioRowsShown(c.offers24BitLimit, audioRowsDeviceEditable(c));
}

using K = AudioRowKind;
using G = AudioRowGroup;

// Each entry gives, in order, the control's name, its title key, kind, section, menu items, the
// accessibility texts for on and off, the user default, the minimum, the maximum and the rule that
// computes its state. The order is fixed by aggregate initialisation, so a value in the wrong
// place may still compile.
std::vector<AudioSettingsRow> makeAudioSettingsRows()
{
    // The nine items stand at indices 0 to 8, with 0 for no limit, in agreement with the row's
    // range of 0 to 8 below.
    const std::vector<std::string_view> sampleRateLimits = {
        "SampleRateNoLimit", "SampleRate44_1", "SampleRate48",    "SampleRate88_2", "SampleRate96",
        "SampleRate176_4",   "SampleRate192",  "SampleRate352_8", "SampleRate384"};
    // A row's position is what ties it to its state: evaluateAudioSettingsRows gives state n for
    // row n. Minimum and maximum are enforced by applyAudioSettingsRow for the two slider kinds
    // only; a menu's upper end is left to its setter. The buffer slider's maximum of 0 is replaced
    // there by one that depends on the machine's memory.
    std::vector<AudioSettingsRow> rows = {
        {"computerScreenSleepButton", "SettingsMiscOthersScreenSleep", K::toggle, G::computer, {},
         "Enable to prevent screen sleep: ON", "Enable to prevent screen sleep: OFF", "", 0, 1, audioRowsAlways},
        {"hostTunEnableButton", "SettingsHostTunOnTitle", K::toggle, G::computer, {}, "Enable HostTuner: ON",
         "Enable HostTuner: OFF", "UseHostTune", 0, 1, audioRowsAlways},
        {"hostTunCUltraPrioButton", "SettingsHostTunPrioTitle", K::menu, G::computer,
         {"SettingsHostTunPrioStd", "SettingsHostTunPrioVeryHigh", "SettingsHostTunPrioExtreme"}, "", "",
         "HostTuneCUltraPriorityLevel", 0, 2, audioRowsHostTuneOption},
        {"hostTunNoSpotlightButton", "SettingsHostTunSpotlightTitle", K::toggle, G::computer, {},
         "Enable to deactivate Spotlight during playback: ON", "Enable to deactivate Spotlight during playback: OFF",
         "HostTuneSpotlight", 0, 1, audioRowsHostTuneOption},
        {"hostTunNoTmButton", "SettingsHostTunTMTitle", K::toggle, G::computer, {},
         "Enable to deactivate Time Machine during playback: ON",
         "Enable to deactivate Time Machine during playback: OFF", "HostTuneTimeMachine", 0, 1,
         audioRowsNotOnThisSystem},
        {"hostTunNoiDevButton", "SettingsHostTunIdevTitle", K::toggle, G::computer, {},
         "Enable to deactivate USB idevices scan during playback: ON",
         "Enable to deactivate USB idevices scan during playback: OFF", "HostTuneUsbmuxd", 0, 1,
         audioRowsNotOnThisSystem},
        {"hostTunRestartAllButton", "SettingsHostTunRestartAllButton", K::button, G::computer, {}, "", "", "", 0, 0,
         audioRowsHostTuneOption},

        {"audioBufferSlider", "SettingsAudioLowLevelBuffer", K::slider, G::loading, {}, "", "", "", 256, 0,
         audioRowsAlways},
        {"polarityGlobalButton", "SettingsAudioPolarityGlobal", K::toggle, G::loading, {},
         "Enable for invert polarity globally: ON", "Enable for invert polarity globally: OFF", "", 0, 1,
         audioRowsAlways},
        {"polarityTrackButton", "SettingsAudioPolarityPerTrack", K::toggle, G::loading, {},
         "Enable to invert tracks with INVERTPOLARITY comment: ON",
         "Enable to invert tracks with INVERTPOLARITY comment: OFF", "", 0, 1, audioRowsAlways},

        {"audioUnitsUseButton", "SettingsAudioAUUse", K::toggle, G::processing, {}, "Enable Audio Unit effects: ON",
         "Enable Audio Unit effects: OFF", "", 0, 1, audioRowsAlways},
        {"audioUnitsItem1Button", "", K::menu, G::processing, {}, "", "", "", 0, 0, audioRowsEffectSlot},
        {"audioUnitsItem2Button", "", K::menu, G::processing, {}, "", "", "", 0, 0, audioRowsEffectSlot},
        {"audioUnitsItem3Button", "", K::menu, G::processing, {}, "", "", "", 0, 0, audioRowsEffectSlot},
        {"audioUnitsItem4Button", "", K::menu, G::processing, {}, "", "", "", 0, 0, audioRowsEffectSlot},
        {"audioUnits1SetupButton", "SettingsAudioAUConfigure", K::button, G::processing, {}, "", "", "", 0, 0,
         audioRowsEffectConfigure},
        {"audioUnits2SetupButton", "SettingsAudioAUConfigure", K::button, G::processing, {}, "", "", "", 0, 0,
         audioRowsEffectConfigure},
        {"audioUnits3SetupButton", "SettingsAudioAUConfigure", K::button, G::processing, {}, "", "", "", 0, 0,
         audioRowsEffectConfigure},
        {"audioUnits4SetupButton", "SettingsAudioAUConfigure", K::button, G::processing, {}, "", "", "", 0, 0,
         audioRowsEffectConfigure},
        {"audioUnitsRealtimeButton", "SettingsAudioAUVSTRealtime", K::toggle, G::processing, {},
         "Enable to show Audio Unit setup windows during playback: ON",
         "Enable to show Audio Unit setup windows during playback: OFF", "", 0, 1, audioRowsEffectOption},
        {"audioUnitsUseApiV3Button", "SettingsAudioAUNewAPI", K::toggle, G::processing, {}, "", "", "AUUseV3Api", 0,
         1, audioRowsEffectOption},

        {"upsamplingTypeButton", "SettingsAudioUpsplTypeName", K::menu, G::upsampling,
         {"SettingsAudioUpsplTypeNone", "SettingsAudioUpsplTypePowerTwo", "SettingsAudioUpsplTypeMax",
          "SettingsAudioUpsplTypeX2", "SettingsAudioUpsplTypeCustom", "SettingsAudioUpsplTypeToDsd"},
         "", "", "", 0, 5, audioRowsAlways},
        {"upsamplingDsdTargetButton", "SettingsAudioUpsplDsdTargetName", K::menu, G::upsampling,
         {"SampleRateDSD64", "SampleRateDSD128", "SampleRateDSD256", "SampleRateDSD512", "SampleRateDSD1024"}, "", "",
         "", 0, 4, audioRowsUpsamplingToDsd},
        {"upsamplingAlgorithmButton", "SettingsAudioUpsplAlgoTitle", K::menu, G::upsampling,
         {"SettingsAudioUpsplAlgoSox", "SettingsAudioUpsplAlgoR8brain"}, "", "", "", 0, 1, audioRowsUpsamplingAny},
        {"upsamplingSoxBandwidthSlider", "SettingsAudioUpsplSoxBandwidthName", K::sliderWithField, G::upsampling, {},
         "", "", "", 74, 99.5, audioRowsSox},
        {"upsamplingSoxFLenSlider", "SettingsAudioUpsplSoxFilterLenName", K::sliderWithField, G::upsampling, {}, "",
         "", "", 100, 30000, audioRowsSox},
        {"upsamplingSoxAASlider", "SettingsAudioUpsplSoxFilterAAName", K::sliderWithField, G::upsampling, {}, "", "",
         "", 85, 100, audioRowsSox},
        {"upsamplingSoxPhaseSlider", "SettingsAudioUpsplSoxFilterPhaseName", K::sliderWithField, G::upsampling, {},
         "", "", "", 0, 100, audioRowsSox},
        {"upsamplingR8bBandwidthSlider", "SettingsAudioUpsplR8bBandwidthName", K::sliderWithField, G::upsampling, {},
         "", "", "", 55, 99.5, audioRowsR8brain},
        {"upsamplingR8bStopBandAttnSlider", "SettingsAudioUpsplR8bStopAttnName", K::sliderWithField, G::upsampling,
         {}, "", "", "", 49, 218, audioRowsR8brain},
        {"upsamplingR8bPhaseButton", "SettingsAudioUpsplR8bPhaseName", K::toggle, G::upsampling, {}, "", "", "", 0, 1,
         audioRowsR8brain},
        {"upsamplingDsdFilterTypeButton", "SettingsAudioUpsplDsdSdmTypeName", K::menu, G::upsampling,
         {"SettingsAudioUpsplDsdA4", "SettingsAudioUpsplDsdA5", "SettingsAudioUpsplDsdA6", "SettingsAudioUpsplDsdA7",
          "SettingsAudioUpsplDsdA8", "SettingsAudioUpsplDsdB4", "SettingsAudioUpsplDsdB5", "SettingsAudioUpsplDsdB6",
          "SettingsAudioUpsplDsdB7", "SettingsAudioUpsplDsdB8", "SettingsAudioUpsplDsdC"},
         "", "", "", 0, 10, audioRowsUpsamplingToDsd},
        {"upsamplingDsdSafeVolButton", "SettingsAudioUpsplDsdSafeVolumeReduction", K::menu, G::upsampling,
         {"SettingsAudioUpsplDsdVolNone", "SettingsAudioUpsplDsdVolm1", "SettingsAudioUpsplDsdVolm2",
          "SettingsAudioUpsplDsdVolm3", "SettingsAudioUpsplDsdVolm4", "SettingsAudioUpsplDsdVolm5",
          "SettingsAudioUpsplDsdVolm6"},
         "", "", "", 0, 6, audioRowsUpsamplingToDsd},
        {"upsamplingCustom44_1Button", "SettingsAudioUpsplCustomFrom44_1", K::menu, G::upsampling, {}, "", "", "", 0,
         0, audioRowsUpsamplingCustom},
        {"upsamplingCustom48Button", "SettingsAudioUpsplCustomFrom48", K::menu, G::upsampling, {}, "", "", "", 0, 0,
         audioRowsUpsamplingCustom},
        {"upsamplingCustom88_2Button", "SettingsAudioUpsplCustomFrom88_2", K::menu, G::upsampling, {}, "", "", "", 0,
         0, audioRowsUpsamplingCustom},
        {"upsamplingCustom96Button", "SettingsAudioUpsplCustomFrom96", K::menu, G::upsampling, {}, "", "", "", 0, 0,
         audioRowsUpsamplingCustom},
        {"upsamplingCustom176_4Button", "SettingsAudioUpsplCustomFrom176_4", K::menu, G::upsampling, {}, "", "", "",
         0, 0, audioRowsUpsamplingCustom},
        {"upsamplingCustom192Button", "SettingsAudioUpsplCustomFrom192", K::menu, G::upsampling, {}, "", "", "", 0, 0,
         audioRowsUpsamplingCustom},
        {"upsamplingCustom352_8Button", "SettingsAudioUpsplCustomFrom352_8", K::menu, G::upsampling, {}, "", "", "",
         0, 0, audioRowsUpsamplingCustom},
        {"upsamplingCustom384Button", "SettingsAudioUpsplCustomFrom384", K::menu, G::upsampling, {}, "", "", "", 0, 0,
         audioRowsUpsamplingCustom},

        {"volumeReplayGainButton", "SettingsAudioVolumeLevelingType", K::menu, G::volume,
         {"SettingsAudioVolumeLevellingNone", "SettingsAudioVolumeLevellingByAlbum",
          "SettingsAudioVolumeLevellingByTrack"},
         "", "", "", 0, 2, audioRowsAlways},
        {"volumeUseSwButton", "SettingsAudioVolumeUseSwControl", K::toggle, G::volume, {},
         "Enable to activate high quality software audio volume control: ON",
         "Enable to activate high quality software audio volume control: OFF", "", 0, 1, audioRowsSoftwareVolume},
        {"volumeMaxSlider", "SettingsAudioVolumeMaxLevelPercent", K::slider, G::volume, {}, "", "", "", 0, 100,
         audioRowsAlways},
        {"volumeStepsValue", "AudioSettingsVolumeStepOption", K::stepper, G::volume, {}, "", "", "", 0, 0,
         audioRowsAlways},
        {"dacVolumeMaxSlider", "SettingsAudioVolumeMaxLevelPercent", K::slider, G::dacVolume, {}, "", "", "", 0, 100,
         audioRowsAlways},
        {"dacVolumeDisableMaxAlertButton", "SettingsAudioDisableMaxVolumeAlert", K::toggle, G::dacVolume, {}, "", "",
         "", 0, 1, audioRowsAlways},

        {"dacInputOverrideMfgButton", "SettingsAudioDacOverrideMfr", K::toggle, G::dacInput, {}, "", "", "", 0, 1,
         audioRowsOverride},
        {"capabilityUpnpPcmMaxRateButton", "SettingsAudioCharUpnpPcmMax", K::menu, G::dacInput,
         {"SampleRate44_1", "SampleRate48", "SampleRate96", "SampleRate192", "SampleRate384", "SampleRate768"}, "", "",
         "", 0, 5, audioRowsUpnp},
        {"capabilityUpnpMaxbitdepthButton", "SettingsAudioCharUpnpPcmBitdepth", K::menu, G::dacInput,
         {"BitDepth16", "BitDepth20", "BitDepth24", "BitDepth32"}, "", "", "", 0, 3, audioRowsUpnp},
        {"capabilityUpnpAvoidRawPcmButton", "SettingsAudioCharUpnpAvoidRawPcm", K::toggle, G::dacInput, {}, "", "", "",
         0, 1, audioRowsUpnp},
        {"capabilityUpnpGaplessWorkaroundButton", "SettingsAudioCharUpnpGaplessWorkaround", K::toggle, G::dacInput,
         {}, "", "", "", 0, 1, audioRowsUpnp},
        {"capabilityUpnpBufferCutWorkaroundButton", "SettingsAudioCharUpnpBufferCutWorkaround", K::toggle,
         G::dacInput, {}, "", "", "", 0, 1, audioRowsUpnp},
        {"capabilityUpnpDsdMaxRateButton", "SettingsAudioCharUpnpDsdMax", K::menu, G::dacInput,
         {"SettingsDSDNoDSD", "SampleRateDSD64", "SampleRateDSD128", "SampleRateDSD256", "SampleRateDSD512",
          "SampleRateDSD1024"},
         "", "", "", 0, 5, audioRowsUpnpDsd},
        {"capabilityChromecastForceHiresButton", "SettingsAudioCharChromecastForceHires", K::toggle, G::dacInput, {},
         "", "", "", 0, 1, audioRowsChromecast},
        {"capabilityStereoOnlyButton", "SettingsAudioCharStereoOnly", K::toggle, G::dacInput, {},
         "Enable to use multichannel device as stereo only: ON",
         "Enable to use multichannel device as stereo only: OFF", "", 0, 1, audioRowsStereoOnly},
        {"audioExclusiveModeButton", "SettingsAudioLowLevelHogMode", K::toggle, G::dacInput, {},
         "Enable for exclusive access to the audio device during playback : ON",
         "Enable for exclusive access to the audio device during playback : OFF", "", 0, 1, audioRowsExclusive},
        // An hw: device always takes integer samples and its buffer is the driver's own.
        {"audioIntModeButton", "SettingsAudioLowLevelIntMode", K::toggle, G::dacInput, {},
         "Enable for Integer Mode (higher sound quality): ON", "Enable for Integer Mode (higher sound quality): OFF",
         "", 0, 1, audioRowsNotOnThisSystem},
        {"audioDirectModeButton", "SettingsAudioLowLevelDirectMode", K::toggle, G::dacInput, {},
         "Enable for Direct Mode playback: ON", "Enable for Direct Mode playback: OFF", "DirectMode", 0, 1,
         audioRowsDirectMode},
        {"audioLargeCoreIoButton", "SettingsAudioLowLevelLargeCoreIo", K::toggle, G::dacInput, {},
         "Enable for CoreAudio large I/O buffer: ON", "Enable for CoreAudio large I/O buffer: OFF", "", 0, 1,
         audioRowsNotOnThisSystem},
        {"audioIntModeTypeButton", "SettingsAudioLowLevelIntModeType", K::menu, G::dacInput,
         {"SettingsAudioLowLevelIntModeType1", "SettingsAudioLowLevelIntModeType2"}, "", "", "AudioEngine", 0, 1,
         audioRowsIntegerModeType},
        {"capabilityMqaAutoButton", "SettingsAudioCharMqaAuto", K::toggle, G::dacInput, {},
         "Enable to auto detect MQA devices: ON", "Enable to auto detect MQA devices: OFF", "MqaAutodetectDevices", 0,
         1, audioRowsDeviceOption},
        {"capabilityMqaButton", "SettingsAudioCharMqa", K::menu, G::dacInput,
         {"SettingsAudioMqaNot", "SettingsAudioMqaRenderer", "SettingsAudioMqaDecoder"}, "", "", "", 0, 2,
         audioRowsDeviceOption},
        {"capabilityNativeDsdButton", "SettingsAudioCharNativeDsd", K::menu, G::dacInput,
         {"SettingsAudioCharNativeDsdNone", "SettingsAudioCharNativeDsdDoP1_0", "SettingsAudioCharNativeDsdDOP1_1"}, "",
         "", "", 0, 2, audioRowsNativeDsd},
        {"capabilityDsdBoostButton", "SettingsAudioCharDsdBoost", K::menu, G::dacInput, {}, "", "", "DSD2PCMBoostGain",
         0, 6, audioRowsDeviceOption},
        {"bridgeMaxSplRateButton", "SettingsAudioBridgeMaxSplRate", K::menu, G::dacInput, sampleRateLimits, "", "", "",
         0, 8, audioRowsDeviceOption},
        {"bridgeLatencyButton", "SettingsAudioBridgeLatency", K::menu, G::dacInput,
         {"SampleRateLatencyNone", "SampleRateLatency0_5", "SampleRateLatency1", "SampleRateLatency1_5",
          "SampleRateLatency2", "SampleRateLatency3", "SampleRateLatency4", "SampleRateLatency5"},
         "", "", "", 0, 7, audioRowsLocalOption},
        {"bridgeMaxBitdepthButton", "SettingsAudioBridgeMaxBitdepth", K::toggle, G::dacInput, {},
         "Use 24bit instead of 32bit for playback : ON", "Use 24bit instead of 32bit for playback: OFF", "", 0, 1,
         audioRowsBitDepthLimit},
        {"muteSplChangeButton", "SettingsAudioLowLevelMute", K::toggle, G::dacInput, {},
         "Enable for muting during sample rate change: ON", "Enable for muting during sample rate change: OFF", "", 0,
         1, audioRowsLocalOption},
    };
    return rows;
}

// Paired by position with the control names in audioRowsCustomSource, so both lists must keep the
// same order and length.
const std::array<std::uint32_t, 8> kAudioRowsCustomSources = {44100,  48000,  88200,  96000,
                                                              176400, 192000, 352800, 384000};

// The source rate of a custom target menu; 0 for another control.
std::uint32_t audioRowsCustomSource(std::string_view control)
{
    // The name at position n belongs to the rate at position n: upsamplingCustom96Button is the
    // fourth name and gives the fourth rate, 96000.
    static const std::array<std::string_view, 8> names = {
        "upsamplingCustom44_1Button",  "upsamplingCustom48Button",  "upsamplingCustom88_2Button",
        "upsamplingCustom96Button",    "upsamplingCustom176_4Button", "upsamplingCustom192Button",
        "upsamplingCustom352_8Button", "upsamplingCustom384Button"};
    for (std::size_t n = 0; n < names.size(); ++n)
        if (names[n] == control) return kAudioRowsCustomSources[n];
    // No source rate is 0, so callers can use the answer directly as the test for a custom target
    // menu.
    return 0;
}

// A setter's answer for a control: stored or refused, and the value shown.
AudioRowChange audioRowsResult(bool applied, double shown)
{
    // The accessibility text is left empty here; the flag helper in applyAudioSettingsRow fills it
    // in for switches.
    AudioRowChange change;
    change.applied = applied;
    change.shown = shown;
    return change;
}

}  // namespace

const std::vector<AudioSettingsRow>& audioSettingsRows()
{
    // The table is built at the first call and not changed afterwards, so references and pointers
    // to its rows stay valid until the program ends. findAudioSettingsRow relies on this when it
    // hands out a pointer.
    static const std::vector<AudioSettingsRow> rows = makeAudioSettingsRows();
    return rows;
}

// A plain walk over the table that compares whole names. The pointer is null for an unknown
// control, and both callers here test it before use.
const AudioSettingsRow* findAudioSettingsRow(std::string_view control)
{
    for (const auto& row : audioSettingsRows())
        if (row.control == control) return &row;
    return nullptr;
}

// This takes one copy of all that the rules may ask for, so that they depend on nothing else and
// the rows evaluated with it agree with each other. It has to be taken again after a setting or
// the device changes.
AudioRowsContext audioRowsContext(const AudioSettingsPresenter& p, const AudioSettingsEngine* engine)
{
    AudioRowsContext c;
    c.deviceKind = p.deviceKind;
    c.certified = p.manufacturerCertified;
    c.manufacturerOverride = p.overrideManufacturerSettings;
    // The user may choose the native DSD mode only while the capability could not be detected.
    c.nativeDsdSelectable = p.dsdCapabilityUndetected;
    c.hogMode = p.hogMode;
    c.directModeSupported = p.directModeAvailable;
    c.directModeOn = p.directMode;
    c.integerModeSupported = p.integerPcmFormatAvailable;
    c.integerModeOn = p.integerMode;
    c.upsamplingType = p.forcedUpsampling;
    c.algorithm = p.upsamplingAlgorithm;
    c.deviceHasDsdRates = !p.supportedDsdRates.empty();
    c.channelCount = p.channelCount;
    c.offers24BitLimit = p.offers24BitLimit;
    c.effectsOn = p.effectsEnabled;
    // Only whether the list is empty matters to the rules, not which effects are in it.
    c.hasEffects = !p.effectList.empty();
    // The loop runs over the context's slots, so the presenter must have at least as many.
    for (std::size_t slot = 0; slot < c.slotUsed.size(); ++slot)
        c.slotUsed[slot] = p.effectSlots[slot].has_value();
    c.softwareVolumeAvailable = p.volumeControlAvailable;
    c.dacVolumeAvailable = p.dacHasVolume;
    // The presenter's lock is the starting value; a started device can only add to it further
    // down, not lift it.
    c.playing = p.settingsLocked;
    // The host tuner's switch has no field in the presenter: the page keeps it in this default,
    // and applyAudioSettingsRow writes it there.
    c.hostTuneOn = UserDefaults::getInteger("UseHostTune") != 0;
    if (!engine) return c;
    // Before the audio system starts the engine has no device to name: the mirror stands.
    try {
        // The flag is settled before the device is looked up. If the lookup throws, what was
        // learned about playback is kept and only the channel count stays with the presenter's
        // figure.
        c.playing = c.playing || engine->deviceStarted();
        // The selected device's own channel count replaces the presenter's copy; with no device
        // selected the copy stands.
        if (const auto device = engine->selectedDevice())
            c.channelCount = AudioSettingsPresenter::channelsOf(*device).first;
    } catch (const std::exception&) {
    }
    return c;
}

// States come back in the order of the table, one for each row, so the caller can match them by
// index.
std::vector<AudioRowState> evaluateAudioSettingsRows(const AudioRowsContext& context)
{
    const auto& rows = audioSettingsRows();
    std::vector<AudioRowState> states;
    states.reserve(rows.size());
    for (const auto& row : rows)
        states.push_back(row.rule(context));
    return states;
}

// This overload recomputes one section inside an existing list of states. States of other sections
// are left as they were, so the list should come from a full evaluation with a context that still
// holds for them.
std::size_t evaluateAudioSettingsRows(const AudioRowsContext& context, AudioRowGroup group,
                                      std::vector<AudioRowState>& states)
{
    const auto& rows = audioSettingsRows();
    // The rows of each section, found once: a volume change walks its four rows only.
    static const auto sections = [&rows] {
        // One list of row indices for each of the seven sections, addressed by the section's
        // number. A new section needs a larger array here, or its rows would be written past the
        // end.
        std::array<std::vector<std::size_t>, 7> found;
        for (std::size_t n = 0; n < rows.size(); ++n)
            found[static_cast<std::size_t>(rows[n].group)].push_back(n);
        return found;
    }();
    // A list of the right length is unchanged by this. An empty one grows to full length, and the
    // rows outside the section then get default states, not computed ones.
    states.resize(rows.size());
    const auto& section = sections[static_cast<std::size_t>(group)];
    for (const auto n : section)
        states[n] = rows[n].rule(context);
    // The number of rows recomputed, not the length of the list.
    return section.size();
}

// The value is given in the control's own terms: 0 or 1 for a switch, the index for a menu, the
// figure itself for a slider. applyAudioSettingsRow takes the same terms, so a value read here can
// be handed back to it.
double audioSettingsRowValue(const AudioSettingsPresenter& p, std::string_view control)
{
    const auto* row = findAudioSettingsRow(control);
    if (!row) return 0;
    const auto d = [](auto number) { return static_cast<double>(number); };
    // The menu shows the position of the target rate in the list, not the rate.
    if (const auto source = audioRowsCustomSource(control)) return d(p.customUpsamplingTargetIndex(source));
    if (control.starts_with("audioUnitsItem")) {
        // The prefix has 14 characters, so position 14 is the slot's digit: audioUnitsItem3Button
        // gives '3' - '1' = 2. The lookup at the top lets only names from the table through, so
        // the digit is there and lies between 1 and 4.
        const auto& slot = p.effectSlots[static_cast<std::size_t>(control[14] - '1')];
        // Item 0 of the menu is no effect, so effects are shifted by one: a slot holding effect 4
        // shows item 5, and an empty slot shows item 0.
        return slot ? d(*slot + 1) : 0.0;
    }
    // The readers capture nothing, so they convert to plain function pointers and the table can be
    // built once for all presenters. Each takes the presenter as its own argument and reads the
    // current field at every call. The algorithm is the one translated value: model 3 reads as
    // item 1, and another model as item 0.
    static const std::vector<std::pair<std::string_view, double (*)(const AudioSettingsPresenter&)>> values = {
        {"computerScreenSleepButton", [](const AudioSettingsPresenter& p) { return p.noScreenSleep ? 1.0 : 0.0; }},
        {"audioBufferSlider", [](const AudioSettingsPresenter& p) { return double(p.maxAudioBufferSize); }},
        {"polarityGlobalButton", [](const AudioSettingsPresenter& p) { return p.globalPolarityInversion ? 1.0 : 0.0; }},
        {"polarityTrackButton", [](const AudioSettingsPresenter& p) { return p.perTrackPolarityInversion ? 1.0 : 0.0; }},
        {"audioUnitsUseButton", [](const AudioSettingsPresenter& p) { return p.effectsEnabled ? 1.0 : 0.0; }},
        {"audioUnitsRealtimeButton", [](const AudioSettingsPresenter& p) { return p.effectsRealtime ? 1.0 : 0.0; }},
        {"audioUnitsUseApiV3Button", [](const AudioSettingsPresenter& p) { return p.effectsAuV3 ? 1.0 : 0.0; }},
        {"upsamplingTypeButton", [](const AudioSettingsPresenter& p) { return double(p.forcedUpsampling); }},
        {"upsamplingDsdTargetButton", [](const AudioSettingsPresenter& p) { return double(p.dsdUpsamplingTarget); }},
        {"upsamplingAlgorithmButton", [](const AudioSettingsPresenter& p) { return p.upsamplingAlgorithm == 3 ? 1.0 : 0.0; }},
        {"upsamplingSoxBandwidthSlider", [](const AudioSettingsPresenter& p) { return p.soxBandwidth; }},
        {"upsamplingSoxFLenSlider", [](const AudioSettingsPresenter& p) { return double(p.soxFilterLength); }},
        {"upsamplingSoxAASlider", [](const AudioSettingsPresenter& p) { return p.soxAntiAliasing; }},
        {"upsamplingSoxPhaseSlider", [](const AudioSettingsPresenter& p) { return double(p.soxPhase); }},
        {"upsamplingR8bBandwidthSlider", [](const AudioSettingsPresenter& p) { return p.r8bBandwidth; }},
        {"upsamplingR8bStopBandAttnSlider", [](const AudioSettingsPresenter& p) { return p.r8bStopBandAttn; }},
        {"upsamplingR8bPhaseButton", [](const AudioSettingsPresenter& p) { return p.r8bPhaseLinear ? 1.0 : 0.0; }},
        {"upsamplingDsdFilterTypeButton", [](const AudioSettingsPresenter& p) { return double(p.dsdSdmFilter); }},
        {"upsamplingDsdSafeVolButton", [](const AudioSettingsPresenter& p) { return double(p.dsdSafeVolumeReduction); }},
        {"volumeReplayGainButton", [](const AudioSettingsPresenter& p) { return double(p.volumeLevelling); }},
        {"volumeUseSwButton", [](const AudioSettingsPresenter& p) { return p.softwareVolume ? 1.0 : 0.0; }},
        {"volumeMaxSlider", [](const AudioSettingsPresenter& p) { return p.volumeMaxLevel; }},
        {"volumeStepsValue", [](const AudioSettingsPresenter& p) { return p.volumeStepDb; }},
        {"dacVolumeMaxSlider", [](const AudioSettingsPresenter& p) { return p.volumeMaxLevel; }},
        {"dacVolumeDisableMaxAlertButton", [](const AudioSettingsPresenter& p) { return p.volumeDisableMaxAlert ? 1.0 : 0.0; }},
        {"dacInputOverrideMfgButton", [](const AudioSettingsPresenter& p) { return p.overrideManufacturerSettings ? 1.0 : 0.0; }},
        {"capabilityUpnpPcmMaxRateButton", [](const AudioSettingsPresenter& p) { return double(p.upnpMaxPcmRateIndex); }},
        {"capabilityUpnpMaxbitdepthButton", [](const AudioSettingsPresenter& p) { return double(p.upnpMaxBitdepthIndex); }},
        {"capabilityUpnpDsdMaxRateButton", [](const AudioSettingsPresenter& p) { return double(p.upnpMaxDsdRateIndex); }},
        {"capabilityUpnpAvoidRawPcmButton", [](const AudioSettingsPresenter& p) { return p.upnpAvoidRawPcm ? 1.0 : 0.0; }},
        {"capabilityUpnpGaplessWorkaroundButton",
         [](const AudioSettingsPresenter& p) { return p.upnpGaplessWorkaround ? 1.0 : 0.0; }},
        {"capabilityUpnpBufferCutWorkaroundButton",
         [](const AudioSettingsPresenter& p) { return p.upnpBufferCutWorkaround ? 1.0 : 0.0; }},
        {"capabilityChromecastForceHiresButton",
         [](const AudioSettingsPresenter& p) { return p.chromecastForceHires ? 1.0 : 0.0; }},
        {"capabilityStereoOnlyButton", [](const AudioSettingsPresenter& p) { return p.stereoOnly ? 1.0 : 0.0; }},
        {"audioExclusiveModeButton", [](const AudioSettingsPresenter& p) { return p.hogMode ? 1.0 : 0.0; }},
        {"audioIntModeButton", [](const AudioSettingsPresenter& p) { return p.integerMode ? 1.0 : 0.0; }},
        {"audioDirectModeButton", [](const AudioSettingsPresenter& p) { return p.directMode ? 1.0 : 0.0; }},
        {"audioLargeCoreIoButton", [](const AudioSettingsPresenter& p) { return p.largeIoBuffer ? 1.0 : 0.0; }},
        {"audioIntModeTypeButton", [](const AudioSettingsPresenter& p) { return double(p.audioEngine); }},
        {"capabilityMqaAutoButton", [](const AudioSettingsPresenter& p) { return p.mqaAutodetect ? 1.0 : 0.0; }},
        {"capabilityMqaButton", [](const AudioSettingsPresenter& p) { return double(p.mqaOverride); }},
        {"capabilityNativeDsdButton", [](const AudioSettingsPresenter& p) { return double(p.dopMode); }},
        {"capabilityDsdBoostButton", [](const AudioSettingsPresenter& p) { return double(p.dsdToPcmBoostGain); }},
        {"bridgeMaxSplRateButton", [](const AudioSettingsPresenter& p) { return double(p.maxSampleRateLimit); }},
        {"bridgeLatencyButton", [](const AudioSettingsPresenter& p) { return double(p.sampleRateSwitchingLatency); }},
        {"bridgeMaxBitdepthButton", [](const AudioSettingsPresenter& p) { return p.maxBitDepth24 ? 1.0 : 0.0; }},
        {"muteSplChangeButton", [](const AudioSettingsPresenter& p) { return p.muteDuringRateChange ? 1.0 : 0.0; }},
    };
    // This table is asked before the user default. Some rows, such as the direct mode and the
    // engine type, name a default and also have a reader here, and for those the presenter's field
    // decides. Rows with neither, such as the effect setup buttons, read as 0.
    for (const auto& [name, read] : values)
        if (name == control) return read(p);
    // The rows the page keeps in its own user defaults (the system optimisation).
    return row->userDefault.empty() ? 0.0 : d(UserDefaults::getInteger(std::string(row->userDefault)));
}

// The way from a control on the page to its setter. The value is clamped or turned into an index
// or a flag, the setter decides whether to take it, and the result carries its answer with the
// value to show. An unknown control gives an empty change and touches nothing.
AudioRowChange applyAudioSettingsRow(AudioSettingsPresenter& p, std::string_view control, double value)
{
    const auto* row = findAudioSettingsRow(control);
    // NaN and infinity are stopped here because the casts to whole numbers below are undefined for
    // them.
    if (!row || !std::isfinite(value)) return {};
    double shown = value;
    // Only sliders are clamped: 120 on the SoX bandwidth becomes 99.5 and is stored, instead of
    // being refused by the setter. Menus and switches keep the value as given.
    if (row->kind == AudioRowKind::slider || row->kind == AudioRowKind::sliderWithField) {
        // The buffer's upper end depends on the machine's memory. Its row holds 0 there, which
        // lies below the minimum of 256, and std::clamp must not be called with its ends crossed.
        const double maximum = control == "audioBufferSlider"
                                   ? static_cast<double>(audioBufferSliderMaximum(p.physicalMemoryMebibytes()))
                                   : row->maximum;
        shown = std::clamp(value, row->minimum, maximum);
    }
    // A value other than 0 counts as on, so 0.5 or -1 switches on as well.
    const bool on = value != 0;
    // A menu index below 0 is no selection; beyond the menu, no item.
    const int index = value < 0 || value > 1e6 ? -1 : static_cast<int>(value);
    // With a negative index the setter isn't called and the given value is shown as not applied.
    // Otherwise the setter does the range check: 7 on the upsampling type is passed on, refused
    // there, and returned with applied false. Fractions are cut before that, so 2.9 selects item
    // 2.
    const auto indexed = [&](auto&& setter) {
        return index < 0 ? audioRowsResult(false, value) : audioRowsResult(setter(static_cast<unsigned>(index)), index);
    };
    // The value and the accessibility text follow the state that was asked for, even when the
    // setter refused it. A caller has to look at applied before showing them.
    const auto flag = [&](bool applied) {
        auto change = audioRowsResult(applied, on ? 1 : 0);
        change.accessibility = std::string(on ? row->accessibilityOn : row->accessibilityOff);
        return change;
    };
    // The settings the page writes itself: the user default, the mirror, then the remote.
    const auto ownDefault = [&](std::int64_t stored, const std::string& subPage) {
        // The key comes from the row, so this must only be used for rows that name a user default.
        // audioSettingsRowValue reads the same key back.
        UserDefaults::setInteger(std::string(row->userDefault), stored);
        p.announceChange(false, subPage);
    };

    // The remaining branches compare the name with one control after another; this one covers all
    // eight custom target menus and passes the source rate along with the chosen item.
    if (const auto source = audioRowsCustomSource(control))
        return indexed([&](unsigned i) { return p.setUpsamplingTarget(source, i, false); });
    if (control.starts_with("audioUnitsItem")) {
        // The same digit as in audioSettingsRowValue, turned from the name's 1 to 4 into slots 0
        // to 3.
        const unsigned slot = static_cast<unsigned>(control[14] - '1');
        if (index < 0) return {};
        // Item 0 empties the slot and item n selects effect n - 1, so item 3 passes effect 2. The
        // lower limit of 0 keeps item 0 from becoming -1, which would turn into a huge unsigned
        // index.
        return audioRowsResult(
            p.setEffectFilter(slot, static_cast<std::uint64_t>(std::max(index - 1, 0)), index > 0, false), index);
    }
    if (control == "computerScreenSleepButton") {
        // There is no setter for this one: the field is changed directly, and this branch writes
        // no user default and announces nothing.
        p.noScreenSleep = on;
        p.refreshStatusTexts(0);
        p.notifyChanged(0);
        return flag(true);
    }
    // The four host tuner switches need nothing beyond their stored default, so they share one
    // branch and can't be refused.
    if (control == "hostTunEnableButton" || control == "hostTunNoSpotlightButton" || control == "hostTunNoTmButton" ||
        control == "hostTunNoiDevButton") {
        ownDefault(on ? 1 : 0, "");
        return flag(true);
    }
    if (control == "hostTunRestartAllButton") {
        p.restoreSystemTuning();
        // The tuner's state line changed: the clients read the page again.
        p.announceChange(false, "");
        // A button has no state of its own, so 0 is returned as its value.
        return audioRowsResult(true, 0);
    }
    if (control == "hostTunCUltraPrioButton") {
        // Only the levels 1 and 2 are taken as they are. No selection and a number past the menu,
        // such as 7, both fall back to the standard level 0, and the level stored is also the one
        // shown.
        const int level = index == 1 || index == 2 ? index : 0;
        ownDefault(level, "");
        return audioRowsResult(true, level);
    }
    // The size is already clamped, so 100 reaches the setter as 256.
    if (control == "audioBufferSlider")
        return audioRowsResult(p.setMaxAudioBufferSize(static_cast<std::uint64_t>(shown), false), shown);
    // From here on the page's changes are passed with fromRemote false where the setter takes that
    // flag. A refusal, for instance by the device gate, comes back through the helper.
    if (control == "polarityGlobalButton") return flag(p.setGlobalPolarityInversion(on, false));
    if (control == "polarityTrackButton") return flag(p.setPerTrackPolarityInversion(on, false));
    if (control == "audioUnitsUseButton") return flag(p.setEffectsEnabled(on));
    if (control == "audioUnitsRealtimeButton") return flag(p.setEffectsRealtime(on, false));
    if (control == "audioUnitsUseApiV3Button") return flag(p.setEffectsAuV3(on, false));
    if (control == "upsamplingTypeButton") return indexed([&](unsigned i) { return p.setForcedUpsampling(i); });
    // Item 1 is model 3, r8brain, and item 0 is model 2, SoX: the reverse of what
    // audioSettingsRowValue does.
    if (control == "upsamplingAlgorithmButton")
        return indexed([&](unsigned i) { return p.setUpsamplingAlgorithm(i == 1 ? 3 : 2); });
    if (control == "upsamplingDsdTargetButton")
        return indexed([&](unsigned i) { return p.setDsdUpsamplingTarget(i, false); });
    if (control == "upsamplingDsdFilterTypeButton")
        return indexed([&](unsigned i) { return p.setDsdSdmFilter(i, false); });
    // The item's index is the reduction in decibels: item 0 is none and item 3 is 3 dB.
    if (control == "upsamplingDsdSafeVolButton")
        return indexed([&](unsigned i) { return p.setDsdSafeVolumeReduction(static_cast<int>(i), false); });
    if (control == "upsamplingSoxBandwidthSlider") return audioRowsResult(p.setSoxBandwidth(shown, false), shown);
    // The filter length is a whole number, so the fraction is dropped from the value shown as
    // well: 1000.7 is stored and shown as 1000.
    if (control == "upsamplingSoxFLenSlider") {
        shown = std::trunc(shown);
        return audioRowsResult(p.setSoxFilterLength(static_cast<unsigned>(shown), false), shown);
    }
    if (control == "upsamplingSoxAASlider") return audioRowsResult(p.setSoxAntiAliasing(shown, false), shown);
    // The phase is stored whole; both controls keep the value as typed, within its range.
    if (control == "upsamplingSoxPhaseSlider")
        return audioRowsResult(p.setSoxPhase(static_cast<unsigned>(shown), false), shown);
    // Both r8brain sliders take fractions, and the clamped value is stored and shown unchanged.
    if (control == "upsamplingR8bBandwidthSlider") return audioRowsResult(p.setR8bBandwidth(shown, false), shown);
    if (control == "upsamplingR8bStopBandAttnSlider")
        return audioRowsResult(p.setR8bStopBandAttenuation(shown, false), shown);
    if (control == "upsamplingR8bPhaseButton") return flag(p.setR8bPhaseLinear(on, false));
    if (control == "volumeReplayGainButton") return indexed([&](unsigned i) { return p.setVolumeLevelling(i, false); });
    if (control == "volumeUseSwButton") return flag(p.setSoftwareVolume(on, false));
    // Two sliders in different sections set the same level, so a change of one has to show in the
    // other as well.
    if (control == "volumeMaxSlider" || control == "dacVolumeMaxSlider")
        return audioRowsResult(p.setVolumeMaxLevel(shown, false), shown);
    if (control == "dacVolumeDisableMaxAlertButton") return flag(p.setVolumeDisableMaxAlert(on, false));
    if (control == "dacInputOverrideMfgButton") return flag(p.setOverrideManufacturerSettings(on));
    if (control == "capabilityUpnpPcmMaxRateButton") return indexed([&](unsigned i) { return p.setUpnpMaxPcmRate(i); });
    if (control == "capabilityUpnpMaxbitdepthButton")
        return indexed([&](unsigned i) { return p.setUpnpMaxPcmBitdepth(i); });
    if (control == "capabilityUpnpDsdMaxRateButton") return indexed([&](unsigned i) { return p.setUpnpMaxDsdRate(i); });
    if (control == "capabilityUpnpAvoidRawPcmButton") return flag(p.setUpnpAvoidRawPcm(on));
    if (control == "capabilityUpnpGaplessWorkaroundButton") return flag(p.setUpnpGaplessWorkaround(on));
    if (control == "capabilityUpnpBufferCutWorkaroundButton") return flag(p.setUpnpBufferCutWorkaround(on));
    if (control == "capabilityChromecastForceHiresButton") return flag(p.setChromecastForceHires(on));
    if (control == "capabilityStereoOnlyButton") return flag(p.setStereoOnly(on));
    if (control == "audioExclusiveModeButton") return flag(p.setHogMode(on, false));
    if (control == "audioIntModeButton") return flag(p.setIntegerMode(on, false));
    if (control == "audioDirectModeButton") return flag(p.setDirectMode(on, false));
    if (control == "audioLargeCoreIoButton") return flag(p.setLargeIoBuffer(on, false));
    // This setter takes a signed number; the cast can't change the value, since indexed passes on
    // nothing below 0 or above a million.
    if (control == "audioIntModeTypeButton")
        return indexed([&](unsigned i) { return p.setAudioEngine(static_cast<int>(i), false); });
    if (control == "capabilityMqaAutoButton") return flag(p.setMqaAutodetect(on, false));
    if (control == "capabilityMqaButton") return indexed([&](unsigned i) { return p.setMqaDeviceOverride(i); });
    if (control == "capabilityNativeDsdButton")
        return indexed([&](unsigned i) { return p.setNativeDsdCapabilityOverride(i); });
    if (control == "capabilityDsdBoostButton")
        return indexed([&](unsigned i) { return p.setDsdToPcmBoostGain(static_cast<int>(i), false); });
    if (control == "bridgeMaxSplRateButton") return indexed([&](unsigned i) { return p.setMaxSampleRateLimit(i, false); });
    if (control == "bridgeLatencyButton")
        return indexed([&](unsigned i) { return p.setSampleRateSwitchingLatency(i, false); });
    if (control == "bridgeMaxBitdepthButton") return flag(p.setMaxBitDepth24(on, false));
    if (control == "muteSplChangeButton") return flag(p.setMuteDuringRateChange(on, false));
    // Rows without a branch end here with nothing changed: the four effect setup buttons and the
    // volume step, which moves through increaseVolumeStep and decreaseVolumeStep instead.
    return {};
}

// Text typed into a field takes the same way as a slider once it is a number, clamping included:
// "120" in the SoX bandwidth field ends up as 99.5.
AudioRowChange applyAudioSettingsText(AudioSettingsPresenter& presenter, std::string_view control,
                                      std::string_view text)
{
    // Only spaces are trimmed. A tab or another blank stays in the text and makes the conversion
    // fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0;
    // std::from_chars doesn't depend on the locale: "85.5" is read in full, while "85,5" stops at
    // the comma and is rejected by the test of the end position. A leading plus sign and an empty
    // text give an error. "nan" and "inf" do convert, hence the separate test for a finite value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a whole number: "nan", "inf" and trailing words change nothing.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return {};
    return applyAudioSettingsRow(presenter, control, value);
}

// The answer has one entry for each item of the DSD target menu, in the menu's order. The rates
// are given as multiples, so a device that supports 64 and 128 gives true, true, false, false,
// false.
std::vector<bool> audioDsdTargetItemsEnabled(const std::vector<std::uint32_t>& supportedDsdRates)
{
    // The first item, DSD64, is enabled without looking at the list, so the menu keeps one usable
    // item even when the list is empty.
    std::vector<bool> enabled{true};
    for (const std::uint32_t multiple : {128u, 256u, 512u, 1024u})
        enabled.push_back(std::find(supportedDsdRates.begin(), supportedDsdRates.end(), multiple) !=
                          supportedDsdRates.end());
    return enabled;
}

// One entry for each item of the upsampling type menu. Only the last, conversion to DSD, depends
// on the device; it stands at index 5, the type that audioRowsUpsamplingToDsd tests for.
std::vector<bool> audioUpsamplingTypeItemsEnabled(bool deviceHasDsdRates)
{
    return {true, true, true, true, true, deviceHasDsdRates};
}

// The figure is the full size in mebibytes, as held in maxAudioBufferSize, not the halved one in
// the user default: 1024 gives "1024 MB".
std::string audioBufferSizeText(std::uint64_t mebibytes)
{
    return std::to_string(mebibytes) + " MB";
}

}  // namespace Corvelane::Settings
