// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Background work that gives way to the window: its thread runs at a lowered priority (nice
// `kBackgroundNice`), so a busy core serves the threads a user waits on first, while the work
// still gets its share of a machine kept busy by others and never holds a lock unserved for
// long (the scheduler's idle policy would give it almost nothing there).

#include <functional>

namespace Corvelane::Platform {

inline constexpr int kBackgroundNice = 10;

// Runs `task` on a thread of its own at nice `kBackgroundNice` and waits for it; the threads it
// starts inherit that priority. A thread of its own because an unprivileged thread can never
// raise its priority again, and a pool worker would keep it for every later task. Where the
// system refuses, the task runs at the caller's priority. What the task throws reaches the
// caller. Any thread.
void runAtBackgroundPriority(const std::function<void()>& task);

}  // namespace Corvelane::Platform
