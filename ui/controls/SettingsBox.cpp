// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SettingsBox.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Arcs.h"
#include "ui/kit/ThemeAdapters.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace Corvelane::Ui {

namespace {

// Paints a settings box and a popup panel, and shows the box's help button according to whether
// the pointer is over the header band. The geometry functions work with y pointing up, so a header
// lies at the high end of y. Pointer news reaches the box by its own events and by a filter on its
// descendants; both ask pointerOverBand() afresh and pass the answer to m_help, so no pointer
// position is stored.
constexpr double kBoxHeaderBand = 30;
constexpr double kSettingsPopupInset = 8;
constexpr double kSettingsPopupRadius = 4;

}  // namespace

QRectF settingsBoxBody(const QRectF& bounds)
{
    const QRectF r = bounds.adjusted(1, 1, -1, -1);
    // Ends exactly where the header band starts. For bounds of 200 by 130 the body is 198 by 98
    // from (1, 1), so its top is at 99, and the band runs from 99 to 129.
    return {r.x(), r.y(), r.width(), r.height() - kBoxHeaderBand};
}

QRectF settingsBoxHeaderBand(const QRectF& bounds)
{
    const QRectF r = bounds.adjusted(1, 1, -1, -1);
    return {r.x(), r.y() + r.height() - kBoxHeaderBand, r.width(), kBoxHeaderBand};
}

SettingsBox::SettingsBox(QWidget* parent) : View(parent)
{
    // Moves over the band come here even when no button is held (the band has no widget of its own).
    setMouseTracking(true);
    // A box of settings under its title: a reader hears it as one place by the name its page
    // gives it, as the stages of the audio path beside it.
    exposeAccessiblePanel(*this);
}

void SettingsBox::setHeaderBackgroundColor(const QColor& colour)
{
    m_headerBackground = colour;
    update();
}

void SettingsBox::setHelpButton(QWidget* button)
{
    // Passes both the present answer and a way to ask again later; the function captures this box.
    m_help.setButton(button, pointerOverBand(), [this] { return pointerOverBand(); });
}

void SettingsBox::drawView(QPainter& p)
{
    QPainterPath body;
    body.addRoundedRect(settingsBoxBody(QRectF(0, 0, width(), height())), 6, 6);
    p.fillPath(body, qColor(Theme::Colour::settingsBackground));
}

bool SettingsBox::event(QEvent* e)
{
    // Runs on showing and again when a child is polished, so widgets added later get the filter
    // too.
    if (e->type() == QEvent::Show || e->type() == QEvent::ChildPolished) m_watchDescendants();
    const bool handled = View::event(e);
    // Asked after the base class has handled the event, so the test sees the state that handling
    // leaves.
    if (HoverShownButton::mayMoveRegion(*e)) m_help.setInside(pointerOverBand());
    return handled;
}

bool SettingsBox::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseMove: m_help.setInside(pointerOverBand()); break;
    default: break;
    }
    // The filter only observes: the events above still go on to the base class and are not
    // swallowed here.
    return View::eventFilter(watched, e);
}

// A descendant under the pointer receives the enter, leave and move events in the box's place, so
// without the filter the box could miss the pointer crossing the band over a child.
void SettingsBox::m_watchDescendants()
{
    // Installing again only moves the filter to the front.
    for (QWidget* widget : findChildren<QWidget*>()) widget->installEventFilter(this);
}

void SettingsBox::mouseMoveEvent(QMouseEvent* e)
{
    m_help.setInside(pointerOverBand());
    View::mouseMoveEvent(e);
}

bool SettingsBox::pointerOverBand() const
{
    if (!isVisible()) return false;
    const QPoint at = mapFromGlobal(QCursor::pos());
    // The band is y-up; the pointer comes y-down.
    const QPointF up(at.x() + 0.5, height() - at.y() - 0.5);
    // The half points aim at the pixel's centre. In a box 130 high, a pointer 10 down becomes
    // 119.5 and is in the band (99 to 129), while one at 0 becomes 129.5 and falls in the margin.
    return rect().contains(at) && settingsBoxHeaderBand(QRectF(0, 0, width(), height())).contains(up);
}

QPainterPath settingsPopupPanel(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(kSettingsPopupInset, kSettingsPopupInset, -kSettingsPopupInset, -kSettingsPopupInset), kSettingsPopupRadius,
                        kSettingsPopupRadius);
    return path;
}

QPainterPath settingsPopupHeader(const QRectF& bounds, bool bigHeader)
{
    const QRectF panel = bounds.adjusted(kSettingsPopupInset, kSettingsPopupInset, -kSettingsPopupInset, -kSettingsPopupInset);
    const double headerHeight = bigHeader ? 40 : 25;
    // With y up this is the panel's upper edge. Bounds 100 high give a panel from 8 to 92, so the
    // normal header starts at 67 and the big one at 52.
    const double top = panel.y() + panel.height();
    QPainterPath path;
    path.moveTo(panel.x(), top - headerHeight);
    path.lineTo(panel.x() + panel.width(), top - headerHeight);
    // The two arcs round the upper corners with the panel's own radius, so the header follows the
    // panel's outline; its lower corners stay square, and closing the path draws the left side.
    addArcUp(path, {panel.x() + panel.width() - kSettingsPopupRadius, top - kSettingsPopupRadius}, kSettingsPopupRadius, 0, 90, false);
    addArcUp(path, {panel.x() + kSettingsPopupRadius, top - kSettingsPopupRadius}, kSettingsPopupRadius, 90, 180, false);
    path.closeSubpath();
    return path;
}

void SettingsPopupView::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    p.fillPath(settingsPopupPanel(bounds), qColor(Theme::Colour::panelBackground));
    // Painted over the panel, so it must come second.
    if (!noHeader) p.fillPath(settingsPopupHeader(bounds, bigHeader), qColor(Theme::Colour::panelHeaderBackground));
}

}  // namespace Corvelane::Ui
