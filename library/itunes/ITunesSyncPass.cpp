// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <future>
#include <optional>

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

// An item of the stretch being read ahead: its file, and what the database said about it.
struct ITunesReadAhead {
    const Platform::ITunesMediaItem* item = nullptr;
    std::uint64_t processed = 0;
    std::optional<ITunesItemFile> file;
    // The linked track of a changed item, reloaded.
    std::optional<std::int64_t> reloadId;
    std::optional<Data::Track> reloaded;
    bool reloadedOk = false;
    // The rows at the file's location, and the track found there reloaded.
    bool lookedUp = false;
    ITunesLocationMatch match;
    std::optional<Data::Track> found;
    bool foundOk = false;

    // Track::reload into the (new) track, from the read ahead when it read that track.
    bool reload(std::int64_t trackId, Data::Track& track)
    {
        if (reloaded && reloadId == trackId) {
            track = std::move(*reloaded);
            reloaded.reset();
            return reloadedOk;
        }
        return track.reload(trackId);
    }

    // findTrackByLocation into the (new) track, from the read ahead when it read that location.
    bool findByLocation(const std::string& device, const std::string& path, Data::Track& track,
                        ITunesLinkedTrackMap& linked)
    {
        if (lookedUp && file && device == file->deviceUuid && path == file->relativePath) {
            lookedUp = false;
            bool reloadedHere = false;
            if (match.trackId && found) {
                track = std::move(*found);
                reloadedHere = foundOk;
            }
            return acceptITunesLocationMatch(match, reloadedHere, track, linked);
        }
        return findTrackByLocation(*track.database, device, path, track, linked);
    }
};

// Whether the item's file is read ahead as the maps stand now: the file of an item the pass
// does not know or of a changed one; with `reloadId`, the linked track of a changed one.
bool readsITunesItemFile(const Platform::ITunesMediaItem& item, const ITunesLinkedTrackMap& linked,
                         const ITunesLinkedTrackMap& linkedTrash, std::optional<std::int64_t>* reloadId = nullptr)
{
    if (const auto entry = linked.find(item.persistentId); entry != linked.end()) {
        const std::int64_t stored = entry->second.modifiedDate;
        if (!(stored < item.modifiedDate.value_or(stored))) return false;
        if (reloadId) *reloadId = entry->second.trackId;
        return true;
    }
    return !linkedTrash.count(item.persistentId);
}

// What the item will need as the maps stand now: the file of an item the pass does not know
// (located) or of a changed one. A guess only: the decision, in order, may find otherwise
// (an earlier item of the stretch took the entry) and then reads what it needs itself.
ITunesReadAhead readITunesItemAhead(const Platform::ITunesMediaItem& item, std::uint64_t processed,
                                    const ITunesLinkedTrackMap& linked, const ITunesLinkedTrackMap& linkedTrash,
                                    Util::VolumeSnapshot& volumes, Tags::TagReadAhead& tagsAhead)
{
    ITunesReadAhead next;
    next.item = &item;
    next.processed = processed;
    if (readsITunesItemFile(item, linked, linkedTrash, &next.reloadId))
        next.file = readITunesItemFile(item.location, !next.reloadId, volumes, &tagsAhead);
    return next;
}

// The stretch's database reads in one task.
void readITunesAheadFromDatabase(Data::LibraryDatabase& database, std::vector<ITunesReadAhead>& ahead)
{
    const bool any = std::any_of(ahead.begin(), ahead.end(), [](const ITunesReadAhead& next) {
        return next.reloadId || (next.file && next.file->located);
    });
    if (!any) return;
    database.runSync([&] {
        for (auto& next : ahead) {
            if (next.reloadId) {
                next.reloaded.emplace(&database);
                next.reloadedOk = next.reloaded->reload(*next.reloadId);
            }
            if (next.file && next.file->located) {
                next.match = lookUpITunesLocation(database, next.file->deviceUuid, next.file->relativePath);
                if (next.match.trackId) {
                    next.found.emplace(&database);
                    next.foundOk = next.found->reload(*next.match.trackId);
                }
                next.lookedUp = true;
            }
        }
        return true;
    });
}

// The built tracks of a batch, with what their relations are found from.
struct ITunesBatchEntry {
    const Platform::ITunesMediaItem* item;
    ITunesItemFile file;
};
struct ITunesBatch {
    std::vector<Data::Track> tracks;
    std::vector<ITunesBatchEntry> entries;
};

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
    // The items of one stretch of 100 are read ahead on this thread while the database thread
    // writes the batch before; their database reads then go in one task, after that write, so
    // they find what they found when each item asked on its own; and the items are decided on
    // in order, with those reads, as if one by one.
    std::vector<ITunesReadAhead> ahead;
    // The stretch's files are queued to a second reader as their items are met, and read
    // in order on both threads once the stretch is complete.
    Tags::TagReadAhead tagsAhead;
    std::vector<std::pair<const Platform::ITunesMediaItem*, std::uint64_t>> stretch;
    const auto readStretch = [&] {
        for (const auto& [item, processed] : stretch)
            ahead.push_back(readITunesItemAhead(*item, processed, linked, linkedTrash, volumes, tagsAhead));
        stretch.clear();
    };
    ITunesBatch batches[2];
    ITunesBatch* collecting = &batches[0];
    ITunesBatch* writing = &batches[1];
    std::future<bool> written;
    std::uint64_t writtenAt = 0;
    // The write uses the batch, the item records and `kept`: it ends before they do.
    struct WriteWaiter {
        std::future<bool>& future;
        ~WriteWaiter()
        {
            if (future.valid()) future.wait();
        }
    } waiter{written};
    // The batches' row changes are held under their tag until the main thread hands them on.
    const auto publish = [&] {
        sync->postToMain([weak] {
            if (const auto s = weak.lock()) s->database()->publishTaggedChanges(kITunesChangeTag);
        });
    };
    const auto relationsOf = [&](ITunesBatch& batch) {
        return [&batch, &kept](std::size_t i) {
            const ITunesBatchEntry& entry = batch.entries[i];
            resolveITunesTrackRelations(*entry.item, entry.file.tags, entry.file.path, entry.file.mountPoint,
                                        batch.tracks[i], kept);
        };
    };
    // After a batch: its merge may have joined the kept album into another, and a batch that
    // did not commit takes the records it made with it: the next batch looks them up.
    const auto afterWrite = [&](ITunesBatch& batch) {
        batch.tracks.clear();
        batch.entries.clear();
        kept = ITunesKeptRecords(&database);
    };
    const auto finishWrite = [&] {
        if (!written.valid()) return;
        written.wait();
        afterWrite(*writing);
        written.get();  // what the write threw, as a write waited for would have
        if (writtenAt % 1000 == 999) publish();
        report(importLine, writtenAt);
    };
    const auto decideReadAhead = [&] {
        readITunesAheadFromDatabase(database, ahead);
        for (auto& next : ahead) {
            const Platform::ITunesMediaItem& item = *next.item;
            Data::Track track(&database);
            bool build = true;
            if (const auto entry = linked.find(item.persistentId); entry != linked.end()) {
                const std::int64_t stored = entry->second.modifiedDate;
                const std::int64_t trackId = entry->second.trackId;
                linked.erase(entry);
                // Dates of both sides are whole seconds, so "within a tenth of a second" is
                // equality; an item without a date reads as unchanged rather than as changed
                // on every pass.
                const std::int64_t itunes = item.modifiedDate.value_or(stored);
                if (itunes < stored) ++refreshCount;
                build = stored < itunes && next.reload(trackId, track);
            } else if (const auto trashed = linkedTrash.find(item.persistentId); trashed != linkedTrash.end()) {
                linkedTrash.erase(trashed);
                build = false;
            }
            if (!build) continue;
            if (!next.file) next.file = readITunesItemFile(item.location, false, volumes);
            const auto findByLocation = [&](const std::string& device, const std::string& path, Data::Track& found) {
                return next.findByLocation(device, path, found, linked);
            };
            if (!buildTrackFromITunesItem(item, item.location, *next.file, track, findByLocation, volumes)) continue;
            collecting->tracks.push_back(std::move(track));
            collecting->entries.push_back({next.item, std::move(*next.file)});
            if (next.processed % 100 == 99) {
                std::swap(collecting, writing);
                written = queueITunesTrackBatch(database, writing->tracks, relationsOf(*writing), &kept.madeAlbums);
                writtenAt = next.processed;
            }
        }
        ahead.clear();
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

        stretch.push_back({&item, ++outcome.processed});
        if (readsITunesItemFile(item, linked, linkedTrash)) tagsAhead.add({item.location});
        if (outcome.processed % 100 == 99) {
            readStretch();
            finishWrite();
            decideReadAhead();
        }
    }
    readStretch();
    finishWrite();
    decideReadAhead();
    finishWrite();
    saveITunesTrackBatch(database, collecting->tracks, relationsOf(*collecting), &kept.madeAlbums);
    afterWrite(*collecting);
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
