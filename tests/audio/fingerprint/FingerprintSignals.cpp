// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/audio/fingerprint/FingerprintSignals.h"

#include <algorithm>
#include <cmath>

namespace FingerprintSignals {

namespace {

// The sine of `turns` whole turns, from a table of a whole turn in 4,096 steps, between them on
// the straight line: within 3e-7 of std::sin, well inside the last bit of the quietest signal
// here (six steps of 16 bits), at a fraction of libm's cost, which was most of what the table of
// cases cost. The phases are given in turns, not radians: a division by 2 pi per sine was half
// of what the table itself cost.
double tableSin(double turns)
{
    constexpr int steps = 4096;
    static const std::vector<double> table = [] {
        std::vector<double> t(steps + 1);
        for (int k = 0; k <= steps; ++k)
            t[std::size_t(k)] = std::sin(2 * M_PI * k / steps);
        return t;
    }();
    const double at = (turns - std::floor(turns)) * steps;
    const int k = std::min(int(at), steps - 1);
    const double* t = table.data() + k;
    return t[0] + (t[1] - t[0]) * (at - k);
}

}  // namespace

std::vector<std::int16_t> generate(Signal signal, int rate, int channels, std::size_t frames)
{
    std::vector<std::int16_t> samples(frames * std::size_t(channels));
    std::uint32_t noise = 12345;
    const bool tones = signal == Signal::Music || signal == Signal::Quiet;
    for (std::size_t f = 0; f < frames; f++) {
        // The slow sweeps are the same in every channel: worked out once a frame, as the sines
        // are most of what the table of cases costs.
        const double t = double(f) / rate;
        const double sweep = tones ? tableSin(t * (1.7 / (2 * M_PI))) : 0;
        const double wobble = tones ? tableSin(t * (3.1 / (2 * M_PI))) : 0;
        for (int ch = 0; ch < channels; ch++) {
            std::int32_t v = 0;
            if (tones) {
                noise = noise * 1664525u + 1013904223u;
                // Tones that move through time plus noise, different in every channel, so that
                // sub-fingerprints change from frame to frame.
                const double tone = tableSin((300 + 90 * ch + 400 * sweep) * t) +
                                    0.5 * tableSin((1250 + 37 * ch) * t * (1 + 0.2 * wobble));
                v = signal == Signal::Music ? std::int32_t(tone * 12000) + std::int32_t(noise >> 20) - 2048
                                              // A few steps of the last bit: one step of difference
                                              // in what the resampler makes shows in the bits.
                                              : std::int32_t(std::lround(tone * 6)) + std::int32_t(noise >> 30) - 2;
            } else if (signal == Signal::FullScale) {
                // A square wave at the limits: the widest sums, clipped outputs.
                v = ((f / std::size_t(7 + ch)) % 2) ? 32767 : -32768;
            }
            samples[f * std::size_t(channels) + std::size_t(ch)] = std::int16_t(std::clamp(v, -32768, 32767));
        }
    }
    return samples;
}

}  // namespace FingerprintSignals
