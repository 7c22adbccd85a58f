// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata editor's open folder, the previous and next arrows, the album paging arrows and
// the loading and missing-cover placeholders.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// The slim previous arrow; `mirror` turns every fx into 0.96875 - fx (the next arrow, mirrored
// about x 0.484375 rather than the frame's centre).
Path slimArrow(const Rect& f, bool mirror)
{
    const auto at = [&](double fx, double fy) { return f.at(mirror ? 0.96875 - fx : fx, fy); };
    Path p;
    p.moveTo(at(0.67146, 0.03885));
    p.lineTo(at(0.19731, 0.46547));
    // The end point comes first, then the two control points. This curve rounds the outer side of
    // the arrow's tip.
    p.curveTo(at(0.19731, 0.50952), at(0.18423, 0.47724), at(0.18423, 0.49775));
    p.lineTo(at(0.67145, 0.93637));
    roundEndTo(p, at(0.7133, 0.93417), at(0.71111, 0.89232));
    p.lineTo(at(0.23696, 0.46547));
    // The inner edges cross near x 0.26 and close a small triangle inside the tip. It winds the
    // same way as the outline, so a non-zero fill keeps the tip solid, whereas an even-odd fill
    // would leave a hole there.
    p.lineTo(at(0.23696, 0.50953));
    p.lineTo(at(0.7111, 0.08291));
    roundEndTo(p, at(0.71331, 0.04106), at(0.67146, 0.03885));
    p.close();
    return p;
}

// The bold next paging arrow; `mirror` turns every fx into 1 - fx (the previous one).
Path pagingArrow(const Rect& f, bool mirror)
{
    const auto at = [&](double fx, double fy) { return f.at(mirror ? 1 - fx : fx, fy); };
    Path p;
    p.moveTo(at(0.97905, 0.52943));
    smoothThrough(p, {at(0.96748, 0.53225)});
    p.lineTo(at(0.11616, 0.98772));
    // The control points lie outside the frame, but the curve only reaches its edge: halfway along
    // the next corner, x is 0.25 * 0.01995 - 0.75 * 0.00666, about 0.
    p.curveTo(at(0.01995, 0.98772), at(0.08959, 1.0032), at(0.04652, 1.0032));
    p.curveTo(at(0.01995, 0.93162), at(-0.00666, 0.97227), at(-0.00666, 0.94712));
    p.lineTo(at(0.8272, 0.49966));
    p.lineTo(at(0.01998, 0.06777));
    p.curveTo(at(0.01998, 0.01162), at(-0.00659, 0.05225), at(-0.00659, 0.02712));
    p.curveTo(at(0.11623, 0.01162), at(0.04659, -0.00388), at(0.08966, -0.00388));
    p.lineTo(at(0.96777, 0.46731));
    smoothThrough(p, {at(0.97895, 0.46997), at(0.99838, 0.49952), at(0.97905, 0.52943)});
    p.close();
    return p;
}

}  // namespace

void StyleKit::drawFolderOpen(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    // One fill paints three closed contours. The outline turns against the two holes, so under a
    // non-zero fill only the strips between them are painted and the folder looks drawn with a
    // line. The horizontal strips are 0.03907 high (0.92 - 0.88093, 0.72465 - 0.68558), so moving
    // one contour means moving its neighbour too.
    Path p;
    // Outline.
    p.moveTo(f.at(0.07822, 0.92));
    cornerTo(p, f.at(0.02066, 0.8614));
    p.lineTo(f.at(0.02066, 0.14044));
    cornerTo(p, f.at(0.07822, 0.08));
    p.lineTo(f.at(0.82651, 0.08));
    cornerTo(p, f.at(0.88407, 0.1386));
    p.lineTo(f.at(0.9794, 0.66238));
    p.lineTo(f.at(0.98, 0.66605));
    cornerTo(p, f.at(0.92244, 0.72465));
    p.lineTo(f.at(0.92244, 0.78326));
    cornerTo(p, f.at(0.86488, 0.84186));
    p.lineTo(f.at(0.36662, 0.84186));
    smoothThrough(p, {f.at(0.34444, 0.87177), f.at(0.28928, 0.92)});
    p.close();
    // Back-panel hole.
    p.moveTo(f.at(0.07822, 0.88093));
    p.lineTo(f.at(0.28928, 0.88093));
    // Follows the outline's step below the tab, again 0.03907 lower at both ends.
    smoothThrough(p, {f.at(0.31146, 0.85102), f.at(0.36602, 0.80279)});
    p.lineTo(f.at(0.86488, 0.80279));
    cornerTo(p, f.at(0.88407, 0.78326));
    p.lineTo(f.at(0.88407, 0.72465));
    p.lineTo(f.at(0.17416, 0.72465));
    cornerTo(p, f.at(0.11719, 0.66971));
    p.lineTo(f.at(0.1166, 0.66605));
    p.lineTo(f.at(0.05904, 0.34983));
    p.lineTo(f.at(0.05904, 0.8614));
    cornerTo(p, f.at(0.07822, 0.88093));
    p.close();
    // Front-flap hole.
    p.moveTo(f.at(0.17416, 0.68558));
    p.lineTo(f.at(0.92244, 0.68558));
    cornerTo(p, f.at(0.94163, 0.66605));
    p.lineTo(f.at(0.84749, 0.14776));
    smoothThrough(p, {f.at(0.84509, 0.1325), f.at(0.82651, 0.11907)});
    p.lineTo(f.at(0.07822, 0.11907));
    cornerTo(p, f.at(0.05904, 0.1386));
    p.lineTo(f.at(0.15437, 0.66238));
    p.lineTo(f.at(0.15497, 0.66605));
    cornerTo(p, f.at(0.17416, 0.68558));
    p.close();
    fillIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawPrevArrow(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, slimArrow(f, false), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawNextArrow(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, slimArrow(f, true), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawAlbumNext(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    // The flag works the other way round from slimArrow's: unmirrored, this shape is the next
    // arrow and that one the previous.
    fillIn(c, pagingArrow(f, false), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawAlbumPrevious(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    fillIn(c, pagingArrow(f, true), colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

Rect StyleKit::albumLoadingGroup(const Rect& f)
{
    // Leaves room for half of the 1.2-unit border. For a width of 200, x0 is floor(0.5) = 0 and
    // the far edge floors to 199, so the group starts at 0.6 and is 198.8 wide; the line then
    // covers exactly 0 to 200.
    const double x0 = std::floor(0.003 * f.width - 0.1), y0 = std::floor(0.003 * f.height - 0.1);
    return {f.minX() + x0 + 0.6, f.minY() + y0 + 0.6, std::floor(0.997 * f.width + 0.1) - x0 - 0.2,
            std::floor(0.997 * f.height + 0.1) - y0 - 0.2};
}

void StyleKit::drawAlbumLoading(Canvas& c, const Rect& f, bool darkMode)
{
    const Flags flags{darkMode, true, false, false};
    const Rect g = albumLoadingGroup(f);
    paintLoadingBar(c, g, darkMode);
    Path border;
    // Snaps the size to a whole number plus 0.8, which keeps a group from albumLoadingGroup as it
    // is: 198.8 - 0.3 floors to 198, and 0.8 brings back 198.8. The border is stroked after the
    // bar, so it lies on top where they meet.
    border.addRect({g.minX(), g.minY(), std::floor(g.width - 0.3) + 0.8, std::floor(g.height - 0.3) + 0.8});
    border.setLineWidth(1.2);
    strokeIn(c, border, ruleColour(Rule::iconNormal, flags));
}

void StyleKit::drawAlbumMissingCover(Canvas& c, const Rect& f, bool darkMode)
{
    Path back;
    back.addRect(wholePointSize(f));
    // The background goes first, as the rings are only stroked and would be covered by it.
    fillIn(c, back, darkMode ? transportBg_darkColor() : transportBg_lightColor());
    Path p;
    // Two concentric rings, 0.18748 and 0.86666 of the frame across: about 19 and 87 units in a
    // frame of 100. The path is stroked and not filled, so the opposite turns cut no hole; they
    // and the start points settle only where each line begins and which way it runs.
    p.addOval(fractionRect(f, 0.40626, 0.40626, 0.59374, 0.59374), Turn::clockwise, OvalStart::bottom);
    p.addOval(fractionRect(f, 0.06667, 0.06667, 0.93333, 0.93333), Turn::counterClockwise, OvalStart::top);
    p.setStroke(2, LineCap::round, LineJoin::round, 2);
    strokeIn(c, p, colourOf(Rule::missingCover, darkMode, true, false, false));
}

}  // namespace Corvelane::Artwork
