// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TestFile_platform_dispatch_DispatchTest {

using namespace Corvelane::Dispatch;
using namespace std::chrono_literals;

namespace {

// Exercises the dispatch queues with the gtest thread as the main thread: tasks are queued, then
// taken by hand with runPending, or by runUntil or run where other threads take part. The
// main-queue tests share one process-wide MainQueue, so their fixture empties it and swaps its
// clock around each test. Under the fake clock a timer comes due only once a test has called
// advance. Tests that need real time pass nullptr as the clock before they start the loop. The
// pool and serial-queue tests stand outside the fixture and synchronise through promises, atomics
// and sync.
struct FakeClock {
    TimePoint now = TimePoint{} + 1h;
};

class MainQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A task left by an earlier test may hold references to that test's locals, so none may
        // survive into this one.
        MainQueue::instance().clear();
        // The clock reads a member through this, so TearDown must take it out again before the
        // fixture object is destroyed.
        MainQueue::instance().setClockForTesting([this] { return m_clock.now; });
    }
    void TearDown() override
    {
        MainQueue::instance().clear();
        MainQueue::instance().setClockForTesting(nullptr);
    }
    // Moving the time runs nothing by itself: timers that came due fire in the next runPending.
    void advance(std::chrono::milliseconds ms) { m_clock.now += ms; }
    FakeClock m_clock;
};

}  // namespace

TEST_F(MainQueueTest, PostFromMainNeverRunsInline)
{
    ASSERT_TRUE(isMainThread());
    bool ran = false;
    runOnMain([&] { ran = true; });
    EXPECT_FALSE(ran);
    // The result is the number of tasks run, here the one posted above.
    EXPECT_EQ(MainQueue::instance().runPending(), 1u);
    EXPECT_TRUE(ran);
}

TEST_F(MainQueueTest, TasksRunInFifoOrderAcrossThreads)
{
    std::vector<int> order;
    runOnMain([&] { order.push_back(1); });
    // Joining before the third post fixes the order of the posts; without it 2 and 3 would race.
    std::thread([&] { runOnMain([&] { order.push_back(2); }); }).join();
    runOnMain([&] { order.push_back(3); });
    MainQueue::instance().runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueTest, TimersWaitForTheFakeClock)
{
    std::vector<int> fired;
    runOnMainAfter(100ms, [&] { fired.push_back(100); });
    runOnMainAfter(50ms, [&] { fired.push_back(50); });
    // 51 is a label, not a delay: this second 50 ms timer shows that equal deadlines fire in the
    // order they were set.
    runOnMainAfter(50ms, [&] { fired.push_back(51); });
    MainQueue::instance().runPending();
    EXPECT_TRUE(fired.empty());
    // The time now equals the deadline of both 50 ms timers, which counts as due, while the 100 ms
    // one still has 50 ms to go.
    advance(50ms);
    MainQueue::instance().runPending();
    EXPECT_EQ(fired, (std::vector<int>{50, 51}));
    advance(50ms);
    MainQueue::instance().runPending();
    EXPECT_EQ(fired, (std::vector<int>{50, 51, 100}));
}

TEST_F(MainQueueTest, RunOnMainAndWaitCarriesResultAndException)
{
    std::atomic<bool> done{false};
    std::exception_ptr error;
    int value = 0;
    std::thread worker([&] {
        // The worker blocks here until the main thread has run the closure, so the main thread
        // must pump the queue before it joins the worker.
        runOnMainAndWait([&] { value = 42; });
        try {
            runOnMainAndWait([] { throw std::runtime_error("boom"); });
        } catch (...) {
            error = std::current_exception();
        }
        // Set last, so that the loop below keeps running until both waiting calls have been
        // served.
        done = true;
    });
    MainQueue::instance().setClockForTesting(nullptr);
    EXPECT_TRUE(MainQueue::instance().runUntil([&] { return done.load(); }, 5s));
    worker.join();
    EXPECT_EQ(value, 42);
    // Written by the worker without a lock; the join above makes it visible here.
    EXPECT_TRUE(error);
}

TEST(GlobalPool, GrowsWhenWorkersBlock)
{
    // Sixteen tasks that each wait for all the others would deadlock a fixed pool.
    constexpr int kTasks = 16;
    std::atomic<int> arrived{0};
    std::promise<void> allDone;
    std::atomic<int> finished{0};
    for (int i = 0; i < kTasks; ++i) {
        runAsync([&] {
            ++arrived;
            while (arrived.load() < kTasks) std::this_thread::sleep_for(1ms);
            // Each increment yields a different number, so exactly one task sees 16 and sets the
            // promise; a second set_value would throw.
            if (++finished == kTasks) allDone.set_value();
        }, Priority::Low);
    }
    EXPECT_EQ(allDone.get_future().wait_for(10s), std::future_status::ready);
}

TEST(SerialQueue, RunsOneAtATimeInOrder)
{
    auto queue = SerialQueue::create();
    std::vector<int> order;
    std::atomic<int> running{0};
    // Neither this flag nor the vector has a lock: both rely on the queue running one task at a
    // time and on the sync before the checks.
    bool overlapped = false;
    for (int i = 0; i < 50; ++i) {
        queue->async([&, i] {
            if (++running > 1) overlapped = true;
            order.push_back(i);
            --running;
        });
    }
    // An empty task queued behind the other fifty: once sync returns they have all run, and the
    // checks read settled values.
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(MainQueueTest, CoalescingSourceMergesABurstIntoOneCall)
{
    std::vector<std::uint64_t> calls;
    CoalescingSource source([&](std::uint64_t v) { calls.push_back(v); });
    std::thread([&] {
        source.merge(1);
        source.merge(2);
        source.merge(4);
    }).join();
    MainQueue::instance().runPending();
    // 1, 2 and 4 arrive as a single 7, which a sum and a bitwise or would both give.
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{7}));
    // A delivered value is not carried over: the next call gets 8, not 15.
    source.merge(8);
    MainQueue::instance().runPending();
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{7, 8}));
}

TEST_F(MainQueueTest, CancelledOrDestroyedSourceNeverCallsItsQueuedHandler)
{
    int calls = 0;
    {
        CoalescingSource source([&](std::uint64_t) { ++calls; });
        // The handler is already queued when the scope ends and destroys its source, so the
        // runPending below must drop it.
        source.merge(1);
    }
    CoalescingSource other([&](std::uint64_t) { ++calls; });
    other.merge(1);
    other.cancel();
    MainQueue::instance().runPending();
    EXPECT_EQ(calls, 0);
}

TEST_F(MainQueueTest, RunReturnsOnQuitFromAnotherThread)
{
    MainQueue::instance().setClockForTesting(nullptr);
    std::thread([] {
        std::this_thread::sleep_for(20ms);
        // The quit is itself a posted task, so it is run by the loop it ends. The detached thread
        // captures nothing and may outlive the test.
        runOnMain([] { MainQueue::instance().quit(); });
    }).detach();
    MainQueue::instance().run();
    SUCCEED();
}

// With nothing queued the loop waits without a time-out: a post, a timer set from another
// thread and a quit must each wake it. Every step waits for the one before, never for time.
TEST_F(MainQueueTest, AnIdleRunWakesForAPostATimerAndAQuitFromAnotherThread)
{
    MainQueue::instance().setClockForTesting(nullptr);
    std::promise<void> posted;
    std::promise<void> timed;
    std::vector<std::string> ran;
    std::thread other([&] {
        // Both callbacks run on the main thread, so the vector they fill needs no lock.
        runOnMain([&] {
            ran.push_back("post");
            posted.set_value();
        });
        posted.get_future().wait();
        runOnMainAfter(1ms, [&] {
            ran.push_back("timer");
            timed.set_value();
        });
        timed.get_future().wait();
        // Called straight from this thread rather than posted, so quit itself has to wake the
        // waiting loop.
        MainQueue::instance().quit();
    });
    MainQueue::instance().run();
    other.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"post", "timer"}));
}

// While an answer is expected the loop looks before it sleeps: posts and a quit that arrive
// during the look, or just as it ends, must still each be taken (a lost one hangs the loop).
TEST_F(MainQueueTest, PostsAndAQuitDuringTheLookForAnExpectedAnswerAreTaken)
{
    auto& queue = MainQueue::instance();
    queue.setClockForTesting(nullptr);
    // Paired with endExpectedAnswer after the loop, because the queue is shared with the other
    // tests.
    queue.beginExpectedAnswer();
    std::atomic<int> ran{0};
    std::thread other([&] {
        // One post is in flight at a time: round n ends its wait when the count reaches n + 1. The
        // spin then grows by 37 steps a round and wraps, from 3996 at n = 108 to 33 at n = 109, so
        // the posts land at many different moments.
        for (int n = 0; n < 3000; ++n) {
            queue.post([&] { ran.fetch_add(1); });
            while (ran.load() <= n) std::this_thread::yield();
            // Spread the next post over the look and past its end.
            for (int spin = 0; spin < (n * 37) % 4000; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
            if (n % 3 == 0) std::this_thread::yield();
        }
        queue.quit();
    });
    queue.run();
    other.join();
    queue.endExpectedAnswer();
    EXPECT_EQ(ran.load(), 3000);
}

namespace {

// Reports can come from pool and serial-queue threads as well as the main thread, so the list is
// touched only under this lock.
std::mutex g_reportedMutex;
std::vector<std::string> g_reported;

void recordReport(const std::string& line)
{
    std::lock_guard lock(g_reportedMutex);
    g_reported.push_back(line);
}

std::vector<std::string> reported()
{
    std::lock_guard lock(g_reportedMutex);
    // The copy is made before the lock is released, so callers can sort and compare it while
    // reports still arrive.
    return g_reported;
}

}  // namespace

TEST_F(MainQueueTest, ThrowingTasksAreReportedAndEveryQueueGoesOn)
{
    {
        std::lock_guard lock(g_reportedMutex);
        g_reported.clear();
    }
    setUnhandledExceptionReporter(&recordReport);
    MainQueue::instance().setClockForTesting(nullptr);

    std::atomic<int> after{0};
    runOnMain([] { throw std::runtime_error("main boom"); });
    runOnMain([&] { ++after; });
    // Not derived from std::exception, so there is no message to take and the report reads
    // "unknown exception".
    runOnMain([] { throw 42; });
    runOnMain([&] { ++after; });
    runAsync([] { throw std::runtime_error("pool boom"); });
    runAsync([&] { ++after; });
    auto serial = SerialQueue::create();
    serial->async([] { throw std::runtime_error("serial boom"); });
    serial->async([&] { ++after; });
    // The loop itself, not only runPending, survives a throwing task.
    runOnMain([] { throw std::runtime_error("loop boom"); });
    // Posted behind the other main tasks, so in FIFO order they have all run when the loop quits.
    runOnMain([] { MainQueue::instance().quit(); });
    MainQueue::instance().run();
    // The pool and serial queue may still be busy after the quit. Four increments are due (two
    // main, one pool, one serial) and five reports (three main, one pool, one serial).
    ASSERT_TRUE(MainQueue::instance().runUntil([&] { return after.load() == 4 && reported().size() == 5; }, 30s));
    setUnhandledExceptionReporter(nullptr);

    auto lines = reported();
    // Reports from different threads arrive in no fixed order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Unhandled exception in a main-queue task: loop boom",
                         "Unhandled exception in a main-queue task: main boom",
                         "Unhandled exception in a main-queue task: unknown exception",
                         "Unhandled exception in a pool task: pool boom",
                         "Unhandled exception in a serial-queue task: serial boom",
                     }));
}

TEST_F(MainQueueTest, CancelFromAnotherThreadWaitsForTheRunningHandler)
{
    std::atomic<bool> cancelling{false};
    std::atomic<bool> cancelReturned{false};
    // Starts as true so that only a handler that really ran and saw the cancel still waiting can
    // clear it.
    bool returnedDuringRun = true;
    int calls = 0;
    // The handler needs the address of a source that is still being constructed, so the pointer is
    // filled in before the first merge.
    CoalescingSource* sourcePtr = nullptr;
    CoalescingSource source([&](std::uint64_t) {
        ++calls;
        // Detached, because joining here would deadlock: the cancel waits for this very handler to
        // finish.
        std::thread([&] {
            cancelling = true;
            sourcePtr->cancel();
            cancelReturned = true;
        }).detach();
        while (!cancelling) std::this_thread::yield();
        // Long enough for a cancel that does not wait to have returned.
        std::this_thread::sleep_for(50ms);
        returnedDuringRun = cancelReturned.load();
    });
    sourcePtr = &source;
    source.merge(1);
    MainQueue::instance().runPending();
    ASSERT_EQ(calls, 1);
    EXPECT_FALSE(returnedDuringRun) << "cancel returned while the handler still ran";
    while (!cancelReturned) std::this_thread::yield();
    // After a cancel a merge must not queue the handler again, so the count stays at 1.
    source.merge(2);
    MainQueue::instance().runPending();
    EXPECT_EQ(calls, 1);
}

TEST_F(MainQueueTest, HandlerMayCancelItsOwnSource)
{
    int calls = 0;
    CoalescingSource* sourcePtr = nullptr;
    CoalescingSource source([&](std::uint64_t) {
        ++calls;
        sourcePtr->cancel();  // on the main thread: must not wait for itself
    });
    sourcePtr = &source;
    source.merge(1);
    MainQueue::instance().runPending();
    source.merge(1);
    MainQueue::instance().runPending();
    EXPECT_EQ(calls, 1);
}

}  // namespace TestFile_platform_dispatch_DispatchTest
