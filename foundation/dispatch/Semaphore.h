// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A counting semaphore: one thread waits, with or without a time limit, until others report
// that something happened. Shared between the waiter and the handlers by std::shared_ptr,
// so a handler that fires after the waiter gave up still finds a live object.

#include <cstdint>
#include <memory>

namespace xplatform {

class Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Counts one event (the count stops at the largest 32-bit value) and wakes one waiter.
    // Any thread.
    void signal();
    // Takes one event: waits without limit for a negative time-out, else up to `timeoutMs`
    // milliseconds from now (0 never blocks). False when the time ran out. Any thread.
    bool wait(std::int32_t timeoutMs);
    // Sets the count to its largest value and wakes every waiter, so that every wait passes
    // from now on (a stop signal that each check takes once). Any thread.
    void open();
    // Discards the events counted so far; wakes nobody. Any thread.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace xplatform
