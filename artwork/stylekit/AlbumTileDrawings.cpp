// SPDX-License-Identifier: GPL-3.0-or-later
// The marks painted over an album's cover tile (favourite, play, pause, more, the veils and the
// loudspeaker of the playing album) and the album page's similar-artists, booklet and favourite
// buttons.

#include "artwork/stylekit/DrawingSupport.h"
#include "artwork/stylekit/StyleKit.h"

#include <cmath>

namespace Corvelane::Artwork {

using namespace Drawing;

namespace {

// The loudspeaker outline and its three level bars, in fractions of `f`.
void addLoudspeakerMark(Path& p, const Rect& f)
{
    // The inner contour, counter-clockwise: a hole in the outer one.
    addOutline(p, f,
               {{'m', 0.17247, 0.41527}, {'-', 0.30926, 0.41527}, {'~', 0.31738, 0.41307}, {'-', 0.48376, 0.31519},
                {'-', 0.48376, 0.68483}, {'-', 0.31738, 0.58688}, {'~', 0.30926, 0.58468}, {'-', 0.17247, 0.58468}});
    // The outer contour runs clockwise, against the inner one, so the two windings cancel in the
    // opening under a non-zero fill. Reversing only one of them would fill the loudspeaker solid.
    addOutline(p, f,
               {{'m', 0.49996, 0.27001}, {'~', 0.49185, 0.27221}, {'-', 0.30491, 0.38222}, {'-', 0.15623, 0.38222},
                {'~', 0.14, 0.39874}, {'-', 0.14, 0.60121}, {'~', 0.15623, 0.61774}, {'-', 0.30491, 0.61774},
                {'-', 0.49185, 0.72778}, {'~', 0.50808, 0.72778}, {'~', 0.5162, 0.71348}, {'-', 0.5162, 0.28654},
                {'~', 0.50808, 0.27221}, {'~', 0.49996, 0.27001}});
    // The bars grow outwards, with vertical spans of 0.20164, 0.31448 and 0.46. The first starts
    // at x 0.6119, clear of the outline's right edge at 0.5162.
    addListBars(p, f,
                {{0.6119, 0.64437, 0.40578, 0.60742}, {0.71972, 0.75218, 0.34935, 0.66383},
                 {0.82753, 0.86, 0.27, 0.73}},
                Turn::clockwise);
}

// The whole frame as a rectangle from its top-left corner round to the right, as the veils are.
Path veil(const Rect& f)
{
    Path p;
    addPolyline(p, {f.at(0, 1), f.at(1, 1), f.at(1, 0), f.at(0, 0)}, true);
    return p;
}

// A head of the similar-artists figure: the oval in the rectangle of group fractions a..b by
// c..d, its edges snapped to whole points.
Rect snappedHead(const Rect& g, double a, double b, double c, double d)
{
    // Both edges are rounded, rather than the origin and the width, so heads that share a fraction
    // share an edge. In a group 26 wide, 0.23077 and 0.46154 give 6 and 12, a head 6 wide. The
    // offsets count from the group's origin, so any fraction in that origin remains.
    const double l = std::floor(a * g.width + 0.5), r = std::floor(b * g.width + 0.5);
    const double lo = std::floor(c * g.height + 0.5), hi = std::floor(d * g.height + 0.5);
    return {g.minX() + l, g.minY() + lo, r - l, hi - lo};
}

}  // namespace

void StyleKit::drawFavoriteAlbumOverlay(Canvas& c, const Rect& f, bool darkMode, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    // The enabled flag is fixed to true, as the overlay has no disabled look.
    const Colour outline = colourOf(Rule::favoriteOverlay, darkMode, true, pressed, active);
    // Without `active` the inside is filled with black at alpha 0: the cover shows through.
    const Colour inside = active ? outline : Colour::grey(0).withAlpha(0);
    Path p;
    addHeart(p, f, 0.20041, 0.24554, 0.80072, 0.7645, 0.71347, 0.1232, 0.587, Turn::counterClockwise);
    p.setLineWidth(2);
    // When active, the fill and the line take one colour and the heart reads as solid. The 2-unit
    // line straddles the path, so the mark reaches 1 unit beyond it.
    fillIn(c, p, inside);
    strokeIn(c, p, outline);
}

void StyleKit::drawPlayAlbumOverlay(Canvas& c, const Rect& f, bool darkMode, bool pressed)
{
    Path p;
    // The triangle is balanced by its centroid, not its bounds: (0.35 + 0.85 + 0.35) / 3 is about
    // 0.517, near the middle, although its bounds are centred on x 0.6.
    addPolyline(p, {f.at(0.35, 0.775), f.at(0.85, 0.5), f.at(0.35, 0.225)}, true);
    fillIn(c, p, colourOf(Rule::dimOnPress, darkMode, true, pressed, false));
}

void StyleKit::drawAlbumOverlay(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    // The empty flags fit a veil that looks the same in light and dark mode: the method takes no
    // state to pass on.
    fillIn(c, veil(f), ruleColour(Rule::tileVeil, {}).withAlpha(0.8));
}

void StyleKit::drawPauseAlbumOverlay(Canvas& c, const Rect& f, bool darkMode, bool pressed)
{
    Path p;
    // The second bar is the first one shifted. The bars span 0.375 to 0.44408 and 0.55592 to
    // 0.625, mirror images about x 0.5, so a change to the width or the shift must keep that sum.
    for (const double dx : {0.0, 0.18092}) {
        const auto at = [&](double fx, double fy) { return f.at(fx + dx, fy); };
        p.moveTo(at(0.44408, 0.73856));
        p.lineTo(at(0.44408, 0.26144));
        // curveTo takes the end point first and the two control points after it. Each bar end is
        // made of two such curves meeting at x 0.40954, the middle of the bar.
        p.curveTo(at(0.40954, 0.225), at(0.44408, 0.24131), at(0.42862, 0.225));
        p.curveTo(at(0.375, 0.26144), at(0.39046, 0.225), at(0.375, 0.24131));
        p.lineTo(at(0.375, 0.73856));
        p.curveTo(at(0.40954, 0.775), at(0.375, 0.75869), at(0.39046, 0.775));
        p.curveTo(at(0.44408, 0.73856), at(0.42862, 0.775), at(0.44408, 0.75869));
        p.close();
    }
    fillIn(c, p, colourOf(Rule::dimOnPress, darkMode, true, pressed, false));
}

void StyleKit::drawMoreAlbumOverlay(Canvas& c, const Rect& f, bool darkMode, bool pressed)
{
    Path p;
    // Each pair holds one dot's left and right edges, and the last two numbers are the vertical
    // span they share. A dot is 0.12554 by 0.125, almost round in a square frame, and the dots
    // repeat every 0.21848.
    addDots(p, f, {{0.225, 0.35054}, {0.44348, 0.56902}, {0.66196, 0.7875}}, 0.4375, 0.5625);
    fillIn(c, p, colourOf(Rule::dimOnPress, darkMode, true, pressed, false));
}

void StyleKit::drawPlayingAlbumOverlay(Canvas& c, const Rect& f)
{
    Path p;
    addLoudspeakerMark(p, f);
    fillIn(c, p, ruleColour(Rule::white, {}));
}

void StyleKit::drawAlbumPlayingOverlay(Canvas& c, const Rect& f)
{
    if (isEmptyFrame(f)) return;
    // The veil goes down first; painted after the loudspeaker it would dim the white mark as well.
    fillIn(c, veil(f), ruleColour(Rule::albumVeil, {}).withAlpha(0.8));
    // The loudspeaker at a quarter of its size about the frame's centre.
    Path p;
    addLoudspeakerMark(p, fractionRect(f, 0.375, 0.375, 0.625, 0.625));
    fillIn(c, p, ruleColour(Rule::white, {}));
}

Rect StyleKit::similarArtistsGroup(const Rect& f)
{
    // Insets the frame by about a fifteenth on each side, with edges at whole offsets. A frame 30
    // wide gives 2 and 28, a group 26 wide, in which the heads' thirteenths come to 2 units each.
    const double l = std::floor(0.06667 * f.width + 0.5), b = std::floor(0.06667 * f.height + 0.5);
    return {f.minX() + l, f.minY() + b, std::floor(0.93333 * f.width + 0.5) - l,
            std::floor(0.93333 * f.height + 0.5) - b};
}

void StyleKit::drawSimilarArtistsButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    const Colour colour = colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false);
    const Rect g = similarArtistsGroup(f);
    const auto strokeHead = [&](const Rect& r) {
        Path p;
        p.addOval(r, Turn::counterClockwise);
        strokeIn(c, p, colour);
    };
    // One torso serves all three figures. It spans x 0.33333 to 0.66667, so a shift of a third
    // either way sets the neighbours edge to edge with it, and dy lifts them by 0.13636.
    const auto strokeTorso = [&](double dx, double dy) {
        const auto at = [&](double fx, double fy) { return g.at(fx + dx, fy + dy); };
        Path p;
        p.moveTo(at(0.66667, 0.13636));
        p.curveTo(at(0.5, 0.31818), at(0.66667, 0.23636), at(0.59167, 0.31818));
        p.curveTo(at(0.33333, 0.13636), at(0.40833, 0.31818), at(0.33333, 0.23636));
        p.curveTo(at(0.33333, 0.03409), at(0.33333, 0.11591), at(0.33333, 0.03409));
        p.curveTo(at(0.5, 0), at(0.33333, 0.03409), at(0.375, 0));
        p.curveTo(at(0.66667, 0.03409), at(0.625, 0), at(0.66667, 0.03409));
        p.curveTo(at(0.66667, 0.13636), at(0.66667, 0.03409), at(0.66667, 0.11591));
        p.close();
        p.setStroke(1, LineCap::round, LineJoin::round, 10);
        strokeIn(c, p, colour);
    };
    // x0, x1 and x3 lie on the line, while x2, x4 and x5 are control points; the heights are
    // fixed. The two calls mirror each other, as matching arguments add up to about 0.99583
    // (0.33333 and 0.6625), so a change to one needs its counterpart in the other.
    const auto strokeShoulder = [&](double x0, double x1, double x2, double x3, double x4, double x5) {
        Path p;
        p.moveTo(g.at(x0, 0.59545));
        p.curveTo(g.at(x0, 0.61364), g.at(x0, 0.59545), g.at(x0, 0.60682));
        p.curveTo(g.at(x1, 0.77273), g.at(x0, 0.70227), g.at(x2, 0.77273));
        p.curveTo(g.at(x3, 0.71364), g.at(x4, 0.77273), g.at(x5, 0.75));
        p.setStroke(1, LineCap::round, LineJoin::round, 10);
        strokeIn(c, p, colour);
    };
    strokeHead(snappedHead(g, 0.23077, 0.46154, 0.76923, 1));
    strokeHead(snappedHead(g, 0.38462, 0.61538, 0.30769, 0.61538));
    strokeTorso(0, 0);
    strokeHead(snappedHead(g, 0.69231, 0.92308, 0.46154, 0.69231));
    strokeTorso(0.33333, 0.13636);
    strokeHead(snappedHead(g, 0.07692, 0.30769, 0.46154, 0.69231));
    strokeTorso(-0.33333, 0.13636);
    strokeShoulder(0.47917, 0.33333, 0.41458, 0.22083, 0.2875, 0.24792);
    // Only the vertical position and height are kept from this head; x and width are replaced
    // below, so the two upper heads line up.
    Rect backRight = snappedHead(g, 0.23077, 0.46154, 0.76923, 1);
    // Snaps to whole units plus 0.8 instead of whole units. In a group 26 wide, 13.8 - 0.3 floors
    // to 13 and 19.8 - 0.3 to 19, so the head starts at 13.8 and is 6 wide, as wide as its
    // partner.
    const double left = std::floor(0.53077 * g.width - 0.3);
    backRight.x = g.minX() + left + 0.8;
    backRight.width = std::floor(0.76154 * g.width - 0.3) - left;
    strokeHead(backRight);
    strokeShoulder(0.51667, 0.6625, 0.58125, 0.775, 0.70833, 0.74792);
}

void StyleKit::drawBookButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed)
{
    if (isEmptyFrame(f)) return;
    Path p;
    p.moveTo(f.at(0.9315, 0.06762));
    p.curveTo(f.at(0.8739, 0.01001), f.at(0.9315, 0.03591), f.at(0.90553, 0.01001));
    p.lineTo(f.at(0.12428, 0.01001));
    p.curveTo(f.at(0.06667, 0.06762), f.at(0.09257, 0.01001), f.at(0.06667, 0.03591));
    p.lineTo(f.at(0.06667, 0.93232));
    p.curveTo(f.at(0.12428, 0.99), f.at(0.06667, 0.96403), f.at(0.09257, 0.99));
    p.lineTo(f.at(0.8739, 0.99));
    p.curveTo(f.at(0.9315, 0.93232), f.at(0.90553, 0.99), f.at(0.9315, 0.96403));
    p.lineTo(f.at(0.9315, 0.06762));
    p.close();
    // The spine and the three text lines are open polylines in the cover's own path, so a single
    // stroke draws everything with the same width and colour.
    addPolyline(p, {f.at(0.26145, 0.98999), f.at(0.26145, 0.01)}, false);
    // The text lines share their left end at 0.41451 and stop at 0.62002, 0.75526 and 0.55233,
    // which gives a ragged right edge.
    addPolyline(p, {f.at(0.41451, 0.76803), f.at(0.62002, 0.76803)}, false);
    addPolyline(p, {f.at(0.41451, 0.60793), f.at(0.75526, 0.60793)}, false);
    addPolyline(p, {f.at(0.41451, 0.4478), f.at(0.55233, 0.4478)}, false);
    p.setStroke(0.6, LineCap::round, LineJoin::round, 0.6);
    strokeIn(c, p, colourOf(Rule::highlightOnPress, darkMode, enabled, pressed, false));
}

void StyleKit::drawFavoriteButton(Canvas& c, const Rect& f, bool darkMode, bool enabled, bool pressed, bool active)
{
    if (isEmptyFrame(f)) return;
    Path p;
    // Runs from the top of the right lobe through the notch at (0.5, 0.77567), over the left lobe,
    // down to the tip at (0.5, 0.05263) and back. The halves mirror about x 0.5, as 0.70335 and
    // 0.29665 do, so points must be moved in pairs.
    p.moveTo(f.at(0.70335, 0.89474));
    p.curveTo(f.at(0.5, 0.77567), f.at(0.61843, 0.89474), f.at(0.5437, 0.8474));
    p.curveTo(f.at(0.29665, 0.89474), f.at(0.4563, 0.8474), f.at(0.38157, 0.89474));
    p.curveTo(f.at(0.05263, 0.62881), f.at(0.16189, 0.89474), f.at(0.05263, 0.77567));
    p.curveTo(f.at(0.5, 0.05263), f.at(0.05263, 0.31856), f.at(0.37799, 0.16343));
    p.curveTo(f.at(0.94737, 0.62881), f.at(0.62201, 0.16343), f.at(0.94737, 0.31856));
    p.curveTo(f.at(0.70335, 0.89474), f.at(0.94737, 0.77567), f.at(0.83811, 0.89474));
    p.close();
    p.setLineWidth(2);
    p.setLineCap(LineCap::round);
    // The heart is never filled here; `active` shows through the line's colour alone.
    strokeIn(c, p, colourOf(Rule::toggleOnPress, darkMode, enabled, pressed, active));
}

}  // namespace Corvelane::Artwork
