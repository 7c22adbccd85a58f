// SPDX-License-Identifier: GPL-3.0-or-later
// The list and editor controls, the quality badges and column-header icons, and the folder
// browser's icons.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// A fixed-size figure about the point at fractions (fx, fy), turned by half a turn when not
// active, filled once; the transformation goes no further than this call.
template <typename Build>
void drawTurned(Canvas& c, const Rect& f, double fx, double fy, bool active, const Colour& colour, Build build)
{
    // Paired with the restore at the end: without it the shift and the turn would carry over into
    // whatever is drawn next on the same canvas.
    c.save();
    // The shift must come before the turn, so that the figure turns about its own origin. In a 10
    // by 10 frame at (0, 0) with fractions 0.5 the origin lands on (5, 5); turned first, the same
    // shift would lead to (-5, -5).
    c.translate(f.minX() + fx * f.width, f.minY() + fy * f.height);
    c.rotate(active ? 0 : std::numbers::pi);
    Path p;
    // The builder works round (0, 0) in canvas units, not in fractions of the frame, so the figure
    // keeps its size when the frame grows and only its position follows.
    build(p);
    fillIn(c, p, colour);
    c.restore();
}

// The H D letters, `raise` of the height up.
void addHiResLetters(Path& p, const Rect& f, double raise)
{
    // Lifts each y by the same fraction, so both letters move together and their proportions stay
    // as they are.
    const auto at = [&](double x, double y) { return f.at(x, y + raise); };
    // The corner radius is a fraction on both axes, so in a frame that is not square the corners
    // are elliptical: at 40 by 20 they measure 0.68 across and 0.34 up. It rounds the H's four
    // outer corners and the D's two left ones; the other corners stay square.
    const double r = 0.017;
    // The H, counter-clockwise from its lower left.
    p.moveTo(at(r, 0));
    p.lineTo(at(0.07243, 0));
    p.lineTo(at(0.07243, 0.23445));
    p.lineTo(at(0.32668, 0.23445));
    p.lineTo(at(0.32668, 0));
    p.lineTo(at(0.39911 - r, 0));
    // curveTo takes the end point first and the two control points after it, the order used
    // throughout these drawings. Passing the points in travel order would bend the corner out of
    // shape.
    p.curveTo(at(0.39911, r), at(0.39911 - r / 2, 0), at(0.39911, r / 2));
    p.lineTo(at(0.39911, 0.52941 - r));
    p.curveTo(at(0.39911 - r, 0.52941), at(0.39911, 0.52941 - r / 2), at(0.39911 - r / 2, 0.52941));
    p.lineTo(at(0.32668, 0.52941));
    // Cuts the upper notch down to 0.30252. The lower notch stopped at 0.23445, which leaves a
    // crossbar 0.06807 of the height thick.
    p.lineTo(at(0.32668, 0.30252));
    p.lineTo(at(0.07243, 0.30252));
    p.lineTo(at(0.07243, 0.52941));
    p.lineTo(at(r, 0.52941));
    p.curveTo(at(0, 0.52941 - r), at(r / 2, 0.52941), at(0, 0.52941 - r / 2));
    p.lineTo(at(0, r));
    p.curveTo(at(r, 0), at(0, r / 2), at(r / 2, 0));
    p.close();
    // The D, counter-clockwise, and its counter clockwise.
    p.moveTo(at(0.60163 + r, 0));
    p.lineTo(at(0.7901, 0));
    p.curveTo(at(1, 0.26471), at(0.92, 0), at(1, 0.12));
    p.curveTo(at(0.7864, 0.52941), at(1, 0.41), at(0.92, 0.52941));
    p.lineTo(at(0.60163 + r, 0.52941));
    p.curveTo(at(0.60163, 0.52941 - r), at(0.60163 + r / 2, 0.52941), at(0.60163, 0.52941 - r / 2));
    p.lineTo(at(0.60163, r));
    p.curveTo(at(0.60163 + r, 0), at(0.60163, r / 2), at(0.60163 + r / 2, 0));
    p.close();
    // Runs against the D's outline, so the two windings cancel to zero and the middle stays
    // unpainted. It starts 0.07243 in from the D's left edge, which makes the D's stem as wide as
    // the H's.
    p.moveTo(at(0.67406, 0.06429));
    p.lineTo(at(0.67406, 0.46513));
    p.lineTo(at(0.785, 0.46513));
    p.curveTo(at(0.92757, 0.28248), at(0.88, 0.46513), at(0.92757, 0.38));
    p.lineTo(at(0.92757, 0.24845));
    p.curveTo(at(0.785, 0.06429), at(0.92757, 0.15), at(0.88, 0.06429));
    p.close();
}

}  // namespace

void StyleKit::drawReloadButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    constexpr double pi = std::numbers::pi;
    // The last argument is the active state, as drawDisclosure passes it; this button has no such
    // state, so it is held at false.
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    // Two arcs about 0.06 thick round the centre, each with a right-angled arrowhead at one end;
    // the lower is the upper turned half round the centre. Each is filled on its own.
    for (const bool upper : {true, false}) {
        // Taking both coordinates from 1 is a half turn about (0.5, 0.5), not a mirror image, so
        // the points still run the same way round and the lower band winds as the upper one does.
        const auto at = [&](double x, double y) { return upper ? Point{x, y} : Point{1 - x, 1 - y}; };
        const auto bar = [&](double x0, double y0, double x1, double y1) {
            const Point a = at(x0, y0), b = at(x1, y1);
            // The half turn swaps which corner is lower left, so the corners are sorted again. For
            // the lower arc, bar(0, 0.62375, 0.23188, 0.6825) gives the corners (1, 0.37625) and
            // (0.76812, 0.3175), and the rectangle must run from 0.76812 to 1 and from 0.3175 to
            // 0.37625.
            return fractionRect(f, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        };
        std::vector<Point> line;
        for (int i = 0; i <= 16; ++i) {
            // Seventeen points in even steps of about 9.2 degrees, from 165.6 degrees at i = 0
            // down to 18 degrees at i = 16: over the top from left to right. The division by 16.0
            // keeps the arithmetic in floating point.
            const double a = pi * (0.92 - 0.82 * i / 16.0);
            line.push_back(at(0.5 + 0.47 * std::cos(a), 0.5 + 0.47 * std::sin(a)));
        }
        Path p;
        addBand(p, f, line, 0.06);
        const Point end = line.back();
        // A disc with half the band's thickness as its radius rounds off the far end. The near
        // end, at about (0.045, 0.617), needs none because it meets the arrowhead.
        p.addOval(fractionRect(f, end.x - 0.03, end.y - 0.03, end.x + 0.03, end.y + 0.03), Turn::clockwise);
        // The arrowhead is two bars sharing the corner at (0, 0.62375). They overlap there, so
        // both take the same turn: opposite turns would cancel and leave a hole at the corner.
        p.addRoundedRect(bar(0, 0.62375, 0.23188, 0.6825), 0.03 * f.width, 0.03 * f.height, Turn::clockwise);
        p.addRoundedRect(bar(0, 0.62375, 0.05938, 0.85688), 0.03 * f.width, 0.03 * f.height, Turn::clockwise);
        fillIn(c, p, colour);
    }
}

void StyleKit::drawDisclosure(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, active);
    // A chevron about 10 units wide and 7 high. As built, its tip is at the bottom, so it points
    // down when active and up when drawTurned gives it the half turn.
    drawTurned(c, f, 0.49999, 0.5, active, colour, [](Path& p) {
        p.moveTo({0.33, -3.28});
        p.lineTo({4.88, 2.69});
        p.curveTo({4.88, 3.36}, {5.04, 2.9}, {5.04, 3.55});
        p.curveTo({4.32, 3.36}, {4.7, 3.55}, {4.45, 3.5});
        // The inner corner, about 1.1 units above the rounded tip, is what makes this an angled
        // line; without it the figure would be a filled triangle.
        p.lineTo({0, -2.3});
        p.lineTo({-4.32, 3.36});
        p.curveTo({-4.88, 3.36}, {-4.45, 3.5}, {-4.7, 3.55});
        p.curveTo({-4.88, 2.68}, {-5.04, 3.55}, {-5.04, 2.9});
        p.lineTo({-0.33, -3.28});
        p.curveTo({0.33, -3.28}, {-0.15, -3.5}, {0.15, -3.5});
        p.close();
    });
}

void StyleKit::drawBoxDisclosure(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, active);
    // A solid triangle, about 7 units by 5, with no inner corner. It shares drawTurned's rule with
    // drawDisclosure: tip down when active, tip up when not.
    drawTurned(c, f, 0.5, 0.5, active, colour, [](Path& p) {
        p.moveTo({0.23, -2.35});
        p.lineTo({3.42, 1.92});
        p.curveTo({3.42, 2.4}, {3.53, 2.05}, {3.53, 2.3});
        // One shallow curve makes the whole top edge; it rises about 0.1 above the corners at 2.4,
        // so the edge is slightly bowed.
        p.curveTo({-3.42, 2.4}, {1.2, 2.53}, {-1.2, 2.53});
        p.curveTo({-3.42, 1.92}, {-3.53, 2.3}, {-3.53, 2.05});
        p.lineTo({-0.23, -2.35});
        p.curveTo({0.23, -2.35}, {-0.1, -2.5}, {0.1, -2.5});
        p.close();
    });
}

void StyleKit::drawPlayQueuePrune(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The eraser and its base line, counter-clockwise.
    p.moveTo(f.at(0.25, 0));
    p.lineTo(f.at(0.85, 0));
    p.curveTo(f.at(0.85, 0.04788), f.at(0.875, 0), f.at(0.875, 0.04788));
    // Comes back along the top of the base line and only then climbs the eraser's side, so line
    // and body are one figure and need no overlap.
    p.lineTo(f.at(0.5, 0.04788));
    p.lineTo(f.at(0.98106, 0.55));
    p.curveTo(f.at(0.98106, 0.6), f.at(0.995, 0.565), f.at(0.995, 0.585));
    p.lineTo(f.at(0.72, 0.97));
    p.curveTo(f.at(0.62, 0.97), f.at(0.69, 1.0), f.at(0.65, 1.0));
    p.lineTo(f.at(0.04085, 0.34));
    p.curveTo(f.at(0.04085, 0.24), f.at(0.02, 0.31), f.at(0.02, 0.27));
    p.close();
    // The tip's hollow, clockwise.
    p.moveTo(f.at(0.34791, 0.61038));
    p.lineTo(f.at(0.65905, 0.29118));
    p.lineTo(f.at(0.43962, 0.04788));
    // The hollow's floor is at 0.04788, the height of the base line's top edge, so the line passes
    // under the eraser at an even thickness. The part beyond the hollow's upper right edge stays
    // solid.
    p.lineTo(f.at(0.27318, 0.04788));
    p.lineTo(f.at(0.0721, 0.27109));
    p.curveTo(f.at(0.0721, 0.30532), f.at(0.062, 0.282), f.at(0.062, 0.295));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawRemoveRow(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    const double rx = 0.02 * f.width, ry = 0.02 * f.height;
    // The outline: lid, handle and body, one counter-clockwise figure.
    p.moveTo(f.at(0.23351, 0));
    p.lineTo(f.at(0.76649, 0));
    p.curveTo(f.at(0.84201, 0.05), f.at(0.81, 0), f.at(0.84201, 0.02));
    p.lineTo(f.at(0.94184, 0.86));
    p.lineTo(f.at(0.98, 0.86));
    p.curveTo(f.at(0.98, 0.9), f.at(1.0, 0.86), f.at(1.0, 0.9));
    p.lineTo(f.at(0.69444, 0.9));
    p.lineTo(f.at(0.69444, 0.94));
    p.curveTo(f.at(0.61111, 1), f.at(0.69444, 0.98), f.at(0.66, 1));
    p.lineTo(f.at(0.38889, 1));
    p.curveTo(f.at(0.30556, 0.94), f.at(0.34, 1), f.at(0.30556, 0.98));
    p.lineTo(f.at(0.30556, 0.9));
    p.lineTo(f.at(0.02, 0.9));
    p.curveTo(f.at(0.02, 0.86), f.at(0, 0.9), f.at(0, 0.86));
    p.lineTo(f.at(0.05816, 0.86));
    p.lineTo(f.at(0.15799, 0.05));
    p.curveTo(f.at(0.23351, 0), f.at(0.15799, 0.02), f.at(0.19, 0));
    p.close();
    // The handle's opening and the body's inside, clockwise: holes.
    p.moveTo(f.at(0.36111, 0.9));
    p.lineTo(f.at(0.36111, 0.94));
    p.curveTo(f.at(0.38, 0.96), f.at(0.36111, 0.955), f.at(0.37, 0.96));
    p.lineTo(f.at(0.62, 0.96));
    p.curveTo(f.at(0.63889, 0.94), f.at(0.63, 0.96), f.at(0.63889, 0.955));
    p.lineTo(f.at(0.63889, 0.9));
    p.close();
    // The inside stops at 0.86, which leaves the lid as a solid strip from there to 0.9. Its sides
    // slant with the outline's and keep the walls about 0.05556 of the width thick, as wide as a
    // rib.
    p.moveTo(f.at(0.11372, 0.86));
    p.lineTo(f.at(0.88628, 0.86));
    p.lineTo(f.at(0.78646, 0.05313));
    p.curveTo(f.at(0.76649, 0.04), f.at(0.782, 0.045), f.at(0.775, 0.04));
    p.lineTo(f.at(0.23351, 0.04));
    p.curveTo(f.at(0.21354, 0.05313), f.at(0.225, 0.04), f.at(0.218, 0.045));
    p.close();
    // The ribs, counter-clockwise: solid inside the hollow.
    for (const double x0 : {0.30556, 0.47222, 0.63889}) {
        // The ribs stand 0.16666 apart, the middle one centred on 0.5. Inside the hollow the
        // outline and the hole add up to zero; the rib's own turn brings the count back to one, so
        // it is painted.
        const Rect rib = fractionRect(f, x0, 0.1, x0 + 0.05556, 0.8);
        // Half the rib's width as the horizontal radius rounds its ends fully. The vertical radius
        // is 0.02 of the frame's width plus 0.02 of its height: 0.8 in a frame of 15 by 25.
        p.addRoundedRect(rib, rib.width / 2, rx + ry, Turn::counterClockwise);
    }
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawCheckMark(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The false leaves the line open; closing it would join the tick's two ends and make a
    // triangle.
    addPolyline(p, {f.at(0.08333, 0.54167), f.at(0.5, 0.125), f.at(0.91667, 0.95833)}, false);
    // The width is a plain 2 and no fraction of the frame, while the points do scale, so the tick
    // looks heavier in a small frame than in a large one.
    p.setLineWidth(2);
    strokeIn(c, p, colourOf(Rule::checkMark, darkMode, enabled, false, active));
}

void StyleKit::drawHiResLogo(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    if (isEmptyFrame(f)) return;
    Path p;
    addHiResLetters(p, f, 0);
    fillIn(c, p, colourOf(Rule::iconBase, darkMode, enabled, false, false));
}

void StyleKit::drawHiResLogoCentered(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The raise puts the letters between 0.22222 and 0.75163 of the height. The colour rule
    // differs from drawHiResLogo's as well, since this one answers to being pressed.
    addHiResLetters(p, f, 0.22222);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawHiresColHeader(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    // Each row holds the left edge, the bottom and the top of a bar. Bottom and top add up to
    // about 0.958 in each row, so the bars share one middle line at about 0.479; a changed height
    // has to move both ends to keep that.
    constexpr std::array<std::array<double, 3>, 6> kBars = {{{0, 0.1993, 0.75877},
                                                             {0.17892, 0, 0.95806},
                                                             {0.35794, 0.22871, 0.72936},
                                                             {0.53683, 0.12253, 0.83553},
                                                             {0.71582, 0.01642, 0.94172},
                                                             {0.89474, 0.28182, 0.67618}}};
    Path p;
    // The bars are 0.06774 of the width, twice the horizontal corner radius, so their ends are
    // fully round. They do not overlap, so they can share one path and one fill.
    for (const auto& [x0, y0, y1] : kBars)
        p.addRoundedRect(fractionRect(f, x0, y0, x0 + 0.06774, y1), 0.03387 * f.width, 0.03785 * f.height);
    fillIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawSourceColHeader(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The pin's outline counter-clockwise, its inside clockwise: a band.
    const auto pin = [&](double l, double r, double top, double bottom, bool ccw) {
        const double m = 0.5, y = 0.63831, half = (r - l) / 2;
        // Flipping the sign of dx reverses the running direction without a second list of points,
        // because the pin is symmetrical about 0.5. That holds while l and r add up to 1: they
        // enter only through half their distance, so an uneven pair would still be drawn centred.
        const auto at = [&](double dx, double yy) { return f.at(m + (ccw ? dx : -dx), yy); };
        p.moveTo(at(0, bottom));
        p.curveTo(at(half, y), at(half * 0.35, bottom + 0.18), at(half, y - 0.2));
        p.curveTo(at(0, top), at(half, y + (top - y) * 0.55), at(half * 0.55, top));
        p.curveTo(at(-half, y), at(-half * 0.55, top), at(-half, y + (top - y) * 0.55));
        p.curveTo(at(0, bottom), at(-half, y - 0.2), at(-half * 0.35, bottom + 0.18));
        p.close();
    };
    pin(0, 1, 1, 0, true);
    pin(0.09077, 0.90923, 0.93417, 0.0658, false);
    // The ring repeats the trick inside the pin's hollow: its outer oval restores the winding to
    // one and the inner oval takes it back to zero. Its sides are 0.09077 wide, as are the pin's.
    p.addOval(fractionRect(f, 0.23117, 0.44241, 0.76898, 0.83245), Turn::counterClockwise);
    p.addOval(fractionRect(f, 0.32194, 0.50824, 0.67821, 0.76662), Turn::clockwise);
    fillIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawLibraryFileIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    // A stroked zero-width frame would still show a line.
    if (isEmptyFrame(f)) return;
    Path p;
    // The outline keeps 0.03125 away from the frame's edges because half of the stroke falls
    // outside it. In a frame of 16 by 16 that inset is 0.5, just half of the stroke's width of 1.
    p.moveTo(f.at(0.5, 0.96875));
    p.lineTo(f.at(0.03125, 0.62693));
    p.lineTo(f.at(0.03125, 0.03125));
    p.lineTo(f.at(0.33763, 0.03125));
    p.lineTo(f.at(0.33763, 0.17164));
    p.curveTo(f.at(0.5, 0.32894), f.at(0.33763, 0.25844), f.at(0.41037, 0.32894));
    p.curveTo(f.at(0.66225, 0.17164), f.at(0.58963, 0.32894), f.at(0.66225, 0.25844));
    p.lineTo(f.at(0.66225, 0.03125));
    p.lineTo(f.at(0.96875, 0.03125));
    p.lineTo(f.at(0.96875, 0.62693));
    p.lineTo(f.at(0.5, 0.96875));
    p.close();
    p.setStroke(1, LineCap::round, LineJoin::round, 1);
    strokeIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawTempFileIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    // Rounds three of the body's corners. The upper right one is cut instead, from (1, 0.78098) to
    // (0.78098, 1), and the inside polyline repeats that slant.
    const double r = 0.07143;
    Path p;
    // The body's band: the outline counter-clockwise with its cut corner, the inside clockwise.
    p.moveTo(f.at(r, 0));
    p.lineTo(f.at(1 - r, 0));
    p.curveTo(f.at(1, r), f.at(1 - r / 2, 0), f.at(1, r / 2));
    p.lineTo(f.at(1, 0.78098));
    p.lineTo(f.at(0.78098, 1));
    p.lineTo(f.at(r, 1));
    p.curveTo(f.at(0, 1 - r), f.at(r / 2, 1), f.at(0, 1 - r / 2));
    p.lineTo(f.at(0, r));
    p.curveTo(f.at(r, 0), f.at(0, r / 2), f.at(r / 2, 0));
    p.close();
    addPolyline(p, {f.at(0.04762, 0.04762), f.at(0.04762, 0.95238), f.at(0.78571, 0.95238), f.at(0.95238, 0.77112),
                    f.at(0.95238, 0.04762)},
                true);
    // The shutter's band (counter-clockwise outside, clockwise inside), its window the same way.
    addPolyline(p, {f.at(0.19048, 0.95238), f.at(0.19048, 0.59524), f.at(0.78571, 0.59524), f.at(0.78571, 0.95238)},
                true);
    // This inside reaches 0.95238, level with the shutter's own top, so the shutter has no top
    // edge of its own and hangs open from the body's upper band. The window then sits in this
    // hollow and needs its own pair of turns.
    addPolyline(p, {f.at(0.2381, 0.64286), f.at(0.2381, 0.95238), f.at(0.7381, 0.95238), f.at(0.7381, 0.64286)},
                true);
    p.addRect(fractionRect(f, 0.57143, 0.69048, 0.69048, 0.90476), Turn::counterClockwise);
    p.addRect(fractionRect(f, 0.61905, 0.7381, 0.64286, 0.85714), Turn::clockwise);
    // The label's band, standing on the bottom band.
    addPolyline(p, {f.at(0.19048, 0.04762), f.at(0.80952, 0.04762), f.at(0.80952, 0.47619), f.at(0.19048, 0.47619)},
                true);
    addPolyline(p, {f.at(0.2381, 0.04762), f.at(0.2381, 0.42857), f.at(0.7619, 0.42857), f.at(0.7619, 0.04762)},
                true);
    // Two small solid squares in the lower corners, between the body's band and the label. They
    // must turn counter-clockwise: the hollow counts zero there, and that turn makes it one.
    p.addRect(fractionRect(f, 0.09524, 0.09524, 0.14286, 0.14286), Turn::counterClockwise);
    p.addRect(fractionRect(f, 0.85714, 0.09524, 0.90476, 0.14286), Turn::counterClockwise);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawFolderBrowseClosed(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    p.moveTo(f.at(0.07276, 0.03857));
    p.curveTo(f.at(0.03333, 0.09771), f.at(0.051, 0.03857), f.at(0.03333, 0.065));
    p.lineTo(f.at(0.03333, 0.898));
    p.curveTo(f.at(0.07276, 0.95693), f.at(0.03333, 0.93), f.at(0.051, 0.95693));
    p.lineTo(f.at(0.22671, 0.95693));
    p.curveTo(f.at(0.28924, 0.91814), f.at(0.255, 0.95693), f.at(0.275, 0.94));
    p.lineTo(f.at(0.33686, 0.85886));
    p.lineTo(f.at(0.83514, 0.85886));
    p.curveTo(f.at(0.87452, 0.79964), f.at(0.857, 0.85886), f.at(0.87452, 0.833));
    p.lineTo(f.at(0.87452, 0.09771));
    p.curveTo(f.at(0.83514, 0.03857), f.at(0.87452, 0.065), f.at(0.857, 0.03857));
    p.close();
    p.setStroke(1, LineCap::round, LineJoin::round, 0.94);
    // There is no enabled parameter, so the rule is told that the icon is enabled; only pressed
    // and active can vary the colour beside dark mode.
    strokeIn(c, p, colourOf(Rule::browse, darkMode, true, pressed, active));
}

void StyleKit::drawFolderBrowseOpen(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    p.moveTo(f.at(0.86605, 0.71121));
    p.lineTo(f.at(0.86605, 0.79164));
    p.curveTo(f.at(0.82686, 0.85036), f.at(0.86605, 0.825), f.at(0.849, 0.85036));
    p.lineTo(f.at(0.3339, 0.85036));
    p.lineTo(f.at(0.28671, 0.90914));
    p.curveTo(f.at(0.22486, 0.9475), f.at(0.272, 0.93), f.at(0.25, 0.9475));
    p.lineTo(f.at(0.07252, 0.9475));
    p.curveTo(f.at(0.03333, 0.88907), f.at(0.051, 0.9475), f.at(0.03333, 0.92));
    p.lineTo(f.at(0.03333, 0.09707));
    p.curveTo(f.at(0.07252, 0.03857), f.at(0.03333, 0.065), f.at(0.051, 0.03857));
    p.lineTo(f.at(0.82686, 0.03857));
    // Starts the front flap as a second open line from the folder's lower left corner. Neither
    // line is closed: closing the back would draw an edge from (0.82686, 0.03857) up to (0.86605,
    // 0.71121), across the flap.
    p.moveTo(f.at(0.07252, 0.03857));
    p.lineTo(f.at(0.16766, 0.60236));
    p.curveTo(f.at(0.24171, 0.68886), f.at(0.175, 0.65), f.at(0.2, 0.68886));
    p.lineTo(f.at(0.92385, 0.68886));
    p.curveTo(f.at(0.96485, 0.60407), f.at(0.955, 0.68886), f.at(0.972, 0.645));
    p.lineTo(f.at(0.84176, 0.03857));
    // Both lines have free ends, and the round cap finishes them; the closed folder sets its cap
    // together with width and join in setStroke.
    p.setLineCap(LineCap::round);
    strokeIn(c, p, colourOf(Rule::browse, darkMode, true, pressed, active));
}

void StyleKit::drawGenreBrowse(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The folder's band, open at the top between 0.49778 and 0.69327, one figure counter-clockwise.
    p.moveTo(f.at(0.69327, 0.72697));
    p.lineTo(f.at(0.83, 0.72697));
    p.curveTo(f.at(0.87028, 0.68), f.at(0.855, 0.72697), f.at(0.87028, 0.705));
    p.lineTo(f.at(0.87028, 0.04));
    p.curveTo(f.at(0.83, 0), f.at(0.87028, 0.015), f.at(0.855, 0));
    p.lineTo(f.at(0.18, 0));
    p.curveTo(f.at(0.14286, 0.04), f.at(0.16, 0), f.at(0.14286, 0.015));
    p.lineTo(f.at(0.14286, 0.77));
    p.curveTo(f.at(0.19347, 0.80744), f.at(0.14286, 0.795), f.at(0.165, 0.80744));
    p.lineTo(f.at(0.32, 0.80744));
    p.lineTo(f.at(0.36, 0.72697));
    p.lineTo(f.at(0.49778, 0.72697));
    // Turns round the band's end and heads back along the inner edge, so outline and inside are
    // one figure with no separate hole. The gap left in the top lets the note's stem, from 0.59113
    // to 0.6278, pass clear of the folder.
    p.curveTo(f.at(0.49778, 0.67241), f.at(0.515, 0.72697), f.at(0.515, 0.67241));
    p.lineTo(f.at(0.3, 0.67241));
    p.lineTo(f.at(0.27, 0.75288));
    p.lineTo(f.at(0.19, 0.75288));
    p.curveTo(f.at(0.17953, 0.74), f.at(0.183, 0.75288), f.at(0.17953, 0.748));
    p.lineTo(f.at(0.17953, 0.07));
    p.curveTo(f.at(0.2, 0.05547), f.at(0.17953, 0.06), f.at(0.188, 0.05547));
    p.lineTo(f.at(0.81, 0.05547));
    p.curveTo(f.at(0.8336, 0.07), f.at(0.822, 0.05547), f.at(0.8336, 0.06));
    p.lineTo(f.at(0.8336, 0.66));
    p.curveTo(f.at(0.82, 0.67241), f.at(0.8336, 0.668), f.at(0.828, 0.67241));
    p.lineTo(f.at(0.69327, 0.67241));
    p.curveTo(f.at(0.69327, 0.72697), f.at(0.676, 0.67241), f.at(0.676, 0.72697));
    p.close();
    // The note: head, stem and flag as one counter-clockwise outline, the head's hole clockwise.
    p.moveTo(f.at(0.6278, 0.40054));
    p.lineTo(f.at(0.6278, 0.90064));
    p.lineTo(f.at(0.70475, 0.90064));
    p.curveTo(f.at(0.70475, 0.9552), f.at(0.74, 0.90064), f.at(0.74, 0.9552));
    p.lineTo(f.at(0.59113, 0.9552));
    p.lineTo(f.at(0.59113, 0.5));
    p.curveTo(f.at(0.53112, 0.54511), f.at(0.575, 0.53), f.at(0.555, 0.54511));
    p.curveTo(f.at(0.43443, 0.40054), f.at(0.48, 0.54511), f.at(0.43443, 0.48));
    p.curveTo(f.at(0.53112, 0.25596), f.at(0.43443, 0.32), f.at(0.48, 0.25596));
    p.curveTo(f.at(0.6278, 0.40054), f.at(0.58, 0.25596), f.at(0.6278, 0.32));
    p.close();
    // The hole's right edge is at 0.59113, the stem's left edge, so the stem keeps its full width
    // down the side of the head. The clockwise turn cancels the note's winding; counter-clockwise,
    // the head would be solid.
    p.addOval(fractionRect(f, 0.47111, 0.31052, 0.59113, 0.49055), Turn::clockwise);
    fillIn(c, p, colourOf(Rule::browse, darkMode, true, pressed, active));
}

}  // namespace Corvelane::Artwork
