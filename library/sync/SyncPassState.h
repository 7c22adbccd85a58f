// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The working state of one synchronisation pass and the steps that share it (private to
// library/sync). Worker thread; database steps go through runSync.

#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumDerivedFields.h"
#include "library/sync/FolderEnumeration.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tags/TagReadAhead.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

struct LocalLibraryMediaSync::Pass {
    explicit Pass(LocalLibraryMediaSync& owner);
    // Waits for a batch still being written: its task uses the pass.
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    LocalLibraryMediaSync& sync;
    SyncRequest request;
    std::shared_ptr<SyncRequest> running;
    std::shared_ptr<xplatform::Semaphore> stop;
    std::string folderRelPath;
    // Queued requests of other folders on the same volume taken in by this one pass with the
    // request's own (watched changes arrive a folder each, many at once): each is listed as
    // running, shares the pass's stop, and is completed with it. Their folders lie neither
    // inside one another nor inside the request's.
    std::vector<std::shared_ptr<SyncRequest>> alsoRunning;
    // The request's folder and those of `alsoRunning`, below the volume, in that order.
    std::vector<std::string> folderRelPaths;
    // The folders' rows, sorted by path hash once read, and beside each table the marks of
    // the rows a file of the folder stands for (FoundMarks), in the same order.
    std::vector<FolderTrackEntry> libraryRows;
    std::vector<FolderTrackEntry> trashRows;
    FoundMarks foundTracks;
    FoundMarks foundTrashed;
    // The cue sheet bookmarks of the library rows of sheets' tracks, by track id.
    std::unordered_map<std::int64_t, std::string> cueSheetBookmarks;
    // The bookmark of such a library row; null for any other.
    const std::string* cueSheetBookmarkOf(const FolderTrackEntry& row) const;
    // Marks the row of `rows` that `entry` (a copy of one) names as found, or as not found.
    static void markFound(const std::vector<FolderTrackEntry>& rows, FoundMarks& found, const FolderTrackEntry& entry,
                          bool isFound = true);
    static bool isFound(const std::vector<FolderTrackEntry>& rows, const FoundMarks& found,
                        const FolderTrackEntry& entry);
    // Lets go of the rows, their marks and what was made of them, once the vanished are removed.
    void releaseRows();
    // A full rescan of a folder with rows holds the rows of one directory at a time, those of
    // the directory whose files it scans, and a mark for each track id it found: a rescan
    // that finds every file as stored then holds little more than a bit a track, where the
    // rows of the whole folder took about 140 bytes a track for the whole pass. The first
    // file that needs more than its own directory's rows (a file no row names, which may be
    // a track moved from elsewhere, or a changed one, whose import may read other rows) has
    // every row read, marked as found where a file was, and the pass goes on as one that
    // holds them all. At its end the rows no file marked are read, to be removed.
    bool rowsByDirectory = false;
    // The directory (below the volume) whose rows libraryRows and trashRows hold meanwhile.
    std::optional<std::string> heldDirectory;
    // Found marks by track id, of the library's and of the trash's rows.
    std::vector<bool> foundIds;
    std::vector<bool> foundTrashIds;
    // The largest ids when the pass began: rows made since (by another hand) are not the
    // pass's, as they are not in a pass that read every row at its start.
    std::int64_t lastTrackId = 0;
    std::int64_t lastTrashId = 0;
    // Ids past this bound read the whole folder's rows instead: the marks would take more.
    static constexpr std::int64_t largestMarkedId = std::int64_t{1} << 26;
    // The rows of `directory` in place of those held, their marks from the marks by id.
    void holdDirectoryRows(const std::string& directory);
    // The rows of directories read ahead of the scan, in the order it takes them, and how
    // many rows they hold.
    struct DirectoryRows {
        std::string directory;
        std::vector<FolderTrackEntry> library;
        std::vector<FolderTrackEntry> trash;
        std::unordered_map<std::int64_t, std::string> bookmarks;
    };
    std::deque<DirectoryRows> rowsAhead;
    std::size_t rowsAheadCount = 0;
    // What one read ahead took: the rows of the first `folders` directories it was given, as
    // far as a slice's rows.
    struct AheadRead {
        std::vector<DirectoryRows> rows;
        std::size_t rowCount = 0;
        std::size_t folders = 0;
    };
    // The directories (below the volume) of the folders from `at` a read ahead is given.
    void foldersFrom(PathSet::const_iterator at, std::vector<std::string>& directories) const;
    // Reads them into `read`. Database thread.
    void readDirectories(const std::vector<std::string>& directories, AheadRead& read) const;
    void keepRead(AheadRead&& read);
    // The read ahead of the folders from aheadFrom, in flight while the scan goes on; waited
    // for, its rows join rowsAhead; dropped, they go (it is waited for, whatever its end).
    std::shared_ptr<AheadRead> nextRead;
    std::future<void> nextReadDone;
    void startNextRead();
    void takeNextRead();
    void dropNextRead();
    // The folder of folderSet being scanned, and the first one no read ahead has taken.
    std::optional<PathSet::const_iterator> scanAt;
    std::optional<PathSet::const_iterator> aheadFrom;
    // The marks of the directory's rows kept by id, and its rows and those read ahead let go:
    // the pass no longer holds rows by directory.
    void letGoOfDirectoryRows();
    // Every row of the pass's folders in place of one directory's; the pass holds them all
    // from now on.
    void holdAllRows();
    // The rows no file marked, at the end of a pass that held one directory's at a time.
    void holdRowsNotFound();
    // The marks of the rows held, into the marks by id.
    void keepHeldMarks();
    // The rows held now, counted into sync.mostRowsHeld.
    void noteRowsHeld();
    // Unchanged files whose rows were stored before rows kept a size and change time: what
    // the files have now, stored at the pass's end so that a later retag that keeps the
    // file's time is seen in them too.
    struct FileStamp {
        std::int64_t trackId;
        std::int64_t size;
        std::int64_t changeTime;
    };
    std::vector<FileStamp> stampsToStore;
    PathSet folderSet;
    // The top folders of the other file systems mounted below the folder the walk found.
    PathSet otherVolumes;
    std::uint64_t entriesSeen = 0;
    std::int64_t scannedCount = 0;
    std::int64_t importedCount = 0;
    // No row of the library or its trash lies under the folder yet: its batches are larger.
    bool firstImport = false;
    // A folder's first import has nothing stored to keep current and commits once per this
    // many scanned entries.
    static constexpr std::int64_t firstImportBatchEntries = 1000;
    // A later pass stores what it changes soon, but by the changes, not by the entries
    // scanned: a few retagged files spread over a large tree would otherwise cost a commit
    // each. Its batch commits at this many tracks, or once its first change has waited
    // this long.
    static constexpr std::size_t laterPassBatchTracks = 100;
    static constexpr std::chrono::milliseconds laterPassBatchAge{1000};
    // When the later pass's waiting batch took its first track (on sync.batchClock).
    std::optional<std::chrono::steady_clock::time_point> batchStartedAt;
    std::size_t batchCapacity() const
    {
        return firstImport ? static_cast<std::size_t>(firstImportBatchEntries) : laterPassBatchTracks;
    }
    // scannedCount when writeBatchIfDue last looked whether something was due.
    std::int64_t dueLookedAt = 0;
    // Whether a later pass's batch is due: full, or its first change has waited long enough.
    // With nothing waiting, once per 100 entries, which costs no transaction but lets the
    // artwork of the folders scanned meanwhile be looked at.
    bool laterPassBatchDue();
    // A folder's whole first import merges the full-text segments of its batches into one
    // at its end; its batches leave theirs unmerged until then (FullTextBatch::holdMerges).
    bool holdFullTextMerges = false;
    // A batch did leave its segments unmerged. Written by the batches on the database thread,
    // read by the pass once it has waited for them all.
    bool fullTextMergesHeld = false;
    // A first import into a library without tracks writes its rows without the indexes only
    // the lists read, and builds those once its batches are written (restoreTrackIndexes).
    bool deferTrackIndexes = false;
    // Such an import also writes ahead to a log rather than flushing every commit
    // (ImportJournal), until the pass has written its last rows (restoreJournal).
    bool importJournal = false;
    // The library's own page-cache setting while a pass works in a smaller one
    // (sync.importPageCacheKiB); put back by restorePageCache.
    std::optional<std::int64_t> libraryPageCache;
    // A first import reads every audio file of a folder: their tags are read ahead on
    // threads of their own while this one builds the tracks. Later passes read only the changed
    // files, which are not known before they are reached.
    std::unique_ptr<Tags::TagReadAhead> tagsAhead;
    void readFolderTagsAhead(const std::vector<ListedEntry>& listing);
    bool scanIncomplete = false;
    std::int64_t taskId = -1;
    // HeldTagFiles::now() before the pass looked at any file: a file a tag save of this
    // process held since then is left to the save (HeldTagFiles.h).
    std::uint64_t heldTagFilesSince = 0;
    // A file's track waits here, with what its artists and album are resolved from, until
    // the batch is written: artists, albums and tracks of a batch then commit together,
    // since with a synchronous journal every commit costs the disk several flushes.
    struct PendingTrack {
        // Made in its batch's place: a track moved costs as much as a short file's tags.
        PendingTrack(Track&& madeTrack, std::shared_ptr<const Tags::TrackFileInfo> record,
                     std::shared_ptr<const TrackSourceInfo> source, const std::string& path)
            : track(std::move(madeTrack)), tags(std::move(record)), entry(std::move(source)), scannedPath(path)
        {
        }
        Track track;
        std::shared_ptr<const Tags::TrackFileInfo> tags;
        // The sheet's or image's entry the track comes from; none for a plain file. Held
        // apart (it is larger than the track) so a batch of a thousand stays small to fill.
        std::shared_ptr<const TrackSourceInfo> entry;
        std::string scannedPath;
    };
    std::vector<PendingTrack> trackBatch;
    // The storage of a batch written and let go, emptied, for the next batch to fill: a new
    // one would be memory the system hands over page by page, a fault at each, every batch.
    std::vector<PendingTrack> spareBatch;
    // A batch handed over to the database thread, being written or next in its queue.
    struct BatchWrite {
        std::future<bool> outcome;
        // Its tracks, let go by the scan once the write is over: the scan allocated them, and
        // freeing them here keeps that work off the database thread, the import's longer leg.
        std::shared_ptr<std::vector<PendingTrack>> tracks;
        // What it wrote is published once it is over.
        bool publish = false;
    };
    // Oldest first. A first import hands its next batch over while the one before is still
    // being written, so that the database thread never waits for the scan between them;
    // later passes have at most one.
    std::deque<BatchWrite> batchWrites;
    // A batch could not commit: the run is incomplete and writes no further batch.
    bool batchFailed = false;
    // Set by the database thread when a batch could not commit or threw: a batch queued
    // behind it writes nothing, as if the scan had stopped before reading it.
    std::atomic<bool> batchesStopped{false};
    // Published once the batches handed over are written (none was in flight when asked).
    bool publishAfterWrite = false;
    // Bytes of embedded pictures the waiting tracks hold; a batch is written early past a
    // bound, so files with large covers never pile up in memory.
    std::uint64_t batchPictureBytes = 0;
    // Album folders whose artwork is looked at once their tracks' batch is written (the
    // artwork is stored on the folder's albums).
    struct PendingArtwork {
        std::string albumFolder;
        std::vector<std::string> imageCandidates;
        std::vector<std::string> leafletCandidates;
    };
    std::vector<PendingArtwork> artworkQueue;
    std::vector<Artist> artistCache;
    std::vector<Album> albumCache;
    // Collation keys of the names and titles a batch compares: every track of an album asks
    // for the same few, each a pass through the collator. Emptied with each batch.
    std::unordered_map<std::string, std::string> sortKeys;
    // Albums the batch made, each with its derived fields as they were before its first
    // track's values (and the album artists of that track's one artist) were written with it:
    // the recomputation from the tracks starts from these and writes the row again only where
    // it arrives at other values. Emptied with each batch.
    std::map<std::int64_t, AlbumDerivedFields> madeAlbums;
    // Album folders of the volume with at least one linked file: the artwork step reads the
    // stored links only for these. A folder whose links are written joins the set.
    std::set<std::string> linkedFolders;
    // Whether the pass changed anything: an unchanged tree needs no orphan sweep.
    bool wroteSomething = false;
    // Per folder.
    std::vector<std::string> imageCandidates;
    std::vector<std::string> leafletCandidates;
    std::set<std::string> cueUsedFiles;
    // The bookmarks of the pass's files are made against one reading of the mount table.
    Util::VolumeSnapshot volumes;

    LibraryDatabase& db() { return *sync.database; }
    void setStatus(const std::string& text);
    bool stopRequested();

    // The scan of one listed file; true when it passes on to the batch step.
    bool scanEntry(const ListedEntry& entry);
    // A file that no row names may be a track of this folder moved or renamed: the same
    // inode on the same volume as a row whose file has gone, unchanged since. That row
    // then takes the new path and keeps its id (its plays, rating and playlist entries);
    // true when it did.
    bool adoptMovedTrack(const std::string& path, const std::string& relPath);
    // Index in `libraryRows` by inode, read from the rows' bookmarks when a first file
    // appears that no row names (a first import never reads them).
    std::optional<std::unordered_map<std::uint64_t, std::size_t>> rowsByInode;
    // False when the file was skipped without an import (a cue sheet with nothing to do).
    // `ext` and `relPath` are the path's dotted extension and its path below the mount
    // point, as the scan worked them out.
    bool importFile(const std::string& path, const std::string& ext, const std::string& relPath,
                    const std::vector<FolderTrackEntry>& rows, bool limited);
    // False: the sheet is skipped; otherwise `sources` and `existing` are filled (or left
    // empty to import the sheet as an ordinary file).
    bool prepareCueSheet(const std::string& path, std::vector<TrackSourceEntry>& sources,
                         std::vector<Track>& existing, std::vector<FolderTrackEntry>& sheetTrash, bool limited);
    // `scannedRel`: the scanned path's path below the mount point.
    void importSource(const TrackSourceEntry& source, const std::string& scannedPath, const std::string& scannedRel,
                      std::vector<Track>& existing,
                      const std::vector<FolderTrackEntry>& sheetTrash,
                      std::shared_ptr<Tags::TrackFileInfo>& tagRecord, bool& tagsUsable);

    // Artists and albums.
    // librarySortKey of `text`, kept for the batch. Database thread, inside a batch task.
    const std::string& sortKeyOf(const std::string& text);
    Artist& findOrCreateArtist(const Tags::SortableName& name, int role);
    void resolveTrackArtists(Track& track, const Tags::TrackFileInfo& tags, const TrackSourceInfo* entry);
    void resolveTrackAlbum(Track& track, const Tags::TrackFileInfo& tags, const TrackSourceInfo* entry,
                           const std::string& scannedPath);

    // Database steps.
    // Writes the waiting tracks with their artists and albums in one transaction, then the
    // queued artwork; the batch is empty afterwards. With `wait` false the transaction is
    // only queued: the scan reads the next batch's files while the database thread writes
    // this one. A first import leaves the batch before in flight as it hands over this one
    // (not when the waiting tracks hold many pictures); the call first waits for any older,
    // and every later database step of the pass waits for them all.
    bool writeTrackBatch(bool wait = true);
    // A handed-over batch as the database thread writes it: first without a savepoint a
    // track when `firstWithoutSavepoints` (a first import's tracks, all new), then again
    // with one each should a save fail. Database thread.
    bool writeQueuedBatch(LibraryDatabase& database, std::vector<PendingTrack>& batch,
                          bool firstWithoutSavepoints);
    // Bytes of embedded pictures past which the waiting tracks are written early.
    static constexpr std::uint64_t maxBatchPictureBytes = 64ull * 1024 * 1024;
    // The outcome of every batch in flight (true when none): false when one could not
    // commit, and the run is then incomplete. Rethrows the first exception a batch threw,
    // once every batch has ended.
    bool awaitBatchWrite();
    // The same for the oldest batch in flight, which there must be.
    bool awaitOldestBatchWrite();
    // Publishes the pass's rows to the lists (after the main thread's turn).
    void publishWrittenRows();
    // Waits for the batch in flight, then builds the indexes the pass's batches left out.
    enum class BatchResult { committed, failed, saveFailed };
    // The batch's tracks resolved and saved in one transaction, committed. With `ownUndo`
    // each save opens its own savepoint, and one that fails is undone alone while the batch
    // goes on; without, the first failed save rolls the transaction back (saveFailed), the
    // tracks left half resolved. Database thread.
    BatchResult writeBatchOnce(std::vector<PendingTrack>& tracks, bool ownUndo);
    void restoreTrackIndexes();
    // Back to the library's own journal once the pass has written its last rows.
    void restoreJournal();
    // Bounds the page cache to `kib` (sync.importPageCacheKiB unless told) where the library's
    // own bound is larger, a bound set before replaced, and gives the library its own back.
    // Database thread for the first; the second waits for the batches in flight.
    void boundPageCache(std::optional<std::int64_t> kib = std::nullopt);
    void restorePageCache();
    void queueFolderArtwork(const std::string& albumFolder);
    void removeVanished();
    // Deletes the tracks of `rows` (library rows of the pass) at once, with their places in
    // the playlists, and marks them found so the end of the pass leaves them be: a track made
    // in this pass may take the place (path and start) of one of them, or its id. Their
    // positions in `libraryRows` stay, which `rowsByInode` relies on. Scan thread.
    void removeRowsNow(const std::vector<FolderTrackEntry>& rows, int changeTag);
    // Stores stampsToStore in the rows that still hold none. Scan thread.
    void storeFileStamps();
    void loadLinkedFolders();
    void folderArtwork(const std::string& albumFolder);
    void writeBatchIfDue();
};

// The inotify change stream of a watched folder; nothing when the folder cannot be watched.
// With `watched`, the folders below it are watched in the background and `watched` runs on
// the main queue once they all are.
std::shared_ptr<FolderEventStream> makeInotifyStream(std::weak_ptr<LocalLibraryMediaSync> weak, const std::string& path,
                                                     const std::string& deviceId, const std::string& relativePath,
                                                     std::chrono::milliseconds latency,
                                                     std::function<void()> watched = {});

// Rewrites a playlist's positions as 0, 1, 2 ... in their order; false at the first
// failing update. Database thread.
bool renumberPlaylistPositions(Platform::SqliteConnection& connection, std::int64_t playlistId);

// Byte-exact "below the folder" test for the stamp and the found-row rules.
std::string folderKey(const std::string& relativePath);

// Sorts `rows` by path hash, each hash's rows in the order they came. Any thread.
void sortByHash(std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows);
// Marks every row of `rows` at or below the folder `relFolder` ("" for all) found. Any thread.
void countRowsBelow(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::string& relFolder,
                    LocalLibraryMediaSync::FoundMarks& found);

}  // namespace Corvelane::Data
