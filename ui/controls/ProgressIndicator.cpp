// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ProgressIndicator.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/main/MenuCommands.h"

#include <QPainter>

namespace Corvelane::Ui {

// Draws a level as two rectangles that meet at the filled width, and offers two free functions
// that let a page create and set the bar through a plain QWidget pointer.
ProgressIndicator::ProgressIndicator(double minimum, double maximum, QWidget* parent)
    : View(parent), m_min(minimum), m_max(maximum)
{
    setMinimumHeight(5);
}

void ProgressIndicator::setValue(double value)
{
    m_value = value;
    update();
}

void ProgressIndicator::drawView(QPainter& p)
{
    const double w = width();
    // Centres the 5-point bar: a height of 20 gives y = 7.5. The minimum height of 5 keeps y from
    // going negative.
    const double y = height() * 0.5 - 2.5;
    const double filled = levelBarFilledWidth(m_value, m_min, m_max, w);
    p.fillRect(QRectF(filled, y, w - filled, 5), qColor(Theme::Colour::controlDisabled));
    if (filled > 0) p.fillRect(QRectF(0, y, filled, 5), qColor(Theme::Colour::controlHighlighted));
}

QWidget* makeSettingsProgressBar(double minimum, double maximum, QWidget* parent)
{
    auto* bar = new ProgressIndicator(minimum, maximum, parent);
    bar->setObjectName(QStringLiteral("settingsProgressBar"));
    return bar;
}

void setSettingsProgressValue(QWidget* bar, double value)
{
    // A null pointer or a widget of another type fails the cast and is ignored.
    if (auto* level = dynamic_cast<ProgressIndicator*>(bar)) level->setValue(value);
}

}  // namespace Corvelane::Ui
