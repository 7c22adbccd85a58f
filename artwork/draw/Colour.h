// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An RGBA colour of the artwork, four components in 0..1, immutable once made.

namespace Corvelane::Artwork {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Colour&) const = default;
    // A copy with another alpha.
    Colour withAlpha(double a) const { return {red, green, blue, a}; }
    // Red, green and blue all `level`, opaque; grey(0) is black.
    static constexpr Colour grey(double level) { return {level, level, level, 1}; }
    // From hue (0..1 round the circle), saturation, brightness and alpha, in doubles throughout.
    static Colour fromHsb(double hue, double saturation, double brightness, double alpha);
    // Hue, saturation and brightness of this colour; the hue of a grey is 0.
    struct Hsb {
        double hue = 0;
        double saturation = 0;
        double brightness = 0;
    };
    Hsb hsb() const;
};

}  // namespace Corvelane::Artwork
