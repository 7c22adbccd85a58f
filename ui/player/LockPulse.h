// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport lock's pulse while the player is paused: its opacity goes from 1 to 0.5 and
// back, 1.5 seconds each way with ease-in-ease-out timing, and a cycle begun when playback
// resumes ends at full opacity. The timeline runs on main-queue timers and knows nothing of
// the widget; it stops while the window is hidden. Main thread.

#include "foundation/dispatch/DelayedCall.h"
#include "platform/dispatch/Dispatch.h"

#include <functional>

namespace Corvelane::Ui {

class LockPulse {
public:
    // `changed` gets every new opacity.
    explicit LockPulse(std::function<void(double opacity)> changed);
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    // Hidden, no timer runs; shown again, a running pulse starts a new cycle.
    void setVisible(bool visible);
    bool visible() const { return m_visible; }
    bool animating() const { return m_animating; }
    double opacity() const { return m_opacity; }

    static constexpr double kLowest = 0.5;
    static constexpr std::chrono::milliseconds kHalfCycle{1500};
    // The frame step of the timer: smooth at the bar's size, and few wake-ups.
    static constexpr std::chrono::milliseconds kFrame{40};

private:
    void m_startTimer();
    void m_tick();
    void m_set(double opacity);

    std::function<void(double)> m_changed;
    bool m_paused = false;
    bool m_visible = true;
    bool m_animating = false;
    double m_opacity = 1.0;
    Dispatch::TimePoint m_cycleStart{};
    Util::DelayedCall m_timer;
};

}  // namespace Corvelane::Ui
