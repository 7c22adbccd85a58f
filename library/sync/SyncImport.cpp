// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/sync/SyncPassState.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "library/albums/AlbumFolder.h"
#include "library/db/FolderPrefix.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/SyncFiles.h"
#include "library/sync/WatchedFolder.h"
#include "library/tracks/ModificationTime.h"
#include "library/tracks/TrackSql.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace Corvelane::Data {

namespace {

using SyncFiles::isRegularFile;

std::vector<Track> loadTracks(LibraryDatabase& db, const std::vector<std::int64_t>& ids)
{
    std::vector<Track> tracks;
    for (std::int64_t id : ids) {
        try {
            tracks.push_back(Track::loadById(&db, id, true));
        } catch (const std::exception&) {
            // A row that cannot be loaded is simply not reused.
        }
    }
    return tracks;
}

std::int32_t numberOrZero(const std::optional<std::int32_t>& n) { return n.value_or(0); }

// Values of the file (and of its container track, which wins where it gives one).
void applyValues(Track& t, const Tags::TrackFileInfo& tags, const TrackSourceInfo* d)
{
    t.locationType = 1;
    t.mbDataLoaded = false;
    if (d) {
        t.fileType = d->fileType.empty() ? tags.fileType : d->fileType;
        t.title = d->title;
        t.setSortTitle(d->sortTitle ? *d->sortTitle : (tags.title && tags.title->sortName ? *tags.title->sortName : t.title));
        t.mbid = d->mbid.empty() ? tags.musicBrainzTrackId : d->mbid;
        t.isrc = d->isrc.empty() ? tags.isrc : d->isrc;
        t.startFrame = static_cast<int64_t>(d->startFrame);
        t.lastFrame = static_cast<int64_t>(d->lastFrame);
        t.lengthFrames = d->lengthFrames;
        t.totalTime = d->totalTime;
        t.comment = d->comment ? d->comment : tags.comment;
        t.grouping = d->grouping ? d->grouping : tags.grouping;
        t.genre = d->genre ? d->genre : tags.genre;
        t.year = d->year ? d->year : tags.year;
        t.trackNumber = d->trackNumber ? d->trackNumber : tags.trackNumber;
        t.trackCount = d->trackCount ? d->trackCount : tags.trackTotal;
        t.discNumber = d->discNumber ? d->discNumber : tags.discNumber;
        t.discCount = d->discCount ? d->discCount : tags.discTotal;
        t.replayGain = d->replayGain ? d->replayGain : tags.trackGain;
        t.replayGainPeak = d->replayGainPeak ? d->replayGainPeak : tags.trackPeak;
        t.loudnessDR = d->loudnessDR ? d->loudnessDR : tags.dynamicRangeR128;
        t.drRating = d->drRating ? d->drRating : tags.dynamicRangeDr;
    } else {
        t.fileType = tags.fileType;
        const auto title = tags.titleOrFileStem();
        t.title = title.name;
        t.setSortTitle(title.sortName ? *title.sortName : t.title);
        t.mbid = tags.musicBrainzTrackId;
        t.isrc = tags.isrc;
        const auto length = static_cast<int64_t>(tags.totalFrames);
        const auto offset = static_cast<int64_t>(tags.primingFrames);
        t.startFrame = 0;
        t.lastFrame = length;
        t.lengthFrames = length;
        if (offset > 0 && offset < length) {
            t.startFrame = offset;
            t.lengthFrames = length - offset;
        }
        t.totalTime = tags.duration;
        t.comment = tags.comment;
        t.grouping = tags.grouping;
        t.genre = tags.genre;
        t.year = tags.year;
        t.trackNumber = tags.trackNumber;
        t.trackCount = tags.trackTotal;
        t.discNumber = tags.discNumber;
        t.discCount = tags.discTotal;
        t.replayGain = tags.trackGain;
        t.replayGainPeak = tags.trackPeak;
        t.loudnessDR = tags.dynamicRangeR128;
        t.drRating = tags.dynamicRangeDr;
    }
    t.sampleRate = static_cast<int32_t>(tags.sampleRate);
    t.bitdepth = static_cast<int32_t>(tags.bitsPerSample);
    t.bitrate = tags.bitrate;
    t.audioChannels = static_cast<int32_t>(tags.channels);
    t.bpm = tags.bpm;
    t.mqa = 0;
    t.instrument = tags.instrument;
    t.period = tags.period;
    t.style = tags.style;
    t.releaseDate = tags.releaseDate;
    if ((tags.rating && *tags.rating > 0) || !t.iTunesRating)
        t.rating = tags.rating;
    else
        t.rating.reset();
}

}  // namespace

bool LocalLibraryMediaSync::Pass::importFile(const std::string& path, const std::string& ext,
                                             const std::string& relPath, const std::vector<FolderTrackEntry>& rows,
                                             bool limited)
{
    std::vector<TrackSourceEntry> sources;
    std::vector<Track> existing;
    std::vector<FolderTrackEntry> sheetTrash;
    std::vector<std::int64_t> ids;
    for (const auto& row : rows)
        ids.push_back(row.trackId);
    if (ext == ".iso") {
        std::vector<TrackSourceInfo> tracks;
        std::vector<std::string> files;
        if (sync.containerReader && sync.containerReader(path, tracks, files) && !tracks.empty()) {
            makeTrackSourceEntries(tracks, sources);
            existing = loadTracks(db(), ids);
        }
    } else if (ext == ".cue") {
        if (!prepareCueSheet(path, sources, existing, sheetTrash, limited))
            return false;
    } else {
        existing = loadTracks(db(), ids);
    }
    if (sources.empty())
        sources.push_back({path, std::nullopt});
    // A line a file: made only when it is written.
    if (Util::debugLogging())
        logMessage("Local Library Sync: Syncing new/modified file " + path, Util::LogDebug);
    std::shared_ptr<Tags::TrackFileInfo> tagRecord;
    bool usable = false;
    for (const auto& source : sources)
        importSource(source, path, relPath, existing, sheetTrash, tagRecord, usable);
    return true;
}

bool LocalLibraryMediaSync::Pass::prepareCueSheet(const std::string& path, std::vector<TrackSourceEntry>& sources,
                                                  std::vector<Track>& existing,
                                                  std::vector<FolderTrackEntry>& sheetTrash, bool limited)
{
    std::vector<TrackSourceInfo> tracks;
    std::vector<std::string> files;
    if (!sync.containerReader || !sync.containerReader(path, tracks, files)) {
        logMessage("Local Library Sync: Discard erroneous Cue Sheet file: " + path, Util::LogError);
        return true;  // handled as an ordinary file
    }
    makeTrackSourceEntries(tracks, sources);
    if (sources.empty()) {
        logMessage("Local Library Sync: Discard empty/erroneous Cue Sheet file: " + path, Util::LogWarning);
        return false;
    }
    if (sources.size() == 1) {
        logMessage("Local Library Sync: Discard single track Cue Sheet file: " + path, Util::LogWarning);
        sources.clear();
        return false;
    }
    if (files.empty())
        return true;
    std::vector<std::string> usedRelPaths;
    for (const auto& f : files)
        if (auto rel = Util::relativePathUnder(f, request.mountPoint, false))
            usedRelPaths.push_back(*rel);

    EntrySet cueTracks;
    // Rows of the files made from a sheet that is no longer where its bookmark says (gone, or
    // saved by replacing it): the audio file's own scan would drop them.
    std::vector<FolderTrackEntry> staleRows;
    for (const auto& rel : usedRelPaths) {
        const auto [first, last] = entriesWithPath(libraryRows, pathHash(rel), rel);
        for (std::size_t i = first; i < last; ++i) {
            const auto& row = libraryRows[i];
            const std::string* bookmark = cueSheetBookmarkOf(row);
            if (!bookmark)
                continue;
            std::string sheet;
            bool stale = false;
            if (!Util::resolveVolumePath(*bookmark, sheet, stale, false) || stale) {
                if (!foundTracks[i])
                    staleRows.push_back(row);
            } else if (pathsEqual(sheet, path)) {
                cueTracks.insert(row);
                foundTracks[i] = true;
            }
        }
    }
    bool modified = false;
    std::error_code ec;
    const Util::FileTime sheetTime = Util::fileModificationTimeFull(path, ec);
    const bool sheetTimeRead = !ec;
    for (const auto& row : cueTracks) {
        if (sheetTimeRead && ModificationTime::changedSince(sheetTime, row.modifiedDay)) {
            modified = true;
            break;
        }
        std::error_code audioError;
        const Util::FileTime audioTime =
            Util::fileModificationTimeFull(WatchedFolders::joinPath(request.mountPoint, row.relPath.str()), audioError);
        if (!audioError && ModificationTime::changedSince(audioTime, row.modifiedDay)) {
            modified = true;
            break;
        }
    }
    std::vector<std::int64_t> ids;
    for (const auto& row : cueTracks)
        ids.push_back(row.trackId);
    existing = loadTracks(db(), ids);

    const auto collectTrash = [&](bool asFound) {
        for (const auto& rel : usedRelPaths) {
            const auto [first, last] = entriesWithPath(trashRows, pathHash(rel), rel);
            for (std::size_t i = first; i < last; ++i) {
                if (asFound)
                    foundTrashed[i] = true;
                else
                    sheetTrash.push_back(trashRows[i]);
            }
        }
    };
    if (!cueTracks.empty() && !modified) {
        collectTrash(true);
        if (!limited) {
            sources.clear();
            return false;
        }
    }
    if (existing.size() < sources.size()) {
        collectTrash(false);
        if (!(modified || existing.size() + sheetTrash.size() < sources.size() || limited)) {
            sources.clear();
            return false;
        }
    }

    // A track the sheet no longer has goes now, with the sheet's import: another of its
    // tracks may start where it did, and nothing else would remove it while the sheet stays.
    std::vector<FolderTrackEntry> dropped;
    for (const auto& row : cueTracks) {
        const auto track = std::find_if(existing.begin(), existing.end(),
                                        [&](const Track& t) { return t.track_id == row.trackId; });
        if (track == existing.end())
            continue;
        const bool kept = std::any_of(sources.begin(), sources.end(), [&](const TrackSourceEntry& source) {
            return source.source && source.source->trackNumber == track->trackNumber;
        });
        if (!kept) {
            dropped.push_back(row);
            existing.erase(track);
        }
    }
    removeRowsNow(dropped, 1);
    // Those of a replaced or vanished sheet go too: the new tracks may start where they did.
    removeRowsNow(staleRows, 1);

    // The sheet's tracks take the place of tracks made of its whole audio files.
    for (const auto& file : files) {
        auto rel = Util::relativePathUnder(file, request.mountPoint, false);
        if (!rel) {
            logMessage("Local Library Sync: Files Synchronization: Error getting CueSheet used file relative path, for "
                           + file,
                       Util::LogError);
            continue;
        }
        auto batched = std::find_if(trackBatch.begin(), trackBatch.end(), [&](const PendingTrack& pending) {
            const Track& t = pending.track;
            return t.locationRelPath.string() == *rel && !(t.cueSheetBookmark && !t.cueSheetBookmark->empty());
        });
        if (batched != trackBatch.end())
            trackBatch.erase(batched);
        // The stored whole-file track goes now, not with the vanished ones at the end: the
        // sheet's first track starts where it does and could not be stored beside it.
        const std::optional<std::int64_t> plain = db().runSync(
            [&]() -> std::optional<std::int64_t> {
                auto s = db().connection().tryCachedStatement(
                    "SELECT track_id FROM tracks WHERE location_dev_or_strmid = ? AND location_rel_path = ? "
                    "AND cue_sheet_bookmark IS NULL AND service_id IS NULL");
                if (!s)
                    return std::nullopt;
                s->bindText(1, request.deviceId).bindText(2, *rel);
                if (s->stepResult() != Platform::SqliteCode::Row)
                    return std::nullopt;
                return s->columnInt64(0);
            },
            0);
        if (plain) {
            FolderTrackEntry row;
            row.trackId = *plain;
            row.relPath = FolderSharedPath(*rel);
            row.pathHash = pathHash(*rel);
            removeRowsNow({row}, 0);
        }
        // Whatever stood for the audio file before, the sheet's tracks stand for it now: the
        // file must not come back as a whole-file track when the scan meets it later.
        cueUsedFiles.insert(file);
    }
    return true;
}

void LocalLibraryMediaSync::Pass::importSource(const TrackSourceEntry& source, const std::string& scannedPath,
                                               const std::string& scannedRel, std::vector<Track>& existing,
                                               const std::vector<FolderTrackEntry>& sheetTrash,
                                               std::shared_ptr<Tags::TrackFileInfo>& tagRecord, bool& usable)
{
    const std::string& p = source.path;
    const TrackSourceInfo* d = source.source ? &*source.source : nullptr;
    const bool newRecord = !tagRecord || tagRecord->path != p;
    // Made in place: a record moved costs as much as a short file's tags.
    std::optional<Tags::TagReadAhead::Read> ahead =
        newRecord && tagsAhead ? tagsAhead->take(p) : std::optional<Tags::TagReadAhead::Read>();
    // The file is examined once: whether it is a regular file, its date and its bookmark
    // all come from this one look (lstat first, so the bookmark knows a link when it sees one).
    // A file read ahead was examined by its reader, just before its tags were read.
    struct stat st {};
    bool examined = false;
    bool isLink = false;
    int examineError = 0;
    if (ahead && ahead->examined) {
        st = ahead->examined->st;
        isLink = ahead->examined->isLink;
        examined = true;
    } else {
        examined = ::lstat(p.c_str(), &st) == 0;
        isLink = examined && S_ISLNK(st.st_mode);
        if (isLink)
            examined = ::stat(p.c_str(), &st) == 0;
        examineError = examined ? 0 : errno;
    }
    if (newRecord) {
        // A listed entry is a regular file; one named by a container is checked here.
        const bool regular = examined && S_ISREG(st.st_mode);
        tagRecord = ahead ? std::move(ahead->info) : std::make_shared<Tags::TrackFileInfo>(p);
        const bool read = regular && (ahead ? ahead->ok : tagRecord->read());
        usable = regular && read && tagRecord->duration > 0 && tagRecord->sampleRate >= 1
            && tagRecord->bitsPerSample >= 1;
        if (!usable && regular && sync.fileProbe) {
            if (auto probed = sync.fileProbe(p)) {
                *tagRecord = std::move(*probed);
                tagRecord->path = p;
                usable = true;
            }
        }
        if (!usable)
            logMessage("Local Library Sync: Not syncing unreadable file " + scannedPath, Util::LogWarning);
    }
    if (!usable)
        return;
    const Tags::TrackFileInfo& tags = *tagRecord;
    // A proxy names the file that holds the audio; that file is imported by itself.
    if (tags.isProxyFile && tags.proxyTargetPath && isRegularFile(*tags.proxyTargetPath))
        return;

    Track track(&db());
    track.addedDate = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    bool reused = false;
    if (!existing.empty()) {
        if (d) {
            for (auto& e : existing)
                if (e.trackNumber == d->trackNumber) {
                    track = e;
                    reused = true;
                    break;
                }
        } else {
            track = existing.front();
            reused = true;
        }
    }
    if (!reused && d) {
        bool trashed = false;
        for (const auto& row : sheetTrash)
            if (numberOrZero(row.trackNumber()) == numberOrZero(d->trackNumber)) {
                markFound(trashRows, foundTrashed, row);
                trashed = true;
            }
        if (trashed)
            return;
    }
    // A plain file is the scanned path, whose relative path the scan has.
    auto rel = p == scannedPath ? std::optional<std::string>(scannedRel)
                                : Util::relativePathUnder(p, request.mountPoint, false);
    if (!rel) {
        // Never silent: a file left out is named with its folder where a person reads the log.
        logMessage("Local Library Sync: file left out, not under its volume " + request.mountPoint + " : " + scannedPath,
                   Util::LogError);
        return;
    }
    track.database = &db();
    track.type = TrackType::libraryTrack;
    track.objectSource = ObjectSource::library;
    if (!examined) {
        logMessage("Local Library Sync: File synchronization: unable to get file last modified date for " + p
                       + " error: " + std::error_code(examineError, std::generic_category()).message(),
                   Util::LogError);
        return;
    }
    track.locationBookmark = Util::bookmarkForPath(p, st, isLink, volumes);
    track.locationRelPath = std::move(*rel);
    track.locationDevOrStreamingId = request.deviceId;
    Util::FileTime modified = Util::fileModificationTimeFull(st);
    if (d && d->cueSheetPath) {
        track.cueSheetBookmark = Util::bookmarkForPath(*d->cueSheetPath, volumes);
        std::error_code sheetError;
        const Util::FileTime sheetTime = Util::fileModificationTimeFull(*d->cueSheetPath, sheetError);
        if (sheetError) {
            logMessage("Local Library Sync: File synchronization: unable to get file last modified date for "
                           + *d->cueSheetPath,
                       Util::LogError);
            return;
        }
        modified = std::max(modified, sheetTime);
    } else {
        track.cueSheetBookmark.reset();
    }
    modified = ModificationTime::kept(modified);
    track.modifiedDate = modified.seconds;
    track.modifiedNanoseconds = modified.nanoseconds;
    // The file as it was looked at before its tags were read: a change made meanwhile still
    // differs from what the row keeps. A sheet's tracks are told by their times.
    if (d && d->cueSheetPath) {
        track.fileSize.reset();
        track.fileChangeTime.reset();
    } else {
        track.fileSize = static_cast<std::int64_t>(st.st_size);
        track.fileChangeTime = ModificationTime::changeTimeOf(st);
    }
    applyValues(track, tags, d);
    // The scan has time to spare while the database thread writes: the keys are made here.
    track.prepareSaveKeys();
    // Artists and album are resolved when the batch is written, in its transaction.
    batchPictureBytes += tags.coverImage.size();
    std::shared_ptr<const TrackSourceInfo> entry;
    if (d)
        entry = std::make_shared<const TrackSourceInfo>(*d);
    // Made in its place by the record's own constructor: braces would make it beside the
    // batch and move it in (clang 14, which the fuzz build uses, has no parenthesised
    // aggregate initialisation for emplace_back).
    trackBatch.emplace_back(std::move(track), tagRecord, std::move(entry), scannedPath);
}

bool LocalLibraryMediaSync::Pass::adoptMovedTrack(const std::string& path, const std::string& relPath)
{
    using namespace TrackSql;
    if (libraryRows.empty())
        return false;
    if (!rowsByInode) {
        rowsByInode.emplace();
        std::unordered_map<std::int64_t, std::size_t> byId;
        for (std::size_t i = 0; i < libraryRows.size(); ++i)
            if (!cueSheetBookmarkOf(libraryRows[i]))
                byId.emplace(libraryRows[i].trackId, i);
        // Below the volume's root, the rows of the folder alone, by a range of the location's index.
        static const std::string rootSql =
            "SELECT track_id, location_bookmark FROM tracks WHERE location_dev_or_strmid = ?1 AND source = 0 AND "
            "service_id IS NULL AND cue_sheet_bookmark IS NULL";
        static const std::string belowSql = rootSql + " AND " + FolderPrefix::range("location_rel_path", 2, 3)
            + " AND " + FolderPrefix::condition("location_rel_path", 0, 2);
        // Each folder of the pass in turn: a file moved from one of them to another keeps its row.
        db().runSync(
            [&] {
                for (const auto& folder : folderRelPaths) {
                    const std::string below = FolderPrefix::below(folder);
                    auto s = prepare(db().connection(), below.empty() ? rootSql : belowSql);
                    if (!s)
                        return false;
                    s->bindText(1, request.deviceId);
                    if (!below.empty())
                        s->bindText(2, below).bindText(3, FolderPrefix::pastBelow(folder));
                    while (s->stepResult() == Code::Row) {
                        auto at = byId.find(s->columnInt64(0));
                        if (at == byId.end() || s->columnIsNull(1))
                            continue;
                        // Every row here is on the pass's volume: the inode alone names the file.
                        if (auto record = Util::decodeBookmark(s->columnBlob(1)); record && record->inode)
                            rowsByInode->emplace(record->inode, at->second);
                    }
                }
                return true;
            },
            0);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const auto at = rowsByInode->find(static_cast<std::uint64_t>(st.st_ino));
    if (at == rowsByInode->end())
        return false;
    const FolderTrackEntry row = libraryRows[at->second];
    // The old name must have gone (a second hard link is another file of the library) and
    // the file must be as it was stored: an inode freed and given to a new file is not the
    // same track.
    struct stat old {};
    // A rename changes the file's change time, so only its time and size are compared; the
    // row takes the new change time with its new name.
    if (isFound(libraryRows, foundTracks, row)
        || ::lstat(WatchedFolders::joinPath(request.mountPoint, row.relPath.str()).c_str(), &old) == 0
        || ModificationTime::differsFrom(Util::fileModificationTimeFull(st), row.modifiedDay)
        || (row.fileSize() && *row.fileSize() != static_cast<std::int64_t>(st.st_size)))
        return false;
    rowsByInode->erase(at);

    const std::string oldFolder = albumFolderOfPath(row.relPath.str());
    const std::string newFolder = albumFolderOfPath(relPath);
    const Util::BookmarkData bookmark = Util::bookmarkForPath(path, volumes);
    // Queued behind the batch being written, like every database step of the pass.
    const bool moved = db().runSync(
        [&] {
            auto& c = db().connection();
            auto track = prepare(c,
                                 "UPDATE tracks SET location_rel_path = ?1, parent_folder = ?2, "
                                 "location_bookmark = ?3, file_change_time = ifnull(?5, file_change_time) "
                                 "WHERE track_id = ?4");
            if (!track)
                return false;
            track->bindText(1, relPath).bindText(2, newFolder).bindInt64(4, row.trackId);
            if (row.fileChangeTime())
                track->bindInt64(5, ModificationTime::changeTimeOf(st));
            else
                track->bindNull(5);
            if (bookmark.empty())
                track->bindNull(3);
            else
                track->bindBlob(3, bookmark);
            if (track->stepResult() != Code::Done)
                return false;
            // The album made of the old folder's files follows its folder.
            if (oldFolder != newFolder) {
                if (auto album = prepare(c, "UPDATE albums SET parent_folder = ?1 WHERE parent_dev_or_strmid = ?2 AND "
                                            "parent_folder = ?3 AND album_id = (SELECT album_id FROM tracks WHERE "
                                            "track_id = ?4)")) {
                    album->bindText(1, newFolder).bindText(2, request.deviceId).bindText(3, oldFolder);
                    album->bindInt64(4, row.trackId);
                    album->stepResult();
                }
            }
            return true;
        },
        1);
    if (!moved) {
        logMessage("Local Library Sync: unable to move track " + std::to_string(row.trackId) + " from " + row.relPath.str()
                       + " to " + relPath + "; it is imported anew",
                   Util::LogError);
        return false;
    }
    logMessage("Local Library Sync: track moved from " + row.relPath.str() + " to " + relPath, Util::LogDebug);
    markFound(libraryRows, foundTracks, row);
    wroteSomething = true;
    return true;
}

}  // namespace Corvelane::Data
