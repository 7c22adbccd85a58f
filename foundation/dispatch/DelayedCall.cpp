// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/DelayedCall.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Corvelane::Util {

// Shared by the handle and the pending timer: whichever lets go last frees it, and a
// running function keeps it alive through the timer's reference, so a cancel from inside
// the function never frees what is running.
struct DelayedCall::State {
    std::mutex mutex;
    std::function<void()> function;
    bool cancelled = false;
    bool fired = false;
    std::uint64_t intervalMs = 0;
};

namespace {

// Far enough for any timer, small enough that the clock arithmetic never overflows.
constexpr std::uint64_t kLongestDelayMs = 100ull * 365 * 24 * 3600 * 1000;

void enqueue(const std::shared_ptr<DelayedCall::State>& state, std::uint64_t delayMs, bool repeat);

void fireOnce(const std::shared_ptr<DelayedCall::State>& state)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
        state->fired = true;
    }
    if (state->function) state->function();
}

void fireRepeating(const std::shared_ptr<DelayedCall::State>& state)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
    }
    if (state->function) state->function();
    {
        // Cancelled during the run: no later run, and nothing left to wait for.
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
    }
    enqueue(state, state->intervalMs, true);
}

void enqueue(const std::shared_ptr<DelayedCall::State>& state, std::uint64_t delayMs, bool repeat)
{
    const auto delay = std::chrono::milliseconds(std::min(delayMs, kLongestDelayMs));
    Dispatch::runOnMainAfter(delay, [state, repeat] {
        if (repeat)
            fireRepeating(state);
        else
            fireOnce(state);
    });
}

}  // namespace

DelayedCall::DelayedCall(std::uint64_t delayMs, bool repeat, const std::function<void()>& function)
{
    schedule(delayMs, repeat, function);
}

DelayedCall::~DelayedCall()
{
    cancel();
}

DelayedCall::DelayedCall(DelayedCall&& other) noexcept : m_state(other.m_state.exchange(nullptr)) {}

DelayedCall& DelayedCall::operator=(DelayedCall&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state.store(other.m_state.exchange(nullptr));
    }
    return *this;
}

namespace {

void markCancelled(const std::shared_ptr<DelayedCall::State>& state)
{
    if (!state) return;
    std::lock_guard lock(state->mutex);
    state->cancelled = true;
}

}  // namespace

void DelayedCall::schedule(std::uint64_t delayMs, bool repeat, const std::function<void()>& function)
{
    auto state = std::make_shared<State>();
    state->function = function;
    if (repeat) state->intervalMs = delayMs;
    // The new call is installed and the old one taken in one step; the old one is cancelled
    // whoever else touches the handle meanwhile.
    markCancelled(m_state.exchange(state));
    enqueue(state, delayMs, repeat);
}

void DelayedCall::cancel()
{
    // Detached before marking: a cancel from inside the function may come back here through
    // the owner's destructor.
    markCancelled(m_state.exchange(nullptr));
}

}  // namespace Corvelane::Util
