// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Points and rectangles of the artwork, in points, y growing upward: (x, y) is a rectangle's
// bottom-left corner. Our own type rather than the toolkit's, whose top() is the smaller y and
// whose == is fuzzy: the drawings compare rectangles exactly and place points at maxY - e.

namespace Corvelane::Artwork {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width * 0.5; }
    double midY() const { return y + height * 0.5; }

    // The point at fractions of the width and height from the bottom-left corner; fractions
    // outside 0..1 lie outside the rectangle (nothing is clamped).
    Point at(double fx, double fy) const { return {x + fx * width, y + fy * height}; }
    // The point `d` right of the left edge and `e` below the top edge, in points.
    Point fromTopLeft(double d, double e) const { return {x + d, maxY() - e}; }

    // Exact comparison of the four numbers.
    bool operator==(const Rect&) const = default;
    // All four numbers 0 (a rectangle of size 0 elsewhere is not the zero rectangle).
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // The same area with a non-negative width and height.
    Rect standardized() const;

    static Rect fromEdges(double left, double bottom, double right, double top)
    {
        return {left, bottom, right - left, top - bottom};
    }
};

}  // namespace Corvelane::Artwork
