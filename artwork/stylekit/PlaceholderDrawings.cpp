// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures that stand in for a missing or loading one (artist, playlist cover, radio
// location and language) and the playlist-folder mark. Each paints nothing in a frame without
// width or height.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// A cubic from `from` to `to` that leaves and arrives along x, bulging by `lift` of the frame's
// height (a waving flag's edge).
void waveTo(Path& p, const Rect& f, Point from, Point to, double lift)
{
    const double dx = to.x - from.x;
    p.curveTo(f.at(to.x, to.y), f.at(from.x + dx * 0.4, from.y + lift), f.at(to.x - dx * 0.4, to.y - lift));
}

}  // namespace

namespace {

// The radio pictures' thin frame, stroked 1 point; its box is where their glyph goes.
Rect strokeRadioBox(Canvas& c, const Rect& f, const Colour& colour)
{
    const Rect g = StyleKit::radioPictureBox(f);
    Path box;
    box.addRect(g);
    strokeIn(c, box, colour);
    return g;
}

}  // namespace

void StyleKit::drawArtistMissingImage(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    Path back;
    back.addRect(wholePointSize(f));
    fillIn(c, back, darkMode ? transportBg_darkColor() : transportBg_lightColor());
    // Head and shoulders, symmetric about x 0.5, from the base's left end counter-clockwise.
    Path p;
    p.moveTo(f.at(0.32906, 0.33333));
    p.lineTo(f.at(0.67094, 0.33333));
    p.lineTo(f.at(0.67094, 0.39334));
    smoothThrough(p, {f.at(0.65339, 0.42133), f.at(0.6, 0.472), f.at(0.54204, 0.48668)});
    p.lineTo(f.at(0.54204, 0.4942));
    smoothThrough(p, {f.at(0.58683, 0.57917), f.at(0.5, 0.66666), f.at(0.41317, 0.57917), f.at(0.45796, 0.4942)});
    p.lineTo(f.at(0.45796, 0.48668));
    smoothThrough(p, {f.at(0.4, 0.472), f.at(0.34661, 0.42133), f.at(0.32906, 0.39334)});
    p.close();
    p.setStroke(2, LineCap::round, LineJoin::round, 2);
    strokeIn(c, p, colourOf(Rule::missingCover, darkMode, true, false, false));
}

void StyleKit::drawArtistLoading(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    // The same box and bar as the album's loading picture, in a circle.
    const Rect g = albumLoadingGroup(f);
    paintLoadingBar(c, g, darkMode);
    Path circle;
    circle.addOval(g, Turn::counterClockwise);
    circle.setLineWidth(1.2);
    strokeIn(c, circle, colourOf(Rule::iconNormal, darkMode, true, false, false));
}

void StyleKit::drawPlaylistMissingCover(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    // The background reaches a little past the right edge, as the page header's picture does.
    Path back;
    back.addRect({f.minX(), f.minY(), std::floor(1.00358 * f.width + 0.5), std::floor(f.height + 0.5)});
    fillIn(c, back, darkMode ? transportBg_darkColor() : transportBg_lightColor());
    Path p;
    p.addOval(fractionRect(f, 0.28531, 0.17528, 0.71827, 0.82472), Turn::counterClockwise);
    p.addOval(fractionRect(f, 0.29536, 0.19035, 0.70823, 0.80966), Turn::counterClockwise);
    addRoundedPolygon(p, f, {{0.45107, 0.37573}, {0.59552, 0.5}, {0.45107, 0.62427}}, 0.09);
    addPolyline(p, {f.at(0.46111, 0.39665), f.at(0.58046, 0.5), f.at(0.46111, 0.60335)}, true);
    p.setWindingRule(WindingRule::evenOdd);
    fillIn(c, p, colourOf(Rule::missingCover, darkMode, true, false, false));
}

void StyleKit::drawPlaylistFolderIcon(Canvas& c, const Rect& f, bool darkMode, bool enabled)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // The folder: one band, open at its upper right, clockwise from the bottom right.
    addOutline(p, f,
               {{'m', 0.83, 0},          {'-', 0.05, 0},          {'~', 0, 0.07},          {'-', 0, 0.88},
                {'~', 0.05, 0.95455},    {'-', 0.21579, 0.95455}, {'-', 0.33366, 0.85989}, {'-', 0.4063, 0.85989},
                {'~', 0.43056, 0.82454}, {'~', 0.4063, 0.78918},  {'-', 0.32366, 0.78918}, {'-', 0.20579, 0.88384},
                {'-', 0.07, 0.88384},    {'~', 0.04851, 0.86},    {'-', 0.04851, 0.09},    {'~', 0.07, 0.07071},
                {'-', 0.81, 0.07071},    {'~', 0.83292, 0.09},    {'-', 0.83292, 0.19347}, {'~', 0.85718, 0.22883},
                {'~', 0.88143, 0.19347}, {'-', 0.88143, 0.05},    {'~', 0.83, 0}});
    // Three list lines in the opening, with half-elliptic ends.
    for (const double y0 : {0.8248, 0.60561, 0.38647})
        p.addRoundedRect(fractionRect(f, 0.52767, y0, 1, y0 + 0.07071), 0.02425 * f.width, 0.035355 * f.height,
                         Turn::clockwise);
    fillIn(c, p, colourOf(Rule::playlistFolderMark, darkMode, enabled, false, false));
}

Rect StyleKit::radioPictureBox(const Rect& f)
{
    const double x0 = std::floor(0.0025 * f.width), y0 = std::floor(0.0025 * f.height);
    return {f.minX() + x0 + 0.5, f.minY() + y0 + 0.5, std::floor(0.9975 * f.width) - x0,
            std::floor(0.9975 * f.height) - y0};
}

void StyleKit::drawRadioLocation(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::iconNormal, darkMode, true, false, false);
    const Rect g = strokeRadioBox(c, f, colour);
    // Two waving flags, mirror images about x 0.5, whose poles cross below them.
    Path p;
    for (const bool left : {false, true}) {
        const auto x = [&](double fx) { return left ? 1 - fx : fx; };
        p.moveTo(g.at(x(0.528), 0.51344));
        waveTo(p, g, {x(0.528), 0.51344}, {x(0.75174), 0.39922}, 0.04);
        p.lineTo(g.at(x(0.81903), 0.54354));
        waveTo(p, g, {x(0.81903), 0.54354}, {x(0.59531), 0.65776}, -0.04);
        p.lineTo(g.at(x(0.44169), 0.32839));
    }
    p.setStroke(1.2, LineCap::butt, LineJoin::round, 0.4);
    strokeIn(c, p, colour);
}

void StyleKit::drawRadioLanguage(Canvas& c, const Rect& f, bool darkMode)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::iconNormal, darkMode, true, false, false);
    const Rect g = strokeRadioBox(c, f, colour);
    // An open book from the front: the covers, then the right and the left page.
    Path p;
    addPolyline(p, {g.at(0.50025, 0.32291), g.at(0.72161, 0.32291), g.at(0.72161, 0.64107), g.at(0.68151, 0.64107)},
                false);
    addPolyline(p, {g.at(0.50025, 0.32291), g.at(0.27892, 0.32291), g.at(0.27892, 0.64107), g.at(0.31899, 0.64107)},
                false);
    p.moveTo(g.at(0.50025, 0.64108));
    p.curveTo(g.at(0.68151, 0.67713), g.at(0.56, 0.6875), g.at(0.63, 0.6875));
    p.lineTo(g.at(0.68151, 0.35896));
    p.curveTo(g.at(0.50025, 0.32291), g.at(0.63, 0.3706), g.at(0.56, 0.3706));
    p.moveTo(g.at(0.50025, 0.32291));
    p.curveTo(g.at(0.31899, 0.35899), g.at(0.44, 0.3706), g.at(0.37, 0.3706));
    p.lineTo(g.at(0.31899, 0.67713));
    p.curveTo(g.at(0.50025, 0.64107), g.at(0.37, 0.6875), g.at(0.44, 0.6875));
    p.lineTo(g.at(0.50025, 0.32291));
    p.close();
    p.setStroke(1.2, LineCap::round, LineJoin::round, 0.4);
    strokeIn(c, p, colour);
}

}  // namespace Corvelane::Artwork
