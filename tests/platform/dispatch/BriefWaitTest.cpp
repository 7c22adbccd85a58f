// SPDX-License-Identifier: GPL-3.0-or-later
// The brief look for an answer keeps its processor: handing it over between checks let any
// runnable thread on the same core, a lowered-priority one too, run for the rest of its turn
// (a whole scheduler tick) while the window waited for a database answer it was about to get.

#include "platform/dispatch/BriefWait.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace Corvelane::Dispatch {
namespace TestFile_platform_dispatch_BriefWaitTest {
namespace {

bool pinToProcessor(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

int firstAllowedProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &set)) return processor;
    return -1;
}

TEST(BriefWait, ALookThatFindsNothingKeepsItsProcessorFromALowerPriorityThread)
{
    const int processor = firstAllowedProcessor();
    ASSERT_GE(processor, 0);
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    ASSERT_TRUE(pinToProcessor(processor));

    // Background work on the same core, always ready to run, as a folder scan is.
    std::atomic<bool> stop{false};
    std::atomic<long> turns{0};
    std::thread background([&] {
        pinToProcessor(processor);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        while (!stop.load(std::memory_order_relaxed)) turns.fetch_add(1, std::memory_order_relaxed);
    });
    while (turns.load() == 0) std::this_thread::yield();

    // Counted as the looks during which the lowered-priority thread ran: other programs that
    // take the core meanwhile (a loaded machine) do not count, as it waits for them too.
    constexpr int kLooks = 200;
    int found = 0;
    int handedOver = 0;
    for (int look = 0; look < kLooks; ++look) {
        const long turnsBefore = turns.load(std::memory_order_relaxed);
        if (waitBriefly([] { return false; })) ++found;
        if (turns.load(std::memory_order_relaxed) != turnsBefore) ++handedOver;
    }

    stop = true;
    background.join();
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);

    EXPECT_EQ(found, 0);
    // The scheduler may still take the core at a tick now and then; a look that gives it away
    // does so at every one of them.
    EXPECT_LT(handedOver, kLooks / 4) << "the looks handed the processor over " << handedOver << " times";
}

}  // namespace
}  // namespace TestFile_platform_dispatch_BriefWaitTest
}  // namespace Corvelane::Dispatch
