// SPDX-License-Identifier: GPL-3.0-or-later
// The synchronisation pass's hold on its folders' rows: sorted by path hash and marked found,
// read ahead and held a directory at a time when the folder is large, and let go of.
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

void LocalLibraryMediaSync::Pass::markFound(const std::vector<FolderTrackEntry>& rows, FoundMarks& found,
                                            const FolderTrackEntry& entry, bool isFound)
{
    if (const std::size_t at = indexOfEntry(rows, entry); at < rows.size())
        found[at] = isFound;
}

bool LocalLibraryMediaSync::Pass::isFound(const std::vector<FolderTrackEntry>& rows, const FoundMarks& found,
                                          const FolderTrackEntry& entry)
{
    const std::size_t at = indexOfEntry(rows, entry);
    return at < rows.size() && found[at];
}

const std::string* LocalLibraryMediaSync::Pass::cueSheetBookmarkOf(const FolderTrackEntry& row) const
{
    if (cueSheetBookmarks.empty())
        return nullptr;
    const auto at = cueSheetBookmarks.find(row.trackId);
    return at == cueSheetBookmarks.end() ? nullptr : &at->second;
}

void LocalLibraryMediaSync::Pass::releaseRows()
{
    std::vector<FolderTrackEntry>().swap(libraryRows);
    std::vector<FolderTrackEntry>().swap(trashRows);
    std::unordered_map<std::int64_t, std::string>().swap(cueSheetBookmarks);
    FoundMarks().swap(foundTracks);
    FoundMarks().swap(foundTrashed);
    rowsByInode.reset();
    PathSet().swap(folderSet);
    rowsByDirectory = false;
    heldDirectory.reset();
    dropNextRead();
    rowsAhead.clear();
    rowsAheadCount = 0;
    scanAt.reset();
    aheadFrom.reset();
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
}

// Sorts `rows` by path hash, each hash's rows in the order they came. An order of positions is
// sorted and the rows then moved along its cycles: a stable sort of the rows themselves would
// hold half their number again in its buffer (7 MB at 100,000 rows).
void sortByHash(std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows)
{
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].pathHash < rows[b].pathHash; });
    // Position j takes the row at order[j]; a position done points at itself.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i)
            continue;
        LocalLibraryMediaSync::FolderTrackEntry held = std::move(rows[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = order[j];
            order[j] = static_cast<std::uint32_t>(j);
            if (from == i) {
                rows[j] = std::move(held);
                break;
            }
            rows[j] = std::move(rows[from]);
            j = from;
        }
    }
}

namespace {

// Queues `read` on the database thread as background work, which gives way while the window
// asks: the future is ready once it ran, with what it threw, or with "Database closed" when the
// database dropped it unrun.
std::future<void> readInBackground(LibraryDatabase& db, std::function<void()> read)
{
    struct Reply {
        std::promise<void> promise;
        bool settled = false;
        ~Reply()
        {
            if (!settled)
                promise.set_exception(std::make_exception_ptr(std::runtime_error("Database closed")));
        }
    };
    auto reply = std::make_shared<Reply>();
    std::future<void> done = reply->promise.get_future();
    db.runInBackground([reply, read = std::move(read)] {
        reply->settled = true;
        try {
            read();
            reply->promise.set_value();
        } catch (...) {
            reply->promise.set_exception(std::current_exception());
        }
    });
    return done;
}

void markFromIds(const std::vector<LocalLibraryMediaSync::FolderTrackEntry>& rows, const std::vector<bool>& ids,
                 LocalLibraryMediaSync::FoundMarks& found)
{
    found.assign(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t id = rows[i].trackId;
        found[i] = id >= 0 && static_cast<std::uint64_t>(id) < ids.size() && ids[static_cast<std::size_t>(id)];
    }
}

}  // namespace

void LocalLibraryMediaSync::Pass::noteRowsHeld()
{
    const std::size_t held = libraryRows.size() + trashRows.size() + rowsAheadCount;
    std::size_t most = sync.mostRowsHeld.load();
    while (held > most && !sync.mostRowsHeld.compare_exchange_weak(most, held)) {
    }
}

void LocalLibraryMediaSync::Pass::keepHeldMarks()
{
    if (!rowsByDirectory)
        return;
    const auto keep = [](const std::vector<FolderTrackEntry>& rows, const FoundMarks& found, std::vector<bool>& ids) {
        for (std::size_t i = 0; i < rows.size() && i < found.size(); ++i) {
            const std::int64_t id = rows[i].trackId;
            if (found[i] && id >= 0 && static_cast<std::uint64_t>(id) < ids.size())
                ids[static_cast<std::size_t>(id)] = true;
        }
    };
    keep(libraryRows, foundTracks, foundIds);
    keep(trashRows, foundTrashed, foundTrashIds);
}

void LocalLibraryMediaSync::Pass::holdDirectoryRows(const std::string& directory)
{
    if (heldDirectory && *heldDirectory == directory)
        return;
    keepHeldMarks();
    libraryRows.clear();
    trashRows.clear();
    cueSheetBookmarks.clear();
    // Directories read ahead that the scan passed without asking (no audio file in them)
    // hold no marks: they go.
    const auto passOver = [&] {
        while (!rowsAhead.empty() && rowsAhead.front().directory != directory) {
            rowsAheadCount -= rowsAhead.front().library.size() + rowsAhead.front().trash.size();
            rowsAhead.pop_front();
        }
    };
    passOver();
    if (rowsAhead.empty() && nextRead) {
        takeNextRead();
        passOver();
    }
    if (rowsAhead.empty()) {
        // Not read ahead (the first directory, or one the scan came to otherwise): read with
        // the folders after the one scanned.
        std::vector<std::string> directories = {directory};
        aheadFrom.reset();
        if (scanAt) {
            aheadFrom = std::next(*scanAt);
            foldersFrom(*aheadFrom, directories);
        }
        AheadRead read;
        readInBackground(db(), [&] { readDirectories(directories, read); }).get();
        if (aheadFrom)
            for (std::size_t i = 1; i < read.folders && *aheadFrom != folderSet.end(); ++i)
                ++*aheadFrom;
        keepRead(std::move(read));
        passOver();
    }
    if (!rowsAhead.empty()) {
        DirectoryRows& ahead = rowsAhead.front();
        libraryRows = std::move(ahead.library);
        trashRows = std::move(ahead.trash);
        cueSheetBookmarks = std::move(ahead.bookmarks);
        rowsAheadCount -= libraryRows.size() + trashRows.size();
        rowsAhead.pop_front();
    }
    sortByHash(libraryRows);
    sortByHash(trashRows);
    markFromIds(libraryRows, foundIds, foundTracks);
    markFromIds(trashRows, foundTrashIds, foundTrashed);
    heldDirectory = directory;
    noteRowsHeld();
    // The next folders' rows are read while the scan looks at these: the scan waits for the
    // database thread (which gives way to the window) only when it is further behind.
    if (!nextRead)
        startNextRead();
}

void LocalLibraryMediaSync::Pass::foldersFrom(PathSet::const_iterator at, std::vector<std::string>& directories) const
{
    // As far as a slice's rows or a few hundred folders: one task of the database thread for
    // them all, rather than one for every directory. Each task gives way while the window
    // asks, as a slice of a whole read does: tasks of fewer rows would wait the more often.
    constexpr std::size_t directoriesAtMost = 256;
    for (; at != folderSet.end() && directories.size() < directoriesAtMost; ++at)
        directories.push_back(FolderPrefix::exact(Util::relativePathUnder(*at, request.mountPoint, false).value_or("")));
}

void LocalLibraryMediaSync::Pass::readDirectories(const std::vector<std::string>& directories, AheadRead& read) const
{
    const std::size_t slice = std::max<std::size_t>(sync.rowReadSlice, 1);
    LibraryDatabase& database = *sync.database;
    for (const std::string& folder : directories) {
        if (read.rowCount >= slice)
            break;
        ++read.folders;
        DirectoryRows& rows = read.rows.emplace_back();
        rows.directory = folder;
        const std::string prefix = FolderPrefix::below(folder);
        for (const bool trash : {false, true}) {
            auto s = prepare(database.connection(), FolderRowRead::directorySql(trash, !prefix.empty()));
            if (!s)
                continue;
            s->bindText(1, request.deviceId).bindText(2, prefix);
            if (!prefix.empty())
                s->bindText(3, FolderPrefix::pastBelow(folder));
            std::vector<FolderTrackEntry>& out = trash ? rows.trash : rows.library;
            const std::int64_t last = trash ? lastTrashId : lastTrackId;
            FolderSharedPath lastPath;
            while (s->stepResult() == Code::Row) {
                if (s->columnInt64(0) > last)
                    continue;
                const std::string path = s->columnText(1);
                out.push_back(FolderRowRead::rowOf(*s, !trash, path, lastPath, rows.bookmarks));
            }
        }
        read.rowCount += rows.library.size() + rows.trash.size();
    }
}

void LocalLibraryMediaSync::Pass::keepRead(AheadRead&& read)
{
    for (DirectoryRows& rows : read.rows)
        rowsAhead.push_back(std::move(rows));
    rowsAheadCount += read.rowCount;
}

void LocalLibraryMediaSync::Pass::startNextRead()
{
    if (!aheadFrom || *aheadFrom == folderSet.end())
        return;
    auto directories = std::make_shared<std::vector<std::string>>();
    foldersFrom(*aheadFrom, *directories);
    nextRead = std::make_shared<AheadRead>();
    // Runs on the database thread while this one scans; it touches only what it was given and
    // the pass's settings for the read, which stay as they are until it is waited for.
    nextReadDone = readInBackground(db(), [this, read = nextRead, directories] { readDirectories(*directories, *read); });
}

void LocalLibraryMediaSync::Pass::takeNextRead()
{
    std::shared_ptr<AheadRead> read = std::move(nextRead);
    nextRead.reset();
    nextReadDone.get();
    for (std::size_t i = 0; i < read->folders && *aheadFrom != folderSet.end(); ++i)
        ++*aheadFrom;
    keepRead(std::move(*read));
}

void LocalLibraryMediaSync::Pass::dropNextRead()
{
    if (!nextRead)
        return;
    nextRead.reset();
    try {
        nextReadDone.get();
    } catch (...) {
        // The rows read ahead are let go whatever became of their read.
    }
}

void LocalLibraryMediaSync::Pass::letGoOfDirectoryRows()
{
    keepHeldMarks();
    std::vector<FolderTrackEntry>().swap(libraryRows);
    std::vector<FolderTrackEntry>().swap(trashRows);
    cueSheetBookmarks.clear();
    heldDirectory.reset();
    dropNextRead();
    rowsAhead.clear();
    rowsAheadCount = 0;
    rowsByDirectory = false;
}

void LocalLibraryMediaSync::Pass::holdAllRows()
{
    letGoOfDirectoryRows();
    const std::int64_t lastTrack = lastTrackId;
    const std::int64_t lastTrash = lastTrashId;
    FolderRowRead::start(
        db(), request.deviceId, folderRelPaths, sync.rowReadSlice, libraryRows, trashRows, cueSheetBookmarks, {},
        false, [lastTrack, lastTrash](bool trash, std::int64_t id) { return id <= (trash ? lastTrash : lastTrack); })
        .get();
    sortByHash(libraryRows);
    sortByHash(trashRows);
    markFromIds(libraryRows, foundIds, foundTracks);
    markFromIds(trashRows, foundTrashIds, foundTrashed);
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
    noteRowsHeld();
}

void LocalLibraryMediaSync::Pass::holdRowsNotFound()
{
    letGoOfDirectoryRows();
    const std::int64_t lastTrack = lastTrackId;
    const std::int64_t lastTrash = lastTrashId;
    const std::vector<bool>& tracks = foundIds;
    const std::vector<bool>& trashed = foundTrashIds;
    // The index alone is read many times faster a row than the rows: slices of as many more
    // take a task each as long as a slice of rows.
    constexpr std::size_t indexRowsPerRow = 8;
    FolderRowRead::start(
        db(), request.deviceId, folderRelPaths, sync.rowReadSlice * indexRowsPerRow, libraryRows, trashRows,
        cueSheetBookmarks, {}, false,
        [&, lastTrack, lastTrash](bool trash, std::int64_t id) {
            const std::vector<bool>& found = trash ? trashed : tracks;
            if (id > (trash ? lastTrash : lastTrack))
                return false;
            return id < 0 || static_cast<std::uint64_t>(id) >= found.size() || !found[static_cast<std::size_t>(id)];
        },
        false, true)
        .get();
    sortByHash(libraryRows);
    sortByHash(trashRows);
    foundTracks.assign(libraryRows.size(), false);
    foundTrashed.assign(trashRows.size(), false);
    std::vector<bool>().swap(foundIds);
    std::vector<bool>().swap(foundTrashIds);
    noteRowsHeld();
}

}  // namespace Corvelane::Data
