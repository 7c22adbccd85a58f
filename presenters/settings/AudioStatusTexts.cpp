// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioStatusTexts.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"

#include <array>
#include <charconv>

namespace Corvelane::Settings {

namespace {

using Util::localizedString;

// `value` with `decimals` decimals, rounded, with a point in every locale.
std::string audioStatusFixed(double value, int decimals)
{
    std::array<char, 64> buffer{};
    // Writes no terminator, so the string is built from the returned end pointer. A value whose
    // digits do not fit the 64 bytes, such as 1e100, fails and becomes "0".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer.data(), result.ptr);
}

std::string audioStatusFormat(const char* key, const std::string& value)
{
    return Util::fillPlaceholders(localizedString(key), {value});
}

const char* sampleRateLimitKey(std::uint32_t limit)
{
    // The limit is a position in this list, not a rate in Hz: 0 is no limit, 3 is 88.2 kHz, 8 is
    // 384 kHz. The order must match the stored numbers.
    static constexpr std::array<const char*, 9> keys = {
        "SampleRateNoLimit", "SampleRate44_1", "SampleRate48",    "SampleRate88_2", "SampleRate96",
        "SampleRate176_4",   "SampleRate192",  "SampleRate352_8", "SampleRate384"};
    // Null for a position past the end; the caller then leaves the value after its label blank.
    return limit < keys.size() ? keys[limit] : nullptr;
}

std::string processingSummaryOf(const AudioStatusInputs& in)
{
    // Collects the filled slots in slot order. An effect placed in two slots counts twice.
    std::vector<std::uint64_t> used;
    for (const auto& slot : in.effectSlots)
        if (slot) used.push_back(*slot);
    // Returns before the realtime line, so that line appears only when effects are on and at least
    // one slot is filled.
    if (!in.effectsEnabled || used.empty()) return localizedString("SettingsNoDSPActive");
    std::string text;
    // A single effect is shown by its name, several by their number. The bounds check keeps a slot
    // position beyond the effect list from reading past its end; the name is then empty.
    if (used.size() == 1)
        text = used.front() < in.effectNames.size() ? in.effectNames[used.front()] : std::string();
    else
        text = Util::utf8Prefix(audioStatusFormat("SettingsProcessingSummary", std::to_string(used.size())), 255);
    if (in.effectsRealtime) text += "\n" + localizedString("SettingsProcessingRealtimeSummary");
    return text;
}

std::string upsamplingSummaryOf(const AudioStatusInputs& in)
{
    static constexpr std::array<const char*, 6> types = {
        "SettingsAudioUpsplTypeNone", "SettingsAudioUpsplTypePowerTwo", "SettingsAudioUpsplTypeMax",
        "SettingsAudioUpsplTypeX2",   "SettingsAudioUpsplTypeCustom",   "SettingsAudioUpsplTypeToDsd"};
    static constexpr std::array<const char*, 5> dsdMultiples = {"64", "128", "256", "512", "1024"};
    // Only 3 selects the first text; every other number, the default 2 included, gives the second.
    std::string text = localizedString(in.upsamplingAlgorithm == 3 ? "SettingsAudioUpsplAlgoR8brain"
                                                                   : "SettingsAudioUpsplAlgoSox");
    text += "\n";
    // An unknown type adds nothing, so the second line stays empty instead of indexing past the
    // table.
    if (in.forcedUpsampling < types.size()) text += localizedString(types[in.forcedUpsampling]);
    // The multiple belongs to type 5 alone and follows its text directly: target 2 adds "256". A
    // target above 4 adds no number.
    if (in.forcedUpsampling == 5 && in.dsdUpsamplingTarget < dsdMultiples.size())
        text += dsdMultiples[in.dsdUpsamplingTarget];
    return text;
}

std::string levellingSummaryOf(const AudioStatusInputs& in)
{
    std::string text;
    // The gain line needs both a levelling mode and active processing. With levelling on but
    // nothing being processed, only the mode is shown.
    if (in.volumeLevelling != 0 && in.processingActive)
        text = audioStatusFormat("SettingsAudioVolumeLevellingRGValue", audioStatusFixed(in.replayGainDb, 1)) + "\n";
    switch (in.volumeLevelling) {
    case 2: return text + localizedString("SettingsAudioVolumeLevellingByTrack");
    case 1: return text + localizedString("SettingsAudioVolumeLevellingByAlbum");
    default: return text + localizedString("SettingsAudioVolumeLevellingNone");
    }
}

std::string dacInputSummaryOf(const AudioStatusInputs& in)
{
    std::string text;
    // Without hog mode the integer mode setting is not shown at all. With it, "on" needs both the
    // setting and an available integer PCM format, so a wanted but unavailable mode reads as off.
    if (in.hogMode)
        text = localizedString("SettingsDACIntegerModeLabel") +
               localizedString(in.integerMode && in.integerPcmFormatAvailable ? "OnValue" : "OffValue");
    else
        text = localizedString("SettingsDACNoHogMode");
    // Avoids a leading empty line should the localised text above be empty.
    if (!text.empty()) text += "\n";
    text += localizedString("SettingsDACSplRateLimitLabel");
    if (const char* key = sampleRateLimitKey(in.maxSampleRateLimit)) text += localizedString(key);
    return text;
}

}  // namespace

void refreshAudioStatusTexts(const AudioStatusInputs& in, int part, AudioStatusTexts& texts)
{
    // The three blocks overlap on part 0, which runs them all. A part other than 0, 1 or 2 matches
    // none and leaves every text unchanged.
    if (part == 0) {
        // The tuner's actual state goes before the preference: while it is stopping the line says
        // so even if the switch is already off. The preference decides between ready and disabled
        // only in the other states.
        const char* tuner = in.hostTunerState == 2   ? "SettingsHostTunStopping"
                            : in.hostTunerState == 1 ? "OnValue"
                            : in.useHostTune         ? "SettingsHostTunReady"
                                                     : "SettingsHostTunDisabled";
        texts.hostTunerStatusText = localizedString("SettingsHostTunLabel") + localizedString(tuner);
        texts.screenSleepStatusText =
            localizedString("SettingsScreenSleepLabel") +
            localizedString(in.noScreenSleep ? "SettingsScreenSleepDisabled" : "SettingsScreenSleepAllowed");
        texts.processingSummary = processingSummaryOf(in);
        texts.upsamplingSummary = upsamplingSummaryOf(in);
        texts.levellingSummary = levellingSummaryOf(in);
        texts.dacInputSummary = dacInputSummaryOf(in);
    }
    if (part == 0 || part == 2) {
        // Converts MiB to GiB, shown with two decimals: 256 gives "0.25", 1536 gives "1.50".
        const float gibibytes = static_cast<float>(in.maxAudioBufferSize) / 1024.0f;
        // Inversion of everything takes precedence over the per-track one, so only one polarity is
        // named.
        texts.loadingSummary =
            audioStatusFormat("SettingsLoadState", audioStatusFixed(gibibytes, 2)) + "\n" +
            localizedString(in.globalPolarityInversion  ? "SettingsInvertedPolarity"
                            : in.perTrackPolarityActive ? "SettingsPerTrackPolarity"
                                                        : "SettingsNormalPolarity");
    }
    if (part == 0 || part == 1) {
        // The level is written only while software volume is on, on a line of its own: -6 gives
        // "-6.0dB".
        texts.swVolumeSummary = in.softwareVolume ? localizedString("SettingsAudioVolumeSwActive") + "\n" +
                                                        audioStatusFixed(in.swVolumeDb, 1) + "dB"
                                                  : localizedString("SettingsAudioVolumeSwInactive");
        // Both the level and the limit need a device volume. The limit is rounded to a whole
        // percent, so 100.0 reads "100%".
        texts.dacVolumeSummary = in.dacHasVolume
                                     ? localizedString("SettingsDACVolumeActive") + audioStatusFixed(in.dacVolumeDb, 1) +
                                           "dB\n" + localizedString("SettingsDACVolumeLimit") +
                                           audioStatusFixed(in.volumeMaxLevel, 0) + "%"
                                     : localizedString("SettingsDACVolumeInactive");
    }
}

}  // namespace Corvelane::Settings
