#include "ui/controls/HoverShownButton.h"

#include <QEvent>

namespace Corvelane::Ui {

void HoverShownButton::setButton(QWidget* button, bool inside)
{
    m_button = button;
    m_inside = inside;
    if (m_button) m_button->setVisible(inside);
}

void HoverShownButton::setInside(bool on)
{
    if (on == m_inside) return;
    m_inside = on;
    if (m_button) m_button->setVisible(on);
}

bool HoverShownButton::mayMoveRegion(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        return true;
    default:
        return false;
    }
}

}  // namespace Corvelane::Ui
