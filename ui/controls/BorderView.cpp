// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/BorderView.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QLabel>
#include <QPainter>

namespace Corvelane::Ui {

QPainterPath borderViewOutline(const QRectF& bounds, double borderWidth, double cornerRadius, bool bottomOnly)
{
    QPainterPath path;
    // A pen of width 0 would still draw a hairline in Qt, so no width has to mean no path;
    // drawView stops on the empty one.
    if (borderWidth <= 0) return path;
    if (bottomOnly) {
        path.moveTo(bounds.left(), bounds.top());
        path.lineTo(bounds.right(), bounds.top());
        return path;
    }
    // A stroke is centred on its path. At width 2 in 100 x 40 the path is 98 x 38 at (1, 1), so
    // the stroke reaches the bounds and does not cross them.
    const double h = borderWidth / 2;
    path.addRoundedRect(bounds.adjusted(h, h, -h, -h), cornerRadius, cornerRadius);
    return path;
}

void BorderView::setBackgroundColor(std::optional<QColor> colour)
{
    m_background = colour;
    update();
}

void BorderView::setBorderColor(std::optional<QColor> colour)
{
    m_border = colour;
    update();
}

void BorderView::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    if (m_background) p.fillRect(bounds, *m_background);
    if (!m_border) return;
    // In y-up terms the bounds' top() is the minimum y: the bottom edge on screen.
    const QPainterPath outline = borderViewOutline(bounds, borderWidth, cornerRadius, bottomOnly);
    if (outline.isEmpty()) return;
    QPen pen(*m_border, borderWidth);
    if (bottomOnly) pen.setCapStyle(Qt::RoundCap);
    p.strokePath(outline, pen);
}

HighlightingView::HighlightingView(QWidget* parent) : View(parent) {}

void HighlightingView::setIsHighlighted(bool on)
{
    // An unchanged value is not skipped: reloadTheme passes the current one to have the labels'
    // colours read again from the new theme.
    m_highlighted = on;
    const QColor colour = qColor(on ? Theme::Colour::text : Theme::Colour::secondaryText);
    for (QObject* child : children())
        if (auto* label = qobject_cast<QLabel*>(child)) {
            // Changes one role in a copy of the label's palette, so its other colours stay.
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    update();
}

void HighlightingView::reloadTheme()
{
    setIsHighlighted(m_highlighted);
}

void HighlightingView::drawView(QPainter& p)
{
    if (!m_highlighted) return;
    QPainterPath path;
    // The half point inset centres the 1 point pen inside the edge: the left side covers 0 to 1.
    path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 2, 2);
    p.strokePath(path, QPen(qColor(Theme::Colour::controlBorder), 1));
}

}  // namespace Corvelane::Ui
