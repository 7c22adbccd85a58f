// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two small views: the round progress ring (a thick arc from the top, clockwise, one turn for
// the whole) and the round swatch that stands for the dark or the light theme in the appearance
// choice. Main thread.

#include "ui/kit/Button.h"
#include "ui/kit/View.h"

#include <QColor>
#include <QPainterPath>

namespace Corvelane::Ui {

// The ring's radius in a view `width` wide: 60, or width − 10 when that is less.
double progressRingRadius(double width);
// The ring's centre line in y-up `bounds` for `progress` (0 to 1 is one turn): empty at 0.
QPainterPath progressRingPath(const QRectF& bounds, double progress);

class ProgressView final : public View {
public:
    explicit ProgressView(QWidget* parent = nullptr);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);
    float progress() const { return m_progress; }
    void setProgress(float progress);
    // An opaque ring paints every pixel of its bounds; a transparent one lets its parent show.
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);

protected:
    void drawView(QPainter& painter) override;

private:
    QColor m_background;
    float m_progress = 0;
    bool m_transparent = false;
};

// The swatch: a 1-point ring in text colour while pressed, controlHighlighted while on,
// control otherwise, round a disc of the theme's background.
class ThemeSelectImage final : public Button {
public:
    explicit ThemeSelectImage(QWidget* parent = nullptr);
    bool dark() const { return m_dark; }
    // Repaints only when the value changes.
    void setDark(bool on);
    QSizeF intrinsicSize() const override { return {40, 40}; }
    // The ring's colour for the current state.
    QColor ringColour() const;

protected:
    void drawButton(QPainter& painter) override;

private:
    bool m_dark = false;
};

}  // namespace Corvelane::Ui
