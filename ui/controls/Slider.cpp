// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/Slider.h"

#include "ui/controls/SliderGeometry.h"
#include "ui/kit/Button.h"
#include "ui/kit/FocusRing.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

// Holds a double value and brings pointer, keyboard and screen-reader changes to it. Presses,
// drags and setAccessibleValue go through userSetValue, which limits, stores and reports;
// setDoubleValue stores without reporting. Between a left press and its release m_tracking holds
// off setDoubleValue and the keys. The accessibility registration made here is withdrawn in the
// destructor, so the two must stay paired.
Slider::Slider(QWidget* parent) : View(parent)
{
    setFocusPolicy(Qt::NoFocus);
    exposeAccessibleValue(*this, *this);
}

Slider::~Slider()
{
    withdrawAccessibleValue(*this);
}

double Slider::m_step() const
{
    if (keyStep > 0) return keyStep;
    // An empty or reversed range has a step of 0, which keyPressEvent takes as no move.
    return m_maximum > m_minimum ? (m_maximum - m_minimum) / 100 : 0;
}

void Slider::setAccessibleValue(double value)
{
    // NaN has to be stopped here, as std::clamp would let it through into m_value.
    if (!takesPointer() || !std::isfinite(value)) return;
    userSetValue(value);
    if (trackingEnded) trackingEnded(m_value);
}

QString Slider::accessibleValueText() const
{
    if (valueText) return valueText(m_value);
    const double span = m_maximum - m_minimum;
    // For a range of -60 to 0, the value -15 reads as 45 * 100 / 60 = 75 %; an empty range reads
    // as 0 %.
    return QString::number(span > 0 ? std::lround((m_value - m_minimum) * 100 / span) : 0) + QStringLiteral(" %");
}

QString Slider::accessibleValueWords() const
{
    return valueWords ? valueWords(m_value) : accessibleValueText();
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    const double step = m_step();
    double to = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: to -= step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: to += step; break;
    case Qt::Key_PageDown: to -= 10 * step; break;
    case Qt::Key_PageUp: to += 10 * step; break;
    case Qt::Key_Home: to = m_minimum; break;
    case Qt::Key_End: to = m_maximum; break;
    default: return View::keyPressEvent(event);
    }
    // Accepted before the checks, so a slider key does not go on to the parent even when the
    // slider cannot move.
    event->accept();
    if (m_tracking || step <= 0 || !takesPointer()) return;
    // The target may lie outside the range; userSetValue limits it on the way.
    setAccessibleValue(to);
    announceValueChange(*this);
}

void Slider::setMinimum(double minimum)
{
    if (!std::isfinite(minimum) || minimum == m_minimum) return;
    m_minimum = minimum;
    update();
}

void Slider::setMaximum(double maximum)
{
    if (!std::isfinite(maximum) || maximum == m_maximum) return;
    m_maximum = maximum;
    // Lowering the maximum to 50 pulls a value of 80 down to 50 without running valueChanged.
    // During a drag the pointer decides the value instead.
    if (!m_tracking) m_value = limited(m_value);
    update();
}

double Slider::limited(double value) const
{
    // std::clamp needs its low bound not above its high one, so a reversed range leaves the value
    // as it is.
    return m_maximum > m_minimum ? std::clamp(value, m_minimum, m_maximum) : value;
}

void Slider::setDoubleValue(double value)
{
    if (m_tracking || !std::isfinite(value)) return;
    value = limited(value);
    if (value == m_value) return;
    m_value = value;
    update();
}

bool Slider::takesPointer() const
{
    // An empty range still takes a press, which then gives the minimum; a maximum of -1 over a
    // minimum of 0 does not.
    return isEnabled() && m_maximum >= m_minimum;
}

Artwork::Rect Slider::barRect() const
{
    return boundsOf(*this);
}

Artwork::Rect Slider::knobRect() const
{
    const Artwork::Rect bar = barRect();
    return positionKnobRect(boundsOf(*this), bar, m_value, m_minimum, m_maximum);
}

double Slider::valueAtX(double x) const
{
    return sliderValueAt(barRect(), x, m_minimum, m_maximum);
}

void Slider::userSetValue(double value)
{
    value = limited(value);
    if (value != m_value) {
        m_value = value;
        update();
    }
    // Runs even when the value stayed the same, for example in a drag beyond the end of the bar.
    if (valueChanged) valueChanged(m_value);
}

void Slider::drawView(QPainter& painter)
{
    drawBar(painter, barRect());
    drawKnob(painter, knobRect());
    drawFocusRingIfFocused(painter, *this);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !takesPointer()) {
        event->ignore();
        return;
    }
    m_tracking = true;
    userSetValue(valueAtX(event->position().x()));
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        event->ignore();
        return;
    }
    userSetValue(valueAtX(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Stored directly, so the release position reaches trackingEnded but does not run
    // valueChanged.
    m_value = limited(valueAtX(event->position().x()));
    // Cleared before the callback, so that a setDoubleValue made from it is not ignored.
    m_tracking = false;
    update();
    if (trackingEnded) trackingEnded(m_value);
}

}  // namespace Corvelane::Ui
