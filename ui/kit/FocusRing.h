// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mark of the control that has the keyboard, for the controls that draw themselves: a ring
// in the highlight colour of the current theme, so it shows on the dark and the light one.
// Drawn last, over the control, in the painter's current coordinates. Main thread.

#include <QRectF>

class QPainter;
class QWidget;

namespace Corvelane::Ui {

void drawFocusRing(QPainter& painter, const QRectF& frame, double radius);
// The ring around a whole widget, in its own y-down coordinates, when it has the keyboard.
void drawFocusRingIfFocused(QPainter& painter, const QWidget& widget);
// The same while a widget inside it has the keyboard: the drawn frame of a field that draws none.
void drawFocusRingIfFocusWithin(QPainter& painter, const QWidget& widget);

}  // namespace Corvelane::Ui
