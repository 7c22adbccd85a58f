// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/analysis/BatchAnalysisQueue.h"

#include "foundation/dispatch/Semaphore.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cstdlib>

namespace Corvelane::Audio {

// Works through a list of album ids on one low-priority worker and reports progress on the main
// queue. A call to start fills the shared pending list under its mutex; m_runJobs takes the front
// id, loads the album, hands it to the album task and waits for the finished call before taking
// the next. The id in work stays in the list until then, which is how start tells a running worker
// from none. One sample buffer passes from album to album and is freed at the end.
std::shared_ptr<BatchAnalysisQueue> BatchAnalysisQueue::create(Data::LibraryDatabase* database,
                                                               std::shared_ptr<BackgroundActivities> activities,
                                                               AlbumTask albumTask)
{
    return std::shared_ptr<BatchAnalysisQueue>(new BatchAnalysisQueue(database, activities, std::move(albumTask)));
}

BatchAnalysisQueue::BatchAnalysisQueue(Data::LibraryDatabase* database, std::shared_ptr<BackgroundActivities> activities,
                                       AlbumTask albumTask)
    : m_database(database),
      m_activities(std::move(activities)),
      m_albumTask(albumTask ? std::move(albumTask) : AlbumTask(&DynamicsAnalyzer::computeReplayGain)),
      m_state(std::make_shared<BatchAnalysisState>())
{
    m_state->stop = std::make_shared<xplatform::Semaphore>();
}

void BatchAnalysisQueue::start(std::vector<std::int64_t> albumIds)
{
    bool idle = false;
    {
        std::lock_guard lock(m_state->mutex);
        idle = m_state->pending.empty();
        m_state->totalJobs = std::int64_t(albumIds.size());
        m_state->pending = std::move(albumIds);
        // An empty list needs no worker; a running one ends after the album in work, as it then
        // finds nothing pending.
        if (m_state->pending.empty()) idle = false;
    }
    if (!idle) return;
    // If the queue is gone before the job begins, nothing runs; once begun, the locked pointer
    // keeps the queue alive to the end of the batch.
    Dispatch::runAsync(
        [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->m_runJobs();
        },
        Dispatch::Priority::Low);
}

std::vector<std::int64_t> BatchAnalysisQueue::pendingAlbumIds() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pending;
}

void BatchAnalysisQueue::m_runJobs()
{
    const auto& state = m_state;
    // A stop given after the previous batch ended was meant for that one.
    state->stop->reset();
    std::optional<std::int64_t> current;
    {
        std::lock_guard lock(state->mutex);
        if (!state->pending.empty()) current = state->pending.front();
    }
    const std::int64_t activity = BatchAnalysisRelay::start(state, *m_activities);
    float* buffer = nullptr;
    std::size_t bufferBytes = 0;
    bool stopped = false;
    while (current) {
        Data::Album album(m_database);
        bool exists = false;
        try {
            exists = m_database->runSync([&] { return album.load(*current); });
        } catch (...) {
            // A database error counts as a missing album: it is skipped but still leaves the list,
            // so the batch goes on.
            exists = false;
        }
        if (exists) {
            auto finished = std::make_shared<xplatform::Semaphore>();
            // The buffer comes back with the finished call, on the main thread or at once.
            auto handedBack = std::make_shared<std::pair<float*, std::size_t>>(buffer, bufferBytes);
            m_albumTask(album, m_database, buffer, bufferBytes,
                        [finished, handedBack](bool done, std::size_t, float* b, std::size_t bytes) {
                            if (!done) return;
                            *handedBack = {b, bytes};
                            finished->open();
                        },
                        state->stop, &stopped);
            // Until the finished call has come, `stopped` and the buffer pair are not settled; the
            // task may have replaced the buffer with a larger one.
            finished->wait(-1);
            buffer = handedBack->first;
            bufferBytes = handedBack->second;
        }
        std::int64_t done = 0;
        {
            std::lock_guard lock(state->mutex);
            if (stopped) {
                // Leftover ids would make the next start believe a worker is running, and it would
                // post no job.
                state->pending.clear();
                break;
            }
            const std::int64_t id = *current;
            // Removed by value, because start may have replaced the list meanwhile. Repeats go
            // too: {7, 9, 7} becomes {9} after album 7, and done is 3 − 1 = 2.
            state->pending.erase(std::remove(state->pending.begin(), state->pending.end(), id), state->pending.end());
            current.reset();
            if (!state->pending.empty()) current = state->pending.front();
            done = state->totalJobs - std::int64_t(state->pending.size());
        }
        // Posted with its own reference: it may run after the batch and the queue are gone.
        Dispatch::runOnMain([activities = m_activities, activity, done] {
            std::string name;
            double total = 0;
            if (!activities->setDone(activity, double(done), name, total) || total <= 0) return;
            const double fraction = std::clamp(double(done) / total, 0.0, 1.0);
            activities->setWindowProgress(fraction);
            activities->sendBackgroundTaskProgress(name, fraction, true);
        });
    }
    std::free(buffer);
    BatchAnalysisRelay::end(state, *m_activities, activity);
}

}  // namespace Corvelane::Audio
