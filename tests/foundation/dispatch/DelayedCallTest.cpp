// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/DelayedCall.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace TestFile_foundation_dispatch_DelayedCallTest {

using namespace Corvelane;
using Util::DelayedCall;

namespace {

// The main queue on a clock the test moves by hand.
class DelayedCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the clock is installed, so the queue never sees a time from an earlier test.
        s_now = Dispatch::Clock::now();
        queue().setClockForTesting([] { return s_now; });
    }
    void TearDown() override
    {
        // The queue is one instance shared by the tests. A timer still waiting may refer to locals
        // of a test body that has ended, so it is dropped before the test clock goes.
        queue().clear();
        queue().setClockForTesting(nullptr);
    }
    static Dispatch::MainQueue& queue() { return Dispatch::MainQueue::instance(); }
    // Time passes only here or where a test changes s_now itself. Due calls run on the calling
    // thread before this returns, so the tests need no sleeping.
    static void advance(std::chrono::milliseconds by)
    {
        s_now += by;
        queue().runPending();
    }
    static std::int64_t msSinceStart(Dispatch::TimePoint start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(s_now - start).count();
    }
    // Static, so that the clock lambda can read it without a capture.
    static inline Dispatch::TimePoint s_now;
};

}  // namespace

TEST_F(DelayedCallTest, OneShotRunsOnceWhenDueAndNeverInline)
{
    int runs = 0;
    DelayedCall call(0, false, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "never inside schedule";
    queue().runPending();
    EXPECT_EQ(runs, 1);
    advance(std::chrono::hours(1));
    EXPECT_EQ(runs, 1);

    DelayedCall later(100, false, [&] { ++runs; });
    // One millisecond short of the delay, to pin the exact moment the call becomes due.
    advance(std::chrono::milliseconds(99));
    EXPECT_EQ(runs, 1);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runs, 2);
}

TEST_F(DelayedCallTest, StateLivesExactlyAsLongAsItsLastOwner)
{
    // Destroying the handle stops the run but does not free the function at once: the pending
    // timer holds it until its time comes. After a one-shot has run, the handle is what keeps it.
    struct Case {
        const char* name;
        bool destroyBeforeDue;
        bool expiredAfterDue;  // while the handle still lives
        int runs;
    };
    const Case cases[] = {
        {"destroyed before due: freed when due, never run", true, true, 0},
        {"one-shot that ran: kept until the handle goes", false, false, 1},
    };
    for (const auto& c : cases) {
        int runs = 0;
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> weak = token;
        // The function holds its own copy of the token, so the weak pointer expires exactly when
        // the function is freed.
        auto call = std::make_unique<DelayedCall>(50, false, [&runs, token] { ++runs; });
        // Without this the local reference would keep the token alive and hide the release.
        token.reset();
        if (c.destroyBeforeDue) call.reset();
        EXPECT_FALSE(weak.expired()) << c.name << ": the pending timer holds it";
        advance(std::chrono::milliseconds(50));
        EXPECT_EQ(weak.expired(), c.expiredAfterDue) << c.name;
        EXPECT_EQ(runs, c.runs) << c.name;
        call.reset();
        EXPECT_TRUE(weak.expired()) << c.name;
    }
}

TEST_F(DelayedCallTest, RepeatingIntervalCountsFromTheEndOfEachRun)
{
    const auto start = s_now;
    std::vector<std::int64_t> startedAt;
    DelayedCall call(1000, true, [&] {
        startedAt.push_back(msSinceStart(start));
        s_now += std::chrono::milliseconds(300);  // the run takes 300 ms
    });
    // The 35 steps give 3500 ms and the three runs add 300 ms each, hence 4400. A run at 1000 ends
    // at 1300, so the next starts at 2300 and the one after at 3600.
    for (int i = 0; i < 35; ++i) advance(std::chrono::milliseconds(100));  // to 4400 ms
    EXPECT_EQ(startedAt, (std::vector<std::int64_t>{1000, 2300, 3600}));
    call.cancel();
    advance(std::chrono::seconds(10));
    EXPECT_EQ(startedAt.size(), 3u);
}

TEST_F(DelayedCallTest, ReplacingTheHandleCancelsTheOldCall)
{
    std::vector<int> ran;
    DelayedCall member;
    member.schedule(100, false, [&] { ran.push_back(1); });
    // All three calls would be due at the same moment, so one that was not cancelled would show up
    // in the list. Both ways of replacing are covered: scheduling again and move assignment.
    member.schedule(100, false, [&] { ran.push_back(2); });
    member = DelayedCall(100, false, [&] { ran.push_back(3); });
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(ran, std::vector<int>{3});
}

// Run under the sanitizer build: a freed function would be reported here.
TEST_F(DelayedCallTest, CancelledOrDestroyedFromInsideItsOwnFunction)
{
    for (bool repeat : {false, true}) {
        for (bool destroy : {false, true}) {
            auto handle = std::make_unique<DelayedCall>();
            // Longer than the inline buffer of the common std::string implementations, so the text
            // lives on the heap and a read after release can be detected.
            std::string captured(64, 'x');
            std::string seen;
            int runs = 0;
            // The handle is captured by reference because the function has to reset the outer
            // pointer itself.
            handle->schedule(10, repeat, [&handle, &seen, &runs, destroy, captured] {
                ++runs;
                if (destroy)
                    handle.reset();
                else
                    handle->cancel();
                seen = captured;  // the function's own copy, still alive after the cancel
            });
            advance(std::chrono::milliseconds(10));
            // Gives a repeating call time to come round again, which it must not do after being
            // cancelled during its run.
            advance(std::chrono::milliseconds(100));
            EXPECT_EQ(runs, 1) << repeat << destroy;
            EXPECT_EQ(seen, captured);
        }
    }
}

TEST_F(DelayedCallTest, CancelFromAnotherThreadAndEmptyFunctions)
{
    int runs = 0;
    DelayedCall call(10, true, [&] { ++runs; });
    // Joined before the clock moves, so the cancel is complete by the time the call would be due.
    std::thread([&] { call.cancel(); }).join();
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(runs, 0);

    DelayedCall empty(0, false, {});
    DelayedCall emptyRepeating(5, true, {});
    advance(std::chrono::milliseconds(20));  // firing nothing must not end the process
    // An empty function does not end the repetition.
    EXPECT_TRUE(emptyRepeating.isScheduled());
}

TEST_F(DelayedCallTest, ScheduleAndCancelRacingOnOneHandleLeaveOneWholeCall)
{
    std::atomic<int> runs{0};
    DelayedCall call;
    // Holds both threads back until the two exist, so that their loops overlap.
    std::atomic<bool> go{false};
    std::thread scheduler([&] {
        while (!go) std::this_thread::yield();
        // Switches between repeating and one-shot calls. The last one, i = 1999, is a one-shot.
        // Nothing fires during the race, since the clock stands still.
        for (int i = 0; i < 2000; ++i) call.schedule(1000, i % 2 == 0, [&] { ++runs; });
    });
    std::thread canceller([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) call.cancel();
    });
    go = true;
    // Both threads must be done before the clock advances, because s_now is not atomic.
    scheduler.join();
    canceller.join();
    // Whoever won last, at most the one call still held may run; then none after a cancel.
    advance(std::chrono::milliseconds(1000));
    // Zero if a cancel came last, one if a schedule did; more would mean a replaced call was still
    // waiting.
    EXPECT_LE(runs.load(), 1);
    call.cancel();
    EXPECT_FALSE(call.isScheduled());
    const int before = runs.load();
    // Long enough for five intervals, so a repeating call that had escaped the handle would raise
    // the count.
    advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(runs.load(), before);
}

}  // namespace TestFile_foundation_dispatch_DelayedCallTest
