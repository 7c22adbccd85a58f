// SPDX-License-Identifier: GPL-3.0-or-later
// The synchronisation pass's run over one request, from taking stock of the folder to its
// end, and the volumes mounted below it and the folders it could not read that it hands on.
#include "library/sync/SyncPassState.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/ImportJournal.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LeftoverTagCopies.h"
#include "library/tags/HeldTagFiles.h"
#include "library/sync/AudioFileNames.h"
#include "library/sync/BackgroundActivity.h"
#include "library/sync/FolderRowRead.h"
#include "library/sync/SyncFiles.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/FolderHandle.h"
#include "platform/process/HeldForTests.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::string lastElement(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using SyncFiles::parentOf;

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string folderKey(const std::string& relativePath)
{
    return FolderPrefix::below(relativePath);
}

void LocalLibraryMediaSync::Pass::setStatus(const std::string& text)
{
    std::lock_guard lock(sync.requestsMutex);
    running->statusText = text;
}

bool LocalLibraryMediaSync::Pass::stopRequested()
{
    if (stop->wait(0))
        scanIncomplete = true;
    return scanIncomplete;
}

namespace {

// Waits for the rows read beside the walk, also when the pass leaves early by an exception:
// the read writes into the pass. Once read, the rows are sorted by path hash on the pass's
// own thread, and their marks made.
class ListedRows {
public:
    using Entry = LocalLibraryMediaSync::FolderTrackEntry;
    using Marks = LocalLibraryMediaSync::FoundMarks;

    ListedRows(std::future<void> reading, std::vector<Entry>& library, std::vector<Entry>& trash, Marks& libraryFound,
               Marks& trashFound)
        : m_reading(std::move(reading)), m_library(library), m_trash(trash), m_libraryFound(libraryFound),
          m_trashFound(trashFound)
    {
    }
    ~ListedRows()
    {
        if (m_reading.valid())
            m_reading.wait();
    }
    ListedRows(const ListedRows&) = delete;
    ListedRows& operator=(const ListedRows&) = delete;

    // Rethrows what the read threw, as the read in place did.
    void await()
    {
        if (m_reading.valid())
            m_reading.get();
    }

    // Sorts the rows read by their path hash, the order of each hash's rows kept, and makes
    // their marks. Before any row is marked.
    void sort()
    {
        sortByHash(m_library);
        sortByHash(m_trash);
        m_libraryFound.assign(m_library.size(), false);
        m_trashFound.assign(m_trash.size(), false);
    }

private:
    std::future<void> m_reading;
    std::vector<Entry>& m_library;
    std::vector<Entry>& m_trash;
    Marks& m_libraryFound;
    Marks& m_trashFound;
};

std::string displayName(const std::string& folderPath)
{
    std::string name = lastElement(folderPath);
    if (name == ".")
        name = lastElement(parentOf(folderPath));
    return name;
}

}  // namespace

// A file system mounted below a watched folder (a disc's, a folder moved in with one inside)
// is a volume of its own: its top folder is watched as that volume's, so that its tracks are
// imported with its identity and kept, unavailable, while it is away, as a disk unplugged.
void LocalLibraryMediaSync::m_adoptOtherVolumes(std::vector<std::string> paths)
{
    if (paths.empty()) return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runOnMain([weak, paths = std::move(paths)] {
        const auto self = weak.lock();
        if (!self) return;
        const auto watched = WatchedFolders::load(self->database);
        for (const std::string& path : paths) {
            const std::string mountPoint = Util::volumeMountPoint(path);
            const std::string deviceId = Util::volumeUuidForPath(path, false);
            const auto relative = mountPoint.empty() ? std::nullopt : Util::relativePathUnder(path, mountPoint, false);
            if (!relative || deviceId.empty()) {
                logMessage("Local Library Sync: the file system mounted at " + path + " has no identity to be watched by",
                           Util::LogError);
                continue;
            }
            if (std::any_of(watched.begin(), watched.end(), [&](const WatchedFolder& folder) {
                    return folder.device_uuid == deviceId && pathIsInFolder(*relative, folder.relative_path);
                }))
                continue;
            // The walk or the look at the mounts that found the volume may be older than the
            // removal of the folder it was found in: a volume is watched only through a folder
            // that is still watched and not on its way out, or the removal, reported done,
            // would leave the disc in the library.
            const bool stillInside = std::any_of(watched.begin(), watched.end(), [&](const WatchedFolder& folder) {
                const auto below = Util::relativePathUnder(path, folder.fullPath(), false);
                return below && !below->empty() && *below != "." && !SynchronizedFolders::removalAsked(*self, folder);
            });
            if (!stillInside)
                continue;
            const auto volume = Util::volumeInfoForPath(path);
            if (SynchronizedFolders::add(self, path, deviceId, volume ? volume->source : std::string(), mountPoint) != 0)
                continue;
            logMessage("Local Library Sync: " + path + " is watched as a volume of its own, mounted at " + mountPoint,
                       Util::LogInfo);
            self->syncFolder(path, true, true, deviceId, mountPoint);
        }
    });
}

// A folder the walk could not read keeps its tracks as they were, and its new files stay out
// until it can: the listener is told which, and why, rather than the log alone.
void LocalLibraryMediaSync::m_tellUnreadFolders(std::vector<UnreadFolder> folders)
{
    if (folders.empty()) return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runOnMain([weak, folders = std::move(folders)] {
        const auto self = weak.lock();
        if (self && self->onFoldersUnread) self->onFoldersUnread(folders);
    });
}

void LocalLibraryMediaSync::m_run(Pass& p)
{
    p.heldTagFilesSince = HeldTagFiles::now();
    const SyncRequest& r = p.request;
    auto relative = Util::relativePathUnder(r.folderPath, r.mountPoint, false);
    const std::string lowered = relative ? lowerAscii(*relative) : std::string();
    if (!relative || (lowered.rfind("volumes/", 0) == 0 && r.mountPoint.rfind("/Volumes/", 0) != 0)) {
        if (relative)
            logMessage("Local Library Sync: discard sync on a NAS folder with a wrong mount point", Util::LogError);
        std::lock_guard lock(requestsMutex);
        std::erase(runningRequests, p.running);
        return;
    }
    p.folderRelPath = *relative;
    p.folderRelPaths = {p.folderRelPath};
    // The folders of the requests taken in with this one, full paths in the order of their
    // paths below the volume.
    std::vector<std::string> folderPaths = {r.folderPath};
    for (const auto& also : p.alsoRunning) {
        folderPaths.push_back(also->folderPath);
        p.folderRelPaths.push_back(Util::relativePathUnder(also->folderPath, r.mountPoint, false).value_or(""));
    }

    const std::string name = displayName(r.folderPath);
    Dispatch::runOnMainAndWait([&] {
        onSyncStateChanged();
        if (backgroundMonitor)
            p.taskId = backgroundMonitor->add(BackgroundActivity::scanning, name, p.stop, 0);
    });

    // Every pass reads and writes the library's file in a bound of its own: the library's bound,
    // sized for reading lists, would keep every page a rescan reads of its rows (a 200,000-track
    // library's whole file) long after the pass. The rows are counted first, in the rescan's
    // smaller bound: the count reads the location index once, whose pages (11 MB of a
    // 100,000-track folder) the import's bound kept until the count ended, the pass's peak.
    database->runSync(
        [&] {
            p.boundPageCache(rescanPageCacheKiB);
            return true;
        },
        0);
    // The rows are read while the tree is walked; a scan of new folders below a known one
    // needs them before it walks.
    // Which folders to scan. The walk's listings are kept for a first import's scan: it lists
    // each folder once. A later pass lists each folder again as it reaches it, so a file
    // removed since the walk is removed from the library by this pass already: its walk stops
    // keeping them once the rows are counted.
    FolderListings walkListings;
    // A folder with rows is rescanned in that bound; one without takes the import's once its
    // rows are counted. The read is waited for (rowsRead) before the pass ends.
    // A full rescan of one folder only counts its rows while the tree is walked: with rows, it
    // holds those of one directory at a time (Pass::rowsByDirectory).
    const bool byDirectory = r.fullRescan && r.onlyFiles.empty() && p.alsoRunning.empty();
    std::size_t rowsCounted = 0;
    const auto counted = [&p, &walkListings, &rowsCounted, rescan = rescanPageCacheKiB, import = importPageCacheKiB](
                             std::size_t rows) {
        rowsCounted = rows;
        p.boundPageCache(rows > 0 ? rescan : import);
        if (rows > 0)
            walkListings.stopCollecting();
    };
    ListedRows rowsRead(FolderRowRead::start(*database, r.deviceId, p.folderRelPaths, rowReadSlice, p.libraryRows,
                                             p.trashRows, p.cueSheetBookmarks, counted, byDirectory),
                        p.libraryRows, p.trashRows, p.foundTracks, p.foundTrashed);

    if (r.fullRescan) {
        std::vector<UnreadFolder> unread;
        p.scanIncomplete = !collectFolderTree(r.folderPath, p.entriesSeen, p.folderSet, p.stop, &walkListings,
                                              &p.otherVolumes, &unread);
        if (!p.otherVolumes.empty())
            Platform::waitWhereTestsHold("volumes");
        m_adoptOtherVolumes({p.otherVolumes.begin(), p.otherVolumes.end()});
        m_tellUnreadFolders(std::move(unread));
        rowsRead.await();
        if (byDirectory && rowsCounted > 0)
            m_chooseRowsByDirectory(p);
        // The rows only counted, and not held by directory: all of them, as a pass of several
        // folders reads them.
        if (byDirectory && !p.rowsByDirectory)
            FolderRowRead::start(*database, r.deviceId, p.folderRelPaths, rowReadSlice, p.libraryRows, p.trashRows,
                                 p.cueSheetBookmarks, {})
                .get();
        // Let go before the rows' sort, the pass's largest moment.
        if (!p.libraryRows.empty() || !p.trashRows.empty() || p.rowsByDirectory)
            walkListings.clear();
        rowsRead.sort();
    } else if (r.includeSubfolders) {
        rowsRead.await();
        rowsRead.sort();
        m_walkNewFolders(p, folderPaths, walkListings);
    } else {
        p.folderSet.insert(folderPaths.begin(), folderPaths.end());
        rowsRead.await();
        rowsRead.sort();
    }
    p.noteRowsHeld();
    m_prepareScan(p, walkListings);

    if (!p.scanIncomplete) {
        Platform::waitWhereTestsHold("scan");
        m_scanFolders(p, walkListings);
        Platform::waitWhereTestsHold("write");
    }

    // Before anything reads the library by them: the vanished rows' removal and the orphans'.
    p.restoreTrackIndexes();

    // Removing what has gone needs the folder on the volume the rows were made from: an
    // unmounted volume leaves an empty mount directory on another file system, where every
    // track would look vanished.
    const std::vector<bool> kept =
        p.scanIncomplete ? std::vector<bool>(folderPaths.size(), false) : m_foldersKeptWhateverFound(p, folderPaths);
    if (!p.scanIncomplete) {
        if (p.rowsByDirectory)
            p.holdRowsNotFound();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i]) {
                countRowsBelow(p.libraryRows, p.folderRelPaths[i], p.foundTracks);
                countRowsBelow(p.trashRows, p.folderRelPaths[i], p.foundTrashed);
            }
        p.setStatus("Completing scan: removing tracks not existing any more");
        p.removeVanished();
    }
    p.releaseRows();
    if (!p.scanIncomplete)
        m_stampWatchedFolders(p);

    p.setStatus("Completing scan: cleaning");
    // Orphans come from rows this pass deleted or re-pointed; a pass that changed nothing
    // leaves none behind. The sweep reads the whole library, so it runs once the queue is
    // drained (runNextRequest): a thousand folders changed at once pay for one sweep, not
    // one each.
    if (p.wroteSomething) {
        std::lock_guard lock(requestsMutex);
        m_orphansLeft = true;
    }
    if (r.fullRescan && (p.fullTextMergesHeld || p.importedCount >= static_cast<std::int64_t>(p.entriesSeen / 3)))
        m_mergeFullTextSegments();
    p.restoreJournal();
    p.restorePageCache();
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    const bool incomplete = p.scanIncomplete;
    const std::int64_t taskId = p.taskId;
    Platform::waitWhereTestsHold("publish");
    Dispatch::runOnMainAndWait([&] { m_completeSync(weak, r, incomplete, taskId, p.alsoRunning); });
    logMessage("Local Library Sync: sync complete for folder " + r.folderPath, Util::LogDebug);
}

// Readies the scan for what the rows show: a first import keeps the walk's listings, reads tags
// ahead and, into an empty library, writes its rows before their indexes.
void LocalLibraryMediaSync::m_prepareScan(Pass& p, FolderListings& walkListings)
{
    const SyncRequest& r = p.request;
    p.firstImport = !p.rowsByDirectory && p.libraryRows.empty() && p.trashRows.empty();
    if (!p.firstImport)
        walkListings.clear();
    if (p.firstImport && r.onlyFiles.empty())
        p.tagsAhead = std::make_unique<Tags::TagReadAhead>();
    p.holdFullTextMerges = p.firstImport && r.onlyFiles.empty() && r.fullRescan;
    // Into a library that holds tracks elsewhere the rows go with their indexes: building those
    // again would cost more than the import saves.
    if (p.firstImport && r.onlyFiles.empty())
        database->runSync(
            [&] {
                {
                    auto s = database->connection().tryCachedStatement("SELECT NOT EXISTS (SELECT 1 FROM tracks)");
                    p.deferTrackIndexes = s && s->stepResult() == Platform::SqliteCode::Row && s->columnInt64(0) == 1;
                }
                // Once that read is done: the journal changes only with no statement running.
                if (p.deferTrackIndexes)
                    p.importJournal = ImportJournal::begin(database->connection());
                return true;
            },
            0);
    p.trackBatch.reserve(p.batchCapacity());
    p.loadLinkedFolders();
}

// Scans the collected folders in path order, each folder's entries in path order: imports what
// is new or changed, marks what is found, and queues each album folder's artwork.
void LocalLibraryMediaSync::m_scanFolders(Pass& p, FolderListings& walkListings)
{
    const SyncRequest& r = p.request;
    p.setStatus("Scanning " + std::to_string(p.entriesSeen) + " files");
    Dispatch::runOnMainAndWait([&] {
        if (!backgroundMonitor)
            return;
        backgroundMonitor->clear(p.taskId);
        std::string synchName = lastElement(r.folderPath);
        if (synchName == ".")
            synchName = lastElement(parentOf(r.folderPath));
        if (synchName.empty())
            synchName = r.folderPath;
        // The scan counts every entry of every listing, and a listing starts with its
        // folder: the walk counted that folder once among its parent's entries.
        p.taskId = backgroundMonitor->add(BackgroundActivity::synching, synchName, p.stop,
                                          static_cast<double>(p.entriesSeen + p.folderSet.size()));
    });
    std::optional<std::string> pendingArtwork;
    // A folder's entries as the scan takes them: in path order, leftover tag copies gone.
    const auto listForScan = [&](const std::string& folder, std::vector<ListedEntry>& listing) {
        if (!walkListings.take(folder, listing) && !listFolder(folder, false, listing))
            return false;
        removeLeftoverTagCopies(listing);
        logMessage("Local Library Sync: syncing folder (" + std::to_string(listing.size()) + " files) " + folder,
                   Util::LogDebug);
        // Every entry is the folder's path and one name (the folder itself comes first),
        // so path order is the byte order of the names.
        const std::size_t namesAt = folder.size() + (folder.empty() || folder.back() != '/' ? 1 : 0);
        std::stable_sort(listing.begin(), listing.end(), [namesAt](const ListedEntry& a, const ListedEntry& b) {
            return std::string_view(a.path).substr(std::min(namesAt, a.path.size()))
                < std::string_view(b.path).substr(std::min(namesAt, b.path.size()));
        });
        return true;
    };
    // With tags read ahead, the next folder's files are queued as the scan begins a folder:
    // the readers, faster than the scan, would else run out of files at the end of every
    // folder, each of them put to sleep and woken again for the next one.
    std::vector<ListedEntry> nextListing;
    std::optional<bool> nextListed;
    // A disc mounted on one of the folders after the walk passed it is another volume, as the
    // walk would have found it: read here its files would come in as this folder's.
    struct stat own {};
    const bool ownRead = ::stat(r.folderPath.c_str(), &own) == 0;
    const auto onAnotherVolume = [&](const std::string& folder) {
        struct stat st {};
        return ownRead && folder != r.folderPath && ::stat(folder.c_str(), &st) == 0 && st.st_dev != own.st_dev;
    };
    for (auto at = p.folderSet.begin(); at != p.folderSet.end(); ++at) {
        const std::string& folder = *at;
        if (!nextListed && onAnotherVolume(folder)) {
            m_adoptOtherVolumes({folder});
            continue;
        }
        // A batch that failed meanwhile ends the scan here, as one written in place would.
        while (!p.batchWrites.empty() &&
               p.batchWrites.front().outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            p.awaitOldestBatchWrite();
        if (p.scanIncomplete)
            break;
        std::vector<ListedEntry> listing;
        const bool queued = nextListed.has_value();
        const bool listed = queued ? *nextListed : listForScan(folder, listing);
        if (queued)
            listing.swap(nextListing);
        nextListed.reset();
        if (!listed) {
            p.scanIncomplete = true;
            break;
        }
        p.scanAt = at;
        if (!queued)
            p.readFolderTagsAhead(listing);
        if (p.tagsAhead && std::next(at) != p.folderSet.end() && !onAnotherVolume(*std::next(at))) {
            nextListed = listForScan(*std::next(at), nextListing);
            if (*nextListed)
                p.readFolderTagsAhead(nextListing);
        }
        // Disc sub-folders share their parent's album folder: the artwork step runs once
        // for the album folder, over the pictures and booklets of all of them, so one
        // disc folder without pictures never clears what its parent provides.
        auto rel = Util::relativePathUnder(folder, r.mountPoint, false);
        std::optional<std::string> albumFolder;
        if (rel)
            albumFolder = albumFolderOfPath(FolderPrefix::below(*rel) + "track.flac");
        if (pendingArtwork && (!albumFolder || !pathsEqual(*albumFolder, *pendingArtwork)))
            p.queueFolderArtwork(*pendingArtwork);
        pendingArtwork = albumFolder;
        if (!albumFolder) {
            p.imageCandidates.clear();
            p.leafletCandidates.clear();
        }
        p.cueUsedFiles.clear();
        for (const auto& entry : listing) {
            if (p.stopRequested())
                break;
            ++p.scannedCount;
            if (p.cueUsedFiles.count(entry.path))
                continue;
            // A change waiting behind a run of unchanged files is stored within its time too.
            if (p.scanEntry(entry) || p.batchStartedAt)
                p.writeBatchIfDue();
        }
    }
    if (pendingArtwork)
        p.queueFolderArtwork(*pendingArtwork);
    p.tagsAhead.reset();
    p.writeTrackBatch();
    p.storeFileStamps();
    const std::int64_t scanned = p.scannedCount;
    const std::int64_t taskId = p.taskId;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Dispatch::runOnMain([weak, taskId, scanned] {
        if (auto self = weak.lock(); self && self->backgroundMonitor)
            self->backgroundMonitor->setDone(taskId, static_cast<double>(scanned));
    });
}

// The folders of the pass whose rows stay whatever the scan found: not (or no longer) on the
// volume, or shown through another mount. None left to remove from ends the pass incomplete.
std::vector<bool> LocalLibraryMediaSync::m_foldersKeptWhateverFound(Pass& p,
                                                                   const std::vector<std::string>& folderPaths)
{
    const SyncRequest& r = p.request;
    std::vector<bool> kept(folderPaths.size(), false);
    const std::string identity = Util::volumeUuidForPath(r.folderPath, false);
    if (!Util::isSameVolumeIdentifier(identity, r.deviceId)) {
        logMessage("Local Library Sync: " + r.folderPath + " is not on the volume " + r.deviceId
                       + " any more; nothing is removed",
                   Util::LogWarning);
        p.scanIncomplete = true;
    } else {
        // The other folders are on the volume when they are on the first one's file system.
        struct stat own {};
        const bool ownRead = ::stat(r.folderPath.c_str(), &own) == 0;
        const std::vector<bool> covered = Util::foldersCoveredByAnotherMount(r.mountPoint, folderPaths);
        for (std::size_t i = 0; i < folderPaths.size(); ++i) {
            struct stat st {};
            if (i > 0 && (!ownRead || ::stat(folderPaths[i].c_str(), &st) != 0 || st.st_dev != own.st_dev)) {
                logMessage("Local Library Sync: " + folderPaths[i] + " is not on the volume " + r.deviceId
                               + " any more; nothing is removed",
                           Util::LogWarning);
                kept[i] = true;
            } else if (covered[i]) {
                logMessage("Local Library Sync: another mount lies over " + folderPaths[i] + "; nothing is removed",
                           Util::LogWarning);
                kept[i] = true;
            }
        }
        if (std::find(kept.begin(), kept.end(), false) == kept.end())
            p.scanIncomplete = true;
    }
    return kept;
}

void LocalLibraryMediaSync::m_stampWatchedFolders(Pass& p)
{
    const SyncRequest& r = p.request;
    // Stamp the watched folder that holds each folder of the pass; the innermost wins.
    // Folders of one watched folder stamp it once.
    auto folders = WatchedFolders::load(database);
    std::set<WatchedFolder*> stamped;
    for (const auto& folderRelPath : p.folderRelPaths) {
        WatchedFolder* best = nullptr;
        for (auto& f : folders) {
            if (f.device_uuid != r.deviceId || !pathIsInFolder(folderRelPath, f.relative_path))
                continue;
            if (!best || f.relative_path.size() > best->relative_path.size())
                best = &f;
        }
        if (best) {
            stamped.insert(best);
        } else {
            logMessage("Local Library Sync: Files synchronization: error setting watched folder sync date as there is "
                           + std::to_string(folders.size()) + " folders",
                       Util::LogError);
        }
    }
    for (WatchedFolder* f : stamped) {
        f->last_sync = nowSeconds();
        f->save();
    }
}

// The batches wrote every full-text row as its own small segments; after a pass that wrote
// many, they are merged into one, which searches read fastest. Merging the segments gives
// the index a rebuild from the rows would give, without reading and splitting every text
// again.
void LocalLibraryMediaSync::m_mergeFullTextSegments()
{
    database->runSync(
        [&] {
            for (const char* sql : {"INSERT INTO tracks_fts(tracks_fts) VALUES('optimize')",
                                    "INSERT INTO artists_fts(artists_fts) VALUES('optimize')",
                                    "INSERT INTO albums_fts(albums_fts) VALUES('optimize')"})
                database->connection().execIgnoringResult(sql);
            return true;
        },
        1);
}

// Whether the rescan of one folder holds its rows a directory at a time: the largest ids of
// the library and the trash bound the marks it keeps by id instead.
void LocalLibraryMediaSync::m_chooseRowsByDirectory(Pass& p)
{
    database->runSync(
        [&] {
            for (const bool trash : {false, true}) {
                auto s = database->connection().tryCachedStatement(
                    trash ? "SELECT max(track_id) FROM trashed_tracks" : "SELECT max(track_id) FROM tracks");
                const std::int64_t last =
                    s && s->stepResult() == Platform::SqliteCode::Row ? s->columnInt64(0) : 0;
                (trash ? p.lastTrashId : p.lastTrackId) = last;
            }
            return true;
        },
        0);
    p.rowsByDirectory = p.lastTrackId >= 0 && p.lastTrashId >= 0 && p.lastTrackId < Pass::largestMarkedId
        && p.lastTrashId < Pass::largestMarkedId;
    if (p.rowsByDirectory) {
        p.foundIds.assign(static_cast<std::size_t>(p.lastTrackId) + 1, false);
        p.foundTrashIds.assign(static_cast<std::size_t>(p.lastTrashId) + 1, false);
    }
}

// Collects the folders below the pass's folders that the library holds no rows of, walking
// each; the rows below a known subfolder count as found without a look.
void LocalLibraryMediaSync::m_walkNewFolders(Pass& p, const std::vector<std::string>& folderPaths,
                                             FolderListings& walkListings)
{
    const SyncRequest& r = p.request;
    std::vector<UnreadFolder> unread;
    PathSet known;
    for (const auto* rows : {&p.libraryRows, &p.trashRows})
        for (const auto& row : *rows)
            known.insert(parentOf(row.relPath.str()));
    for (const auto& folder : p.folderRelPaths)
        known.erase(folder);
    // The entries below each folder of the pass, as its walks count them: the progress
    // shown is out of all of them.
    p.entriesSeen = 0;
    for (const auto& folderPath : folderPaths) {
        struct stat own {};
        const bool ownRead = ::stat(folderPath.c_str(), &own) == 0;
        std::vector<ListedEntry> listing;
        if (!listFolder(folderPath, true, listing)) {
            p.scanIncomplete = true;
            unread.push_back({folderPath, errno});
        }
        for (const auto& entry : listing) {
            if (p.stopRequested())
                break;
            const std::string& path = entry.path;
            if (path.find("/.Trash/") != std::string::npos || path.find("/.Trashes/") != std::string::npos
                || lastElement(path) == ".Trash" || lastElement(path) == ".Trashes")
                continue;
            auto rel = Util::relativePathUnder(path, r.mountPoint, false);
            if (rel && known.count(*rel)) {
                known.erase(*rel);
                countRowsBelow(p.libraryRows, *rel, p.foundTracks);
                countRowsBelow(p.trashRows, *rel, p.foundTrashed);
                continue;
            }
            // A folder an earlier walk took in (a listing starts with the folder itself) is
            // neither walked nor counted twice; each walk counts its own tree.
            if (p.folderSet.count(path))
                continue;
            // A new folder that is itself a disc's mount point is that volume's top folder.
            if (struct stat st {}; ownRead && ::stat(path.c_str(), &st) == 0 && st.st_dev != own.st_dev) {
                m_adoptOtherVolumes({path});
                continue;
            }
            PathSet walked, others;
            std::vector<UnreadFolder> unreadBelow;
            std::uint64_t seen = 0;
            if (!collectFolderTree(path, seen, walked, p.stop, &walkListings, &others, &unreadBelow))
                p.scanIncomplete = true;
            m_adoptOtherVolumes({others.begin(), others.end()});
            unread.insert(unread.end(), unreadBelow.begin(), unreadBelow.end());
            p.entriesSeen += seen;
            p.folderSet.insert(walked.begin(), walked.end());
        }
    }
    m_tellUnreadFolders(std::move(unread));
}

}  // namespace Corvelane::Data
