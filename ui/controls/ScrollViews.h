// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scroll views nested in scroll views (a row of albums across a page that scrolls down, a list
// in a popup) decide where a wheel goes: the inner one gives the event to the enclosing view
// when it cannot use it. A notched wheel scrolls 20 points a line; a precise one (a touchpad's
// pixel deltas) scrolls as it moves. Main thread.

#include <QPoint>
#include <QScrollArea>
#include <QScrollBar>

class QWheelEvent;

namespace Corvelane::Ui {

inline constexpr int kWheelLineScroll = 20;

// Whether a wheel moving by `delta` scrolls the view itself: always without `noScrolling`;
// with it, only a mostly horizontal one while `stillAllowHorizontalScrolling` (an exactly
// diagonal one is not).
bool noScrollViewScrollsItself(bool noScrolling, bool stillAllowHorizontalScrolling, QPoint delta);
// The wheel's first steps in such a view: a notched wheel's line step, then the wheel handed to
// the enclosing scroll view when the view does not scroll itself. True when it was handed on.
bool noScrollViewPassedOn(QAbstractScrollArea& view, QWheelEvent* event, bool noScrolling,
                          bool stillAllowHorizontalScrolling);

// A scroll view (a plain scroll area, the track table, a grid of tiles) whose owner freezes it
// inside a page: with `noScrolling`, wheels pass to the enclosing view, except mostly
// horizontal ones while `stillAllowHorizontalScrolling`.
template <class Base = QScrollArea>
class NoScrollView : public Base {
public:
    using Base::Base;
    bool noScrolling = false;
    bool stillAllowHorizontalScrolling = false;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (!noScrollViewPassedOn(*this, event, noScrolling, stillAllowHorizontalScrolling)) Base::wheelEvent(event);
    }
};

// Scrolls itself while it can move in the wheel's direction, and passes the wheel up at its
// top (upwards) or bottom (downwards). With `hasBorder`, a 1-point frame line.
class ScrollParentView final : public QScrollArea {
public:
    explicit ScrollParentView(QWidget* parent = nullptr);
    bool hasBorder = false;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A scroller that takes no room, for views that scroll without showing one: the wheel, the
// keys and the program move it, and it neither draws nor reserves any width, whatever the
// style.
class InvisibleScroller final : public QScrollBar {
public:
    explicit InvisibleScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Makes one `area`'s vertical scroller, shown whenever the content is taller.
    static void installIn(QAbstractScrollArea& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A background view: a click on it ends text editing (the focus leaves the field).
class FxView final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace Corvelane::Ui
