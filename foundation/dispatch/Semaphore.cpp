// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/Semaphore.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace xplatform {

struct Semaphore::Impl {
    std::mutex mutex;
    std::condition_variable condition;
    std::int32_t count = 0;
};

Semaphore::Semaphore() : m_impl(std::make_unique<Impl>()) {}

Semaphore::~Semaphore() = default;

void Semaphore::signal()
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->count < std::numeric_limits<std::int32_t>::max()) ++m_impl->count;
    m_impl->condition.notify_one();
}

bool Semaphore::wait(std::int32_t timeoutMs)
{
    std::unique_lock lock(m_impl->mutex);
    if (timeoutMs == 0) {
        // A poll: no wait on the condition, which would cost a system call per check in
        // loops that poll for a stop signal once per item.
        if (m_impl->count <= 0) return false;
    } else if (timeoutMs < 0) {
        m_impl->condition.wait(lock, [this] { return m_impl->count > 0; });
    } else {
        // Fixed at entry: spurious wake-ups never stretch the total wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!m_impl->condition.wait_until(lock, deadline, [this] { return m_impl->count > 0; })) return false;
    }
    --m_impl->count;
    return true;
}

void Semaphore::open()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->count = std::numeric_limits<std::int32_t>::max();
    m_impl->condition.notify_all();
}

void Semaphore::reset()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->count = 0;
}

}  // namespace xplatform
