// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HeaderView.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

namespace Corvelane::Ui {

// Tests the pointer against the panel on mouse moves and on events that may shift the panel, and
// passes each result to HoverShownButton, which keeps the button and the state.
HeaderView::HeaderView(QWidget* parent) : ViewWithBackground(parent)
{
    setMouseTracking(true);
}

void HeaderView::setHelpButton(QWidget* button)
{
    m_help.setButton(button, pointerOver(), [this] { return pointerOver(); });
}

bool HeaderView::event(QEvent* e)
{
    const bool handled = ViewWithBackground::event(e);
    // Tested after the base class has handled the event.
    if (HoverShownButton::mayMoveRegion(*e)) m_help.setInside(pointerOver());
    return handled;
}

void HeaderView::mouseMoveEvent(QMouseEvent* e)
{
    m_help.setInside(pointerOver());
    ViewWithBackground::mouseMoveEvent(e);
}

bool HeaderView::pointerOver() const
{
    // Asks for the global pointer position, since an event need not carry one.
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

}  // namespace Corvelane::Ui
