// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum the quality analysis measured for one file, drawn over the areas a 16-bit /
// 48 kHz and a 24-bit / 96 kHz recording can fill: where the curve ends against them shows
// where the file's real content ends. Main thread.

#include "controller/analysis/HdAnalyzer.h"

#include <QWidget>

#include <cstdint>
#include <vector>

namespace Corvelane::Ui {

class SpectrumPlotView final : public QWidget {
public:
    using Points = std::vector<Audio::HdAnalyzerResult::BandwidthState::SpectrumValue>;
    explicit SpectrumPlotView(QWidget* parent = nullptr);

    const Points& spectrum() const { return m_points; }
    // Draws the new points at once.
    void setSpectrum(Points points);
    std::uint64_t fileSampleRate() const { return m_rate; }
    // Picks the axis of the rate's family; shown at the next drawing.
    void setFileSampleRate(std::uint64_t rate) { m_rate = rate; }

    QSize sizeHint() const override { return {420, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Points m_points;
    std::uint64_t m_rate = 48000;
};

}  // namespace Corvelane::Ui
