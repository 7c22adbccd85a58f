// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HoverShownButton.h"

#include "ui/controls/HelpButton.h"

#include <QEvent>

namespace Corvelane::Ui {

// If the button went first, its QPointer is null, the cast yields null and there is no callback to
// clear.
HoverShownButton::~HoverShownButton()
{
    // The button may outlive its holder's members while the holder's children go.
    if (auto* help = dynamic_cast<HelpButton*>(m_button.data())) help->popupClosed = nullptr;
}

void HoverShownButton::setButton(QWidget* button, bool inside, std::function<bool()> pointerInside)
{
    // The old button's callback captures this holder, so it is cleared before the button is let
    // go. Setting the same button again skips this, since its callback is replaced below.
    if (auto* old = dynamic_cast<HelpButton*>(m_button.data()); old && old != button) old->popupClosed = nullptr;
    m_button = button;
    m_inside = inside;
    m_pointerInside = std::move(pointerInside);
    if (auto* help = dynamic_cast<HelpButton*>(button))
        help->popupClosed = [this] {
            // Moves made while the popup was open may not be in m_inside, so the pointer is asked
            // for again; without a pointerInside the last value told stands.
            if (m_pointerInside) m_inside = m_pointerInside();
            m_apply();
        };
    m_apply();
}

void HoverShownButton::setInside(bool on)
{
    m_inside = on;
    m_apply();
}

bool HoverShownButton::shown() const
{
    // With the pointer outside and the help popup open, this still gives true, so m_apply keeps
    // the button visible.
    const auto* help = dynamic_cast<const HelpButton*>(m_button.data());
    return m_inside || (help && help->popup());
}

void HoverShownButton::m_apply()
{
    if (m_button) m_button->setVisible(shown());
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
