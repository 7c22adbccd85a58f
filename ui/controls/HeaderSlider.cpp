// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HeaderSlider.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

// Draws a slider with its own knob and runs left-button drags itself, leaving other input to
// QSlider. This function turns a value into the knob's place and headerSliderValueAt turns a
// position back into a value; painting and hit testing share the knob through knobRect. A press
// sets m_grab, moves add it to the pointer's x and the release clears it, so a set m_grab means
// that a drag is running.
Artwork::Rect headerSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum)
{
    double x = bar.x;
    if (maximum - minimum > 0) {
        const double t = (value - minimum) * bar.width / (maximum - minimum);
        // On a bar 120 wide from 0, with range 0 to 100, value 50 gives t = 60 and a knob from 50
        // to 60; value 5 gives t = 6, and the knob rests at 0.
        x = bar.x + std::max(0.0, t - 10);
    }
    return {x, bar.y + bar.height / 2 - 3, 10, 10};
}

double headerSliderValueAt(const Artwork::Rect& bar, double x, double minimum, double maximum)
{
    if (maximum - minimum <= 0 || bar.width <= 0) return minimum;
    return std::clamp(minimum + (x - bar.x) * (maximum - minimum) / bar.width, minimum, maximum);
}

HeaderSlider::HeaderSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

Artwork::Rect HeaderSlider::knobRect() const
{
    return headerSliderKnob(boundsOf(*this), value(), minimum(), maximum());
}

void HeaderSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(p, height(), false);
    drawFace(p, Artwork::zoomSliderFace(boundsOf(*this), Theme::darkModeEnabled(), isEnabled()));
    const Artwork::Rect k = knobRect();
    QPainterPath pill;
    // One point in on each side, so the outline stays within the knob's 10 × 10.
    const QRectF inner(k.x + 1, k.y + 1, k.width - 2, k.height - 2);
    pill.addRoundedRect(inner, inner.width() / 2, inner.height() / 2);
    p.fillPath(pill, qColor(Theme::Colour::headerBarBg));
    p.setPen(QPen(qColor(isEnabled() ? Theme::Colour::text : Theme::Colour::tertiaryText), 1));
    p.drawPath(pill);
    drawFocusRingIfFocused(p, *this);
}

}  // namespace Corvelane::Ui

namespace Corvelane::Ui {

// A press on the knob grabs it where it was pressed; one beside it puts the value's position
// under the pointer first. Either way the drag follows the pointer from there.
void HeaderSlider::mousePressEvent(QMouseEvent* event)
{
    // m_grab stays unset here, so the moves and the release that follow go to the base class too.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QSlider::mousePressEvent(event);
        return;
    }
    const Artwork::Rect bar = boundsOf(*this);
    const double x = event->position().x();
    const Artwork::Rect knob = knobRect();
    const double range = maximum() - minimum();
    // The value's own position, not the knob's edge: near the left end the two differ (6 against
    // 10 for value 5), and the edge would make the value jump at the first move.
    const double at = range > 0 ? bar.x + (value() - minimum()) * bar.width / range : bar.x;
    const bool onKnob = x >= knob.x - 2 && x <= knob.x + knob.width + 2;
    // Value 50 lies at 60; pressed at 55 the grab is 5, and a pointer moved to 67 counts as 72,
    // value 60.
    m_grab = onKnob ? at - x : 0.0;
    // Set before the position, so that QSlider reports the jump as part of a drag.
    setSliderDown(true);
    if (!onKnob) setSliderPosition(int(std::lround(headerSliderValueAt(bar, x, minimum(), maximum()))));
    event->accept();
}

void HeaderSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x() + *m_grab;
    setSliderPosition(int(std::lround(headerSliderValueAt(boundsOf(*this), x, minimum(), maximum()))));
    event->accept();
}

void HeaderSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_grab || event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    m_grab.reset();
    // With tracking off, QSlider takes the dragged position over as its value only here.
    setSliderDown(false);
    event->accept();
}

}  // namespace Corvelane::Ui
