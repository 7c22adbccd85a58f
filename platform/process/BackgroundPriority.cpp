// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/BackgroundPriority.h"

#include <sched.h>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace Corvelane::Platform {

namespace {

// Runs `task` on a thread of its own after `lower` and waits for it; what it throws reaches the
// caller.
void runOnALoweredThread(const std::function<void()>& lower, const std::function<void()>& task)
{
    std::exception_ptr thrown;
    std::thread([&] {
        lower();
        try {
            task();
        } catch (...) {
            thrown = std::current_exception();
        }
    }).join();
    if (thrown)
        std::rethrow_exception(thrown);
}

}  // namespace

void runAtBackgroundPriority(const std::function<void()>& task)
{
    runOnALoweredThread(
        [] {
            // On Linux a nice value belongs to the thread (its id), not to the whole process.
            // Refused (a seccomp filter): the task still runs, only not giving way.
            const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            if (now < kBackgroundNice)
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
        },
        task);
}

bool enterIdlePriority()
{
    // On Linux a scheduling policy belongs to the thread, as the nice value does.
    const sched_param none{};
    return sched_setscheduler(static_cast<pid_t>(gettid()), SCHED_IDLE, &none) == 0;
}

bool threadRunsLowered()
{
    if (sched_getscheduler(0) == SCHED_IDLE)
        return true;
    // The main thread's id is the process's: its nice value is the one the user started it at.
    errno = 0;
    const int main = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 && own > main;
}

void runAtIdlePriority(const std::function<void()>& task)
{
    runOnALoweredThread([] { enterIdlePriority(); }, task);
}

namespace {

std::atomic<std::chrono::steady_clock::rep> windowAsked{0};

struct GiveWayTimes {
    std::atomic<std::chrono::milliseconds::rep> quiet{kWindowQuiet.count()};
    std::atomic<std::chrono::milliseconds::rep> longest{kWindowLongestWait.count()};
    std::atomic<std::chrono::milliseconds::rep> between{kWindowRunsBetween.count()};
};

GiveWayTimes& giveWayTimes()
{
    static GiveWayTimes times;
    return times;
}

}  // namespace

void noteWindowAsked()
{
    windowAsked.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point windowAskedAt()
{
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(windowAsked.load(std::memory_order_relaxed)));
}

WindowGiveWay::WindowGiveWay() : m_mayWaitFrom(std::chrono::steady_clock::now()) {}

void WindowGiveWay::step()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_mayWaitFrom)
        return;
    auto& times = giveWayTimes();
    const std::chrono::milliseconds quiet(times.quiet.load(std::memory_order_relaxed));
    if (now >= windowAskedAt() + quiet)
        return;
    const auto latest = now + std::chrono::milliseconds(times.longest.load(std::memory_order_relaxed));
    for (;;) {
        const auto until = std::min(windowAskedAt() + quiet, latest);
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_until(until);
    }
    const std::chrono::milliseconds between(times.between.load(std::memory_order_relaxed));
    m_mayWaitFrom = std::chrono::steady_clock::now() + between;
}

void WindowGiveWay::setTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                             std::chrono::milliseconds between)
{
    auto& times = giveWayTimes();
    times.quiet.store(quiet.count());
    times.longest.store(longest.count());
    times.between.store(between.count());
}

}  // namespace Corvelane::Platform
