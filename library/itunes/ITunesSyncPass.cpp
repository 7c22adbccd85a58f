#include "library/itunes/ITunesSyncPass.h"

#include "foundation/log/Log.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/itunes/ITunesDatabaseSteps.h"
#include "library/itunes/ITunesDeviceList.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/itunes/ITunesTrackBuilder.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"

#include <algorithm>
#include <chrono>

namespace Corvelane::ITunes {

namespace {

// The extension from the last dot of the file name; none for ".", "..", or a name whose
// only dot leads it.
std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

bool isIgnored(const Platform::ITunesMediaItem& item)
{
    return !item.isFile || item.isVideo || item.isProtected || item.mediaKind != Platform::ITunesMediaKind::song;
}

}  // namespace

void syncItunes(const std::shared_ptr<ITunesLibrarySync>& sync)
{
    if (!sync->begin(ITunesSyncState::Synchronising)) return;
    sync->clearStopRequest();
    sync->onStateChanged();
    std::weak_ptr<ITunesLibrarySync> weak = sync;
    Dispatch::runAsync([weak] { syncWithITunesLibrary(weak, {}); }, Dispatch::Priority::Low);
}

ITunesSyncOutcome syncWithITunesLibrary(const std::weak_ptr<ITunesLibrarySync>& weak,
                                        const std::vector<std::int64_t>& filter)
{
    ITunesSyncOutcome outcome;
    const auto sync = weak.lock();
    if (!sync) return outcome;
    Data::LibraryDatabase& database = *sync->database();

    const auto library = sync->libraryReader ? sync->libraryReader->open() : nullptr;
    if (!library) {
        // The reader has logged why; the state goes back without any record of a pass.
        logMessage("iTunes Sync: can't open the iTunes library", Util::LogError);
        sync->postToMain([weak] {
            if (const auto s = weak.lock()) s->finish([&] { s->onCannotOpen(); });
        });
        return outcome;
    }
    outcome.opened = true;
    const double total = static_cast<double>(library->items.size());
    const std::int64_t importLine =
        sync->callOnMain([weak, total]() -> std::int64_t {
            const auto s = weak.lock();
            return s ? s->beginActivity(kImportActivity, total) : -1;
        });
    // Posted with their own copies of the line and the count: the pass goes on meanwhile.
    const auto report = [&](std::int64_t line, std::uint64_t done) {
        sync->postToMain([weak, line, done] {
            if (const auto s = weak.lock()) s->reportActivity(line, static_cast<double>(done));
        });
    };
    const auto endLine = [&](std::int64_t line) {
        sync->postToMain([weak, line] {
            if (const auto s = weak.lock()) {
                s->database()->publishTaggedChanges(kITunesChangeTag);
                s->endActivity(line);
            }
        });
    };
    // Items whose library copy is newer than the iTunes/Music item: the application would
    // be asked to read their files again.
    std::uint64_t refreshCount = 0;

    ITunesLinkedTrackMap linked, linkedTrash;
    loadITunesLinkedTracks(database, linked, linkedTrash);
    beginITunesAlbumLookup(database);
    ITunesKeptRecords kept(&database);
    Util::VolumeSnapshot volumes;
    std::vector<Data::Track> batch;
    // What the batch's transaction needs to find each track's artists and album.
    struct PendingRelations {
        const Platform::ITunesMediaItem* item;
        Tags::TrackFileInfo tags;
        std::string filePath;
    };
    std::vector<PendingRelations> pending;
    // The batches' row changes are held under their tag until the main thread hands them on.
    const auto publish = [&] {
        sync->postToMain([weak] {
            if (const auto s = weak.lock()) s->database()->publishTaggedChanges(kITunesChangeTag);
        });
    };
    const auto writeBatch = [&] {
        saveITunesTrackBatch(database, batch, [&](std::size_t i) {
            resolveITunesTrackRelations(*pending[i].item, pending[i].tags, pending[i].filePath, batch[i], kept,
                                        volumes);
        });
        batch.clear();
        pending.clear();
        // The batch's merge may have joined the kept album into another, and a batch that
        // did not commit takes the records it made with it: the next batch looks them up.
        kept = ITunesKeptRecords(&database);
    };

    for (const auto& item : library->items) {
        if (sync->stopRequested()) {
            outcome.stopped = true;
            break;
        }
        if (isIgnored(item)) {
            ++outcome.ignored;
            continue;
        }
        if (item.location.empty()) continue;
        if (extensionOf(item.location) == ".movpkg") {
            ++outcome.ignored;
            continue;
        }
        if (!filter.empty() && std::find(filter.begin(), filter.end(), item.persistentId) == filter.end()) continue;

        Data::Track track(&database);
        bool build = true;
        if (const auto entry = linked.find(item.persistentId); entry != linked.end()) {
            const std::int64_t stored = entry->second.modifiedDate;
            const std::int64_t trackId = entry->second.trackId;
            linked.erase(entry);
            // Dates of both sides are whole seconds, so "within a tenth of a second" is
            // equality; an item without a date reads as unchanged rather than as changed on
            // every pass.
            const std::int64_t itunes = item.modifiedDate.value_or(stored);
            if (itunes < stored) ++refreshCount;
            build = stored < itunes && track.reload(trackId);
        } else if (const auto trashed = linkedTrash.find(item.persistentId); trashed != linkedTrash.end()) {
            linkedTrash.erase(trashed);
            build = false;
        }
        PendingRelations relations{&item, Tags::TrackFileInfo(), std::string()};
        const bool complete =
            build && buildTrackFromITunesItem(item, item.location, track, linked, relations.tags, relations.filePath,
                                              volumes);
        ++outcome.processed;
        if (!complete) continue;
        batch.push_back(std::move(track));
        pending.push_back(std::move(relations));
        if (outcome.processed % 100 == 99) {
            writeBatch();
            if (outcome.processed % 1000 == 999) publish();
            report(importLine, outcome.processed);
        }
    }
    writeBatch();
    endITunesAlbumLookup(database);
    publish();
    report(importLine, outcome.processed);

    if (!outcome.stopped && !sync->stopRequested()) {
        purgeRemovedITunesTracks(database, linked, linkedTrash, filter);
        saveITunesDeviceUuidList(*sync);
    } else {
        outcome.stopped = true;
    }
    // Closed after a stop too: a stop from the line's own cancel button would otherwise
    // leave the line showing after the pass has ended.
    endLine(importLine);
    if (!outcome.stopped && !sync->stopRequested()) {
        // The ratings and refresh requests go only to a running iTunes/Music application,
        // which no system here can address: the line opens and closes, and the differences
        // stay in the database for a later pass, as when the application is not running.
        const std::size_t toSend = refreshCount + selectChangedTrackRatings(database).size() +
                                   selectChangedAlbumRatings(database).size();
        if (toSend > 0) {
            const double exportTotal = static_cast<double>(toSend);
            const std::int64_t exportLine = sync->callOnMain([weak, exportTotal]() -> std::int64_t {
                const auto s = weak.lock();
                return s ? s->beginActivity(kExportActivity, exportTotal) : -1;
            });
            endLine(exportLine);
        }
    }
    database.deleteOrphans(false);
    const std::uint64_t ignored = outcome.ignored;
    sync->postToMain([weak, ignored] { finishITunesSync(weak, ignored); });
    return outcome;
}

void finishITunesSync(const std::weak_ptr<ITunesLibrarySync>& weak, std::uint64_t ignored)
{
    const auto sync = weak.lock();
    if (!sync) return;
    const auto& preferences = *sync->preferences();
    const bool first = !preferences.getLibraryLastiTunesSynchronization();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    preferences.setValue("LibraryLastiTunesSynchronization", std::to_string(now));
    preferences.setValue("iTunesSyncTracksIgnored", std::to_string(ignored));
    if (first) sync->onFirstSyncCompleted();
    sync->finish();
}

void removeItunesTracks(const std::shared_ptr<ITunesLibrarySync>& sync)
{
    if (!sync->begin(ITunesSyncState::RemovingITunesTracks)) return;
    sync->onStateChanged();
    std::weak_ptr<ITunesLibrarySync> weak = sync;
    Dispatch::runAsync([weak] { runITunesTrackRemoval(weak); }, Dispatch::Priority::Low);
}

void runITunesTrackRemoval(const std::weak_ptr<ITunesLibrarySync>& weak)
{
    const auto sync = weak.lock();
    if (!sync) return;
    // The database thread never waits on the main thread here: nothing of this task asks
    // the main queue for an answer, so a main thread blocked in a database task is no
    // danger.
    // The line is opened from this thread between the read and the statements, and the
    // progress is posted without waiting.
    std::int64_t line = -1;
    unlinkAllITunesTracks(
        *sync->database(),
        [&](std::size_t total) {
            const double lineTotal = static_cast<double>(total);
            line = sync->callOnMain([sync, lineTotal] { return sync->beginActivity(kRemovalActivity, lineTotal); });
        },
        [&](std::size_t done) {
            sync->postToMain([sync, line, done] { sync->reportActivity(line, static_cast<double>(done)); });
        });
    sync->database()->deleteOrphans(false);
    sync->postToMain([weak, line] { finishITunesTrackRemoval(weak, line); });
}

void finishITunesTrackRemoval(const std::weak_ptr<ITunesLibrarySync>& weak, std::int64_t line)
{
    const auto sync = weak.lock();
    if (!sync) return;
    sync->endActivity(line);
    sync->preferences()->setValue("LibraryLastiTunesSynchronization", "");
    sync->finish([&] { sync->onFirstSyncCompleted(); });
}

}  // namespace Corvelane::ITunes
