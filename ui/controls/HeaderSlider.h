#pragma once
// The header's zoom slider: the artwork's track band and a small pill knob whose right edge
// follows the value, never leaving the bar's left end. The value is the slider's fraction of its
// range; the toolkit's slider keeps the pointer and keyboard handling. Main thread.

#include "artwork/draw/Geometry.h"
#include "ui/kit/View.h"

#include <QSlider>

namespace Corvelane::Ui {

// The 10 × 10 knob over the bar `bar` (y-up) for `value` in [minimum, maximum]; at the bar's left
// end when the range is empty.
Artwork::Rect headerSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum);

class HeaderSlider final : public QSlider, public ThemeFollower {
public:
    explicit HeaderSlider(QWidget* parent = nullptr);
    void reloadTheme() override { update(); }
    QSize sizeHint() const override { return {120, 25}; }
    Artwork::Rect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
