// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the drawing files share: the colour choice of a call, and one step to paint a path.
// Included by the drawing files of this folder and their tests.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Path.h"
#include "artwork/stylekit/ColourRules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Corvelane::Artwork::Drawing {

// The rectangle between fractions of the frame: left, bottom, right and top.
inline Rect fractionRect(const Rect& f, double l, double b, double r, double t)
{
    return Rect::fromEdges(f.minX() + l * f.width, f.minY() + b * f.height, f.minX() + r * f.width,
                           f.minY() + t * f.height);
}

// A frame with no width or no height: the drawings that follow the frame paint nothing there
// (a stroke along a flattened figure would still leave a line).
inline bool isEmptyFrame(const Rect& f)
{
    return f.width <= 0 || f.height <= 0;
}

inline Colour colourOf(Rule rule, bool darkMode, bool enabled, bool pressed, bool active)
{
    return ruleColour(rule, Flags{darkMode, enabled, pressed, active});
}

inline void fillIn(Canvas& c, const Path& p, const Colour& colour)
{
    c.setFill(colour);
    c.fill(p);
}

inline void strokeIn(Canvas& c, const Path& p, const Colour& colour)
{
    c.setStroke(colour);
    c.stroke(p);
}

// Straight segments through the points, closed or left open, appended to `p`.
inline void addPolyline(Path& p, std::initializer_list<Point> points, bool closed)
{
    bool first = true;
    for (const Point& q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    if (closed) p.close();
}

// A capsule (semicircular or half-elliptical ends) lying along x or y inside `r`.
inline void addCapsule(Path& p, const Rect& r, Turn turn)
{
    const double radius = r.width < r.height ? r.width * 0.5 : r.height * 0.5;
    p.addRoundedRect(r, radius, radius, turn);
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// A rounded corner or end to `end`: a quarter-ellipse that leaves the current point the way the
// last segment arrived (horizontally or vertically, whichever it is closer to).
inline void cornerTo(Path& p, Point end)
{
    const auto& e = p.elements();
    bool horizontal = true;
    if (e.size() >= 2 && e.back().op != Path::Op::move) {
        const Point to = e.back().end();
        const Point from = e.back().op == Path::Op::cubic ? e.back().points[1] : e[e.size() - 2].end();
        horizontal = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
    }
    if (horizontal)
        p.arcLeavingHorizontally(end);
    else
        p.arcLeavingVertically(end);
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// From the current point smoothly through the points to the last one (Catmull-Rom curves
// turned into cubics, the ends taken as their own neighbours).
inline void smoothThrough(Path& p, const std::vector<Point>& points)
{
    std::vector<Point> all{p.currentPoint()};
    all.insert(all.end(), points.begin(), points.end());
    const std::size_t n = all.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point& p0 = all[i == 0 ? 0 : i - 1];
        const Point& p1 = all[i];
        const Point& p2 = all[i + 1];
        const Point& p3 = all[i + 2 < n ? i + 2 : n - 1];
        p.curveTo(p2, {p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                  {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
    }
}

// An arc of the ellipse about (cx, cy) with radii (rx, ry), fractions of `f`, from angle a0 to
// a1 (radians, counter-clockwise positive): a line to its start, then cubics of at most a
// quarter turn each.
inline void arcSteps(Path& p, const Rect& f, double cx, double cy, double rx, double ry, double a0, double a1)
{
    const auto at = [&](double a) { return f.at(cx + rx * std::cos(a), cy + ry * std::sin(a)); };
    const int segments = std::max(1, int(std::ceil(std::abs(a1 - a0) / (3.14159265358979 / 2) - 1e-9)));
    const double step = (a1 - a0) / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    p.lineTo(at(a0));
    for (int i = 0; i < segments; ++i) {
        const double s0 = a0 + step * i, s1 = s0 + step;
        // The tangent at angle a is (-rx sin a, ry cos a), in the frame's fractions.
        const Point c1 = f.at(cx + rx * (std::cos(s0) - k * std::sin(s0)), cy + ry * (std::sin(s0) + k * std::cos(s0)));
        const Point c2 = f.at(cx + rx * (std::cos(s1) + k * std::sin(s1)), cy + ry * (std::sin(s1) - k * std::cos(s1)));
        p.curveTo(at(s1), c1, c2);
    }
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// A round end from the current point over `apex` to `end`: the half circle (in the frame's
// fractions as given) on the chord from the current point to `end`, as two quarter-arcs that
// meet at the apex, control points on the tangents at 0.5523 of the radius.
inline void roundEndTo(Path& p, Point apex, Point end)
{
    constexpr double k = 0.5523;
    const Point a = p.currentPoint();
    const Point centre{(a.x + end.x) / 2, (a.y + end.y) / 2};
    const Point toApex{apex.x - centre.x, apex.y - centre.y};
    p.curveTo(apex, {a.x + k * toApex.x, a.y + k * toApex.y},
              {apex.x + k * (a.x - centre.x), apex.y + k * (a.y - centre.y)});
    p.curveTo(end, {apex.x + k * (end.x - centre.x), apex.y + k * (end.y - centre.y)},
              {end.x + k * toApex.x, end.y + k * toApex.y});
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// A heart in the fractions (l, b) to (r, t) of `f`: its point at the bottom middle, the notch
// between the lobes at `notchY`, the lobes' tops at x `lobe` from the middle, the sides widest
// at `sideY`. Symmetric about its middle, so the clockwise heart is the other mirrored.
inline void addHeart(Path& p, const Rect& f, double l, double b, double r, double t, double notchY, double lobe,
                     double sideY, Turn turn)
{
    const double cx = (l + r) / 2;
    const double s = turn == Turn::counterClockwise ? 1 : -1;
    const double half = (r - l) / 2;
    const auto at = [&](double dx, double y) { return f.at(cx + s * dx, y); };
    p.moveTo(at(0, b));
    p.curveTo(at(half, sideY), at(half * 0.45, b + (sideY - b) * 0.35), at(half, sideY - (sideY - b) * 0.45));
    p.curveTo(at(lobe, t), at(half, sideY + (t - sideY) * 0.6), at(lobe + (half - lobe) * 0.55, t));
    p.curveTo(at(0, notchY), at(lobe * 0.45, t), at(0, notchY + (t - notchY) * 0.5));
    p.curveTo(at(-lobe, t), at(0, notchY + (t - notchY) * 0.5), at(-lobe * 0.45, t));
    p.curveTo(at(-half, sideY), at(-lobe - (half - lobe) * 0.55, t), at(-half, sideY + (t - sideY) * 0.6));
    p.curveTo(at(0, b), at(-half, sideY - (sideY - b) * 0.45), at(-half * 0.45, b + (sideY - b) * 0.35));
    p.close();
}

// A band `width` thick (in the frame's fractions of the height, as drawn on a square) along the
// polyline, mitred at its corners and cut square at its ends, closed clockwise.
inline void addBand(Path& p, const Rect& f, const std::vector<Point>& line, double width)
{
    const double h = width / 2;
    const std::size_t n = line.size();
    std::vector<Point> left(n), right(n);
    const auto normal = [&](std::size_t i) {
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        const double len = std::hypot(dx, dy);
        return Point{-dy / len, dx / len};
    };
    for (std::size_t i = 0; i < n; ++i) {
        Point m;
        if (i == 0)
            m = normal(0);
        else if (i + 1 == n)
            m = normal(n - 2);
        else {
            const Point a = normal(i - 1), c = normal(i);
            const Point sum{a.x + c.x, a.y + c.y};
            const double dot = (sum.x * a.x + sum.y * a.y);
            m = {sum.x / dot, sum.y / dot};
        }
        left[i] = f.at(line[i].x + h * m.x, line[i].y + h * m.y);
        right[i] = f.at(line[i].x - h * m.x, line[i].y - h * m.y);
    }
    p.moveTo(left[0]);
    for (std::size_t i = 1; i < n; ++i) p.lineTo(left[i]);
    for (std::size_t i = n; i-- > 0;) p.lineTo(right[i]);
    p.close();
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// One step of an outline written as its on-curve points, fractions of the frame: 'm' starts a
// sub-path there, '-' runs straight to the point and '~' turns a small rounded corner to it (a
// quarter-ellipse leaving the way the last step arrived; two in a row make a round end); 'h' and
// 'v' turn the corner leaving horizontally or vertically, for a corner right after 'm'.
struct OutlineStep {
    char op = '-';
    double x = 0;
    double y = 0;
};

// The steps as sub-paths, each closed before the next 'm' and at the end.
inline void addOutline(Path& p, const Rect& f, std::initializer_list<OutlineStep> steps)
{
    bool open = false;
    for (const OutlineStep& s : steps) {
        const Point q = f.at(s.x, s.y);
        if (s.op == 'm') {
            if (open) p.close();
            p.moveTo(q);
            open = true;
        } else if (s.op == '~') {
            cornerTo(p, q);
        } else if (s.op == 'h') {
            p.arcLeavingHorizontally(q);
        } else if (s.op == 'v') {
            p.arcLeavingVertically(q);
        } else {
            p.lineTo(q);
        }
    }
    if (open) p.close();
}

// Ellipses in one row, each from x0 to x1 and y0 to y1 (fractions), counter-clockwise from their
// rightmost point.
inline void addDots(Path& p, const Rect& f, std::initializer_list<std::pair<double, double>> xs, double y0, double y1)
{
    for (const auto& [x0, x1] : xs) p.addOval(fractionRect(f, x0, y0, x1, y1), Turn::counterClockwise);
}

// A plus of two bands with a round end at each of its four tips, one closed outline run
// counter-clockwise: the vertical arm spans x vx0 to vx1 and y vy0 to vy1, the horizontal arm x
// hx0 to hx1 and y hy0 to hy1 (tips included). The ends are half-ellipses as deep as half the
// other arm's thickness, so that they are semicircles where both arms are equally thick.
inline void addRoundedCross(Path& p, const Rect& f, double vx0, double vx1, double vy0, double vy1, double hx0,
                            double hx1, double hy0, double hy1)
{
    const double rx = (vx1 - vx0) / 2, ry = (hy1 - hy0) / 2;
    const double mx = (vx0 + vx1) / 2, my = (hy0 + hy1) / 2;
    p.moveTo(f.at(vx1, hy1));
    p.lineTo(f.at(vx1, vy1 - ry));
    p.arcLeavingVertically(f.at(mx, vy1));
    p.arcLeavingHorizontally(f.at(vx0, vy1 - ry));
    p.lineTo(f.at(vx0, hy1));
    p.lineTo(f.at(hx0 + rx, hy1));
    p.arcLeavingHorizontally(f.at(hx0, my));
    p.arcLeavingVertically(f.at(hx0 + rx, hy0));
    p.lineTo(f.at(vx0, hy0));
    p.lineTo(f.at(vx0, vy0 + ry));
    p.arcLeavingVertically(f.at(mx, vy0));
    p.arcLeavingHorizontally(f.at(vx1, vy0 + ry));
    p.lineTo(f.at(vx1, hy0));
    p.lineTo(f.at(hx1 - rx, hy0));
    p.arcLeavingHorizontally(f.at(hx1, my));
    p.arcLeavingVertically(f.at(hx1 - rx, hy1));
    p.close();
}

// Three list bars with round ends, each {x0, x1, y0, y1} in fractions, the way given.
struct BarSpan {
    double x0, x1, y0, y1;
};
inline void addListBars(Path& p, const Rect& f, std::initializer_list<BarSpan> bars, Turn turn)
{
    for (const BarSpan& b : bars) addCapsule(p, fractionRect(f, b.x0, b.y0, b.x1, b.y1), turn);
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// The product's emblem loop: a band bent into a loop open at the bottom, one closed outline run
// counter-clockwise from the top right. Its outer top edge is straight from `topRunFromX` to the
// rounded top-right corner (sharp inside); the outer left edge is straight between the two
// `leftRun` heights; the right side runs straight down to `rightRunToY`; both sides sweep to a
// round end on the bottom edge, spanning the given x. Every number is a fraction of the frame;
// the band is `bandX` thick on the sides and `bandY` at the top and bottom. The pictogram and the
// badges' and onboarding pages' emblems are the same loop at their own numbers.
struct EmblemLoop {
    double left, bottom, right, top;
    double bandX, bandY;
    double topRunFromX;
    double leftRunFromY, leftRunToY;
    double rightRunToY;
    double leftEndFromX, leftEndToX;
    double rightEndFromX, rightEndToX;
    double cornerX, cornerY;  // the outer top-right corner's radii
};

inline void addEmblemLoop(Path& p, const Rect& f, const EmblemLoop& e)
{
    const double innerLeft = e.left + e.bandX, innerRight = e.right - e.bandX, innerTop = e.top - e.bandY;
    const double endMiddle = e.bottom + e.bandY / 2;
    p.moveTo(f.at(e.right - e.cornerX, e.top));
    p.lineTo(f.at(e.topRunFromX, e.top));
    p.arcLeavingHorizontally(f.at(e.left, e.leftRunToY));
    p.lineTo(f.at(e.left, e.leftRunFromY));
    p.arcLeavingVertically(f.at(e.leftEndFromX, e.bottom));
    roundEndTo(p, f.at(e.leftEndToX, endMiddle), f.at(e.leftEndFromX, e.bottom + e.bandY));
    p.arcLeavingHorizontally(f.at(innerLeft, e.leftRunFromY));
    p.lineTo(f.at(innerLeft, e.leftRunToY));
    p.arcLeavingVertically(f.at(e.topRunFromX, innerTop));
    p.lineTo(f.at(innerRight, innerTop));
    p.lineTo(f.at(innerRight, e.rightRunToY));
    p.arcLeavingVertically(f.at(e.rightEndToX, e.bottom + e.bandY));
    roundEndTo(p, f.at(e.rightEndFromX, endMiddle), f.at(e.rightEndToX, e.bottom));
    p.arcLeavingHorizontally(f.at(e.right, e.rightRunToY));
    p.lineTo(f.at(e.right, e.top - e.cornerY));
    p.arcLeavingVertically(f.at(e.right - e.cornerX, e.top));
    p.close();
}

}  // namespace Corvelane::Artwork::Drawing

namespace Corvelane::Artwork::Drawing {

// The loading placeholders' progress bar across the middle of their box `g`: the track stroked
// 1 point round in iconDisabled, two thirds of it filled in highlightBlue (even-odd).
inline void paintLoadingBar(Canvas& c, const Rect& g, bool darkMode)
{
    const Flags flags{darkMode, true, false, false};
    Path track;
    addPolyline(track, {g.at(0.10839, 0.48902), g.at(0.88687, 0.48902), g.at(0.88687, 0.50661), g.at(0.10839, 0.50661),
                        g.at(0.10839, 0.48902)},
                true);
    track.setStroke(1, LineCap::round, LineJoin::round, 1);
    strokeIn(c, track, termColour(Term::iconDisabled, flags));
    Path progress;
    addPolyline(progress, {g.at(0.10839, 0.48865), g.at(0.61883, 0.48865), g.at(0.61883, 0.50661),
                           g.at(0.10839, 0.50661), g.at(0.10839, 0.48865)},
                true);
    progress.setWindingRule(WindingRule::evenOdd);
    fillIn(c, progress, termColour(Term::highlightBlue, flags));
}

// A closed polygon through the corners (fractions of `f`) with each corner rounded: the edges
// stop `cut` of their length short of it and a cubic joins them, its controls towards the corner.
inline void addRoundedPolygon(Path& p, const Rect& f, std::initializer_list<Point> corners, double cut)
{
    const std::vector<Point> c(corners);
    const std::size_t n = c.size();
    const auto towards = [&](Point from, Point to, double t) {
        return f.at(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = c[(i + n - 1) % n], at = c[i], next = c[(i + 1) % n];
        const Point in = towards(at, prev, cut), out = towards(at, next, cut), corner = f.at(at.x, at.y);
        if (i == 0)
            p.moveTo(in);
        else
            p.lineTo(in);
        p.curveTo(out, {in.x + (corner.x - in.x) * 0.55, in.y + (corner.y - in.y) * 0.55},
                  {out.x + (corner.x - out.x) * 0.55, out.y + (corner.y - out.y) * 0.55});
    }
    p.close();
}

}  // namespace Corvelane::Artwork::Drawing
