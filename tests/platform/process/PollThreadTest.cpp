// SPDX-License-Identifier: GPL-3.0-or-later
// The poll thread's teardown from any thread, its own included.

#include "platform/process/PollThread.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <utility>

namespace TestFile_platform_process_PollThreadTest {

using Corvelane::Platform::PollThread;

// What owns a poll thread, as a watcher does.
struct Owner {
    std::unique_ptr<PollThread> thread;
};

// A step that releases the owner's last reference destroys the poll thread on that very
// thread: it is let go and ends, where a join would throw "Resource deadlock avoided".
TEST(PollThread, AStepThatReleasesTheLastOwnerEndsTheThreadWithoutJoiningItself)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    auto owner = std::make_shared<Owner>();
    auto held = std::make_shared<std::shared_ptr<Owner>>(owner);
    std::promise<void> released;
    owner->thread = std::make_unique<PollThread>(pipeFds[0], POLLIN, [held, &released](short) {
        // The owner goes here, on the poll thread, with the thread object inside it.
        std::exchange(*held, nullptr).reset();
        released.set_value();
        return -1;
    });
    std::weak_ptr<Owner> watch = owner;
    owner.reset();
    ASSERT_FALSE(watch.expired()) << "the step holds the last reference";
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    released.get_future().wait();
    EXPECT_TRUE(watch.expired());
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
}

// From another thread the destructor stops and joins a thread waiting with no time-out.
TEST(PollThread, AnOwnerOnAnotherThreadStopsAndJoinsAWaitingThread)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    int steps = 0;
    {
        PollThread thread(pipeFds[0], POLLIN, [&steps](short) {
            ++steps;
            return -1;
        });
        EXPECT_TRUE(thread.running());
    }
    EXPECT_EQ(steps, 0);
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
}

}  // namespace TestFile_platform_process_PollThreadTest
