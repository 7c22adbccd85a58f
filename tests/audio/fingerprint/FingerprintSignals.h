// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals the fingerprint resampler is compared on, made with the folder's fixtures (compiled
// optimised: millions of samples per case).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FingerprintSignals {

enum class Signal { Music, Quiet, Silence, FullScale };

// `frames` frames of `channels` interleaved 16-bit samples at `rate`: tones that move through
// time plus noise (Music; Quiet, a few steps of the last bit), a square wave at the limits
// (FullScale), or zeros (Silence).
std::vector<std::int16_t> generate(Signal signal, int rate, int channels, std::size_t frames);

}  // namespace FingerprintSignals
