// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Colour.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Artwork {

// HSB is HSV: brightness is the largest component, saturation the spread over it.
Colour Colour::fromHsb(double hue, double saturation, double brightness, double alpha)
{
    // Subtracting the floor wraps the hue into one turn: 1.25 and -0.75 both become 0.25, giving h
    // 1.5, sector 1, f 0.5.
    const double h = (hue - std::floor(hue)) * 6;
    // A tiny negative hue such as -1e-20 rounds up to a full turn, so h is 6; capped to sector 5
    // with f 1, q equals p and the hue is still red.
    const int sector = std::min(5, int(h));
    const double f = h - sector;
    const double v = brightness, p = v * (1 - saturation), q = v * (1 - saturation * f),
                 t = v * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
    }
}

Colour::Hsb Colour::hsb() const
{
    const double hi = std::max({red, green, blue}), lo = std::min({red, green, blue});
    const double delta = hi - lo;
    Hsb out{0, hi > 0 ? delta / hi : 0, hi};
    if (delta <= 0) return out;
    double h = 0;
    if (hi == red)
        h = (green - blue) / delta;
    else if (hi == green)
        h = 2 + (blue - red) / delta;
    else
        h = 4 + (red - green) / delta;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, moved to 5.5, hue about
    // 0.917.
    out.hue = (h < 0 ? h + 6 : h) / 6;
    return out;
}

}  // namespace Corvelane::Artwork
