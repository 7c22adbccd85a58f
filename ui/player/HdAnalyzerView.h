// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the file-quality analysis found in the playing file, as the mini player's technical
// page shows it: while a run is in work its progress; then the announced and the detected
// quality, the bit depth, the bandwidth, the channels and the DC-offset issues, a comment when
// there is one, and the measured spectrum over the limits of 16-bit / 48 kHz and 24-bit /
// 96 kHz recordings. Main thread.

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;

namespace Corvelane::Audio {
struct HdAnalyzerDisplay;
}

namespace Corvelane::Ui {

class SpectrumPlotView;

class HdAnalyzerView final : public QWidget {
public:
    explicit HdAnalyzerView(QWidget* parent = nullptr);
    // Nothing analysed yet: an empty plot for a file of `fileSampleRate`, no results.
    void showIdle(std::uint64_t fileSampleRate);
    void showProgress(double fraction);
    // A run ended: its texts and spectrum when it succeeded; the progress goes in any case.
    void showDisplay(bool ok, const Audio::HdAnalyzerDisplay& display);
    void reloadTheme();
    bool hasResult() const;

private:
    QProgressBar* m_progress = nullptr;
    QLabel* m_inProgress = nullptr;
    QWidget* m_results = nullptr;
    QLabel* m_expected = nullptr;
    QLabel* m_detected = nullptr;
    QLabel* m_bitDepth = nullptr;
    QLabel* m_bandwidth = nullptr;
    QLabel* m_channels = nullptr;
    QLabel* m_dcIssues = nullptr;
    QLabel* m_comment = nullptr;
    std::vector<QLabel*> m_captions;
    SpectrumPlotView* m_plot = nullptr;
    bool m_confirmed = false;
};

}  // namespace Corvelane::Ui
