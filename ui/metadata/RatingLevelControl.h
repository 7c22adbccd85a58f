// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editors' rating: five stars, a click on a star sets the level up to it (a click on the
// only lit star clears it). Levels are 0 to 5; the stored rating is the level × 20. Tab reaches
// it, and the arrows (Home and End too) step the level one star at a time. A screen reader reads
// it as a slider of 0 to 5 whose value says the stars in words (each step told in them), and sets
// it through its value.
// Main thread.

#include "ui/controls/SmallViews.h"
#include "ui/kit/AccessibleViews.h"

#include <functional>

namespace Corvelane::Ui {

class RatingLevelControl final : public DotsLevelIndicator, public AccessibleValue {
public:
    explicit RatingLevelControl(QWidget* parent = nullptr);
    ~RatingLevelControl() override;
    int level() const { return m_level; }
    // Shown without telling anyone.
    void setLevel(int level);
    // The level the user chose.
    std::function<void(int level)> levelChosen;
    QSize sizeHint() const override { return {90, 18}; }

    double accessibleValue() const override { return m_level; }
    double accessibleMinimum() const override { return 0; }
    double accessibleMaximum() const override { return 5; }
    double accessibleStep() const override { return 1; }
    void setAccessibleValue(double value) override;
    QString accessibleValueText() const override { return starsReaderText(m_level); }

protected:
    void drawView(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void m_choose(int level);

    int m_level = 0;
};

}  // namespace Corvelane::Ui
