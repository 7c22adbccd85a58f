// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/PositionSlider.h"

#include "ui/kit/Button.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Corvelane::Ui {

// Paints the play position as a thin bar or as a waveform, and turns the knob on and off with the
// pointer. The setters for load status, waveform and waveform display end in
// updateWaveformDisplay, which builds m_columns and m_lines ahead of painting; drawBar then picks
// the form by showsWaveform. The columns fit just the scale and width recorded beside them, so
// drawWaveform prepares them again when a paint meets a different pair.
PositionSlider::PositionSlider(QWidget* parent) : Slider(parent)
{
    // An empty range until a length is set: drawKnob then draws nothing and prepareColumns refuses
    // to work.
    setMaximum(0);
    setAttribute(Qt::WA_Hover);
}

void PositionSlider::displayLoadStatus(const PositionLoadStatus& status, std::uint64_t)
{
    m_status = status;
    updateWaveformDisplay(devicePixelRatioF());
}

void PositionSlider::setWaveform(std::shared_ptr<const WaveformPairs> waveform)
{
    m_waveform = std::move(waveform);
    updateWaveformDisplay(devicePixelRatioF());
}

void PositionSlider::setDisplayWaveform(bool on)
{
    m_displayWaveform = on;
    updateWaveformDisplay(devicePixelRatioF());
}

void PositionSlider::setDisplayKnob(bool on)
{
    if (on == m_displayKnob) return;
    m_displayKnob = on;
    update();
}

void PositionSlider::copyLoadStatusTo(PositionSlider& other) const
{
    other.displayLoadStatus(m_status, 1);
    other.setWaveform(m_waveform);
}

// The plain bar needs no preparation, so it is simply repainted; the waveform is repainted once
// its columns have been rebuilt.
void PositionSlider::updateWaveformDisplay(double scale)
{
    if (!showsWaveform()) {
        update();
        return;
    }
    if (prepareColumns(scale)) update();
}

// Dereferences m_waveform, so call it only while showsWaveform() holds, as both callers do.
bool PositionSlider::prepareColumns(double scale)
{
    // Written as !(scale > 0) so that a NaN scale is refused too, before the division by scale
    // below.
    if (maximum() - minimum() == 0 || !(scale > 0)) return false;
    const Artwork::Rect bar = barRect();
    m_columns = waveformColumns(*m_waveform, bar, scale, bar.height / 2, false);
    m_lines.resize(m_columns.size() / 2);
    for (std::size_t k = 0; k < m_lines.size(); ++k) {
        // Columns lie one device pixel apart: at scale 2, column 3 stands at bar.x + 1.5 and takes
        // its ends from entries 6 and 7.
        const double x = bar.x + double(k) / scale;
        m_lines[k] = QLineF(x, m_columns[2 * k], x, m_columns[2 * k + 1]);
    }
    m_columnsScale = scale;
    m_columnsWidth = bar.width;
    return true;
}

Artwork::Rect PositionSlider::barRect() const
{
    return boundsOf(*this);
}

Artwork::Rect PositionSlider::knobRect() const
{
    return positionKnobRect(boundsOf(*this), barRect(), doubleValue(), minimum(), maximum());
}

void PositionSlider::drawKnob(QPainter& painter, const Artwork::Rect& k)
{
    if (!m_displayKnob || !(maximum() > 0)) return;
    const QRectF pill = showsWaveform() ? QRectF(k.x + 2, k.y, 2, k.height) : QRectF(k.x + 2, k.y + k.height / 2 - 8, 2, 12);
    QPainterPath path;
    path.addRoundedRect(pill, 1, 1);
    painter.fillPath(path, isEnabled() ? QColor(Qt::white) : qColor(Theme::Colour::transportDisabledText));
}

void PositionSlider::drawBar(QPainter& painter, const Artwork::Rect& r)
{
    // The device actually painted on: a widget rendered into an image of another ratio paints
    // through a redirection to it.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    if (showsWaveform()) {
        drawWaveform(painter, r, scale);
        return;
    }
    const PlainBar bar = plainPositionBar(r, doubleValue(), maximum(), m_status);
    // The bar is centred on the height of r, half its thickness to either side of the middle.
    const double top = r.y + r.height / 2 - kPositionBarThickness / 2, bottom = top + kPositionBarThickness;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(qColor(bar.leftEnd), 1));
    painter.drawLine(QPointF(r.x, top), QPointF(r.x, bottom));
    painter.setPen(QPen(qColor(Theme::Colour::transportPositionBarFrame), 1));
    const QPointF frame[] = {{r.x, top}, {r.maxX(), top}, {r.maxX(), top}, {r.maxX(), bottom}, {r.x, bottom}, {r.maxX(), bottom}};
    painter.drawLines(frame, 3);
    for (const BarFill& f : bar.fills) {
        QColor c = qColor(f.colour);
        // The fill's own alpha scales the colour's: a colour at 0.5 with a fill at 0.5 is painted
        // at 0.25.
        c.setAlphaF(float(c.alphaF() * f.alpha));
        painter.fillRect(QRectF(f.rect.x, f.rect.y, f.rect.width, f.rect.height), c);
    }
    painter.restore();
}

void PositionSlider::drawWaveform(QPainter& painter, const Artwork::Rect& r, double scale)
{
    painter.save();
    painter.setPen(QPen(qColor(Theme::Colour::transportPositionBarFrame), 1.5));
    painter.drawLine(QPointF(r.x, r.midY()), QPointF(r.maxX(), r.midY()));
    // The setters prepare for the widget's own ratio; a resize, or rendering into an image of
    // another ratio, shows up here.
    if (scale != m_columnsScale || r.width != m_columnsWidth) prepareColumns(scale);
    const std::size_t n = m_columns.size() / 2;
    const WaveformSpan span = waveformSpan(n, r.width, scale, doubleValue(), minimum(), maximum());
    if (span.drawn > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        // All the columns of one colour in one call: the paint follows the width, not the track.
        painter.setPen(QPen(qColor(Theme::Colour::transportPlayedBar), 1 / scale));
        painter.drawLines(m_lines.data(), int(span.played));
        painter.setPen(QPen(qColor(Theme::Colour::transportLoadedBar), 1 / scale));
        // Continues where the played lines stop: with 150 played of 400 drawn, 250 lines starting
        // at index 150. This relies on played <= drawn <= n.
        painter.drawLines(m_lines.data() + span.played, int(span.drawn - span.played));
    }
    painter.restore();
}

void PositionSlider::enterEvent(QEnterEvent* event)
{
    // A disabled slider gets no knob when the pointer enters.
    setDisplayKnob(isEnabled());
    Slider::enterEvent(event);
}

void PositionSlider::leaveEvent(QEvent* event)
{
    setDisplayKnob(false);
    Slider::leaveEvent(event);
}

}  // namespace Corvelane::Ui
