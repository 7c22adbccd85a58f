// SPDX-License-Identifier: GPL-3.0-or-later
// The album and single-track loudness tasks: measure off the main thread with no library
// write open, then store each track in one step on the database thread.

#include "controller/analysis/DynamicsAnalyzer.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/util/Paths.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/tags/JournalledTagSave.h"
#include "library/tags/TagSaveJournal.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"

#include <cstdlib>
#include <ctime>

namespace Corvelane::Audio {

namespace {

// The rate to measure at: an MQA file's stored rate is its unfolded one, so its file's
// own stream rate is taken from the tags.
std::uint32_t loudnessTaskRate(const std::string& path, std::int32_t storedRate, std::int32_t mqa)
{
    // A stored rate of zero or less becomes 0; a plain cast would turn -1 into 4294967295. For an
    // MQA file whose tags cannot be read, the stored rate stays in use.
    std::uint32_t rate = storedRate > 0 ? std::uint32_t(storedRate) : 0;
    if (mqa != 0) {
        Tags::TrackFileInfo info(path);
        if (info.read()) rate = info.sampleRate;
    }
    return rate;
}

// The callback is captured by value, so the posted call does not depend on the task still being
// there. Progress calls pass a null buffer; the final one hands the caller's buffer back.
void postLoudnessCallback(const ReplayGainCallback& callback, bool finished, std::size_t count, float* buffer,
                          std::size_t bytes)
{
    Dispatch::runOnMain([callback, finished, count, buffer, bytes] { callback(finished, count, buffer, bytes); });
}

// What one album run needs, kept alive by the shared_ptr in the posted lambda. The database and
// stoppedFlag are borrowed pointers and must outlive the run. The buffer belongs to the caller,
// who gets it back with the final callback.
struct AlbumLoudnessTask {
    std::int64_t albumId = 0;
    Data::LibraryDatabase* database = nullptr;
    std::vector<Data::Track> tracks;
    float* buffer = nullptr;
    std::size_t bufferBytes = 0;
    ReplayGainCallback callback;
    std::shared_ptr<xplatform::Semaphore> stop;
    bool* stoppedFlag = nullptr;

    // Measures, then stores; the count of results, or nothing when stopped.
    std::optional<std::size_t> run()
    {
        std::vector<TrackLoudnessResult> results;
        std::vector<DynamicsAnalyzer> analyzers;
        // Counts tracks tried, not tracks measured. Tracks without a location or channels, and
        // those that throw, are left out, but a failed analysis counts: of ten tracks with one of
        // each kind, progress ends at 8 and 7 results are kept.
        std::size_t processed = 0;
        for (auto& track : tracks) {
            const auto location = track.fileLocation();
            if (!location || track.audioChannels < 1) continue;
            const std::string path = Util::fileUrlToPath(*location);
            bool stopped = false;
            try {
                const std::uint32_t rate = loudnessTaskRate(path, track.sampleRate, track.mqa);
                // Mono is measured as dual mono, as the single-track task does.
                const std::uint32_t channels = track.audioChannels <= 2 ? 2u : std::uint32_t(track.audioChannels);
                // The tracks are measured one after another, so the same buffer serves them all.
                DynamicsAnalyzer analyzer(channels, rate, buffer, bufferBytes);
                if (analyzer.analyzeFile(path, stop, &stopped)) {
                    results.push_back(analyzer.trackResult(track.track_id, path));
                    analyzers.push_back(std::move(analyzer));
                }
            } catch (const std::exception&) {
                continue;
            }
            ++processed;
            postLoudnessCallback(callback, false, processed, nullptr, 0);
            // Storing begins after the loop, so a stop at any track, even the last, drops all
            // results and leaves files and library as they were.
            if (stopped) {
                if (stoppedFlag) *stoppedFlag = true;
                return std::nullopt;
            }
        }
        if (results.empty()) return 0;
        // The album values need every analyzer, which is why no track is stored during the loop.
        // They cover just the tracks that could be measured. The analyzers are released before the
        // writes begin.
        const AlbumLoudnessValues album = DynamicsAnalyzer::albumValues(analyzers);
        analyzers.clear();
        for (const auto& result : results) storeTrackLoudness(*database, result, album);
        storeAlbumLoudness(*database, albumId, album);
        return results.size();
    }
};

}  // namespace

bool storeTrackLoudness(Data::LibraryDatabase& database, const TrackLoudnessResult& result,
                        const std::optional<AlbumLoudnessValues>& albumValues)
{
    if (!result.trackId) return false;
    // On the database thread, which also keeps two tasks from writing one file at once; the
    // file and the row as one journalled save, as every save of tags.
    return database.runSync([&] {
        // Checked before the file is touched: a track that was removed from the library, or is no
        // library object, since it was measured does not get its tags written.
        Data::Track known(&database);
        if (!known.reload(*result.trackId) || known.objectSource != Data::ObjectSource::library) return false;
        const std::vector<std::string> paths{result.path};
        const Data::JournalledTagSave save = Data::saveTagsJournalled(
            database, paths, true,
            [&](Data::TagSaveJournal* journal) {
                return Data::writeFileTags(
                    paths,
                    [&](std::size_t, Tags::TrackFileInfo& edited) -> std::optional<Tags::TagWriteScope> {
                        edited.trackGain = result.gain;
                        edited.trackPeak = result.peak;
                        edited.dynamicRangeR128 = result.loudnessRange;
                        edited.dynamicRangeDr = result.dynamicRange;
                        // A single-track run passes no album values, and the album fields are then
                        // not assigned.
                        if (albumValues) {
                            edited.albumGain = albumValues->gain;
                            edited.albumPeak = albumValues->peak;
                            edited.albumDynamicRangeR128 = albumValues->loudnessRange;
                            edited.albumDynamicRangeDr = albumValues->dynamicRange;
                        }
                        return Tags::TagWriteScope::loudnessOnly;
                    },
                    true, {}, journal);
            },
            [&](const Data::TagFileWrite&, const Data::TagSaveJournal* journal) {
                Data::WriteScope scope(database, "loudness_store");
                if (!scope.opened()) return false;
                // The row is loaded afresh inside the write scope, so the save starts from its
                // present values and not from those read before the file was written.
                Data::Track row(&database);
                if (!row.reload(*result.trackId) || row.objectSource != Data::ObjectSource::library) return false;
                row.replayGain = result.gain;
                row.replayGainPeak = result.peak;
                row.loudnessDR = result.loudnessRange;
                row.drRating = result.dynamicRange;
                row.modifiedDate = std::int64_t(std::time(nullptr));
                // The order matters: the commit is reached only when the row is saved and the
                // journal noted in the same scope, so the two go into the library together.
                return row.saveSync() && Data::noteTagSaveInLibrary(database, journal) && scope.commit();
            });
        return save.saved();
    });
}

bool storeAlbumLoudness(Data::LibraryDatabase& database, std::int64_t albumId, const AlbumLoudnessValues& values)
{
    // A database step of its own, after those of the tracks, so other database work can come
    // between them. An album that is gone or no library object is left alone.
    return database.runSync([&] {
        Data::Album album(&database);
        if (!album.load(albumId) || album.objectSource != Data::ObjectSource::library) return false;
        album.replayGain = values.gain;
        album.replayGainPeak = values.peak;
        album.loudnessDynamicRange = values.loudnessRange;
        album.dynamicRangeDR = values.dynamicRange;
        return album.saveTask();
    });
}

void DynamicsAnalyzer::computeReplayGain(const Data::Album& album, Data::LibraryDatabase* database, float* sampleBuffer,
                                         std::size_t sampleBufferBytes, ReplayGainCallback callback,
                                         std::shared_ptr<xplatform::Semaphore> stopSemaphore, bool* stoppedFlag)
{
    // The early exits call back at once on the calling thread, with finished set and the buffer
    // returned, so the caller handles them like any other end.
    if (!album.albumId || !database) return callback(true, 0, sampleBuffer, sampleBufferBytes);
    Data::Album copy = album;
    std::vector<Data::Track> tracks;
    try {
        tracks = copy.tracks();
    } catch (...) {
        // A closed or failing library: still the one final callback, with the caller's buffer.
        tracks.clear();
    }
    if (tracks.empty()) return callback(true, 0, sampleBuffer, sampleBufferBytes);
    // Announces the start before any work is posted, and must come before the callback is moved
    // into the task below.
    callback(false, 0, nullptr, 0);
    auto task = std::make_shared<AlbumLoudnessTask>();
    task->albumId = *album.albumId;
    task->database = database;
    task->tracks = std::move(tracks);
    task->buffer = sampleBuffer;
    task->bufferBytes = sampleBufferBytes;
    task->callback = std::move(callback);
    task->stop = std::move(stopSemaphore);
    task->stoppedFlag = stoppedFlag;
    Dispatch::runAsync(
        [task] {
            // Whatever fails, the caller waits for exactly one final callback and its buffer.
            std::size_t count = 0;
            try {
                const auto stored = task->run();
                // A stopped run and one without results both end as a count of 0; the caller tells
                // them apart by stoppedFlag.
                count = stored.value_or(0);
            } catch (...) {
                count = 0;
            }
            // The tracks are dropped before the final callback is posted, so the task holds no
            // library objects by the time the caller hears it is over.
            task->tracks.clear();
            postLoudnessCallback(task->callback, true, count, task->buffer, task->bufferBytes);
        },
        Dispatch::Priority::Low);
}

void DynamicsAnalyzer::analyzeTracks(Data::Track track, Data::LibraryDatabase* database, TrackAnalysisCallback callback)
{
    // The location is asked for only when there are both an id and a database; otherwise the call
    // fails at once on the calling thread.
    const auto location = track.track_id && database ? track.fileLocation() : std::nullopt;
    if (!location) return callback(false);
    // Plain values are copied out, so the Track object itself does not travel to the pool thread.
    const std::int64_t id = *track.track_id;
    const std::int32_t channels = track.audioChannels;
    const std::int32_t storedRate = track.sampleRate;
    const std::int32_t mqa = track.mqa;
    Dispatch::runAsync(
        [id, channels, storedRate, mqa, database, path = Util::fileUrlToPath(*location), callback] {
            float* buffer = nullptr;
            std::size_t bytes = 0;
            bool ok = false;
            try {
                const std::uint32_t rate = loudnessTaskRate(path, storedRate, mqa);
                // Mono as dual mono: the same file gets the same gain here as in its album.
                const std::uint32_t measured = channels == 1 ? 2u : std::uint32_t(std::max(channels, 0));
                DynamicsAnalyzer analyzer(measured, rate, buffer, bytes);
                // No semaphore is passed, so this run cannot be stopped. A failed analysis skips
                // the store and leaves ok false.
                if (analyzer.analyzeFile(path, nullptr, nullptr))
                    ok = storeTrackLoudness(*database, analyzer.trackResult(id, path), std::nullopt);
            } catch (...) {
                ok = false;
            }
            // Reached on every path, since the catch takes all exceptions. The analyzer lives
            // inside the try block and is gone before its buffer is freed; a buffer still null is
            // harmless to free.
            std::free(buffer);
            Dispatch::runOnMain([callback, ok] { callback(ok); });
        },
        Dispatch::Priority::Low);
}

}  // namespace Corvelane::Audio
