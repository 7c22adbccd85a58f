// SPDX-License-Identifier: GPL-3.0-or-later
// One entry of the synchronisation pass's walk looked at (imported, found unchanged or left),
// and the batches of imported tracks the pass writes as it goes.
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
#include "library/sync/SyncFiles.h"
#include "library/sync/SynchronizedFolders.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/FolderHandle.h"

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

// Marks every row of `rows` at or below the folder `relFolder` ("" for all) found.
void countRowsBelow(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::string& relFolder,
                    LocalLibraryMediaSync::FoundMarks& found)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].relPath.isIn(relFolder))
            found[i] = true;
}

namespace {

void countRowsWithPath(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::string& rel,
                       LocalLibraryMediaSync::FoundMarks& found)
{
    const auto [first, last] = LocalLibraryMediaSync::entriesWithPath(rows, LocalLibraryMediaSync::pathHash(rel), rel);
    for (std::size_t i = first; i < last; ++i)
        found[i] = true;
}

}  // namespace

bool LocalLibraryMediaSync::Pass::scanEntry(const ListedEntry& entry)
{
    const SyncRequest& r = request;
    const std::string& path = entry.path;
    const bool limited = !r.onlyFiles.empty();
    const bool folderMode = !r.fullRescan && !r.includeSubfolders;
    auto rel = Util::relativePathUnder(path, r.mountPoint, false);

    if (limited && std::find(r.onlyFiles.begin(), r.onlyFiles.end(), path) == r.onlyFiles.end()) {
        if (entry.kind == ListedEntry::Kind::folder && folderMode) {
            if (rel) {
                countRowsBelow(libraryRows, *rel, foundTracks);
                countRowsBelow(trashRows, *rel, foundTrashed);
            }
        } else if (rel) {
            countRowsWithPath(libraryRows, *rel, foundTracks);
            countRowsWithPath(trashRows, *rel, foundTrashed);
        }
        return false;
    }
    {
        // The text changes with every entry: it is written in place, in the capacity it has.
        std::lock_guard lock(sync.requestsMutex);
        running->statusText.assign("Scanning ")
            .append(std::to_string(scannedCount))
            .append("/")
            .append(std::to_string(entriesSeen))
            .append(": ")
            .append(path);
    }

    if (entry.kind == ListedEntry::Kind::folder) {
        if (folderMode) {
            if (!rel)
                return false;
            countRowsBelow(libraryRows, *rel, foundTracks);
            countRowsBelow(trashRows, *rel, foundTrashed);
        }
        return true;
    }
    // FIFOs, sockets and device nodes are never opened: reading one would block or never end.
    if (entry.kind != ListedEntry::Kind::file)
        return true;

    const std::string ext = Util::dottedExtension(path);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") {
        imageCandidates.push_back(path);
        return false;
    }
    if (ext == ".pdf") {
        leafletCandidates.push_back(path);
        return false;
    }
    if (!isAudioFileCandidate(path) || !rel)
        return true;
    if (rowsByDirectory) {
        const std::size_t slash = rel->rfind('/');
        const std::string_view directory =
            slash == std::string::npos ? std::string_view() : std::string_view(*rel).substr(0, slash);
        if (!heldDirectory || *heldDirectory != directory)
            holdDirectoryRows(std::string(directory));
    }

    const std::uint64_t hash = pathHash(*rel);
    const auto [first, last] = entriesWithPath(libraryRows, hash, *rel);
    // The rows are copied only for a file that goes to the import: an unchanged file, the
    // common case of a rescan, costs no copy. Rows whose cue sheet has gone are left out.
    std::vector<std::size_t> gone;
    bool modified = false;
    if (first == last) {
        const auto [tf, tl] = entriesWithPath(trashRows, hash, *rel);
        if (tf != tl) {
            for (std::size_t i = tf; i < tl; ++i)
                foundTrashed[i] = true;
            return false;
        }
        // A file no row of its directory names may be a track moved from another one.
        if (rowsByDirectory) {
            holdAllRows();
            return scanEntry(entry);
        }
        if (adoptMovedTrack(path, *rel))
            return false;
        modified = true;  // new
    } else {
        for (std::size_t i = first; i < last; ++i)
            foundTracks[i] = true;
        struct stat fileStatus {};
        const bool fileTimeRead = ::stat(path.c_str(), &fileStatus) == 0;
        const Util::FileTime fileTime = Util::fileModificationTimeFull(fileStatus);
        for (std::size_t i = first; i < last; ++i) {
            const FolderTrackEntry& row = libraryRows[i];
            const std::string* bookmark = cueSheetBookmarkOf(row);
            if (bookmark) {
                std::string sheetPath;
                bool stale = false;
                if (!Util::resolveVolumePath(*bookmark, sheetPath, stale, false) || stale) {
                    foundTracks[i] = false;
                    gone.push_back(i);
                    modified = true;
                    continue;
                }
                std::error_code sheetError;
                const Util::FileTime sheetTime = Util::fileModificationTimeFull(sheetPath, sheetError);
                if (!sheetError && ModificationTime::changedSince(sheetTime, row.modifiedDay)) {
                    modified = true;
                    break;
                }
            }
            // A cue sheet's row keeps the later of the sheet's and the file's times: only
            // a later time tells there. A file of its own is read again whenever it is not
            // the file the row was read from.
            if (!modified && fileTimeRead
                && (bookmark
                        ? ModificationTime::changedSince(fileTime, row.modifiedDay)
                        : ModificationTime::fileChanged(fileStatus,
                                                        {row.modifiedDay, row.fileSize(), row.fileChangeTime()}))) {
                modified = true;
                break;
            }
        }
        if (!modified) {
            if (fileTimeRead)
                for (std::size_t i = first; i < last; ++i) {
                    const FolderTrackEntry& row = libraryRows[i];
                    if (!cueSheetBookmarkOf(row) && (!row.fileSize() || !row.fileChangeTime()))
                        stampsToStore.push_back({row.trackId, static_cast<std::int64_t>(fileStatus.st_size),
                                                 ModificationTime::changeTimeOf(fileStatus)});
                }
            countRowsWithPath(trashRows, *rel, foundTrashed);
            if (!limited)
                return false;
        }
    }
    // A changed file's import may read rows of other directories (a sheet's, a moved file's).
    if (rowsByDirectory) {
        holdAllRows();
        return scanEntry(entry);
    }
    std::vector<FolderTrackEntry> rows;
    std::vector<FolderTrackEntry> goneRows;
    for (std::size_t i = first; i < last; ++i)
        (std::find(gone.begin(), gone.end(), i) == gone.end() ? rows : goneRows).push_back(libraryRows[i]);
    // The tracks of a sheet that has gone go now, not with the vanished ones at the end: the
    // file's own track starts where the sheet's first did and could not be stored beside it.
    removeRowsNow(goneRows, 1);
    // An import may save artists, albums and images before its batch is written.
    wroteSomething = true;
    if (importFile(path, ext, *rel, rows, limited))
        ++importedCount;
    return true;
}

void LocalLibraryMediaSync::Pass::readFolderTagsAhead(const std::vector<ListedEntry>& listing)
{
    if (!tagsAhead)
        return;
    std::vector<std::string> paths;
    for (const auto& entry : listing) {
        if (entry.kind != ListedEntry::Kind::file || !isAudioFileCandidate(entry.path))
            continue;
        // Sheets and disc images name the files they read; those are read as they come.
        const std::string ext = Util::dottedExtension(entry.path);
        if (ext != ".cue" && ext != ".iso")
            paths.push_back(entry.path);
    }
    if (paths.empty())
        return;
    // The readers look at and open each file by its name in the folder, held open once for
    // its files. A folder gone since it was listed is not held: its files are looked for by
    // their paths, and fail there as they would have.
    tagsAhead->add(std::move(paths), Platform::FolderHandle::open(listing.front().path));
}

bool LocalLibraryMediaSync::Pass::laterPassBatchDue()
{
    if (trackBatch.empty())
        return scannedCount % 100 == 99;
    if (trackBatch.size() >= laterPassBatchTracks)
        return true;
    const auto now = sync.batchClock();
    if (!batchStartedAt) {
        batchStartedAt = now;
        return false;
    }
    return now - *batchStartedAt >= laterPassBatchAge;
}

void LocalLibraryMediaSync::Pass::writeBatchIfDue()
{
    // Listeners hear of a first import's rows, and the progress shown moves, once per this
    // many scanned entries.
    constexpr std::int64_t publishEvery = 1000;
    constexpr std::int64_t progressEvery = 100;
    constexpr std::int64_t firstImportFirstBatch = 250;
    // The points below fall on scanned entries, but this step does not see every entry: a
    // picture, a booklet or a file a sheet took passes nothing on. A point passed since the
    // last look is due now; else a batch due at a cover would wait for the next point, and a
    // failure there would cost both batches.
    const std::int64_t lookedAt = std::exchange(dueLookedAt, scannedCount);
    const auto due = [&](std::int64_t every) { return (scannedCount + 1) / every > (lookedAt + 1) / every; };
    // Every commit costs the disk several flushes. A folder's first import has nothing stored
    // to keep current, so it commits as seldom as changes are published: a crash costs at
    // most the files of one batch, read again by the next pass. A later pass commits by its
    // changes and their age (laterPassBatchDue), which bounds what a crash costs the same way.
    // A first import's database thread has nothing to do until its first batch is handed
    // over: a short one sets it writing sooner, and its rows reach the lists sooner.
    const bool firstBatchDue =
        firstImport && lookedAt < firstImportFirstBatch - 1 && scannedCount >= firstImportFirstBatch - 1;
    const bool batchDue = batchPictureBytes >= maxBatchPictureBytes
        || (firstImport ? due(firstImportBatchEntries) || firstBatchDue : laterPassBatchDue());
    if (batchDue) {
        // A later pass's batches are seldom: listeners hear of each once it has committed.
        const bool laterPassChanges = !firstImport && !trackBatch.empty();
        // The scan reads on while this batch is written; what it wrote is published once it
        // has committed.
        writeTrackBatch(false);
        if (due(publishEvery) || firstBatchDue || laterPassChanges) {
            if (batchWrites.empty())
                publishAfterWrite = true;
            else
                batchWrites.back().publish = true;
        }
    }
    if (!batchDue && !due(progressEvery))
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = sync.weak_from_this();
    const std::int64_t id = taskId;
    const std::int64_t scanned = scannedCount;
    Dispatch::runOnMain([weak, id, scanned] {
        if (auto self = weak.lock(); self && self->backgroundMonitor)
            self->backgroundMonitor->setDone(id, static_cast<double>(scanned));
    });
}

}  // namespace Corvelane::Data
