// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/LockPulse.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Ui {

namespace {

// The cubic of ease-in-ease-out that starts and ends at rest.
double eased(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Slow at both ends: 0.25 gives 0.0625 * 2.5 = 0.156, while 0.5 gives exactly 0.5.
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

LockPulse::LockPulse(std::function<void(double)> changed) : m_changed(std::move(changed)) {}

void LockPulse::setPaused(bool paused)
{
    m_paused = paused;
    // Resuming only clears the flag, and m_tick finishes the cycle. Pausing again before its end
    // carries on with the same cycle, without a jump.
    if (!paused || m_animating)
        return;
    m_animating = true;
    m_cycleStart = Dispatch::MainQueue::instance().now();
    m_startTimer();
}

void LockPulse::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible) {
        // m_animating stays set, so showing the window again knows to restart.
        m_timer.cancel();
        return;
    }
    if (m_animating) {
        m_cycleStart = Dispatch::MainQueue::instance().now();
        m_set(1.0);
        m_startTimer();
    }
}

void LockPulse::m_startTimer()
{
    // A pause while hidden is only marked; setVisible starts its timer later.
    if (!m_visible)
        return;
    m_timer.schedule(static_cast<std::uint64_t>(kFrame.count()), true, [this] { m_tick(); });
}

void LockPulse::m_tick()
{
    const auto now = Dispatch::MainQueue::instance().now();
    const double half = std::chrono::duration<double>(kHalfCycle).count();
    double t = std::chrono::duration<double>(now - m_cycleStart).count();
    if (t >= 2 * half) {
        if (!m_paused) {
            m_timer.cancel();
            m_animating = false;
            m_set(1.0);
            return;
        }
        // A late timer keeps the rhythm: whole cycles that passed are skipped.
        const auto cycles = static_cast<long>(t / (2 * half));
        // With a cycle of 3 s, a tick at t = 7 s skips 2 cycles: the start moves on 6 s and t
        // becomes 1 s.
        m_cycleStart += std::chrono::duration_cast<Dispatch::Clock::duration>(
            std::chrono::duration<double>(cycles * 2 * half));
        t -= cycles * 2 * half;
    }
    // Down, then up: at 0.75 s the opacity is 1 - 0.5 * 0.5 = 0.75, at 1.5 s it is 0.5.
    const double opacity = t < half ? 1.0 - (1.0 - kLowest) * eased(t / half)
                                    : kLowest + (1.0 - kLowest) * eased((t - half) / half);
    m_set(opacity);
}

void LockPulse::m_set(double opacity)
{
    // An unchanged opacity is not reported.
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    if (m_changed)
        m_changed(opacity);
}

}  // namespace Corvelane::Ui
