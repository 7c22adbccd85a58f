// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/PainterCanvas.h"

#include "artwork/draw/RecordingCanvas.h"
#include "artwork/draw/TextFonts.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QtMath>

#include <cmath>
#include <mutex>
#include <utility>

#include <vector>

namespace Corvelane::Artwork {

namespace {

QPainterPath toPainterPath(const Path& p)
{
    QPainterPath out;
    // The toolkit's paths default to the even-odd rule; ours to non-zero.
    out.setFillRule(p.windingRule() == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& e : p.elements()) {
        switch (e.op) {
        case Path::Op::move: out.moveTo(e.points[0].x, e.points[0].y); break;
        case Path::Op::line: out.lineTo(e.points[0].x, e.points[0].y); break;
        case Path::Op::cubic:
            out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Path::Op::close: out.closeSubpath(); break;
        }
    }
    return out;
}

QColor toColor(const Colour& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

Qt::PenCapStyle toCap(LineCap c)
{
    switch (c) {
    case LineCap::round: return Qt::RoundCap;
    case LineCap::square: return Qt::SquareCap;
    case LineCap::butt: break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toJoin(LineJoin j)
{
    switch (j) {
    case LineJoin::round: return Qt::RoundJoin;
    case LineJoin::bevel: return Qt::BevelJoin;
    case LineJoin::miter: break;
    }
    // The plain miter join cuts a long miter short instead of bevelling it past the limit.
    return Qt::SvgMiterJoin;
}

QPen toPen(const Path& p, const Colour& c)
{
    // Width 0 stays 0: the toolkit's cosmetic hairline, one device pixel under any scale.
    QPen pen(QBrush(toColor(c)), p.lineWidth(), Qt::SolidLine, toCap(p.lineCap()), toJoin(p.lineJoin()));
    pen.setMiterLimit(p.miterLimit());
    return pen;
}

// The painter's whole clip (without one, its whole device) filled with the two-colour gradient
// along start to end, the end colours carried on past both ends (pad spread).
void fillClipWithGradient(QPainter& painter, const Colour& from, const Colour& to, Point start, Point end)
{
    QLinearGradient g(start.x, start.y, end.x, end.y);
    g.setColorAt(0, toColor(from));
    g.setColorAt(1, toColor(to));
    g.setSpread(QGradient::PadSpread);
    QPainterPath area;
    if (painter.hasClipping()) {
        area = painter.clipPath();
    } else {
        QPainterPath device;
        device.addRect(QRectF(painter.viewport()));
        area = painter.worldTransform().inverted().map(device);
    }
    painter.fillPath(area, QBrush(g));
}

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter) : m_painter(painter)
{
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

void PainterCanvas::beginUpFlipped(QPainter& painter, double heightInPoints)
{
    painter.translate(0, heightInPoints);
    painter.scale(1, -1);
}

void PainterCanvas::paintFill(const Path& p, const Colour& c)
{
    m_painter.fillPath(toPainterPath(p), toColor(c));
}

void PainterCanvas::paintStroke(const Path& p, const Colour& c)
{
    m_painter.strokePath(toPainterPath(p), toPen(p, c));
}

void PainterCanvas::saveDevice()
{
    m_painter.save();
}

void PainterCanvas::restoreDevice()
{
    m_painter.restore();
}

void PainterCanvas::applyTranslate(double dx, double dy)
{
    m_painter.translate(dx, dy);
}

void PainterCanvas::applyRotate(double radians)
{
    m_painter.rotate(qRadiansToDegrees(radians));
}

void PainterCanvas::applyScale(double sx, double sy)
{
    m_painter.scale(sx, sy);
}

void PainterCanvas::applyClip(const Rect& r)
{
    // Antialiasing is on (set when the canvas was made), so the clip's edges are too.
    m_painter.setClipRect(QRectF(r.x, r.y, r.width, r.height), m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PainterCanvas::applyClipPath(const Path& p)
{
    m_painter.setClipPath(toPainterPath(p), m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PainterCanvas::paintLinearGradient(const Colour& from, const Colour& to, Point start, Point end)
{
    fillClipWithGradient(m_painter, from, to, start, end);
}

// With no opacity, blend mode or shadow, a layer composites exactly what was painted in it, so
// grouping is all it does: it keeps the state it opened with, as a save does.
void PainterCanvas::beginLayer()
{
    m_painter.save();
}

void PainterCanvas::endLayer()
{
    m_painter.restore();
}

void PainterCanvas::paintText(std::string_view text, const Rect& box, const Font& font, const Colour& c)
{
    m_painter.save();
    // Turned over about the box, so glyphs stand upright and the first line starts at its top.
    m_painter.translate(0, box.minY() + box.maxY());
    m_painter.scale(1, -1);
    const double scale = toQFontScale(font);
    m_painter.translate(box.x, box.y);
    m_painter.scale(scale, scale);
    m_painter.setFont(toQFont(font));
    m_painter.setPen(toColor(c));
    m_painter.drawText(QRectF(0, 0, box.width / scale, box.height / scale), textLayoutFlags(),
                       QString::fromUtf8(text.data(), qsizetype(text.size())));
    m_painter.restore();
}

bool paintIntoImage(QImage& image, const DrawInto& draw)
{
    if (image.isNull()) return false;
    const double ratio = image.devicePixelRatio();
    const double w = image.width() / ratio, h = image.height() / ratio;
    QPainter painter(&image);
    PainterCanvas::beginUpFlipped(painter, h);
    PainterCanvas canvas(painter);
    draw(canvas, w, h);
    return true;
}

struct ImageRenderings {
    struct Entry {
        int width = 0;
        int height = 0;
        double ratio = 0;
        QImage image;
    };
    std::vector<Entry> entries;
    int made = 0;
};

struct ImageRenderingsAccess {
    // The image's renderings, made on first use; the lock is the image's.
    static std::pair<std::unique_lock<std::mutex>, ImageRenderings*> open(const Image& image)
    {
        std::unique_lock<std::mutex> lock(image.m_state->mutex);
        if (!image.m_state->renderings) image.m_state->renderings = std::make_shared<ImageRenderings>();
        return {std::move(lock), image.m_state->renderings.get()};
    }
    // The handler straight into a device of the image's own size: the device's edges are the
    // clip (a clip of its own would send thin strokes through the toolkit's clipped rasteriser,
    // which covers their pixels a little differently from the drawing painted straight).
    static void paintOwnFrame(const Image& image, Canvas& c)
    {
        image.m_state->handler(c, {0, 0, image.m_state->width, image.m_state->height});
    }
};

QImage renderedImage(const Image& image, double ratio)
{
    if (image.isEmpty() || !(ratio > 0)) return {};
    const int w = int(std::lround(image.width() * ratio)), h = int(std::lround(image.height() * ratio));
    if (w <= 0 || h <= 0) return {};
    auto [lock, renderings] = ImageRenderingsAccess::open(image);
    for (const auto& e : renderings->entries)
        if (e.width == w && e.height == h && e.ratio == ratio) return e.image;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    paintIntoImage(out, [&](Canvas& c, double, double) { ImageRenderingsAccess::paintOwnFrame(image, c); });
    ++renderings->made;
    renderings->entries.push_back({w, h, ratio, out});
    return out;
}

int renderingsMade(const Image& image)
{
    if (image.isEmpty()) return 0;
    auto [lock, renderings] = ImageRenderingsAccess::open(image);
    return renderings->made;
}

struct PreparedPainting::Impl {
    enum class Op { fill, stroke, save, restore, clipRect, clipPath, gradient };
    struct Step {
        Op op = Op::fill;
        QPainterPath path;
        QTransform transform;
        QPen pen;
        QColor colour;
        QRectF rect;
        Colour from, to;
        Point start, end;
    };
    std::vector<Step> steps;
};

PreparedPainting::PreparedPainting(const RecordingCanvas& recording) : m_impl(std::make_unique<Impl>())
{
    using Kind = RecordingCanvas::Kind;
    using Op = Impl::Op;
    for (const auto& call : recording.calls()) {
        Impl::Step step;
        const Transform& t = call.transform;
        step.transform = QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
        switch (call.kind) {
        case Kind::fill:
        case Kind::stroke:
            step.op = call.kind == Kind::stroke ? Op::stroke : Op::fill;
            step.path = toPainterPath(call.path);
            if (step.op == Op::stroke) step.pen = toPen(call.path, call.colour);
            step.colour = toColor(call.colour);
            break;
        case Kind::save:
        case Kind::layerBegin: step.op = Op::save; break;
        case Kind::restore:
        case Kind::layerEnd: step.op = Op::restore; break;
        case Kind::clip:
            step.op = Op::clipRect;
            step.rect = QRectF(call.rect.x, call.rect.y, call.rect.width, call.rect.height);
            break;
        case Kind::clipPath:
            step.op = Op::clipPath;
            step.path = toPainterPath(call.path);
            break;
        case Kind::gradient:
            step.op = Op::gradient;
            step.from = call.colour;
            step.to = call.colourTo;
            step.start = call.from;
            step.end = call.to;
            break;
        default: continue;  // transformations travel with each step; text is not prepared
        }
        m_impl->steps.push_back(std::move(step));
    }
}

PreparedPainting::~PreparedPainting() = default;

void PreparedPainting::paint(QPainter& painter) const
{
    using Op = Impl::Op;
    const QTransform base = painter.worldTransform();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& step : m_impl->steps) {
        painter.setWorldTransform(step.transform * base);
        const auto mode = painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
        switch (step.op) {
        case Op::fill: painter.fillPath(step.path, step.colour); break;
        case Op::stroke: painter.strokePath(step.path, step.pen); break;
        case Op::save: painter.save(); break;
        case Op::restore: painter.restore(); break;
        case Op::clipRect: painter.setClipRect(step.rect, mode); break;
        case Op::clipPath: painter.setClipPath(step.path, mode); break;
        case Op::gradient: fillClipWithGradient(painter, step.from, step.to, step.start, step.end); break;
        }
    }
    painter.restore();
    painter.setWorldTransform(base);
}

}  // namespace Corvelane::Artwork
