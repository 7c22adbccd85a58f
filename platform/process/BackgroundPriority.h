// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Background work that gives way to the window: its thread runs at a lowered priority (nice
// `kBackgroundNice`), so a busy core serves the threads a user waits on first, while the work
// still gets its share of a machine kept busy by others and never holds a lock unserved for
// long (the scheduler's idle policy would give it almost nothing there).

#include <chrono>
#include <functional>

namespace Corvelane::Platform {

inline constexpr int kBackgroundNice = 10;

// Runs `task` on a thread of its own at nice `kBackgroundNice` and waits for it; the threads it
// starts inherit that priority. A thread of its own because an unprivileged thread can never
// raise its priority again, and a pool worker would keep it for every later task. Where the
// system refuses, the task runs at the caller's priority. What the task throws reaches the
// caller. Any thread.
void runAtBackgroundPriority(const std::function<void()>& task);

// Puts the calling thread at the scheduler's idle policy: it runs only on a core no other thread
// wants, and a core it runs on counts as free for any thread that wakes, so that the window's
// threads and the processes it talks to (the X server) never wait behind it. For work that
// holds nothing another thread waits on: on a machine kept busy by others it gets almost
// nothing. An unprivileged thread never leaves that policy again: a thread of its own. False
// where the system refuses (the thread stays as it was). Any thread.
bool enterIdlePriority();

// Runs `task` on a thread of its own at the idle policy and waits for it. A thread it started
// would keep that policy for good: for a task that starts none. Where the system refuses, the
// task runs at the caller's priority. What the task throws reaches the caller. Any thread.
void runAtIdlePriority(const std::function<void()>& task);

// Whether the calling thread runs lowered below the process's main thread: at a higher nice
// value (runAtBackgroundPriority, and the threads such a thread started) or at the idle policy.
// Any thread.
bool threadRunsLowered();

// The window's asks, which long background work gives way to: the main thread notes each task
// it hands to the library and each answer it gets back. A lowered priority does not keep such
// work off a core the window could have used. Any thread.
void noteWindowAsked();
std::chrono::steady_clock::time_point windowAskedAt();

// How long background work waits after the window's last ask, at most at a time, and runs
// before it waits again, unless set otherwise (WindowGiveWay::setTimes).
inline constexpr std::chrono::milliseconds kWindowQuiet{50};
inline constexpr std::chrono::milliseconds kWindowLongestWait{150};
inline constexpr std::chrono::milliseconds kWindowRunsBetween{50};

// A long background job calls step() between two steps of its own: it waits there while the
// window has asked within the last `quiet`, at most `longest` at a time, and once it has waited
// not again before it has run for `between`, so that a window that never stops asking still
// lets it through. One job, one thread.
class WindowGiveWay {
public:
    WindowGiveWay();
    void step();

    // The times every job takes from then on (tests). Any thread.
    static void setTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                         std::chrono::milliseconds between);

private:
    std::chrono::steady_clock::time_point m_mayWaitFrom;
};

}  // namespace Corvelane::Platform
