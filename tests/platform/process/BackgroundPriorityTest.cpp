// SPDX-License-Identifier: GPL-3.0-or-later
// Background work runs at a lowered priority, with the threads it starts, and leaves the
// thread that asked for it as it was; work at the idle policy likewise.

#include "platform/process/BackgroundPriority.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace Corvelane::Platform {
namespace TestFile_platform_process_BackgroundPriorityTest {
namespace {

int threadNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(BackgroundPriority, TheTaskAndTheThreadsItStartsGiveWayAndTheCallerKeepsItsPriority)
{
    const int callerBefore = threadNice();
    ASSERT_LT(callerBefore, kBackgroundNice);
    int task = -100;
    int started = -100;
    runAtBackgroundPriority([&] {
        task = threadNice();
        std::thread([&] { started = threadNice(); }).join();
    });
    EXPECT_EQ(task, kBackgroundNice);
    EXPECT_EQ(started, kBackgroundNice);
    EXPECT_EQ(threadNice(), callerBefore);
    // Where the task has its own thread, the next one starts at the caller's priority again.
    int later = -100;
    std::thread([&] { later = threadNice(); }).join();
    EXPECT_EQ(later, callerBefore);
}

TEST(BackgroundPriority, WhatTheTaskThrowsReachesTheCaller)
{
    EXPECT_THROW(runAtBackgroundPriority([] { throw std::runtime_error("stopped"); }), std::runtime_error);
    EXPECT_THROW(runAtIdlePriority([] { throw std::runtime_error("stopped"); }), std::runtime_error);
}

TEST(BackgroundPriority, TheTaskAtTheIdlePolicyRunsThereAndTheCallerKeepsItsPolicy)
{
    const int callerBefore = sched_getscheduler(0);
    ASSERT_NE(callerBefore, SCHED_IDLE);
    int task = -1;
    runAtIdlePriority([&] { task = sched_getscheduler(0); });
    EXPECT_EQ(task, SCHED_IDLE);
    EXPECT_EQ(sched_getscheduler(0), callerBefore);
    int later = -1;
    std::thread([&] { later = sched_getscheduler(0); }).join();
    EXPECT_EQ(later, callerBefore);
}

}  // namespace
}  // namespace TestFile_platform_process_BackgroundPriorityTest
}  // namespace Corvelane::Platform
