// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/SyncPassState.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "library/albums/Album.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/FullTextBatch.h"
#include "library/db/ImportJournal.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/PageCacheBound.h"
#include "library/db/TrackIndexes.h"
#include "library/db/UniqueRowLookup.h"
#include "library/db/WriteScope.h"
#include "library/images/ImageRecord.h"
#include "library/tags/HeldTagFiles.h"
#include "library/sync/SyncFiles.h"
#include "library/trash/TrashedTrack.h"
#include "library/tracks/TrackInserts.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace Corvelane::Data {

using namespace TrackSql;

namespace {

constexpr std::size_t minTracksForDeferredFullText = 20;

// What writing a batch gives each of its tracks: the row's id, and the artists and album the
// track is resolved to. A first import's tracks come from the scan with none of them (no
// stored row names their files), so after a round that was rolled back they start again
// from there, and the batch needs no copy of its tracks as scanned.
void forgetBatchWrite(Track& track)
{
    track.track_id.reset();
    track.composer_id.reset();
    track.sortBinaryComposer.reset();
    track.composerCache.reset();
    track.soloist_id.reset();
    track.conductor_id.reset();
    track.ensemble_id.reset();
    track.artists_ids.reset();
    track.artistsCache.reset();
    track.sortBinaryArtists.reset();
    track.album_id.reset();
    track.sortBinaryAlbum.reset();
    track.sortBinaryAlbumArtists.reset();
    track.albumCache.reset();
}

// The rows already stored where a first import's batch puts its new tracks, read once for the
// whole batch from the location rule's index rather than looked up by each insert: inside the
// batch's transaction only its own saves store tracks, so a location that held no row when the
// batch began, and that no earlier track of the batch took, holds none. Tracks without a service on
// the batch's volume and source are covered; any other track, and every track of a batch
// whose range holds more rows than the read takes, looks its location up itself.
class BatchLocations {
public:
    using Key = std::pair<std::string, std::int64_t>;  // (location_rel_path, start_frame)

    // `tracks`: the batch's entries, each holding its `track`.
    template <class Pending>
    BatchLocations(SqliteConnection& c, const std::vector<Pending>& tracks)
    {
        std::optional<std::string> first;
        std::optional<std::string> last;
        for (const auto& pending : tracks) {
            const Track& track = pending.track;
            if (!m_device) {
                if (track.track_id || track.service)
                    continue;
                m_device = track.locationDevOrStreamingId;
                m_source = static_cast<std::int64_t>(track.objectSource);
            }
            if (auto key = keyOf(track)) {
                if (!first || key->first < *first)
                    first = key->first;
                if (!last || key->first > *last)
                    last = key->first;
            }
        }
        if (!first)
            return;
        // Rows of earlier batches may lie in the range too (a folder's files list in the
        // scan's order, not in bytes); past a batch's worth, the look-ups are cheaper.
        const auto limit = static_cast<std::int64_t>(2 * tracks.size() + 1);
        auto stored = trackLocationsBetween(c, *m_device, *first, *last, m_source, limit);
        if (static_cast<std::int64_t>(stored.size()) >= limit)
            return;
        m_taken.reserve(stored.size() + tracks.size());
        m_taken.insert(std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
        m_known = true;
    }

    // The location a new track's row would take, when the read covers it.
    std::optional<Key> keyOf(const Track& track) const
    {
        if (!m_device || track.track_id || track.service || track.locationDevOrStreamingId != *m_device
            || static_cast<std::int64_t>(track.objectSource) != m_source)
            return std::nullopt;
        return Key{track.locationRelPath.string(), track.startFrame};
    }
    // Whether no row lies at the location.
    bool free(const Key& key) const { return m_known && !m_taken.count(key); }
    // A row now lies there.
    void take(Key key) { m_taken.insert(std::move(key)); }

private:
    std::optional<std::string> m_device;
    std::int64_t m_source = 0;
    bool m_known = false;
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<std::string>()(key.first) ^ static_cast<std::size_t>(key.second);
        }
    };
    std::unordered_set<Key, KeyHash> m_taken;
};

using SyncFiles::maxCoverBytes;

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct StoredLink {
    std::string name;
    std::int64_t time = 0;
};

void readLink(LibraryDatabase& db, const char* sql, const std::string& device, const std::string& folder,
              StoredLink& link)
{
    db.runSync(
        [&] {
            auto s = prepare(db.connection(), sql);
            if (!s)
                return true;
            s->bindText(1, device).bindText(2, folder);
            if (s->stepResult() == Code::Row) {
                link.name = s->columnText(0);
                link.time = julianToWholeSeconds(s->columnDouble(1));
            }
            return true;
        },
        0);
}

bool folderHas(LibraryDatabase& db, const char* sql, const std::string& device, const std::string& folder)
{
    return db.runSync(
        [&] {
            auto s = prepare(db.connection(), sql);
            if (!s)
                return false;
            s->bindText(1, device).bindText(2, folder);
            return s->stepResult() == Code::Row;
        },
        0);
}

std::vector<std::int64_t> folderAlbumIds(SqliteConnection& c, const std::string& device, const std::string& folder)
{
    std::vector<std::int64_t> ids;
    auto s = prepare(c, "SELECT album_id FROM albums WHERE parent_dev_or_strmid IS ? AND parent_folder IS ? AND "
                        "service_id IS NULL");
    if (!s)
        return ids;
    s->bindText(1, device).bindText(2, folder);
    while (s->stepResult() == Code::Row)
        ids.push_back(s->columnInt64(0));
    return ids;
}

void writeLinks(SqliteConnection& c, const std::vector<std::int64_t>& ids, int type, bool remove,
                const std::string& name, std::int64_t time)
{
    auto s = prepare(c, remove ? "DELETE FROM linked_files WHERE album_id IS ? AND type = ?"
                               : "INSERT OR REPLACE INTO linked_files (album_id, filename, type, modified_date) "
                                 "VALUES (?, ?, ?, ?)");
    if (!s)
        return;
    for (std::int64_t id : ids) {
        s->bindInt64(1, id);
        if (remove) {
            s->bindInt64(2, type);
        } else {
            s->bindText(2, name).bindInt64(3, type).bindDouble(4, toJulian(static_cast<double>(time)));
        }
        s->stepResult();
        s->clearBindings();
        s->reset();
    }
}

// Every save inside a batch is a savepoint, and every statement with triggers a statement
// transaction: SQLite keeps the pages each of them may have to undo in a sub-journal, which
// past 64 KiB is a temporary file, some thirty page writes per track. Held in memory for the
// batch, it is freed at each release. The rollback journal, which a crash needs, is not
// touched; outside batches temporary storage stays in files, so a VACUUM never builds its
// copy of the library in memory. Set before BEGIN: SQLite refuses it inside a transaction.
class BatchUndoInMemory {
public:
    explicit BatchUndoInMemory(SqliteConnection& c) : m_connection(c)
    {
        if (auto s = prepare(c, "PRAGMA temp_store"); s && s->stepResult() == Code::Row)
            m_previous = s->columnInt64(0);
        c.execIgnoringResult("PRAGMA temp_store = MEMORY");
    }
    ~BatchUndoInMemory()
    {
        if (!m_connection.inTransaction())
            m_connection.execIgnoringResult("PRAGMA temp_store = " + std::to_string(m_previous));
    }
    BatchUndoInMemory(const BatchUndoInMemory&) = delete;
    BatchUndoInMemory& operator=(const BatchUndoInMemory&) = delete;

private:
    SqliteConnection& m_connection;
    std::int64_t m_previous = 0;
};

// Regular files only, bounded: a FIFO named cover.jpg would block, a device node never end.
std::optional<Util::ImageBytes> readCoverFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxCoverBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Util::ImageBytes bytes(static_cast<std::size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

void LocalLibraryMediaSync::Pass::queueFolderArtwork(const std::string& albumFolder)
{
    artworkQueue.push_back({albumFolder, std::move(imageCandidates), std::move(leafletCandidates)});
    imageCandidates.clear();
    leafletCandidates.clear();
}

LocalLibraryMediaSync::Pass::~Pass()
{
    // The pass is already failing or gone; a batch that threw rolled itself back. Each step
    // goes on whatever the one before threw: the connection keeps its journal and page
    // cache after the pass, and no batch task or read may run on a pass that is gone.
    const auto regardless = [](auto step) {
        try {
            step();
        } catch (...) {
        }
    };
    regardless([this] { awaitBatchWrite(); });
    // A read of rows ahead of the scan reads into the pass.
    regardless([this] { dropNextRead(); });
    regardless([this] { restoreJournal(); });
    regardless([this] { restorePageCache(); });
}

bool LocalLibraryMediaSync::Pass::awaitOldestBatchWrite()
{
    // Its tracks are let go here, on the scan's thread, which made them, also when it threw.
    BatchWrite write = std::move(batchWrites.front());
    batchWrites.pop_front();
    const bool committed = write.outcome.get();
    // Held by its task no more once that task has ended, unless the task is still being let go.
    if (write.tracks && write.tracks.use_count() == 1 && write.tracks->capacity() > spareBatch.capacity()) {
        write.tracks->clear();
        spareBatch = std::move(*write.tracks);
    }
    if (!committed) {
        scanIncomplete = true;
        batchFailed = true;
    }
    if (write.publish)
        publishWrittenRows();
    return committed;
}

bool LocalLibraryMediaSync::Pass::awaitBatchWrite()
{
    // Every batch ends before this returns, also behind one that threw: the tasks hold the
    // pass. The first exception is passed on once they have.
    bool committed = true;
    std::exception_ptr thrown;
    while (!batchWrites.empty()) {
        try {
            committed = awaitOldestBatchWrite() && committed;
        } catch (...) {
            if (!thrown)
                thrown = std::current_exception();
        }
    }
    if (thrown)
        std::rethrow_exception(thrown);
    if (std::exchange(publishAfterWrite, false))
        publishWrittenRows();
    return committed;
}

void LocalLibraryMediaSync::Pass::publishWrittenRows()
{
    std::weak_ptr<LocalLibraryMediaSync> weak = sync.weak_from_this();
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock(); self && !self->database->isClosed())
            self->database->publishTaggedChanges(1);
    });
}

void LocalLibraryMediaSync::Pass::restoreTrackIndexes()
{
    if (!deferTrackIndexes)
        return;
    // Left to do when a batch threw: the failed pass's clean-up builds them then.
    awaitBatchWrite();
    deferTrackIndexes = false;
    LibraryDatabase& d = db();
    // Lists opened meanwhile read the rows without them, slower but the same.
    if (!d.runSync(
            [&] {
                const bool built = TrackIndexes::createMissing(d.connection());
                // An import's log: written out while the pass cleans up, before its last checkpoint.
                d.connection().startLogWriteback();
                return built;
            },
            1))
        logMessage("Local Library Sync: the tracks' indexes could not be built; the next start builds them",
                   Util::LogError);
}

void LocalLibraryMediaSync::Pass::restoreJournal()
{
    if (!importJournal)
        return;
    awaitBatchWrite();
    importJournal = false;
    LibraryDatabase& d = db();
    if (!d.runSync([&] { return ImportJournal::end(d.connection()); }, 1))
        logMessage("Local Library Sync: the library's journal could not be restored; the next start restores it",
                   Util::LogError);
}

void LocalLibraryMediaSync::Pass::boundPageCache(std::optional<std::int64_t> kib)
{
    const std::int64_t boundKiB = kib.value_or(sync.importPageCacheKiB);
    SqliteConnection& c = db().connection();
    const auto found = readPageCacheSetting(c);
    if (!found)
        return;
    // A second bound is the smaller of its own and the library's, which it keeps to give back:
    // it may be larger than the first.
    const std::int64_t setting = libraryPageCache.value_or(found->setting);
    const std::int64_t ownKiB = libraryPageCache ? pageCacheKiB(c, setting) : found->kib;
    if (ownKiB <= boundKiB) {
        if (libraryPageCache)
            c.execIgnoringResult("PRAGMA cache_size = " + std::to_string(setting));
        return;
    }
    if (!libraryPageCache)
        libraryPageCache = setting;
    c.execIgnoringResult("PRAGMA cache_size = " + std::to_string(-boundKiB));
}

void LocalLibraryMediaSync::Pass::restorePageCache()
{
    if (!libraryPageCache)
        return;
    awaitBatchWrite();
    const std::int64_t setting = *std::exchange(libraryPageCache, std::nullopt);
    LibraryDatabase& d = db();
    d.runSync(
        [&] {
            // The pages the pass read and wrote are of no use to the lists that read next,
            // and the library's larger bound would keep them for the life of the process.
            d.connection().execIgnoringResult("PRAGMA shrink_memory");
            d.connection().execIgnoringResult("PRAGMA cache_size = " + std::to_string(setting));
            return true;
        },
        1);
}

LocalLibraryMediaSync::Pass::BatchResult LocalLibraryMediaSync::Pass::writeBatchOnce(std::vector<PendingTrack>& tracks,
                                                                                      bool ownUndo)
{
    LibraryDatabase& d = db();
    SqliteConnection& c = d.connection();
    // A change of the library's sort order reaches the keys of the next batch.
    sortKeys.clear();
    madeAlbums.clear();
    // The batch is one transaction; when it cannot commit, it is rolled back whole
    // and the run counts as incomplete, so nothing is removed on the strength of it.
    if (c.execIgnoringResult("BEGIN TRANSACTION") != Code::Ok) {
        logMessage("Local Library Sync: could not begin a batch: " + c.errorMessage(), Util::LogError);
        artistCache.clear();
        albumCache.clear();
        return BatchResult::failed;
    }
    // A batch of a few tracks (a live change) keeps the triggers: dropping and
    // making them again costs more than the rows it saves.
    std::optional<FullTextBatch> fullText;
    if (tracks.size() >= minTracksForDeferredFullText)
        fullText.emplace(d);
    // Before the triggers are set aside: FTS5's own statements that hold the merges were
    // last compiled at the previous batch's end, after its triggers came back, and run here
    // unchanged rather than compiled again for the schema without them.
    if (fullText && holdFullTextMerges && fullText->holdMerges())
        fullTextMergesHeld = true;
    // A first import's batch inserts a thousand tracks with their links, artists and albums.
    if (fullText && firstImport)
        fullText->setAsideInsertTriggers();
    // Dropped inside the batch: a batch rolled back brings them back with it. One that
    // fails to go costs speed only.
    if (deferTrackIndexes)
        TrackIndexes::dropForImport(c);
    // The merge may delete an album the cache holds, and a batch rolled back takes
    // the artists and albums it created with it: the next batch looks them up again.
    const auto rollBack = [&] {
        c.execIgnoringResult("ROLLBACK TRANSACTION");
        artistCache.clear();
        albumCache.clear();
    };
    try {
        std::set<std::int64_t> albums;
        std::optional<BatchLocations> locations;
        std::optional<TrackInserts> inserts;
        if (!ownUndo) {
            locations.emplace(c, tracks);
            inserts.emplace(c);
        }
        for (auto& pending : tracks) {
            // Checked in the batch's transaction: a save's library step runs on this thread
            // too, so it either committed before (and the save still holds the file or
            // released it since the pass began) or commits after, over what this writes.
            if (HeldTagFiles::heldSince(pending.scannedPath, heldTagFilesSince))
                continue;
            Track& track = pending.track;
            const TrackSourceInfo* entry = pending.entry.get();
            resolveTrackArtists(track, *pending.tags, entry);
            resolveTrackAlbum(track, *pending.tags, entry, pending.scannedPath);
            if (track.objectSource == ObjectSource::library) {
                // Without a savepoint of its own a failed save leaves half its
                // work: the round ends here and is rolled back whole.
                if (ownUndo) {
                    track.saveSync();
                } else {
                    std::optional<BatchLocations::Key> location = locations->keyOf(track);
                    if (!track.saveUndoneByCaller(location && locations->free(*location), &*inserts)) {
                        rollBack();
                        return BatchResult::saveFailed;
                    }
                    if (location)
                        locations->take(std::move(*location));
                }
            }
            if (track.album_id)
                albums.insert(*track.album_id);
        }
        for (std::int64_t id : albums) {
            Album album(&d);
            if (!album.reload(id) || album.objectSource != ObjectSource::library || !album.albumId)
                continue;
            const auto made = madeAlbums.find(id);
            if (made == madeAlbums.end()) {
                album.recomputeFromTracks();
                continue;
            }
            // Recomputed as if made without its first track's values: the row, which
            // holds those, is written again only where the tracks say otherwise (and
            // goes back to the values as made when none of its tracks was stored).
            const AlbumDerivedFields written = derivedFieldsOf(album);
            setDerivedFields(album, made->second);
            if (!recomputeAlbumFromTracks(album, written) && derivedFieldsOf(album) != written)
                album.saveTask();
        }
        // Albums of one title split over one folder, or over sibling disc folders,
        // are joined before the batch is committed; only a batch's own albums can
        // have been split by it, and a library where many albums share a title
        // would otherwise pay for every one of them at every batch. Its answer
        // changes nothing here.
        mergeDuplicateAlbums(d, albums);
    } catch (...) {
        rollBack();
        throw;
    }
    if (fullText && !fullText->finish()) {
        rollBack();
        return BatchResult::failed;
    }
    if (c.execIgnoringResult("COMMIT TRANSACTION") != Code::Ok) {
        logMessage("Local Library Sync: could not commit a batch: " + c.errorMessage(), Util::LogError);
        if (c.inTransaction())
            c.execIgnoringResult("ROLLBACK TRANSACTION");
        artistCache.clear();
        albumCache.clear();
        return BatchResult::failed;
    }
    albumCache.clear();
    // A first import's log is flushed only at its checkpoints and its end; written out as the
    // batches commit, it is mostly on the disk by then and those wait for little. Without a
    // log (the library's own journal) this does nothing.
    c.startLogWriteback();
    return BatchResult::committed;
}

bool LocalLibraryMediaSync::Pass::writeQueuedBatch(LibraryDatabase& d, std::vector<PendingTrack>& batch,
                                                   bool firstWithoutSavepoints)
{
    SqliteConnection& c = d.connection();
    const BatchUndoInMemory undoInMemory(c);
    // A savepoint for every track costs its open and release and a copy of every
    // page it touches. A large batch first goes without; when a save fails, that
    // round is rolled back whole and the batch written again from the tracks as
    // scanned, each in its own savepoint, so that what a failed save leaves is as
    // it always was.
    if (firstWithoutSavepoints) {
        const std::vector<Artist> artistsBefore = artistCache;
        const std::vector<Album> albumsBefore = albumCache;
        const BatchResult first = writeBatchOnce(batch, false);
        if (first != BatchResult::saveFailed)
            return first == BatchResult::committed;
        artistCache = artistsBefore;
        albumCache = albumsBefore;
        for (auto& pending : batch)
            forgetBatchWrite(pending.track);
    }
    return writeBatchOnce(batch, true) == BatchResult::committed;
}

bool LocalLibraryMediaSync::Pass::writeTrackBatch(bool wait)
{
    // A first import's next batch is handed over while the one before is written, unless
    // the waiting ones hold many pictures, which would then pile up in memory.
    const std::size_t keptInFlight = firstImport && batchPictureBytes < maxBatchPictureBytes / 2 ? 1 : 0;
    bool committed = true;
    while (batchWrites.size() > keptInFlight)
        committed = awaitOldestBatchWrite() && committed;
    committed = committed && !batchFailed;
    // After a batch that could not commit, the scan stops as it would have, had the batch
    // been written in place: the files read meanwhile are left for the next pass.
    if (batchFailed) {
        trackBatch.clear();
        batchPictureBytes = 0;
    }
    // Nothing to write, no album to recompute: an unchanged folder costs no transaction.
    bool handedOver = false;
    if (!trackBatch.empty()) {
        wroteSomething = true;
        LibraryDatabase& d = db();
        // The task owns its tracks; the scan goes on filling a new batch. The artist and
        // album caches are touched by batch tasks only, one at a time.
        auto batch = std::make_shared<std::vector<PendingTrack>>(std::exchange(trackBatch, {}));
        // A first import's large batch saves its tracks without a savepoint each: its tracks
        // are all new, so a second try after a save that failed can start them again as
        // scanned (forgetBatchWrite).
        const bool withoutSavepoints = firstImport && batch->size() >= minTracksForDeferredFullText;
        // The next batch is filled without growing, in the storage of one written before
        // where there is one.
        trackBatch = std::exchange(spareBatch, {});
        trackBatch.reserve(batchCapacity());
        batchPictureBytes = 0;
        batchStartedAt.reset();
        auto outcome = d.runLater(
            [this, &d, batch, withoutSavepoints] {
                // Behind a batch that could not commit nothing is written: the scan stops
                // there, as it would have, had that batch been written in place.
                if (batchesStopped.load())
                    return false;
                bool written = false;
                try {
                    written = writeQueuedBatch(d, *batch, withoutSavepoints);
                } catch (...) {
                    batchesStopped.store(true);
                    throw;
                }
                if (!written)
                    batchesStopped.store(true);
                return written;
            },
            1);
        batchWrites.push_back(BatchWrite{std::move(outcome), batch, false});
        handedOver = true;
    }
    // The folders' albums exist once the batch is written: their covers and booklets can be
    // stored on them, and the artwork step's reads queue behind the batch. The folder being
    // scanned keeps the candidates found so far.
    auto scanningImages = std::exchange(imageCandidates, {});
    auto scanningLeaflets = std::exchange(leafletCandidates, {});
    for (auto& job : std::exchange(artworkQueue, {})) {
        imageCandidates = std::move(job.imageCandidates);
        leafletCandidates = std::move(job.leafletCandidates);
        folderArtwork(job.albumFolder);
    }
    imageCandidates = std::move(scanningImages);
    leafletCandidates = std::move(scanningLeaflets);
    // Waited for once the artwork has been looked at, whose reads wait for the batch all the
    // same: a batch that throws must not take the covers and booklets of the folders whose
    // tracks the batches before it stored.
    if (wait && handedOver)
        committed = awaitBatchWrite() && committed;
    return committed;
}

void LocalLibraryMediaSync::Pass::storeFileStamps()
{
    LibraryDatabase& d = db();
    // In tasks of a few hundred rows: the first pass over a large library made before the
    // stamps fills every row, and the lists' reads wait behind each task.
    constexpr std::size_t rowsPerTask = 500;
    std::size_t failed = 0;
    for (std::size_t from = 0; from < stampsToStore.size(); from += rowsPerTask) {
        const std::size_t to = std::min(stampsToStore.size(), from + rowsPerTask);
        const bool stored = d.runSync(
            [&] {
                WriteScope scope(d, "file_stamps");
                auto update = prepare(d.connection(),
                                      "UPDATE tracks SET file_size = ?1, file_change_time = ?2 WHERE track_id = ?3 "
                                      "AND (file_size IS NULL OR file_change_time IS NULL)");
                if (!scope.opened() || !update)
                    return false;
                for (std::size_t i = from; i < to; ++i) {
                    const FileStamp& stamp = stampsToStore[i];
                    update->reset();
                    update->bindInt64(1, stamp.size).bindInt64(2, stamp.changeTime).bindInt64(3, stamp.trackId);
                    if (update->stepResult() != Code::Done)
                        return false;
                }
                update.release();
                return scope.commit();
            },
            0);
        if (!stored)
            failed += to - from;
    }
    if (failed)
        logMessage("Local Library Sync: the sizes and change times of " + std::to_string(failed)
                       + " unchanged files could not be stored; they are compared by their times",
                   Util::LogWarning);
    stampsToStore.clear();
}

// Deletes the tracks of `rows` (library rows of a pass, in any container) and closes up the
// playlists that held them. Database thread.
template <class Rows>
void deleteTracksClosingPlaylists(SqliteConnection& c, const Rows& rows)
{
    std::set<std::int64_t> playlists;
    if (auto s = prepare(c, "SELECT playlist_id FROM playlists_tracks WHERE track_id = ?"))
        for (const auto& e : rows) {
            s->bindInt64(1, e.trackId);
            while (s->stepResult() == Code::Row)
                playlists.insert(s->columnInt64(0));
            s->clearBindings();
            s->reset();
        }
    if (auto s = prepare(c, "DELETE FROM tracks WHERE track_id = ?"))
        for (const auto& e : rows) {
            s->bindInt64(1, e.trackId);
            if (s->stepResult() != Code::Done)
                logMessage("Local Library Sync: Files synchronization: trying to delete track not existing "
                               "anymore at "
                               + e.relPath.str(),
                           Util::LogError);
            s->clearBindings();
            s->reset();
        }
    for (std::int64_t playlist : playlists)
        renumberPlaylistPositions(c, playlist);
}

void LocalLibraryMediaSync::Pass::removeVanished()
{
    LibraryDatabase& d = db();
    EntrySet vanished;
    entriesNotIn(libraryRows, foundTracks, vanished);
    EntrySet vanishedTrash;
    entriesNotIn(trashRows, foundTrashed, vanishedTrash);

    if (!vanished.empty()) {
        logMessage("Local Library Sync: " + std::to_string(vanished.size()) + " tracks no more in the synched folder ("
                       + std::to_string(libraryRows.size()) + " in db, "
                       + std::to_string(std::count(foundTracks.begin(), foundTracks.end(), true))
                       + " found)",
                   Util::LogDebug);
        std::vector<std::string> paths;
        for (const auto& e : vanished)
            paths.push_back(e.relPath.str());
        std::sort(paths.begin(), paths.end());
        for (std::size_t i = 0; i < paths.size() && i < 100; ++i)
            logMessage("Local Library Sync: not found file " + paths[i], Util::LogDebug);
        if (paths.size() > 100)
            logMessage("Local Library Sync: only first 100 removed tracks listed", Util::LogDebug);
    }
    if (vanished.empty() && vanishedTrash.empty())
        return;
    wroteSomething = true;
    d.runSync(
        [&] {
            deleteTracksClosingPlaylists(d.connection(), vanished);
            for (const auto& e : vanishedTrash) {
                TrashedTrack trashed(d);
                trashed.trackId = e.trackId;
                trashed.stored = true;
                if (!trashed.remove())
                    logMessage("Local Library Sync: Files synchronization: trying to delete trashed track not "
                                   "existing anymore at "
                                   + e.relPath.str(),
                               Util::LogError);
            }
            return true;
        },
        1);
}

void LocalLibraryMediaSync::Pass::removeRowsNow(const std::vector<FolderTrackEntry>& rows, int changeTag)
{
    if (rows.empty())
        return;
    wroteSomething = true;
    db().runSync(
        [&] {
            deleteTracksClosingPlaylists(db().connection(), rows);
            return true;
        },
        changeTag);
    for (const auto& row : rows)
        markFound(libraryRows, foundTracks, row);
}

bool renumberPlaylistPositions(SqliteConnection& c, std::int64_t playlistId)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (track, position)
    if (auto s = prepare(c, "SELECT track_id, position FROM playlists_tracks WHERE playlist_id = ? ORDER BY position")) {
        s->bindInt64(1, playlistId);
        while (s->stepResult() == Code::Row)
            rows.emplace_back(s->columnInt64(0), s->columnInt64(1));
    }
    auto s = prepare(c, "UPDATE playlists_tracks SET position = ? WHERE playlist_id = ? AND track_id = ? AND position = ?");
    if (!s)
        return false;
    std::int64_t next = 0;
    for (const auto& [track, position] : rows) {
        if (position != next) {
            s->bindInt64(1, next).bindInt64(2, playlistId).bindInt64(3, track).bindInt64(4, position);
            if (s->stepResult() != Code::Done)
                return false;
            s->clearBindings();
            s->reset();
        }
        ++next;
    }
    return true;
}

void LocalLibraryMediaSync::Pass::loadLinkedFolders()
{
    LibraryDatabase& d = db();
    // The same join as the per-folder reads below, without their type filter: every folder one
    // of them could find a row for is in the set. Below the volume's root only the album
    // folders the pass can reach are read: the folder's own (a disc folder's is its parent),
    // the folder itself and those below it, each an index search rather than every album of
    // the volume at each watched change.
    static const std::string head = "SELECT albums.parent_folder FROM albums NATURAL JOIN linked_files link WHERE "
                                    "albums.parent_dev_or_strmid IS ?1 AND ";
    static const std::string rootSql = head + "albums.parent_folder IS NOT NULL";
    static const std::string belowSql = head + "albums.parent_folder IN (?2, ?3) UNION " + head
        + FolderPrefix::range("albums.parent_folder", 4, 5) + " AND " + FolderPrefix::condition("albums.parent_folder", 0, 4);
    // Those of each folder of the pass, in one visit to the database thread.
    d.runSync(
        [&] {
            for (const auto& folder : folderRelPaths) {
                const std::string below = FolderPrefix::below(folder);
                auto s = prepare(d.connection(), below.empty() ? rootSql : belowSql);
                if (!s)
                    return false;
                s->bindText(1, request.deviceId);
                if (!below.empty())
                    s->bindText(2, albumFolderOfPath(below + "track.flac"))
                        .bindText(3, FolderPrefix::exact(folder))
                        .bindText(4, below)
                        .bindText(5, FolderPrefix::pastBelow(folder));
                while (s->stepResult() == Code::Row)
                    linkedFolders.insert(s->columnText(0));
            }
            return true;
        },
        0);
}

void LocalLibraryMediaSync::Pass::folderArtwork(const std::string& albumFolder)
{
    LibraryDatabase& d = db();
    const std::string& device = request.deviceId;
    const bool mayHaveLinks = linkedFolders.count(albumFolder) > 0;

    // Leaflet.
    {
        std::string file = leafletCandidates.empty() ? std::string() : leafletCandidates.front();
        std::int64_t time = 0;
        bool timeFailed = false;
        if (!file.empty()) {
            std::error_code ec;
            time = Util::fileModificationTime(file, ec);
            timeFailed = static_cast<bool>(ec);
            if (timeFailed)
                time = 0;
        }
        StoredLink stored;
        if (mayHaveLinks)
            readLink(d,
                     "SELECT link.filename, link.modified_date FROM albums NATURAL JOIN linked_files link  WHERE "
                     "albums.parent_dev_or_strmid IS ? AND albums.parent_folder IS ? AND link.type = 0",
                     device, albumFolder, stored);
        const std::string name = file.empty() ? std::string() : nameOf(file);
        bool write = false;
        if (!stored.name.empty())
            write = stored.name != name || timeFailed || stored.time + 1 < time;
        if (!write && !file.empty())
            write = folderHas(d,
                              "SELECT album_id FROM albums WHERE leaflet_bookmark IS NULL AND parent_dev_or_strmid IS ? "
                              "AND parent_folder IS ? AND service_id IS NULL",
                              device, albumFolder);
        if (write) {
            wroteSomething = true;
            linkedFolders.insert(albumFolder);
            const std::string bookmark = file.empty() ? std::string() : Util::bookmarkForPath(file, volumes);
            d.runSync(
                [&] {
                    SqliteConnection& c = d.connection();
                    auto s = prepare(c, "UPDATE albums SET leaflet_bookmark = ? WHERE parent_dev_or_strmid IS ? AND "
                                        "parent_folder IS ? AND leaflet_bookmark IS NOT ? AND service_id IS NULL");
                    bool ok = false;
                    if (s) {
                        if (bookmark.empty())
                            s->bindNull(1).bindNull(4);
                        else
                            s->bindBlob(1, bookmark).bindBlob(4, bookmark);
                        s->bindText(2, device).bindText(3, albumFolder);
                        ok = s->stepResult() == Code::Done;
                    }
                    if (!ok)
                        logMessage("Local Library Sync: Error setting albums leaflet bookmark in folder " + albumFolder,
                                   Util::LogError);
                    writeLinks(c, folderAlbumIds(c, device, albumFolder), 0, bookmark.empty(), name, time);
                    return true;
                },
                1);
        }
    }

    // Cover: ranked names first, each rank over the whole list, then the first picture.
    std::string cover;
    for (const auto& rank : {std::pair<const char*, const char*>{"folder.jpg", "folder.jpeg"},
                             {"cover.jpg", "cover.jpeg"},
                             {"front.jpg", "front.jpeg"}}) {
        for (const auto& candidate : imageCandidates) {
            const std::string n = nameOf(candidate);
            if (n == rank.first || n == rank.second) {
                cover = candidate;
                break;
            }
        }
        if (!cover.empty())
            break;
    }
    if (cover.empty() && !imageCandidates.empty())
        cover = imageCandidates.front();
    std::int64_t time = 0;
    bool timeFailed = false;
    if (!cover.empty()) {
        std::error_code ec;
        time = Util::fileModificationTime(cover, ec);
        timeFailed = static_cast<bool>(ec);
        if (timeFailed)
            time = 0;
    }
    const std::string name = cover.empty() ? std::string() : nameOf(cover);
    StoredLink stored;
    if (mayHaveLinks)
        readLink(d,
                 "SELECT link.filename, link.modified_date FROM albums NATURAL JOIN linked_files link WHERE "
                 "albums.is_image_computed = 1 AND albums.parent_dev_or_strmid IS ? AND albums.parent_folder IS ? AND "
                 "link.type = 1",
                 device, albumFolder, stored);
    bool update = false;
    if (!stored.name.empty())
        update = stored.name != name || timeFailed || stored.time + 1 < time;
    if (!update && !cover.empty())
        update = folderHas(d,
                           "SELECT album_id FROM albums WHERE frontcover_image_id IS NULL AND "
                           "albums.parent_dev_or_strmid IS ? AND albums.parent_folder IS ? AND service_id IS NULL ",
                           device, albumFolder);
    if (!update)
        return;
    wroteSomething = true;
    linkedFolders.insert(albumFolder);
    // A computed cover whose id is NULL has no image to rewrite.
    std::optional<std::int64_t> currentId = d.runSync(
        [&]() -> std::optional<std::int64_t> {
            auto s = prepare(d.connection(), "SELECT frontcover_image_id FROM albums WHERE is_image_computed = 1 AND "
                                             "frontcover_image_id IS NOT NULL AND parent_dev_or_strmid = ? AND "
                                             "parent_folder = ? AND service_id IS NULL");
            if (!s)
                return std::nullopt;
            s->bindText(1, device).bindText(2, albumFolder);
            if (s->stepResult() != Code::Row)
                return std::nullopt;
            return s->columnInt64(0);
        },
        0);
    struct stat st {};
    if (cover.empty() || ::stat(cover.c_str(), &st) != 0) {
        d.runSync(
            [&] {
                SqliteConnection& c = d.connection();
                auto s = prepare(c, "UPDATE albums SET frontcover_image_id = NULL, is_image_computed = 0 WHERE "
                                    "is_image_computed = 1 AND frontcover_image_id IS NOT NULL AND "
                                    "parent_dev_or_strmid = ? AND parent_folder = ? AND service_id IS NULL");
                bool ok = false;
                if (s) {
                    s->bindText(1, device).bindText(2, albumFolder);
                    ok = s->stepResult() == Code::Done;
                }
                if (!ok)
                    logMessage("Local Library Sync: Error setting albums folder loaded image in folder " + albumFolder,
                               Util::LogError);
                writeLinks(c, folderAlbumIds(c, device, albumFolder), 1, true, {}, 0);
                return true;
            },
            0);
        return;
    }
    auto bytes = readCoverFile(cover);
    if (!bytes) {
        logMessage("Local Library Sync: Error opening image file for storing in album:" + cover, Util::LogError);
        return;
    }
    Util::scaleImageData(*bytes, 600, 0.8f);
    ImageRecord image(d);
    // A stored row that cannot be loaded is replaced by a new one, whose id the albums get.
    if (!currentId || !image.load(*currentId))
        image = ImageRecord(d);
    image.data = std::move(*bytes);
    d.runSync([&] { return image.save(); }, 1);
    if (!image.image_id)
        return;
    const std::int64_t imageId = *image.image_id;
    d.runSync(
        [&] {
            SqliteConnection& c = d.connection();
            auto s = prepare(c, "UPDATE albums SET frontcover_image_id = ?, is_image_computed = 1 WHERE "
                                "(is_image_computed = 1 OR frontcover_image_id IS NULL) AND parent_dev_or_strmid = ? "
                                "AND parent_folder = ? AND service_id IS NULL");
            bool ok = false;
            if (s) {
                s->bindInt64(1, imageId).bindText(2, device).bindText(3, albumFolder);
                ok = s->stepResult() == Code::Done;
            }
            if (!ok)
                logMessage("Local Library Sync: Error setting albums folder loaded image in folder " + albumFolder,
                           Util::LogError);
            writeLinks(c, folderAlbumIds(c, device, albumFolder), 1, false, name, time);
            return true;
        },
        1);
}

}  // namespace Corvelane::Data
