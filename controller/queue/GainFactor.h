// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The factor the loader applies to a track's samples, from the user's ReplayGain choice.

#include <optional>

namespace Corvelane::Controller {

struct GainInputs {
    // "CVLReplayGainNormalization": 0 off, 1 album, 2 track.
    int mode = 0;
    // "ForceUpsamplingType"; 5 is upsampling to DSD, which needs headroom even with ReplayGain off.
    int forceUpsamplingType = 0;
    // The track record's own values, in dB and as a linear peak.
    std::optional<double> trackGain;
    std::optional<double> trackPeak;
    std::optional<double> albumGain;
    std::optional<double> albumPeak;
};

// The linear factor, or nothing when the samples stay as they are. Any thread.
std::optional<double> replayGainFactor(const GainInputs& inputs);

}  // namespace Corvelane::Controller
