// SPDX-License-Identifier: GPL-3.0-or-later
// Posting work: a throwing job leaves its queue running, a waiting post returns after its
// job and is refused on the main thread, and an id-set snapshot does not follow its source.

#include "foundation/dispatch/PromisedTask.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace TestFile_foundation_dispatch_PromisedTaskTest {

using namespace Corvelane;

namespace {

TEST(PromisedTask, AThrowingJobIsKeptInThePromise)
{
    Util::PromisedTask task([] { throw std::runtime_error("lost"); });
    auto future = task.future();
    EXPECT_NO_THROW(task.run());
    EXPECT_THROW(future.get(), std::runtime_error);
}

TEST(PromisedTask, PostedJobsThatThrowLeaveBothQueuesRunning)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (auto queue : {Util::TaskQueue::global, Util::TaskQueue::main}) {
        std::promise<void> later;
        auto ran = later.get_future();
        Util::postTask(queue, [] { throw std::runtime_error("first"); });
        Util::postTask(queue, [&later] { later.set_value(); });
        if (queue == Util::TaskQueue::main) {
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return ran.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::minutes(1)));
        }
        ran.get();
    }
}

TEST(PromisedTask, WaitingPostsReturnAfterTheJobAndAreRefusedOnTheMainThread)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    bool ranOnMain = false;
    EXPECT_FALSE(Util::postTaskAndWait(Util::TaskQueue::main, [&] { ranOnMain = true; }));
    EXPECT_FALSE(Util::postTaskAndWait(Util::TaskQueue::global, [&] { ranOnMain = true; }));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(ranOnMain);

    // From a worker: the main thread runs the job while the worker waits, and the worker
    // sees its effect as soon as the call returns; a throwing job returns too.
    std::atomic<bool> published{false};
    std::atomic<bool> sawIt{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        bool threadWasMain = true;
        const bool done = Util::postTaskAndWait(Util::TaskQueue::main, [&] {
            threadWasMain = Dispatch::isMainThread();
            published = true;
        });
        sawIt = done && published && threadWasMain;
        Util::postTaskAndWait(Util::TaskQueue::main, [] { throw std::runtime_error("dropped"); });
        finished = true;
    });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return finished.load(); }, std::chrono::minutes(1)));
    worker.join();
    EXPECT_TRUE(sawIt);
}

TEST(PromisedTask, ALockedIdSetCopyIsASnapshot)
{
    std::mutex mutex;
    std::set<std::string> favorites{"a1", "b2"};
    const auto copy = Controller::copyLockedIdSet(mutex, favorites);
    favorites.insert("c3");
    favorites.erase("a1");
    EXPECT_EQ(copy, (std::set<std::string>{"a1", "b2"}));
    EXPECT_EQ(Controller::copyLockedIdSet(mutex, favorites), (std::set<std::string>{"b2", "c3"}));
    EXPECT_FALSE(copy.count("A1"));
    EXPECT_FALSE(copy.count(" a1"));
}

}  // namespace

}  // namespace TestFile_foundation_dispatch_PromisedTaskTest
