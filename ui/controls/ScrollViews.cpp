// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ScrollViews.h"

#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>

namespace Corvelane::Ui {

namespace {

// A notched wheel (no pixel deltas) moves a line of 20 points a step.
void setLineScroll(QAbstractScrollArea& area, const QWheelEvent& event)
{
    // A device that reports pixel deltas keeps the scroll bars' steps as they are.
    if (!event.pixelDelta().isNull()) return;
    area.verticalScrollBar()->setSingleStep(kWheelLineScroll);
    area.horizontalScrollBar()->setSingleStep(kWheelLineScroll);
}

// The wheel handed to the nearest enclosing scroll view, which scrolls instead.
void passUp(QWidget& from, QWheelEvent* event)
{
    for (QWidget* w = from.parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // sendEvent does not take ownership, so the copy is freed here. It goes to the
            // viewport, where a scroll area receives its wheel events.
            const std::unique_ptr<QEvent> copy(event->clone());
            QApplication::sendEvent(area->viewport(), copy.get());
            // The original reports what the enclosing view did with the copy.
            event->setAccepted(copy->isAccepted());
            return;
        }
    }
    // No scroll area encloses the widget, so the event is left unaccepted for Qt to offer to the
    // parent.
    event->ignore();
}

// Pixel and angle deltas have different units; the callers compare just the two axes or test the
// sign, so either will do.
QPoint deltaOf(const QWheelEvent& event)
{
    return event.pixelDelta().isNull() ? event.angleDelta() : event.pixelDelta();
}

}  // namespace

bool noScrollViewScrollsItself(bool noScrolling, bool stillAllowHorizontalScrolling, QPoint delta)
{
    // With both flags set, a delta of (30, -10) scrolls the view itself, while (10, -30) does not.
    return !noScrolling || (stillAllowHorizontalScrolling && std::abs(delta.x()) > std::abs(delta.y()));
}

bool noScrollViewPassedOn(QAbstractScrollArea& view, QWheelEvent* event, bool noScrolling,
                          bool stillAllowHorizontalScrolling)
{
    // Set before the decision, so that when this returns false the caller's base wheelEvent
    // already uses the new step.
    setLineScroll(view, *event);
    if (noScrollViewScrollsItself(noScrolling, stillAllowHorizontalScrolling, deltaOf(*event))) return false;
    passUp(view, event);
    return true;
}

ScrollParentView::ScrollParentView(QWidget* parent) : QScrollArea(parent) {}

void ScrollParentView::wheelEvent(QWheelEvent* event)
{
    setLineScroll(*this, *event);
    const QScrollBar* bar = verticalScrollBar();
    const bool up = deltaOf(*event).y() > 0;
    // At value 0 of a range 0 to 300, a wheel up is passed on and a wheel down scrolls here. When
    // the content fits, minimum equals maximum and both directions are passed on.
    if (up ? bar->value() > bar->minimum() : bar->value() < bar->maximum()) {
        QScrollArea::wheelEvent(event);
        return;
    }
    passUp(*this, event);
}

void ScrollParentView::paintEvent(QPaintEvent* event)
{
    QScrollArea::paintEvent(event);
    if (!hasBorder) return;
    QPainter p(viewport());
    p.setPen(QPen(qColor(Theme::Colour::separatorLine), 1));
    // Half a point inwards puts the 1-point line on whole pixels: a viewport 100 wide gets its
    // side lines at 0.5 and 99.5.
    p.drawRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void FxView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Asks the window rather than this view, since the field being edited is usually another
    // widget; null when nothing has the focus.
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
}

InvisibleScroller::InvisibleScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    setObjectName(QStringLiteral("invisibleScroller"));
}

// No room across the bar: the scroll view lays its viewport over the whole width.
QSize InvisibleScroller::sizeHint() const
{
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(0, base.height()) : QSize(base.width(), 0);
}

QSize InvisibleScroller::minimumSizeHint() const
{
    return sizeHint();
}

void InvisibleScroller::paintEvent(QPaintEvent*) {}

void InvisibleScroller::installIn(QAbstractScrollArea& area)
{
    // The area takes ownership of the new bar and deletes the one it replaces, so pointers to the
    // old bar must not be used afterwards.
    area.setVerticalScrollBar(new InvisibleScroller(Qt::Vertical, &area));
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace Corvelane::Ui
