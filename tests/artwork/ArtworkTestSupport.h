// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the artwork tests share: a QGuiApplication on Qt's offscreen platform whose message
// handler fails the running test on any warning, and renderings of registry drawings.

#include "artwork/draw/Geometry.h"
#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/DrawingRegistry.h"

#include <string>

class QColor;
class QImage;
class QRectF;

namespace Corvelane::Testing {

// Once per process, before anything paints.
void useOffscreenGui();

// The drawing at `scale` times its design size (frame at (0, 0), y up) into a new ARGB32
// premultiplied image, transparent where the drawing paints nothing.
QImage renderDrawing(const Artwork::DrawingInfo& row, const Artwork::Flags& flags, double scale);
// The drawing in `frame` of an image of the given size in points, on a transparent background.
QImage renderDrawingInFrame(const Artwork::DrawingInfo& row, const Artwork::Flags& flags,
                            const Artwork::Rect& frame, double imageWidth, double imageHeight, double scale);

// The most frequent colour (unpremultiplied) among the pixels of at least `minimumAlpha` that
// differ from `except` by more than 2 in a channel (`except` invalid: all of them); invalid
// when there is none.
QColor dominantInk(const QImage& image, const QColor& except, int minimumAlpha);
// The bounds of the pixels of more than `minimumAlpha`, in points (the image's device pixel
// ratio), y down from its top edge.
QRectF inkBounds(const QImage& image, int minimumAlpha);
// The sum of the alpha of every pixel, over 255.
double inkCoverage(const QImage& image);
// Colours as "r,g,b,a" for messages.
std::string describe(const QColor& c);
QColor toQColor(const Artwork::Colour& c);
// The four numbers of `got` within 1e-9 of `want`'s, each failing the running test with `what`.
void expectRect(const Artwork::Rect& got, const Artwork::Rect& want, const std::string& what);
// True when every channel differs by at most `tolerance` (8-bit).
bool near(const QColor& a, const QColor& b, int tolerance);

}  // namespace Corvelane::Testing
