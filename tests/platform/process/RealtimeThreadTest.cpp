// SPDX-License-Identifier: GPL-3.0-or-later
// A thread the system refuses real time is known by its kernel id for as long as it runs,
// and told to whoever listens, so that the system tuning can ask for it elsewhere.

#include "platform/process/RealtimeThread.h"
#include "tests/support/ThreadPrivilege.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace Corvelane::Platform {
namespace TestFile_platform_process_RealtimeThreadTest {
namespace {

bool listed(std::uint64_t tid)
{
    for (const auto& thread : threadsRefusedRealtime())
        if (thread.tid == tid)
            return true;
    return false;
}

TEST(RealtimeThread, ARefusedThreadIsListedAndToldUntilItEnds)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
    std::promise<RefusedRealtimeThread> told;
    setRealtimeRefusalListener([&](const RefusedRealtimeThread& thread) { told.set_value(thread); });
    std::promise<void> checked;
    std::promise<std::uint64_t> refusedTid;
    bool dropped = false, granted = true;
    std::thread thread([&] {
        dropped = Testing::dropSysNice();
        granted = raiseToRealtime(70);
        refusedTid.set_value(static_cast<std::uint64_t>(gettid()));
        checked.get_future().wait();
    });
    const std::uint64_t tid = refusedTid.get_future().get();
    const RefusedRealtimeThread heard = told.get_future().get();
    const bool listedWhileRunning = listed(tid);
    checked.set_value();
    thread.join();
    setRealtimeRefusalListener({});
    setrlimit(RLIMIT_RTPRIO, &saved);
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(granted);
    EXPECT_EQ(heard.tid, tid);
    EXPECT_EQ(heard.priority, 70);
    EXPECT_TRUE(listedWhileRunning);
    EXPECT_FALSE(listed(tid)) << "an ended thread's id may be reused";
}

}  // namespace
}  // namespace TestFile_platform_process_RealtimeThreadTest
}  // namespace Corvelane::Platform
