// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two plain containers: a view with an optional background and border (all four sides with
// rounded corners, or the bottom edge alone), and a group view that outlines itself and turns its
// labels to the primary text colour while highlighted. Main thread.

#include "ui/kit/View.h"

#include <QColor>
#include <QPainterPath>

#include <optional>

namespace Corvelane::Ui {

// The border as BorderView strokes it in `bounds` (y-up): the bottom edge alone, or the bounds
// inset by half the width with the corner radius; empty when there is nothing to stroke.
QPainterPath borderViewOutline(const QRectF& bounds, double borderWidth, double cornerRadius, bool bottomOnly);

class BorderView : public View {
public:
    explicit BorderView(QWidget* parent = nullptr) : View(parent) {}

    std::optional<QColor> backgroundColor() const { return m_background; }
    // Both repaint; the three values below take effect at the next paint.
    void setBackgroundColor(std::optional<QColor> colour);
    std::optional<QColor> borderColor() const { return m_border; }
    void setBorderColor(std::optional<QColor> colour);
    double borderWidth = 0;
    double cornerRadius = 0;
    bool bottomOnly = false;

protected:
    void drawView(QPainter& painter) override;

private:
    std::optional<QColor> m_background;
    std::optional<QColor> m_border;
};

class HighlightingView : public View {
public:
    explicit HighlightingView(QWidget* parent = nullptr);
    bool isHighlighted() const { return m_highlighted; }
    // Direct child labels take the text colour (highlighted) or the secondary one; other children
    // are left as they are.
    void setIsHighlighted(bool on);
    void reloadTheme() override;

protected:
    void drawView(QPainter& painter) override;

private:
    bool m_highlighted = false;
};

}  // namespace Corvelane::Ui
