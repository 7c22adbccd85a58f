// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A function run once, or again and again, on the main queue after a delay, until the
// handle is cancelled, replaced or destroyed. Serves time-outs, heartbeats and keep-alives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Corvelane::Util {

class DelayedCall {
public:
    DelayedCall() = default;
    // Same as schedule() on an empty handle.
    DelayedCall(std::uint64_t delayMs, bool repeat, const std::function<void()>& function);
    // Cancels the call it holds.
    ~DelayedCall();
    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;
    DelayedCall(DelayedCall&& other) noexcept;
    // Cancels the call this handle held and takes over the other's.
    DelayedCall& operator=(DelayedCall&& other) noexcept;

    // Runs `function` on the main thread `delayMs` milliseconds from now (never inside this
    // call, also for 0); with `repeat`, again `delayMs` after each run ends, so runs never
    // overlap. A call this handle held before is cancelled. Any thread, also while another
    // thread cancels or schedules on the same handle.
    void schedule(std::uint64_t delayMs, bool repeat, const std::function<void()>& function);
    // Keeps the call from running again; a run in progress finishes. Safe from inside the
    // function itself: what the function holds stays alive until it returns. Any thread.
    void cancel();
    // True between schedule() and cancel().
    bool isScheduled() const { return m_state.load() != nullptr; }

    struct State;

private:
    // Atomic so that schedule() and cancel() racing on one handle from two threads each see
    // a whole call: the loser's call is cancelled, never leaked or run twice.
    std::atomic<std::shared_ptr<State>> m_state;
};

}  // namespace Corvelane::Util
