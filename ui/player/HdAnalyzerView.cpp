#include "ui/player/HdAnalyzerView.h"

#include "controller/analysis/HdAnalyzer.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace Corvelane::Ui {

using Theme::Colour;

namespace {

QString analyzerText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

// `a` moved towards `b` by `fraction`.
QColor blendTowards(const QColor& a, const QColor& b, double fraction)
{
    const auto mix = [fraction](int x, int y) { return int(x + (y - x) * fraction + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

bool analyzerLargeFont() { return Theme::largeFontEnabled(); }

}  // namespace

// ---- SpectrumPlotView ----

SpectrumPlotView::SpectrumPlotView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plotView"));
    setMinimumSize(240, 120);
}

double SpectrumPlotView::frequencyRange(std::uint64_t fileSampleRate)
{
    return fileSampleRate % 44100 == 0 ? 88200.0 : 96000.0;
}

void SpectrumPlotView::setSpectrum(std::vector<Point> points)
{
    m_points = std::move(points);
    update();
}

void SpectrumPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool large = analyzerLargeFont();
    const double left = large ? 44 : 36;
    const double bottom = large ? 17 : 14.5;
    const double L = left, R = width(), T = 0, Yb = height() - bottom;
    const double F = frequencyRange(m_rate);
    const double step = F / 8;
    const double s = (R - L) / F;
    const double d = Yb / 150;
    const QColor c1 = blendTowards(qColor(Colour::text), qColor(Colour::panelBackground), 0.9);
    p.fillRect(QRectF(L, T, R - L, Yb - T), c1);
    p.fillRect(QRectF(L, T, 4 * step * s, 0.96 * Yb), blendTowards(c1, qColor(Colour::panelBackground), 0.45));
    p.fillRect(QRectF(L, T, 2 * step * s, 0.64 * Yb), qColor(Colour::settingsBackground));
    const QColor lines = qColor(Colour::tertiaryText);
    p.setPen(QPen(lines, 1));
    QPainterPath axes;
    axes.moveTo(L, T);
    axes.lineTo(L, Yb);
    axes.lineTo(R, Yb);
    p.drawPath(axes);
    QFont font = faceFont("Rubik-Regular", large ? 12 : 9);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    QPainterPath grid;
    const bool family44 = F == 88200.0;
    for (int i = 1; i <= 7; ++i) {
        const double x = L + i * step * s;
        grid.moveTo(x, T);
        grid.lineTo(x, Yb + 2);
        char text[32];
        if (family44)
            std::snprintf(text, sizeof text, "%.1f kHz", double(float(i * step)) * 0.001);
        else
            std::snprintf(text, sizeof text, "%u kHz", unsigned(i * step / 1000));
        const QString label = QString::fromLatin1(text);
        p.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2, Yb + metrics.ascent() + 2), label);
    }
    for (int n = 25; n <= 150; n += 25) {
        const double y = T + n * d;
        grid.moveTo(L - 2, y);
        grid.lineTo(R, y);
        const QString label = QString::number(-n) + QStringLiteral("dB");
        p.drawText(QPointF(L - 5 - metrics.horizontalAdvance(label), y + metrics.ascent() / 2), label);
    }
    p.setPen(QPen(lines, 0.5));
    p.drawPath(grid);
    // The measured spectrum, in the order given, clipped to the plot.
    if (m_points.size() > 1) {
        QPainterPath curve;
        bool first = true;
        for (const auto& point : m_points) {
            const double x = L + std::clamp(double(point.frequencyHz), 0.0, F) * s;
            const double y = T + std::clamp(-double(point.levelDb), 0.0, 150.0) * d;
            first ? curve.moveTo(x, y) : curve.lineTo(x, y);
            first = false;
        }
        p.setPen(QPen(qColor(Colour::highlightedText), 1.2));
        p.drawPath(curve);
    }
}

// ---- HdAnalyzerView ----

HdAnalyzerView::HdAnalyzerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hdAnalyzerView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("analysisProgressIndicator"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_inProgress = new QLabel(this);
    m_inProgress->setObjectName(QStringLiteral("analysisInProgressLabel"));
    column->addWidget(m_inProgress);
    column->addWidget(m_progress);
    m_results = new QWidget(this);
    m_results->setObjectName(QStringLiteral("resultTextView"));
    m_results->setAutoFillBackground(true);
    auto* grid = new QGridLayout(m_results);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    int row = 0;
    const auto pair = [&](const char* captionName, const char* valueName, QLabel*& value) {
        auto* caption = new QLabel(m_results);
        caption->setObjectName(QString::fromLatin1(captionName));
        value = new QLabel(m_results);
        value->setObjectName(QString::fromLatin1(valueName));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row++, 1);
        m_captions.push_back(caption);
    };
    pair("expectedTitleLabel", "expectedLabel", m_expected);
    pair("detectedTitleLabel", "detectedLabel", m_detected);
    pair("bitdepthTitleLabel", "bitdepthLabel", m_bitDepth);
    pair("bandwidthTitleLabel", "bandwidthLabel", m_bandwidth);
    pair("channelsTitleLabel", "channelsLabel", m_channels);
    pair("dcIssuesTitleLabel", "dcIssuesLabel", m_dcIssues);
    m_comment = new QLabel(m_results);
    m_comment->setObjectName(QStringLiteral("detailInfoLabel"));
    m_comment->setWordWrap(true);
    grid->addWidget(m_comment, row, 0, 1, 2);
    column->addWidget(m_results);
    m_plot = new SpectrumPlotView(this);
    column->addWidget(m_plot, 1);
    reloadTheme();
    showIdle(48000);
}

void HdAnalyzerView::reloadTheme()
{
    const bool large = analyzerLargeFont();
    const QFont base = faceFont("Rubik-Regular", large ? 16 : 12);
    const auto colour = [](QLabel* label, Colour c) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, qColor(c));
        label->setPalette(palette);
    };
    m_inProgress->setFont(base);
    colour(m_inProgress, Colour::tertiaryText);
    m_inProgress->setText(analyzerText("AudioFileHdAnalyzerInProgress"));
    const char* keys[] = {"AudioFileHdAnalyzerExpectedQuality", "AudioFileHdAnalyzerDetectedQuality",
                          "AudioFileHdAnalyzerBitdepth",        "AudioFileHdAnalyzerBandwidth",
                          "AudioFileHdAnalyzerChannelsTitle",   "AudioFileHdAnalyzerDcIssues"};
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i]->setFont(base);
        colour(m_captions[i], Colour::secondaryText);
        m_captions[i]->setText(analyzerText(keys[i]));
    }
    for (QLabel* value : {m_expected, m_detected, m_bitDepth, m_bandwidth, m_channels, m_dcIssues}) {
        value->setFont(base);
        colour(value, Colour::secondaryText);
    }
    // A confirmed quality stands out.
    if (m_confirmed) colour(m_detected, Colour::highlightedText);
    m_comment->setFont(faceFont("Rubik-Italic", large ? 13.5 : 10));
    colour(m_comment, Colour::secondaryText);
    m_comment->clear();
    m_comment->hide();
    QPalette panel = m_results->palette();
    panel.setColor(QPalette::Window, qColor(Colour::panelBackground));
    m_results->setPalette(panel);
    m_plot->update();
}

void HdAnalyzerView::showIdle(std::uint64_t fileSampleRate)
{
    m_progress->hide();
    m_inProgress->hide();
    m_results->hide();
    m_plot->show();
    m_plot->setFileSampleRate(fileSampleRate);
    m_plot->setSpectrum({});
}

void HdAnalyzerView::showProgress(double fraction)
{
    m_progress->show();
    m_inProgress->show();
    m_progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5));
    m_results->hide();
    m_plot->hide();
}

void HdAnalyzerView::showDisplay(bool ok, const Audio::HdAnalyzerDisplay& display)
{
    m_progress->hide();
    m_inProgress->hide();
    if (!ok) return;
    m_plot->show();
    m_plot->setFileSampleRate(display.bandwidth.fileSampleRate);
    std::vector<SpectrumPlotView::Point> points;
    points.reserve(display.bandwidth.frequencyResponse.size());
    for (const auto& value : display.bandwidth.frequencyResponse) points.push_back({value.frequencyHz, value.levelDb});
    m_plot->setSpectrum(std::move(points));
    m_results->show();
    m_expected->setText(QString::fromStdString(display.expectedQuality));
    m_detected->setText(QString::fromStdString(display.detectedQuality));
    m_confirmed = display.qualityConfirmed;
    QPalette palette = m_detected->palette();
    palette.setColor(QPalette::WindowText, qColor(m_confirmed ? Colour::highlightedText : Colour::secondaryText));
    m_detected->setPalette(palette);
    m_bitDepth->setText(QString::fromStdString(display.computedBitdepth));
    m_bandwidth->setText(QString::fromStdString(display.bandwidthInfo));
    m_channels->setText(QString::fromStdString(display.channelIssues));
    m_dcIssues->setText(QString::number(display.dcIssues));
    m_comment->setText(QString::fromStdString(display.comment));
    m_comment->setVisible(!display.comment.empty());
}

bool HdAnalyzerView::hasResult() const { return !m_results->isHidden() && !m_plot->spectrum().empty(); }

}  // namespace Corvelane::Ui
