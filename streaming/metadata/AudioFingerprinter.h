// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The background identification of library tracks: a queue of tracks, one worker on the
// low-priority pool that takes them one at a time (the recording lookup for a track with a
// MusicBrainz id, the fingerprint lookup for one without), retries of lookups that got no
// answer, progress for the settings page, change sets published in batches, and a
// preference that remembers an interrupted run across launches.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/metadata/MusicBrainzMatch.h"
#include "streaming/metadata/IdentificationLookup.h"

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Online {

class FingerprintContext;

class AudioFingerprinter : public std::enable_shared_from_this<AudioFingerprinter> {
public:
    // (done, total, current file: empty at the start and the end of a run).
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total, const std::string& file)>;

    // Registers the change listener; `lookup` carries the metadata service's address (a
    // setting: without one the service stays idle and says so once in the log). The database
    // and the preferences outlive the service. Main thread.
    static std::shared_ptr<AudioFingerprinter> create(Data::LibraryDatabase& database, Data::LibraryPreferences& preferences,
                                                      IdentificationLookup lookup);
    ~AudioFingerprinter();
    AudioFingerprinter(const AudioFingerprinter&) = delete;
    AudioFingerprinter& operator=(const AudioFingerprinter&) = delete;

    // Queues every track still to be identified: with `resumeInterrupted` those whose data is
    // not marked loaded, otherwise also those still without a MusicBrainz id. Main thread
    // (blocks on the database thread).
    void start(bool resumeInterrupted);
    // Queues tracks, counting `alreadyDone` tracks of the run as done. Any thread.
    void enqueue(std::vector<FingerprintQueueItem> items, std::uint64_t alreadyDone);
    // The change listener: every inserted "tracks" row is queued. Main thread.
    void onDatabaseChanges(const Data::DbChangeSet& changes);
    // Replaces the progress report and calls it at once with the last counts. Main thread.
    void setProgressCallback(Progress progress);
    // Called once at the end of the next run, then forgotten. Main thread.
    void setFinishedCallback(std::function<void()> finished);
    // Interrupts the run at the next block decoded or the next track; the track at hand is
    // left as it was. Any thread.
    void stop();
    // The quit's stop: no change set reaches the service afterwards, the run at hand is
    // interrupted, and `stopped` is called once no worker runs (at once when none does; else
    // on the worker's thread). Main thread.
    void shutDown(std::function<void()> stopped);
    bool running() const { return m_running.load(); }
    // Tracks without MusicBrainz data. Any thread but the database thread's callers.
    static std::int64_t countTracksToFingerprint(Data::LibraryDatabase& database);

private:
    AudioFingerprinter(Data::LibraryDatabase& database, Data::LibraryPreferences& preferences, IdentificationLookup lookup);

    enum class Outcome { done, retry, stopped };
    void m_run();
    // One run's start step to its end step; true when the run was stopped.
    bool m_runItems();
    Outcome m_process(FingerprintQueueItem& item, bool completion, bool& announced);
    void m_report(std::uint64_t done, std::uint64_t total, const std::string& file, bool wait);
    void m_endStep(bool stopped, std::uint64_t done);

    Data::LibraryDatabase& m_database;
    Data::LibraryPreferences& m_preferences;
    const IdentificationLookup m_lookup;
    std::optional<std::uint64_t> m_listener;
    std::unique_ptr<FingerprintContext> m_context;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    bool m_idleLogged = false;

    // Main thread only.
    Progress m_onProgress;
    std::function<void()> m_onFinished;
    std::uint64_t m_lastDone = 0;
    std::uint64_t m_lastTotal = 0;

    // Guards the lists and the counts.
    std::mutex m_mutex;
    std::vector<FingerprintQueueItem> m_queue;
    std::vector<FingerprintQueueItem> m_retryQueue;
    std::uint64_t m_total = 0;
    std::uint64_t m_doneAtStop = 0;
    // Waiting for the worker to end at quit; a run queued meanwhile is not begun.
    std::vector<std::function<void()>> m_whenStopped;
};

}  // namespace Corvelane::Online
