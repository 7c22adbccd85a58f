// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/analysis/FileQualityWindow.h"

#include "controller/analysis/HdAnalyzer.h"
#include "foundation/log/Log.h"
#include "presenters/analysis/FileQualityView.h"
#include "presenters/theme/Palette.h"
#include "ui/analysis/SpectrumPlotView.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/LocalText.h"
#include "ui/kit/ThemeAdapters.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// Works on a copy of the widget's own palette, so the other roles keep their colours. The Window
// colour is painted only where autoFillBackground is on, which here is the window itself and the
// results panel.
void colour(QWidget& widget, Theme::Colour role)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, qColor(role));
    palette.setColor(QPalette::Window, qColor(Theme::Colour::panelBackground));
    widget.setPalette(palette);
}

// Stacks the widgets for every state in one column and switches between them by showing and
// hiding. started() and progress() show the bar, result() the values and the plot, and
// missingFile() the message; each has to hide what another state may have left visible.
class FileQualityWidget final : public QWidget {
public:
    // Qt::Window makes this a top-level window even with a parent, while the parent still owns and
    // deletes it.
    explicit FileQualityWidget(QWidget* parent) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("fileQualityWindow"));
        exposeAccessibleWindow(*this);
        setWindowTitle(localText("AudioFileHdAnalyzerTitle"));
        auto* column = new QVBoxLayout(this);
        // The feature's logo heads its window, at the artwork's 67 by 14 proportion.
        m_logo = new ArtworkView(ArtworkKind::signalAuditLogo, this);
        m_logo->setObjectName(QStringLiteral("signalAuditLogoView"));
        m_logo->setAccessibleName(localText("AudioFileHdAnalyzerTitle"));
        // Twice the artwork's size: 2 × 67 = 134 and 2 × 14 = 28. Another size should keep that
        // ratio.
        m_logo->setFixedSize(134, 28);
        column->addWidget(m_logo, 0, Qt::AlignHCenter);
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(QStringLiteral("analysisProgressIndicator"));
        // Fractions 0 to 1 in thousandths.
        m_progress->setRange(0, 1000);
        m_progress->setTextVisible(false);
        m_inProgress = new QLabel(this);
        m_inProgress->setObjectName(QStringLiteral("analysisInProgressLabel"));
        m_missing = new QLabel(this);
        m_missing->setObjectName(QStringLiteral("missingFileLabel"));
        m_results = new QWidget(this);
        m_results->setObjectName(QStringLiteral("resultTextView"));
        m_results->setAutoFillBackground(true);
        auto* grid = new QGridLayout(m_results);
        // Adds one title and value pair and stores both labels in the fields passed by reference.
        // The row number is read once, before the title goes in; read again afterwards, it would
        // put the value one row lower.
        const auto row = [this, grid](const char* titleName, QLabel*& title, const char* valueName, QLabel*& value) {
            const int line = grid->rowCount();
            title = new QLabel(m_results);
            title->setObjectName(QString::fromLatin1(titleName));
            value = new QLabel(m_results);
            value->setObjectName(QString::fromLatin1(valueName));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(title, line, 0);
            grid->addWidget(value, line, 1);
        };
        row("expectedTitleLabel", m_expectedTitle, "expectedLabel", m_expected);
        row("detectedTitleLabel", m_detectedTitle, "detectedLabel", m_detected);
        row("bitdepthTitleLabel", m_bitdepthTitle, "bitdepthLabel", m_bitdepth);
        row("bandwidthTitleLabel", m_bandwidthTitle, "bandwidthLabel", m_bandwidth);
        row("channelsTitleLabel", m_channelsTitle, "channelsLabel", m_channels);
        row("dcIssuesTitleLabel", m_dcIssuesTitle, "dcIssuesLabel", m_dcIssues);
        m_detail = new QLabel(m_results);
        m_detail->setObjectName(QStringLiteral("detailInfoLabel"));
        m_detail->setWordWrap(true);
        // Spans both columns, so the wrapped comment can use the full width under the table.
        grid->addWidget(m_detail, grid->rowCount(), 0, 1, 2);
        m_plot = new SpectrumPlotView(this);
        column->addWidget(m_progress);
        column->addWidget(m_inProgress);
        column->addWidget(m_missing);
        column->addWidget(m_results);
        // The plot alone has a stretch factor, so it takes the spare height when the window grows.
        column->addWidget(m_plot, 1);
        // Has to come after every label is created, because reloadTheme() uses them all without a
        // null check. It also sets the captions for the first time.
        reloadTheme();
        // The plot is not in this list: started() and missingFile(), the two methods that bring
        // the window up, hide it themselves.
        m_progress->hide();
        m_inProgress->hide();
        m_missing->hide();
        m_results->hide();
        m_detail->hide();
        resize(520, 520);
    }

    // Fonts, colours and captions of the current theme; the comment is emptied.
    void reloadTheme()
    {
        const bool large = Theme::largeFontEnabled();
        const QFont base = faceFont("Rubik-Regular", large ? 16 : 12);
        colour(*this, Theme::Colour::secondaryText);
        setAutoFillBackground(true);
        m_inProgress->setFont(base);
        colour(*m_inProgress, Theme::Colour::tertiaryText);
        m_inProgress->setText(localText("AudioFileHdAnalyzerInProgress"));
        m_missing->setFont(base);
        m_missing->setText(localText("AudioFileHdAnalyzerNoFile"));
        colour(*m_results, Theme::Colour::secondaryText);
        // Ties each title label to its text key. A new row needs an entry here for its caption and
        // font, and its value label in the loop below.
        const std::pair<QLabel*, const char*> captions[] = {
            {m_expectedTitle, "AudioFileHdAnalyzerExpectedQuality"}, {m_detectedTitle, "AudioFileHdAnalyzerDetectedQuality"},
            {m_bitdepthTitle, "AudioFileHdAnalyzerBitdepth"},        {m_bandwidthTitle, "AudioFileHdAnalyzerBandwidth"},
            {m_channelsTitle, "AudioFileHdAnalyzerChannelsTitle"},    {m_dcIssuesTitle, "AudioFileHdAnalyzerDcIssues"}};
        for (const auto& [label, key] : captions) {
            label->setFont(base);
            colour(*label, Theme::Colour::secondaryText);
            label->setText(localText(key));
        }
        // Value labels get only font and colour, so their texts survive a theme change. The
        // detected quality loses its highlight here too; result() chooses that colour again for
        // each successful run.
        for (QLabel* value : {m_expected, m_detected, m_bitdepth, m_bandwidth, m_channels, m_dcIssues}) {
            value->setFont(base);
            colour(*value, Theme::Colour::secondaryText);
        }
        m_detail->setFont(faceFont("Rubik-Italic", large ? 13.5 : 10));
        colour(*m_detail, Theme::Colour::secondaryText);
        m_detail->clear();
        // Schedules a repaint, since the logo has no font or text to set here.
        m_logo->update();
    }

    // Resets the window for a new run, whatever the last one left visible. The bar goes back to 0
    // before it is shown, and the window comes forward only after the switch, so it opens in the
    // right state.
    void started(const std::string& title)
    {
        setWindowTitle(localText("AudioFileHdAnalyzerTitle") + QStringLiteral(" – ") + QString::fromStdString(title));
        m_missing->hide();
        m_progress->setValue(0);
        m_progress->show();
        m_inProgress->show();
        m_results->hide();
        m_plot->hide();
        m_bringUp();
        if (placesLogged()) {
            logMessage(classesLine("File quality window controls:", {m_logo}), Util::LogDebug);
            logMessage("File quality window analyses \"" + title + "\"", Util::LogDebug);
        }
    }
    // Sets the running state again on each call but leaves the title alone and does not raise the
    // window, so frequent updates do not take the focus.
    void progress(double fraction)
    {
        m_progress->show();
        m_inProgress->show();
        // Clamps first, then adds 0.5 so that the cast rounds to the nearest step: 0.4567 gives
        // 456.7 + 0.5 = 457.2, so 457. A fraction of 1.7 becomes 1.0 and ends at 1000, the top of
        // the range.
        m_progress->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5));
        m_results->hide();
        m_plot->hide();
    }
    // Ends the running state for success and failure alike. The log line is written before `ok` is
    // checked, so a failed run logs the contents of `d` as well.
    void result(bool ok, const Audio::HdAnalyzerDisplay& d)
    {
        m_progress->hide();
        m_inProgress->hide();
        if (placesLogged())
            logMessage(std::string("File quality result: ") + (ok ? "ok" : "failed") + "; detected \"" + d.detectedQuality +
                           "\"; bit depth \"" + d.computedBitdepth + "\"; bandwidth \"" + d.bandwidthInfo +
                           "\"; channels \"" + d.channelIssues + "\"; DC issues " + std::to_string(d.dcIssues) +
                           "; spectrum points " + std::to_string(d.bandwidth.frequencyResponse.size()),
                       Util::LogDebug);
        // After a failure the values and the plot stay as started() and progress() left them,
        // hidden, so numbers from an earlier run do not reappear.
        if (!ok) return;
        m_plot->setFileSampleRate(d.bandwidth.fileSampleRate);
        m_plot->setSpectrum(d.bandwidth.frequencyResponse);
        m_plot->show();
        m_results->show();
        m_expected->setText(QString::fromStdString(d.expectedQuality));
        m_detected->setText(QString::fromStdString(d.detectedQuality));
        // A confirmed quality stands out in the highlight colour.
        colour(*m_detected, d.qualityConfirmed ? Theme::Colour::highlightedText : Theme::Colour::secondaryText);
        m_bitdepth->setText(QString::fromStdString(d.computedBitdepth));
        m_bandwidth->setText(QString::fromStdString(d.bandwidthInfo));
        m_channels->setText(QString::fromStdString(d.channelIssues));
        // Written in the user's number format, so 1234 may appear as 1,234; the log line above
        // uses plain digits.
        m_dcIssues->setText(QLocale().toString(d.dcIssues));
        m_detail->setText(QString::fromStdString(d.comment));
        // Decided anew for each result, so a comment from an earlier file disappears when the next
        // one has none.
        m_detail->setVisible(!d.comment.empty());
    }
    // Replaces the whole run display with the message and brings the window up, with no started()
    // needed first. The message stays until the next started() hides it.
    void missingFile(const std::string& title)
    {
        setWindowTitle(localText("AudioFileHdAnalyzerTitle") + QStringLiteral(" – ") + QString::fromStdString(title));
        m_progress->hide();
        m_inProgress->hide();
        m_results->hide();
        m_plot->hide();
        m_missing->show();
        m_bringUp();
        if (placesLogged()) logMessage("File quality window finds no file for \"" + title + "\"", Util::LogDebug);
    }

private:
    // show() alone would leave a window that is already open behind the others, hence the raise
    // and the activation.
    void m_bringUp()
    {
        show();
        raise();
        activateWindow();
    }

    // Plain pointers, because each of these widgets has a Qt parent inside this window and is
    // deleted with it.
    ArtworkView* m_logo = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_inProgress = nullptr;
    QLabel* m_missing = nullptr;
    QWidget* m_results = nullptr;
    QLabel *m_expectedTitle = nullptr, *m_expected = nullptr;
    QLabel *m_detectedTitle = nullptr, *m_detected = nullptr;
    QLabel *m_bitdepthTitle = nullptr, *m_bitdepth = nullptr;
    QLabel *m_bandwidthTitle = nullptr, *m_bandwidth = nullptr;
    QLabel *m_channelsTitle = nullptr, *m_channels = nullptr;
    QLabel *m_dcIssuesTitle = nullptr, *m_dcIssues = nullptr;
    QLabel* m_detail = nullptr;
    SpectrumPlotView* m_plot = nullptr;
};

// Every call is dropped once the window has gone with its parent.
class FileQualityWindowPort final : public Controller::FileQualityView {
public:
    explicit FileQualityWindowPort(QWidget* parent) : m_widget(new FileQualityWidget(parent)) {}
    // The window can go in two ways. If the parent deletes it first, the QPointer turns null and
    // this delete does nothing; if the port goes first, the delete also detaches the window from
    // its parent.
    ~FileQualityWindowPort() override { delete m_widget.data(); }
    // A copy would point at the same window and delete it on its own end, leaving the other port
    // with nothing to show.
    FileQualityWindowPort(const FileQualityWindowPort&) = delete;
    FileQualityWindowPort& operator=(const FileQualityWindowPort&) = delete;
    void showStarted(const std::string& title) override
    {
        if (m_widget) m_widget->started(title);
    }
    void showProgress(double fraction) override
    {
        if (m_widget) m_widget->progress(fraction);
    }
    void showResult(bool ok, const Audio::HdAnalyzerDisplay& display) override
    {
        if (m_widget) m_widget->result(ok, display);
    }
    void showMissingFile(const std::string& title) override
    {
        if (m_widget) m_widget->missingFile(title);
    }
    QWidget* widget() const { return m_widget; }

private:
    QPointer<FileQualityWidget> m_widget;
};

}  // namespace

// Each call builds a separate window. The caller must keep the returned pointer for as long as the
// window is wanted, because dropping the last reference deletes it.
std::shared_ptr<Controller::FileQualityView> makeFileQualityWindow(QWidget* parent)
{
    return std::make_shared<FileQualityWindowPort>(parent);
}

// The port class is local to this source file, so the cast has to happen here. The result is also
// null when the port's window has already gone with its parent, and the caller does not own it.
QWidget* fileQualityWindowWidget(Controller::FileQualityView& view)
{
    auto* port = dynamic_cast<FileQualityWindowPort*>(&view);
    return port ? port->widget() : nullptr;
}

}  // namespace Corvelane::Ui
