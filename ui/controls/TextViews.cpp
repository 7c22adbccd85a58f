// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/TextViews.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

using Theme::Colour;

// Tab and Shift+Tab go on to the next control, as from every field of the window: typed into
// the text, a tab would hold the keyboard in it and be saved with what the user wrote.
TextView::TextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void TextView::setPlaceHolderString(const QString& text)
{
    m_placeholder = text;
    // The text area paints on its viewport, so the update has to go there; updating the outer
    // widget would not redraw the placeholder.
    viewport()->update();
}

void TextView::setPlaceHolderFont(const QFont& font)
{
    m_placeholderFont = font;
    viewport()->update();
}

// Focus alone hides the placeholder, before anything is typed, and it returns on leaving only if
// the document is still empty.
bool TextView::showsPlaceholder() const
{
    return document()->isEmpty() && !hasFocus() && !m_placeholder.isEmpty();
}

void TextView::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the placeholder lies over its background, and the painter below
    // opens only after the base has finished with the viewport.
    QPlainTextEdit::paintEvent(event);
    if (!showsPlaceholder()) return;
    QPainter p(viewport());
    // In the view's own text colour, not the toolkit's dimmed placeholder colour.
    p.setPen(palette().color(QPalette::Text));
    // Without a font of its own the placeholder follows the view's current font, including later
    // changes to it.
    p.setFont(m_placeholderFont.value_or(font()));
    p.drawText(QRectF(viewport()->rect()).adjusted(4, 4, -4, -4), Qt::TextWordWrap, m_placeholder);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    // Focus decides whether the placeholder shows, and it may wrap over several lines, so the
    // whole viewport is redrawn and not just the cursor's line.
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    viewport()->update();
    QPlainTextEdit::focusOutEvent(event);
}

TransientText::TransientText(QWidget* parent) : View(parent)
{
    // A reader hears what the window says here, as the eye reads it.
    exposeAccessibleLabel(*this);
}

void TransientText::setStringValue(const QString& text)
{
    // Compared before m_text is overwritten, so setting the same text again does not touch the
    // accessible name.
    if (text != m_text) setAccessibleName(text);
    m_text = text;
    updateGeometry();
    update();
    // No layout is expected to place a floating text, so it is placed here. This must follow the
    // assignment above, because the size is measured from m_text.
    if (m_floating) m_place();
}

// Works once and has no way back. Without a parent it does nothing and leaves the flag clear, so
// it can be called again later. Mouse events pass through, which keeps the controls underneath
// usable.
void TransientText::floatOverParent()
{
    if (m_floating || !parentWidget()) return;
    m_floating = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    parentWidget()->installEventFilter(this);
    m_place();
}

bool TransientText::eventFilter(QObject* watched, QEvent* event)
{
    // The parent already has its new size when its resize event arrives, so placing at this point
    // reads the right numbers. The event is not consumed.
    if (m_floating && watched == parentWidget() && event->type() == QEvent::Resize) m_place();
    return View::eventFilter(watched, event);
}

void TransientText::m_place()
{
    QWidget* over = parentWidget();
    if (!over) return;
    const QSize want = sizeHint();
    // The width leaves 20 points on each side of the parent, the height is not limited. In a 400
    // by 300 parent, a wish of 500 by 90 becomes 360 by 90 at (20, 105). The max keeps the width
    // from going negative in a parent narrower than 40.
    const QSize size(std::min(want.width(), std::max(0, over->width() - 40)), want.height());
    setGeometry((over->width() - size.width()) / 2, (over->height() - size.height()) / 2, size.width(), size.height());
    // An empty text hides the patch; any other brings it back above its siblings.
    setVisible(!m_text.isEmpty());
    if (!m_text.isEmpty()) raise();
}

QFont TransientText::textFont()
{
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPointSizeF(pointSizeFor(24));
    return f;
}

QSizeF TransientText::intrinsicSize() const
{
    const QSizeF t = measuredText(textFont(), m_text);
    // Leaves 30 points on each side of the text, rounded up so that no fraction is cut: 101.3 by
    // 28.2 gives 162 by 89. Whole numbers also mean that sizeHint loses nothing in its conversion
    // to int.
    return {std::ceil(t.width()) + 60, std::ceil(t.height()) + 60};
}

QSize TransientText::sizeHint() const
{
    const QSizeF s = intrinsicSize();
    return {int(s.width()), int(s.height())};
}

void TransientText::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    QPainterPath patch;
    patch.addRoundedRect(bounds, 10, 10);
    QColor back = qColor(Colour::transportBackground);
    back.setAlphaF(0.9f);
    p.fillPath(patch, back);
    if (m_text.isEmpty()) return;
    const QFont font = textFont();
    const QSizeF t = QFontMetricsF(font).boundingRect(QRectF(0, 0, bounds.width(), 1e6), Qt::TextWordWrap, m_text).size();
    const double y = (bounds.height() - t.height()) / 2;
    p.save();
    p.setClipRect(bounds);
    p.setPen(qColor(Colour::text));
    drawTextUp(p, font, m_text, (bounds.width() - t.width()) / 2, y + t.height() - QFontMetricsF(font).ascent());
    p.restore();
}

// The side is the shorter edge: bounds of 30 by 20 at the origin give a square of 20 at (5, 0).
QRectF centredSquare(const QRectF& bounds)
{
    const double s = std::min(bounds.width(), bounds.height());
    return {bounds.center().x() - s / 2, bounds.center().y() - s / 2, s, s};
}

void TextInEllipse::setStringValue(const QString& text)
{
    m_text = text;
    update();
}

void TextInEllipse::setIsMovingIndicator(bool on)
{
    m_moving = on;
    update();
}

// Copies the widget's state into a plain value, so the stroke and paint functions below need no
// widget. The fields are filled by position and must keep the struct's order.
TextInEllipseLook TextInEllipse::look() const
{
    return {m_text, font(), palette().color(QPalette::WindowText), m_moving, isEnabled(), dimmedBorder};
}

QColor TextInEllipse::strokeColour() const
{
    return textInEllipseStroke(look());
}

void TextInEllipse::drawView(QPainter& p)
{
    paintTextInEllipse(p, QRectF(0, 0, width(), height()), look());
}

QColor textInEllipseStroke(const TextInEllipseLook& look)
{
    // A disabled control is dimmed in both forms, while dimmedBorder counts only when the moving
    // indicator is off.
    const bool dim = !look.enabled || (!look.moving && look.dimmedBorder);
    return qColor(dim ? Colour::controlDisabled : Colour::control);
}

void paintTextInEllipse(QPainter& p, const QRectF& bounds, const TextInEllipseLook& look)
{
    const QRectF square = centredSquare(bounds);
    const double s = square.width();
    const QPointF mid = square.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The moving indicator replaces both frame and text. In a square of 30 at the origin the lines
    // run from x 5 to 25 at y 6, 15 and 24. This branch leaves early, so it has to restore the
    // painter itself.
    if (look.moving) {
        p.setPen(QPen(textInEllipseStroke(look), 1));
        for (const double y : {mid.y() - s / 3 + 1, mid.y(), mid.y() + s / 3 - 1})
            p.drawLine(QPointF(mid.x() - s / 3, y), QPointF(mid.x() + s / 3, y));
        p.restore();
        return;
    }
    QPainterPath frame;
    frame.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.strokePath(frame, QPen(textInEllipseStroke(look), 1));
    if (!look.text.isEmpty()) {
        const QFontMetricsF metrics(look.font);
        const QSizeF t = metrics.boundingRect(QRectF(0, 0, s, s), Qt::TextWordWrap, look.text).size();
        // Centred in the square and raised by one point.
        const double top = square.y() + (s - t.height()) / 2 - 1;
        p.setFont(look.font);
        p.setPen(look.textColour);
        // The point given to drawText is the baseline, hence the ascent added to the top. In a
        // square of 24 at the origin, a text of 12 by 14 with ascent 11 has its top at 4 and is
        // drawn from (6, 15).
        p.drawText(QPointF(square.x() + (s - t.width()) / 2, top + metrics.ascent()), look.text);
    }
    p.restore();
}

}  // namespace Corvelane::Ui
