// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/HdAnalyzerView.h"

#include "controller/analysis/HdAnalyzer.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/analysis/SpectrumPlotView.h"
#include "ui/kit/ThemeAdapters.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace Corvelane::Ui {

using Theme::Colour;

namespace {

// Shows a file-quality analysis in one of its stages: idle, running or finished. The constructor
// builds all widgets once, calls reloadTheme for texts, fonts and colours, and showIdle for the
// first stage; later calls of showIdle, showProgress and showDisplay switch stages by hiding and
// showing those same widgets. m_confirmed carries the last successful result's verdict over to
// reloadTheme, so that a theme change keeps the emphasis on the detected quality.
QString analyzerText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

bool analyzerLargeFont() { return Theme::largeFontEnabled(); }

}  // namespace

// ---- HdAnalyzerView ----

HdAnalyzerView::HdAnalyzerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hdAnalyzerView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("analysisProgressIndicator"));
    // The bar takes whole numbers, so progress is counted in thousandths.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_inProgress = new QLabel(this);
    m_inProgress->setObjectName(QStringLiteral("analysisInProgressLabel"));
    column->addWidget(m_inProgress);
    column->addWidget(m_progress);
    m_results = new QWidget(this);
    m_results->setObjectName(QStringLiteral("resultTextView"));
    // Without this the panel colour that reloadTheme puts into the palette would not be painted.
    m_results->setAutoFillBackground(true);
    auto* grid = new QGridLayout(m_results);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    int row = 0;
    // Adds one row and stores the new value label in the member passed by reference. The caption
    // goes to m_captions, whose order must match the text keys in reloadTheme.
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
    // After six pairs `row` is 6, so the comment stands below them across both columns.
    grid->addWidget(m_comment, row, 0, 1, 2);
    column->addWidget(m_results);
    m_plot = new SpectrumPlotView(this);
    column->addWidget(m_plot, 1);
    // Must follow the building of all widgets, as reloadTheme uses each of them, the plot
    // included.
    reloadTheme();
    // A starting rate for the empty plot, until a caller gives the file's own.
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
    // Matched to m_captions by index: the first key belongs to the first pair() call in the
    // constructor. A new pair needs its key at the same place here, or the loop below reads past
    // the array.
    const char* keys[] = {"AudioFileHdAnalyzerExpectedQuality", "AudioFileHdAnalyzerDetectedQuality",
                          "AudioFileHdAnalyzerBitdepth",        "AudioFileHdAnalyzerBandwidth",
                          "AudioFileHdAnalyzerChannelsTitle",   "AudioFileHdAnalyzerDcIssues"};
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i]->setFont(base);
        colour(m_captions[i], Colour::secondaryText);
        m_captions[i]->setText(analyzerText(keys[i]));
    }
    // This resets the detected quality too, so its highlight has to be applied after the loop.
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
    // The plot is only asked to repaint; its spectrum stays.
    m_plot->update();
}

void HdAnalyzerView::showIdle(std::uint64_t fileSampleRate)
{
    m_progress->hide();
    m_inProgress->hide();
    // The labels keep their old texts while hidden; showDisplay overwrites them before they count
    // again.
    m_results->hide();
    m_plot->show();
    m_plot->setFileSampleRate(fileSampleRate);
    m_plot->setSpectrum({});
}

void HdAnalyzerView::showProgress(double fraction)
{
    m_progress->show();
    m_inProgress->show();
    // Clamped, then rounded to the nearest step: 0.4567 gives 456.7 + 0.5, cut to 457, and 1.2
    // gives 1000.
    m_progress->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5));
    // Results of an earlier run go away, so they cannot be taken for those of the running one.
    m_results->hide();
    m_plot->hide();
}

void HdAnalyzerView::showDisplay(bool ok, const Audio::HdAnalyzerDisplay& display)
{
    m_progress->hide();
    m_inProgress->hide();
    // After a failed run `display` is not read, and plot and results stay as they were: hidden, if
    // showProgress came before.
    if (!ok) return;
    m_plot->show();
    m_plot->setFileSampleRate(display.bandwidth.fileSampleRate);
    m_plot->setSpectrum(display.bandwidth.frequencyResponse);
    m_results->show();
    m_expected->setText(QString::fromStdString(display.expectedQuality));
    m_detected->setText(QString::fromStdString(display.detectedQuality));
    // Kept for reloadTheme, which sets all value colours anew and has no access to the display.
    m_confirmed = display.qualityConfirmed;
    QPalette palette = m_detected->palette();
    palette.setColor(QPalette::WindowText, qColor(m_confirmed ? Colour::highlightedText : Colour::secondaryText));
    m_detected->setPalette(palette);
    m_bitDepth->setText(QString::fromStdString(display.computedBitdepth));
    m_bandwidth->setText(QString::fromStdString(display.bandwidthInfo));
    m_channels->setText(QString::fromStdString(display.channelIssues));
    m_dcIssues->setText(QString::number(display.dcIssues));
    m_comment->setText(QString::fromStdString(display.comment));
    // An empty comment hides its label, so it takes up no room in the grid.
    m_comment->setVisible(!display.comment.empty());
}

// Needs both the results panel switched on and a spectrum with data. isHidden looks at the panel's
// own flag, so a result counts even while the page around it is not visible.
bool HdAnalyzerView::hasResult() const { return !m_results->isHidden() && !m_plot->spectrum().empty(); }

}  // namespace Corvelane::Ui
