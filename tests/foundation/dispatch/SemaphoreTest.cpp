// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace TestFile_foundation_dispatch_SemaphoreTest {

// Drives a counting semaphore through signal, reset and wait: first on one thread against a table
// of operation lists, then against the clock, then with four producer threads. A wait returns true
// when it takes a counted signal and false when its time, given in milliseconds, runs out. The
// last test holds the semaphore by shared_ptr, since a signalling thread may still use it after
// the waiter has let go.
TEST(Semaphore, CountsSignalsAndWaitsWithoutBlockingAtZeroTimeOut)
{
    enum Op { Signal, Reset, Wait0 };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<bool> waits;
    };
    const Case cases[] = {
        {"a signal before the wait is kept", {Signal, Wait0}, {true}},
        {"two signals let two waits through", {Signal, Signal, Wait0, Wait0, Wait0}, {true, true, false}},
        {"reset discards signals", {Signal, Signal, Reset, Wait0}, {false}},
        {"nothing counted", {Wait0}, {false}},
        {"signal after reset counts", {Signal, Reset, Signal, Wait0, Wait0}, {true, false}},
    };
    for (const auto& c : cases) {
        xplatform::Semaphore semaphore;
        std::vector<bool> waits;
        for (Op op : c.ops) {
            if (op == Signal) semaphore.signal();
            if (op == Reset) semaphore.reset();
            if (op == Wait0) waits.push_back(semaphore.wait(0));
        }
        EXPECT_EQ(waits, c.waits) << c.name;
    }
}

TEST(Semaphore, TimeOutEndsAWaitNobodySignals)
{
    xplatform::Semaphore semaphore;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(30));
    // The deadline is fixed at entry, so the wait never ends before it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Semaphore, EverySignalFromOtherThreadsReleasesOneWait)
{
    auto semaphore = std::make_shared<xplatform::Semaphore>();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([semaphore] {
            for (int i = 0; i < 1000; ++i) semaphore->signal();
        });
    int taken = 0;
    // These waits start while the producers may still be signalling. 4 threads times 1000 signals
    // give 4000, so a single lost signal would leave the last wait without a match.
    for (int i = 0; i < 4000; ++i) taken += semaphore->wait(-1) ? 1 : 0;
    for (auto& producer : producers) producer.join();
    EXPECT_EQ(taken, 4000);
    EXPECT_FALSE(semaphore->wait(0));

    // A handler that fires after the waiter gave up still finds the semaphore alive.
    std::weak_ptr<xplatform::Semaphore> weak = semaphore;
    std::thread late([semaphore] { semaphore->signal(); });
    // Drops the test's own pointer; it does not call the semaphore's reset(). The copy in the
    // lambda of the late thread keeps the object alive until that thread ends.
    semaphore.reset();
    late.join();
    EXPECT_TRUE(weak.expired());
}

}  // namespace TestFile_foundation_dispatch_SemaphoreTest
