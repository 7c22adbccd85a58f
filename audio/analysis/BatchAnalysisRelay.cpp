// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/analysis/BatchAnalysisRelay.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace Corvelane::Audio {

namespace {

constexpr int kBatchAnalysisActivity = 2;

bool hasPending(BatchAnalysisState& state)
{
    std::lock_guard guard(state.mutex);
    return !state.pending.empty();
}

}  // namespace

std::int64_t BatchAnalysisRelay::start(const std::shared_ptr<BatchAnalysisState>& state,
                                       BackgroundActivities& activities)
{
    std::int64_t id = 0;
    Dispatch::runOnMainAndWait([&] {
        id = activities.open(kBatchAnalysisActivity, "", state->stop, static_cast<double>(state->totalJobs));
    });
    return id;
}

void BatchAnalysisRelay::progress(const std::shared_ptr<BatchAnalysisState>& state, BackgroundActivities& activities,
                                  std::int64_t activityId, std::int64_t done)
{
    Dispatch::runOnMain([state, &activities, activityId, done] {
        std::string name;
        double total = 0;
        if (!activities.setDone(activityId, static_cast<double>(done), name, total) || total <= 0) return;
        const double fraction = std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
        activities.setWindowProgress(fraction);
        activities.sendBackgroundTaskProgress(name, fraction, true);
    });
}

void BatchAnalysisRelay::end(const std::shared_ptr<BatchAnalysisState>& state, BackgroundActivities& activities,
                             std::int64_t activityId)
{
    Dispatch::runOnMainAndWait([&state, &activities, activityId] {
        (void)state;
        activities.close(activityId);
    });
}

std::function<void(bool)> BatchAnalysisRelay::jobCompletion(std::shared_ptr<xplatform::Semaphore> waitSignal)
{
    return [waitSignal = std::move(waitSignal)](bool done) {
        if (done) waitSignal->open();
    };
}

void BatchAnalysisRelay::drainWait(const std::shared_ptr<BatchAnalysisState>& state, std::function<void()> continuation,
                                   std::chrono::milliseconds poll, std::chrono::milliseconds limit)
{
    if (!state || !hasPending(*state)) {
        continuation();
        return;
    }
    if (state->stop) state->stop->open();
    Dispatch::runAsync([state, continuation = std::move(continuation), poll, limit] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (hasPending(*state)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                logMessage("Batch analysis still running at shutdown; quitting without waiting for it", 2);
                break;
            }
            std::this_thread::sleep_for(poll);
        }
        Dispatch::runOnMain(continuation);
    });
}

}  // namespace Corvelane::Audio
