// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The timeline of a title too wide for its field: still for 3 seconds with the text 10 points
// further right, a linear glide at 30 points a second (and a third of a second more) until the
// text's end stops 10 points before the right edge, still for 3 seconds more, a jump back, and
// again. The waits are main-queue timers, so a test steps them with the queue's test clock; a
// new text, a field that now fits the text or a hidden window cancels them. Free of the toolkit:
// the field only paints the offset this gives it. Main thread.

#include "platform/dispatch/Dispatch.h"
#include "ui/kit/DelayedPerform.h"

#include <functional>

namespace Corvelane::Ui {

class MarqueeCycle {
public:
    enum class Phase { still, waiting, gliding, pausing };

    // `changed` runs when the offset jumps or a glide starts or ends (the field repaints).
    explicit MarqueeCycle(std::function<void()> changed = {});

    // A new text of `textWidth` points in a field of `fieldWidth`.
    void setText(double textWidth, double fieldWidth);
    // The field's width changed: a text that now fits stops at once; one that no longer fits
    // starts its cycle after the wait; a cycle already running goes on.
    void setFieldWidth(double fieldWidth);
    // A hidden field keeps no timer; shown again, a text too wide starts over.
    void setVisible(bool visible);

    Phase phase() const { return m_phase; }
    // The text is wider than the field: the fade mask is on.
    bool scrolling() const { return m_phase != Phase::still; }
    // The scroll offset in points at `now` (the text is drawn at 2 − offset).
    double offset(Dispatch::TimePoint now) const;
    double offset() const { return offset(Dispatch::MainQueue::instance().now()); }
    // The glide's length in seconds, (text − field) / 30 + 1/3.
    double glideSeconds() const;
    double endOffset() const { return m_textWidth + 10 - m_fieldWidth; }
    bool timerPending() const { return m_timer.pending() || m_glideEnd.pending(); }

private:
    void decide(bool restart);
    void stop();
    void startWaiting();
    void startGlide();
    void endGlide();

    std::function<void()> m_changed;
    DelayedPerform m_timer;
    DelayedPerform m_glideEnd;
    Phase m_phase = Phase::still;
    double m_textWidth = 0;
    double m_fieldWidth = 0;
    bool m_visible = true;
    Dispatch::TimePoint m_glideStart{};
};

}  // namespace Corvelane::Ui
