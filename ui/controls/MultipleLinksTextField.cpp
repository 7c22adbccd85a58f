// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/MultipleLinksTextField.h"

#include "platform/dispatch/Dispatch.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <cmath>

namespace Corvelane::Ui {

namespace {

// Lays out, paints and hit-tests the row of names. Setters that change the text or its metrics go
// through relayout(), which rebuilds m_layout; paintEvent() shortens that text through m_cache and
// keeps the result in m_shown. Hit testing reads the cut position from m_shown, so it answers for
// what the last paint drew. m_active, an index into m_layout.elements or −1, carries the hovered
// link from the mouse handlers to the painting and to the click.
QString qText(const std::u16string& text)
{
    // QChar and char16_t are both one UTF-16 unit, and this constructor copies the units, so the
    // result does not depend on the argument's lifetime.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// A font's identity for the cache: its family, size, weight, slant and spacing.
std::string fontKey(const QFont& font)
{
    return font.key().toStdString();
}

}  // namespace

MultipleLinksTextField::MultipleLinksTextField(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and hovering would not follow
    // the pointer from link to link.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    exposeAccessibleLabel(*this);
}

QFont MultipleLinksTextField::drawingFont() const
{
    QFont f = m_font.value_or(font());
    // Zero leaves the font's own letter spacing as it is.
    if (m_kerning != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, m_kerning);
    return f;
}

void MultipleLinksTextField::relayout()
{
    m_layout = layoutLinks(m_values, m_breadcrumb, FontMeasurer(drawingFont()));
    updateGeometry();
    update();
}

void MultipleLinksTextField::setValues(std::vector<LinkItem> values)
{
    m_values = std::move(values);
    // Comes before the accessible text, which is read from the new m_layout.
    relayout();
    setAccessibleText(*this, displayedText());
}

void MultipleLinksTextField::setKerning(double kerning)
{
    m_kerning = kerning;
    // The stored shortenings were measured with the old spacing.
    m_cache.clear();
    relayout();
}

void MultipleLinksTextField::setTextColor(const std::optional<QColor>& colour)
{
    m_textColour = colour;
    update();
}

void MultipleLinksTextField::setHoverTextColor(const std::optional<QColor>& colour)
{
    m_hoverColour = colour;
    update();
}

void MultipleLinksTextField::setTextFont(const QFont& font)
{
    m_font = font;
    relayout();
}

void MultipleLinksTextField::setLinksEnabled(bool on)
{
    m_linksEnabled = on;
    // The cursor depends on reacts(), so it has to follow the flag without waiting for a mouse
    // move.
    showCursor();
    update();
}

void MultipleLinksTextField::setActAsLabel(bool on)
{
    m_actAsLabel = on;
    showCursor();
    update();
}

void MultipleLinksTextField::setBreadcrumb(bool on)
{
    m_breadcrumb = on;
    relayout();
}

QString MultipleLinksTextField::displayedText() const
{
    return qText(m_layout.text);
}

QSize MultipleLinksTextField::sizeHint() const
{
    // An empty field asks for no width but keeps the height of one line, so a row does not
    // collapse while it has no names.
    if (m_layout.text.empty()) return {0, int(std::ceil(QFontMetricsF(drawingFont()).height()))};
    const QSizeF size = measuredText(drawingFont(), displayedText());
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void MultipleLinksTextField::paintEvent(QPaintEvent*)
{
    if (m_layout.text.empty()) return;
    const QFont f = drawingFont();
    const FontMeasurer measurer(f);
    // Stored as a copy: the cache returns a reference to its own entry, which setKerning()
    // destroys.
    m_shown = m_cache.shortened(m_layout.text, width(), fontKey(f), measurer);
    const double h = QFontMetricsF(f).height();
    const QColor colour = m_textColour.value_or(palette().color(QPalette::WindowText));

    QTextLayout line(qText(m_shown.text), f);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    line.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    // relayout() does not reset m_active, so after a shorter list arrives it can lie past the end
    // until the next hit test.
    if (reacts() && m_active >= 0 && std::size_t(m_active) < m_layout.elements.size()) {
        if (const auto range = highlightedRange(m_layout.elements[std::size_t(m_active)], m_shown)) {
            QTextLayout::FormatRange underline;
            underline.start = int(range->location);
            underline.length = int(range->length);
            if (m_hoverColour) underline.format.setForeground(*m_hoverColour);
            formats.push_back(underline);
        }
    }
    line.setFormats(formats);
    line.beginLayout();
    QTextLine only = line.createLine();
    only.setPosition(QPointF(0, 0));
    line.endLayout();

    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setPen(colour);
    const QPointF origin(0, (height() - h) / 2);
    line.draw(&painter, origin);
    // The underline drawn by hand: 2 pixels while pressed, 1 otherwise.
    if (!formats.isEmpty()) {
        const auto& range = formats.front();
        const double x0 = only.cursorToX(range.start), x1 = only.cursorToX(range.start + range.length);
        const double thickness = m_pressed ? 2 : 1;
        // The font gives the underline's distance from the baseline, and the baseline lies one
        // ascent below the line's top.
        const double y = origin.y() + only.ascent() + QFontMetricsF(f).underlinePos();
        painter.fillRect(QRectF(x0, y, x1 - x0, thickness), m_hoverColour.value_or(colour));
    }
    // The tooltip follows only a change of the cut: a repaint that changes nothing posts nothing.
    if (m_shown.truncated != m_tooltipTruncated) {
        m_tooltipTruncated = m_shown.truncated;
        // The posted block may run after the field is gone, hence the guarded pointer. It reads
        // the members when it runs, so it sets the tooltip for the state of that moment.
        QPointer<MultipleLinksTextField> self(this);
        Dispatch::runOnMain([self] {
            if (self) self->setToolTip(self->m_tooltipTruncated ? self->displayedText() : QString());
        });
    }
}

void MultipleLinksTextField::hitTest(QPointF at)
{
    m_active = -1;
    // Qt keeps sending mouse events to the pressed widget after the pointer leaves it, so a drag
    // out of the field arrives here and a release outside clicks nothing.
    if (!rect().contains(at.toPoint())) return;
    m_active = elementAt(m_layout.elements, at.x(), m_shown.suffixPosition);
    showCursor();
}

void MultipleLinksTextField::showCursor()
{
    if (reacts() && m_active >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void MultipleLinksTextField::enterEvent(QEnterEvent* event)
{
    // Done even while links are off; the painting and the cursor check reacts() themselves.
    hitTest(event->position());
    update();
}

void MultipleLinksTextField::leaveEvent(QEvent*)
{
    m_active = -1;
    showCursor();
    update();
}

void MultipleLinksTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (!reacts()) {
        event->ignore();
        return;
    }
    hitTest(event->position());
    update();
}

void MultipleLinksTextField::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    update();
    if (!reacts()) event->ignore();
}

void MultipleLinksTextField::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (!reacts()) {
        event->ignore();
        return;
    }
    if (!wasPressed) return;
    // The link under the pointer now, not the one pressed.
    hitTest(event->position());
    if (m_active < 0 || std::size_t(m_active) >= m_layout.elements.size()) return;
    // The element's index names the item in m_values; m_active only counts clickable ranges.
    const std::uint64_t index = m_layout.elements[std::size_t(m_active)].index;
    // The handler receives a pointer into m_values, which holds only until setValues() replaces
    // the list.
    if (index < m_values.size() && linkTextClicked) linkTextClicked(&m_values[index], *this);
}

}  // namespace Corvelane::Ui
