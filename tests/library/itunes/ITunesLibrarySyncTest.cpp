// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/itunes/ITunesLibrarySync.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesLibrarySyncTest {

using namespace Corvelane::ITunes;

namespace {

TEST(ITunesLibrarySync, AMainThreadAnswerComesFromTheMainQueueOrAtOnceOnIt)
{
    // The default hand-over is the main queue: asked from another thread, the answer waits
    // for a turn of the queue; asked on the main thread, it is given at once.
    auto sync = ITunesLibrarySync::create(nullptr, nullptr);
    EXPECT_EQ(sync->callOnMain([] { return std::int64_t(7); }), 7);
    auto asked = std::async(std::launch::async, [&] { return sync->callOnMain([] { return std::int64_t(8); }); });
    ASSERT_TRUE(Corvelane::Dispatch::MainQueue::instance().runUntil(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20)));
    EXPECT_EQ(asked.get(), 8);
}

TEST(ITunesLibrarySync, StopWhileIdleCompletesAtOnce)
{
    auto sync = ITunesLibrarySync::create(nullptr, nullptr);
    int calls = 0;
    sync->stop([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(sync->stopRequested()) << "a stop with nothing running requests nothing";
}

TEST(ITunesLibrarySync, StopDuringARunCompletesAtItsEndWithTheLastCompletionOnly)
{
    auto sync = ITunesLibrarySync::create(nullptr, nullptr);
    ASSERT_TRUE(sync->begin(ITunesSyncState::Synchronising));
    EXPECT_FALSE(sync->begin(ITunesSyncState::RemovingITunesTracks)) << "a start while running does nothing";
    EXPECT_EQ(sync->state(), ITunesSyncState::Synchronising);

    std::vector<std::string> calls;
    sync->stop([&] { calls.push_back("first"); });
    sync->stop([&] { calls.push_back("second"); });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sync->stopRequested());
    EXPECT_TRUE(sync->stopRequested()) << "every poll sees the request";

    sync->finish();
    EXPECT_EQ(sync->state(), ITunesSyncState::Idle);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_TRUE(sync->stopRequested()) << "the request outlives the pass";

    // The next pass clears it, and its end does not run the old completion again.
    ASSERT_TRUE(sync->begin(ITunesSyncState::Synchronising));
    sync->clearStopRequest();
    EXPECT_FALSE(sync->stopRequested());
    sync->finish();
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace

}  // namespace TestFile_library_itunes_ITunesLibrarySyncTest
