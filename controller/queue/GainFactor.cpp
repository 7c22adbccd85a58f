// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/queue/GainFactor.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Controller {

namespace {

double factorFor(double gain, const std::optional<double>& peak)
{
    // Never amplify past the loudest sample.
    double limit = peak && *peak > 0.0 ? *peak : 1.0;
    return std::min(1.0 / limit, std::pow(10.0, gain * 0.05));
}

}  // namespace

std::optional<double> replayGainFactor(const GainInputs& in)
{
    // A track without its own values borrows the album's, each value on its own.
    const std::optional<double> gain = in.trackGain ? in.trackGain : in.albumGain;
    const std::optional<double> peak = in.trackPeak ? in.trackPeak : in.albumPeak;
    switch (in.mode) {
    case 1:
        if (in.albumGain) return factorFor(*in.albumGain, in.albumPeak);
        [[fallthrough]];
    case 2:
        if (gain) return factorFor(*gain, peak);
        return std::nullopt;
    case 0:
        if (in.forceUpsamplingType != 5) return std::nullopt;
        if (in.trackPeak && *in.trackPeak < 0.99) return std::nullopt;
        // Very loud masters get more headroom than the fixed -2 dB.
        if (in.trackGain && *in.trackGain < -11.0) return std::pow(10.0, std::min(*in.trackGain + 11.0, -1.0) * 0.05);
        return 0.7943282347242815;
    default:
        return std::nullopt;
    }
}

}  // namespace Corvelane::Controller
