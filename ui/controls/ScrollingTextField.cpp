// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/ScrollingTextField.h"

#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>

#include <chrono>

namespace Corvelane::Ui {

namespace {

// About 60 pictures a second while the text glides.
constexpr std::chrono::milliseconds kFrame(16);

// Reads the ratio of the device that receives the pixels: when the widget is rendered into an
// image, that is the image's ratio, not the screen's.
double ratioOf(const QPainter& painter, const QWidget& widget)
{
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : widget.devicePixelRatioF();
}

}  // namespace

ScrollingTextField::ScrollingTextField(QWidget* parent)
    : QWidget(parent), m_cycle([this] { cycleChanged(); }), m_colour(qColor(Theme::Colour::transportText))
{
    // Until it shows, the field keeps no timer.
    m_cycle.setVisible(false);
    exposeAccessibleLabel(*this);
}

void ScrollingTextField::setStringValue(const QString& text)
{
    show(text, font());
    // setTextColor passes m_kept itself as text, so m_kept must not be cleared before this
    // assignment.
    m_kept = text;
    setAccessibleText(*this, text);
}

void ScrollingTextField::setAttributedStringValue(const MarqueeText& text)
{
    show(text.text, text.font.value_or(font()));
    // Text with its own colour is not kept, so setTextColor does not show it again.
    m_kept = text.ownColour ? QString() : text.text;
    setAccessibleText(*this, text.text);
}

void ScrollingTextField::setTextColor(const QColor& colour)
{
    m_colour = colour;
    // The colour is painted into the picture, so the text has to be shown again for a new colour
    // to appear.
    if (!m_kept.isEmpty()) setStringValue(m_kept);
}

void ScrollingTextField::show(const QString& text, const QFont& font)
{
    m_text = text;
    m_textFont = font;
    // The box is far larger than a field, so the measured width is that of the uncut text.
    m_textSize = QFontMetricsF(font).boundingRect(QRectF(0, 0, 16000, 16000), 0, text).size();
    // A field no layout has placed yet still has a new widget's size, not its line's height.
    const double line = testAttribute(Qt::WA_Resized) ? height() : 0;
    // Starts 2 points in and is at least as tall as the field: text 16 high in a field of 20 gets
    // a rectangle of 20.
    m_textRect = QRectF(2, 0, m_textSize.width(), std::max(m_textSize.height(), line));
    updateGeometry();
    // Dropping the picture is enough; the next paint renders it with the new text, font and
    // colour.
    m_picture = QPixmap();
    m_pictureRatio = 0;
    m_frame.cancel();
    m_cycle.setText(m_textRect.width(), width());
    // Comes after setText: showing the field can run showEvent, which makes the cycle visible, and
    // by then it has the new widths. An empty text hides the field.
    setVisible(!text.isEmpty());
    update();
}

void ScrollingTextField::renderPicture(double ratio)
{
    ++m_renders;
    // Device pixels: 100 by 16 points at ratio 2 gives 200 by 32. At least one pixel each way,
    // because a null pixmap cannot be painted on.
    const QSize pixels((m_textRect.size() * ratio).toSize().expandedTo(QSize(1, 1)));
    m_picture = QPixmap(pixels);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setFont(m_textFont);
    p.setPen(m_colour);
    p.drawText(QRectF(0, 0, m_textRect.width(), m_textRect.height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    m_pictureRatio = ratio;
}

void ScrollingTextField::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty()) return;
    QPainter painter(this);
    const double ratio = ratioOf(painter, *this);
    if (m_picture.isNull() || ratio != m_pictureRatio) renderPicture(ratio);
    // A growing offset moves the text to the left.
    const double x = m_textRect.x() - m_cycle.offset();
    // Resting text is drawn directly, without the fade or the layer.
    if (!m_cycle.scrolling()) {
        painter.drawPixmap(QPointF(x, m_textRect.y()), m_picture);
        return;
    }
    // The fade at both edges, clear, opaque over 5 % to 95 % of the width, clear: the picture
    // drawn into a layer kept between frames, then the mask (made once per size) over it.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The mask depends on size and ratio alone, so new text reuses it. In a field 200 wide it is
    // fully opaque from 10 to 190.
    if (m_layer.size() != pixels || m_layer.devicePixelRatio() != ratio) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(ratio);
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_mask.setDevicePixelRatio(ratio);
        m_mask.fill(Qt::transparent);
        QPainter m(&m_mask);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.05, Qt::white);
        fade.setColorAt(0.95, Qt::white);
        fade.setColorAt(1, Qt::transparent);
        m.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    // The layer still holds the previous frame, which would show through behind the moved text.
    m_layer.fill(Qt::transparent);
    QPainter l(&m_layer);
    l.drawPixmap(QPointF(x, m_textRect.y()), m_picture);
    // Keeps the layer's pixels in proportion to the mask's alpha; the mask's white does not tint
    // the text.
    l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    l.drawImage(QPointF(0, 0), m_mask);
    l.end();
    painter.drawImage(QPointF(0, 0), m_layer);
}

// Frames are booked just while the text glides; in the other phases a single repaint is enough and
// the pending frame is cancelled.
void ScrollingTextField::cycleChanged()
{
    update();
    if (m_cycle.phase() == MarqueeCycle::Phase::gliding)
        nextFrame();
    else
        m_frame.cancel();
}

void ScrollingTextField::nextFrame()
{
    // A frame moves nothing itself: it asks for a paint, which reads the cycle's offset, and books
    // the next one. The chain ends when the glide is over or the field is hidden.
    m_frame.schedule(kFrame, [this] {
        update();
        if (m_cycle.phase() == MarqueeCycle::Phase::gliding && isVisible()) nextFrame();
    });
}

void ScrollingTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_text.isEmpty()) return;
    // The text is centred in the picture's height: a picture of another height than the line
    // would put it above or below the field.
    const double lineHeight = std::max<double>(m_textSize.height(), height());
    // A change of width alone keeps the picture. With text 16 high, growing the field from 20 to
    // 24 drops it, so that the text is centred anew.
    if (lineHeight != m_textRect.height()) {
        m_textRect.setHeight(lineHeight);
        m_picture = QPixmap();
        m_pictureRatio = 0;
    }
    m_cycle.setFieldWidth(width());
}

void ScrollingTextField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_cycle.setVisible(true);
}

void ScrollingTextField::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_cycle.setVisible(false);
    // Cancelled last, so that no frame stays booked, whatever the cycle's callback did in the call
    // before.
    m_frame.cancel();
}

}  // namespace Corvelane::Ui
