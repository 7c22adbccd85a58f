// SPDX-License-Identifier: GPL-3.0-or-later
// The main window header's controls: search field, metadata, sort, filter, playlist, view modes,
// zoom slider and search history.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

void StyleKit::drawSearchField(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool active)
{
    // The background follows the appearance alone; enabled and active reach just the glass,
    // through its colour rule.
    const Colour background = darkMode ? Colour{0.075, 0.082, 0.086, 1} : Colour::grey(0.992);
    const Colour glass = colourOf(Rule::blueOnActive, darkMode, enabled, false, active);
    Path back;
    back.addRoundedRect(wholePointSize(f), 4, 4);
    // The background must be filled before the glass is stroked, or it would cover it.
    fillIn(c, back, background);

    // x in points from the left edge, y in fractions of the height.
    const auto at = [&](double d, double fy) { return Point{f.minX() + d, f.minY() + fy * f.height}; };
    Path p;
    p.moveTo(at(23.21, 0.5514));
    p.curveTo(at(18.35, 0.37781), at(23.21, 0.45553), at(21.04, 0.37781));
    p.curveTo(at(13.5, 0.5514), at(15.67, 0.37781), at(13.5, 0.45553));
    p.curveTo(at(18.35, 0.725), at(13.5, 0.64728), at(15.67, 0.725));
    p.curveTo(at(23.21, 0.5514), at(21.04, 0.725), at(23.21, 0.64728));
    p.close();
    // At a height of 28 the handle drops 0.14718 * 28, about 4.12 points, over the same 4.12
    // points across, which makes it slope at 45 degrees. Other heights change the angle.
    addPolyline(p, {at(21.98, 0.42218), at(26.1, 0.275)}, false);
    p.setLineWidth(1.17);
    strokeIn(c, p, glass);
}

void StyleKit::drawMetadataIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The sheet, open at its top-right corner.
    p.moveTo(f.at(0.67055, 0.57159));
    // Each arc leaves in the direction that suits its neighbours: horizontally off the end cap
    // here to meet an upright edge, vertically after an upright edge to meet a level one. Swapping
    // the two kinds would put a kink at the corner.
    p.arcLeavingHorizontally(f.at(0.65806, 0.55441));
    p.lineTo(f.at(0.65806, 0.29472));
    p.arcLeavingVertically(f.at(0.6384, 0.26773));
    p.lineTo(f.at(0.34465, 0.26773));
    p.arcLeavingHorizontally(f.at(0.32498, 0.29472));
    p.lineTo(f.at(0.32498, 0.68683));
    p.arcLeavingVertically(f.at(0.34465, 0.71387));
    p.lineTo(f.at(0.51917, 0.71387));
    p.arcLeavingHorizontally(f.at(0.53163, 0.73104));
    p.arcLeavingVertically(f.at(0.51917, 0.74822));
    p.lineTo(f.at(0.34465, 0.74822));
    p.arcLeavingHorizontally(f.at(0.3, 0.68683));
    p.lineTo(f.at(0.3, 0.29472));
    p.arcLeavingVertically(f.at(0.34465, 0.23333));
    p.lineTo(f.at(0.6384, 0.23333));
    p.arcLeavingHorizontally(f.at(0.68305, 0.29472));
    p.lineTo(f.at(0.68305, 0.55441));
    p.arcLeavingVertically(f.at(0.67055, 0.57159));
    p.close();
    // The pencil's two holes, then its outline.
    addPolyline(p, {f.at(0.53849, 0.5071), f.at(0.4944, 0.5662), f.at(0.62557, 0.74216), f.at(0.6696, 0.6831)}, true);
    addPolyline(p, {f.at(0.47754, 0.54078), f.at(0.5192, 0.48497), f.at(0.47335, 0.47964)}, true);
    p.moveTo(f.at(0.69622, 0.69537));
    p.lineTo(f.at(0.63431, 0.77846));
    p.curveTo(f.at(0.61683, 0.77846), f.at(0.62948, 0.78491), f.at(0.62166, 0.78491));
    p.lineTo(f.at(0.45702, 0.56409));
    p.curveTo(f.at(0.45329, 0.55338), f.at(0.45470, 0.56098), f.at(0.45344, 0.55736));
    p.lineTo(f.at(0.44708, 0.46238));
    p.curveTo(f.at(0.46058, 0.44364), f.at(0.44660, 0.45400), f.at(0.45300, 0.44300));
    p.lineTo(f.at(0.52886, 0.45155));
    p.curveTo(f.at(0.53652, 0.45641), f.at(0.53180, 0.45190), f.at(0.53460, 0.45380));
    p.lineTo(f.at(0.69622, 0.67079));
    // With both control points at 0.70126 the rounded end reaches 0.69622 + 0.75 * 0.00504, which
    // is 0.7 of the width.
    p.curveTo(f.at(0.69622, 0.69537), f.at(0.70126, 0.67756), f.at(0.70126, 0.68860));
    p.close();
    fillIn(c, p, colour);
}

Rect StyleKit::sortGroup(const Rect& f)
{
    // The sides are rounded to whole points, while bottom and top land near half points for the
    // chevrons' ends. In a 40 x 30 frame the sides are 10 and 30, the bottom 11.5, and the top
    // floor(17.54 - 0.04) + 0.54, or 17.54.
    const double left = f.minX() + std::floor(0.25 * f.width + 0.5);
    const double right = f.minX() + std::floor(0.75 * f.width + 0.5);
    const double bottom = f.minY() + std::floor(0.38333 * f.height) + 0.5;
    const double top = f.minY() + std::floor(0.58467 * f.height - 0.04) + 0.54;
    return Rect::fromEdges(left, bottom, right, top);
}

void StyleKit::drawHeaderSortButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    // The chevrons are placed in fractions of this rectangle, not of the frame: the down one takes
    // the left 36%, the up one the right 36%. The 1.2-point line reaches 0.6 beyond its points, so
    // the drawing slightly exceeds the rectangle.
    const Rect g = sortGroup(f);
    Path down;
    addPolyline(down, {g.at(0.36379, 1), g.at(0.18186, 0.00001), g.at(0, 1)}, false);
    down.setStroke(1.2, LineCap::round, LineJoin::round, 1.2);
    strokeIn(c, down, colour);
    Path up;
    addPolyline(up, {g.at(0.63621, 0), g.at(0.81818, 0.99999), g.at(1, 0)}, false);
    up.setStroke(1.2, LineCap::round, LineJoin::round, 1.2);
    strokeIn(c, up, colour);
}

void StyleKit::drawHeaderFilterButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    // headerFilterFace has already mixed the active filters into `pressed`: with two filters on it
    // is true at rest and false while the button is held down.
    const Colour colour = colourOf(Rule::filterButton, darkMode, enabled, pressed, active);
    Path p;
    // The rim's hole and the funnel's inner hole turn against the outer outline that comes last,
    // so the fill leaves the walls and the strip between the rim and the cone.
    addPolyline(p, {f.at(0.63226, 0.68013), f.at(0.36795, 0.68013), f.at(0.34245, 0.71817), f.at(0.65764, 0.71788)}, true);
    p.moveTo(f.at(0.55029, 0.55817));
    cornerTo(p, f.at(0.53354, 0.50029));
    p.lineTo(f.at(0.53323, 0.28054));
    p.lineTo(f.at(0.53489, 0.28188));
    p.lineTo(f.at(0.53489, 0.26596));
    p.lineTo(f.at(0.53279, 0.28279));
    p.lineTo(f.at(0.48754, 0.31262));
    cornerTo(p, f.at(0.47561, 0.33775));
    p.lineTo(f.at(0.47561, 0.48675));
    cornerTo(p, f.at(0.45886, 0.54471));
    p.lineTo(f.at(0.38933, 0.64829));
    p.lineTo(f.at(0.61085, 0.64829));
    p.close();
    p.moveTo(f.at(0.68585, 0.73471));
    cornerTo(p, f.at(0.66392, 0.75));
    p.lineTo(f.at(0.33608, 0.75));
    cornerTo(p, f.at(0.31411, 0.73471));
    cornerTo(p, f.at(0.31958, 0.70321));
    p.lineTo(f.at(0.44023, 0.52379));
    cornerTo(p, f.at(0.45095, 0.48675));
    p.lineTo(f.at(0.45095, 0.33775));
    cornerTo(p, f.at(0.47632, 0.28425));
    p.lineTo(f.at(0.52161, 0.25437));
    p.curveTo(f.at(0.55817, 0.28333), f.at(0.53489, 0.24500), f.at(0.55223, 0.25600));
    p.lineTo(f.at(0.55817, 0.50029));
    cornerTo(p, f.at(0.56889, 0.53729));
    p.lineTo(f.at(0.68042, 0.70321));
    cornerTo(p, f.at(0.68585, 0.73471));
    p.close();
    fillIn(c, p, colour);
}

void StyleKit::drawHeaderPlaylistButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The sheet.
    p.moveTo(f.at(0.51701, 0.30058));
    p.lineTo(f.at(0.33223, 0.30058));
    p.arcLeavingHorizontally(f.at(0.3239, 0.31242));
    p.lineTo(f.at(0.3239, 0.72096));
    p.arcLeavingVertically(f.at(0.33223, 0.73279));
    p.lineTo(f.at(0.61082, 0.73279));
    p.arcLeavingHorizontally(f.at(0.62275, 0.74975));
    p.arcLeavingVertically(f.at(0.61082, 0.76667));
    p.lineTo(f.at(0.33223, 0.76667));
    p.arcLeavingHorizontally(f.at(0.3, 0.72096));
    p.lineTo(f.at(0.3, 0.31242));
    p.arcLeavingVertically(f.at(0.33223, 0.26667));
    p.lineTo(f.at(0.51701, 0.26667));
    p.arcLeavingHorizontally(f.at(0.52897, 0.28362));
    p.arcLeavingVertically(f.at(0.51701, 0.30058));
    p.close();
    // The note head's hole, then the note.
    p.addOval(fractionRect(f, 0.55756, 0.34597, 0.62662, 0.43727),
              Turn::clockwise);
    p.moveTo(f.at(0.70055, 0.70298));
    p.lineTo(f.at(0.63859, 0.70298));
    p.arcLeavingHorizontally(f.at(0.62662, 0.68606));
    p.lineTo(f.at(0.62662, 0.45543));
    // The last control point is level with the end point, so the curve arrives at the top of the
    // head horizontally, the direction in which the next arc leaves.
    p.curveTo(f.at(0.59209, 0.47118), f.at(0.61700, 0.46500), f.at(0.60500, 0.47118));
    p.arcLeavingHorizontally(f.at(0.53366, 0.3916));
    p.arcLeavingVertically(f.at(0.59209, 0.3121));
    p.arcLeavingHorizontally(f.at(0.65052, 0.3916));
    p.lineTo(f.at(0.65052, 0.6691));
    p.lineTo(f.at(0.70055, 0.6691));
    p.arcLeavingHorizontally(f.at(0.71248, 0.68606));
    p.arcLeavingVertically(f.at(0.70055, 0.70298));
    p.close();
    // The three bars, lowest first.
    for (const auto& [l, r, b, t] : {std::array<double, 4>{0.37615, 0.50453, 0.40262, 0.4365},
                                     std::array<double, 4>{0.37616, 0.53751, 0.51548, 0.54935},
                                     std::array<double, 4>{0.37615, 0.57047, 0.62835, 0.66227}})
        p.addRoundedRect(fractionRect(f, l, b, r, t),
                         (t - b) / 2 * f.height, (t - b) / 2 * f.height, Turn::clockwise);
    fillIn(c, p, colour);
}

void StyleKit::drawHeaderVignettesButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // The order is again left, right, bottom, top, with the upper row first. The fractions suit a
    // 4:3 frame: at 40 x 30 each tile is 5.84 points square with corners of 0.73, and other
    // proportions stretch them.
    for (const auto& [l, r, b, t] : {std::array<double, 4>{0.3125, 0.45843, 0.55542, 0.75},
                                     std::array<double, 4>{0.54157, 0.6875, 0.55542, 0.75},
                                     std::array<double, 4>{0.3125, 0.45843, 0.25, 0.44458},
                                     std::array<double, 4>{0.54157, 0.6875, 0.25, 0.44458}})
        p.addRoundedRect(fractionRect(f, l, b, r, t),
                         0.01824 * f.width, 0.02433 * f.height, Turn::clockwise);
    p.setStroke(1.2, LineCap::round, LineJoin::round, 0.7);
    strokeIn(c, p, colour);
}

void StyleKit::drawHeaderListButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    const Colour colour = colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active);
    Path p;
    // Each line is an open contour of its own, so nothing joins one row to the next. The rows are
    // 0.15556 of the height apart, about 4.67 points in a frame 30 high.
    for (const double y : {0.73333, 0.57778, 0.42222, 0.26667}) addPolyline(p, {f.at(0.25, y), f.at(0.75, y)}, false);
    p.setLineWidth(1.2);
    strokeIn(c, p, colour);
}

void StyleKit::drawHeaderZoomSliderBg(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The track stops 0.0625 of the width short of each side; at 100 points it runs from 6.25 to
    // 93.75, and the round caps add 0.6 at each end.
    addPolyline(p, {f.at(0.0625, 0.48333), f.at(0.9375, 0.48333)}, false);
    p.setStroke(1.2, LineCap::round, LineJoin::round, 1.2);
    strokeIn(c, p, colour);
}

void StyleKit::drawHeaderSliderKnob(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // Just the rim is stroked, so what lies under the knob shows through it. The line reaches 0.6
    // points outside the oval.
    p.addOval(wholePointSize(f), Turn::counterClockwise);
    p.setLineWidth(1.2);
    strokeIn(c, p, colour);
}

void StyleKit::drawSearchHistory(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path p;
    // The tip lies midway between the two arms, since (0.78125 + 0.25) / 2 is about 0.5156; shift
    // all three points together to keep the chevron even.
    addPolyline(p, {f.at(0.78125, 0.70188), f.at(0.5155, 0.3125), f.at(0.25, 0.70188)}, false);
    p.setStroke(1.05, LineCap::round, LineJoin::round, 1.05);
    strokeIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
