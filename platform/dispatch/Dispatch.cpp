// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/BriefWait.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace Corvelane::Dispatch {

namespace {

std::atomic<std::thread::id> g_mainThreadId{};
std::atomic<UnhandledExceptionReporter> g_reporter{nullptr};

void reportUnhandled(const char* where, const char* what)
{
    const std::string line = std::string("Unhandled exception in ") + where + ": " + what;
    try {
        if (auto reporter = g_reporter.load()) {
            reporter(line);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Runs a task so that nothing it throws leaves it: the main loop, a pool worker and a serial
// queue must outlive any one task. `where` names the kind of task in the report.
void runGuarded(const Task& task, const char* where)
{
    if (!task) return;
    try {
        task();
    } catch (const std::exception& error) {
        reportUnhandled(where, error.what());
    } catch (...) {
        reportUnhandled(where, "unknown exception");
    }
}

// The global pool. A new worker starts whenever a task arrives and no worker is idle, so
// blocked workers never hold up the queue; idle workers leave after a while.
// The priority of the pool task the calling thread runs (Default off the pool).
thread_local Priority t_runningPriority = Priority::Default;

class GlobalPool {
public:
    static GlobalPool& instance()
    {
        // Never destroyed: detached workers may still be running while the program exits.
        static GlobalPool* pool = new GlobalPool;
        return *pool;
    }

    void submit(Task task, Priority priority)
    {
        std::unique_lock lock(m_mutex);
        m_queues[static_cast<int>(priority)].push_back(std::move(task));
        if (m_idle > m_wakeups) {
            ++m_wakeups;
            // Woken after the lock is let go, the worker does not block on it at once.
            lock.unlock();
            m_cv.notify_one();
            return;
        }
        if (m_threads >= kMaxThreads) return;  // a busy worker takes it when it is free
        ++m_threads;
        lock.unlock();
        std::thread([this] { m_work(); }).detach();
    }

private:
    static constexpr int kMaxThreads = 512;
    static constexpr auto kIdleExit = std::chrono::seconds(15);

    bool m_pop(Task& task)
    {
        for (int p = 2; p >= 0; --p) {
            if (!m_queues[p].empty()) {
                task = std::move(m_queues[p].front());
                m_queues[p].pop_front();
                t_runningPriority = static_cast<Priority>(p);
                return true;
            }
        }
        return false;
    }

    void m_work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            Task task;
            if (m_pop(task)) {
                lock.unlock();
                runGuarded(task, "a pool task");
                task = nullptr;
                lock.lock();
                continue;
            }
            ++m_idle;
            const bool woke = m_cv.wait_for(lock, kIdleExit, [this] { return m_wakeups > 0; });
            --m_idle;
            if (woke) {
                --m_wakeups;
                continue;
            }
            // A task that arrived as the wait ran out is still taken before leaving.
            if (std::any_of(std::begin(m_queues), std::end(m_queues), [](const auto& q) { return !q.empty(); }))
                continue;
            --m_threads;
            return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_queues[3];
    int m_threads = 0;
    int m_idle = 0;
    int m_wakeups = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Main queue

struct MainQueue::Impl {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<Task> ready;
    // Timers by due time; the sequence number keeps timers with the same due time in order.
    std::map<std::pair<TimePoint, std::uint64_t>, Task> timers;
    std::uint64_t sequence = 0;
    bool quitRequested = false;
    std::function<TimePoint()> clock;
    std::atomic<Driver*> driver{nullptr};
    // Counts every wake: the brief look before sleeping watches it without the mutex.
    std::atomic<std::uint64_t> wakes{0};
    // Tasks handed to other threads that are likely to answer here.
    std::atomic<int> expectedAnswers{0};

    TimePoint now() const { return clock ? clock() : Clock::now(); }

    // The short look before sleeping, with the mutex held and nothing ready, only while a
    // task handed to another thread is to answer here: its answer, when it comes within the
    // look, is taken without a sleep and a wake-up. Otherwise the thread sleeps at once: a
    // look for work nobody announced would only burn a processor others need. True when
    // there is something to do again: a task, a quit, or a wake whose state the caller reads
    // now. Read under the mutex, as a post's push happens under it while its wake follows
    // after: false only when the caller may sleep on the condition. A test clock has the
    // queue poll instead.
    bool lookBriefly(std::unique_lock<std::mutex>& lock)
    {
        if (clock || expectedAnswers.load(std::memory_order_acquire) == 0) return false;
        const std::uint64_t seen = wakes.load(std::memory_order_acquire);
        lock.unlock();
        waitBriefly([&] {
            return wakes.load(std::memory_order_acquire) != seen ||
                   expectedAnswers.load(std::memory_order_acquire) == 0;
        });
        lock.lock();
        return !ready.empty() || quitRequested || wakes.load(std::memory_order_acquire) != seen;
    }

    // Move due timers to the ready queue. Caller holds the mutex.
    void promoteDue()
    {
        const TimePoint t = now();
        while (!timers.empty() && timers.begin()->first.first <= t) {
            ready.push_back(std::move(timers.begin()->second));
            timers.erase(timers.begin());
        }
    }

    void wake()
    {
        wakes.fetch_add(1, std::memory_order_release);
        cv.notify_all();
        if (Driver* d = driver.load()) d->wakeUp();
    }
};

MainQueue::MainQueue() : m_impl(std::make_unique<Impl>()) {}
MainQueue::~MainQueue() = default;

MainQueue& MainQueue::instance()
{
    // Never destroyed: workers may post while the program exits.
    static MainQueue* queue = new MainQueue;
    return *queue;
}

void MainQueue::bindToCurrentThread()
{
    g_mainThreadId.store(std::this_thread::get_id());
}

void MainQueue::post(Task task)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->ready.push_back(std::move(task));
    }
    m_impl->wake();
}

void MainQueue::postAt(TimePoint due, Task task)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->timers.emplace(std::make_pair(due, m_impl->sequence++), std::move(task));
    }
    m_impl->wake();
}

void MainQueue::beginExpectedAnswer()
{
    m_impl->expectedAnswers.fetch_add(1, std::memory_order_acq_rel);
}

void MainQueue::endExpectedAnswer()
{
    m_impl->expectedAnswers.fetch_sub(1, std::memory_order_acq_rel);
}

int MainQueue::expectedAnswerCount() const
{
    return m_impl->expectedAnswers.load(std::memory_order_acquire);
}

void MainQueue::run()
{
    bindToCurrentThread();
    std::unique_lock lock(m_impl->mutex);
    m_impl->quitRequested = false;
    while (!m_impl->quitRequested) {
        m_impl->promoteDue();
        if (!m_impl->ready.empty()) {
            Task task = std::move(m_impl->ready.front());
            m_impl->ready.pop_front();
            lock.unlock();
            runGuarded(task, "a main-queue task");
            task = nullptr;
            lock.lock();
            continue;
        }
        if (m_impl->lookBriefly(lock)) continue;
        if (m_impl->clock) {
            // With a test clock, time moves only when the test moves it: poll.
            m_impl->cv.wait_for(lock, std::chrono::milliseconds(5));
        } else if (m_impl->timers.empty()) {
            // Idle: only a post, a timer or a quit wakes the thread (each notifies).
            m_impl->cv.wait(lock);
        } else {
            m_impl->cv.wait_until(lock, m_impl->timers.begin()->first.first);
        }
    }
}

void MainQueue::quit()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->quitRequested = true;
    }
    m_impl->wake();
}

std::size_t MainQueue::runPending()
{
    std::size_t count = 0;
    // Bounded so a task that keeps re-queueing itself cannot hang a test.
    for (std::size_t guard = 0; guard < 1'000'000; ++guard) {
        Task task;
        {
            std::lock_guard lock(m_impl->mutex);
            m_impl->promoteDue();
            if (m_impl->ready.empty()) break;
            task = std::move(m_impl->ready.front());
            m_impl->ready.pop_front();
        }
        runGuarded(task, "a main-queue task");
        ++count;
    }
    return count;
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        runPending();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::unique_lock lock(m_impl->mutex);
        m_impl->promoteDue();
        if (m_impl->ready.empty() && !m_impl->lookBriefly(lock)) m_impl->cv.wait_for(lock, std::chrono::milliseconds(2));
    }
}

bool MainQueue::nextDueTime(TimePoint& when) const
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->ready.empty()) {
        when = m_impl->now();
        return true;
    }
    if (m_impl->timers.empty()) return false;
    when = m_impl->timers.begin()->first.first;
    return true;
}

void MainQueue::setClockForTesting(std::function<TimePoint()> clock)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->clock = std::move(clock);
}

TimePoint MainQueue::now() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->now();
}

void MainQueue::clear()
{
    std::deque<Task> ready;
    std::map<std::pair<TimePoint, std::uint64_t>, Task> timers;
    {
        std::lock_guard lock(m_impl->mutex);
        ready.swap(m_impl->ready);
        timers.swap(m_impl->timers);
    }
    // Destroyed outside the lock: a task's captures may post again when they die.
}

void MainQueue::setDriver(Driver* driver)
{
    m_impl->driver.store(driver);
}

// ---------------------------------------------------------------------------------------
// Free functions

void setUnhandledExceptionReporter(UnhandledExceptionReporter reporter)
{
    g_reporter.store(reporter);
}

bool isMainThread()
{
    return g_mainThreadId.load() == std::this_thread::get_id();
}

void runOnMain(Task task)
{
    MainQueue::instance().post(std::move(task));
}

void runOnMainAfter(std::chrono::nanoseconds delay, Task task)
{
    auto& queue = MainQueue::instance();
    queue.postAt(queue.now() + delay, std::move(task));
}

void runOnMainAndWait(const Task& task)
{
    if (isMainThread()) {
        task();
        return;
    }
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    runOnMain([promise, &task] {
        try {
            task();
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    future.get();
}

bool runsLowPriorityTask()
{
    return t_runningPriority == Priority::Low;
}

void runAsync(Task task, Priority priority)
{
    GlobalPool::instance().submit(std::move(task), priority);
}

// ---------------------------------------------------------------------------------------
// Serial queue

struct SerialQueue::Impl {
    std::mutex mutex;
    std::deque<Task> tasks;
    bool draining = false;
    Priority priority;
};

SerialQueue::SerialQueue(Priority priority) : m_impl(std::make_shared<Impl>())
{
    m_impl->priority = priority;
}

std::shared_ptr<SerialQueue> SerialQueue::create(Priority priority)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(priority));
}

void SerialQueue::async(Task task)
{
    bool start = false;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->tasks.push_back(std::move(task));
        if (!m_impl->draining) {
            m_impl->draining = true;
            start = true;
        }
    }
    if (start) {
        // The drain holds the state, not the queue: tasks queued before the owner let go
        // of the queue still run.
        auto impl = m_impl;
        runAsync([impl] {
            for (;;) {
                Task next;
                {
                    std::lock_guard lock(impl->mutex);
                    if (impl->tasks.empty()) {
                        impl->draining = false;
                        return;
                    }
                    next = std::move(impl->tasks.front());
                    impl->tasks.pop_front();
                }
                runGuarded(next, "a serial-queue task");
            }
        }, m_impl->priority);
    }
}

void SerialQueue::sync(const Task& task)
{
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    async([promise, &task] {
        try {
            task();
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    future.get();
}


// ---------------------------------------------------------------------------------------
// Coalescing source

struct CoalescingSource::State {
    std::mutex mutex;
    std::condition_variable idle;
    Handler handler;
    std::uint64_t value = 0;
    bool pending = false;
    bool cancelled = false;
    // Set while the handler runs on the main thread, so cancel() can wait for it to end.
    bool running = false;
};

CoalescingSource::CoalescingSource(Handler handler) : m_state(std::make_shared<State>())
{
    m_state->handler = std::move(handler);
}

CoalescingSource::~CoalescingSource()
{
    cancel();
}

void CoalescingSource::merge(std::uint64_t value)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled) return;
        m_state->value |= value;
        if (m_state->pending) return;
        m_state->pending = true;
    }
    std::weak_ptr<State> weak = m_state;
    runOnMain([weak] {
        auto state = weak.lock();
        if (!state) return;
        Handler handler;
        std::uint64_t merged;
        {
            std::lock_guard lock(state->mutex);
            // Cleared before the handler runs, so a merge during the handler schedules
            // another run instead of being lost.
            state->pending = false;
            if (state->cancelled || !state->handler) return;
            merged = std::exchange(state->value, 0);
            handler = state->handler;
            state->running = true;
        }
        struct EndOfRun {
            State& state;
            ~EndOfRun()
            {
                {
                    std::lock_guard lock(state.mutex);
                    state.running = false;
                }
                state.idle.notify_all();
            }
        } endOfRun{*state};
        handler(merged);
    });
}

void CoalescingSource::cancel()
{
    Handler old;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->cancelled = true;
        old = std::move(m_state->handler);
        m_state->handler = nullptr;
        // The handler runs only on the main thread: from there (inside the handler itself)
        // waiting would never end, and otherwise nothing runs now.
        if (!isMainThread()) m_state->idle.wait(lock, [this] { return !m_state->running; });
    }
}

}  // namespace Corvelane::Dispatch
