// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/RoomToggle.h"

#include <QWidget>

#include <cmath>

namespace Corvelane::Ui {

// Turns a priority number into a change on one widget: its visibility, a fixed height or a fixed
// width. The constructor and both setters end in apply(), so the widget follows the stored numbers
// at once. Without a target the numbers are only kept.
RoomToggle::RoomToggle(QWidget* target, int priority, Effect effect, double room)
    : m_target(target), m_priority(priority), m_effect(effect), m_room(room)
{
    apply();
}

void RoomToggle::setPriority(int priority)
{
    m_priority = priority;
    apply();
}

void RoomToggle::setRoom(double room)
{
    m_room = room;
    apply();
}

void RoomToggle::apply()
{
    if (!m_target) return;
    // A room of 24.5 gives 25 at priority 999 and 0 at priority 1.
    const int room = givesRoom() ? int(std::lround(m_room)) : 0;
    switch (m_effect) {
    case Effect::visibility:
        m_target->setVisible(givesRoom());
        break;
    case Effect::height:
        m_target->setFixedHeight(room);
        break;
    case Effect::width:
        m_target->setFixedWidth(room);
        break;
    }
}

}  // namespace Corvelane::Ui
