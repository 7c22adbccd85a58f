// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Arcs and turns in a view's y-up space, where angles run counter-clockwise from the x axis as
// the layouts give them. Qt's own arc angles run counter-clockwise on screen, that is clockwise
// in a y-up space, so every drawn arc goes through here rather than through arcTo directly.

#include <QPainterPath>
#include <QPointF>

namespace Corvelane::Ui {

// The signed sweep in degrees (positive counter-clockwise in y-up terms) from `startDegrees` to
// `endDegrees` going the given way: never more than one turn, 0 when both angles are the same.
double arcSweep(double startDegrees, double endDegrees, bool clockwise);

// Appends the arc (a line to its start first when the path is not empty), in y-up points.
void addArcUp(QPainterPath& path, QPointF centre, double radius, double startDegrees, double endDegrees,
              bool clockwise);

}  // namespace Corvelane::Ui
