// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport's position slider: its value is the play position in frames, its maximum the
// track's length. It draws either a thin bar with the played part and the ranges the player's
// two track buffers have loaded, or the track's waveform with the played part in the played
// colour; the knob shows only while the pointer is over the slider. The waveform's columns, one
// per device pixel, are prepared when the load status, the waveform or the display changes, and
// again when the width or the backing scale a paint meets differs. Main thread.

#include "ui/controls/SliderGeometry.h"
#include "ui/controls/Slider.h"

#include <QLineF>

#include <memory>
#include <utility>
#include <vector>

namespace Corvelane::Ui {

using WaveformPairs = std::vector<std::pair<double, double>>;

class PositionSlider final : public Slider {
public:
    explicit PositionSlider(QWidget* parent = nullptr);

    // The song length is not used; kept so that callers hand on what they have.
    void displayLoadStatus(const PositionLoadStatus& status, std::uint64_t songLength = 1);
    const PositionLoadStatus& loadStatus() const { return m_status; }
    // Read only, shared with its producer; null for none.
    void setWaveform(std::shared_ptr<const WaveformPairs> waveform);
    std::shared_ptr<const WaveformPairs> waveform() const { return m_waveform; }
    void setDisplayWaveform(bool on);
    bool displayWaveform() const { return m_displayWaveform; }
    void setDisplayKnob(bool on);
    bool displayKnob() const { return m_displayKnob; }
    // Hands the load status (with a song length of 1) and the waveform on to `other`, which then
    // shares this one's waveform.
    void copyLoadStatusTo(PositionSlider& other) const;

    // The prepared columns: two y coordinates each, y-up.
    const std::vector<double>& preparedColumns() const { return m_columns; }
    double preparedScale() const { return m_columnsScale; }

    Artwork::Rect barRect() const override;
    Artwork::Rect knobRect() const override;

protected:
    void drawBar(QPainter& painter, const Artwork::Rect& bar) override;
    void drawKnob(QPainter& painter, const Artwork::Rect& knob) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool showsWaveform() const { return m_waveform && m_displayWaveform; }
    void updateWaveformDisplay(double scale);
    // False, changing nothing, for an empty range or a scale not above 0.
    bool prepareColumns(double scale);
    void drawWaveform(QPainter& painter, const Artwork::Rect& bar, double scale);

    PositionLoadStatus m_status;
    std::shared_ptr<const WaveformPairs> m_waveform;
    std::vector<double> m_columns;
    // The columns as lines, made with them: a paint only picks the colours' split.
    std::vector<QLineF> m_lines;
    double m_columnsScale = 0;
    double m_columnsWidth = 0;
    bool m_displayWaveform = false;
    bool m_displayKnob = false;
};

}  // namespace Corvelane::Ui
