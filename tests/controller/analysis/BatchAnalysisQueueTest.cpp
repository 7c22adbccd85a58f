// SPDX-License-Identifier: GPL-3.0-or-later
// The batch loudness analysis over library albums, with the album task replaced by a fake
// the test finishes by hand: the activity and its progress, a list replaced while an album
// is in work, duplicates, a deleted album, a stop, and a stop left over from a finished batch.

#include "controller/analysis/BatchAnalysisQueue.h"

#include "foundation/dispatch/Semaphore.h"
#include "library/albums/Album.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace TestFile_controller_analysis_BatchAnalysisQueueTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Audio::BatchAnalysisQueue;

namespace {

class RecordedActivities : public Audio::BackgroundActivities {
public:
    std::int64_t open(int kind, const std::string&, std::shared_ptr<xplatform::Semaphore>, double total) override
    {
        events.push_back("open " + std::to_string(kind) + " " + std::to_string(int(total)));
        totals[nextId] = total;
        return nextId++;
    }
    void close(std::int64_t id) override
    {
        totals.erase(id);
        events.push_back("close");
        ++closed;
    }
    bool setDone(std::int64_t id, double done, std::string& name, double& total) override
    {
        if (!totals.count(id)) return false;
        events.push_back("done " + std::to_string(int(done)));
        name = "Batch";
        total = totals[id];
        return true;
    }
    void setWindowProgress(double) override {}
    void sendBackgroundTaskProgress(const std::string&, double fraction, bool) override { fractions.push_back(fraction); }

    std::vector<std::string> events;
    std::vector<double> fractions;
    std::map<std::int64_t, double> totals;
    std::int64_t nextId = 0;
    int closed = 0;
};

struct FakeTask {
    std::int64_t albumId;
    Audio::ReplayGainCallback callback;
    std::shared_ptr<xplatform::Semaphore> stop;
    bool* stopped;
};

class BatchQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (const char* title : {"A", "B", "C", "D"}) ids.push_back(insertAlbum(*library.db, title));
        queue = BatchAnalysisQueue::create(library.db.get(), activitiesOwner,
                                           [this](const Data::Album& album, Data::LibraryDatabase*, float* b, std::size_t n,
                                                  Audio::ReplayGainCallback callback,
                                                  std::shared_ptr<xplatform::Semaphore> stop, bool* stopped) {
                                               (void)b, (void)n;
                                               std::lock_guard lock(mutex);
                                               tasks.push_back({*album.albumId, std::move(callback), stop, stopped});
                                           });
    }
    bool pump(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(30));
    }
    std::size_t taskCount()
    {
        std::lock_guard lock(mutex);
        return tasks.size();
    }
    // Waits for the next album task and finishes it as the real task would, on the main thread.
    std::int64_t finishNext(bool stopped = false)
    {
        const std::size_t index = finishedCount++;
        EXPECT_TRUE(pump([&] { return taskCount() > index; }));
        FakeTask task;
        {
            std::lock_guard lock(mutex);
            task = tasks[index];
        }
        if (stopped) *task.stopped = true;
        task.callback(true, stopped ? 0 : 1, nullptr, 0);
        return task.albumId;
    }

    LibraryFile library;
    std::vector<std::int64_t> ids;
    std::shared_ptr<RecordedActivities> activitiesOwner = std::make_shared<RecordedActivities>();
    RecordedActivities& activities = *activitiesOwner;
    std::shared_ptr<BatchAnalysisQueue> queue;
    std::mutex mutex;
    std::vector<FakeTask> tasks;
    std::size_t finishedCount = 0;
};

}  // namespace

TEST_F(BatchQueue, ThreeAlbumsInOrderWithOneActivity)
{
    queue->start({ids[0], ids[1], ids[2]});
    EXPECT_EQ(finishNext(), ids[0]);
    EXPECT_EQ(finishNext(), ids[1]);
    EXPECT_EQ(finishNext(), ids[2]);
    ASSERT_TRUE(pump([&] { return activities.closed == 1; }));
    EXPECT_EQ(activities.events, (std::vector<std::string>{"open 2 3", "done 1", "done 2", "done 3", "close"}));
    EXPECT_EQ(activities.fractions, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_TRUE(queue->pendingAlbumIds().empty());
}

TEST_F(BatchQueue, AReplacedListDuplicatesAndADeletedAlbum)
{
    queue->start({ids[0], ids[1]});
    ASSERT_TRUE(pump([&] { return taskCount() == 1; }));
    // While A is in work: a new list naming A again, B twice and an album that is gone.
    queue->start({ids[0], ids[2], ids[2], 9999, ids[3]});
    EXPECT_EQ(finishNext(), ids[0]);
    EXPECT_EQ(finishNext(), ids[2]);
    EXPECT_EQ(finishNext(), ids[3]);
    ASSERT_TRUE(pump([&] { return activities.closed == 1; }));
    // A once, C once for both entries, 9999 skipped but counted.
    EXPECT_EQ(activities.events, (std::vector<std::string>{"open 2 2", "done 1", "done 3", "done 4", "done 5", "close"}));
}

TEST_F(BatchQueue, AStopEmptiesTheListWithoutFurtherProgress)
{
    queue->start({ids[0], ids[1], ids[2]});
    EXPECT_EQ(finishNext(), ids[0]);
    EXPECT_EQ(finishNext(true), ids[1]);
    ASSERT_TRUE(pump([&] { return activities.closed == 1; }));
    EXPECT_EQ(activities.events, (std::vector<std::string>{"open 2 3", "done 1", "close"}));
    EXPECT_TRUE(queue->pendingAlbumIds().empty());
    EXPECT_EQ(taskCount(), 2u);
}

TEST_F(BatchQueue, AStopGivenAfterABatchEndedDoesNotStopTheNext)
{
    queue->start({ids[0]});
    finishNext();
    ASSERT_TRUE(pump([&] { return activities.closed == 1; }));
    queue->stopSemaphore()->signal();
    queue->start({ids[1]});
    ASSERT_TRUE(pump([&] { return taskCount() == 2; }));
    // The album task of the new batch finds no stop waiting for it.
    std::shared_ptr<xplatform::Semaphore> stop;
    {
        std::lock_guard lock(mutex);
        stop = tasks[1].stop;
    }
    EXPECT_FALSE(stop->wait(0));
    finishNext();
    ASSERT_TRUE(pump([&] { return activities.closed == 2; }));
}

}  // namespace TestFile_controller_analysis_BatchAnalysisQueueTest
