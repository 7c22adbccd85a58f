// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/RealtimeThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace Corvelane::Platform {

namespace {

struct Refusals {
    std::mutex mutex;
    std::vector<RefusedRealtimeThread> live;
    std::function<void(const RefusedRealtimeThread&)> listener;
};

Refusals& refusals()
{
    static Refusals* instance = new Refusals;  // outlives threads that end during exit
    return *instance;
}

// Takes the thread off the list when it ends: a kernel id is reused once its thread is gone.
struct RefusalEntry {
    std::uint64_t tid = 0;
    ~RefusalEntry()
    {
        if (tid == 0)
            return;
        auto& state = refusals();
        std::lock_guard lock(state.mutex);
        std::erase_if(state.live, [this](const RefusedRealtimeThread& t) { return t.tid == tid; });
    }
};
thread_local RefusalEntry t_refusal;

void noteRefusal(int priority)
{
    const RefusedRealtimeThread thread{static_cast<std::uint64_t>(gettid()), priority};
    std::function<void(const RefusedRealtimeThread&)> listener;
    {
        auto& state = refusals();
        std::lock_guard lock(state.mutex);
        std::erase_if(state.live, [&](const RefusedRealtimeThread& t) { return t.tid == thread.tid; });
        state.live.push_back(thread);
        listener = state.listener;
    }
    t_refusal.tid = thread.tid;
    if (listener)
        listener(thread);
}

}  // namespace

bool raiseToRealtime(int priority)
{
    int wanted = std::min(priority, sched_get_priority_max(SCHED_FIFO));
    struct rlimit limit {};
    // An unprivileged user may have a real-time budget below what we ask; use what it allows.
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        wanted = std::min<int>(wanted, static_cast<int>(limit.rlim_cur));
    wanted = std::max(wanted, sched_get_priority_min(SCHED_FIFO));
    sched_param param{};
    param.sched_priority = wanted;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return true;
    noteRefusal(priority);
    return false;
}

std::vector<RefusedRealtimeThread> threadsRefusedRealtime()
{
    auto& state = refusals();
    std::lock_guard lock(state.mutex);
    return state.live;
}

void setRealtimeRefusalListener(std::function<void(const RefusedRealtimeThread&)> listener)
{
    auto& state = refusals();
    std::lock_guard lock(state.mutex);
    state.listener = std::move(listener);
}

}  // namespace Corvelane::Platform
