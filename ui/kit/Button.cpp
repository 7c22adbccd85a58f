// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Button.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/StyleKitCalls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace Corvelane::Ui {

// Turns the toolkit's click, key, hover and geometry events into the state that a subclass's
// drawButton paints. The mixed state lives beside the toolkit's checked flag, which knows only on
// and off. Clicks by mouse and by key both reach action through the one clicked signal. Painting
// sets up the painter, calls drawButton and lays the focus ring on top; FaceButton asks its
// chooser for a face there.
Button::Button(ButtonType type, QWidget* parent) : QAbstractButton(parent), m_type(type)
{
    setCheckable(type == ButtonType::pushOnPushOff);
    exposeAccessibleButton(*this);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // Cleared before action runs, so action reads the new state: a mixed pushOnPushOff button
        // is unchecked underneath, and a click takes it from -1 to 1.
        m_mixed = false;
        if (action) action(*this);
    });
}

int Button::state() const
{
    if (m_mixed) return -1;
    return isChecked() ? 1 : 0;
}

void Button::setState(int state)
{
    m_mixed = state < 0;
    setChecked(state > 0);
    // setChecked repaints only when the checked flag changes; going from 0 to -1 leaves it false
    // and needs this update.
    update();
}

QSize Button::sizeHint() const
{
    const QSizeF size = intrinsicSize();
    // Rounded up so a fractional size is not cut: 22.2 by 21.5 gives 23 by 22.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(painter, height(), false);
    drawButton(painter);
    drawFocusRingIfFocused(painter, *this);
}

// The space bar belongs to the window's play command: Return and Enter press the button that
// has the keyboard, once per key press: a key held down (its repeats) presses nothing more, or
// a button that opens and closes a question would press itself again and again.
void Button::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(*event)) {
        if (isEnabled() && !event->isAutoRepeat()) click();
        // Accepted for a repeat too, so a held key does not travel on to the parent.
        return event->accept();
    }
    QAbstractButton::keyPressEvent(event);
}

void Button::setHovered(bool on)
{
    if (on == m_hovered) return;
    m_hovered = on;
    hoverChanged();
}

void Button::retestHover()
{
    if (!isVisible()) return setHovered(false);
    setHovered(rect().contains(mapFromGlobal(QCursor::pos())));
}

void Button::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void Button::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    retestHover();
}

void Button::moveEvent(QMoveEvent* event)
{
    QAbstractButton::moveEvent(event);
    retestHover();
}

Artwork::Rect boundsOf(const QWidget& widget)
{
    return {0, 0, double(widget.width()), double(widget.height())};
}

FaceButton::FaceButton(ButtonType type, FaceChooser face, QSizeF size, QWidget* parent)
    : Button(type, parent), m_face(std::move(face)), m_size(size)
{
}

std::optional<Artwork::Face> FaceButton::currentFace() const
{
    // Without a chooser there is no face, and drawButton paints nothing.
    return m_face ? m_face(*this, boundsOf(*this)) : std::nullopt;
}

void FaceButton::drawButton(QPainter& painter)
{
    if (const auto face = currentFace()) drawFace(painter, *face);
}

}  // namespace Corvelane::Ui
