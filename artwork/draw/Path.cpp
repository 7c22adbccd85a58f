// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvelane::Artwork {

namespace {

// The distance of a quarter-ellipse's control points from its ends, as a fraction of the radius.
constexpr double kKappa = 0.5523;

}  // namespace

// Also remembers the sub-path's start, which close() needs to bring the current point back.
void Path::moveTo(Point p)
{
    m_elements.push_back({Op::move, {p, {}, {}}});
    m_current = m_start = p;
}

void Path::lineTo(Point p)
{
    m_elements.push_back({Op::line, {p, {}, {}}});
    m_current = p;
}

void Path::curveTo(Point end, Point control1, Point control2)
{
    m_elements.push_back({Op::cubic, {control1, control2, end}});
    m_current = end;
}

void Path::arcLeavingHorizontally(Point end)
{
    const Point from = m_current;
    const Point corner{end.x, from.y};
    // From (0, 0) to (10, 10) the corner is (10, 0), so the control points are (5.523, 0) and (10,
    // 4.477).
    curveTo(end, {from.x + (corner.x - from.x) * kKappa, from.y}, {end.x, end.y + (corner.y - end.y) * kKappa});
}

void Path::arcLeavingVertically(Point end)
{
    const Point from = m_current;
    const Point corner{from.x, end.y};
    curveTo(end, {from.x, from.y + (corner.y - from.y) * kKappa}, {end.x + (corner.x - end.x) * kKappa, end.y});
}

void Path::close()
{
    // The start point is stored with the element, so end() and controlBounds() read a real point
    // here as they do for a line.
    m_elements.push_back({Op::close, {m_start, {}, {}}});
    m_current = m_start;
}

void Path::addOval(const Rect& r, Turn turn, OvalStart start)
{
    // The four extreme points counter-clockwise from the right one; clockwise walks them back.
    const Point extremes[4] = {{r.maxX(), r.midY()}, {r.midX(), r.maxY()}, {r.minX(), r.midY()}, {r.midX(), r.minY()}};
    // Relies on OvalStart listing its values in the same order as the extremes above.
    const int first = int(start);
    // Three steps forward modulo 4 is one step back: clockwise from the top (1) visits 0, 3, 2 and
    // then 1 again.
    const int step = turn == Turn::counterClockwise ? 1 : 3;
    moveTo(extremes[first]);
    int at = first;
    for (int i = 0; i < 4; ++i) {
        const int next = (at + step) % 4;
        // Leaving the left or right point goes vertically; leaving the top or bottom, horizontally.
        if (at % 2 == 0)
            arcLeavingVertically(extremes[next]);
        else
            arcLeavingHorizontally(extremes[next]);
        at = next;
    }
    close();
}

// Both directions start at the bottom-left corner, and close() draws the fourth edge.
void Path::addRect(const Rect& r, Turn turn)
{
    moveTo({r.minX(), r.minY()});
    if (turn == Turn::counterClockwise) {
        lineTo({r.maxX(), r.minY()});
        lineTo({r.maxX(), r.maxY()});
        lineTo({r.minX(), r.maxY()});
    } else {
        lineTo({r.minX(), r.maxY()});
        lineTo({r.maxX(), r.maxY()});
        lineTo({r.maxX(), r.minY()});
    }
    close();
}

void Path::addRoundedRect(const Rect& r, double radiusX, double radiusY, Turn turn)
{
    // The absolute value keeps the upper bound from going below 0, which std::clamp requires. A
    // radius of 8 on a width of 10 becomes 5, leaving the top and bottom edges no length; a
    // negative radius becomes 0, a square corner.
    const double rx = std::clamp(radiusX, 0.0, std::abs(r.width) * 0.5);
    const double ry = std::clamp(radiusY, 0.0, std::abs(r.height) * 0.5);
    const double l = r.minX(), b = r.minY(), rr = r.maxX(), t = r.maxY();
    // Starts on the left edge above the bottom-left corner.
    moveTo({l, b + ry});
    // Each arc leaves in the direction of the edge before it, so edges run smoothly into corners;
    // swapping the two arc calls would bend the corner inwards.
    if (turn == Turn::clockwise) {
        lineTo({l, t - ry});
        arcLeavingVertically({l + rx, t});
        lineTo({rr - rx, t});
        arcLeavingHorizontally({rr, t - ry});
        lineTo({rr, b + ry});
        arcLeavingVertically({rr - rx, b});
        lineTo({l + rx, b});
        arcLeavingHorizontally({l, b + ry});
    } else {
        // This way round the bottom-left corner comes first and the left edge last, drawn by
        // close(); clockwise, the last arc already ends on the starting point.
        arcLeavingVertically({l + rx, b});
        lineTo({rr - rx, b});
        arcLeavingHorizontally({rr, b + ry});
        lineTo({rr, t - ry});
        arcLeavingVertically({rr - rx, t});
        lineTo({l + rx, t});
        arcLeavingHorizontally({l, t - ry});
    }
    close();
}

int Path::subpathCount() const
{
    // Counts moves, so a lone moveTo() counts as a sub-path, while lines added after close()
    // without a new move do not.
    return int(std::count_if(m_elements.begin(), m_elements.end(), [](const Element& e) { return e.op == Op::move; }));
}

Rect Path::controlBounds() const
{
    double l = std::numeric_limits<double>::infinity(), b = l, r = -l, t = -l;
    for (const auto& e : m_elements) {
        // Only a cubic fills all three points; the unused ones are (0, 0) and would pull the
        // origin into the bounds.
        const int n = e.op == Op::cubic ? 3 : 1;
        for (int i = 0; i < n; ++i) {
            l = std::min(l, e.points[i].x);
            r = std::max(r, e.points[i].x);
            b = std::min(b, e.points[i].y);
            t = std::max(t, e.points[i].y);
        }
    }
    // Without elements the limits are still infinite, so the zero rectangle is returned instead.
    if (m_elements.empty()) return {};
    return Rect::fromEdges(l, b, r, t);
}

}  // namespace Corvelane::Artwork
