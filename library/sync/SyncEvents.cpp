// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Trash.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/trash/TrashedTrack.h"
#include "library/tracks/TrackSql.h"
#include "platform/inotify/FolderWatcher.h"
#include "library/sync/SyncPassState.h"
#include "platform/avahi/ServiceBrowser.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/MountWatcher.h"

#include <sys/stat.h>

#include <chrono>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace Corvelane::Data {

namespace {

class InotifyStream : public FolderEventStream {
public:
    std::size_t watchCount() const override { return watcher->watchCount(); }
    std::unique_ptr<Platform::FolderWatcher> watcher;
};

void stopStream(LocalLibraryMediaSync& sync, const std::string& deviceId, const std::string& relativePath)
{
    sync.stopFolderMonitoring(deviceId, relativePath);
}

// A volume mounted elsewhere than recorded: the row follows it, only ever to a mount point
// below which the folder is (Util::folderMountPoint).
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

// The file system holding `path`, or the nearest folder above it that exists (a file an event
// names may be gone already); nothing when none can be examined.
std::optional<dev_t> deviceOfNearest(std::string path)
{
    struct stat status {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &status) == 0)
            return status.st_dev;
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        path.resize(slash);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<FolderEventStream> makeInotifyStream(std::weak_ptr<LocalLibraryMediaSync> weak, const std::string& path,
                                                     const std::string& deviceId, const std::string& relativePath,
                                                     std::chrono::milliseconds latency, std::function<void()> watched)
{
    auto stream = std::make_shared<InotifyStream>();
    stream->watcher = std::make_unique<Platform::FolderWatcher>(
        path, latency, [weak, deviceId, relativePath](const std::vector<Platform::FolderEvent>& events) {
            if (auto sync = weak.lock())
                sync->folderEventsCallback(deviceId, relativePath, events);
        });
    Platform::FolderWatcher* watcher = stream->watcher.get();
    const auto tellLimit = [path](bool fullyWatched) {
        if (!fullyWatched)
            logMessage("Watch Folder: the system's limit of watched folders (fs.inotify.max_user_watches) is reached; "
                           + path + " is not fully watched and is rescanned instead",
                       Util::LogWarning);
    };
    if (!watched) {
        if (!watcher->start())
            return nullptr;
        tellLimit(watcher->fullyWatched());
        return stream;
    }
    // Runs at the end of the watcher's walk, which the stream's end waits for: the watcher is there.
    const bool started = watcher->start([watcher, tellLimit, watched = std::move(watched)] {
        tellLimit(watcher->fullyWatched());
        Dispatch::runOnMain(watched);
    });
    return started ? stream : nullptr;
}

void LocalLibraryMediaSync::stopFolderMonitoring(const std::string& deviceId, const std::string& relativePath)
{
    std::shared_ptr<FolderEventStream> stream;
    {
        std::lock_guard lock(monitoredStreamsMutex);
        auto it = std::find_if(monitoredStreams.begin(), monitoredStreams.end(), [&](const auto& m) {
            return m.deviceId == deviceId && pathsEqual(m.relativePath, relativePath);
        });
        if (it == monitoredStreams.end())
            return;
        stream = std::move(it->stream);
        monitoredStreams.erase(it);
    }
    // Dropped outside the lock: stopping a watch waits for its reader.
    stream.reset();
}

void LocalLibraryMediaSync::restartFolderMonitoring(WatchedFolder folder)
{
    m_startFolder(folder, false);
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
    const std::optional<dev_t> rootDevice = deviceOfNearest(root);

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
            logMessage("Files synchronization callback: received a Dropped flag => resyncing completely the paths "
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
            // A disc mounted below the folder is a volume of its own, read under its identity
            // by its own watch: read here it would come in a second time, as the folder's.
            if (rootDevice && deviceOfNearest(e.path) != rootDevice)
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
    // Without an event history every start rescans the folder when asked to. A last
    // synchronisation later than now (a run under a clock that was ahead) is no reference:
    // files changed since it would not be read again until the clock passed it.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const bool lastSyncKnown = folder.last_sync && *folder.last_sync <= now;
    const bool rescan = (atStartup && syncFoldersAtStartup) || !lastSyncKnown || !atStartup;
    const std::string deviceId = folder.device_uuid;
    const std::string relativePath = folder.relative_path;
    const std::string mountPoint = folder.mount_point;
    // At start-up the folders below the watched one are watched in the background, where they
    // kept the window from its first frame (a quarter of a second for 10,000 folders); the
    // rescan waits for them, so that no change falls between what it reads and the watches.
    std::function<void()> watched;
    if (atStartup) {
        // Counted as queued work from now until the rescan is queued, or the walk ends
        // without one (the stream stopped first): whoever waits for the sync to be idle
        // waits for it too.
        struct Pending {
            std::weak_ptr<LocalLibraryMediaSync> sync;
            ~Pending()
            {
                if (const auto self = sync.lock())
                    --self->m_watchesPending;
            }
        };
        std::shared_ptr<Pending> pending;
        if (rescan) {
            // Made in place: a copied temporary's end would count down once too often.
            pending = std::make_shared<Pending>();
            pending->sync = weak_from_this();
            ++m_watchesPending;
        }
        watched = [pending, path, deviceId, relativePath, mountPoint] {
            const auto self = pending ? pending->sync.lock() : nullptr;
            if (self && self->isMonitored(deviceId, relativePath))
                self->syncFolder(path, true, true, deviceId, mountPoint);
        };
    }
    bool started = false;
    if (startFolderStream) {
        if (auto stream = startFolderStream(path, deviceId, relativePath, watched)) {
            std::lock_guard lock(monitoredStreamsMutex);
            monitoredStreams.push_back({std::move(stream), deviceId, relativePath});
            started = true;
        } else {
            logMessage("Synched folders initialization: Unable to start monitoring for " + relativePath + " on device "
                           + folder.device_path,
                       Util::LogError);
        }
    }
    if (rescan && !(started && watched))
        syncFolder(path, true, true, deviceId, mountPoint);
}

void LocalLibraryMediaSync::markVolumeAvailable(const std::string& deviceId, const std::string& mountPoint)
{
    std::lock_guard lock(availableDevicesMutex);
    availableDevices.insert(deviceId);
    volumeIdsByMountPoint[mountPoint] = deviceId;
}

void LocalLibraryMediaSync::m_tellMountedVolumes(bool all)
{
    if (!onVolumeMounted)
        return;
    Dispatch::runAsync(
        [weak = weak_from_this(), all] {
            const auto self = weak.lock();
            if (!self)
                return;
            std::vector<Util::VolumeInfo> fresh;
            try {
                const auto table = Platform::MountTable::read();
                std::lock_guard lock(self->m_toldMountsMutex);
                std::set<std::string> now;
                for (const auto& entry : table.entries()) {
                    if (!now.insert(entry.mountPoint).second)
                        continue;
                    if (all || !self->m_toldMounts.count(entry.mountPoint))
                        fresh.push_back({entry.mountPoint, entry.source, entry.device, entry.fsType});
                }
                self->m_toldMounts = std::move(now);
            } catch (const std::exception& error) {
                logMessage(std::string("Local Library Sync: the mounted volumes cannot be read: ") + error.what(),
                           Util::LogWarning);
                return;
            }
            const auto identifiers = Util::volumeIdentifiers(fresh);
            for (std::size_t i = 0; i < fresh.size(); ++i)
                self->onVolumeMounted(fresh[i].mountPoint, identifiers[i]);
        },
        Dispatch::Priority::Low);
}

namespace {

// The mount points of other file systems that lie strictly inside a watched folder whose
// volume is here (`available`): a disc mounted in the music folder, which its walk would find
// and read as a volume of its own. A bind of the folder's own file system is none.
std::vector<std::string> mountsInsideWatchedFolders(const std::vector<WatchedFolder>& folders,
                                                    const std::set<std::string>& available)
{
    std::vector<std::string> inside;
    try {
        const auto table = Platform::MountTable::read();
        for (const WatchedFolder& folder : folders) {
            if (!available.count(folder.device_uuid))
                continue;
            const std::string top = folder.fullPath();
            struct stat own {};
            if (::stat(top.c_str(), &own) != 0)
                continue;
            for (const auto& entry : table.entries()) {
                const auto below = Util::relativePathUnder(entry.mountPoint, top, false);
                if (!below || below->empty() || *below == "." || entry.device == own.st_dev)
                    continue;
                if (std::find(inside.begin(), inside.end(), entry.mountPoint) == inside.end())
                    inside.push_back(entry.mountPoint);
            }
        }
    } catch (const std::exception& error) {
        logMessage(std::string("Local Library Sync: the mounted volumes cannot be read: ") + error.what(),
                   Util::LogWarning);
    }
    return inside;
}

}  // namespace

void LocalLibraryMediaSync::startObservers()
{
    if (!database)
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    m_tellMountedVolumes(true);
    if (!m_mountWatcher)
        m_mountWatcher = std::make_unique<Platform::MountWatcher>([weak] {
            if (auto self = weak.lock())
                self->m_mountsChanged();
        });
    if (browseShares)
        m_startShareBrowser();
    std::set<std::string> mountsAsked;
    auto folders = WatchedFolders::load(database);
    for (auto& folder : folders) {
        const auto mount = Util::folderMountPoint(folder.device_uuid, folder.mount_point, folder.relative_path);
        if (!mount && Util::mountPointsOfVolume(folder.device_uuid).empty()) {
            // What is mounted at the recorded place comes first: another disk holding the
            // folder leads to the disk-changed question. Otherwise the folder's own disk may
            // be attached without being mounted: it is mounted on request, and the mount
            // watcher starts the folder once it is there. Nothing at all leaves the folder
            // stopped.
            logMessage("Local Library Sync: Synched folders initialization: Unable to get device mount point that was "
                           + folder.mount_point + " on device " + folder.device_uuid,
                       Util::LogError);
            if (!m_adoptReplacedVolume(folder) && mountOnRequest && mountsAsked.insert(folder.device_uuid).second)
                Dispatch::runAsync([mount = mountOnRequest, deviceId = folder.device_uuid] {
                    if (mount(deviceId))
                        logMessage("Local Library Sync: Synched folders initialization: mounted device " + deviceId,
                                   Util::LogInfo);
                    else
                        logMessage("Local Library Sync: Synched folders initialization: unable to mount device "
                                       + deviceId,
                                   Util::LogWarning);
                });
            continue;
        }
        if (!mount) {
            // Only folders of the volume are mounted (bind mounts), none of them this one's.
            logMessage("Synched folders initialization: folder " + folder.fullPath() + " is not available",
                       Util::LogWarning);
            continue;
        }
        if (Util::folderIsCoveredByAnotherMount(mount->mountPoint,
                                                WatchedFolders::joinPath(mount->mountPoint, folder.relative_path))) {
            // Another folder or file system mounted over it: what shows there is not its
            // files, and a scan would take every track for deleted.
            logMessage("Synched folders initialization: folder " + folder.fullPath()
                           + " is not available: another mount lies over it",
                       Util::LogWarning);
            continue;
        }
        markVolumeAvailable(folder.device_uuid, mount->mountPoint);
        if (mount->showsFolder) {
            followMountPoint(folder, mount->mountPoint);
        } else {
            // Renamed in place on its volume: the bookmark follows the folder by inode. The
            // row keeps its mount point until the folder is found below another one.
            std::string moved;
            bool stale = false;
            auto rel = Util::resolveVolumePath(folder.location_bookmark, moved, stale, false)
                ? Util::relativePathUnder(moved, mount->mountPoint, false)
                : std::nullopt;
            if (!rel) {
                logMessage("Synched folders initialization: folder " + folder.fullPath() + " is not available",
                           Util::LogWarning);
                continue;
            }
            followMountPoint(folder, mount->mountPoint);
            relocateFolderTracks(folder.relative_path, *rel, folder.device_uuid, folder.mount_point);
            folder.relative_path = *rel;
            folder.location_bookmark = Util::bookmarkForPath(moved);
            folder.save();
        }
        m_startFolder(folder, true);
    }
    {
        std::set<std::string> here;
        for (const auto& folder : folders)
            if (!Util::mountPointsOfVolume(folder.device_uuid).empty())
                here.insert(folder.device_uuid);
        m_adoptOtherVolumes(mountsInsideWatchedFolders(folders, here));
    }
    onVolumesChanged();
}

bool LocalLibraryMediaSync::m_adoptReplacedVolume(WatchedFolder& folder)
{
    // Only a folder whose own volume is away, at a mount point that now holds another
    // volume with the same folder on it.
    if (!Util::mountPointsOfVolume(folder.device_uuid).empty() || folder.mount_point.empty()
        || Util::volumeMountPoint(folder.mount_point) != folder.mount_point || !Util::isFolder(folder.fullPath()))
        return false;
    const std::string newId = Util::volumeUuidForPath(folder.mount_point, false);
    if (newId.empty() || newId == folder.device_uuid || !confirmDiskChange)
        return false;
    if (m_refusedDiskChanges.count({folder.device_uuid, folder.relative_path, newId}))
        return false;
    const bool queued = std::any_of(m_diskQuestions.begin(), m_diskQuestions.end(), [&](const DiskQuestion& q) {
        return q.deviceId == folder.device_uuid && pathsEqual(q.relativePath, folder.relative_path);
    });
    if (!queued) {
        m_diskQuestions.push_back({folder.device_uuid, folder.relative_path, newId, folder.fullPath()});
        m_askNextDiskChange();
    }
    return true;
}

namespace {

// Answers once; dropped without an answer (a popup replaced by another, a closed window),
// it still tells, so the questions behind it are asked.
struct DiskAnswer {
    std::function<void(int)> deliver;
    void operator()(int answer)
    {
        if (auto call = std::exchange(deliver, nullptr))
            call(answer);
    }
    ~DiskAnswer() { (*this)(-1); }
};

}  // namespace

void LocalLibraryMediaSync::m_askNextDiskChange()
{
    if (m_askingDiskChange || m_diskQuestions.empty())
        return;
    m_askingDiskChange = true;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    auto once = std::make_shared<DiskAnswer>();
    // Handled from the main queue whoever answers, so an answer given inside the question
    // does not re-enter the queue of questions.
    once->deliver = [weak](int answer) {
        Dispatch::runOnMain([weak, answer] {
            if (auto self = weak.lock())
                self->m_diskChangeAnswered(answer);
        });
    };
    const std::string path = m_diskQuestions.front().folderPath;
    if (!confirmDiskChange) {
        (*once)(-1);
        return;
    }
    confirmDiskChange(path, [once](bool confirmed) { (*once)(confirmed ? 1 : 0); });
}

void LocalLibraryMediaSync::m_diskChangeAnswered(int answer)
{
    if (m_diskQuestions.empty())
        return;
    const DiskQuestion question = m_diskQuestions.front();
    m_diskQuestions.pop_front();
    m_askingDiskChange = false;
    if (answer == 1)
        m_adoptVolume(question);
    else if (answer == 0)
        m_refusedDiskChanges.insert({question.deviceId, question.relativePath, question.newId});
    m_askNextDiskChange();
}

void LocalLibraryMediaSync::m_adoptVolume(const DiskQuestion& question)
{
    if (!database || database->isClosed())
        return;
    WatchedFolder folder;
    folder.database = database;
    if (!folder.find(question.deviceId, question.relativePath))
        return;
    // The disk may have gone, or another come, while the question was shown.
    if (!Util::mountPointsOfVolume(folder.device_uuid).empty() || !Util::isFolder(folder.fullPath())
        || Util::volumeMountPoint(folder.mount_point) != folder.mount_point
        || Util::volumeUuidForPath(folder.mount_point, false) != question.newId)
        return;
    const std::string oldId = folder.device_uuid;
    const std::string newId = question.newId;
    logMessage("Synched folders initialization: Device UUID changed (disk replacement?), from " + oldId + " to "
                   + newId + " resyncing all folder " + folder.fullPath(),
               Util::LogWarning);
    Track::moveDeviceUuid(oldId, newId, *database);
    TrashedTrack::moveDeviceUuid(oldId, newId, *database);
    Album::relocateParentDevice(oldId, newId, *database);
    folder.device_uuid = newId;
    if (const auto volume = Util::volumeInfoForPath(folder.mount_point))
        folder.device_path = volume->source;
    folder.location_bookmark = Util::bookmarkForPath(folder.fullPath());
    folder.mount_point_bookmark = Util::bookmarkForPath(folder.mount_point);
    // Nothing says what the new disk holds: every file is looked at again.
    folder.last_sync.reset();
    folder.save();
    markVolumeAvailable(newId, folder.mount_point);
    m_startFolder(folder, false);
    onVolumesChanged();
    onSyncStateChanged();
}

void LocalLibraryMediaSync::m_startShareFolder(WatchedFolder folder)
{
    if (!database || isMonitored(folder.device_uuid, folder.relative_path))
        return;
    // An announcement never mounts anything: only a share the system has mounted counts.
    const auto mount = Util::folderMountPoint(folder.device_uuid, folder.mount_point, folder.relative_path);
    if (!mount || !mount->showsFolder
        || Util::folderIsCoveredByAnotherMount(mount->mountPoint,
                                               WatchedFolders::joinPath(mount->mountPoint, folder.relative_path)))
        return;
    followMountPoint(folder, mount->mountPoint);
    markVolumeAvailable(folder.device_uuid, folder.mount_point);
    m_startFolder(folder, true);
    onVolumesChanged();
}

void LocalLibraryMediaSync::stopObservers()
{
    m_mountWatcher.reset();
    m_shareBrowser.reset();
    std::vector<MonitoredFolderStream> streams;
    {
        std::lock_guard lock(monitoredStreamsMutex);
        streams.swap(monitoredStreams);
    }
    streams.clear();
}

void LocalLibraryMediaSync::m_mountsChanged()
{
    m_tellMountedVolumes(false);
    // Folders whose volume went away stop; folders whose volume is back start again; an
    // away folder with another disk in its place leads to the question.
    std::vector<std::pair<std::string, std::string>> gone;
    {
        std::lock_guard lock(monitoredStreamsMutex);
        for (const auto& m : monitoredStreams)
            gone.emplace_back(m.deviceId, m.relativePath);
    }
    for (auto& folder : WatchedFolders::load(database))
        if (Util::mountPointsOfVolume(folder.device_uuid).empty())
            m_adoptReplacedVolume(folder);
    std::set<std::string> available;
    const auto folders = WatchedFolders::load(database);
    for (const auto& folder : folders)
        if (!Util::mountPointsOfVolume(folder.device_uuid).empty())
            available.insert(folder.device_uuid);
    for (const auto& [device, rel] : gone)
        if (!available.count(device))
            stopStream(*this, device, rel);
    {
        std::lock_guard lock(availableDevicesMutex);
        available.insert(m_shareKeys.begin(), m_shareKeys.end());
        availableDevices = available;
    }
    for (auto folder : folders) {
        if (!available.count(folder.device_uuid) || isMonitored(folder.device_uuid, folder.relative_path))
            continue;
        const auto mount = Util::folderMountPoint(folder.device_uuid, folder.mount_point, folder.relative_path);
        if (!mount || !mount->showsFolder
            || Util::folderIsCoveredByAnotherMount(mount->mountPoint,
                                                   WatchedFolders::joinPath(mount->mountPoint, folder.relative_path)))
            continue;
        followMountPoint(folder, mount->mountPoint);
        m_startFolder(folder, false);
    }
    // A disc mounted inside a watched folder while the program runs gives the folder no event
    // of its own: it is read as its walk would read it.
    m_adoptOtherVolumes(mountsInsideWatchedFolders(folders, available));
    onVolumesChanged();
}

}  // namespace Corvelane::Data
