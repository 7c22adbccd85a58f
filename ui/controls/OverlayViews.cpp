// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/OverlayViews.h"

#include "presenters/theme/Palette.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace Corvelane::Ui {

// Paints decoration around content: the scroll area puts its background under and its border over
// what QScrollArea paints, both along the one path built here, and the overlay fills its whole
// area with a translucent colour while the pointer flag is set.
QPainterPath borderedScrollPath(const QRectF& bounds, double borderWidth, double radius)
{
    // A border 4 wide moves the path in by 2, so the stroke centred on it ends at the bounds and
    // is not clipped.
    const double h = borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(h, h, -h, -h), radius, radius);
    return path;
}

BorderedScrollView::BorderedScrollView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The rounded background shows through round the content.
    viewport()->setAutoFillBackground(false);
}

bool BorderedScrollView::event(QEvent* event)
{
    // The content stays inside a border (a child would cover what the area itself paints).
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Polish) {
        // A width of 1.5 reserves 2 pixels on each side; without a border colour nothing is
        // reserved.
        const int m = borderColor ? int(std::ceil(borderWidth)) : 0;
        if (viewportMargins() != QMargins(m, m, m, m)) setViewportMargins(m, m, m, m);
    }
    if (event->type() != QEvent::Paint) return QScrollArea::event(event);
    const QPainterPath path = borderedScrollPath(QRectF(rect()), borderWidth, cornerRadius);
    {
        // The inner scope ends this painter before the base class handles the event, as a widget
        // takes only one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (backgroundColor) p.fillPath(path, *backgroundColor);
    }
    const bool handled = QScrollArea::event(event);
    if (borderColor && borderWidth > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, QPen(*borderColor, borderWidth));
    }
    return handled;
}

ItemOverlayView::ItemOverlayView(QWidget* parent) : View(parent) {}

void ItemOverlayView::setMouseOver(bool on)
{
    m_mouseOver = on;
    update();
}

QColor ItemOverlayView::veilColour()
{
    QColor c = Theme::darkModeEnabled() ? QColor(Qt::black) : QColor(Qt::white);
    c.setAlphaF(0.8f);
    return c;
}

void ItemOverlayView::drawView(QPainter& p)
{
    if (m_mouseOver) p.fillRect(QRectF(0, 0, width(), height()), veilColour());
}

}  // namespace Corvelane::Ui
