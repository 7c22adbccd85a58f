// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings pages' thin slider: a 1.2-point line across the middle in controlDisabled (no filled
// part) and a 7-point disc in controlHighlighted whose right edge follows the value, never left of
// the bar's start. The toolkit's slider keeps the pointer and keyboard handling. Main thread.

#include "artwork/draw/Geometry.h"
#include "ui/kit/View.h"

#include <QSlider>

namespace Corvelane::Ui {

// The knob over the y-up `bar` for `value` in [minimum, maximum]: at the bar's start when the
// range is empty or the value would put it further left; its y 4 below the bar's middle.
Artwork::Rect settingsSliderKnob(const Artwork::Rect& bar, double value, double minimum, double maximum);

class SettingsSlider final : public QSlider, public ThemeFollower {
public:
    explicit SettingsSlider(QWidget* parent = nullptr);
    void reloadTheme() override { update(); }
    QSize sizeHint() const override { return {120, 15}; }
    // The bar is the slider's bounds (y-up).
    Artwork::Rect barRect() const;
    Artwork::Rect knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Corvelane::Ui
