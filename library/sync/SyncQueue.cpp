// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/SyncPassState.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/BackgroundPriority.h"
#include "platform/process/HeldForTests.h"
#include "platform/udisks/FileSystemMount.h"
#include "platform/avahi/ServiceBrowser.h"
#include "platform/volumes/MountWatcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

// The spelling of the volume's identity the library keeps its folders and rows under, or the
// one given where it keeps none. A UUID read now in another letter case than an older
// edition stored it names the same volume: a pass under the new spelling would find none of
// its rows and import every file a second time.
std::string storedVolumeSpelling(LibraryDatabase& database, const std::string& deviceId)
{
    const auto spellings = Util::storedSpellingsOfVolumeIdentifier(deviceId);
    if (spellings.size() < 2)
        return deviceId;
    // The rows first: a folder added again under the spelling read now has a watched-folder
    // row of that spelling, while its tracks are still kept under the older one.
    static constexpr const char* kept[] = {
        "SELECT 1 FROM tracks WHERE location_dev_or_strmid = ?1 LIMIT 1",
        "SELECT 1 FROM trashed_tracks WHERE location_dev_uuid = ?1 LIMIT 1",
        "SELECT 1 FROM watched_folders WHERE device_uuid = ?1 LIMIT 1",
    };
    return database.runSync(
        [&] {
            for (const char* sql : kept)
                for (const auto& spelling : spellings) {
                    auto s = prepare(database.connection(), sql);
                    if (!s)
                        continue;
                    s->bindText(1, spelling);
                    if (s->stepResult() == Platform::SqliteCode::Row)
                        return spelling;
                }
            return deviceId;
        },
        0);
}

// Whether the request's folder lies in a folder whose removal with its tracks is under way:
// its rows being deleted, or a running pass to remove it once stopped. Under requestsMutex.
bool insideFolderBeingRemoved(const LocalLibraryMediaSync& sync, const LocalLibraryMediaSync::SyncRequest& request)
{
    const auto relative = Util::relativePathUnder(request.folderPath, request.mountPoint, false);
    if (!relative)
        return false;
    for (const auto& [deviceId, removed] : sync.foldersBeingRemoved)
        if (deviceId == request.deviceId && pathIsInFolder(*relative, removed))
            return true;
    const auto holds = [&](const std::string& deviceId, const std::string& path, const std::string& mountPoint) {
        const auto removed = Util::relativePathUnder(path, mountPoint, false);
        return deviceId == request.deviceId && removed && pathIsInFolder(*relative, *removed);
    };
    for (const auto& running : sync.runningRequests) {
        if (!running)
            continue;
        if (running->removeWhenDone && running->removeTracks
            && holds(running->deviceId, running->folderPath, running->mountPoint))
            return true;
        for (const auto& after : running->removalsAfter)
            if (after.removeTracks && holds(after.deviceId, after.folderPath, after.mountPoint))
                return true;
    }
    return false;
}

bool sameRequest(const LocalLibraryMediaSync::SyncRequest& a, const LocalLibraryMediaSync::SyncRequest& b)
{
    return Util::isSamePath(a.folderPath, b.folderPath) && a.deviceId == b.deviceId
        && Util::isSamePath(a.mountPoint, b.mountPoint);
}

// Folds a new request into an equal queued one, so neither its flags nor its files are lost.
void mergeInto(LocalLibraryMediaSync::SyncRequest& queued, const LocalLibraryMediaSync::SyncRequest& added)
{
    const bool queuedLimited = !queued.onlyFiles.empty();
    const bool addedLimited = !added.onlyFiles.empty();
    if (queuedLimited && addedLimited) {
        for (const auto& f : added.onlyFiles)
            if (std::find(queued.onlyFiles.begin(), queued.onlyFiles.end(), f) == queued.onlyFiles.end())
                queued.onlyFiles.push_back(f);
    } else if (queuedLimited || addedLimited) {
        // A whole run of the folder imports every file it has no row for, restored ones
        // included, so it covers the limited one.
        queued.onlyFiles.clear();
    }
    queued.fullRescan = queued.fullRescan || added.fullRescan;
    queued.includeSubfolders = queued.includeSubfolders || added.includeSubfolders;
}

// The folder below its volume of a request one pass may take in beside others: a change of
// one folder (no full rescan, no list of files, not the volume's root) that the pass would
// not discard.
std::optional<std::string> sharableFolder(const LocalLibraryMediaSync::SyncRequest& request)
{
    if (request.fullRescan || !request.onlyFiles.empty() || request.relocation)
        return std::nullopt;
    auto rel = Util::relativePathUnder(request.folderPath, request.mountPoint, false);
    if (!rel || FolderPrefix::below(*rel).empty())
        return std::nullopt;
    std::string lowered = *rel;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (lowered.rfind("volumes/", 0) == 0 && request.mountPoint.rfind("/Volumes/", 0) != 0)
        return std::nullopt;
    return rel;
}

// Whether a folder (below() of it) lies in none of `taken` and holds none of them: its rows and
// theirs are then apart, so one pass can read, find and remove them together.
bool apartFrom(const std::set<std::string>& taken, const std::string& below)
{
    if (auto after = taken.lower_bound(below); after != taken.end() && after->rfind(below, 0) == 0)
        return false;
    for (std::size_t at = below.find('/'); at != std::string::npos; at = below.find('/', at + 1))
        if (taken.count(below.substr(0, at + 1)))
            return false;
    return true;
}

// A removal that waited for a pass, made now; those who asked hear what became of it. A folder
// no longer watched by then (another removal took it meanwhile) has left the library as asked:
// no failure to tell, which would read as the library refusing to write.
void removeAndAnswer(const std::shared_ptr<LocalLibraryMediaSync>& self, const LocalLibraryMediaSync::SyncRequest& request,
                     bool removeTracks, std::vector<SynchronizedFolders::RemovalDone> answers)
{
    SynchronizedFolders::RemovalDone tell;
    if (!answers.empty())
        tell = [answers = std::move(answers)](const std::string& failure) {
            for (const auto& answer : answers)
                answer(failure);
        };
    if (SynchronizedFolders::remove(self, request.folderPath, request.deviceId, request.mountPoint, removeTracks, tell)
            == 1
        && tell)
        tell({});
}

}  // namespace

std::shared_ptr<LocalLibraryMediaSync> LocalLibraryMediaSync::create(LibraryDatabase* database,
                                                                     bool syncFoldersAtStartup)
{
    std::shared_ptr<LocalLibraryMediaSync> sync(new LocalLibraryMediaSync());
    sync->database = database;
    sync->syncFoldersAtStartup = syncFoldersAtStartup;
    sync->backgroundMonitor = std::make_shared<BackgroundActivity>();
    std::weak_ptr<LocalLibraryMediaSync> weak = sync;
    sync->startFolderStream = [weak](const std::string& path, const std::string& deviceId, const std::string& rel,
                                     std::function<void()> watched) {
        auto self = weak.lock();
        return self ? makeInotifyStream(weak, path, deviceId, rel, self->eventLatency, std::move(watched)) : nullptr;
    };
    sync->mountOnRequest = [](const std::string& volumeId) {
        const auto outcome = Platform::mountFileSystem(volumeId);
        if (!outcome.mounted)
            logMessage("Local Library Sync: Synched folders initialization: mounting " + volumeId
                           + " failed: " + outcome.error,
                       Util::LogWarning);
        return outcome.mounted;
    };
    return sync;
}

LocalLibraryMediaSync::~LocalLibraryMediaSync() = default;

std::uint64_t LocalLibraryMediaSync::pathHash(const std::string& relPath)
{
    // FNV-1a: stable within a run, cheap, and good enough to spread paths.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : relPath) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::pair<std::size_t, std::size_t> LocalLibraryMediaSync::entriesWithPath(
    const std::vector<FolderTrackEntry>& rows, std::uint64_t hash, const std::string& relPath)
{
    auto lo = std::lower_bound(rows.begin(), rows.end(), hash,
                               [](const FolderTrackEntry& e, std::uint64_t h) { return e.pathHash < h; });
    // A run of one hash is a row or two: walked, not searched again over the whole table.
    auto hi = lo;
    while (hi != rows.end() && hi->pathHash == hash)
        ++hi;
    // Rows of one hash come in byte order of their paths, which is not path order; the run
    // is tiny, so it is searched linearly for an exact match.
    std::size_t first = rows.size(), last = rows.size();
    for (auto it = lo; it != hi; ++it) {
        if (it->relPath != relPath)
            continue;
        const std::size_t i = static_cast<std::size_t>(it - rows.begin());
        if (first == rows.size())
            first = i;
        last = i + 1;
    }
    if (first == rows.size())
        return {0, 0};
    return {first, last};
}

std::size_t LocalLibraryMediaSync::indexOfEntry(const std::vector<FolderTrackEntry>& rows,
                                                const FolderTrackEntry& entry)
{
    auto at = std::lower_bound(rows.begin(), rows.end(), entry.pathHash,
                               [](const FolderTrackEntry& e, std::uint64_t h) { return e.pathHash < h; });
    for (; at != rows.end() && at->pathHash == entry.pathHash; ++at)
        if (at->trackId == entry.trackId)
            return static_cast<std::size_t>(at - rows.begin());
    return rows.size();
}

void LocalLibraryMediaSync::entriesNotIn(const std::vector<FolderTrackEntry>& rows, const FoundMarks& found,
                                         EntrySet& out)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i >= found.size() || !found[i])
            out.insert(rows[i]);
}

void LocalLibraryMediaSync::makeTrackSourceEntries(const std::vector<TrackSourceInfo>& tracks,
                                                   std::vector<TrackSourceEntry>& out)
{
    for (const auto& t : tracks)
        out.push_back({Util::fileUrlToPath(t.location), t});
}

void LocalLibraryMediaSync::syncFolder(const std::string& folderPath, bool fullRescan, bool includeSubfolders,
                                       const std::string& deviceId, const std::string& mountPoint,
                                       const std::vector<std::string>& onlyFiles)
{
    struct stat st {};
    if (::stat(folderPath.c_str(), &st) != 0) {
        logMessage("Local Library Sync: Tried to sync offline path " + folderPath, Util::LogWarning);
        return;
    }
    if (!Util::relativePathUnder(folderPath, mountPoint, false))
        return;
    SyncRequest request;
    request.folderPath = folderPath;
    request.mountPoint = mountPoint;
    request.deviceId = deviceId;
    request.fullRescan = fullRescan;
    request.includeSubfolders = includeSubfolders;
    request.onlyFiles = onlyFiles;

    std::string lowered = folderPath;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (mountPoint == "/" && lowered.rfind("/volumes/", 0) == 0) {
        logMessage("Local Library Sync: discard sync on a NAS folder with a wrong mount point", Util::LogError);
        return;
    }

    bool startWorker = false;
    {
        std::lock_guard lock(requestsMutex);
        if (m_stoppedForQuit)
            return;
        // A read asked while the folder, or one holding it, is being removed (a change seen in
        // it, a mount, a start) would bring its tracks back once the removal has deleted them,
        // with no watched folder left to hold them.
        if (insideFolderBeingRemoved(*this, request))
            return;
        // Only queued requests absorb an equal one: a request equal to a running pass carries
        // changes that pass may already have walked past, so it runs again afterwards.
        for (auto& pending : pendingRequests)
            if (sameRequest(pending, request)) {
                mergeInto(pending, request);
                return;
            }
        pendingRequests.push_back(std::move(request));
        if (!m_workerActive) {
            m_workerActive = true;
            startWorker = true;
        }
    }
    if (!startWorker)
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runAsync(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // The passes walk and read every file while the window is in use: at a lowered
            // priority their threads give a shared core to the window and the database thread
            // first.
            Platform::runAtBackgroundPriority([&self] {
                while (self->runNextRequest()) {
                }
            });
            // The queue is idle now, with nothing posted to the main thread to say so: a wait
            // there for isIdle() is woken to look at once, rather than at its next timeout.
            Dispatch::runOnMain([] {});
            // The passes' rows of their folders, the files they found and the batches they
            // wrote were freed among blocks that outlive them.
            Util::returnFreedMemory();
        },
        Dispatch::Priority::Low);
}

LocalLibraryMediaSync::Pass::Pass(LocalLibraryMediaSync& owner)
    : sync(owner), stop(std::make_shared<xplatform::Semaphore>())
{
}

bool LocalLibraryMediaSync::runNextRequest()
{
    Pass pass(*this);
    {
        std::unique_lock lock(requestsMutex);
        if (m_stoppedForQuit) {
            m_workerActive = false;
            return false;
        }
        if (pendingRequests.empty()) {
            if (std::exchange(m_orphansLeft, false)) {
                lock.unlock();
                m_removeOrphans(pass);
                return true;
            }
            m_workerActive = false;
            return false;
        }
        pass.running = std::make_shared<SyncRequest>(std::move(pendingRequests.front()));
        pendingRequests.erase(pendingRequests.begin());
        pass.running->cancelSignal = pass.stop;
        pass.running->statusText = "Initializing";
        runningRequests.push_back(pass.running);
        pass.request = *pass.running;
        // Changes of other folders on the same volume, queued right behind it, go in the same
        // pass: a thousand folders retagged at once cost one pass's reads, commits and
        // checks of the volume, not a thousand. Only the run at the head of the queue is
        // taken, so no request overtakes one queued before it.
        if (auto own = sharableFolder(pass.request)) {
            std::set<std::string> taken{FolderPrefix::below(*own)};
            std::size_t joined = 0;
            for (; joined < pendingRequests.size(); ++joined) {
                const SyncRequest& next = pendingRequests[joined];
                const auto rel = sharableFolder(next);
                if (!rel || next.deviceId != pass.request.deviceId
                    || next.includeSubfolders != pass.request.includeSubfolders
                    || !Util::isSamePath(next.mountPoint, pass.request.mountPoint)
                    || !apartFrom(taken, FolderPrefix::below(*rel)))
                    break;
                taken.insert(FolderPrefix::below(*rel));
                auto also = std::make_shared<SyncRequest>(std::move(pendingRequests[joined]));
                also->cancelSignal = pass.stop;
                also->statusText = "Initializing";
                runningRequests.push_back(also);
                pass.alsoRunning.push_back(std::move(also));
            }
            pendingRequests.erase(pendingRequests.begin(), pendingRequests.begin() + static_cast<std::ptrdiff_t>(joined));
        }
    }
    pass.request.deviceId = storedVolumeSpelling(*database, pass.request.deviceId);
    logMessage("Local Library Sync: starting to sync folder " + pass.request.folderPath, Util::LogDebug);
    try {
        m_run(pass);
    } catch (const std::exception& error) {
        // A failed pass must not hold the queue: finish it as a stopped one and go on.
        logMessage(std::string("Local Library Sync: sync failed for folder ") + pass.request.folderPath + ": "
                       + error.what(),
                   Util::LogError);
        // A batch still being written ends first, so the pass is over when it is reported;
        // each step is taken whatever the one before threw.
        const auto regardless = [](auto step) {
            try {
                step();
            } catch (const std::exception&) {
            }
        };
        regardless([&] { pass.awaitBatchWrite(); });
        regardless([&] { pass.restoreTrackIndexes(); });
        regardless([&] { pass.restoreJournal(); });
        regardless([&] { pass.restorePageCache(); });
        m_finishFailedPass(pass.running, pass.taskId);
        for (const auto& also : pass.alsoRunning)
            m_finishFailedPass(also, -1);
    }
    return true;
}

void LocalLibraryMediaSync::m_removeOrphans(Pass& pass)
{
    if (!database || database->isClosed())
        return;
    const auto logged = [](auto step) {
        try {
            step();
        } catch (const std::exception& error) {
            logMessage(std::string("Local Library Sync: removing orphaned rows failed: ") + error.what(),
                       Util::LogError);
        }
    };
    // The sweep reads every album and artist: in the library's own bound those pages would
    // stay cached for the life of the process, as a pass's would.
    logged([&] {
        database->runSync(
            [&] {
                pass.boundPageCache();
                return true;
            },
            0);
        // Stage by stage, each in a task of its own: at 100,000 tracks the whole sweep holds the
        // database thread for tens of milliseconds, and a page opened meanwhile reads between
        // two stages rather than after all of them.
        using Stage = LibraryDatabase::OrphanStage;
        for (const Stage stage : {Stage::albums, Stage::artists, Stage::images}) {
            if (stage == Stage::artists)
                Platform::waitWhereTestsHold("sweep");
            // A stage that failed was rolled back; the next would read what it left.
            if (database->runSync([&] { return database->deleteOrphans(stage); }, 1) != 0)
                break;
        }
    });
    logged([&] { pass.restorePageCache(); });
    // What the sweep removed reaches the lists as a pass's changes do.
    logged([&] {
        Dispatch::runOnMainAndWait([&] {
            if (!database->isClosed())
                database->publishTaggedChanges(1);
        });
    });
}

void LocalLibraryMediaSync::m_finishFailedPass(const std::shared_ptr<SyncRequest>& running, std::int64_t taskId)
{
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    SyncRequest copy;
    {
        std::lock_guard lock(requestsMutex);
        copy = *running;
    }
    try {
        Dispatch::runOnMainAndWait([&] { m_completeSync(weak, copy, true, taskId); });
    } catch (const std::exception& error) {
        logMessage(std::string("Local Library Sync: completing a failed sync failed: ") + error.what(),
                   Util::LogError);
        std::lock_guard lock(requestsMutex);
        std::erase(runningRequests, running);
    }
}

void LocalLibraryMediaSync::m_completeSync(const std::weak_ptr<LocalLibraryMediaSync>& weak,
                                           const SyncRequest& request, bool scanIncomplete, std::int64_t taskId,
                                           const std::vector<std::shared_ptr<SyncRequest>>& alsoDone)
{
    auto self = weak.lock();
    if (!self)
        return;
    if (self->database && !self->database->isClosed())
        self->database->publishTaggedChanges(1);
    if (self->backgroundMonitor && taskId >= 0)
        self->backgroundMonitor->clear(taskId);
    // The requests of the pass as they ended, and those whose folders were asked to be removed
    // while it ran, with how.
    std::vector<SyncRequest> done;
    struct Removal {
        std::size_t index;
        bool removeTracks;
        std::vector<SynchronizedFolders::RemovalDone> answers;
    };
    std::vector<Removal> removals;
    std::vector<SyncRequest::RemovalAfter> removalsAfter;
    {
        std::lock_guard lock(self->requestsMutex);
        auto& list = self->runningRequests;
        const auto takeRemovalsAfter = [&](SyncRequest& ended) {
            std::move(ended.removalsAfter.begin(), ended.removalsAfter.end(), std::back_inserter(removalsAfter));
            ended.removalsAfter.clear();
        };
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it && !(*it)->relocation && pathsEqual((*it)->folderPath, request.folderPath)) {
                if ((*it)->removeWhenDone)
                    removals.push_back({0, (*it)->removeTracks, std::move((*it)->removalAnswers)});
                takeRemovalsAfter(**it);
                list.erase(it);
                break;
            }
        }
        done.push_back(request);
        for (const auto& also : alsoDone) {
            if (also->removeWhenDone)
                removals.push_back({done.size(), also->removeTracks, std::move(also->removalAnswers)});
            takeRemovalsAfter(*also);
            done.push_back(*also);
        }
        if (!alsoDone.empty()) {
            const std::unordered_set<const SyncRequest*> ended = [&] {
                std::unordered_set<const SyncRequest*> set;
                for (const auto& also : alsoDone)
                    set.insert(also.get());
                return set;
            }();
            std::erase_if(list, [&](const std::shared_ptr<SyncRequest>& running) { return ended.count(running.get()) > 0; });
        }
    }
    // A removal asked for while this pass ran takes effect now, whether or not the pass had
    // finished its scan when it was asked.
    for (auto& removal : removals)
        removeAndAnswer(self, done[removal.index], removal.removeTracks, std::move(removal.answers));
    // The removals of folders holding the pass's, which waited for it to stop.
    for (auto& after : removalsAfter)
        if (SynchronizedFolders::remove(self, after.folderPath, after.deviceId, after.mountPoint, after.removeTracks,
                                        after.done)
                == 1
            && after.done)
            after.done({});
    // A removal stops the pass for every folder it had taken in: the others, outside the
    // removed folders, are queued again.
    if (!removals.empty() && scanIncomplete && done.size() > 1) {
        const auto removed = [&](const SyncRequest& other) {
            const auto rel = Util::relativePathUnder(other.folderPath, other.mountPoint, false);
            for (const auto& removal : removals) {
                const SyncRequest& gone = done[removal.index];
                const auto goneRel = Util::relativePathUnder(gone.folderPath, gone.mountPoint, false);
                if (gone.deviceId == other.deviceId && (!rel || !goneRel || pathIsInFolder(*rel, *goneRel)))
                    return true;
            }
            return false;
        };
        for (const SyncRequest& other : done)
            if (!removed(other))
                self->syncFolder(other.folderPath, other.fullRescan, other.includeSubfolders, other.deviceId,
                                 other.mountPoint, other.onlyFiles);
    }
    self->onSyncStateChanged();
}

std::set<std::string> LocalLibraryMediaSync::availableDeviceIds() const
{
    std::lock_guard lock(availableDevicesMutex);
    return availableDevices;
}

bool LocalLibraryMediaSync::isIdle() const
{
    std::lock_guard lock(requestsMutex);
    return !m_workerActive && pendingRequests.empty() && runningRequests.empty() && foldersBeingRemoved.empty()
        && m_watchesPending.load() == 0;
}

void LocalLibraryMediaSync::stopPassesForQuit()
{
    std::lock_guard lock(requestsMutex);
    m_stoppedForQuit = true;
    m_orphansLeft = false;
    pendingRequests.clear();
    for (const auto& running : runningRequests)
        if (const auto stop = running->cancelSignal.lock())
            stop->signal();
}

bool LocalLibraryMediaSync::passesEnded() const
{
    std::lock_guard lock(requestsMutex);
    return !m_workerActive && runningRequests.empty() && foldersBeingRemoved.empty();
}

void LocalLibraryMediaSync::relocateFolderTracks(const std::string& oldRelativePath,
                                                 const std::string& newRelativePath, const std::string& deviceId,
                                                 const std::string& mountPoint)
{
    if (deviceId.empty() || mountPoint.empty() || !database)
        return;
    auto semaphore = std::make_shared<xplatform::Semaphore>();
    auto request = std::make_shared<SyncRequest>();
    request->folderPath = WatchedFolders::joinPath(mountPoint, newRelativePath);
    request->mountPoint = mountPoint;
    request->deviceId = deviceId;
    request->cancelSignal = semaphore;
    request->relocation = true;
    {
        std::lock_guard lock(requestsMutex);
        if (m_stoppedForQuit)
            return;
        runningRequests.push_back(request);
    }
    if (Dispatch::isMainThread())
        onSyncStateChanged();
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runAsync([weak, semaphore, request, oldRelativePath, newRelativePath, deviceId, mountPoint] {
        auto self = weak.lock();
        if (!self)
            return;
        const std::string oldExact = FolderPrefix::exact(oldRelativePath);
        const std::string newExact = FolderPrefix::exact(newRelativePath);
        auto& db = *self->database;
        try {
            db.runSync(
                [&] {
                    auto& c = db.connection();
                    // Byte-exact prefix; the tail is cut by bytes, so a non-ASCII folder name
                    // keeps exactly the rest of each path.
                    struct Column {
                        const char* table;
                        const char* path;
                        const char* device;
                        const char* what;
                    };
                    for (const Column& col : {Column{"tracks", "location_rel_path", "location_dev_or_strmid", "tracks"},
                                              Column{"trashed_tracks", "location_rel_path", "location_dev_uuid",
                                                     "trashed tracks"},
                                              Column{"albums", "parent_folder", "parent_dev_or_strmid", "albums"}}) {
                        const std::string p = col.path;
                        // An empty old path is the volume root: nothing moves.
                        if (oldExact.empty())
                            break;
                        // The folder's own value (an album folder) follows it too.
                        const std::string sql = std::string("UPDATE ") + col.table + " SET " + p + " = CASE WHEN "
                            + p + " = ?4 THEN ?5 ELSE CAST(?3 || substr(CAST(" + p
                            + " AS BLOB), length(CAST(?2 AS BLOB)) + 1) AS TEXT) END WHERE " + col.device
                            + " = ?1 AND " + FolderPrefix::condition(p, 4, 2);
                        auto s = prepare(c, sql);
                        bool ok = false;
                        if (s) {
                            s->bindText(1, deviceId)
                                .bindText(2, FolderPrefix::below(oldExact))
                                .bindText(3, FolderPrefix::below(newExact))
                                .bindText(4, oldExact)
                                .bindText(5, newExact);
                            ok = s->stepResult() == Code::Done;
                        }
                        if (!ok)
                            logMessage(std::string("Files Synchronization: error updating ") + col.what
                                           + " relative path from " + FolderPrefix::below(oldRelativePath) + " to "
                                           + FolderPrefix::below(newRelativePath) + " on " + deviceId,
                                       Util::LogError);
                    }
                    return true;
                },
                3);
        } catch (const std::exception& error) {
            logMessage(std::string("Files Synchronization: relocation failed: ") + error.what(), Util::LogError);
        }
        Dispatch::runOnMain([weak, request] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!self->database->isClosed())
                self->database->publishTaggedChanges(3);
            bool removeWhenDone = false;
            bool removeTracks = true;
            std::vector<SynchronizedFolders::RemovalDone> answers;
            {
                std::lock_guard lock(self->requestsMutex);
                removeWhenDone = request->removeWhenDone;
                removeTracks = request->removeTracks;
                answers = std::move(request->removalAnswers);
                std::erase(self->runningRequests, request);
            }
            // A removal asked for during the rewrite was only noted on its request.
            if (removeWhenDone)
                removeAndAnswer(self, *request, removeTracks, std::move(answers));
            self->onSyncStateChanged();
        });
    });
}

}  // namespace Corvelane::Data
