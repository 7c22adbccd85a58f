// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path of the artwork: sub-paths of straight lines and cubic curves, with the stroke and fill
// settings that travel with it. A new path has line width 1, butt caps, miter joins, miter limit
// 10 and the non-zero winding rule (not the toolkit's defaults, which the painter backend never
// lets through). Coordinates are points, y upward.

#include "artwork/draw/Geometry.h"

#include <vector>

namespace Corvelane::Artwork {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class WindingRule { nonZero, evenOdd };
// The way a closed figure runs, seen with y pointing up. Under the non-zero rule a contour that
// runs against the one around it cuts a hole.
enum class Turn { clockwise, counterClockwise };
// Where an oval starts: its rightmost, top, leftmost or bottom point.
enum class OvalStart { right, top, left, bottom };

class Path {
public:
    enum class Op { move, line, cubic, close };
    // One step; a cubic's points are control 1, control 2 and the end point, in that order.
    struct Element {
        Op op = Op::move;
        Point points[3] = {};
        Point end() const { return op == Op::cubic ? points[2] : points[0]; }
    };

    void moveTo(Point p);
    void lineTo(Point p);
    // A cubic curve from the current point: the end point comes first, as the figures are
    // written, then its two control points.
    void curveTo(Point end, Point control1, Point control2);
    // A quarter-ellipse from the current point to `end`, leaving the current point horizontally
    // (its corner is (end.x, current.y)) or vertically (corner (current.x, end.y)); the control
    // points sit on the end tangents at 0.5523 of the radii.
    void arcLeavingHorizontally(Point end);
    void arcLeavingVertically(Point end);
    void close();

    // Closed ready-made figures, each a new sub-path. The oval is four cubics inscribed in the
    // rectangle; the rounded rectangle's radii are clamped to half its width and height and its
    // corners are quarter-ellipses; both start where and run the way they are told, since the
    // holes of a figure depend on the direction.
    void addOval(const Rect& r, Turn turn, OvalStart start = OvalStart::right);
    void addRect(const Rect& r, Turn turn = Turn::counterClockwise);
    void addRoundedRect(const Rect& r, double radiusX, double radiusY, Turn turn = Turn::counterClockwise);

    // Settings. A line width of 0 is the thinnest line the device shows (a hairline).
    void setLineWidth(double w) { m_lineWidth = w; }
    void setLineCap(LineCap c) { m_cap = c; }
    void setLineJoin(LineJoin j) { m_join = j; }
    void setMiterLimit(double m) { m_miterLimit = m; }
    void setWindingRule(WindingRule r) { m_winding = r; }
    // Width, miter limit, cap and join in one call, the way most strokes are written.
    void setStroke(double width, LineCap cap, LineJoin join, double miterLimit)
    {
        m_lineWidth = width;
        m_cap = cap;
        m_join = join;
        m_miterLimit = miterLimit;
    }

    double lineWidth() const { return m_lineWidth; }
    LineCap lineCap() const { return m_cap; }
    LineJoin lineJoin() const { return m_join; }
    double miterLimit() const { return m_miterLimit; }
    WindingRule windingRule() const { return m_winding; }

    const std::vector<Element>& elements() const { return m_elements; }
    bool empty() const { return m_elements.empty(); }
    int subpathCount() const;
    Point currentPoint() const { return m_current; }
    // The smallest rectangle holding every point of the elements, control points included.
    Rect controlBounds() const;

private:
    std::vector<Element> m_elements;
    Point m_current;
    Point m_start;
    double m_lineWidth = 1;
    LineCap m_cap = LineCap::butt;
    LineJoin m_join = LineJoin::miter;
    double m_miterLimit = 10;
    WindingRule m_winding = WindingRule::nonZero;
};

}  // namespace Corvelane::Artwork
