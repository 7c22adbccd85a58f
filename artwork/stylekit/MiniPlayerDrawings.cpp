// SPDX-License-Identifier: GPL-3.0-or-later
// The mini player's artwork: its button, the maximize button, the divider and the eighth note.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/Resizing.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>
#include <numbers>

namespace Corvelane::Artwork {

using namespace Drawing;

// Draws each piece as filled or stroked paths placed by fractions of the frame, with y running
// upwards, in one colour that the state flags select. The transport button strokes the outline
// computed here, whose edges are floored to whole points plus a half: a width of 24 puts them at
// 1.5 and 22.5. The maximize arrow's head and the divider are drawn under a changed canvas state,
// so save and restore must stay paired around them.
Rect StyleKit::miniPlayerOutline(const Rect& f)
{
    return {f.minX() + std::floor(0.04167 * f.width) + 0.5, f.minY() + std::floor(0.04167 * f.height) + 0.5,
            std::floor(0.95833 * f.width) - std::floor(0.04167 * f.width),
            std::floor(0.95833 * f.height) - std::floor(0.04167 * f.height)};
}

void StyleKit::drawTransportMiniPlayer(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path triangle;
    addPolyline(triangle, {f.at(0.38958, 0.6696), f.at(0.68333, 0.5), f.at(0.38958, 0.3304), f.at(0.38958, 0.6696)}, true);
    fillIn(c, triangle, colour);
    Path outline;
    // The 0.6 radius and the 0.89 line width are points, so they stay the same when the frame
    // grows, while the triangle scales.
    outline.addRoundedRect(miniPlayerOutline(f), 0.6, 0.6);
    outline.setLineWidth(0.89);
    strokeIn(c, outline, colour);
}

void StyleKit::drawMiniPlayerMaximize(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    // Here `active` does not reach the colour; it only turns the arrow's head below.
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    Path shaft;
    shaft.moveTo(f.at(0.68239, 0.64255));
    shaft.lineTo(f.at(0.34489, 0.30505));
    // curveTo takes the end point first, then the two control points in order of travel. This
    // curve rounds the shaft's lower left end.
    shaft.curveTo(f.at(0.30511, 0.34482), f.at(0.32292, 0.28308), f.at(0.28314, 0.32285));
    shaft.lineTo(f.at(0.64261, 0.68232));
    shaft.curveTo(f.at(0.68239, 0.64255), f.at(0.66458, 0.70429), f.at(0.70436, 0.66452));
    shaft.close();
    fillIn(c, shaft, colour);

    // The head keeps its size in points and turns about its own anchor.
    c.save();
    // The origin moves to the anchor before the turn, so a half turn carries the head to the
    // shaft's other end. In a 16 point frame the corner at (3.15, 3.15) lands near 11.05 on both
    // axes, or near 4.75 when active.
    c.translate(f.minX() + 0.49375 * f.width, f.minY() + 0.49369 * f.height);
    c.rotate(active ? std::numbers::pi : 0);
    Path head;
    head.moveTo({2.25, -1.66});
    head.lineTo({2.25, 2.7});
    head.lineTo({2.7, 2.25});
    head.lineTo({-1.66, 2.25});
    head.curveTo({-2.11, 2.7}, {-1.9, 2.25}, {-2.11, 2.45});
    head.curveTo({-1.66, 3.15}, {-2.11, 2.95}, {-1.9, 3.15});
    head.lineTo({2.7, 3.15});
    head.curveTo({3.15, 2.7}, {2.95, 3.15}, {3.15, 2.95});
    head.lineTo({3.15, -1.66});
    head.curveTo({2.7, -2.11}, {3.15, -1.9}, {2.95, -2.11});
    head.curveTo({2.25, -1.66}, {2.45, -2.11}, {2.25, -1.9});
    head.close();
    fillIn(c, head, colour);
    c.restore();

    Path window;
    // The contours run in opposite directions, so nonzero winding leaves a ring. The radii differ
    // by 0.05625, which is also the band's thickness, so it keeps its width round the corners.
    window.addRoundedRect(fractionRect(f, 0.0625, 0.05937, 0.94375, 0.94063),
                          0.02188 * f.width, 0.02188 * f.height, Turn::counterClockwise);
    window.addRoundedRect(fractionRect(f, 0.00625, 0.00312, 1, 0.99687),
                          0.07813 * f.width, 0.07813 * f.height, Turn::clockwise);
    fillIn(c, window, colour);
}

void StyleKit::drawMiniPlayerSplit(Canvas& c, const Rect& frame, std::int64_t resizing, bool darkMode, bool enabled)
{
    const Colour colour = colourOf(Rule::iconBase, darkMode, enabled, false, false);
    const Rect canvas{0, 0, 1, 10};
    c.save();
    // The line is laid out in the 1 by 10 canvas and painted only if applyResizing succeeds. The
    // restore stays outside the branch, so the state is put back either way.
    if (applyResizing(c, canvas, frame, resizing)) {
        Path line;
        addPolyline(line, {{0.5, 0}, {0.5, 10}}, false);
        line.setLineWidth(1);
        line.setLineCap(LineCap::round);
        strokeIn(c, line, colour);
    }
    c.restore();
}

void StyleKit::drawMiniPlayerSplitDesign(Canvas& c, bool darkMode, bool enabled)
{
    drawMiniPlayerSplit(c, Rect{0, 0, 1, 10}, aspectFit, darkMode, enabled);
}

void StyleKit::drawCroche(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    const Colour colour = colourOf(Rule::iconBase, darkMode, enabled, false, false);
    Path p;
    // One contour: up the right of the head and stem, round the flag, over the top and back down
    // the left. The control point at x -0.02 lies outside the frame, but the curve itself does not
    // cross the edge.
    p.moveTo(f.at(0.1854, 0));
    p.curveTo(f.at(0.35151, 0.02318), f.at(0.24, 0), f.at(0.30, 0.008));
    p.curveTo(f.at(0.55881, 0.18272), f.at(0.45, 0.05), f.at(0.54, 0.11));
    p.curveTo(f.at(0.55908, 0.36231), f.at(0.5589, 0.24), f.at(0.5590, 0.30));
    p.curveTo(f.at(0.55975, 0.7123), f.at(0.5593, 0.48), f.at(0.5596, 0.60));
    p.curveTo(f.at(0.90979, 0.5568), f.at(0.70, 0.68), f.at(0.88, 0.64));
    p.curveTo(f.at(0.81371, 0.26877), f.at(0.94, 0.46), f.at(0.88, 0.33));
    p.lineTo(f.at(0.80363, 0.26001));
    p.lineTo(f.at(0.84649, 0.26001));
    p.lineTo(f.at(0.84903, 0.26233));
    p.curveTo(f.at(0.9409, 0.63297), f.at(0.97, 0.36), f.at(1, 0.52));
    p.lineTo(f.at(0.94016, 0.63361));
    p.curveTo(f.at(0.7579, 0.75777), f.at(0.90, 0.70), f.at(0.82, 0.73));
    p.curveTo(f.at(0.55868, 0.99459), f.at(0.66, 0.80), f.at(0.57, 0.90));
    p.lineTo(f.at(0.55868, 1));
    p.lineTo(f.at(0.48637, 1));
    p.lineTo(f.at(0.48497, 0.24736));
    p.curveTo(f.at(0.20789, 0.23869), f.at(0.42, 0.26), f.at(0.30, 0.27));
    p.curveTo(f.at(0.00941, 0.05644), f.at(0.09, 0.20), f.at(-0.02, 0.12));
    p.curveTo(f.at(0.1854, 0.00003), f.at(0.03, 0.01), f.at(0.12, 0.00003));
    p.lineTo(f.at(0.1854, 0));
    p.close();
    fillIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
