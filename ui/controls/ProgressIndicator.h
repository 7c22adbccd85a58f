// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The flat progress bar of the settings pages (processor load, memory use): a 5-point bar across
// the middle, done in controlHighlighted up to the value and the rest in controlDisabled; all of
// it controlDisabled at or below the minimum. The done part is (v − lo) ÷ (hi − lo) of the width
// (levelBarFilledWidth). Main thread.

#include "ui/kit/View.h"

namespace Corvelane::Ui {

class ProgressIndicator final : public View {
public:
    ProgressIndicator(double minimum, double maximum, QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    // y-down like the toolkit: the bar is symmetric, nothing to transcribe.
    bool isFlipped() const override { return true; }

protected:
    void drawView(QPainter& painter) override;

private:
    double m_min;
    double m_max;
    double m_value = 0;
};

// The bar as the settings pages make it, under the object name "settingsProgressBar".
QWidget* makeSettingsProgressBar(double minimum, double maximum, QWidget* parent = nullptr);
void setSettingsProgressValue(QWidget* bar, double value);

}  // namespace Corvelane::Ui
