// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/View.h"

#include "artwork/draw/PainterCanvas.h"

#include <QFont>
#include <QPainter>
#include <QString>

namespace Corvelane::Ui {

// Gives widgets a y-up painting space: paintEvent applies beginUpSpace before it hands the painter
// to drawView, and drawTextUp undoes the flip around each text.
void beginUpSpace(QPainter& painter, double height, bool flipped)
{
    if (!flipped) Artwork::PainterCanvas::beginUpFlipped(painter, height);
}

void drawTextUp(QPainter& painter, const QFont& font, const QString& text, double x, double baselineY)
{
    painter.save();
    // Back to y-down about the baseline, so the glyphs stand upright.
    painter.translate(x, baselineY);
    // Scaling after the translate mirrors about the baseline, not the view's edge; in a flipped
    // view it would turn the text upside down.
    painter.scale(1, -1);
    painter.setFont(font);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

View::View(QWidget* parent) : QWidget(parent) {}

void View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    beginUpSpace(painter, height(), isFlipped());
    drawView(painter);
}

}  // namespace Corvelane::Ui
