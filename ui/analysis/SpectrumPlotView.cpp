// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/SpectrumPlotView.h"

#include "foundation/system/SystemInfo.h"
#include "presenters/analysis/SpectrumPlotGeometry.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>
#include <QPainterPath>

namespace Corvelane::Ui {

namespace {

// `a` with `fraction` of `b` mixed in.
QColor blended(const QColor& a, const QColor& b, double fraction)
{
    // Each channel, alpha included, moves linearly from x to y: 0 gives `a`, 1 gives `b`. With 1.0
    // in `a`, 0.2 in `b` and a fraction of 0.9 the result is 0.28.
    const auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

QRectF plotRect(const Controller::PlotRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

QPointF point(const Controller::PlotPoint& p)
{
    return {p.x, p.y};
}

}  // namespace

SpectrumPlotView::SpectrumPlotView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotView"));
    setMinimumSize(240, 140);
}

void SpectrumPlotView::setSpectrum(Points points)
{
    m_points = std::move(points);
    update();
}

// Nothing of the layout is kept between drawings: size, rate, font and points go through
// spectrumPlotGeometry each time, so a resize or a new spectrum needs no more than a repaint.
void SpectrumPlotView::paintEvent(QPaintEvent*)
{
    const bool large = Theme::largeFontEnabled();
    const QFont font = faceFont("Rubik-Regular", large ? 12 : 9);
    const QFontMetricsF metrics(font);
    // The metrics must be those of the font drawn with below, since the geometry is given their
    // ascent and height to place the labels.
    const auto g = Controller::spectrumPlotGeometry(width(), height(), m_rate, large, metrics.ascent(), metrics.height(),
                                                    m_points, Util::currentLocaleId());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor panel = qColor(Theme::Colour::panelBackground);
    const QColor plot = blended(qColor(Theme::Colour::text), panel, 0.9);
    // Background first, then the 24-bit area, then the 16-bit one: where they overlap, the later
    // fill covers the earlier.
    p.fillRect(plotRect(g.background), plot);
    p.fillRect(plotRect(g.area24), blended(plot, panel, 0.45));
    p.fillRect(plotRect(g.area16), qColor(Theme::Colour::settingsBackground));

    const QColor lines = qColor(Theme::Colour::tertiaryText);
    QPainterPath axes;
    // front() needs at least one axis point here; only the curve further down is checked for being
    // too short.
    axes.moveTo(point(g.axes.front()));
    for (std::size_t i = 1; i < g.axes.size(); ++i) axes.lineTo(point(g.axes[i]));
    p.strokePath(axes, QPen(lines, 1));
    QPainterPath grid;
    for (const auto& line : g.grid) {
        // A moveTo for each line starts a new subpath, so the grid lines are not joined to one
        // another.
        grid.moveTo(point(line.from));
        grid.lineTo(point(line.to));
    }
    p.strokePath(grid, QPen(lines, 0.5));

    p.setFont(font);
    // strokePath takes its own pen, so this one serves the text below.
    p.setPen(lines);
    for (const auto& label : g.frequencyLabels) {
        const QString text = QString::fromStdString(label.text);
        const double w = metrics.horizontalAdvance(text);
        // The label is centred on its x: at 100 with a width of 30 it runs from 85 to 115.
        p.drawText(QRectF(label.at.x - w / 2, label.at.y, w, metrics.height()), Qt::AlignCenter, text);
    }
    for (const auto& label : g.levelLabels) {
        const QString text = QString::fromStdString(label.text);
        const double w = metrics.horizontalAdvance(text);
        // The label ends at its x instead: at 100 with a width of 30 it runs from 70 to 100.
        p.drawText(QRectF(label.at.x - w, label.at.y, w, metrics.height()), Qt::AlignRight | Qt::AlignTop, text);
    }
    const auto atTopLeft = [&](const Controller::PlotPoint& at, const std::string& text) {
        // drawText at a point takes the baseline, not the top, so the ascent is added: a top of 50
        // with an ascent of 10 draws at 60.
        p.drawText(QPointF(at.x, at.y + metrics.ascent()), QString::fromStdString(text));
    };
    atTopLeft(g.limit16At, g.limit16);
    atTopLeft(g.limit24At, g.limit24);
    for (const auto* caption : {&g.frequencyLimit1, &g.frequencyLimit2})
        p.drawText(plotRect(caption->box), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(caption->text));

    // A line needs two points. The curve comes last, so leaving here still shows the areas, axes,
    // grid and labels.
    if (g.curve.size() < 2) return;
    QPainterPath curve;
    curve.moveTo(point(g.curve.front()));
    for (std::size_t i = 1; i < g.curve.size(); ++i) curve.lineTo(point(g.curve[i]));
    p.strokePath(curve, QPen(qColor(Theme::Colour::highlightedText), 1));
}

}  // namespace Corvelane::Ui
