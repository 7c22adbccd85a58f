// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header's zoom slider: the artwork's track band and a small pill knob whose right edge
// follows the value, never leaving the bar's left end. The value is the slider's fraction of its
// range. The pointer works on the knob as drawn (the toolkit's own handle lies elsewhere); the
// toolkit's slider keeps the keyboard. Main thread.

#include "artwork/draw/Geometry.h"
#include "ui/kit/View.h"

#include <QSlider>

#include <optional>

namespace Corvelane::Ui {

// The 10 × 10 knob over the bar `bar` (y-up) for `value` in [minimum, maximum]; at the bar's left
// end when the range is empty.
Artwork::Rect headerSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum);
// The value whose position on the bar (the knob's right edge, unclamped) is `x`, held in range.
double headerSliderValueAt(const Artwork::Rect& bar, double x, double minimum, double maximum);

class HeaderSlider final : public QSlider, public ThemeFollower {
public:
    explicit HeaderSlider(QWidget* parent = nullptr);
    void reloadTheme() override { update(); }
    QSize sizeHint() const override { return {120, 25}; }
    Artwork::Rect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // While the left button drags: the value's bar position less the pointer's x at the press,
    // so that the knob keeps its place under the pointer.
    std::optional<double> m_grab;
};

}  // namespace Corvelane::Ui
