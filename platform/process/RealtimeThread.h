#pragma once
// Real-time scheduling for the calling thread, where the system allows it.

namespace Corvelane::Platform {

// Moves the calling thread to SCHED_FIFO at `priority`, capped by the process's
// RLIMIT_RTPRIO when one is set. Returns false, changing nothing, when the system refuses
// (no privilege, no real-time budget): callers carry on at normal priority.
bool raiseToRealtime(int priority);

}  // namespace Corvelane::Platform
