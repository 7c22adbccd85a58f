// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product tour's callout: a rounded panel with a line under its title and a small arrow on
// one edge pointing at the control the step explains; and the product's pictogram. Both draw
// in the y-up space of View, always in the dark colours of the onboarding. Main thread.

#include "ui/kit/View.h"

#include <QPainterPath>

namespace Corvelane::Ui {

class TourPopoverView final : public View {
public:
    explicit TourPopoverView(QWidget* parent = nullptr) : View(parent) {}

    // 0 left, 1 top, 2 right, 3 bottom; anything else draws the panel alone.
    int arrowEdge() const { return m_edge; }
    void setArrowEdge(int edge);
    // The apex's shift from its edge's middle towards smaller coordinates of the y-up space.
    double arrowOffset() const { return m_offset; }
    void setArrowOffset(double offset);

    struct Shape {
        QRectF panel;        // y-up
        QPointF baseStart, apex, baseEnd;
        QLineF separator;
        bool hasArrow = false;
    };
    // The panel, arrow and separator for a view of `width` × `height`.
    static Shape shape(double width, double height, int edge, double offset);

protected:
    void drawView(QPainter& painter) override;

private:
    int m_edge = 0;
    double m_offset = 0;
};

class LogoView final : public View {
public:
    explicit LogoView(QWidget* parent = nullptr) : View(parent) {}

protected:
    void drawView(QPainter& painter) override;
};

}  // namespace Corvelane::Ui
