// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/FilledTextField.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

// Sizes a badge from its measured text and paints the text centred on a rounded rectangle. The
// side computed here feeds intrinsicSize, and through it sizeHint and firstBaseline, while
// drawView works from the bounds the widget really has and cuts the text through shownText. A text
// 20 wide and 14 high asks for max(22, 32) = 32.
double filledTextFieldSide(const QSizeF& text)
{
    return std::max(text.height() + 8, text.width() + 12);
}

FilledTextField::FilledTextField(const QString& text, QWidget* parent) : View(parent), m_text(text) {}

void FilledTextField::setStringValue(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

QString FilledTextField::shownText() const
{
    // The intrinsic side leaves 12 beside the text, so at its own size the field never cuts; only
    // a narrower one does.
    const double room = width() - 8;
    if (measuredText(font(), m_text).width() > room) return truncatedText(m_text, font(), room);
    return m_text;
}

QSizeF FilledTextField::intrinsicSize() const
{
    const double side = filledTextFieldSide(measuredText(font(), m_text));
    return {side, side};
}

double FilledTextField::firstBaseline() const
{
    return intrinsicSize().height() * 0.5 + 0.5 - descender(font());
}

QSize FilledTextField::sizeHint() const
{
    const QSizeF size = intrinsicSize();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void FilledTextField::drawView(QPainter& p)
{
    QPainterPath back;
    back.addRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
    p.fillPath(back, qColor(Theme::Colour::controlHighlighted));
    const QString text = shownText();
    if (text.isEmpty()) return;
    const QFont f = font();
    const QSizeF size = measuredText(f, text);
    // The text box's lower edge, y-up; the baseline sits the descent above it.
    const double x = (width() - size.width()) * 0.5;
    // The descender is negative: with height 32, text height 14 and descender -3 the edge is at
    // 7.5 and the baseline at 10.5.
    const double y = (height() - size.height() + descender(f)) * 0.5;
    p.setPen(isEnabled() ? QColor(Qt::white) : qColor(Theme::Colour::controlDisabled));
    drawTextUp(p, f, text, x, y - descender(f));
}

}  // namespace Corvelane::Ui
