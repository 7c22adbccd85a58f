// SPDX-License-Identifier: GPL-3.0-or-later
// The header's back and forward chevrons, the settings button and the mini-player switch.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// The forward chevron in points [d, e] from the top-left corner; `mirror` turns [d, e] into
// [30 - d, e], the back chevron.
Path chevron(const Rect& f, bool mirror)
{
    // The mirror uses a fixed width of 30 points, not the frame's: 11.83 becomes 18.17 and the tip
    // at 19.76 becomes 10.24. In a frame of another width the two chevrons no longer sit
    // symmetrically.
    const auto at = [&](double d, double e) { return f.fromTopLeft(mirror ? 30 - d : d, e); };
    Path p;
    p.moveTo(at(11.83, 9.09));
    p.lineTo(at(19.76, 14.55));
    p.curveTo(at(19.76, 15.45), at(20.08, 14.76), at(20.08, 15.24));
    p.lineTo(at(11.83, 20.91));
    p.curveTo(at(11.09, 20.76), at(11.59, 21.08), at(11.25, 21.01));
    p.curveTo(at(11.24, 20), at(10.93, 20.51), at(10.99, 20.17));
    // The two inner edges overshoot and cross near x 18.5. The small triangle this makes lies
    // inside the tip and turns the same way as the outline, so nonzero winding keeps it filled.
    p.lineTo(at(19.17, 14.55));
    p.lineTo(at(19.17, 15.45));
    p.lineTo(at(11.24, 10));
    p.curveTo(at(11.09, 9.24), at(10.99, 9.83), at(10.93, 9.49));
    p.curveTo(at(11.83, 9.09), at(11.25, 8.99), at(11.59, 8.92));
    p.close();
    return p;
}

}  // namespace

void StyleKit::drawNavNext(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, chevron(f, false), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawNavPrevious(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, chevron(f, true), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawSettingsButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The arguments are left, right, bottom, top, while fractionRect wants left, bottom, right,
    // top; keep the swap when adding a knob.
    const auto knob = [&](double l, double r, double b, double t) {
        p.addOval(fractionRect(f, l, b, r, t),
                  Turn::counterClockwise);
    };
    knob(0.30769, 0.43519, 0.68395, 0.85);
    knob(0.37144, 0.49894, 0.15, 0.31605);
    knob(0.59019, 0.70519, 0.42512, 0.57488);
    // Each row is two segments that stop just short of its knob, so no line runs through the
    // circle. The top knob spans 0.30769 to 0.43519, and its segments end at 0.30352 and resume at
    // 0.43851.
    const struct {
        double y, x0, x1;
    } segments[] = {{0.76749, 0.43851, 0.82499}, {0.76749, 0.175, 0.30352}, {0.50008, 0.70993, 0.82501},
                    {0.50008, 0.175, 0.5865},    {0.23262, 0.50221, 0.82501}, {0.23262, 0.175, 0.3672}};
    for (const auto& s : segments) addPolyline(p, {f.at(s.x0, s.y), f.at(s.x1, s.y)}, false);
    p.setLineWidth(1.28);
    strokeIn(c, p, colour);
}

Rect StyleKit::wholePointSize(const Rect& f)
{
    // Rounds the size to the nearest whole point, halves upwards, and leaves the origin alone:
    // 24.5 becomes 25.
    return {f.minX(), f.minY(), std::floor(f.width + 0.5), std::floor(f.height + 0.5)};
}

void StyleKit::drawMiniPlayerButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour background = darkMode ? buttonBack_dark() : buttonBack_light();
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path back;
    back.addRect(wholePointSize(f));
    // The background follows only darkMode and has to be filled first, or it would cover the icon.
    fillIn(c, back, background);

    Path p;
    // The back square's top-right corner, counter-clockwise.
    p.moveTo(f.at(0.64583, 0.66667));
    p.lineTo(f.at(0.4375, 0.66667));
    // The arc's name fixes its bend: this one sets off to the left and arrives going down, which
    // rounds the corner outwards. The other kind would cut into it.
    p.arcLeavingHorizontally(f.at(0.41666, 0.64583));
    // The strip stops at 0.625, above the front square's top edge at 0.60416, so a gap separates
    // the two squares. The stub at the lower right keeps the same distance sideways.
    p.lineTo(f.at(0.41666, 0.625));
    p.lineTo(f.at(0.4375, 0.625));
    p.lineTo(f.at(0.4375, 0.63541));
    p.arcLeavingVertically(f.at(0.44791, 0.64583));
    p.lineTo(f.at(0.63542, 0.64583));
    p.arcLeavingHorizontally(f.at(0.64583, 0.63541));
    p.lineTo(f.at(0.64583, 0.44791));
    p.arcLeavingVertically(f.at(0.63542, 0.43751));
    p.lineTo(f.at(0.625, 0.43751));
    p.lineTo(f.at(0.625, 0.41666));
    p.lineTo(f.at(0.64583, 0.41666));
    p.arcLeavingHorizontally(f.at(0.66667, 0.43751));
    p.lineTo(f.at(0.66667, 0.64583));
    p.arcLeavingVertically(f.at(0.64583, 0.66667));
    p.close();
    // The front square: a ring, outer edge counter-clockwise, inner edge clockwise.
    p.addRoundedRect(fractionRect(f, 0.33333, 0.33333, 0.60417, 0.60416),
                     0.02083 * f.width, 0.02083 * f.height, Turn::counterClockwise);
    p.addRoundedRect(fractionRect(f, 0.35416, 0.35417, 0.58333, 0.58333),
                     0.0104 * f.width, 0.0104 * f.height, Turn::clockwise);
    fillIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
