// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/metadata/AudioFingerprinter.h"

#include "audio/fingerprint/FingerprintContext.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/metadata/MatchUpdate.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Online {

namespace {

// Identifies library tracks in the background. Rows listed by a started run and rows newly
// inserted in the database both go through one queue, which a single low-priority worker empties
// track by track, looking each up by its recording id or its audio fingerprint and writing the
// result back. Lookups that got no answer move to a second queue for another try. m_mutex guards
// both queues, the total and the run flags, while progress and end-of-run callbacks run on the
// main thread. A preference marks the work as pending from queueing until a run ends unstopped
// with nothing left.
constexpr const char* PendingPreference = "fingerprintingPostSyncNotCompleted";
// Lookups of one track: the first attempt and three retries.
constexpr std::int32_t MaxRetries = 3;
constexpr std::uint64_t PublishEvery = 100;

std::int64_t countOf(Data::LibraryDatabase& database, const char* sql)
{
    return database.runSync([&] {
        Platform::SqliteStatement statement(database.connection(), sql);
        return statement.step() ? statement.columnInt64(0) : std::int64_t(0);
    });
}

// Removes every entry with this id, so a track queued twice is handled once and the done count
// then rises by two.
std::size_t eraseTrack(std::vector<FingerprintQueueItem>& list, std::int64_t trackId)
{
    return std::size_t(std::erase_if(list, [&](const FingerprintQueueItem& item) { return item.trackId == trackId; }));
}

}  // namespace

std::shared_ptr<AudioFingerprinter> AudioFingerprinter::create(Data::LibraryDatabase& database,
                                                               Data::LibraryPreferences& preferences,
                                                               IdentificationLookup lookup)
{
    std::shared_ptr<AudioFingerprinter> service(new AudioFingerprinter(database, preferences, std::move(lookup)));
    std::weak_ptr<AudioFingerprinter> weak = service;
    // The listener holds a weak reference only; a strong one would keep the service alive through
    // the database, and the destructor that removes the listener could not run.
    service->m_listener = database.addChangeListener([weak](const Data::DbChangeSet& changes) {
        if (auto self = weak.lock())
            self->onDatabaseChanges(changes);
    });
    return service;
}

AudioFingerprinter::AudioFingerprinter(Data::LibraryDatabase& database, Data::LibraryPreferences& preferences,
                                       IdentificationLookup lookup)
    : m_database(database), m_preferences(preferences), m_lookup(std::move(lookup))
{
}

AudioFingerprinter::~AudioFingerprinter()
{
    if (m_listener)
        m_database.removeChangeListener(*m_listener);
}

std::int64_t AudioFingerprinter::countTracksToFingerprint(Data::LibraryDatabase& database)
{
    // Same condition as the list that start(false) queues, so this is the number of rows such a
    // run would take.
    return countOf(database, "SELECT COUNT(track_id) FROM tracks WHERE mbid IS NULL OR mbdata_loaded = 0");
}

void AudioFingerprinter::start(bool resumeInterrupted)
{
    // A full run also takes rows whose data is loaded but which have no mbid; a resumed run leaves
    // those alone.
    const char* listSql = resumeInterrupted ? "SELECT track_id, mbid FROM tracks WHERE mbdata_loaded = 0"
                                            : "SELECT track_id, mbid FROM tracks WHERE mbid IS NULL OR mbdata_loaded = 0";
    // Counts the rows the list leaves out, so progress covers the whole library: with 1000 tracks
    // and 300 to do, a fresh run starts at 700 of 1000.
    const char* doneSql = resumeInterrupted
                              ? "SELECT COUNT(track_id) FROM tracks WHERE mbdata_loaded != 0"
                              : "SELECT COUNT(track_id) FROM tracks WHERE mbid IS NOT NULL AND mbdata_loaded != 0";
    std::vector<FingerprintQueueItem> items = m_database.runSync([&] {
        std::vector<FingerprintQueueItem> list;
        Platform::SqliteStatement statement(m_database.connection(), listSql);
        while (statement.step()) {
            FingerprintQueueItem item;
            item.trackId = statement.columnInt64(0);
            item.fingerprintAllowed = statement.columnIsNull(1);
            // Without this a full run would queue loaded tracks that have no mbid, only for
            // m_process to skip them.
            item.reprocessLoaded = !resumeInterrupted;
            list.push_back(std::move(item));
        }
        return list;
    });
    const std::uint64_t alreadyDone = std::uint64_t(std::max<std::int64_t>(countOf(m_database, doneSql), 0));
    if (!items.empty())
        enqueue(std::move(items), alreadyDone);
}

void AudioFingerprinter::onDatabaseChanges(const Data::DbChangeSet& changes)
{
    std::vector<FingerprintQueueItem> items;
    for (const Data::DbChange& change : changes.inserted) {
        std::string table = change.table;
        // The table name is compared in lower case, so "Tracks" matches too. Taking an unsigned
        // char matters, since std::tolower is undefined for negative values other than EOF.
        std::transform(table.begin(), table.end(), table.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (table != "tracks")
            continue;
        FingerprintQueueItem item;
        item.trackId = change.rowid;
        item.fingerprintAllowed = true;
        items.push_back(item);
    }
    if (!items.empty())
        enqueue(std::move(items), 0);
}

void AudioFingerprinter::enqueue(std::vector<FingerprintQueueItem> items, std::uint64_t alreadyDone)
{
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With no service address the items are dropped here: nothing is queued, no run is marked
        // as pending and no worker starts.
        if (!m_lookup.configured()) {
            if (!m_idleLogged)
                // An information, not a warning: identification is off until someone gives the
                // service's address, and a machine where nobody asked for it is as it should be.
                logMessage("AudioFingerprinting: no metadata service address is set; tracks are not identified",
                           Util::LogInfo);
            m_idleLogged = true;
            return;
        }
        // Written under the lock, so that the end of a run cannot overwrite it afterwards.
        m_preferences.setValue(PendingPreference, "1");
        // The tracks are loaded by the worker, not here: this is often the main thread.
        if (!m_running)
            m_total = m_retryQueue.size();
        // A new run counts retries left over from a stopped one: 2 of those and 5 new items give a
        // total of 7, and done is 7 - 5 - 2 = 0. Adding 3 items during the run raises the total to
        // 10 and leaves done unchanged.
        m_total += alreadyDone + items.size();
        for (FingerprintQueueItem& item : items)
            m_queue.push_back(std::move(item));
        if (!m_running && !m_queue.empty()) {
            // Set under the lock, so two callers at once cannot both start a worker.
            m_running = true;
            startWorker = true;
        }
    }
    if (startWorker) {
        // If the service is gone before the task begins, the task does nothing; once begun, its
        // strong reference keeps the service alive to the end of m_run.
        std::weak_ptr<AudioFingerprinter> weak = weak_from_this();
        Dispatch::runAsync(
            [weak] {
                if (auto self = weak.lock())
                    self->m_run();
            },
            Dispatch::Priority::Low);
    }
}

void AudioFingerprinter::setProgressCallback(Progress progress)
{
    // The callback and the last values are used without a lock because the worker's reports touch
    // them on the main thread; call this there too. The immediate call shows a new listener the
    // current state.
    m_onProgress = std::move(progress);
    if (m_onProgress)
        m_onProgress(m_lastDone, m_lastTotal, {});
}

// Serves one run end only, since m_endStep takes the callback out before calling it.
void AudioFingerprinter::setFinishedCallback(std::function<void()> finished) { m_onFinished = std::move(finished); }

// Only raises a flag, which the worker sees during fingerprinting or after the track at hand.
// Raised while nothing runs, it is cleared when the next run begins.
void AudioFingerprinter::stop() { m_stop = true; }

void AudioFingerprinter::shutDown(std::function<void()> stopped)
{
    if (m_listener)
        m_database.removeChangeListener(*m_listener);
    // Emptied so that the destructor does not remove the listener a second time.
    m_listener.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The worker clears m_running and collects m_whenStopped under one lock, so a callback
        // added here is sure to be called. It then runs on the worker's thread, otherwise on the
        // caller's.
        if (m_running) {
            m_stop = true;
            m_whenStopped.push_back(std::move(stopped));
            return;
        }
    }
    if (stopped)
        stopped();
}

void AudioFingerprinter::m_report(std::uint64_t done, std::uint64_t total, const std::string& file, bool wait)
{
    // Database changes are published in batches, when done is 99, 199 and so on. A track put back
    // for retry leaves done as it was, so the same value can publish again.
    const bool publish = !wait && done % PublishEvery == PublishEvery - 1;
    std::weak_ptr<AudioFingerprinter> weak = weak_from_this();
    auto task = [weak, done, total, file, publish] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_lastDone = done;
        self->m_lastTotal = total;
        if (self->m_onProgress)
            self->m_onProgress(done, total, file);
        if (publish)
            self->m_database.publishTaggedChanges(IdentificationChangeTag);
    };
    // m_mutex must not be held for the waiting form: the main thread may itself be waiting for
    // that lock in enqueue or shutDown, and neither side could go on.
    if (wait)
        Dispatch::runOnMainAndWait(task);
    else
        Dispatch::runOnMain(task);
}

void AudioFingerprinter::m_run()
{
    for (;;) {
        const bool stopped = m_runItems();
        std::uint64_t done = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A stopped run has already emptied m_queue, so counting here would take dropped
            // tracks for done ones. With a total of 10, 6 queued and 1 to retry, 3 are done, but
            // after the clearing the sum would give 9.
            done = stopped ? m_doneAtStop : m_total - m_queue.size() - m_retryQueue.size();
            m_total = 0;
        }
        m_endStep(stopped, done);
        std::vector<std::function<void()>> whenStopped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Tracks queued during the end step make a run of their own, unless the service
            // is being shut down.
            if (!m_queue.empty() && m_whenStopped.empty())
                continue;
            m_running = false;
            whenStopped.swap(m_whenStopped);
        }
        // Called with the lock released, so a callback may call back into the service.
        for (auto& call : whenStopped)
            if (call)
                call();
        return;
    }
}

void AudioFingerprinter::m_endStep(bool stopped, std::uint64_t done)
{
    // Waiting is what makes capturing `stopped` and `done` by reference valid.
    Dispatch::runOnMainAndWait([&] {
        {
            // "0" means nothing is pending. A run stopped before its first track has done 0, so at
            // least 1 is written to keep it from looking finished.
            std::lock_guard<std::mutex> lock(m_mutex);
            // A track queued meanwhile has marked a run as pending again: keep that.
            if (m_queue.empty())
                m_preferences.setValue(PendingPreference, stopped ? std::to_string(std::max<std::uint64_t>(done, 1)) : "0");
        }
        m_lastDone = 0;
        m_lastTotal = 0;
        if (m_onProgress)
            m_onProgress(0, 0, {});
        m_database.publishTaggedChanges(IdentificationChangeTag);
        // The member is emptied before the call, so the callback can set a new one for the next
        // run without losing it.
        if (auto finished = std::exchange(m_onFinished, nullptr))
            finished();
    });
}

bool AudioFingerprinter::m_runItems()
{
    std::optional<FingerprintQueueItem> current;
    bool fromQueue = false;
    std::uint64_t done = 0, total = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stop asked for before this run belongs to an earlier one; a shut-down does not.
        if (m_whenStopped.empty())
            m_stop = false;
        // The item is copied and stays in its queue while it is worked on, so the done count does
        // not include it yet.
        if (!m_queue.empty()) {
            current = m_queue.front();
            fromQueue = true;
        } else if (!m_retryQueue.empty()) {
            current = m_retryQueue.front();
        }
        total = m_total;
        done = total - m_queue.size() - m_retryQueue.size();
    }
    m_report(done, total, {}, true);
    const bool completion = m_preferences.getMetadataCompletionUponSync();
    bool announced = false;
    while (current) {
        // An exception leaves this value in place, so the failing track is removed below instead
        // of being picked again without end.
        Outcome outcome = Outcome::done;
        try {
            outcome = m_process(*current, completion, announced);
        } catch (const std::exception&) {
            logMessage("AudioFingerprinting: Exception while analyzing track id " + std::to_string(current->trackId), 3);
        }
        // Taken only after m_process, so enqueue and shutDown are not held up by a lookup or an
        // analysis.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (outcome == Outcome::stopped || m_stop) {
            // The tracks not reached, and the one at hand, are not done.
            m_doneAtStop = m_total - m_queue.size() - m_retryQueue.size();
            // Only the main queue is dropped; tracks waiting for a retry stay for the next run.
            m_queue.clear();
            return true;
        }
        eraseTrack(m_queue, current->trackId);
        eraseTrack(m_retryQueue, current->trackId);
        bool requeued = false;
        // Failures raise the count to 1, 2 and 3; a fourth finds it at 3 and the track leaves the
        // run with nothing written to it.
        if (outcome == Outcome::retry && current->retryCount < MaxRetries) {
            ++current->retryCount;
            m_retryQueue.push_back(*current);
            requeued = true;
        }
        // Retries are spread between fresh tracks. With A, B and C queued and A failing, B comes
        // next; once B is settled A is tried again, and if it fails again C goes before its next
        // try. When only retries are left they follow one another without a pause.
        if (fromQueue && !requeued && !m_retryQueue.empty()) {
            current = m_retryQueue.front();
            fromQueue = false;
        } else if (!m_queue.empty()) {
            current = m_queue.front();
            fromQueue = true;
        } else if (!m_retryQueue.empty()) {
            current = m_retryQueue.front();
            fromQueue = false;
        } else {
            current.reset();
        }
    }
    return false;
}

AudioFingerprinter::Outcome AudioFingerprinter::m_process(FingerprintQueueItem& item, bool completion, bool& announced)
{
    Data::Track track(&m_database);
    // A track deleted since it was queued cannot be reloaded and simply counts as done.
    if (!track.reload(item.trackId) || track.type != Data::TrackType::libraryTrack)
        return Outcome::done;
    if (track.mbDataLoaded && !item.reprocessLoaded)
        return Outcome::done;
    const std::optional<std::string> location = track.fileLocation();
    if (!location)
        return Outcome::done;
    const std::string path = Util::fileUrlToPath(*location);
    {
        std::uint64_t done = 0, total = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            total = m_total;
            done = total - m_queue.size() - m_retryQueue.size();
        }
        m_report(done, total, path, false);
    }

    std::optional<LookupOutcome> outcome;
    if (!track.mbid.empty()) {
        outcome = m_lookup.lookupRecording(track.mbid);
    } else if (item.fingerprintAllowed) {
        if (!announced)
            logMessage("AudioFingerprinting: Starting analysis with file " + path, 1);
        announced = true;
        // The fingerprint is kept in the item, and the copy put in the retry queue carries it
        // along, so a retry repeats the lookup without analysing the audio again.
        if (item.fingerprint.empty()) {
            // Made at the first track that needs it and kept for later ones; only the worker uses
            // it, so it has no lock.
            if (!m_context)
                m_context = std::make_unique<FingerprintContext>();
            // Passing m_stop lets a stop break off the analysis in the middle of a file.
            const FingerprintResult result = m_context->compute(path, track.startFrame, track.lastFrame, m_stop);
            if (result.stopped)
                return Outcome::stopped;
            item.fingerprint = result.fingerprint;
            item.durationMs = result.durationMs;
        }
        if (!item.fingerprint.empty())
            outcome = m_lookup.lookupFingerprint(item.fingerprint, item.durationMs);
    }
    // The track at hand when the stop came is left for the next run.
    if (m_stop)
        return Outcome::stopped;
    // Only a reply the service gave settles the track; a refusal, a time-out or a failed
    // transfer leave it to be tried again.
    if (outcome && !outcome->answered)
        return Outcome::retry;
    // No outcome means that no lookup was made, because fingerprinting was not allowed or gave
    // nothing. Trying again would not help, so the track is settled like one the service answered
    // without candidates.
    if (!outcome || outcome->candidates.empty()) {
        markWithoutMatch(m_database, track, completion);
        return Outcome::done;
    }
    // Copied before applyMatch, which may change the track's id, so that the file step gets the
    // old id beside the track.
    const std::string previous = track.mbid;
    applyMatch(m_database, track, std::move(outcome->candidates), m_preferences.getMetadataCompletionUponSync());
    storeRecordingIdInFile(track, previous, m_preferences.getStoreFingerprintedMbid());
    return Outcome::done;
}

}  // namespace Corvelane::Online
