#include "ui/controls/BackgroundView.h"

#include "ui/kit/ThemeAdapters.h"

#include <QMouseEvent>
#include <QPainter>

namespace Corvelane::Ui {

BackgroundView::BackgroundView(Theme::Colour fill, QWidget* parent) : View(parent), m_fill(fill) {}

void BackgroundView::drawView(QPainter& painter)
{
    painter.fillRect(QRectF(0, 0, width(), height()), qColor(m_fill));
}

void BackgroundView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget* top = window();
    if (event->button() != Qt::LeftButton || !top) return View::mouseDoubleClickEvent(event);
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    event->accept();
}

}  // namespace Corvelane::Ui
