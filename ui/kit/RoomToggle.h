// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A piece of a view switched on and off the way the layouts' priorities do it: 999 (or 995, 990)
// gives the piece its room, 1 takes it away. The toggle keeps the number, so a test reads what
// the owner asked for, and applies it to its widget: shown or hidden, or a fixed height or width
// of `room` points or none. Main thread.

class QWidget;

namespace Corvelane::Ui {

class RoomToggle {
public:
    enum class Effect { visibility, height, width };
    static constexpr int kGivesRoom = 999;
    static constexpr int kCollapsed = 1;

    explicit RoomToggle(QWidget* target = nullptr, int priority = kGivesRoom, Effect effect = Effect::visibility,
                        double room = 0);

    int priority() const { return m_priority; }
    // Any priority above 1 gives the room.
    void setPriority(int priority);
    bool givesRoom() const { return m_priority > kCollapsed; }
    QWidget* target() const { return m_target; }
    void setRoom(double room);

private:
    void apply();

    QWidget* m_target;
    int m_priority;
    Effect m_effect;
    double m_room;
};

}  // namespace Corvelane::Ui
