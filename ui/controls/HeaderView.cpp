#include "ui/controls/HeaderView.h"

#include <QCursor>
#include <QEvent>

namespace Corvelane::Ui {

HeaderView::HeaderView(QWidget* parent) : ViewWithBackground(parent)
{
    setMouseTracking(true);
}

void HeaderView::setHelpButton(QWidget* button)
{
    m_helpButton = button;
    m_inside = false;
    if (m_helpButton) m_helpButton->setVisible(false);
    retestPointer();
}

bool HeaderView::event(QEvent* e)
{
    const bool handled = ViewWithBackground::event(e);
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        retestPointer();
        break;
    default:
        break;
    }
    return handled;
}

void HeaderView::mouseMoveEvent(QMouseEvent* e)
{
    retestPointer();
    ViewWithBackground::mouseMoveEvent(e);
}

void HeaderView::retestPointer()
{
    setInside(isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
}

void HeaderView::setInside(bool on)
{
    if (on == m_inside) return;
    m_inside = on;
    if (m_helpButton) m_helpButton->setVisible(on);
}

}  // namespace Corvelane::Ui
