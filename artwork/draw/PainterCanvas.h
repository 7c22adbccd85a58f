// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The artwork's canvas over a QPainter (the toolkit stays in the .cpp file). The painter is the
// caller's and must be active; the canvas only adds antialiasing and paints with its own pens
// and brushes. Drawings see y pointing up: `beginUpFlipped` turns a painter's y-down space of
// `heightInPoints` over once, after the device pixel ratio the painter already applies.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Image.h"

#include <functional>
#include <memory>

class QPainter;
class QImage;

namespace Corvelane::Artwork {

class RecordingCanvas;

class PainterCanvas final : public Canvas {
public:
    explicit PainterCanvas(QPainter& painter);

    // Maps y upward over a view or image `heightInPoints` high (whole points keep half-point
    // edges on pixel centres).
    static void beginUpFlipped(QPainter& painter, double heightInPoints);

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
    QPainter& m_painter;
};

// Paints `draw` into `image` (any format a QPainter takes; the tests use ARGB32 premultiplied)
// with y up over the image's size in points (its pixel size over its device pixel ratio). The
// image is not cleared first. False when the image is null (nothing is painted, no warning).
using DrawInto = std::function<void(Canvas&, double widthInPoints, double heightInPoints)>;
bool paintIntoImage(QImage& image, const DrawInto& draw);

// The image rendered at `devicePixelRatio` into a QImage (never a QPixmap, so any thread may ask)
// of its size in points times the ratio, rounded, with that ratio set, transparent where nothing
// is painted. Each (pixel size, ratio) is rendered once and kept with the image for its copies;
// two threads asking for the same one wait for the one rendering. An empty image, or a ratio
// that is not positive, gives a null QImage and paints nothing.
QImage renderedImage(const Image& image, double devicePixelRatio);
// How many renderings the image's handler has made (the caches' checks and debug lines).
int renderingsMade(const Image& image);

// A recorded drawing with its toolkit paths, pens and transformations made once, painted again
// as it is: the picture a drawing paints, without rebuilding anything per call (the benchmarks
// set it beside the drawing itself).
class PreparedPainting {
public:
    explicit PreparedPainting(const RecordingCanvas& recording);
    ~PreparedPainting();
    PreparedPainting(const PreparedPainting&) = delete;
    PreparedPainting& operator=(const PreparedPainting&) = delete;
    // Paints under the painter's current transformation, which it leaves as it found it.
    void paint(QPainter& painter) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Artwork
