// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time scheduling for the calling thread, where the system allows it.

#include <cstdint>
#include <functional>
#include <vector>

namespace Corvelane::Platform {

// Moves the calling thread to SCHED_FIFO at `priority`, capped by the process's
// RLIMIT_RTPRIO when one is set. Returns false, changing nothing, when the system refuses
// (no privilege, no real-time budget): callers carry on at normal priority, and the thread is
// kept in the list below until it ends, so that the system tuning can ask for it elsewhere.
bool raiseToRealtime(int priority);

// A live thread that asked for real time and was refused: its kernel id and the priority.
struct RefusedRealtimeThread {
    std::uint64_t tid = 0;
    int priority = 0;
};
// Those still running. Any thread.
std::vector<RefusedRealtimeThread> threadsRefusedRealtime();
// Told on the refused thread itself, at each refusal from now on; empty stops it. The
// listener must not block the thread long. Any thread.
void setRealtimeRefusalListener(std::function<void(const RefusedRealtimeThread&)> listener);

}  // namespace Corvelane::Platform
