// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A canvas that paints nothing and records every call: the paths with their settings and
// colours, the transformation each was painted under, and the saves and restores. The tests
// read the worked examples of the drawings from it; nothing else in the program needs it.

#include "artwork/draw/Canvas.h"

#include <string>
#include <vector>

namespace Corvelane::Artwork {

// An affine map x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const Transform&) const = default;
};

class RecordingCanvas final : public Canvas {
public:
    enum class Kind { fill, stroke, save, restore, translate, rotate, scale, clip, clipPath, gradient, layerBegin, layerEnd, text };
    struct Call {
        Kind kind = Kind::fill;
        Path path;             // fill, stroke and clipPath
        Colour colour;         // fill, stroke and the gradient's start colour
        Colour colourTo;       // the gradient's end colour
        Point from, to;        // the gradient's line
        Transform transform;   // the transformation in force (after the call for transforms)
        double a = 0, b = 0;   // the transform's arguments
        Rect rect;             // clip: the rectangle; text: the box
        std::string text;      // text
        Font font;             // text (its colour is `colour`)
    };

    const std::vector<Call>& calls() const { return m_calls; }
    // Only the fills and strokes, in painting order.
    std::vector<Call> paints() const;
    // Only the calls of one kind, in order.
    std::vector<Call> callsOf(Kind kind) const;
    const Transform& transform() const { return m_transform; }
    void clear();

protected:
    void paintFill(const Path& p, const Colour& c) override;
    void paintStroke(const Path& p, const Colour& c) override;
    void saveDevice() override;
    void restoreDevice() override;
    void applyTranslate(double dx, double dy) override;
    void applyRotate(double radians) override;
    void applyScale(double sx, double sy) override;
    void applyClip(const Rect& r) override;
    void applyClipPath(const Path& p) override;
    void paintLinearGradient(const Colour& from, const Colour& to, Point start, Point end) override;
    void beginLayer() override;
    void endLayer() override;
    void paintText(std::string_view text, const Rect& box, const Font& font, const Colour& c) override;

private:
    void concat(const Transform& m);
    std::vector<Call> m_calls;
    Transform m_transform;
    std::vector<Transform> m_saved;
};

}  // namespace Corvelane::Artwork
