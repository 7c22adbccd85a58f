// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Background work that yields the processor to everything else: the scheduler gives an idle
// thread only the time no other thread of the machine wants.

#include <functional>

namespace Corvelane::Platform {

// Runs `task` on a thread of its own at the scheduler's idle policy (SCHED_IDLE) and waits
// for it; the threads it starts inherit the policy. A thread of its own because an
// unprivileged thread can never leave that policy again, and a pool worker would keep it for
// every later task. Where the system refuses the policy the task runs at normal priority. What
// the task throws reaches the caller. Any thread.
void runAtIdlePriority(const std::function<void()>& task);

}  // namespace Corvelane::Platform
