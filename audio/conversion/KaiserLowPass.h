// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Kaiser-windowed sinc low-pass both DSD filters are designed with.

#include <vector>

namespace Corvelane::Audio {

// A low-pass for `rate` (Hz) passing up to `pass` and stopping from `stop`, `attenuationDb`
// down there, normalised to unit gain at DC. Odd length, so its delay is a whole number of
// samples. Any thread.
std::vector<double> kaiserLowPass(double rate, double pass, double stop, double attenuationDb);

}  // namespace Corvelane::Audio
