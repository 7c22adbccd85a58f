// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch loudness analysis reports its start, progress and end to the main thread through
// these relays, and the shutdown waits through drainWait until no analysis job is pending.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Audio {

// What the relays read of the analysis queue.
struct BatchAnalysisState {
    std::mutex mutex;
    std::vector<std::int64_t> pending;  // under mutex
    std::int64_t totalJobs = 0;
    std::shared_ptr<xplatform::Semaphore> stop;
};

// The application's background activities, the window's progress indicator and the remote
// clients' background-task event. Main thread.
class BackgroundActivities {
public:
    virtual ~BackgroundActivities() = default;
    // Opens an activity (kind 2 is the batch analysis) and returns its id.
    virtual std::int64_t open(int kind, const std::string& detail, std::shared_ptr<xplatform::Semaphore> stop,
                              double total) = 0;
    virtual void close(std::int64_t id) = 0;
    // Sets the done count of an activity; false when there is no such activity. Gives its
    // name and total.
    virtual bool setDone(std::int64_t id, double done, std::string& name, double& total) = 0;
    virtual void setWindowProgress(double fraction) = 0;
    virtual void sendBackgroundTaskProgress(const std::string& name, double fraction, bool running) = 0;
};

class BatchAnalysisRelay {
public:
    // Opens the batch's activity on the main thread and waits for it. Worker thread.
    static std::int64_t start(const std::shared_ptr<BatchAnalysisState>& state, BackgroundActivities& activities);
    // Posts the progress after a job (done = total minus still pending). Worker thread.
    static void progress(const std::shared_ptr<BatchAnalysisState>& state, BackgroundActivities& activities,
                         std::int64_t activityId, std::int64_t done);
    // Closes the activity on the main thread and waits for it. Worker thread.
    static void end(const std::shared_ptr<BatchAnalysisState>& state, BackgroundActivities& activities,
                    std::int64_t activityId);
    // The completion an analysis calls; when done it opens the job's wait signal.
    static std::function<void(bool done)> jobCompletion(std::shared_ptr<xplatform::Semaphore> waitSignal);

    // One step of the shutdown: with jobs pending, opens the stop semaphore and waits on the
    // pool, polling every `poll`, until the list is empty or `limit` has passed (a job that
    // hangs must not keep the program from quitting), then posts the continuation to the main
    // queue; with nothing pending the continuation runs at once. Main thread.
    static void drainWait(const std::shared_ptr<BatchAnalysisState>& state, std::function<void()> continuation,
                          std::chrono::milliseconds poll = std::chrono::milliseconds(100),
                          std::chrono::milliseconds limit = std::chrono::seconds(10));
};

}  // namespace Corvelane::Audio
