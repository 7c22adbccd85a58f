// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SelfDrawnButtons.h"

#include "artwork/stylekit/StyleKit.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace Corvelane::Ui {

using Theme::Colour;

// Paints small controls from paths, theme colours and measured text. Colour and size methods read
// the control's state, and the drawing methods combine them with the current bounds, so nothing
// drawn is cached between paints. Buttons are painted with y pointing up, except the framed one,
// which turns the painter back first. Where text is placed upwards, y is the bottom of its box,
// and the baseline passed on is the box's top less the font's ascent.
QColor choiceRingColour(bool highlighted, int state)
{
    return qColor(highlighted ? Colour::text : state == 1 ? Colour::controlHighlighted : Colour::control);
}

LargeFontSelectButton::LargeFontSelectButton(QWidget* parent) : Button(ButtonType::pushOnPushOff, parent) {}

void LargeFontSelectButton::setLarge(bool on)
{
    if (on == m_large) return;
    m_large = on;
    update();
}

QFont LargeFontSelectButton::sampleFont() const
{
    return faceFont("Rubik-Regular", m_large ? 24 : 16);
}

void LargeFontSelectButton::drawButton(QPainter& p)
{
    const QColor c = choiceRingColour(isHighlighted(), state());
    QPainterPath oval;
    oval.addEllipse(QRectF(1, 1, width() - 2, height() - 2));
    p.strokePath(oval, QPen(c, 2));
    // The fill comes after the stroke and covers its inner half: of the 2-point line centred on
    // the oval's edge, only the outer point stays visible. Filling first would show a ring twice
    // as thick.
    p.fillPath(oval, qColor(Colour::mainViewBackground));
    const QRectF in = QRectF(0, 0, width(), height()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QFont font = sampleFont();
    const QString text = QStringLiteral("Aa");
    const QSizeF t = measuredText(font, text);
    const double x = in.x() + (in.width() - t.width()) / 2;
    const double y = in.y() + (in.height() - t.height() + descender(font)) / 2;
    p.save();
    p.setClipRect(in);
    p.setPen(c);
    drawTextUp(p, font, text, x, y + t.height() - QFontMetricsF(font).ascent());
    p.restore();
}

ButtonInEllipse::ButtonInEllipse(const QString& title, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setText(title);
}

QColor ButtonInEllipse::frameColour() const
{
    // Disabled is tested first and so wins over a held-down look.
    return qColor(!isEnabled() ? Colour::controlDisabled : isHighlighted() ? Colour::text : Colour::control);
}

void ButtonInEllipse::drawButton(QPainter& p)
{
    // Transcribed y-down, as the control is laid out: undo the y-up set-up.
    p.scale(1, -1);
    // Must follow the scale, because it moves in the already flipped axes. Together they map y to
    // height - y: in a button 20 high, 0 lands on 20, the top edge.
    p.translate(0, -height());
    QPainterPath frame;
    // The half-point inset puts the one-point line exactly on the outermost point of the control
    // instead of half outside it.
    frame.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 2, 2);
    p.strokePath(frame, QPen(frameColour(), 1));
    const QFontMetricsF m(font());
    const QSizeF t = m.boundingRect(QRectF(0, 0, 20, 20), 0, text()).size();
    // Counting the descent lifts the title by half of it. In a button 20 high with text 14 high
    // and a descent of 3, half is 8.5 and the text starts at 1.5 instead of 3.
    const double half = text().isEmpty() ? t.height() / 2 : (t.height() + m.descent()) / 2;
    p.setPen(palette().color(QPalette::ButtonText));
    p.setFont(font());
    p.drawText(QRectF((width() - t.width()) / 2, height() / 2.0 - half, t.width(), t.height()), text());
}

CheckButton::CheckButton(const QString& title, QWidget* parent) : Button(ButtonType::pushOnPushOff, parent)
{
    setCheckable(true);
    setText(title);
}

QRectF CheckButton::boxRect() const
{
    // Centred vertically for any height: at 18 the box runs from 4 to 14. It ends at x = 10.5,
    // which leaves 7.5 before the title at 18.
    return {0.5, height() / 2.0 - 5, 10, 10};
}

QColor CheckButton::boxFill() const
{
    const bool on = state() == 1;
    // Three of the four cases end here; only a box that is both on and disabled reaches the blend,
    // which averages the channels, so 0.2 and 0.6 give 0.4.
    if (isEnabled() || !on) return qColor(on ? Colour::controlHighlighted : Colour::controlDisabled);
    const QColor a = qColor(Colour::controlHighlighted);
    const QColor b = qColor(Colour::controlDisabled);
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2,
                            (a.alphaF() + b.alphaF()) / 2);
}

QSizeF CheckButton::intrinsicSize() const
{
    if (text().isEmpty()) return {18, 10};
    const QSizeF t = measuredText(font(), text());
    return {std::max(t.width() + 18, t.height()), t.height()};
}

QString CheckButton::shownTitle() const
{
    // The lower bound keeps a button narrower than 18 from asking for a negative width.
    return truncatedText(text(), font(), std::max(0, width() - 18));
}

void CheckButton::drawButton(QPainter& p)
{
    QPainterPath box;
    box.addRoundedRect(boxRect(), 2, 2);
    // Stroked before the fill, which then covers the inner half of the line and leaves half a
    // point showing round the box.
    if (boxOutlined()) p.strokePath(box, QPen(qColor(Colour::controlDisabled), 1));
    p.fillPath(box, boxFill());
    if (text().isEmpty()) return;
    const QSizeF t = measuredText(font(), text());
    const double y = (height() - t.height() + descender(font())) / 2;
    p.save();
    p.setClipRect(QRectF(18, y, width() - 18, height()));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    drawTextUp(p, font(), shownTitle(), 18, y + t.height() - QFontMetricsF(font()).ascent());
    p.restore();
}

InlineButton::InlineButton(const QString& title, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setText(title);
}

QColor InlineButton::titleColour() const
{
    using Artwork::StyleKit;
    // Held down is tested before disabled, the reverse of ButtonInEllipse::frameColour().
    if (isHighlighted()) return qColor(StyleKit::highlightBlue());
    if (!isEnabled()) return qColor(StyleKit::labelTextDark());
    return Theme::darkModeEnabled() ? QColor(Qt::white) : qColor(StyleKit::whiteTextColor());
}

QSizeF InlineButton::intrinsicSize() const
{
    return measuredText(font(), text());
}

void InlineButton::drawButton(QPainter& p)
{
    const QSizeF t = measuredText(font(), text());
    // y-up: the box's bottom at (h − th) / 2, lowered half a point on screen.
    const double y = (height() - t.height()) / 2 - 0.5;
    p.save();
    p.setClipRect(QRectF(0, 0, width(), height()));
    p.setPen(titleColour());
    drawTextUp(p, font(), text(), (width() - t.width()) / 2, y + t.height() - QFontMetricsF(font()).ascent());
    p.restore();
}

void TourMenuBullet::setHighlighted(bool on)
{
    m_highlighted = on;
    update();
}

void TourMenuBullet::drawView(QPainter& p)
{
    QPainterPath oval;
    // Radii of half the width and half the height leave no straight sides, so a square bullet is a
    // circle and any other an ellipse.
    oval.addRoundedRect(QRectF(0, 0, width(), height()), width() / 2.0, height() / 2.0);
    p.fillPath(oval, qColor(m_highlighted ? Colour::highlightedText : Colour::tertiaryText));
}

}  // namespace Corvelane::Ui
