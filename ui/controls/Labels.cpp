// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/Labels.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

namespace {

// Paints the small text views and computes where their parts go. The geometry functions take
// bounds and a measured text size and return rectangles or paths. Each paint handler with its own
// drawing measures its text first, feeds the size to them, draws the shape and then puts the text
// on top through this helper. Text size and drawing must use the same font, or the text would sit
// off its pill or gap.
void drawTextAt(QPainter& p, const QFont& font, const QColor& colour, const QString& text, const QRectF& rect,
                Qt::Alignment align = Qt::AlignLeft)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(rect, int(align | Qt::AlignTop | Qt::TextWordWrap), text);
}

// Rounds up, so that a fraction of a point is not cut from the text.
QSize ceilSize(QSizeF size)
{
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

}  // namespace

// With bounds of 100 by 30 and text of 60 by 14, x is 20 and y is 8: the text goes to (21, 7.5)
// and the pill spans 6 to 94. Text 90 wide has x at 5, and the pill spans -3 to 103, past the
// bounds.
LinkLabelLayout linkLabelLayout(const QRectF& bounds, QSizeF textSize)
{
    const QRectF inner = bounds.adjusted(1, 1, -1, -1);
    const double x = inner.x() + (inner.width() - textSize.width()) / 2;
    const double y = inner.y() + (inner.height() - textSize.height()) / 2;
    const double left = std::min(x - 8, bounds.x() + 6);
    const double right = std::max(x + textSize.width() + 8, bounds.x() + bounds.width() - 6);
    return {QRectF(x + 1, y - 0.5, textSize.width(), textSize.height()),
            QRectF(left, bounds.y() + 0.5, right - left, bounds.height() - 1)};
}

// For bounds of 300 by 20 and text of 60 by 14 this gives (70, 1): centred on 100 across and 2
// above the middle.
QRectF linedLabelTextRect(const QRectF& b, QSizeF textSize)
{
    return {b.x() + b.width() / 3 - textSize.width() / 2, b.y() - 2 + (b.height() - textSize.height()) / 2,
            textSize.width(), textSize.height()};
}

QPainterPath linedLabelBracket(const QRectF& b, const QRectF& text)
{
    const double ym = b.y() + b.height() / 2;
    QPainterPath path;
    path.moveTo(b.x() + 0.5, b.y() + b.height());
    // Ends at the leftmost point of the arc's 8 by 8 box, so leg and curve join without a step.
    path.lineTo(b.x() + 0.5, ym + 4);
    // A quarter turn from the left leg into the middle line (y-down: the corner bends downwards).
    path.arcTo(QRectF(b.x() + 0.5, ym, 8, 8), 180, -90);
    path.lineTo(text.x() - 4, ym);
    // A new start, not a line, leaves the gap in which the text stands.
    path.moveTo(text.right() + 4, ym);
    path.lineTo(b.right() - 4, ym);
    // Starts at the top of its box and turns clockwise, ending half a point inside the right edge,
    // where the right leg goes down.
    path.arcTo(QRectF(b.right() - 8.5, ym, 8, 8), 90, -90);
    path.lineTo(b.right() - 0.5, b.y() + b.height());
    return path;
}

QSizeF badgeSize(QSizeF textSize)
{
    // Without this, an empty text would still get the 4 points of padding.
    if (textSize.isEmpty()) return {0, 0};
    // Text of 5 by 14 gives 14 by 14, a circle; 20 by 14 gives 24 by 14.
    return {std::max(textSize.width() + 4, textSize.height()), textSize.height()};
}

// ---- SettingsLinkLabel ----

RichTextLabel::RichTextLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

void RichTextLabel::paintEvent(QPaintEvent* event)
{
    // Has to run first: the layout done in here is what posts the request removed below.
    QLabel::paintEvent(event);
    // A paint asked for while this one ran is for the layout it drew with: nothing is left to
    // draw once this paint covered the whole label. A part of it covered asks for the rest.
    if ((QRegion(rect()) - event->region()).isEmpty()) QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
}

SettingsLinkLabel::SettingsLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QSize SettingsLinkLabel::sizeHint() const
{
    // Leaves the pill its 8 points on each side: text 60 wide in a label 76 wide starts at 8, and
    // the pill spans 0 to 76.
    return QLabel::sizeHint() + QSize(16, 16);
}

void SettingsLinkLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    const QFont f = font();
    // Cut to the width inside the 1 point inset, and measured only after that, since the layout
    // expects the size of the text really drawn.
    const QString shown = truncatedText(text(), f, bounds.width() - 2);
    const LinkLabelLayout layout = linkLabelLayout(bounds, measuredText(f, shown));
    QPainterPath pill;
    pill.addRoundedRect(layout.pill, 3, 3);
    p.fillPath(pill, qColor(Theme::Colour::settingsBackground));
    drawTextAt(p, f, palette().color(foregroundRole()), shown, layout.text);
}

// ---- SettingsLinedLabel ----

SettingsLinedLabel::SettingsLinedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void SettingsLinedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    const QFont f = font();
    // An empty text has no size, yet the bracket keeps a gap of 8 points around the point a third
    // across.
    const QSizeF size =
        text().isEmpty() ? QSizeF(0, 0)
                         : QFontMetricsF(f).boundingRect(bounds, Qt::TextWordWrap, text()).size();
    const QRectF textRect = linedLabelTextRect(bounds, size);
    QPen pen(qColor(Theme::Colour::tertiaryText), 1);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(linedLabelBracket(bounds, textRect), pen);
    drawTextAt(p, f, palette().color(foregroundRole()), text(), textRect);
}

// ---- BorderedTextField ----

void BorderedTextField::setBorderColor(std::optional<QColor> colour)
{
    m_borderColor = colour;
    update();
}

void BorderedTextField::paintEvent(QPaintEvent* event)
{
    // The field paints itself first, so the border lies over its frame.
    QLineEdit::paintEvent(event);
    if (!m_borderColor) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    // Half a point in, a stroke 1 wide stays wholly inside the widget instead of losing its outer
    // half.
    border.addRoundedRect(QRectF(0, 0, width(), height()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.strokePath(border, QPen(*m_borderColor, 1));
}

// ---- BadgeView ----

void BadgeView::setStringValue(const QString& text)
{
    m_text = text;
    // The size hint depends on the text, so the layout must ask again; update() covers a new text
    // of the same size.
    updateGeometry();
    update();
}

QSizeF BadgeView::intrinsicSize() const
{
    return badgeSize(measuredText(usedFont(), m_text));
}

QSize BadgeView::sizeHint() const
{
    return ceilSize(intrinsicSize());
}

void BadgeView::drawView(QPainter& p)
{
    const QRectF bounds(0, 0, width(), height());
    QPainterPath pill;
    pill.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    p.fillPath(pill, backgroundColor);
    const QFont f = usedFont();
    const double th =
        m_text.isEmpty() ? 0 : QFontMetricsF(f).boundingRect(bounds, Qt::TextWordWrap, m_text).height();
    p.save();
    p.setClipRect(bounds);
    // In a badge 14 high with text 14 high the rectangle starts at -1, so the clip keeps the text
    // from drawing outside the view.
    drawTextAt(p, f, textColor, m_text, QRectF(0, (bounds.height() - th) / 2 - 1, bounds.width(), th),
               Qt::AlignHCenter);
    p.restore();
}

}  // namespace Corvelane::Ui
