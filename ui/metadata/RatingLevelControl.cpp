// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/RatingLevelControl.h"

#include "ui/controls/SmallViews.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

RatingLevelControl::RatingLevelControl(QWidget* parent) : QWidget(parent), m_stars(new DotsLevelIndicator(0, 5, this))
{
    m_stars->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Five stars at their drawn size, wherever a layout puts them.
    setFixedSize(sizeHint());
}

void RatingLevelControl::setLevel(int level)
{
    m_level = std::clamp(level, 0, 5);
    m_stars->setValue(m_level);
}

void RatingLevelControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || width() <= 0) return;
    const int star = std::clamp(int(std::floor(event->position().x() * 5.0 / width())) + 1, 1, 5);
    const int chosen = star == 1 && m_level == 1 ? 0 : star;
    setLevel(chosen);
    if (levelChosen) levelChosen(chosen);
}

void RatingLevelControl::resizeEvent(QResizeEvent*)
{
    m_stars->setGeometry(rect());
}

}  // namespace Corvelane::Ui
