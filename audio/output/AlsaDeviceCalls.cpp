// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AlsaDeviceCalls.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Corvelane::Audio {

// A detached thread takes calls from the front of a queue and makes each with the mutex released,
// so post() never waits behind one that hangs. The thread holds its own reference to this state,
// which thus outlives its owner. The thread and drain() wait on the same condition, hence
// notify_all.
struct AlsaDeviceCalls::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
    bool ending = false;
    bool givenUp = false;
    // A call is being made now.
    bool busy = false;
};

AlsaDeviceCalls::AlsaDeviceCalls() : m_state(std::make_shared<State>())
{
    std::thread([state = m_state] {
        std::unique_lock lock(state->mutex);
        while (true) {
            state->changed.wait(lock, [&] { return state->ending || !state->calls.empty(); });
            // Calls still queued when ending is set are taken first; the queue is empty here only
            // once ending is set.
            if (state->calls.empty()) break;
            auto call = std::move(state->calls.front());
            state->calls.pop_front();
            const bool make = !state->givenUp;
            // Set before the unlock, or drain() would find the queue empty while the last call
            // still runs.
            state->busy = true;
            lock.unlock();
            if (make) call();
            // Let go here, whether made or not: what it holds may close a device.
            call = nullptr;
            lock.lock();
            state->busy = false;
            state->changed.notify_all();
        }
    }).detach();
}

AlsaDeviceCalls::~AlsaDeviceCalls()
{
    std::lock_guard lock(m_state->mutex);
    m_state->ending = true;
    m_state->changed.notify_all();
}

void AlsaDeviceCalls::post(std::function<void()> call)
{
    std::lock_guard lock(m_state->mutex);
    m_state->calls.push_back(std::move(call));
    m_state->changed.notify_all();
}

void AlsaDeviceCalls::giveUp()
{
    std::lock_guard lock(m_state->mutex);
    // A call already taken off the queue is not affected.
    m_state->givenUp = true;
}

bool AlsaDeviceCalls::givenUp() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->givenUp;
}

bool AlsaDeviceCalls::drain(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_state->mutex);
    // Calls posted during the wait must be over too.
    return m_state->changed.wait_for(lock, bound, [&] { return m_state->calls.empty() && !m_state->busy; });
}

}  // namespace Corvelane::Audio
