// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one object that keeps the library's local tracks in step with the watched folders:
// a queue of requests to synchronise a folder, drained one pass at a time by a worker on
// the low-priority pool, and what the folder monitoring and the volume observers keep
// between events. Held by shared pointer; closures that outlive their call hold a weak one.

#include "library/sync/FolderEnumeration.h"
#include "library/sync/FolderSharedPath.h"
#include "library/tags/TrackFileInfo.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Platform {
struct FolderEvent;
class MountWatcher;
class ServiceBrowser;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {

class BackgroundActivity;
class LibraryDatabase;
struct WatchedFolder;

// A running stream of change events of one watched folder; dropping it stops the watch.
class FolderEventStream {
public:
    virtual ~FolderEventStream() = default;
    // The id up to which events were delivered (0 when the source keeps none).
    virtual std::uint64_t latestEventId() const { return 0; }
    // Directories watched now.
    virtual std::size_t watchCount() const { return 0; }
};

struct MonitoredFolderStream {
    std::shared_ptr<FolderEventStream> stream;
    std::string deviceId;
    std::string relativePath;
};

class LocalLibraryMediaSync : public std::enable_shared_from_this<LocalLibraryMediaSync> {
public:
    struct SyncRequest {
        std::string folderPath;
        std::string mountPoint;
        std::string deviceId;
        std::weak_ptr<xplatform::Semaphore> cancelSignal;
        bool removeWhenDone = false;
        // What the removal asked for when it deferred itself to this pass's end, and who
        // waits to hear what became of it.
        bool removeTracks = true;
        std::vector<std::function<void(const std::string& failure)>> removalAnswers;
        // The removals of folders holding this one, asked while it ran: each is asked again,
        // with who waits for its answer, once this pass has stopped.
        struct RemovalAfter {
            std::string folderPath;
            std::string deviceId;
            std::string mountPoint;
            bool removeTracks = true;
            std::function<void(const std::string& failure)> done;
        };
        std::vector<RemovalAfter> removalsAfter;
        bool fullRescan = false;
        bool includeSubfolders = false;
        std::vector<std::string> onlyFiles;
        std::string statusText;
        // A relocation of paths, listed among the running requests while it runs.
        bool relocation = false;
    };

    // One library or trash row of a folder as the pass sees it.
    struct FolderTrackEntry {
        std::int64_t trackId = 0;
        std::uint64_t pathHash = 0;
        // The path below the volume; the rows of one folder share its text.
        FolderSharedPath relPath;
        double modifiedDay = 0;  // library rows only: the stored Julian day
        // A row of a cue sheet's track, seldom, is told by its sheet's bookmark, which the pass
        // keeps beside the rows by track id (Pass::cueSheetBookmarks): a pointer in every row
        // took 16 bytes of each.

        // Trash rows only.
        std::optional<std::int32_t> trackNumber() const
        {
            return m_sizeOrNumber == kNone ? std::nullopt
                                           : std::optional<std::int32_t>(static_cast<std::int32_t>(m_sizeOrNumber));
        }
        void setTrackNumber(std::optional<std::int32_t> number)
        {
            m_sizeOrNumber = number ? *number : kNone;
        }
        // Library rows only: the file's size and change time as stored (ModificationTime.h).
        std::optional<std::int64_t> fileSize() const
        {
            return m_sizeOrNumber == kNone ? std::nullopt : std::optional<std::int64_t>(m_sizeOrNumber);
        }
        std::optional<std::int64_t> fileChangeTime() const
        {
            return m_fileChangeTime == kNone ? std::nullopt : std::optional<std::int64_t>(m_fileChangeTime);
        }
        void setFileStamps(std::optional<std::int64_t> size, std::optional<std::int64_t> changeTime)
        {
            m_sizeOrNumber = size.value_or(kNone);
            m_fileChangeTime = changeTime.value_or(kNone);
        }

    private:
        // A value not there is kNone, which no file's size, change time or track number is:
        // flags beside the values took 8 bytes of a row more. A row is a library row or a
        // trash row, so the file's size and the trash row's number share their place.
        static constexpr std::int64_t kNone = INT64_MIN;
        std::int64_t m_sizeOrNumber = kNone;
        std::int64_t m_fileChangeTime = kNone;
    };
    // Entry order: hash (unsigned), then track id.
    struct EntryLess {
        bool operator()(const FolderTrackEntry& a, const FolderTrackEntry& b) const
        {
            return a.pathHash != b.pathHash ? a.pathHash < b.pathHash : a.trackId < b.trackId;
        }
    };
    using EntrySet = std::set<FolderTrackEntry, EntryLess>;
    // Which rows of a pass's table (its rows sorted by hash) a file of the folder stands for:
    // a mark a row, in the table's order. A rescan finds nearly every row: marked in place,
    // none of them is copied a second time.
    using FoundMarks = std::vector<bool>;

    // One track to import: an ordinary file, or one track of a cue sheet or disc image.
    struct TrackSourceEntry {
        std::string path;
        std::optional<TrackSourceInfo> source;
    };

    // The tracks of a cue sheet or disc image and the audio files it names; false when the
    // container cannot be read. Supplied by the audio layer.
    using ContainerReader = std::function<bool(const std::string& path, std::vector<TrackSourceInfo>& tracks,
                                               std::vector<std::string>& referencedFiles)>;
    // What a decoder reads of a file whose tags are unusable; nothing when it cannot open it.
    using FileProbe = std::function<std::optional<Tags::TrackFileInfo>(const std::string& path)>;

    // The tracks a decoder finds in one file: one for an ordinary file, one per track of a
    // cue sheet or disc image; none when no decoder opens it. Supplied by the audio layer.
    using TrackReader = std::function<std::vector<TrackSourceInfo>(const std::string& path)>;

    // Main thread, once the library is open.
    static std::shared_ptr<LocalLibraryMediaSync> create(LibraryDatabase* database, bool syncFoldersAtStartup);
    ~LocalLibraryMediaSync();

    // Queues a request and returns at once; the worker runs it later. Any thread.
    void syncFolder(const std::string& folderPath, bool fullRescan, bool includeSubfolders,
                    const std::string& deviceId, const std::string& mountPoint,
                    const std::vector<std::string>& onlyFiles = {});
    // The pass over the first pending request; false when the queue was empty. Worker.
    bool runNextRequest();

    // Rewrites the stored paths of everything under a folder that moved on its volume.
    // Returns at once. Any thread.
    void relocateFolderTracks(const std::string& oldRelativePath, const std::string& newRelativePath,
                              const std::string& deviceId, const std::string& mountPoint);

    // Temporary file tracks (never stored) for dropped or opened paths: folders walked
    // (links followed, each folder and file taken once by its device and inode),
    // M3U/M3U8 playlists expanded, containers split into their tracks, and a picture beside
    // a file taken as its cover when it has none. Only regular files are opened; a path that
    // gives nothing never stops the others. Caller's thread.
    void importPaths(std::vector<std::string> paths, std::vector<Track>& tracks, bool keepOrder) const;
    // The same with the files read by `reader`, for callers that hold no synchronisation
    // object. Caller's thread.
    static void importPathsWith(const TrackReader& reader, std::vector<std::string> paths, std::vector<Track>& tracks,
                                bool keepOrder);
    // The picture beside an audio file: <stem>.jpg, folder.jpg, cover.jpg, front.jpg, then
    // the first PNG or JPEG of the folder; empty when none is a readable regular file.
    static std::vector<std::uint8_t> readFolderCover(const std::string& audioPath);

    // Starts every watched folder whose volume is mounted (its change stream, and a full
    // scan at start-up when asked or when it was never synchronised) and follows mounts
    // and unmounts from then on. Main thread.
    void startObservers();
    // Stops every stream and the mount watching. Main thread.
    void stopObservers();
    // One batch of change events of the stream of (device id, relative path). Main thread.
    void folderEventsCallback(const std::string& deviceId, const std::string& relativePath,
                              const std::vector<Platform::FolderEvent>& events);
    // Stops the change stream of (device id, relative path), if one runs. Main thread.
    void stopFolderMonitoring(const std::string& deviceId, const std::string& relativePath);
    // Starts the change stream of a watched folder again after a removal that did not
    // happen, and reads the folder for what changed while it was stopped. Main thread.
    void restartFolderMonitoring(WatchedFolder folder);
    // True when the folder has a running change stream. Any thread.
    bool isMonitored(const std::string& deviceId, const std::string& relativePath) const;

    // How a host of network shares is known once announced: its service name
    // percent-encoded, then "._smb._tcp.local/". Any thread.
    static std::string shareKey(const std::string& serviceName);
    // Whether a watched folder's device id (the mounted-from name of its share, such as
    // "//guest@Music%20NAS._smb._tcp.local/Share") lies on the host of that share key.
    // Any thread.
    static bool isOnShareHost(const std::string& deviceId, const std::string& key);
    // A host of shares appeared on the network: its folders whose share is mounted and
    // reachable again start (nothing is ever mounted for an announcement), and the key
    // becomes an available device. Low-priority pool (the share browser queues it).
    void onShareFound(const std::string& key);
    // A host went away: its started folders that cannot be reached any more stop, and the
    // key (or the one device id holding "@" and the key) leaves the available devices.
    // Low-priority pool.
    void onShareRemoved(const std::string& key);

    // A copy of the reachable device identifiers. Any thread.
    std::set<std::string> availableDeviceIds() const;
    // True while nothing is queued, running or being removed (tests and the quit). Any thread.
    bool isIdle() const;
    // The quit: what is queued is dropped, every running pass is asked to stop, and no request
    // is taken from now on. Any thread.
    void stopPassesForQuit();
    // True once no pass, sweep or folder removal runs any more: nothing of this object reaches
    // the library after it. Any thread.
    bool passesEnded() const;

    // Helpers of the pass, public for their own tests.
    static std::uint64_t pathHash(const std::string& relPath);
    static std::pair<std::size_t, std::size_t> entriesWithPath(const std::vector<FolderTrackEntry>& sortedByHash,
                                                               std::uint64_t hash, const std::string& relPath);
    // The index of the row `entry` names (its hash and track id) in `sortedByHash`; its size
    // when none.
    static std::size_t indexOfEntry(const std::vector<FolderTrackEntry>& sortedByHash, const FolderTrackEntry& entry);
    static void entriesNotIn(const std::vector<FolderTrackEntry>& rows, const FoundMarks& found, EntrySet& out);
    static void makeTrackSourceEntries(const std::vector<TrackSourceInfo>& tracks,
                                       std::vector<TrackSourceEntry>& out);

    LibraryDatabase* database = nullptr;
    bool syncFoldersAtStartup = false;
    std::shared_ptr<BackgroundActivity> backgroundMonitor;
    ContainerReader containerReader;
    FileProbe fileProbe;
    TrackReader trackReader;
    // Called on the main thread when a pass starts and ends, and when volumes come and go.
    std::function<void()> onSyncStateChanged = [] {};
    std::function<void()> onVolumesChanged = [] {};
    // Starts the change stream of a watched folder (path, device id, relative path, and what
    // runs on the main queue once every folder below it is watched, when that may happen in
    // the background; empty: they are watched before it returns); nothing when no watcher is
    // available.
    std::function<std::shared_ptr<FolderEventStream>(const std::string&, const std::string&, const std::string&,
                                                     std::function<void()>)>
        startFolderStream;
    // Asked on the main thread when a watched folder's volume is away and another disk
    // holding the same folder is mounted where it was (a re-made or restored disk). The
    // answer comes later, from any thread: true moves the folder and its tracks to the new
    // disk. One question is out at a time; without an answerer, or when the answer is
    // dropped unanswered, nothing changes.
    std::function<void(const std::string& folderPath, std::function<void(bool)> answer)> confirmDiskChange;
    // Told on the main thread of the folders a pass could not read (a watched folder or one
    // below it, on its own volume or a volume mounted inside: not to be entered, an
    // input/output error, no folder any more), each with the system's error. Their tracks
    // are kept as they were. Empty: nobody is told.
    std::function<void(const std::vector<UnreadFolder>& folders)> onFoldersUnread;
    // Mounts the file system a volume identifier names when its disk is attached but not
    // mounted (udisks2); true when it did. Runs on a background thread; the mount itself is
    // then seen by the mount watcher. Empty: nothing is mounted on request.
    std::function<bool(const std::string& volumeId)> mountOnRequest;
    // Told of every volume mounted when the observers start and of every volume mounted
    // later: its mount point and its identifier (as volumeIdentifier gives it). Low-priority
    // pool; may block. Empty: nobody is told.
    std::function<void(const std::string& mountPoint, const std::string& volumeId)> onVolumeMounted;
    // Whether the observers follow the hosts of network shares announced on the network.
    bool browseShares = true;
    // The clock a later pass's batches are timed by (each commits within about a second of
    // its first change). Worker thread; tests drive it.
    std::function<std::chrono::steady_clock::time_point()> batchClock = [] { return std::chrono::steady_clock::now(); };
    // KiB of pages the library's file may keep cached while a pass reads and writes it.
    // The library's own bound, sized for reading lists, would let it keep every page the
    // import writes, about a kilobyte and a half a track, most of which it never reads again
    // (an import of 200,000 files peaked at 350 MB with it, at 95 MB with this one, in the
    // same CPU time; half this one was slower), and every page a rescan reads of the rows.
    // Worker thread; tests set a small one.
    std::int64_t importPageCacheKiB = 16 * 1024;
    // The bound of a pass over a folder that has rows (a rescan) from its read of them on: it
    // reads each row once, and of its folder's 100,000 rows the import's bound kept 16 MB of
    // pages it never read again, beside the rows. Worker thread; tests set a small one.
    std::int64_t rescanPageCacheKiB = 4 * 1024;
    // Rows a pass reads of its folder in one task of the database thread: each slice is a task
    // of its own, so that a page's read asked meanwhile (a click while the start's rescan reads
    // 100,000 rows) waits for one slice, not the whole folder. Worker thread; tests set a small one.
    std::size_t rowReadSlice = 1000;
    // The most rows (of the library and of its trash) a pass held at once, over the passes
    // since it was last set to 0. Worker thread; read once the passes have ended.
    std::atomic<std::size_t> mostRowsHeld{0};
    // How long change events are gathered before a batch is handled.
    std::chrono::milliseconds eventLatency{3000};

    mutable std::mutex requestsMutex;
    std::vector<std::shared_ptr<SyncRequest>> runningRequests;
    std::vector<SyncRequest> pendingRequests;

    mutable std::mutex availableDevicesMutex;
    std::set<std::string> availableDevices;
    std::map<std::string, std::string> volumeIdsByMountPoint;
    // Records the volume as mounted at `mountPoint`: its tracks and albums are playable from
    // now on, until the mount watcher sees it go. Any thread.
    void markVolumeAvailable(const std::string& deviceId, const std::string& mountPoint);

    mutable std::recursive_mutex monitoredStreamsMutex;
    std::vector<MonitoredFolderStream> monitoredStreams;

    // (device id, relative path) of the removals with tracks still running. Main thread.
    std::vector<std::pair<std::string, std::string>> foldersBeingRemoved;

    // The share browser has given its first listing (or cannot browse): from then on the
    // share tasks look at the watched folders.
    std::atomic<bool> sharesListed{false};

private:
    LocalLibraryMediaSync() = default;
    struct Pass;
    friend struct Pass;
    void m_run(Pass& pass);
    // The steps of a pass's run, on the worker's thread.
    void m_chooseRowsByDirectory(Pass& pass);
    void m_walkNewFolders(Pass& pass, const std::vector<std::string>& folderPaths, FolderListings& walkListings);
    void m_prepareScan(Pass& pass, FolderListings& walkListings);
    void m_scanFolders(Pass& pass, FolderListings& walkListings);
    std::vector<bool> m_foldersKeptWhateverFound(Pass& pass, const std::vector<std::string>& folderPaths);
    // Stamps the watched folder holding each folder of the pass with the time; the innermost wins.
    void m_stampWatchedFolders(Pass& pass);
    void m_mergeFullTextSegments();
    // Watches each of `tops`, the top folder of another file system below a watched folder, as
    // a folder of its own volume, and reads it. Any thread; the watching starts on the main one.
    void m_adoptOtherVolumes(std::vector<std::string> tops);
    // Hands `folders`, which a pass's walk could not read, to onFoldersUnread on the main
    // thread. Any thread.
    void m_tellUnreadFolders(std::vector<UnreadFolder> folders);
    void m_finishFailedPass(const std::shared_ptr<SyncRequest>& running, std::int64_t taskId);
    // Ends the pass of `request` and of the requests it took in with it (`alsoDone`). Main thread.
    static void m_completeSync(const std::weak_ptr<LocalLibraryMediaSync>& weak, const SyncRequest& request,
                               bool scanIncomplete, std::int64_t taskId,
                               const std::vector<std::shared_ptr<SyncRequest>>& alsoDone = {});

    void m_startFolder(WatchedFolder& folder, bool atStartup);
    void m_mountsChanged();
    // True when the folder waits for the disk-changed question (asked or queued).
    bool m_adoptReplacedVolume(WatchedFolder& folder);
    struct DiskQuestion {
        std::string deviceId;
        std::string relativePath;
        std::string newId;
        std::string folderPath;
    };
    void m_askNextDiskChange();
    // answer: 1 confirmed, 0 refused, -1 dropped unanswered. Main thread.
    void m_diskChangeAnswered(int answer);
    void m_adoptVolume(const DiskQuestion& question);
    void m_startShareBrowser();
    void m_startShareFolder(WatchedFolder folder);
    std::unique_ptr<Platform::MountWatcher> m_mountWatcher;
    // The mount points onVolumeMounted was last told of, so a change tells only new ones.
    void m_tellMountedVolumes(bool all);
    std::mutex m_toldMountsMutex;
    std::set<std::string> m_toldMounts;
    std::unique_ptr<Platform::ServiceBrowser> m_shareBrowser;
    // Main thread.
    std::deque<DiskQuestion> m_diskQuestions;
    bool m_askingDiskChange = false;
    // (old device id, relative path, new device id) the listener refused this session.
    std::set<std::tuple<std::string, std::string, std::string>> m_refusedDiskChanges;
    // Share keys announced now, kept apart so a rescan of the mounts keeps them available.
    // Under availableDevicesMutex.
    std::set<std::string> m_shareKeys;

    // Set while a worker drains the queue (under requestsMutex), apart from the running
    // list, which also lists relocations.
    bool m_workerActive = false;
    // A pass wrote rows since the last sweep for orphaned albums, artists and pictures: the
    // worker sweeps once the queue is empty, before it counts as idle (under requestsMutex).
    bool m_orphansLeft = false;
    // Set by the quit: no request is queued or taken any more (under requestsMutex).
    bool m_stoppedForQuit = false;
    // That sweep, in the page-cache bound of `pass` (which scans nothing), and the publication
    // of what it removed. Worker.
    void m_removeOrphans(Pass& pass);
    // Start-up rescans that wait for their folders' watches to be set. Any thread.
    std::atomic<int> m_watchesPending{0};
};

// Whether `album` is the album of `track` with that album title: same title key, same
// volume, a library album, and the track's album folder is the album's folder (or a
// sibling disc folder of an album whose other discs lie elsewhere). Never throws.
bool albumMatchesTrack(const Album& album, const std::string& albumTitle, const Track& track,
                       LibraryDatabase& database);

}  // namespace Corvelane::Data

namespace Corvelane::Tags {
// The sort name when the tag gives one, else the name.
std::string sortNameOrName(const SortableName& name);
}  // namespace Corvelane::Tags
