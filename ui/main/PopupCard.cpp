// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/PopupCard.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>

namespace Corvelane::Ui {

PopupCard::PopupCard(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    // Every pixel is ours: the toolkit need not fill the ground first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
}

void PopupCard::paintEvent(QPaintEvent*)
{
    // The colours are read at each paint, so a change of appearance while the card shows
    // repaints it in the new one.
    QColor ground = qColor(Theme::Colour::mainViewBackground);
    ground.setAlpha(255);
    QPainter painter(this);
    painter.fillRect(rect(), ground);
    painter.setPen(QPen(qColor(Theme::Colour::separatorLine), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace Corvelane::Ui
