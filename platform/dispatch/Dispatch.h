// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's dispatcher: one main queue run by the main thread, a global pool of
// worker threads, serial queues and main-queue timers. Every hand-off between threads
// goes through here, so a later interface toolkit can drive the main queue through
// MainQueueDriver without the rest of the program noticing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Dispatch {

using Task = std::function<void()>;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

enum class Priority { Low = 0, Default = 1, High = 2 };

// Where a task's escaped exception is reported: a main-queue task, a pool task or a serial
// queue's task that throws is caught, reported with a line such as "Unhandled exception in a
// main-queue task: <message>", and the loop or worker goes on. Until a reporter is set (the
// log sets one), the line goes to standard error. Any thread.
using UnhandledExceptionReporter = void (*)(const std::string& line);
void setUnhandledExceptionReporter(UnhandledExceptionReporter reporter);

// True on the thread that runs the main queue. Any thread.
bool isMainThread();

// Queue a task on the main queue, in FIFO order. Never runs inline, also when called on
// the main thread. Any thread.
void runOnMain(Task task);

// Queue a task on the main queue once `delay` has passed on the main queue's clock.
// Any thread.
void runOnMainAfter(std::chrono::nanoseconds delay, Task task);

// Run a task on the main thread and wait for it; inline when already there. An exception
// of the task reaches the caller. Any thread other than a database task (which must never
// wait for the main thread).
void runOnMainAndWait(const Task& task);

// Whether the calling thread runs a pool task queued at Priority::Low (background work nobody
// waits on). Any thread.
bool runsLowPriorityTask();

// Run a task on the global pool. The pool grows when every worker is busy, so tasks that
// block (loaders waiting for room, a file move) never starve each other. Any thread.
void runAsync(Task task, Priority priority = Priority::Default);

// The main queue. Exactly one exists; the thread that calls run() or bindToCurrentThread()
// becomes the main thread.
class MainQueue {
public:
    static MainQueue& instance();

    // Make the calling thread the main thread without running a loop (tests pump by hand).
    void bindToCurrentThread();

    // Run the loop on the calling thread until quit(). Main thread.
    void run();
    // Ask the loop to return; queued tasks stay queued. Any thread.
    void quit();

    // Run every task that is due now, including those they queue that are due too,
    // and return how many ran. Main thread.
    std::size_t runPending();
    // Pump until `done` holds or `timeout` of real time passes; returns `done()`. Main thread.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // The time the next timer comes due, if any.
    bool nextDueTime(TimePoint& when) const;

    // Tests: replace the clock timers use; nullptr restores the steady clock.
    void setClockForTesting(std::function<TimePoint()> clock);
    TimePoint now() const;

    // Drop every queued task and timer (tests, and the end of the program).
    void clear();

    // Something that wants to know when work arrives (an interface toolkit's event loop).
    class Driver {
    public:
        virtual ~Driver() = default;
        // Called from any thread when a task or a timer is queued; the driver arranges for
        // runPending() to be called on the main thread.
        virtual void wakeUp() = 0;
    };
    void setDriver(Driver* driver);

    void post(Task task);
    void postAt(TimePoint due, Task task);

    // A task the main thread handed to another thread, which is likely to answer here: while
    // one runs, the main thread looks briefly for the answer before it sleeps, as a caller
    // waiting for it would. Each begin has one end, when the task has run or was dropped.
    // Any thread.
    void beginExpectedAnswer();
    void endExpectedAnswer();
    // Those begun and not ended (diagnostics and tests). Any thread.
    int expectedAnswerCount() const;

    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

private:
    MainQueue();
    ~MainQueue();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A FIFO queue that runs one task at a time on the global pool.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    static std::shared_ptr<SerialQueue> create(Priority priority = Priority::Default);
    void async(Task task);
    // Run on the queue and wait. Must not be called from a task of the same queue.
    void sync(const Task& task);

private:
    explicit SerialQueue(Priority priority);
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// A main-queue source that coalesces values by OR: any number of merges before the handler
// runs give one call with every bit merged. Its state outlives its owner, so a handler
// already queued after cancel() does nothing.
class CoalescingSource {
public:
    using Handler = std::function<void(std::uint64_t)>;
    explicit CoalescingSource(Handler handler);
    ~CoalescingSource();
    // Any thread.
    void merge(std::uint64_t value);
    // Any thread. Once it returns, no handler runs or will run: a handler running on the main
    // thread is waited for, unless cancel() is called on the main thread itself (from inside
    // the handler, or while the main thread is not running one).
    void cancel();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Dispatch
