// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editors' rating: five stars, a click on a star sets the level up to it (a click on the
// only lit star clears it). Levels are 0 to 5; the stored rating is the level × 20. Main thread.

#include <QWidget>

#include <functional>

namespace Corvelane::Ui {

class DotsLevelIndicator;

class RatingLevelControl final : public QWidget {
public:
    explicit RatingLevelControl(QWidget* parent = nullptr);
    int level() const { return m_level; }
    // Shown without telling anyone.
    void setLevel(int level);
    // The level the user chose.
    std::function<void(int level)> levelChosen;
    QSize sizeHint() const override { return {90, 18}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DotsLevelIndicator* m_stars;
    int m_level = 0;
};

}  // namespace Corvelane::Ui
