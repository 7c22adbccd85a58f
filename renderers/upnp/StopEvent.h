// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-way signal between threads: set once from any thread, waited on with a deadline by
// another. A new one is made for every playback start and every switch, so a late waiter of
// an older run can never swallow or receive a newer run's signal.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Corvelane::Renderers {

class StopEvent {
public:
    void set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }
    // True once set; false when the time ran out first.
    bool waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_set; });
    }
    // Wakes a waiter early without setting (a pause ended): it re-checks its own condition.
    void nudge() { m_changed.notify_all(); }
    template <typename Predicate>
    bool waitFor(std::chrono::milliseconds timeout, Predicate wakeAlso)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_set || wakeAlso(); }) && m_set;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

}  // namespace Corvelane::Renderers
