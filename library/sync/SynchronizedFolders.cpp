// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/SynchronizedFolders.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SyncPassState.h"
#include "library/sync/WatchedFolder.h"
#include "library/trash/TrashedTrack.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// Answers which playlists the removal will leave with gaps. The ids come from a join with the
// tracks table, so this has to run while the folder's tracks are still there; after their deletion
// it would find none.
std::set<std::int64_t> playlistsWithTracksUnder(LibraryDatabase& db, const std::string& deviceId,
                                                const std::string& folder)
{
    // Built once and kept, as the condition's text does not change between calls. DISTINCT gives a
    // playlist holding ten of the folder's tracks once. When the bound prefix is empty, the last
    // condition is true and all source 0 tracks of the volume count.
    static const std::string sql =
        "SELECT DISTINCT playlist_id FROM playlists_tracks NATURAL JOIN tracks WHERE location_dev_or_strmid = ?1 AND "
        "source = 0 AND (" + FolderPrefix::condition("location_rel_path", 0, 2) + " OR ?2 = '')";
    std::set<std::int64_t> ids;
    db.runSync(
        [&] {
            if (auto s = prepare(db.connection(), sql)) {
                s->bindText(1, deviceId).bindText(2, FolderPrefix::below(folder));
                while (s->stepResult() == Code::Row)
                    ids.insert(s->columnInt64(0));
            }
            return true;
        },
        0);
    return ids;
}

// The removal's writes in one unit: the folder's tracks, the positions of the playlists that
// held them, its trash rows, the albums, artists and pictures nothing uses any more, and the
// folder's own row. Empty when all were written; otherwise why not, with none of them kept, so
// that the folder and its tracks never part. Database thread (through runSync).
std::string removeFolderRows(LibraryDatabase& db, const std::string& deviceId, const std::string& relativePath,
                             WatchedFolder& folder)
{
    return db.runSync(
        [&]() -> std::string {
            // Opened before the first read, so that the list of playlists and the deletions based
            // on it belong to the same unit. When it cannot be opened nothing has been written,
            // and its error is the whole answer.
            WriteScope scope(db, "folder_removal");
            if (!scope.opened())
                return scope.error();
            // Reads the connection's message before rolling back, because the rollback uses the
            // same connection and may replace it. "not an error" is SQLite's text for a call that
            // succeeded, so it is dropped: the answer is then the bare step, otherwise something
            // like "the tracks could not be deleted: disk I/O error".
            const auto failed = [&](const char* step) {
                std::string why = db.connection().errorMessage();
                scope.rollback();
                return std::string(step) + (why.empty() || why == "not an error" ? std::string() : ": " + why);
            };
            // Must stay above the deletion of the tracks, which takes away the rows this query
            // joins.
            const auto playlists = playlistsWithTracksUnder(db, deviceId, relativePath);
            if (!Track::deleteUnderPath(relativePath, deviceId, db))
                return failed("the tracks could not be deleted");
            for (std::int64_t id : playlists)
                if (!renumberPlaylistPositions(db.connection(), id))
                    return failed("a playlist holding its tracks could not be renumbered");
            if (!TrashedTrack::deleteUnderPath(db, deviceId, relativePath))
                return failed("its trashed tracks could not be deleted");
            // Runs after the tracks and trash rows are deleted, since an album still holding one
            // of those tracks would not count as unused. Any result but 0 undoes the whole
            // removal.
            if (db.deleteOrphans(false) != 0)
                return failed("the albums, artists and pictures left unused could not be deleted");
            // The rowid is kept aside because remove() may clear it in the object although the
            // rollback keeps the row in the table. The caller's folder, passed by reference, must
            // still point at its row when its watch is started again.
            const auto rowid = folder.rowid;
            if (!folder.remove()) {
                folder.rowid = rowid;
                return failed("the folder's record could not be deleted");
            }
            // Until this succeeds nothing above is final, so a failed commit is answered like a
            // failed step, with the rowid put back. The reason comes from the scope here, not from
            // the connection.
            if (!scope.commit()) {
                folder.rowid = rowid;
                return "the library file could not be written: " + scope.error();
            }
            return {};
        },
        2);
}

// The background half of a removal with tracks: it writes the rows off the main thread, then goes
// to the main thread to clear the mark that remove() set, tell the listeners and answer. The
// folder is its own copy, so a rowid restored after a failure travels on to the restart of the
// watch. If the sync object is gone, it ends without an answer.
void removeFolderContents(std::weak_ptr<LocalLibraryMediaSync> weak, std::string deviceId, std::string relativePath,
                          WatchedFolder folder, SynchronizedFolders::RemovalDone done)
{
    auto sync = weak.lock();
    if (!sync)
        return;
    LibraryDatabase& db = *sync->database;
    std::string failure;
    // An exception becomes an ordinary failure text, so that the main thread part below still
    // runs. If it escaped here, the folder would stay in foldersBeingRemoved and keep being shown
    // as being removed.
    try {
        failure = removeFolderRows(db, deviceId, relativePath, folder);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty())
        logMessage("Local Library Sync: the folder " + relativePath + " was not removed: " + failure, Util::LogError);
    Dispatch::runOnMain([weak, deviceId, relativePath, folder, failure, done = std::move(done)]() mutable {
        auto sync = weak.lock();
        if (!sync)
            return;
        // The library may have been closed while this block waited for the main thread. The 2 is
        // the same number that removeFolderRows passes to runSync.
        if (!sync->database->isClosed())
            sync->database->publishTaggedChanges(2);
        {
            // The mark goes before the watch restarts and the state change is announced, so that
            // whoever asks for the status then no longer sees a removal. The lock ends with this
            // block because removalAsked and resolveBookmarks take the same mutex.
            std::lock_guard lock(sync->requestsMutex);
            auto& list = sync->foldersBeingRemoved;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& pair) {
                return pair.first == deviceId && pathsEqual(pair.second, relativePath);
            });
            if (it != list.end())
                list.erase(it);
        }
        // The folder stays watched: its watch stopped for the removal starts again, and what
        // changed in the folder meanwhile is read.
        if (!failure.empty())
            sync->restartFolderMonitoring(folder);
        sync->onSyncStateChanged();
        if (done)
            done(failure);
    });
}

}  // namespace

// A removal can be waiting in three places: already deleting (foldersBeingRemoved), attached to
// the folder's own running pass (removeWhenDone), or attached to a pass over a folder inside it
// (removalsAfter). All three are looked at under one lock, so a removal moving between them under
// that lock is not missed.
bool SynchronizedFolders::removalAsked(const LocalLibraryMediaSync& sync, const WatchedFolder& folder)
{
    std::lock_guard lock(sync.requestsMutex);
    const auto removing = [&](const auto& pair) {
        return pair.first == folder.device_uuid && pathsEqual(pair.second, folder.relative_path);
    };
    if (std::any_of(sync.foldersBeingRemoved.begin(), sync.foldersBeingRemoved.end(), removing))
        return true;
    return std::any_of(sync.runningRequests.begin(), sync.runningRequests.end(), [&](const auto& running) {
        if (!running)
            return false;
        // Requests hold full paths while the record holds one relative to its mount point, so the
        // path is translated first: "/mnt/usb/Music" on "/mnt/usb" is compared as "Music". A path
        // that is not under its mount point matches nothing.
        const auto names = [&](const std::string& deviceId, const std::string& path, const std::string& mountPoint) {
            const auto relative = Util::relativePathUnder(path, mountPoint, false);
            return deviceId == folder.device_uuid && relative && pathsEqual(*relative, folder.relative_path);
        };
        return (running->removeWhenDone && names(running->deviceId, running->folderPath, running->mountPoint))
            || std::any_of(running->removalsAfter.begin(), running->removalsAfter.end(), [&](const auto& after) {
                   return names(after.deviceId, after.folderPath, after.mountPoint);
               });
    });
}

// A plain text prefix test, so the caller must pass the folder with its closing slash: "/mnt/a/"
// takes in "/mnt/a/b" but not "/mnt/ab", which "/mnt/a" would wrongly match. An empty folder takes
// in every volume.
bool SynchronizedFolders::mountedVolumeInsideFolder(const std::string& volumePath, const std::string& folderWithSlash)
{
    return folderWithSlash.empty() || volumePath.rfind(folderWithSlash, 0) == 0;
}

// Returns 0 when the folder is removed or, with removeTracks, when its deletion has been started;
// 1 when the path is not under the mount point or no such folder is recorded; 2 when the record
// could not be deleted; 3 when a running pass must stop first. With 1, done is not called; with 3
// it has been handed to the running request.
int SynchronizedFolders::remove(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
                                const std::string& deviceId, const std::string& mountPoint, bool removeTracks,
                                RemovalDone done)
{
    auto relative = Util::relativePathUnder(folderPath, mountPoint, false);
    if (!relative)
        return 1;
    bool signalled = false;
    {
        // Held from the search of the running passes to the clearing of the queue, so that a
        // request cannot slip from one list to the other between the two steps.
        std::lock_guard lock(sync->requestsMutex);
        for (auto& running : sync->runningRequests) {
            if (!Util::isSamePath(running->folderPath, folderPath) || running->deviceId != deviceId
                || !Util::isSamePath(running->mountPoint, mountPoint))
                continue;
            // A request whose semaphore no longer exists cannot be told to stop, so it is passed
            // over and the removal is not attached to it.
            if (auto semaphore = running->cancelSignal.lock()) {
                running->removeWhenDone = true;
                running->removeTracks = removeTracks;
                // The exchange empties done, so that a second matching request cannot be given the
                // same answer to call.
                if (done)
                    running->removalAnswers.push_back(std::exchange(done, {}));
                // Signalled after the removal is noted on the request, so that the pass finds the
                // note when it wakes.
                semaphore->signal();
                signalled = true;
            }
        }
        // A pass over a folder inside this one would write what it finds there after the
        // removal deleted its tracks: it is stopped, and the removal asked again once it has.
        if (!signalled && removeTracks)
            for (auto& running : sync->runningRequests) {
                if (running->relocation || running->deviceId != deviceId)
                    continue;
                const auto inside = Util::relativePathUnder(running->folderPath, running->mountPoint, false);
                // Removing "Music" stops a pass over "Music/Jazz", but not one over "Films" or
                // over the folder above "Music".
                if (!inside || !pathIsInFolder(*inside, *relative))
                    continue;
                if (auto semaphore = running->cancelSignal.lock()) {
                    // The first pass that can be stopped carries the removal, and the others are
                    // just signalled; otherwise one removal would be asked once for each of them.
                    // If another still runs when the removal is asked again, this search finds it
                    // again.
                    if (!signalled)
                        running->removalsAfter.push_back(
                            {folderPath, deviceId, mountPoint, removeTracks, std::exchange(done, {})});
                    semaphore->signal();
                    signalled = true;
                }
            }
        // A queued request of the folder, or below it, would bring its tracks back after
        // the removal.
        std::erase_if(sync->pendingRequests, [&](const LocalLibraryMediaSync::SyncRequest& pending) {
            if (pending.deviceId != deviceId)
                return false;
            // Done even when a pass was signalled, since the queue would otherwise start the
            // folder again. A request whose path cannot be translated stays queued.
            auto rel = Util::relativePathUnder(pending.folderPath, pending.mountPoint, false);
            return rel && pathIsInFolder(*rel, *relative);
        });
    }
    // Nothing is deleted and the watch still runs at this point; the removal goes on when the
    // stopped pass has ended.
    if (signalled)
        return 3;

    WatchedFolder folder;
    folder.database = sync->database;
    // The record may have been stored under another identifier than the one asked for, so the
    // second search ignores the device and goes by relative path and mount point.
    if (!folder.find(deviceId, *relative)) {
        bool found = false;
        for (auto& f : WatchedFolders::load(sync->database))
            if (pathsEqual(f.relative_path, *relative) && pathsEqual(f.mount_point, mountPoint)) {
                folder = f;
                found = true;
                break;
            }
        if (!found) {
            logMessage("Local Library Sync: Remove synchronized folder path: can't find the folder on device " + deviceId
                           + " for path " + folderPath,
                       Util::LogError);
            return 1;
        }
    }
    // Uses the identifier from the record, which may differ from deviceId after the second search
    // above. Each failure from here on starts the watch again, as the folder is then still
    // recorded.
    sync->stopFolderMonitoring(folder.device_uuid, folder.relative_path);
    if (!removeTracks) {
        std::string failure;
        // A record without a rowid has no row to delete, and the removal counts as done.
        if (folder.rowid)
            failure = sync->database->runSync([&]() -> std::string {
                if (folder.remove())
                    return {};
                const std::string why = sync->database->connection().errorMessage();
                return "the folder's record could not be deleted" + (why.empty() ? std::string() : ": " + why);
            });
        if (!failure.empty()) {
            logMessage("Local Library Sync: the folder " + folder.relative_path + " was not removed: " + failure,
                       Util::LogError);
            sync->restartFolderMonitoring(folder);
        }
        sync->onSyncStateChanged();
        // The answer is queued to the main thread instead of being called from here, and carries
        // the same outcome as the return value: an empty text with 0, the reason with 2.
        if (done)
            Dispatch::runOnMain([done = std::move(done), failure] { done(failure); });
        return failure.empty() ? 0 : 2;
    }
    // The tracks go by the volume the folder was stored with: a volume without a UUID stored
    // by the bare name of its kind ("tmpfs") keeps its rows under that name.
    const std::string storedId = folder.device_uuid.empty() ? deviceId : folder.device_uuid;
    {
        std::lock_guard lock(sync->requestsMutex);
        // Added before the task is queued, because the task's end looks for exactly this pair, the
        // stored identifier and the relative path, to take it out again.
        sync->foldersBeingRemoved.emplace_back(storedId, *relative);
    }
    sync->onSyncStateChanged();
    std::weak_ptr<LocalLibraryMediaSync> weak = sync;
    Dispatch::runAsync([weak, storedId, rel = *relative, folder, done = std::move(done)]() mutable {
        removeFolderContents(weak, storedId, rel, folder, std::move(done));
    });
    return 0;
}

// Returns 0 when the folder is recorded, 3 when it is already watched by itself or through a
// folder above it, and 1 for other failures. With "Music" watched, adding "Music/Jazz" gives 3;
// with "Music/Jazz" watched, adding "Music" succeeds and takes its place.
int SynchronizedFolders::add(const std::shared_ptr<LocalLibraryMediaSync>& sync, const std::string& folderPath,
                             const std::string& deviceUuid, const std::string& devicePath,
                             const std::string& mountPoint)
{
    auto relative = Util::relativePathUnder(folderPath, mountPoint, false);
    if (!relative) {
        logMessage("Local Library Sync: Files synchronization - Add Folder: error translating path", Util::LogError);
        return 1;
    }
    // Read before the new record is saved and used again at the end, so the list of folders to
    // replace does not change while remove() deletes rows.
    const auto folders = WatchedFolders::load(sync->database);
    for (const auto& w : folders) {
        if (w.device_uuid == deviceUuid && pathIsInFolder(*relative, w.relative_path)) {
            logMessage("Local Library Sync: Files synchronization - Add Folder: folder to add contained by and already "
                       "watched folder: "
                           + folderPath,
                       Util::LogError);
            return 3;
        }
    }
    // Every check that can fail comes before anything changes: a failed add must leave the
    // watched folders it would have replaced in place.
    struct statvfs volume {};
    // What counts is whether the call succeeds; the figures it fills in are not read.
    if (::statvfs(mountPoint.c_str(), &volume) != 0) {
        logMessage("Files synchronization - Add Folder: error getting volume information: " + folderPath,
                   Util::LogError);
        return 1;
    }
    WatchedFolder record;
    record.database = sync->database;
    record.device_uuid = deviceUuid;
    record.device_path = devicePath;
    record.mount_point = mountPoint;
    record.relative_path = *relative;
    record.location_bookmark = Util::bookmarkForPath(folderPath);
    record.mount_point_bookmark = Util::bookmarkForPath(mountPoint);
    // Both bookmarks are required: the one of the mount point lets resolveBookmarks find the
    // volume when it is mounted elsewhere, and the one of the folder tells whether it can be
    // reached when a share comes back.
    if (record.location_bookmark.empty() || record.mount_point_bookmark.empty()) {
        logMessage("Files synchronization - Add Folder: error getting location and mountpoint bookmarks: " + folderPath
                       + " at " + mountPoint,
                   Util::LogError);
        return 1;
    }
    if (!record.save()) {
        logMessage("Local Library Sync: Files synchronization - Add Folder: error creating watched folder: " + folderPath
                       + ", deviceUUID: " + deviceUuid + ", devicePath: " + devicePath + ", relativePath: "
                       + *relative + ", mounted at " + mountPoint,
                   Util::LogError);
        return 1;
    }
    // The volume is mounted (its folder was just examined): what gets imported from it is
    // playable at once, not only after the next start or mount change.
    sync->markVolumeAvailable(deviceUuid, mountPoint);
    sync->onVolumesChanged();
    if (sync->startFolderStream) {
        // A stream that cannot be started is logged but does not undo the add: the folder stays
        // recorded and the result is still 0. The lock is taken after the stream exists, so it
        // covers just the list.
        if (auto stream = sync->startFolderStream(folderPath, deviceUuid, *relative, {})) {
            std::lock_guard lock(sync->monitoredStreamsMutex);
            sync->monitoredStreams.push_back({std::move(stream), deviceUuid, *relative});
        } else {
            logMessage("Synched folders initialization: Unable to start monitoring for " + *relative + " on device "
                           + devicePath,
                       Util::LogError);
        }
    }
    // The new folder covers these, so their records go but their tracks stay in the library (the
    // false at the end). The new folder itself is left out by the test for equal paths.
    for (const auto& w : folders)
        if (w.device_uuid == deviceUuid && !pathsEqual(w.relative_path, *relative)
            && pathIsInFolder(w.relative_path, *relative))
            remove(sync, WatchedFolders::joinPath(mountPoint, w.relative_path), deviceUuid, mountPoint, false);
    return 0;
}

// Builds the status rows from the records and also repairs them: a volume found at a new mount
// point has that place and a fresh bookmark saved. A folder whose volume information cannot be
// read gets no row.
std::vector<SynchronizedFolderStatus> SynchronizedFolders::resolveBookmarks(
    const std::shared_ptr<LocalLibraryMediaSync>& sync)
{
    std::vector<SynchronizedFolderStatus> result;
    for (auto& folder : WatchedFolders::load(sync->database)) {
        SynchronizedFolderStatus entry;
        entry.mountPoint = folder.mount_point;
        std::string resolved;
        bool stale = false;
        // When the bookmark leads nowhere, the row keeps the stored mount point, so the user still
        // sees where the folder was.
        if (!Util::resolveVolumePath(folder.mount_point_bookmark, resolved, stale, false)) {
            entry.unavailable = true;
        } else {
            bool shown = true;
            // The identity checks are needed when the volume may have moved, for instance from
            // "/media/DISK" to "/media/DISK1"; the place could now belong to another disk. An
            // unchanged mount point goes straight on to the folder check below.
            if (stale || !pathsEqual(resolved, folder.mount_point)) {
                const auto volume = Util::volumeInfoForPath(resolved);
                if (!volume)
                    continue;
                if (volume->source != folder.device_path) {
                    const std::string id = Util::volumeIdentifier(*volume);
                    // An identifier that merely repeats the mounted-from name is no UUID: with
                    // source "/dev/sdb1", the identifier "/dev/sdb1" gives false and "1234-ABCD"
                    // gives true.
                    const bool hasUuid = id != volume->source && !Util::isSameVolumeIdentifier(id, volume->source);
                    // Without a UUID only a folder recorded the same way (its identity is its
                    // mounted-from name) may be there: a disk recorded by UUID whose mount
                    // directory now sits empty on the system volume is not that disk.
                    if (folder.device_uuid.empty() || (hasUuid && id != folder.device_uuid)
                        || (!hasUuid && folder.device_uuid != folder.device_path
                            && !Util::isSameVolumeIdentifier(id, folder.device_uuid)))
                        entry.unavailable = true;
                }
                // A folder recorded on a separately mounted volume is not on the system volume.
                if (Util::bookmarkVolumeName(resolved).empty() && !Util::bookmarkVolumeName(folder.mount_point).empty())
                    entry.unavailable = true;
                // Another mount of the volume may show another of its folders (a bind mount):
                // the row follows only a mount point below which the folder is.
                shown = Util::isFolder(WatchedFolders::joinPath(resolved, folder.relative_path));
                // The record is rewritten after both checks pass, as saving a wrong volume's place
                // would lose the right one. Bookmark and path change together, and neither does
                // when no bookmark can be made.
                if (!entry.unavailable && shown) {
                    auto bookmark = Util::bookmarkForPath(resolved);
                    if (!bookmark.empty()) {
                        folder.mount_point_bookmark = std::move(bookmark);
                        folder.mount_point = resolved;
                        folder.save();
                    }
                }
            }
            // A volume whose new mount does not show the folder keeps the stored place in its row.
            entry.mountPoint = shown ? resolved : folder.mount_point;
        }
        entry.deviceUuid = folder.device_uuid;
        entry.path = WatchedFolders::joinPath(entry.mountPoint, folder.relative_path);
        // A volume that is there does not make its folder there: one removed, renamed beyond
        // its bookmark or hidden by another mount is said as unavailable too.
        if (!entry.unavailable
            && (!Util::isFolder(entry.path) || Util::folderIsCoveredByAnotherMount(entry.mountPoint, entry.path)))
            entry.unavailable = true;
        entry.devicePath = folder.device_path;
        entry.relativePath = folder.relative_path;
        {
            // This lock and the one for the requests below are taken one after the other, not
            // nested, so no order between the two mutexes arises here.
            std::lock_guard lock(sync->monitoredStreamsMutex);
            entry.monitored = std::any_of(sync->monitoredStreams.begin(), sync->monitoredStreams.end(),
                                          [&](const auto& m) { return pathsEqual(m.relativePath, folder.relative_path); });
        }
        entry.lastSync = folder.last_sync;
        entry.mountPointBookmark = folder.mount_point_bookmark;
        {
            // The record exists until the removal commits, so a folder being removed is still
            // listed and needs this mark to be told apart.
            std::lock_guard lock(sync->requestsMutex);
            entry.beingRemoved = std::any_of(sync->foldersBeingRemoved.begin(), sync->foldersBeingRemoved.end(),
                                             [&](const auto& pair) {
                                                 return pair.first == folder.device_uuid
                                                     && pathsEqual(pair.second, folder.relative_path);
                                             });
        }
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace Corvelane::Data
