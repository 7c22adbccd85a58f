// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/TextButtons.h"

#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>


namespace Corvelane::Ui {

namespace {

using Theme::Colour;

// Maps button state to colours through two pure tables, then draws the two kinds of button with
// them. Each button packs its flags into a look, gets its colours from the table and paints shape
// first, title second. Titles are measured, shortened and drawn with one and the same font, so the
// centring matches what appears. A colour is resolved only at paint time, a theme entry taking
// precedence over a fixed value.
QColor resolved(const FilledColour& c)
{
    return c.theme ? qColor(*c.theme) : qColor(c.fixed);
}

// The text's size (w, h) placed at (x, y) of the y-up space: drawn upright with its top at y + h.
void drawTextInRect(QPainter& p, const QFont& font, const QString& text, double x, double y, double h)
{
    // The baseline lies one ascent below the top: y 5, height 16 and ascent 12 give 5 + 16 - 12 =
    // 9.
    const double ascent = QFontMetricsF(font).ascent();
    drawTextUp(p, font, text, x, y + h - ascent);
}

}  // namespace

// The order of the tests is the rule: disabled beats highlighted, which beats on. The on state
// changes only the title, so a button that is on and not pressed keeps the control outline around
// a controlHighlighted title.
PushButtonColours pushButtonColours(const PushButtonLook& look)
{
    PushButtonColours c;
    if (look.isFilled) c.fill = Colour::panelBackground;
    if (!look.noFrame)
        c.stroke = !look.enabled ? Colour::controlDisabled : look.highlighted ? Colour::text : Colour::control;
    if (!look.enabled)
        c.title = Colour::controlDisabled;
    else if (look.highlighted)
        c.title = look.isWhite ? Colour::secondaryText : Colour::text;
    else if (look.hasState && look.on)
        c.title = Colour::controlHighlighted;
    else
        c.title = look.isWhite ? Colour::text : Colour::control;
    return c;
}

// Fill and title are chosen by separate ladders with different orders, so a change to one needs a
// check of the other. In the fill, hover comes before emphasis and pressing, so a hovered button
// keeps its hover fill while it is pressed.
FilledButtonColours filledButtonColours(const FilledButtonLook& l, bool darkMode)
{
    const auto theme = [](Colour c) { return FilledColour{c, {}}; };
    FilledButtonColours c;
    if (!l.enabled)
        c.fill = theme(Colour::panelBackground);
    else if (l.isGrey)
        c.fill = theme(Colour::settingsControlBg);
    else if (l.mouseInside)
        c.fill = darkMode ? theme(Colour::text) : FilledColour{std::nullopt, kLightHoverGrey};
    else if (l.isEmphasized)
        c.fill = theme(Colour::controlHighlighted);
    else if (l.highlighted)
        c.fill = theme(darkMode ? Colour::settingsControlBg : Colour::panelBackground);
    else
        c.fill = theme(Colour::controlHighlighted);

    // Here pressing is tested before hover: an emphasised button that is hovered and pressed gets
    // a mainViewBackground title, and highlightedText once it is only hovered.
    if (!l.enabled)
        c.title = theme(Colour::controlDisabled);
    else if (l.isGrey && l.highlighted)
        c.title = theme(Colour::text);
    else if (l.isGrey && l.isEmphasized)
        c.title = theme(Colour::highlightedText);
    else if (l.isGrey)
        c.title = theme(Colour::secondaryText);
    else if (l.highlighted && l.isEmphasized)
        c.title = theme(Colour::mainViewBackground);
    else if (l.highlighted)
        c.title = theme(Colour::text);
    else if (l.isEmphasized && l.mouseInside)
        c.title = theme(Colour::highlightedText);
    else if (l.isEmphasized)
        c.title = FilledColour{std::nullopt, kWhite};
    else
        c.title = theme(darkMode ? Colour::text : Colour::mainViewBackground);
    return c;
}

// ---- PushButton ----

PushButton::PushButton(const QString& title, ButtonType type, QWidget* parent) : Button(type, parent)
{
    setText(title);
}

// Measuring, shortening and drawing must all use this font and not font(): with large kerning a
// six-letter title is about 18 pixels wider.
QFont PushButton::titleFont() const
{
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, isLargeKerning ? 3.0 : 0.0);
    return f;
}

PushButtonColours PushButton::colours() const
{
    // The look is filled by position and all its fields are bool, so a reordered field would still
    // compile and give wrong colours. Only a pushOnPushOff button counts as having a state.
    return pushButtonColours({isEnabled(), isHighlighted(), buttonType() == ButtonType::pushOnPushOff, state() == 1,
                              noFrame, isWhite, isFilled});
}

// A title of 40 by 14 asks for 70 by 22 by default, 56 by 18 with the small frame and 70 by 16
// without a frame. Without a frame, smallFrame has no effect.
QSizeF PushButton::intrinsicSize() const
{
    const QSizeF size = measuredText(titleFont(), text());
    const double extraWidth = smallFrame && !noFrame ? 16 : 30;
    const double extraHeight = noFrame ? 2 : smallFrame ? 4 : 8;
    return {size.width() + extraWidth, size.height() + extraHeight};
}

double PushButton::firstBaseline() const
{
    return height() / 2.0 - descender(titleFont());
}

void PushButton::drawButton(QPainter& p)
{
    const PushButtonColours c = colours();
    const QRectF outline = QRectF(0, 0, width(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, 2, 2);
    if (c.fill) p.fillPath(shape, qColor(*c.fill));
    if (c.stroke) {
        p.setPen(QPen(qColor(*c.stroke), 1));
        p.drawPath(shape);
    }
    const QFont font = titleFont();
    // The outline covers the first point on each side, so 1.5 keeps the title clear of it. A
    // button 100 wide leaves 97 for text.
    const QRectF textRect = QRectF(0, 0, width(), height()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QString title = truncatedText(text(), font, textRect.width());
    const QSizeF size = measuredText(font, title);
    // A bare title starts at the left edge of the text area; one with a frame or fill is centred.
    // In 97 points a title 40 wide starts at 1.5 + 28.5 = 30.
    const double x = noFrame && !isFilled ? textRect.x() : textRect.x() + (textRect.width() - size.width()) / 2;
    const double y = textRect.y() + (textRect.height() - size.height() + descender(font)) / 2;
    p.save();
    p.setClipRect(textRect);
    p.setPen(qColor(c.title));
    drawTextInRect(p, font, title, x, y, size.height());
    p.restore();
}

// ---- FilledButton ----

FilledButton::FilledButton(const QString& title, QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setText(title);
}

void FilledButton::setEmphasized(bool on)
{
    m_emphasized = on;
    // Tracking is switched on here and not switched off when emphasis ends. After a grey spell it
    // stays off until this is called again with true.
    if (on && !m_grey) m_tracking = true;
}

void FilledButton::setGrey(bool on)
{
    m_grey = on;
    // A grey button never shows hover: grey wins in both tables, and it never tracks.
    if (on) m_tracking = false;
}

FilledButtonColours FilledButton::colours() const
{
    return filledButtonColours({isEnabled(), isHighlighted(), mouseInside(), m_emphasized, m_grey},
                               Theme::darkModeEnabled());
}

// The height depends only on the font setting, not on the title: a title 60 wide asks for 92 by
// 26, or 92 by 31 with the large font.
QSizeF FilledButton::intrinsicSize() const
{
    return {measuredText(font(), text()).width() + 32, Theme::largeFontEnabled() ? 31.0 : 26.0};
}

double FilledButton::firstBaseline() const
{
    // Uses the height the button asks for, not its current one, so stretching the button does not
    // change the answer.
    return intrinsicSize().height() / 2 + 1 - descender(font());
}

void FilledButton::drawButton(QPainter& p)
{
    const FilledButtonColours c = colours();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
    p.fillPath(shape, resolved(c.fill));
    const QFont f = font();
    QString title = text();
    QSizeF size = measuredText(f, title);
    // Keeps at least 4 points free on each side: at width 100, a title of 120 is cut to fit 92. It
    // is measured again because the centring below needs the shortened width.
    if (size.width() > width() - 8) {
        title = truncatedText(title, f, width() - 8);
        size = measuredText(f, title);
    }
    p.setPen(resolved(c.title));
    drawTextInRect(p, f, title, (width() - size.width()) / 2, (height() - size.height() + descender(f)) / 2,
                   size.height());
}

}  // namespace Corvelane::Ui
