// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filters/RulesCompoundButton.h"

#include "presenters/filters/RulesPanelRules.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>

namespace Corvelane::Ui {

// Paints a push-on push-off button in two layers, a border and then its type's figure, both picked
// anew at each paint from the enabled, highlighted and on state.
RulesCompoundButton::RulesCompoundButton(int compoundType, QWidget* parent)
    : Button(ButtonType::pushOnPushOff, parent), m_type(compoundType)
{
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void RulesCompoundButton::drawButton(QPainter& painter)
{
    const Artwork::Rect bounds = boundsOf(*this);
    QPainterPath border;
    // The pen is centred on the path, so the half-unit inset keeps the whole stroke inside: at 24
    // wide the path runs from 0.5 to 23.5 and the line covers 0 to 1 and 23 to 24.
    border.addRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), 2, 2);
    painter.setPen(QPen(qColor(Controller::rulesCompoundBorder(isEnabled(), state() == 1, isHighlighted())), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    if (const auto face = Artwork::filtersCompoundFace(bounds, m_type, Theme::darkModeEnabled(), isEnabled(),
                                                       isHighlighted(), state()))
        drawFace(painter, *face);
}

}  // namespace Corvelane::Ui
