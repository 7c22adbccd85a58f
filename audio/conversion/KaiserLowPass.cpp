// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/conversion/KaiserLowPass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Corvelane::Audio {

namespace {

// Designs a low-pass by weighting a truncated sinc with a Kaiser window, whose shape needs the
// Bessel function I0, summed here from its power series; the taps are then scaled to sum to 1.
double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

}  // namespace

std::vector<double> kaiserLowPass(double rate, double pass, double stop, double attenuationDb)
{
    const double width = (stop - pass) / rate;
    const double beta = 0.1102 * (attenuationDb - 8.7);
    // Kaiser's length estimate, which needs stop above pass. Rate 2822400, pass 30000, stop 88200
    // and 60 dB give a width of 0.0206, so 175.6 rounds up to 176 and the length is 177, already
    // odd.
    std::size_t length = std::size_t(std::ceil((attenuationDb - 8.0) / (2.285 * 2 * M_PI * width))) + 1;
    length |= 1;
    const double cutoff = (pass + stop) / 2 / rate;
    std::vector<double> taps(length);
    const double middle = double(length - 1) / 2;
    double sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) - middle;
        const double sinc = t == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * t) / (M_PI * t);
        const double r = t / middle;
        taps[i] = sinc * besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(beta);
        sum += taps[i];
    }
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

}  // namespace Corvelane::Audio
