// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A wake-up one thread gives another without a lock: an eventfd counter. Posting is one
// write(2), safe on a real-time thread; the waiter sleeps in read(2).

namespace Corvelane::Platform {

class WakeEvent {
public:
    // Throws std::system_error when the system has no descriptor to give.
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Wakes the waiter, or the next wait when none waits now. Any thread; never blocks.
    void post();
    // Sleeps until at least one post, and consumes every post so far. One thread.
    void wait();

private:
    int m_fd = -1;
};

}  // namespace Corvelane::Platform
