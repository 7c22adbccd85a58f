// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Views placed around content: a scroll area with a rounded background and border, and the veil
// that dims a grid tile while the pointer is over it. Main thread.

#include "ui/kit/View.h"

#include <QColor>
#include <QPainterPath>
#include <QScrollArea>

#include <optional>

namespace Corvelane::Ui {

// The bounds inset by half the border width, with corners of `radius`: the fill and the border.
QPainterPath borderedScrollPath(const QRectF& bounds, double borderWidth, double radius);

class BorderedScrollView final : public QScrollArea {
public:
    explicit BorderedScrollView(QWidget* parent = nullptr);
    // Plain stores; the next paint uses them.
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;

protected:
    bool event(QEvent* event) override;
};

class ItemOverlayView final : public View {
public:
    explicit ItemOverlayView(QWidget* parent = nullptr);
    bool mouseOver() const { return m_mouseOver; }
    void setMouseOver(bool on);  // repaints
    // Black in the dark theme, white in the light one, at 80 %.
    static QColor veilColour();

protected:
    void drawView(QPainter& painter) override;

private:
    bool m_mouseOver = false;
};

}  // namespace Corvelane::Ui
