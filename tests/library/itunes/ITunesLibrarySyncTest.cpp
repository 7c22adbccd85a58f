#include "library/itunes/ITunesLibrarySync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_library_itunes_ITunesLibrarySyncTest {

using namespace Corvelane::ITunes;

namespace {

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
