// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/MarqueeCycle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Corvelane::Ui {

namespace {

// Works as a small state machine: decide() compares the two widths and either stops or enters the
// waiting phase, and two timers then carry it through gliding and pausing back to waiting. No
// position is stored: offset() derives it from the phase, the glide's start and the widths. Every
// phase change calls m_changed.
constexpr auto kWait = std::chrono::seconds(3);
constexpr double kStartOffset = -10;

std::chrono::milliseconds millisecondsOf(double seconds)
{
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

}  // namespace

MarqueeCycle::MarqueeCycle(std::function<void()> changed) : m_changed(std::move(changed)) {}

void MarqueeCycle::setText(double textWidth, double fieldWidth)
{
    m_textWidth = textWidth;
    m_fieldWidth = fieldWidth;
    // Drops timers that were set for the old text, and returns to still.
    stop();
    decide(true);
}

void MarqueeCycle::setFieldWidth(double fieldWidth)
{
    if (fieldWidth == m_fieldWidth) return;
    m_fieldWidth = fieldWidth;
    decide(false);
}

void MarqueeCycle::setVisible(bool visible)
{
    if (visible == m_visible) return;
    m_visible = visible;
    stop();
    if (visible) decide(true);
}

void MarqueeCycle::decide(bool restart)
{
    const bool fits = m_fieldWidth >= m_textWidth;
    if (fits) {
        if (m_phase != Phase::still) stop();
        return;
    }
    if (!m_visible || (!restart && m_phase != Phase::still)) return;
    startWaiting();
}

void MarqueeCycle::stop()
{
    m_timer.cancel();
    m_glideEnd.cancel();
    // Already still means nothing moved, so no repaint is asked for.
    if (m_phase == Phase::still) return;
    m_phase = Phase::still;
    if (m_changed) m_changed();
}

void MarqueeCycle::startWaiting()
{
    m_phase = Phase::waiting;
    m_timer.schedule(kWait, [this] { startGlide(); });
    if (m_changed) m_changed();
}

double MarqueeCycle::glideSeconds() const
{
    // A text of 400 in a field of 100 gives 300 / 30 + 1/3, about 10.33 s, while the offset runs
    // from −10 to 310.
    return (m_textWidth - m_fieldWidth) / 30 + 1.0 / 3;
}

void MarqueeCycle::startGlide()
{
    m_phase = Phase::gliding;
    m_glideStart = Dispatch::MainQueue::instance().now();
    const double d = glideSeconds();
    // The jump back comes d + 3 s after the glide's start, counted from there.
    m_glideEnd.schedule(millisecondsOf(d), [this] {
        m_phase = Phase::pausing;
        if (m_changed) m_changed();
    });
    m_timer.schedule(millisecondsOf(d) + kWait, [this] { endGlide(); });
    if (m_changed) m_changed();
}

void MarqueeCycle::endGlide()
{
    // The jump back, then the wait before the next glide.
    startWaiting();
}

double MarqueeCycle::offset(Dispatch::TimePoint now) const
{
    switch (m_phase) {
    case Phase::still: return 0;
    case Phase::waiting: return kStartOffset;
    case Phase::pausing: return endOffset();
    case Phase::gliding: {
        const double elapsed = std::chrono::duration<double>(now - m_glideStart).count();
        const double d = glideSeconds();
        // A paint may come after the glide's length but before its timer has run; the text then
        // stands at the end and does not overshoot.
        if (elapsed >= d) return endOffset();
        return kStartOffset + (endOffset() - kStartOffset) * std::max(0.0, elapsed) / d;
    }
    }
    return 0;
}

}  // namespace Corvelane::Ui
