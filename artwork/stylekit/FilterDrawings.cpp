// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor's split handle and rule faces, the filter-values glass, the rating star,
// the more button's arrows, and the plus ring, pen, alert and bordered panel.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// A cubic from the current point to `end` whose middle passes through `through`, both control
// points shifted by the same amount off the chord (a round end or tip).
void bulgeTo(Path& p, Point through, Point end)
{
    // The curve starts at the path's current point, so a moveTo or an earlier segment must come
    // before this call.
    const Point from = p.currentPoint();
    // Halfway along, a cubic lies at (start + 3 * c1 + 3 * c2 + end) / 8. With both control points
    // shifted by v this is the chord's midpoint plus 0.75 v, hence the division. From (0, 0) to
    // (2, 0) through (1, 0.75), v is (0, 1) and the control points are (0, 1) and (2, 1).
    const double vx = (through.x - (from.x + end.x) / 2) / 0.75;
    const double vy = (through.y - (from.y + end.y) / 2) / 0.75;
    p.curveTo(end, {from.x + vx, from.y + vy}, {end.x + vx, end.y + vy});
}

// The more button's down arrow; `mirror` turns every fy into 1 - fy (the up arrow).
Path moreArrow(const Rect& f, bool mirror)
{
    // The points below are written once, with the tip at fy 0.00006; mirrored, it lands at
    // 0.99994. Mirroring also reverses the outline's turn, which is harmless for a single contour
    // filled alone.
    const auto at = [&](double fx, double fy) { return f.at(fx, mirror ? 1 - fy : fy); };
    Path p;
    p.moveTo(at(0.98774, 0.97852));
    // The control points reach further than the curve: here their fy is 0.97852 + 0.01948 / 0.75,
    // about 1.0045 and outside the frame, while the curve itself peaks at 0.998.
    bulgeTo(p, at(0.95967, 0.998), at(0.9316, 0.97852));
    p.lineTo(at(0.49964, 0.17124));
    p.lineTo(at(0.06776, 0.97852));
    bulgeTo(p, at(0.03969, 0.998), at(0.01162, 0.97852));
    bulgeTo(p, at(0.0045, 0.93036), at(0.01162, 0.8822));
    p.lineTo(at(0.46724, 0.03074));
    smoothThrough(p, {at(0.46995, 0.01949), at(0.49953, 0.00006), at(0.52941, 0.01945), at(0.53218, 0.03091)});
    p.lineTo(at(0.98774, 0.88238));
    bulgeTo(p, at(0.99486, 0.93045), at(0.98774, 0.97852));
    p.close();
    return p;
}

}  // namespace

void StyleKit::drawFiltersSplitButton(Canvas& c, const Rect& f, bool darkMode)
{
    Path p;
    // The two rounded rectangles turn opposite ways, so their windings cancel inside the inner one
    // and the fill keeps just the band between them. In a 20-point square the band is 1 point wide
    // on every side, and the corner radii of 1.5 and 2.5 differ by that same point, which keeps
    // the width even round the corners.
    p.addRoundedRect(fractionRect(f, 0.065, 0.05, 0.935, 0.95), 0.075 * f.width, 0.075 * f.height,
                     Turn::counterClockwise);
    p.addRoundedRect(fractionRect(f, 0.015, 0, 0.985, 1), 0.125 * f.width, 0.125 * f.height, Turn::clockwise);
    // The windings of the frame sum to zero here, so each arrowhead adds a count of its own and is
    // filled. Five points make a triangle because two of them are the midpoints of its slanted
    // sides.
    addPolyline(p,
                {f.at(0.67599, 0.5807), f.at(0.32599, 0.5807), f.at(0.41359, 0.6557), f.at(0.50089, 0.7307),
                 f.at(0.58839, 0.6557)},
                true);
    addPolyline(p,
                {f.at(0.32618, 0.42147), f.at(0.67618, 0.42147), f.at(0.58878, 0.34647), f.at(0.50128, 0.27147),
                 f.at(0.41378, 0.34647)},
                true);
    fillIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawFiltersRulesAnd(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    p.moveTo(f.at(0.45693, 0.296));
    smoothThrough(p, {f.at(0.38865, 0.31017), f.at(0.34247, 0.34955), f.at(0.32603, 0.40763), f.at(0.33708, 0.45325),
                      f.at(0.36627, 0.4881), f.at(0.40593, 0.51587), f.at(0.36825, 0.56573), f.at(0.3572, 0.6105),
                      f.at(0.37023, 0.65697), f.at(0.40707, 0.69097), f.at(0.46317, 0.704), f.at(0.51813, 0.69153),
                      f.at(0.5544, 0.6581), f.at(0.56743, 0.61107), f.at(0.55553, 0.56743), f.at(0.52408, 0.534),
                      f.at(0.4813, 0.50623)});
    p.lineTo(f.at(0.57763, 0.4116));
    smoothThrough(p, {f.at(0.59492, 0.44843), f.at(0.60823, 0.49773), f.at(0.62013, 0.50907)});
    p.lineTo(f.at(0.64507, 0.50907));
    smoothThrough(p, {f.at(0.65385, 0.50567), f.at(0.65697, 0.49717), f.at(0.65328, 0.47053), f.at(0.64422, 0.4405),
                      f.at(0.63005, 0.40905), f.at(0.61107, 0.37873)});
    p.lineTo(f.at(0.66887, 0.32093));
    smoothThrough(p, {f.at(0.67397, 0.31243), f.at(0.67113, 0.3045), f.at(0.66263, 0.30167)});
    p.lineTo(f.at(0.6309, 0.30167));
    smoothThrough(p, {f.at(0.62155, 0.30337), f.at(0.6156, 0.30733)});
    p.lineTo(f.at(0.5782, 0.34417));
    smoothThrough(p, {f.at(0.52607, 0.30932), f.at(0.45693, 0.296)});
    p.close();
    // Lower counter.
    p.moveTo(f.at(0.45693, 0.34133));
    smoothThrough(p, {f.at(0.50227, 0.35068), f.at(0.5442, 0.3793)});
    p.lineTo(f.at(0.43823, 0.48243));
    smoothThrough(p, {f.at(0.39602, 0.45155), f.at(0.37817, 0.40877), f.at(0.38922, 0.37222), f.at(0.4184, 0.34927),
                      f.at(0.45693, 0.34133)});
    p.close();
    // Upper counter.
    p.moveTo(f.at(0.45013, 0.5391));
    smoothThrough(p, {f.at(0.48385, 0.5595), f.at(0.50878, 0.58217), f.at(0.51813, 0.6105), f.at(0.50227, 0.64677),
                      f.at(0.46317, 0.66037), f.at(0.42463, 0.64705), f.at(0.4082, 0.60993), f.at(0.4116, 0.59038),
                      f.at(0.42435, 0.56857), f.at(0.45013, 0.5391)});
    p.close();
    fillIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

Rect StyleKit::filtersOrCircle(const Rect& f)
{
    // The two fractions add up to 1, so for a whole width the floors lose 1 point between them and
    // the added 0.5 puts the circle back on the frame's centre. For a width of 24, 7.6 and 16.4
    // become 7 and 16, giving a circle from 7.5 to 16.5 around 12.
    const double x0 = std::floor(0.31667 * f.width), x1 = std::floor(0.68333 * f.width);
    const double y0 = std::floor(0.31667 * f.height), y1 = std::floor(0.68333 * f.height);
    return {f.minX() + x0 + 0.5, f.minY() + y0 + 0.5, x1 - x0, y1 - y0};
}

void StyleKit::drawFiltersRulesOr(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    p.addOval(filtersOrCircle(f), Turn::counterClockwise);
    strokeIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawFiltersRulesNot(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    Path p;
    // Two open chevrons, right and left, meet at the centre to form the cross. Their vertices pass
    // each other by 0.00001 of the width, so no gap shows between them.
    addPolyline(p, {f.at(0.63333, 0.63333), f.at(0.50001, 0.49998), f.at(0.63333, 0.36667)}, false);
    addPolyline(p, {f.at(0.36667, 0.63333), f.at(0.50002, 0.49998), f.at(0.36667, 0.36667)}, false);
    p.setLineCap(LineCap::round);
    strokeIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

void StyleKit::drawFilterValues(Canvas& c, const Rect& f, bool darkMode)
{
    Path p;
    // Four cubics make the lens, with control points 0.5523 of a radius along the tangents, the
    // usual approximation of a circle. Its radii are nearly the same fraction of width and height,
    // so it looks round in a square frame.
    p.moveTo(f.at(0.74351, 0.55281));
    p.curveTo(f.at(0.39675, 0.20562), f.at(0.74351, 0.36106), f.at(0.58826, 0.20562));
    p.curveTo(f.at(0.05, 0.55281), f.at(0.20525, 0.20562), f.at(0.05, 0.36106));
    p.curveTo(f.at(0.39675, 0.9), f.at(0.05, 0.74456), f.at(0.20525, 0.9));
    p.curveTo(f.at(0.74351, 0.55281), f.at(0.58826, 0.9), f.at(0.74351, 0.74456));
    p.close();
    // The handle starts about 1.055 radii from the lens's centre, just off the rim's middle line.
    // In a 14-point frame that gap is about 0.27 points, less than half the 1.17-point line, so
    // the two strokes touch. The line width is in points and does not grow with the frame.
    addPolyline(p, {f.at(0.65601, 0.29437), f.at(0.95, 0)}, false);
    p.setLineWidth(1.17);
    strokeIn(c, p, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawRatingStarIcon(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    Path p;
    p.moveTo(f.at(0.98256, 0.61309));
    smoothThrough(p, {f.at(0.96898, 0.62404)});
    p.lineTo(f.at(0.64085, 0.65076));
    p.lineTo(f.at(0.51444, 0.95984));
    bulgeTo(p, f.at(0.5, 0.968), f.at(0.48561, 0.95984));
    p.lineTo(f.at(0.35919, 0.65076));
    p.lineTo(f.at(0.03102, 0.62404));
    smoothThrough(p, {f.at(0.01744, 0.61309), f.at(0.02213, 0.59615)});
    p.lineTo(f.at(0.27215, 0.37851));
    p.lineTo(f.at(0.19578, 0.05293));
    smoothThrough(p, {f.at(0.20177, 0.03638), f.at(0.21907, 0.03569)});
    p.lineTo(f.at(0.5, 0.21017));
    p.lineTo(f.at(0.78093, 0.03569));
    smoothThrough(p, {f.at(0.7891, 0.03333), f.at(0.79828, 0.03638), f.at(0.80427, 0.05293)});
    p.lineTo(f.at(0.7279, 0.37851));
    p.lineTo(f.at(0.97787, 0.59615));
    // The outline ends on the point it started from, so closing it adds no visible edge but gives
    // the stroke a join there instead of two loose ends.
    smoothThrough(p, {f.at(0.98256, 0.61309)});
    p.close();
    p.setStroke(1, LineCap::round, LineJoin::round, 1);
    // The star has no disabled look: enabled is fixed to true, and just the press and the active
    // state vary with the caller.
    const Flags flags{darkMode, true, pressed, active};
    // Fill first, then outline: half of the 1-point line lies inside the star, and a later fill
    // would paint over it.
    fillIn(c, p, ruleColour(Rule::ratingStar, flags));
    strokeIn(c, p, ruleColour(Rule::ratingStarOutline, flags));
}

void StyleKit::drawEditPlusIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    p.moveTo(f.at(0.69847, 0.53258));
    p.lineTo(f.at(0.53255, 0.53258));
    p.lineTo(f.at(0.53255, 0.69847));
    cornerTo(p, f.at(0.50002, 0.73317));
    cornerTo(p, f.at(0.46745, 0.69847));
    p.lineTo(f.at(0.46745, 0.53258));
    p.lineTo(f.at(0.30155, 0.53258));
    cornerTo(p, f.at(0.26682, 0.50003));
    cornerTo(p, f.at(0.30155, 0.46747));
    p.lineTo(f.at(0.46745, 0.46747));
    p.lineTo(f.at(0.46745, 0.30153));
    cornerTo(p, f.at(0.50002, 0.26682));
    cornerTo(p, f.at(0.53255, 0.30153));
    p.lineTo(f.at(0.53255, 0.46747));
    p.lineTo(f.at(0.69847, 0.46747));
    cornerTo(p, f.at(0.73318, 0.50003));
    cornerTo(p, f.at(0.69847, 0.53258));
    p.close();
    // The ovals turn opposite ways to leave a ring, and inside it the plus counts alone, so it is
    // filled too. At 30 points the ring is 2 points thick and the arms of the plus about 1.95, so
    // change both together to keep an even weight.
    p.addOval(fractionRect(f, 0.06667, 0.06665, 0.93333, 0.93333), Turn::clockwise);
    p.addOval(fractionRect(f, 0, 0, 1, 1), Turn::counterClockwise);
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawEditPenIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    Path p;
    // End hole.
    p.moveTo(f.at(0.84439, 0.78603));
    p.lineTo(f.at(0.84437, 0.78603));
    p.lineTo(f.at(0.67669, 0.84894));
    bulgeTo(p, f.at(0.75, 0.91), f.at(0.85735, 0.9265));
    bulgeTo(p, f.at(0.87, 0.85), f.at(0.84439, 0.78603));
    p.close();
    // Collar hole.
    addPolyline(p, {f.at(0.74758, 0.67703), f.at(0.57987, 0.73997), f.at(0.62826, 0.79445), f.at(0.79596, 0.73153)},
                true);
    // Body hole.
    p.moveTo(f.at(0.28767, 0.1593));
    bulgeTo(p, f.at(0.19, 0.105), f.at(0.10699, 0.08175));
    bulgeTo(p, f.at(0.105, 0.16), f.at(0.11996, 0.22222));
    p.lineTo(f.at(0.53144, 0.68545));
    p.lineTo(f.at(0.69914, 0.62252));
    p.close();
    // Outline.
    p.moveTo(f.at(0.90576, 0.98095));
    bulgeTo(p, f.at(0.72, 0.96), f.at(0.59285, 0.88041));
    // This point and the next two lie on the straight edge from (0.59285, 0.88041) to (0.03612,
    // 0.25369), where fy falls about 1.126 for each unit of fx. Moving one of them alone would put
    // a kink in the pen's side.
    p.lineTo(f.at(0.54442, 0.82591));
    p.lineTo(f.at(0.49601, 0.77142));
    p.lineTo(f.at(0.47269, 0.74514));
    p.lineTo(f.at(0.03612, 0.25369));
    bulgeTo(p, f.at(0.005, 0.12), f.at(0.03435, 0));
    bulgeTo(p, f.at(0.22, 0.045), f.at(0.37149, 0.12783));
    p.lineTo(f.at(0.92824, 0.75453));
    bulgeTo(p, f.at(0.99, 0.91), f.at(0.90576, 0.98095));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawMoreArrowDown(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, moreArrow(f, false), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

// Both arrows come from moreArrow, so a change to its points moves the two together. The on state
// is told by the choice of arrow, which is why active is passed as false.
void StyleKit::drawMoreArrowUp(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, moreArrow(f, true), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawAlertIcon(Canvas& c, const Rect& f)
{
    Path p;
    p.addOval(fractionRect(f, 0, 0, 0.99563, 0.99563), Turn::counterClockwise, OvalStart::top);
    // The dot is centred at 0.49781, half of the disc's 0.99563, and turns against the disc so
    // that it is cut out of it.
    p.addOval(fractionRect(f, 0.43849, 0.17913, 0.55714, 0.29778), Turn::clockwise);
    // The mark's stem goes up its left side and down its right, against the disc's turn as well,
    // so it too becomes a hole that shows what lies behind.
    p.moveTo(f.at(0.49781, 0.35826));
    p.curveTo(f.at(0.4187, 0.73626), f.at(0.45386, 0.35826), f.at(0.4187, 0.69231));
    p.curveTo(f.at(0.49781, 0.81649), f.at(0.4187, 0.78022), f.at(0.45386, 0.81649));
    p.curveTo(f.at(0.57693, 0.73738), f.at(0.54177, 0.81649), f.at(0.57693, 0.78134));
    p.curveTo(f.at(0.49781, 0.35826), f.at(0.57693, 0.69342), f.at(0.54177, 0.35826));
    p.close();
    // The appearance is fixed to false, so the icon keeps one colour in light and dark.
    fillIn(c, p, colourOf(Rule::alert, false, true, false, false));
}

Rect StyleKit::borderedViewRect(const Rect& f)
{
    // As in filtersOrCircle, the floors and the half point keep the panel centred for a whole
    // width: at 400, 1.1 and 398.9 become 1 and 398, so it runs from 1.5 to 398.5. Under about 360
    // points the left floor is 0. The height is rounded to the nearest point, halves upward, with
    // no half-point shift.
    const double x0 = std::floor(0.00278 * f.width);
    return {f.minX() + x0 + 0.5, f.minY(), std::floor(0.99722 * f.width) - x0, std::floor(f.height + 0.5)};
}

void StyleKit::drawBorderedView(Canvas& c, const Rect& f, bool darkMode)
{
    Path p;
    // The corner radius is in points, not a fraction, so it stays the same at every size; full
    // corners need at least 40 points each way.
    p.addRoundedRect(borderedViewRect(f), 20, 20);
    fillIn(c, p, colourOf(Rule::borderedView, darkMode, true, false, false));
}

}  // namespace Corvelane::Artwork
