// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The batch loudness analysis: a list of library albums measured one after the other in the
// background (the ReplayGain and dynamics task per album), shown as one background activity
// whose stop semaphore stops the batch. One queue per application, owned by a shared pointer.

#include "audio/analysis/BatchAnalysisRelay.h"
#include "controller/analysis/DynamicsAnalyzer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Corvelane::Data {
class Album;
class LibraryDatabase;
}  // namespace Corvelane::Data

namespace Corvelane::Audio {

class BatchAnalysisQueue : public std::enable_shared_from_this<BatchAnalysisQueue> {
public:
    // The album task; computeReplayGain unless a test puts another in.
    using AlbumTask = std::function<void(const Data::Album&, Data::LibraryDatabase*, float*, std::size_t,
                                         ReplayGainCallback, std::shared_ptr<xplatform::Semaphore>, bool*)>;

    // Main thread.
    static std::shared_ptr<BatchAnalysisQueue> create(Data::LibraryDatabase* database,
                                                      std::shared_ptr<BackgroundActivities> activities,
                                                      AlbumTask albumTask = {});

    // Replaces the pending list; starts a worker when none runs (a running one takes up the
    // new list after the album in work). Main thread.
    void start(std::vector<std::int64_t> albumIds);
    // A copy of the albums still to analyse, the first one in work. Any thread.
    std::vector<std::int64_t> pendingAlbumIds() const;
    // Signalling it once stops the batch.
    const std::shared_ptr<xplatform::Semaphore>& stopSemaphore() const { return m_state->stop; }
    // What the shutdown waits on (BatchAnalysisRelay::drainWait).
    const std::shared_ptr<BatchAnalysisState>& state() const { return m_state; }

private:
    BatchAnalysisQueue(Data::LibraryDatabase* database, std::shared_ptr<BackgroundActivities> activities,
                       AlbumTask albumTask);
    void m_runJobs();

    Data::LibraryDatabase* m_database;
    std::shared_ptr<BackgroundActivities> m_activities;
    AlbumTask m_albumTask;
    std::shared_ptr<BatchAnalysisState> m_state;
};

}  // namespace Corvelane::Audio
