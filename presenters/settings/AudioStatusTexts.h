// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status lines of the audio settings: the overview of the audio page and the detailed
// audio view show them. Each is a localised label followed directly by a localised value,
// lines separated by "\n"; numbers are written with a point whatever the locale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Settings {

// What the lines are made of: the audio settings' mirror of the engine, the preferences and
// the signal path that plays.
struct AudioStatusInputs {
    int hostTunerState = 0;  // 1 running, 2 stopping
    bool useHostTune = false;
    bool noScreenSleep = false;
    bool effectsEnabled = false;
    bool effectsRealtime = false;
    std::array<std::optional<std::uint64_t>, 4> effectSlots;
    std::vector<std::string> effectNames;  // the effect list; a slot holds a position in it
    std::uint32_t upsamplingAlgorithm = 2;
    std::uint32_t forcedUpsampling = 0;
    std::uint32_t dsdUpsamplingTarget = 0;
    int volumeLevelling = 0;  // 0 none, 1 by album, 2 by track
    bool processingActive = false;
    double replayGainDb = 0.0;
    bool hogMode = true;
    bool integerMode = true;
    bool integerPcmFormatAvailable = false;
    std::uint32_t maxSampleRateLimit = 0;
    std::uint64_t maxAudioBufferSize = 256;  // MiB
    bool globalPolarityInversion = false;
    bool perTrackPolarityActive = false;
    bool softwareVolume = false;
    double swVolumeDb = 0.0;
    bool dacHasVolume = false;
    double dacVolumeDb = 0.0;
    double volumeMaxLevel = 100.0;
};

struct AudioStatusTexts {
    std::string hostTunerStatusText;
    std::string screenSleepStatusText;
    std::string processingSummary;
    std::string upsamplingSummary;
    std::string levellingSummary;
    std::string dacInputSummary;
    std::string loadingSummary;
    std::string swVolumeSummary;
    std::string dacVolumeSummary;
};

// Rebuilds the lines of `part`: 0 all of them, 1 only the software and device volume lines,
// 2 only the loading line; the others are left as they are. Any thread.
void refreshAudioStatusTexts(const AudioStatusInputs& inputs, int part, AudioStatusTexts& texts);

}  // namespace Corvelane::Settings
