// SPDX-License-Identifier: GPL-3.0-or-later
// Background work runs at the scheduler's idle policy, with the threads it starts, and leaves
// the thread that asked for it as it was.

#include "platform/process/IdlePriority.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <stdexcept>
#include <thread>

namespace Corvelane::Platform {
namespace TestFile_platform_process_IdlePriorityTest {
namespace {

TEST(IdlePriority, TheTaskAndTheThreadsItStartsRunIdleAndTheCallerKeepsItsPolicy)
{
    const int callerBefore = sched_getscheduler(0);
    ASSERT_NE(callerBefore, SCHED_IDLE);
    int task = -1;
    int started = -1;
    runAtIdlePriority([&] {
        task = sched_getscheduler(0);
        std::thread([&] { started = sched_getscheduler(0); }).join();
    });
    EXPECT_EQ(task, SCHED_IDLE);
    EXPECT_EQ(started, SCHED_IDLE);
    EXPECT_EQ(sched_getscheduler(0), callerBefore);
    // Where the task has its own thread, the next one starts at normal priority again.
    int later = -1;
    std::thread([&] { later = sched_getscheduler(0); }).join();
    EXPECT_EQ(later, callerBefore);
}

TEST(IdlePriority, WhatTheTaskThrowsReachesTheCaller)
{
    EXPECT_THROW(runAtIdlePriority([] { throw std::runtime_error("stopped"); }), std::runtime_error);
}

}  // namespace
}  // namespace TestFile_platform_process_IdlePriorityTest
}  // namespace Corvelane::Platform
