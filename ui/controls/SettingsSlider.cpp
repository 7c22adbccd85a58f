// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SettingsSlider.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/Button.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>

namespace Corvelane::Ui {

namespace {

// Paints a slider as a line and a disc, reading the value and range from the toolkit's slider at
// each paint. paintEvent turns the painter y-up first, because the bar and knob rectangles are
// worked out in that space.
constexpr double kSettingsKnob = 7;

}  // namespace

Artwork::Rect settingsSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum)
{
    double x = bar.x;
    if (maximum - minimum > 0) {
        // The disc's left edge: on a bar 120 wide, 50 of 0 to 100 gives 60 - 7 = 53, so its right
        // edge is at 60. A value of 5 gives 6 - 7 = -1, and the disc stays at the bar's start.
        const double e = (value - minimum) * bar.width / (maximum - minimum) - kSettingsKnob;
        if (e >= 0) x = bar.x + e;
    }
    return {x, bar.y - 4 + bar.height / 2, kSettingsKnob, kSettingsKnob};
}

SettingsSlider::SettingsSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

Artwork::Rect SettingsSlider::barRect() const
{
    return boundsOf(*this);
}

Artwork::Rect SettingsSlider::knobRect() const
{
    return settingsSliderKnob(barRect(), value(), minimum(), maximum());
}

void SettingsSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(p, height(), false);
    const Artwork::Rect bar = barRect();
    const double middle = bar.y + bar.height / 2;
    p.setPen(QPen(qColor(Theme::Colour::controlDisabled), 1.2));
    p.drawLine(QPointF(bar.x, middle), QPointF(bar.x + bar.width, middle));
    const Artwork::Rect k = knobRect();
    QPainterPath disc;
    disc.addRoundedRect(QRectF(k.x, k.y, k.width, k.height), k.width / 2, k.height / 2);
    p.fillPath(disc, qColor(Theme::Colour::controlHighlighted));
}

}  // namespace Corvelane::Ui
