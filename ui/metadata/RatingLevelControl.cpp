// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/RatingLevelControl.h"

#include "ui/kit/FocusRing.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

RatingLevelControl::RatingLevelControl(QWidget* parent) : DotsLevelIndicator(0, 5, parent)
{
    // Tab reaches it for the keys; a click sets the stars without taking the keyboard from the
    // field being typed in.
    setFocusPolicy(Qt::TabFocus);
    // Five stars at their drawn size, wherever a layout puts them.
    setFixedSize(sizeHint());
    exposeAccessibleValue(*this, *this);
}

RatingLevelControl::~RatingLevelControl()
{
    withdrawAccessibleValue(*this);
}

void RatingLevelControl::setLevel(int level)
{
    m_level = std::clamp(level, 0, 5);
    setValue(m_level);
}

void RatingLevelControl::m_choose(int level)
{
    setLevel(level);
    if (levelChosen) levelChosen(m_level);
    announceValueWords(*this);
}

void RatingLevelControl::setAccessibleValue(double value)
{
    if (!isEnabled() || !std::isfinite(value)) return;
    const int level = int(std::clamp(std::lround(value), 0L, 5L));
    // Each choice writes the album's files: the same level again is no change.
    if (level != m_level) m_choose(level);
}

void RatingLevelControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || width() <= 0) return;
    const int star = std::clamp(int(std::floor(event->position().x() * 5.0 / width())) + 1, 1, 5);
    m_choose(star == 1 && m_level == 1 ? 0 : star);
}

void RatingLevelControl::keyPressEvent(QKeyEvent* event)
{
    int to = m_level;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: to -= 1; break;
    case Qt::Key_Right:
    case Qt::Key_Up: to += 1; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = 5; break;
    default: return DotsLevelIndicator::keyPressEvent(event);
    }
    event->accept();
    setAccessibleValue(to);
}

void RatingLevelControl::drawView(QPainter& painter)
{
    DotsLevelIndicator::drawView(painter);
    drawFocusRingIfFocused(painter, *this);
}

}  // namespace Corvelane::Ui
