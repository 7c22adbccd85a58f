#include "artwork/draw/PainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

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
    // Width 0 stays 0: the toolkit's cosmetic hairline, one device pixel under any scale.
    QPen pen(QBrush(toColor(c)), p.lineWidth(), Qt::SolidLine, toCap(p.lineCap()), toJoin(p.lineJoin()));
    pen.setMiterLimit(p.miterLimit());
    m_painter.strokePath(toPainterPath(p), pen);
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

}  // namespace Corvelane::Artwork
