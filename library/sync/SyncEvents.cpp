#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Trash.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/trash/TrashedTrack.h"
#include "library/tracks/TrackSql.h"
#include "platform/inotify/FolderWatcher.h"
#include "library/sync/SyncPassState.h"
#include "platform/volumes/MountWatcher.h"

#include <sys/stat.h>

#include <algorithm>

namespace Corvelane::Data {

namespace {

class InotifyStream : public FolderEventStream {
public:
    std::size_t watchCount() const override { return watcher->watchCount(); }
    std::unique_ptr<Platform::FolderWatcher> watcher;
};

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void stopStream(LocalLibraryMediaSync& sync, const std::string& deviceId, const std::string& relativePath)
{
    std::shared_ptr<FolderEventStream> stream;
    {
        std::lock_guard lock(sync.monitoredStreamsMutex);
        auto it = std::find_if(sync.monitoredStreams.begin(), sync.monitoredStreams.end(), [&](const auto& m) {
            return m.deviceId == deviceId && pathsEqual(m.relativePath, relativePath);
        });
        if (it == sync.monitoredStreams.end())
            return;
        stream = std::move(it->stream);
        sync.monitoredStreams.erase(it);
    }
    stream.reset();
}

// A volume mounted elsewhere than recorded: the row follows it.
void followMountPoint(WatchedFolder& folder, const std::string& mountPoint)
{
    if (mountPoint == folder.mount_point)
        return;
    logMessage("Synched folders initialization: mount point has changed from " + folder.mount_point + " to "
                   + mountPoint + " for " + folder.relative_path,
               Util::LogWarning);
    folder.mount_point = mountPoint;
    folder.mount_point_bookmark = Util::bookmarkForPath(mountPoint);
    folder.save();
}

}  // namespace

std::shared_ptr<FolderEventStream> makeInotifyStream(std::weak_ptr<LocalLibraryMediaSync> weak, const std::string& path,
                                                     const std::string& deviceId, const std::string& relativePath,
                                                     std::chrono::milliseconds latency)
{
    auto stream = std::make_shared<InotifyStream>();
    stream->watcher = std::make_unique<Platform::FolderWatcher>(
        path, latency, [weak, deviceId, relativePath](const std::vector<Platform::FolderEvent>& events) {
            if (auto sync = weak.lock())
                sync->folderEventsCallback(deviceId, relativePath, events);
        });
    if (!stream->watcher->start())
        return nullptr;
    if (!stream->watcher->fullyWatched())
        logMessage("Watch Folder: the system's limit of watched folders (fs.inotify.max_user_watches) is reached; " + path
                       + " is not fully watched and is rescanned instead",
                   Util::LogWarning);
    return stream;
}

bool LocalLibraryMediaSync::isMonitored(const std::string& deviceId, const std::string& relativePath) const
{
    std::lock_guard lock(monitoredStreamsMutex);
    return std::any_of(monitoredStreams.begin(), monitoredStreams.end(), [&](const auto& m) {
        return m.deviceId == deviceId && pathsEqual(m.relativePath, relativePath);
    });
}

void LocalLibraryMediaSync::folderEventsCallback(const std::string& deviceId, const std::string& relativePath,
                                                 const std::vector<Platform::FolderEvent>& batch)
{
    using Platform::FolderEvent;
    if (!database || batch.empty()
        || std::all_of(batch.begin(), batch.end(), [](const auto& e) { return e.flags & FolderEvent::ownEvent; }))
        return;
    if (!isMonitored(deviceId, relativePath)) {
        logMessage("Files synchronization callback: Received FSEvent for unknown monitored stream", Util::LogWarning);
        return;
    }
    WatchedFolder folder;
    folder.database = database;
    if (!folder.find(deviceId, relativePath)) {
        logMessage("Files synchronization callback: Received FSEvent for a folder that can't be found " + deviceId
                       + " at " + relativePath,
                   Util::LogWarning);
        return;
    }
    const std::string root = folder.fullPath();

    // A rescan of a directory covers every event below it.
    std::vector<FolderEvent> events;
    for (const auto& e : batch) {
        const bool covered = std::any_of(batch.begin(), batch.end(), [&](const FolderEvent& s) {
            return (s.flags & FolderEvent::mustScanSubDirs) && s.path != e.path && pathIsInFolder(e.path, s.path);
        });
        if (!covered)
            events.push_back(e);
    }
    for (const auto& e : events) {
        if (e.flags & FolderEvent::ownEvent)
            continue;
        if (e.flags & FolderEvent::dropped) {
            logMessage("Files synchronization callback: received a Dropped flag => resynching completely the paths "
                           + root,
                       Util::LogWarning);
            syncFolder(root, true, true, folder.device_uuid, folder.mount_point);
        } else if (e.flags & FolderEvent::rootChanged) {
            std::string newPath;
            bool stale = false;
            if (!Util::resolveVolumePath(folder.location_bookmark, newPath, stale, false)) {
                // The folder cannot be found any more: a move elsewhere, a removal or a volume
                // going away look alike here. It stops being watched and keeps its tracks;
                // only the listener's removal deletes them.
                logMessage("Watch Folder: received fsevent for Root Changed event, but unable to resolve new root path. "
                           "Old one was "
                               + root,
                           Util::LogError);
                stopStream(*this, folder.device_uuid, folder.relative_path);
                onSyncStateChanged();
                return;
            }
            auto newRel = Util::relativePathUnder(newPath, folder.mount_point, false);
            if (!newRel || pathsEqual(*newRel, folder.relative_path)) {
                logMessage("Watch Folder: received fsevent for Root Changed event with a non change root folder "
                           "location: "
                               + root,
                           Util::LogWarning);
                continue;
            }
            logMessage("Files synchronization callback: received a Root Changed event from " + folder.relative_path
                           + " to " + *newRel + " on " + folder.device_uuid + " mounted at " + folder.mount_point,
                       Util::LogWarning);
            logMessage("Files synchronization callback: updating all tracks relative paths", Util::LogWarning);
            const std::string oldRel = folder.relative_path;
            relocateFolderTracks(oldRel, *newRel, folder.device_uuid, folder.mount_point);
            // The row and the stream follow the folder to its new place.
            stopStream(*this, folder.device_uuid, oldRel);
            folder.relative_path = *newRel;
            folder.location_bookmark = Util::bookmarkForPath(newPath);
            folder.save();
            m_startFolder(folder, false);
            return;
        } else if (e.flags & FolderEvent::unmount) {
            logMessage("Watch Folder: received mount/unmount event at " + e.path + " for folder " + root,
                       Util::LogWarning);
            stopStream(*this, folder.device_uuid, folder.relative_path);
            return;
        } else {
            if (!pathIsInFolder(e.path, root) || Util::isInTrash(e.path))
                continue;
            syncFolder(e.path, (e.flags & FolderEvent::mustScanSubDirs) != 0, true, folder.device_uuid,
                       folder.mount_point);
        }
    }
}

void LocalLibraryMediaSync::m_startFolder(WatchedFolder& folder, bool atStartup)
{
    if (isMonitored(folder.device_uuid, folder.relative_path))
        return;
    const std::string path = folder.fullPath();
    if (startFolderStream) {
        if (auto stream = startFolderStream(path, folder.device_uuid, folder.relative_path)) {
            std::lock_guard lock(monitoredStreamsMutex);
            monitoredStreams.push_back({std::move(stream), folder.device_uuid, folder.relative_path});
        } else {
            logMessage("Synched folders initialization: Unable to start monitoring for " + folder.relative_path
                           + " on device " + folder.device_path,
                       Util::LogError);
        }
    }
    // Without an event history every start rescans the folder when asked to.
    if ((atStartup && syncFoldersAtStartup) || !folder.last_sync || !atStartup)
        syncFolder(path, true, true, folder.device_uuid, folder.mount_point);
}

void LocalLibraryMediaSync::startObservers()
{
    if (!database)
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    if (!m_mountWatcher)
        m_mountWatcher = std::make_unique<Platform::MountWatcher>([weak] {
            if (auto self = weak.lock())
                self->m_mountsChanged();
        });
    for (auto& folder : WatchedFolders::load(database)) {
        if (m_adoptReplacedVolume(folder))
            continue;
        const auto mounts = Util::mountPointsOfVolume(folder.device_uuid);
        if (mounts.empty()) {
            logMessage("Synched folders initialization: volume " + folder.device_uuid + " of " + folder.fullPath()
                           + " is not mounted",
                       Util::LogWarning);
            continue;
        }
        {
            std::lock_guard lock(availableDevicesMutex);
            availableDevices.insert(folder.device_uuid);
            volumeIdsByMountPoint[mounts.front()] = folder.device_uuid;
        }
        followMountPoint(folder, mounts.front());
        if (!isFolder(folder.fullPath())) {
            // Renamed in place on its volume: the bookmark follows the folder by inode.
            std::string moved;
            bool stale = false;
            auto rel = Util::resolveVolumePath(folder.location_bookmark, moved, stale, false)
                ? Util::relativePathUnder(moved, folder.mount_point, false)
                : std::nullopt;
            if (!rel) {
                logMessage("Synched folders initialization: folder " + folder.fullPath() + " is not available",
                           Util::LogWarning);
                continue;
            }
            relocateFolderTracks(folder.relative_path, *rel, folder.device_uuid, folder.mount_point);
            folder.relative_path = *rel;
            folder.location_bookmark = Util::bookmarkForPath(moved);
            folder.save();
        }
        m_startFolder(folder, true);
    }
    onVolumesChanged();
}

bool LocalLibraryMediaSync::m_adoptReplacedVolume(WatchedFolder& folder)
{
    // Only a folder whose own volume is away, at a mount point that now holds another
    // volume with the same folder on it.
    if (!Util::mountPointsOfVolume(folder.device_uuid).empty() || folder.mount_point.empty()
        || Util::volumeMountPoint(folder.mount_point) != folder.mount_point || !isFolder(folder.fullPath()))
        return false;
    const std::string newId = Util::volumeUuidForPath(folder.mount_point, false);
    if (newId.empty() || newId == folder.device_uuid || !confirmDiskChange || !confirmDiskChange(folder.fullPath()))
        return false;
    const std::string oldId = folder.device_uuid;
    logMessage("Synched folders initialization: the disk of " + folder.fullPath() + " changed from " + oldId + " to "
                   + newId + "; its tracks move to the new disk",
               Util::LogWarning);
    Track::moveDeviceUuid(oldId, newId, *database);
    TrashedTrack::moveDeviceUuid(oldId, newId, *database);
    database->runSync(
        [&] {
            if (auto s = database->connection().tryCachedStatement(
                    "UPDATE albums SET parent_dev_or_strmid = ? WHERE parent_dev_or_strmid = ?")) {
                s->bindText(1, newId).bindText(2, oldId);
                s->stepResult();
            }
            return true;
        },
        0);
    folder.device_uuid = newId;
    folder.location_bookmark = Util::bookmarkForPath(folder.fullPath());
    folder.mount_point_bookmark = Util::bookmarkForPath(folder.mount_point);
    folder.save();
    {
        std::lock_guard lock(availableDevicesMutex);
        availableDevices.insert(newId);
    }
    // Nothing says what the new disk holds: every file is looked at again.
    folder.last_sync.reset();
    m_startFolder(folder, false);
    return true;
}

void LocalLibraryMediaSync::stopObservers()
{
    m_mountWatcher.reset();
    std::vector<MonitoredFolderStream> streams;
    {
        std::lock_guard lock(monitoredStreamsMutex);
        streams.swap(monitoredStreams);
    }
    streams.clear();
}

void LocalLibraryMediaSync::m_mountsChanged()
{
    // Folders whose volume went away stop; folders whose volume is back start again.
    std::vector<std::pair<std::string, std::string>> gone;
    {
        std::lock_guard lock(monitoredStreamsMutex);
        for (const auto& m : monitoredStreams)
            gone.emplace_back(m.deviceId, m.relativePath);
    }
    std::set<std::string> available;
    for (auto& folder : WatchedFolders::load(database)) {
        if (m_adoptReplacedVolume(folder)) {
            available.insert(folder.device_uuid);
            continue;
        }
        const auto mounts = Util::mountPointsOfVolume(folder.device_uuid);
        if (!mounts.empty())
            available.insert(folder.device_uuid);
    }
    for (const auto& [device, rel] : gone)
        if (!available.count(device))
            stopStream(*this, device, rel);
    {
        std::lock_guard lock(availableDevicesMutex);
        availableDevices = available;
    }
    for (auto& folder : WatchedFolders::load(database)) {
        if (!available.count(folder.device_uuid) || isMonitored(folder.device_uuid, folder.relative_path))
            continue;
        const auto mounts = Util::mountPointsOfVolume(folder.device_uuid);
        followMountPoint(folder, mounts.front());
        if (isFolder(folder.fullPath()))
            m_startFolder(folder, false);
    }
    onVolumesChanged();
}

}  // namespace Corvelane::Data
