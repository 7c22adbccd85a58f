// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/IndexLetterButton.h"

#include "presenters/pages/SmallViewRules.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Corvelane::Ui {

// Draws one index letter as a push button coloured by the pointer's state. The colour is worked
// out afresh at each paint from the highlighted and hovered states, so no copy of it can go stale.
// Showing the button tests the hover again, after the base class has handled the event.
IndexLetterButton::IndexLetterButton(const QString& letter, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setText(letter);
}

Theme::Colour IndexLetterButton::textColour() const
{
    switch (Controller::indexLetterTextColor(isHighlighted(), isHovered())) {
    case Controller::IndexLetterTextColor::highlightedText:
        return Theme::Colour::highlightedText;
    case Controller::IndexLetterTextColor::text:
        return Theme::Colour::text;
    case Controller::IndexLetterTextColor::tertiaryText:
        break;
    }
    return Theme::Colour::tertiaryText;
}

void IndexLetterButton::showEvent(QShowEvent* event)
{
    Button::showEvent(event);
    retestHover();
}

void IndexLetterButton::drawButton(QPainter& p)
{
    const QFont f = font();
    const QSizeF size = measuredText(f, text());
    // Centred across, raised by half the spare height, half a point up (y-up).
    const double y = (height() - size.height()) / 2 + 0.5;
    // Counted upwards from the bottom edge: with height 20, text height 12 and ascent 9, y is 4.5
    // and the baseline 7.5.
    const double baseline = y + size.height() - QFontMetricsF(f).ascent();
    p.save();
    p.setClipRect(QRectF(0, 0, width(), height()));
    p.setPen(qColor(textColour()));
    drawTextUp(p, f, text(), (width() - size.width()) / 2, baseline);
    p.restore();
}

}  // namespace Corvelane::Ui
