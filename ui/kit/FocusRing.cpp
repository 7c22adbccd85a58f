// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/FocusRing.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace Corvelane::Ui {

void drawFocusRing(QPainter& painter, const QRectF& frame, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Centred on the frame's edge, so one unit of the width falls outside `frame`.
    painter.setPen(QPen(qColor(Theme::Colour::controlHighlighted), 2));
    painter.drawRoundedRect(frame, radius, radius);
    painter.restore();
}

namespace {

void drawRingRound(QPainter& painter, const QWidget& widget)
{
    painter.save();
    // Drops any scale or flip left by the caller, since widget.rect() is in plain widget
    // coordinates.
    painter.resetTransform();
    // Inset by half the pen: the left stroke covers x 0 to 2, not -1 to 1.
    drawFocusRing(painter, QRectF(widget.rect()).adjusted(1, 1, -1, -1), 4);
    painter.restore();
}

}  // namespace

void drawFocusRingIfFocused(QPainter& painter, const QWidget& widget)
{
    if (widget.hasFocus()) drawRingRound(painter, widget);
}

void drawFocusRingIfFocusWithin(QPainter& painter, const QWidget& widget)
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate test, and for widgets in
    // another window.
    if (focus && (focus == &widget || widget.isAncestorOf(focus)) && focus->hasFocus()) drawRingRound(painter, widget);
}

}  // namespace Corvelane::Ui
