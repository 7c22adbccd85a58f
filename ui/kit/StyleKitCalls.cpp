// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/StyleKitCalls.h"

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/ImageBuilders.h"
#include "foundation/log/Log.h"
#include "ui/kit/View.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace Corvelane::Ui {

namespace {

StyleKitRecorder* g_recorder = nullptr;

// Faces up to this size in points are icons: each (drawing, size, ratio, flags) is rendered once
// into an image and the image drawn after that. Larger faces (backgrounds, panels that follow a
// window's size) are painted straight, so the cache stays the size of the program's icon set.
constexpr double kLargestCachedFace = 64;
constexpr std::size_t kMostCachedFaces = 4096;

using FaceKey = std::tuple<const Artwork::DrawingInfo*, double, double, double, bool, bool, bool, bool>;

std::map<FaceKey, Artwork::Image>& faceImages()
{
    static std::map<FaceKey, Artwork::Image> images;
    return images;
}

// The face's cached rendering drawn into its frame on the painter's y-up space; false when the
// face is not one to cache (the caller paints it straight).
bool drawCachedFace(QPainter& painter, const Artwork::DrawingInfo& row, const Artwork::Face& face)
{
    const Artwork::Rect& f = face.frame;
    if (f.width <= 0 || f.height <= 0 || f.width > kLargestCachedFace || f.height > kLargestCachedFace) return false;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Only where the painter maps points to pixels without turning or stretching: the rendering
    // is made for exactly that grid.
    const QTransform t = painter.worldTransform();
    if (t.m12() != 0 || t.m21() != 0 || std::abs(std::abs(t.m11()) - 1) > 1e-9 || std::abs(std::abs(t.m22()) - 1) > 1e-9)
        return false;
    // And only on whole pixels: an image moved by a fraction of one would be resampled.
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const QPointF corner = t.map(QPointF(f.x, f.y)) * ratio;
    if (!whole(corner.x()) || !whole(corner.y()) || !whole(f.width * ratio) || !whole(f.height * ratio)) return false;
    const Artwork::Flags& fl = face.flags;
    const FaceKey key{&row, f.width, f.height, ratio, fl.darkMode, fl.enabled, fl.pressed, fl.active};
    auto& images = faceImages();
    auto found = images.find(key);
    if (found == images.end()) {
        if (images.size() >= kMostCachedFaces) images.clear();
        found = images.emplace(key, Artwork::imageOf(row, f.width, f.height, fl)).first;
    }
    const int before = Artwork::renderingsMade(found->second);
    const QImage image = Artwork::renderedImage(found->second, ratio);
    if (image.isNull()) return true;
    if (Artwork::renderingsMade(found->second) != before)
        logMessage("Artwork rendering: " + std::string(row.name) + " " + std::to_string(image.width()) + "x" +
                       std::to_string(image.height()) + " ratio " + std::to_string(ratio) + " dark " +
                       std::to_string(fl.darkMode) + " enabled " + std::to_string(fl.enabled) + " pressed " +
                       std::to_string(fl.pressed) + " active " + std::to_string(fl.active),
                   Util::LogDebug);
    // The image's rows run down from its top; the painter's y runs up.
    painter.save();
    painter.translate(f.x, f.y + f.height);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, f.width, f.height), image);
    painter.restore();
    return true;
}

}  // namespace

bool drawFace(QPainter& painter, const Artwork::Face& face)
{
    const auto* row = Artwork::findDrawing(face.drawing);
    // The recorder sees what the control asked for, whether or not the registry has it yet.
    if (g_recorder) {
        g_recorder->calls.push_back({std::string(face.drawing), face.frame, face.flags});
        return row != nullptr;
    }
    if (!row) return false;
    if (drawCachedFace(painter, *row, face)) return true;
    Artwork::PainterCanvas canvas(painter);
    Artwork::drawRow(*row, canvas, face.frame, face.flags);
    return true;
}

bool drawFaceIn(QPainter& painter, const QRectF& place, const Artwork::Face& face)
{
    painter.save();
    painter.translate(place.topLeft());
    beginUpSpace(painter, place.height(), false);
    Artwork::Face local = face;
    local.frame = {0, 0, place.width(), place.height()};
    const bool drawn = drawFace(painter, local);
    painter.restore();
    return drawn;
}

StyleKitRecorder::StyleKitRecorder()
{
    g_recorder = this;
}

StyleKitRecorder::~StyleKitRecorder()
{
    g_recorder = nullptr;
}

}  // namespace Corvelane::Ui
