// SPDX-License-Identifier: GPL-3.0-or-later
// The batch analysis' progress as the window and remote clients see it, and the shutdown's
// wait for pending jobs.

#include "audio/analysis/BatchAnalysisRelay.h"
#include "foundation/dispatch/Semaphore.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace TestFile_audio_analysis_BatchAnalysisRelayTest {

using namespace Corvelane;
using namespace Corvelane::Audio;

namespace {

// Records what the relay reports to the activity list, the window and the remote clients, so that
// the tests can compare it afterwards. In the first test a worker thread plays the analysis, from
// start through one progress call per job to end, while the test thread runs the main queue. The
// second test calls drainWait with nothing pending, with a job that never ends and with one that
// ends in time. The worker and the relay share one BatchAnalysisState, whose mutex guards the
// pending jobs.
class Activities : public BackgroundActivities {
public:
    std::int64_t open(int kind, const std::string&, std::shared_ptr<xplatform::Semaphore>, double total) override
    {
        const std::int64_t id = nextId++;
        open_[id] = total;
        kinds.push_back(kind);
        // This is the leading 0 in the expected window fractions; the remote list gets no such
        // entry, so it begins at 0.25.
        fractions.push_back(0);
        return id;
    }
    void close(std::int64_t id) override { open_.erase(id); }
    bool setDone(std::int64_t id, double, std::string& name, double& total) override
    {
        auto it = open_.find(id);
        // An id that was closed or never opened answers false and leaves name and total untouched.
        if (it == open_.end()) return false;
        name = "Analyzing";
        total = it->second;
        return true;
    }
    void setWindowProgress(double fraction) override { fractions.push_back(fraction); }
    void sendBackgroundTaskProgress(const std::string&, double fraction, bool) override { remote.push_back(fraction); }

    std::map<std::int64_t, double> open_;
    std::int64_t nextId = 0;
    std::vector<int> kinds;
    std::vector<double> fractions, remote;
};

bool pump(const std::function<bool()>& done)
{
    // The 30 second limit turns a callback that never comes into a failed expectation instead of a
    // hung run.
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(30));
}

}  // namespace

TEST(BatchAnalysisRelay, FourJobsShowTheirFractionsThenTheActivityCloses)
{
    auto state = std::make_shared<BatchAnalysisState>();
    state->totalJobs = 4;
    state->pending = {1, 2, 3, 4};
    state->stop = std::make_shared<xplatform::Semaphore>();
    Activities activities;
    bool finished = false;
    std::thread worker([&] {
        const auto id = BatchAnalysisRelay::start(state, activities);
        for (std::int64_t job = 1; job <= 4; ++job) {
            auto signal = std::make_shared<xplatform::Semaphore>();
            auto completion = BatchAnalysisRelay::jobCompletion(signal);
            completion(false);
            completion(true);  // finished before the worker waits: no block
            // Nothing signals after this point, so the wait can return only because the
            // completion's signal was kept.
            signal->wait(-1);
            std::int64_t done;
            {
                // After job 1 three are left, so done is 4 - 3 = 1 and the fraction 0.25. The lock
                // ends with this scope, before progress gets the same state.
                std::lock_guard guard(state->mutex);
                std::erase(state->pending, job);
                done = state->totalJobs - static_cast<std::int64_t>(state->pending.size());
            }
            BatchAnalysisRelay::progress(state, activities, id, done);
        }
        BatchAnalysisRelay::end(state, activities, id);
        finished = true;
    });
    ASSERT_TRUE(pump([&] { return finished; }));
    worker.join();
    // Work still queued by the worker's last calls has to run before the records are compared.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(activities.kinds, std::vector<int>{2});
    EXPECT_EQ(activities.fractions, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(activities.remote, (std::vector<double>{0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(activities.open_.empty());
}

TEST(BatchAnalysisRelay, ShutdownWaitsForPendingJobsButNotForEver)
{
    auto state = std::make_shared<BatchAnalysisState>();
    bool continued = false;
    BatchAnalysisRelay::drainWait(state, [&] { continued = true; });
    EXPECT_TRUE(continued);  // nothing pending: at once

    state->pending = {7};
    state->stop = std::make_shared<xplatform::Semaphore>();
    continued = false;
    BatchAnalysisRelay::drainWait(state, [&] { continued = true; }, std::chrono::milliseconds(5),
                                  std::chrono::milliseconds(50));
    EXPECT_TRUE(state->stop->wait(0));  // the running analysis is told to stop
    // The job never ends: the bounded wait still lets the shutdown go on.
    EXPECT_TRUE(pump([&] { return continued; }));

    continued = false;
    // With a limit of one hour against pump's 30 seconds, only the emptied pending set can let
    // this wait go on in time.
    BatchAnalysisRelay::drainWait(state, [&] { continued = true; }, std::chrono::milliseconds(5),
                                  std::chrono::hours(1));
    std::thread([state] {
        std::lock_guard guard(state->mutex);
        state->pending.clear();
    }).join();
    EXPECT_TRUE(pump([&] { return continued; }));
}

}  // namespace TestFile_audio_analysis_BatchAnalysisRelayTest
