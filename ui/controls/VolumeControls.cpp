// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/VolumeControls.h"

#include "ui/kit/Button.h"
#include "ui/kit/ThemeAdapters.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace Corvelane::Ui {

namespace {

// Screen points with y growing upwards, as the knob's angles are measured.
Artwork::Point upScreenPoint(QPointF global)
{
    // Qt's y grows downwards; negated, the higher of two points has the larger y, as 200 and 300
    // become -200 and -300.
    return {global.x(), -global.y()};
}

}  // namespace

bool volumeFineStep(Qt::KeyboardModifiers modifiers)
{
    // The keypad and group bits say nothing about the keys held.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Compared for equality, so Ctrl or Meta must be held alone: Ctrl+Shift, or both together,
    // gives the ordinary step.
    return held == Qt::ControlModifier || held == Qt::MetaModifier;
}

VolumeSlider::VolumeSlider(QWidget* parent) : Slider(parent)
{
    setMaximum(1);
}

void VolumeSlider::setBarValue(double value)
{
    // The bar's fill follows this value and the knob follows doubleValue, so the two can differ
    // and setting one does not move the other.
    m_barValue = value;
    update();
}

Artwork::Rect VolumeSlider::barRect() const
{
    return volumeBarRect(boundsOf(*this));
}

Artwork::Rect VolumeSlider::knobRect() const
{
    return volumeKnobRect(barRect(), doubleValue(), minimum(), maximum());
}

void VolumeSlider::drawKnob(QPainter& painter, const Artwork::Rect& k)
{
    if (!isEnabled()) return;
    // One point in on each side: a knob 10 wide gives a circle 8 wide, and the outline adds half a
    // point around it.
    const QRectF inner(k.x + 1, k.y + 1, k.width - 2, k.height - 2);
    QPainterPath circle;
    circle.addRoundedRect(inner, inner.width() / 2, inner.height() / 2);
    painter.fillPath(circle, qColor(Theme::Colour::transportText));
    painter.setPen(QPen(qColor(Theme::Colour::transportText), 1));
    painter.drawPath(circle);
}

void VolumeSlider::drawBar(QPainter& painter, const Artwork::Rect& r)
{
    const double fill = volumeBarFill(r.width, m_barValue, minimum(), maximum());
    painter.fillRect(QRectF(r.x, r.y, fill, 3),
                     qColor(isEnabled() ? Theme::Colour::transportPlayedBar : Theme::Colour::transportDisabledText));
    painter.setPen(QPen(qColor(Theme::Colour::transportPositionBarFrame), 1));
    // Without this, drawRect could fill the frame with the painter's current brush and cover the
    // part just painted.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
}

void VolumeSlider::wheelEvent(QWheelEvent* event)
{
    // A purely horizontal scroll has no y step; ignoring it lets the parent have the event.
    if (!isEnabled() || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    userSetValue(volumeAfterWheel(doubleValue(), event->angleDelta().y(), volumeFineStep(event->modifiers()),
                                  minimum(), maximum()));
    event->accept();
}

RotatingKnob::RotatingKnob(QWidget* parent) : VolumeSlider(parent) {}

void RotatingKnob::setKnobImage(const QPixmap& image)
{
    m_knobImage = image;
    update();
}

void RotatingKnob::drawView(QPainter& painter)
{
    if (m_knobImage.isNull()) return;
    const QRectF r(0, 0, width(), height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // In the y-up space a positive turn is counter-clockwise on screen; the picture itself is
    // drawn upright again about its centre.
    painter.translate(r.center());
    painter.rotate(knobRotationDegrees(doubleValue(), minimum(), maximum()));
    painter.scale(1, -1);
    // The whole picture is stretched to the view's bounds, whatever its own proportions.
    painter.drawPixmap(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), m_knobImage,
                       QRectF(m_knobImage.rect()));
    painter.restore();
}

Artwork::Point RotatingKnob::centreOnScreen() const
{
    // In the same y-up screen space as the pointer, so the two can be compared directly.
    return upScreenPoint(QPointF(mapToGlobal(QPointF(width() / 2.0, height() / 2.0))));
}

void RotatingKnob::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_turning = true;
    // The centre and the value are taken once, at the press; later moves pass only the pointer and
    // the range.
    m_turn.begin(upScreenPoint(event->globalPosition()), centreOnScreen(), doubleValue());
}

void RotatingKnob::mouseMoveEvent(QMouseEvent* event)
{
    // Only a press that was accepted starts a turn, so moves after a refused one are passed on.
    if (!m_turning) {
        event->ignore();
        return;
    }
    const double value = m_turn.drag(upScreenPoint(event->globalPosition()), minimum(), maximum());
    // Moves that leave the value as it was neither set it nor call knobTurned.
    if (value == doubleValue()) return;
    // Set before the callback, so that code reading the knob from there finds the new value.
    setDoubleValue(value);
    if (knobTurned) knobTurned(float(value));
}

void RotatingKnob::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a turn does not end it.
    if (event->button() == Qt::LeftButton) m_turning = false;
}

}  // namespace Corvelane::Ui
