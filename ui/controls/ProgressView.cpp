// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ProgressView.h"

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/kit/Arcs.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>

namespace Corvelane::Ui {

// Draws a progress ring over a filled background, and a round theme swatch that works as a toggle
// button. For the ring, drawView fills the bounds, asks progressRingPath for the arc and strokes
// it; an empty path leaves just the background. The setters store a value that the next paint
// reads.
double progressRingRadius(double width)
{
    return width - 10 >= 60 ? 60 : width - 10;
}

QPainterPath progressRingPath(const QRectF& bounds, double progress)
{
    QPainterPath path;
    // Also catches negative and NaN progress. Above 0 the arc runs clockwise from 90 degrees, so
    // 0.25 ends at 0 degrees, a quarter turn.
    if (!(progress > 0)) return path;
    addArcUp(path, bounds.center(), progressRingRadius(bounds.width()), 90, 90 - 360 * progress, true);
    return path;
}

ProgressView::ProgressView(QWidget* parent) : View(parent), m_background(Qt::lightGray)
{
    // Qt no longer clears what lies under the widget, so drawView has to cover the whole bounds
    // itself; its first fill does so with an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ProgressView::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void ProgressView::setProgress(float progress)
{
    m_progress = progress;
    update();
}

void ProgressView::setTransparent(bool on)
{
    m_transparent = on;
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
}

void ProgressView::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    p.setClipRect(bounds);
    p.fillRect(bounds, m_background);
    const QPainterPath ring = progressRingPath(bounds, m_progress);
    if (ring.isEmpty()) return;
    QPen pen(qColor(Artwork::StyleKit::highlightBlue()), 15);
    // Flat ends stop exactly at the arc's angles; another cap would run 7.5 points past them.
    pen.setCapStyle(Qt::FlatCap);
    p.strokePath(ring, pen);
}

ThemeSelectImage::ThemeSelectImage(QWidget* parent) : Button(ButtonType::pushOnPushOff, parent) {}

void ThemeSelectImage::setDark(bool on)
{
    if (on == m_dark) return;
    m_dark = on;
    update();
}

QColor ThemeSelectImage::ringColour() const
{
    return choiceRingColour(isHighlighted(), state());
}

void ThemeSelectImage::drawButton(QPainter& p)
{
    QPainterPath oval;
    // Inset by 1 so that the 2-point stroke, centred on the oval's edge, stays inside the view.
    oval.addEllipse(QRectF(1, 1, width() - 2, height() - 2));
    p.strokePath(oval, QPen(ringColour(), 2));
    // The fill covers the stroke's inner half, leaving a ring of one point.
    p.fillPath(oval, m_dark ? QColor(19, 21, 22) : QColor(Qt::white));
}

}  // namespace Corvelane::Ui
