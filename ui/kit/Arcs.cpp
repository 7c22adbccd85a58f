// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/Arcs.h"

#include <cmath>
#include <numbers>

namespace Corvelane::Ui {

// Works out the signed sweep between two angles and appends that arc to a painter path, negating
// the angles on the way into Qt.
double arcSweep(double startDegrees, double endDegrees, bool clockwise)
{
    double d = endDegrees - startDegrees;
    if (d == 0) return 0;
    if (clockwise) {
        // Whole turns are capped before the loop. Otherwise the loop brings the difference to the
        // asked sign: clockwise from 10 to 350, 340 becomes -20.
        if (d <= -360) return -360;
        while (d > 0) d -= 360;
    } else {
        if (d >= 360) return 360;
        while (d < 0) d += 360;
    }
    return d;
}

void addArcUp(QPainterPath& path, QPointF centre, double radius, double startDegrees, double endDegrees,
              bool clockwise)
{
    const double sweep = arcSweep(startDegrees, endDegrees, clockwise);
    const double a = startDegrees * std::numbers::pi / 180;
    const QPointF start(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    if (path.elementCount() == 0)
        path.moveTo(start);
    else
        path.lineTo(start);
    if (sweep == 0) return;
    // Qt measures y downwards: the same point of a y-up space is at the negated angle.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Start 90 with sweep 90 is passed as -90 and -90, which begins at centre.y + radius, where
    // the path already stands.
    path.arcTo(box, -startDegrees, -sweep);
}

}  // namespace Corvelane::Ui
