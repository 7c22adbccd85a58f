// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short look before a thread goes to sleep for something another thread is about to
// hand it. Waking a sleeping thread costs a system call on the waker's side and, on the
// sleeper's, a wake-up that takes 15 to 20 microseconds on a busy machine, as long as a
// whole small request: an answer or a task that arrives within a few tens of microseconds is
// taken while still looking, with neither. The look is bounded (kBriefWait), so a thread with
// nothing coming only sleeps a little later.

#include <chrono>

namespace Corvelane::Dispatch {

inline constexpr std::chrono::microseconds kBriefWait{50};

// Checks `ready` until it holds (true) or `budget` has passed (false). Any thread; `ready`
// must be cheap and must not block (an atomic load, a future's status).
template <class Ready>
bool waitBriefly(Ready&& ready, std::chrono::nanoseconds budget = kBriefWait)
{
    if (ready()) return true;
    const auto until = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
            if (ready()) return true;
        }
        // The processor is kept for the whole look: a yield here hands it to whatever else may
        // run on it, a lowered-priority scan too, for the rest of that thread's turn (a
        // scheduler tick, four milliseconds), so each answer the window waited for cost it that.
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

}  // namespace Corvelane::Dispatch
