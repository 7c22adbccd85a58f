// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's artwork: source icons, the streaming marks, the accessory buttons of its rows,
// the disclosure of its groups and its search button.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Corvelane::Artwork {

using namespace Drawing;

// Puts the sixteen cells and the disc into one path and fills it once. The cells turn
// counter-clockwise and the disc clockwise, so the windings cancel inside a cell and the
// background shows through. Coordinates are fractions of the frame with y growing upwards, which
// is what makes these turns read as they do.
void StyleKit::drawSourceMyMusic(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    // The last two arguments are pressed and active, in that order. This drawing has no active
    // state, so it passes false there.
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The sixteen cells cut out of the disc, counter-clockwise, in their bounding boxes.
    constexpr std::array<std::array<double, 4>, 16> cells = {{
        {0.1408, 0.4214, 0.7047, 0.9314}, {0.5797, 0.8594, 0.7016, 0.9312}, {0.3236, 0.4755, 0.6745, 0.9139},
        {0.5245, 0.6771, 0.6739, 0.9136}, {0.0622, 0.2611, 0.5245, 0.7091}, {0.5245, 0.7090, 0.5245, 0.6426},
        {0.7393, 0.9378, 0.5245, 0.7091}, {0.2906, 0.4755, 0.5245, 0.6451}, {0.2905, 0.4755, 0.3529, 0.4755},
        {0.5245, 0.7091, 0.3505, 0.4755}, {0.0622, 0.2613, 0.2872, 0.4755}, {0.7377, 0.9378, 0.2871, 0.4755},
        {0.5245, 0.6747, 0.0857, 0.3207}, {0.3239, 0.4755, 0.0854, 0.3214}, {0.1431, 0.4188, 0.0690, 0.2939},
        {0.5793, 0.8566, 0.0687, 0.2910},
    }};
    // A cell's edges on the straight meridian or the equator are straight and meet at sharp
    // corners; the corners towards the rim and the curved lines are rounded.
    const auto onBand = [](double v) { return v == 0.4755 || v == 0.5245; };
    // The table stores left, right, bottom, top, while fractionRect takes left, bottom, right,
    // top, hence the reordering in the call.
    for (const auto& [l, r, b, t] : cells) {
        const Rect cell = fractionRect(f, l, b, r, t);
        // Two full corners on the shorter side use up 0.9 of it, so a short straight piece is left
        // between them and the arcs cannot overlap.
        const double round = std::min(cell.width, cell.height) * 0.45;
        const auto radius = [&](double x, double y) {
            // The exact comparison works because the table repeats the same two literals. An edge
            // moved to 0.4756 would no longer count as straight. For the cell {0.2906, 0.4755,
            // 0.5245, 0.6451} in a 100 by 100 frame, round is 12.06 * 0.45 = 5.43: the bottom
            // right corner gets 0, the bottom left and top right 2.71, and the top left 5.43.
            const int straight = int(onBand(x)) + int(onBand(y));
            return straight == 2 ? 0.0 : straight == 1 ? round * 0.5 : round;
        };
        // Counter-clockwise from the bottom-left corner, as a hole.
        const double rbl = radius(l, b), rbr = radius(r, b), rtr = radius(r, t), rtl = radius(l, t);
        // With a radius of 0 the arc at that corner starts and ends on the same point, so sharp
        // corners need no separate branch.
        p.moveTo({cell.minX(), cell.minY() + rbl});
        p.arcLeavingVertically({cell.minX() + rbl, cell.minY()});
        p.lineTo({cell.maxX() - rbr, cell.minY()});
        p.arcLeavingHorizontally({cell.maxX(), cell.minY() + rbr});
        p.lineTo({cell.maxX(), cell.maxY() - rtr});
        p.arcLeavingVertically({cell.maxX() - rtr, cell.maxY()});
        p.lineTo({cell.minX() + rtl, cell.maxY()});
        p.arcLeavingHorizontally({cell.minX(), cell.maxY() - rtl});
        p.close();
    }
    // The disc, clockwise from its rightmost point.
    p.moveTo(f.at(0.9875, 0.5));
    p.arcLeavingVertically(f.at(0.5, 0.0125));
    // The end point comes first and the two control points after it. The short line that follows
    // joins this curve to the next one on the lower left of the rim.
    p.curveTo(f.at(0.11652, 0.19933), f.at(0.35, 0.0125), f.at(0.20, 0.09));
    p.lineTo(f.at(0.11038, 0.20732));
    p.curveTo(f.at(0.0125, 0.5), f.at(0.05, 0.28), f.at(0.0125, 0.39));
    p.arcLeavingVertically(f.at(0.5, 0.9875));
    p.arcLeavingHorizontally(f.at(0.9875, 0.5));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawSourceFavorite(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    // There is no pressed state here, so the fourth argument is a fixed false and active alone can
    // select the highlighted look.
    const Colour colour = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    // Clockwise from the notch: the right lobe, its widest point, the tip, and back up the left.
    Path p;
    // The heart is symmetrical about x = 0.5: each point of the right half returns in the left
    // half at 1 - x, as with 0.666 and 0.334, or the control points 0.62 and 0.38. A change to one
    // side needs its mirror image on the other.
    p.moveTo(f.at(0.5, 0.732));
    p.curveTo(f.at(0.666, 0.81905), f.at(0.54, 0.79), f.at(0.60, 0.81905));
    p.curveTo(f.at(0.875, 0.5996), f.at(0.79, 0.81905), f.at(0.875, 0.72));
    p.curveTo(f.at(0.5, 0.15), f.at(0.875, 0.45), f.at(0.62, 0.28));
    p.curveTo(f.at(0.125, 0.5996), f.at(0.38, 0.28), f.at(0.125, 0.45));
    p.curveTo(f.at(0.334, 0.81905), f.at(0.125, 0.72), f.at(0.21, 0.81905));
    p.curveTo(f.at(0.5, 0.732), f.at(0.40, 0.81905), f.at(0.46, 0.79));
    p.close();
    fillIn(c, p, colour);
}

namespace {

// A plus of bars `half` wide either side of the centre line, from `inner` to `outer` along
// each axis, with round ends; clockwise from the top of the upper arm's right side.
void addRoundPlus(Path& p, const Rect& f, double lo, double hi, double ylo, double yhi, double armLow, double armHigh)
{
    // The x range lo to hi bounds the upright bar and ylo to yhi the level one, while armLow and
    // armHigh end the straight sides on both axes. The caps reach r beyond that: with 0.45962,
    // 0.54038 and 0.70769, r is 0.04038 and the arm ends at 0.74807. As r comes from the upright
    // bar but also rounds the level one, both bars must have the same thickness.
    const double r = (hi - lo) / 2;
    p.moveTo(f.at(hi, armHigh));
    p.lineTo(f.at(hi, yhi));
    p.lineTo(f.at(armHigh, yhi));
    p.arcLeavingHorizontally(f.at(armHigh + r, (ylo + yhi) / 2));
    p.arcLeavingVertically(f.at(armHigh, ylo));
    p.lineTo(f.at(hi, ylo));
    p.lineTo(f.at(hi, armLow));
    p.arcLeavingVertically(f.at((lo + hi) / 2, armLow - r));
    p.arcLeavingHorizontally(f.at(lo, armLow));
    p.lineTo(f.at(lo, ylo));
    p.lineTo(f.at(armLow, ylo));
    p.arcLeavingHorizontally(f.at(armLow - r, (ylo + yhi) / 2));
    p.arcLeavingVertically(f.at(armLow, yhi));
    p.lineTo(f.at(lo, yhi));
    p.lineTo(f.at(lo, armHigh));
    p.arcLeavingVertically(f.at((lo + hi) / 2, armHigh + r));
    p.arcLeavingHorizontally(f.at(hi, armHigh));
    p.close();
}

}  // namespace

void StyleKit::drawSourcePlusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The plus turns clockwise like the outer oval. Inside the ring the two ovals cancel out,
    // which leaves the plus as the only filled shape there; turned the other way round, the ring's
    // hole would swallow nothing but its own area and the plus would still need a winding other
    // than zero.
    addRoundPlus(p, f, 0.45962, 0.54038, 0.45962, 0.54038, 0.29231, 0.70769);
    p.addOval(fractionRect(f, 0.08177, 0.08185, 0.91823, 0.91823), Turn::counterClockwise, OvalStart::top);
    p.addOval(fractionRect(f, 0, 0, 1, 1.00008), Turn::clockwise);
    fillIn(c, p, colour);
}

void StyleKit::drawSourceExplorerButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    // Unlike the plus button, this one passes its active state on, so the toggle rule sees both
    // pressed and active.
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The folder's inner edge (a hole), counter-clockwise.
    p.moveTo(f.at(0.10319, 0.82827));
    p.arcLeavingHorizontally(f.at(0.08271, 0.8064));
    p.lineTo(f.at(0.08271, 0.19365));
    p.arcLeavingVertically(f.at(0.10319, 0.17173));
    p.lineTo(f.at(0.89676, 0.17173));
    p.arcLeavingHorizontally(f.at(0.91724, 0.19365));
    p.lineTo(f.at(0.91724, 0.73106));
    p.arcLeavingVertically(f.at(0.89676, 0.75292));
    p.lineTo(f.at(0.37819, 0.75292));
    p.curveTo(f.at(0.3653, 0.75812), f.at(0.37330, 0.75292), f.at(0.36870, 0.75500));
    p.lineTo(f.at(0.3155, 0.80369));
    p.curveTo(f.at(0.2635, 0.82827), f.at(0.30100, 0.81900), f.at(0.28300, 0.82827));
    p.close();
    // Its outer edge, clockwise.
    p.moveTo(f.at(0.89676, 0.125));
    p.lineTo(f.at(0.10319, 0.125));
    p.arcLeavingHorizontally(f.at(0.04167, 0.19365));
    p.lineTo(f.at(0.04167, 0.8064));
    p.arcLeavingVertically(f.at(0.10319, 0.875));
    p.lineTo(f.at(0.2635, 0.875));
    p.curveTo(f.at(0.34167, 0.83969), f.at(0.29300, 0.875), f.at(0.32100, 0.86200));
    p.lineTo(f.at(0.38542, 0.79965));
    p.lineTo(f.at(0.89676, 0.79965));
    p.arcLeavingHorizontally(f.at(0.95833, 0.73106));
    p.lineTo(f.at(0.95833, 0.19365));
    p.arcLeavingVertically(f.at(0.89676, 0.125));
    p.close();
    // The eye: the almond's inner edge (hole), its outer edge, the pupil (hole) and the iris.
    p.moveTo(f.at(0.28098, 0.46031));
    // The inner almond is drawn in two halves, so that the outline can turn sharply at its left
    // and right corners instead of being smoothed through them.
    smoothThrough(p, {f.at(0.49996, 0.32526), f.at(0.71899, 0.46031)});
    smoothThrough(p, {f.at(0.49996, 0.59549), f.at(0.28098, 0.46031)});
    p.close();
    p.moveTo(f.at(0.49996, 0.27853));
    // The outer edge goes round in a single run. The pairs of points at x = 0.2333 and x = 0.7667
    // give it short blunt ends where the inner edge has points.
    smoothThrough(p, {f.at(0.2333, 0.44583), f.at(0.2333, 0.47479), f.at(0.49996, 0.64222), f.at(0.7667, 0.47479),
                      f.at(0.7667, 0.44583), f.at(0.49996, 0.27853)});
    p.close();
    // Six nested contours alternate in direction. Counting clockwise as +1, the centre of the
    // pupil adds up to +1 -1 +1 -1 +1 -1 = 0 and stays empty, while the iris around it comes to 1
    // and is filled.
    p.addOval(fractionRect(f, 0.49997 - 0.05124, 0.46036 - 0.05582, 0.49997 + 0.05124, 0.46036 + 0.05582),
              Turn::counterClockwise);
    p.addOval(fractionRect(f, 0.49997 - 0.09228, 0.46036 - 0.10255, 0.49997 + 0.09228, 0.46036 + 0.10255), Turn::clockwise);
    fillIn(c, p, colour);
}

void StyleKit::drawSourceTidal(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // Four diamonds, three in a row and one below the middle, are walked clockwise as a single
    // outline. Where two of them touch, the way out and the way back pass almost through the same
    // point, as at (0.66672, 0.63979) and (0.66672, 0.64018), so the diamonds meet at their
    // corners without a visible bridge.
    addPolyline(p,
                {f.at(0.83326, 0.79999), f.at(1, 0.63999), f.at(0.83326, 0.47998), f.at(0.66672, 0.63979),
                 f.at(0.5002, 0.48), f.at(0.66692, 0.32001), f.at(0.50018, 0.16), f.at(0.33344, 0.32001),
                 f.at(0.50015, 0.48), f.at(0.33346, 0.63996), f.at(0.16674, 0.47998), f.at(0, 0.63999),
                 f.at(0.16674, 0.8), f.at(0.33346, 0.64001), f.at(0.50018, 0.8), f.at(0.66672, 0.64018),
                 f.at(0.83326, 0.8)},
                true);
    fillIn(c, p, colour);
}

void StyleKit::drawSourceQobuz(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The centre dot comes first, then the hole around it. The contours alternate in direction
    // from the dot outwards, so the dot ends up at +1 and the gap around it at 0.
    p.addOval(fractionRect(f, 0.4748, 0.4717, 0.5345, 0.5327), Turn::clockwise);
    p.addOval(fractionRect(f, 0.3530, 0.3653, 0.6376, 0.6487), Turn::counterClockwise);
    // The thick ring's outer edge, with the slot cut in at the lower right.
    const double cx = 0.49545, cy = 0.507, rx = 0.36855, ry = 0.3672;
    // Dividing by the radii gives the ellipse's parameter, the angle a for which the point is (cx
    // + rx cos a, cy + ry sin a). The plain geometric angle would miss the slot's corners wherever
    // rx and ry differ.
    const auto angle = [&](double x, double y) { return std::atan2((y - cy) / ry, (x - cx) / rx); };
    p.moveTo(f.at(0.78049, 0.27438));
    p.lineTo(f.at(0.6968, 0.35775));
    smoothThrough(p, {f.at(0.66894, 0.36924), f.at(0.64108, 0.35775), f.at(0.62965, 0.32712), f.at(0.64108, 0.30224)});
    p.lineTo(f.at(0.72443, 0.21922));
    // The arc runs clockwise, so its end angle must be below its start. The slot's corners lie at
    // about -51.6 and -39.3 degrees; taking off a full turn makes the end -399.3, a sweep of some
    // 348 degrees the long way round. Without it the arc would only cross the slot's 12 degree
    // mouth.
    arcSteps(p, f, cx, cy, rx, ry, angle(0.72443, 0.21922), angle(0.78049, 0.27438) - 2 * std::numbers::pi);
    p.close();
    // The thin ring's inner edge, then its outer edge with the tail.
    p.addOval(fractionRect(f, 0.0394, 0.0527, 0.9514, 0.9613), Turn::counterClockwise);
    p.addOval(fractionRect(f, 0, 0.02, 0.98, 1), Turn::clockwise);
    addPolyline(p, {f.at(0.78301, 0.10607), f.at(0.89397, 0.21573), f.at(0.98037, 0.12966), f.at(1, 0.11009),
                    f.at(0.88945, 0), f.at(0.86982, 0.01957)},
                true);
    fillIn(c, p, colour);
}

void StyleKit::drawSourceHraStreaming(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    constexpr std::array<std::array<double, 4>, 5> capsules = {{{0.4106, 0.5888, 0.2400, 0.7200},
                                                                {0.2062, 0.3839, 0.3196, 0.6403},
                                                                {0.6159, 0.7942, 0.3198, 0.6403},
                                                                {0, 0.1779, 0.4000, 0.5600},
                                                                {0.8221, 1, 0.4000, 0.5600}}};
    // The order is again left, right, bottom, top. The five columns do not overlap and turn the
    // same way, so none cuts into another.
    for (const auto& [l, r, b, t] : capsules) {
        const Rect cap = fractionRect(f, l, b, r, t);
        // The radii are lengths in the frame's own units, taken from the rectangle after scaling,
        // not fractions like the table's values.
        p.addRoundedRect(cap, cap.width / 2, cap.width / 2, Turn::clockwise);
    }
    fillIn(c, p, colour);
}

void StyleKit::drawSourceListDisclosure(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, active);
    c.save();
    // The triangle has a fixed size of 6 by 5 units and is centred 8 units in from the left and
    // top edges, whatever the size of the frame. Moving the origin before rotating makes it turn
    // about its own centre; the other way round, the offset would be rotated as well.
    c.translate(f.minX() + 8, f.maxY() - 8);
    // Unrotated, the tip (0, -2.5) points down, which is the active look. A quarter turn takes it
    // to (2.5, 0), pointing right.
    c.rotate(active ? 0 : std::numbers::pi / 2);
    Path p;
    addPolyline(p, {{3, 2.5}, {0, -2.5}, {-3, 2.5}}, true);
    fillIn(c, p, colour);
    // Undoes the translation and rotation, which would otherwise carry over into whatever is drawn
    // next on this canvas.
    c.restore();
}

void StyleKit::drawSourceLocalLibrary(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    p.moveTo(f.at(0.5, 0.9516));
    p.lineTo(f.at(0.075, 0.63015));
    p.lineTo(f.at(0.075, 0.07));
    p.lineTo(f.at(0.35288, 0.07));
    p.lineTo(f.at(0.35288, 0.202));
    // These two curves form the arch of the doorway, which is open at the bottom: the outline
    // climbs one side, passes the top at (0.5, 0.34995) and comes down the other.
    p.curveTo(f.at(0.5, 0.34995), f.at(0.35288, 0.2837), f.at(0.41874, 0.34995));
    p.curveTo(f.at(0.64707, 0.202), f.at(0.58126, 0.34995), f.at(0.64707, 0.2837));
    p.lineTo(f.at(0.64707, 0.07));
    p.lineTo(f.at(0.925, 0.07));
    p.lineTo(f.at(0.925, 0.63015));
    p.lineTo(f.at(0.5, 0.9516));
    p.close();
    // The line is 1 unit wide at any frame size and lies half outside the path. The roof's peak
    // leaves 0.0484 of the height above it, so a frame of about 10.4 units or more keeps the
    // stroke inside.
    p.setStroke(1, LineCap::round, LineJoin::round, 1);
    strokeIn(c, p, colour);
}

void StyleKit::drawSourceRadios(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The body: outer edge clockwise, inner edge counter-clockwise.
    p.moveTo(f.at(0, 0.21099));
    p.lineTo(f.at(0, 0.73019));
    p.arcLeavingVertically(f.at(0.06206, 0.79106));
    p.lineTo(f.at(0.93794, 0.79106));
    p.arcLeavingHorizontally(f.at(1, 0.73019));
    p.lineTo(f.at(1, 0.21099));
    p.arcLeavingVertically(f.at(0.93794, 0.15));
    p.lineTo(f.at(0.06206, 0.15));
    p.arcLeavingHorizontally(f.at(0, 0.21099));
    p.close();
    p.moveTo(f.at(0.05124, 0.21099));
    p.arcLeavingVertically(f.at(0.06206, 0.20032));
    p.lineTo(f.at(0.93794, 0.20032));
    p.arcLeavingHorizontally(f.at(0.94871, 0.21099));
    p.lineTo(f.at(0.94871, 0.73019));
    p.arcLeavingVertically(f.at(0.93794, 0.7408));
    p.lineTo(f.at(0.06206, 0.7408));
    p.arcLeavingHorizontally(f.at(0.05124, 0.73019));
    p.close();
    // The antenna, clockwise, rising from the top edge.
    p.moveTo(f.at(0.26587, 0.79106));
    p.lineTo(f.at(0.80332, 0.97359));
    smoothThrough(p, {f.at(0.83487, 0.96047), f.at(0.83585, 0.95809), f.at(0.82003, 0.92609)});
    p.lineTo(f.at(0.42256, 0.79106));
    p.close();
    // The speaker ring and the three bars.
    p.addOval(fractionRect(f, 0.13979, 0.28439, 0.5192, 0.65675), Turn::clockwise);
    p.addOval(fractionRect(f, 0.19102, 0.33472, 0.46796, 0.60649), Turn::counterClockwise);
    for (const auto& [b, t] : {std::array<double, 2>{0.57895, 0.62922}, std::array<double, 2>{0.4454, 0.49566},
                               std::array<double, 2>{0.312, 0.36232}}) {
        const Rect bar = fractionRect(f, 0.62793, b, 0.8614, t);
        // The horizontal radius is a fraction of the frame's width and the vertical one half of
        // the bar's height, so the ends are rounded over their full height.
        p.addRoundedRect(bar, 0.02565 * f.width, bar.height / 2, Turn::clockwise);
    }
    fillIn(c, p, colour);
}

namespace {

// A band along an ellipse about (0.5, cy), open at the bottom between two angles, with flat ends
// (the rounded ends are small enough to leave out at the icon's size).
void addArcBand(Path& p, const Rect& f, double cy, double outerRx, double outerRy, double innerRx, double innerRy,
                double gap)
{
    // The gap is half the opening, in radians, measured either way from straight down. With 0.37
    // the outer edge runs clockwise from -1.94 to -7.48, a sweep of 5.54 out of 6.28.
    const double down = -std::numbers::pi / 2;
    p.moveTo(f.at(0.5 + outerRx * std::cos(down - gap), cy + outerRy * std::sin(down - gap)));
    arcSteps(p, f, 0.5, cy, outerRx, outerRy, down - gap, down - 2 * std::numbers::pi + gap);
    // Runs back the opposite way to close the band. The slightly larger gap makes up for part of
    // the smaller radius, so the ends are closer to parallel: for the inner podcast band, half the
    // opening is 0.105 outside and 0.092 inside, where an equal angle would give 0.084.
    arcSteps(p, f, 0.5, cy, innerRx, innerRy, down - 2 * std::numbers::pi + gap * 1.1, down - gap * 1.1);
    p.close();
}

}  // namespace

void StyleKit::drawSourcePodcasts(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    p.addOval(fractionRect(f, 0.37693, 0.37416, 0.62313, 0.61642), Turn::clockwise);
    p.addOval(fractionRect(f, 0.4342, 0.43052, 0.56587, 0.56006), Turn::counterClockwise);
    // The smaller band gets the larger gap so that both openings look about equally wide: 2 *
    // 0.28903 * sin 0.37 is 0.209 of the width, and 2 * 0.5 * sin 0.2 is 0.199.
    addArcBand(p, f, 0.49529, 0.28903, 0.28463, 0.23176, 0.22828, 0.37);
    addArcBand(p, f, 0.49525, 0.5, 0.49225, 0.44273, 0.4359, 0.2);
    fillIn(c, p, colour);
}

void StyleKit::drawSourcePlaylist(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    const Colour colour = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    Path p;
    p.moveTo(f.at(0.80375, 0.1825));
    p.arcLeavingVertically(f.at(0.65375, 0.035));
    p.arcLeavingHorizontally(f.at(0.50375, 0.1825));
    p.arcLeavingVertically(f.at(0.65375, 0.33));
    p.arcLeavingHorizontally(f.at(0.80375, 0.1825));
    p.close();
    // The stem and its flag stay open, as a closed polyline would also stroke a diagonal from the
    // flag's end back to the note's head.
    addPolyline(p, {f.at(0.80156, 0.18245), f.at(0.80156, 0.88225), f.at(1.00001, 0.88225)}, false);
    addPolyline(p, {f.at(0, 0.2488), f.at(0.3343, 0.2488)}, false);
    addPolyline(p, {f.at(0, 0.51719), f.at(0.43985, 0.51719)}, false);
    addPolyline(p, {f.at(0, 0.78549), f.at(0.5455, 0.78549)}, false);
    p.setLineWidth(1.25);
    strokeIn(c, p, colour);
}

void StyleKit::drawSourcePlayqueue(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    const Colour colour = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    Path p;
    // The top bar starts further right to make room for the triangle, whose tip at y = 0.687 is
    // level with the bar's middle.
    p.addRect(fractionRect(f, 0.45038, 0.66707, 0.88554, 0.70707), Turn::clockwise);
    p.addRect(fractionRect(f, 0.14, 0.43354, 0.88554, 0.47354), Turn::clockwise);
    p.addRect(fractionRect(f, 0.14, 0.2, 0.88554, 0.24), Turn::clockwise);
    addPolyline(p, {f.at(0.14, 0.82037), f.at(0.371, 0.687), f.at(0.14, 0.55364)}, true);
    fillIn(c, p, colour);
}

Rect StyleKit::sourceHistoryGroup(const Rect& f)
{
    // Each edge is moved to the nearest position with a fixed fraction, by at most half a unit.
    // For a width of 20, left is floor(3.091 - 0.36) + 0.86 = 2.86 and right is floor(16.764 -
    // 0.45) + 0.95 = 16.95. The two constants belong together: the one inside floor is the added
    // fraction less 0.5, so changing one alone would shift the rounding.
    const double left = f.minX() + std::floor(0.15455 * f.width - 0.36) + 0.86;
    const double right = f.minX() + std::floor(0.83819 * f.width - 0.45) + 0.95;
    const double bottom = f.minY() + std::floor(0.17147 * f.height + 0.21) + 0.29;
    const double top = f.minY() + std::floor(0.84321 * f.height + 0.42) + 0.08;
    return Rect::fromEdges(left, bottom, right, top);
}

void StyleKit::drawSourceHistory(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    const Colour colour = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    // The drawing below is placed in fractions of this snapped group and not of the frame, so its
    // outer edges follow the rounding.
    const Rect g = sourceHistoryGroup(f);
    // The rim follows an ellipse whose outer edge touches the group's right, top and bottom
    // edges (centre (0.5097, 0.5) of the group), open on the left.
    const auto angle = [](double x, double y, double rx, double ry) {
        return std::atan2((y - 0.5) / ry, (x - 0.5097) / rx);
    };
    Path rim;
    rim.moveTo(g.at(0.11859, 0.80118));
    // Runs clockwise from about 143 to -150 degrees, over the top and the right side. No full turn
    // has to be taken off here, because the jump in atan2 at 180 degrees falls inside the opening
    // on the left.
    arcSteps(rim, g, 0.5097, 0.5, 0.4903, 0.5, angle(0.11859, 0.80118, 0.4903, 0.5),
             angle(0.08318, 0.25422, 0.4903, 0.5));
    rim.lineTo(g.at(0.14088, 0.28745));
    arcSteps(rim, g, 0.5097, 0.5, 0.4233, 0.433, angle(0.14088, 0.28745, 0.4233, 0.433),
             angle(0.17151, 0.76049, 0.4233, 0.433));
    rim.close();
    fillIn(c, rim, colour);
    Path head;
    addPolyline(head, {g.at(0, 0.90566), g.at(0.36143, 0.75557), g.at(0.0533, 0.51131)}, true);
    fillIn(c, head, colour);
    Path hands;
    // The outline crosses itself near (0.52916, 0.45121), where the two hands meet. The small
    // triangle there is circled twice in the same direction, so it counts as filled when windings
    // are summed.
    addPolyline(hands,
                {g.at(0.59543, 0.78481), g.at(0.59543, 0.41741), g.at(0.59543, 0.38361), g.at(0.5623, 0.38361),
                 g.at(0.32189, 0.38361), g.at(0.32189, 0.45121), g.at(0.5623, 0.45121), g.at(0.52916, 0.41741),
                 g.at(0.52916, 0.78481)},
                true);
    fillIn(c, hands, colour);
}

void StyleKit::drawSourceRemoveShortcut(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // Two open chevrons meet back to back and form the cross. Their points pass each other by
    // 0.00002, so there is no gap in the middle.
    addPolyline(p, {f.at(0.7, 0.7), f.at(0.49999, 0.49998), f.at(0.7, 0.3)}, false);
    addPolyline(p, {f.at(0.3, 0.7), f.at(0.50001, 0.49998), f.at(0.3, 0.3)}, false);
    p.setLineWidth(1);
    strokeIn(c, p, colour);
}

void StyleKit::drawSourceShortcut(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    const Colour colour = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    Path p;
    p.moveTo(f.at(0.4352, 0.25618));
    p.lineTo(f.at(0.27215, 0.39563));
    p.lineTo(f.at(0.10898, 0.53538));
    smoothThrough(p, {f.at(0.1, 0.5551), f.at(0.10898, 0.57481)});
    p.lineTo(f.at(0.27213, 0.71455));
    p.lineTo(f.at(0.4352, 0.85401));
    smoothThrough(p, {f.at(0.46, 0.86), f.at(0.47609, 0.83429)});
    p.lineTo(f.at(0.47609, 0.69252));
    p.lineTo(f.at(0.45115, 0.71817));
    smoothThrough(p, {f.at(0.52231, 0.70944), f.at(0.676, 0.64862), f.at(0.9, 0.16567)});
    smoothThrough(p, {f.at(0.87, 0.14), f.at(0.85172, 0.15662), f.at(0.83364, 0.19308)});
    smoothThrough(p, {f.at(0.76919, 0.27691), f.at(0.45256, 0.39925)});
    p.lineTo(f.at(0.4775, 0.42465));
    p.lineTo(f.at(0.47609, 0.27565));
    smoothThrough(p, {f.at(0.46, 0.25), f.at(0.4352, 0.25618)});
    p.close();
    // The arrow's inner edge, run counter-clockwise against the clockwise outline above, so that
    // only a contour line remains of the arrow.
    p.moveTo(f.at(0.4671, 0.29563));
    p.lineTo(f.at(0.42621, 0.27615));
    p.lineTo(f.at(0.42761, 0.42515));
    smoothThrough(p, {f.at(0.45256, 0.45055)});
    smoothThrough(p, {f.at(0.80399, 0.31366), f.at(0.87653, 0.21927), f.at(0.89839, 0.17472)});
    p.lineTo(f.at(0.85012, 0.16567));
    smoothThrough(p, {f.at(0.65021, 0.60471), f.at(0.51246, 0.65914), f.at(0.45115, 0.66687), f.at(0.42621, 0.69252)});
    p.lineTo(f.at(0.42621, 0.83429));
    p.lineTo(f.at(0.4671, 0.81456));
    p.lineTo(f.at(0.30404, 0.67511));
    // The two inner edges cross before reaching these points, at about (0.164, 0.555), and that
    // crossing is the visible inner tip. The little loop beyond it turns clockwise and stays
    // filled.
    p.lineTo(f.at(0.1409, 0.53538));
    p.lineTo(f.at(0.1409, 0.57481));
    p.lineTo(f.at(0.30405, 0.43506));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawSourceRootPlusButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The level bar sits 0.00004 lower than the upright bar's range, but both are 0.08076 thick,
    // as the shared cap radius requires.
    addRoundPlus(p, f, 0.45962, 0.54038, 0.45958, 0.54034, 0.29229, 0.70764);
    p.addOval(fractionRect(f, 0.08177, 0.08184, 0.91823, 0.91816), Turn::counterClockwise);
    p.addOval(fractionRect(f, 0, 0, 1, 1), Turn::clockwise);
    fillIn(c, p, colour);
}

void StyleKit::drawSourceSearchOff(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // One contour takes in the handle, the lens's rim and both ends of the slash, and it runs
    // counter-clockwise. The holes that follow therefore turn clockwise, the reverse of most
    // drawings here.
    p.moveTo(f.at(0.99005, 0.05831));
    p.lineTo(f.at(0.71025, 0.34125));
    smoothThrough(p, {f.at(0.79768, 0.58101), f.at(0.71878, 0.81014)});
    p.lineTo(f.at(0.84457, 0.93432));
    smoothThrough(p, {f.at(0.84523, 0.98842), f.at(0.79162, 0.98909)});
    p.lineTo(f.at(0.66649, 0.86558));
    smoothThrough(p, {f.at(0.42534, 0.9575), f.at(0.16192, 0.84719), f.at(0.05281, 0.58101), f.at(0.13787, 0.34422)});
    p.lineTo(f.at(0.01142, 0.21955));
    smoothThrough(p, {f.at(0.01075, 0.16546), f.at(0.03784, 0.15387), f.at(0.06436, 0.16469)});
    p.lineTo(f.at(0.19148, 0.29012));
    smoothThrough(p, {f.at(0.42534, 0.20433), f.at(0.66242, 0.2929)});
    p.lineTo(f.at(0.94232, 0.00996));
    smoothThrough(p, {f.at(0.96619, 0), f.at(0.99005, 0.00996), f.at(0.99005, 0.05831)});
    p.close();
    // The slash divides the lens into two holes, this one below and to the right of it and the
    // next above and to the left. The strip between their straight edges is the slash itself.
    p.moveTo(f.at(0.64082, 0.36308));
    smoothThrough(p, {f.at(0.42534, 0.27279), f.at(0.23997, 0.338)});
    p.lineTo(f.at(0.67038, 0.76245));
    smoothThrough(p, {f.at(0.73014, 0.58101), f.at(0.64082, 0.36308)});
    p.close();
    p.moveTo(f.at(0.12053, 0.58101));
    smoothThrough(p, {f.at(0.20976, 0.79884), f.at(0.42534, 0.88903), f.at(0.618, 0.8178)});
    p.lineTo(f.at(0.18627, 0.392));
    smoothThrough(p, {f.at(0.12053, 0.58101)});
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawSourceSearchOn(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    p.moveTo(f.at(0.98985, 0.07856));
    p.lineTo(f.at(0.70629, 0.36224));
    smoothThrough(p, {f.at(0.79498, 0.60253), f.at(0.6844, 0.8695), f.at(0.41754, 0.98), f.at(0.15058, 0.8695),
                      f.at(0.04, 0.60253), f.at(0.15058, 0.33555), f.at(0.41754, 0.22496), f.at(0.65781, 0.31366)});
    p.lineTo(f.at(0.94147, 0.02998));
    smoothThrough(p, {f.at(0.96566, 0.02), f.at(0.98985, 0.02998), f.at(0.98985, 0.07856)});
    p.close();
    // The outline above runs counter-clockwise, so the lens is cut out with a clockwise oval. With
    // the same direction for both, the windings would add up and the lens would be filled.
    p.addOval(fractionRect(f, 0.10863, 0.2935, 0.72644, 0.91146), Turn::clockwise, OvalStart::bottom);
    fillIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
