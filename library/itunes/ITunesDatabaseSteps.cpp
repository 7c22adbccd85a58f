// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/itunes/ITunesDatabaseSteps.h"

#include "library/albums/Album.h"
#include "library/albums/AlbumDerivedFields.h"
#include "library/db/FullTextBatch.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSql.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <stdexcept>

namespace Corvelane::ITunes {

using namespace Data::TrackSql;

namespace {

std::optional<std::int32_t> optionalInt32(const SqliteStatement& s, int i)
{
    if (s.columnIsNull(i)) return std::nullopt;
    return static_cast<std::int32_t>(s.columnInt64(i));
}

// A watched folder as the purge tests it: a track is inside when its device is the folder's
// (exact text) and the folder's path is empty or a plain character prefix of the track's.
struct WatchedFolderRoot {
    std::string deviceUuid;
    std::string relativePath;

    bool holds(const ITunesLinkedTrack& entry) const
    {
        if (deviceUuid != entry.locationDevice) return false;
        return relativePath.empty() || entry.locationPath.native().starts_with(relativePath);
    }
};

std::vector<WatchedFolderRoot> readWatchedFolderRoots(SqliteConnection& c)
{
    std::vector<WatchedFolderRoot> roots;
    if (auto s = prepare(c, "SELECT device_uuid, relative_path FROM watched_folders")) {
        while (s->stepResult() == Code::Row) roots.push_back({s->columnText(0), s->columnText(1)});
    }
    return roots;
}

// A track inside a watched folder stays, for the folder synchronisation keeps it; it only
// loses its iTunes link. Any other is deleted.
void unlinkOrDelete(SqliteConnection& c, const std::vector<WatchedFolderRoot>& roots, const ITunesLinkedTrack& entry,
                    std::string_view unlinkSql, std::string_view deleteSql)
{
    const bool watched =
        std::any_of(roots.begin(), roots.end(), [&](const WatchedFolderRoot& r) { return r.holds(entry); });
    auto s = prepare(c, watched ? unlinkSql : deleteSql);
    if (!s) return;
    s->bindInt64(1, entry.trackId);
    s->stepResult();
}

constexpr std::string_view kUnlinkTrack = "UPDATE tracks SET itunes_persistent_id = NULL WHERE track_id = ?";
constexpr std::string_view kDeleteTrack = "DELETE FROM tracks WHERE track_id = ?";
constexpr std::string_view kUnlinkTrashed = "UPDATE trashed_tracks SET itunes_persistent_id = NULL WHERE track_id = ?";
constexpr std::string_view kDeleteTrashed = "DELETE FROM trashed_tracks WHERE track_id = ?";

void purgeMap(SqliteConnection& c, const ITunesLinkedTrackMap& map, const std::vector<WatchedFolderRoot>& roots,
              const std::vector<std::int64_t>& filter, std::string_view unlinkSql, std::string_view deleteSql)
{
    for (const auto& [persistentId, entry] : map) {
        if (!filter.empty() && std::find(filter.begin(), filter.end(), persistentId) == filter.end()) continue;
        unlinkOrDelete(c, roots, entry, unlinkSql, deleteSql);
    }
}

std::vector<ITunesLinkedTrack> linkedRows(SqliteConnection& c, std::string_view sql)
{
    std::vector<ITunesLinkedTrack> rows;
    if (auto s = prepare(c, sql)) {
        while (s->stepResult() == Code::Row) {
            ITunesLinkedTrack row;
            row.trackId = s->columnInt64(0);
            row.locationDevice = s->columnText(1);
            row.locationPath = s->columnText(2);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<RatingChange> selectRatings(Data::LibraryDatabase& database, std::string_view sql)
{
    return database.runSync([&] {
        std::vector<RatingChange> changes;
        auto s = prepare(database.connection(), sql);
        if (!s) return changes;
        while (s->stepResult() == Code::Row) {
            changes.push_back({s->columnInt64(0), s->columnIsNull(1) ? 0 : s->columnInt64(1),
                               static_cast<std::int32_t>(s->columnInt64(2))});
        }
        return changes;
    });
}

void updateRating(Data::LibraryDatabase& database, std::string_view sql, std::int32_t rating, std::int64_t id)
{
    database.runSync(
        [&] {
            auto s = prepare(database.connection(), sql);
            if (!s) return true;
            s->bindInt64(1, rating).bindInt64(2, id);
            s->stepResult();
            return true;
        },
        kITunesChangeTag);
}

}  // namespace

void loadITunesLinkedTracks(Data::LibraryDatabase& database, ITunesLinkedTrackMap& linked,
                            ITunesLinkedTrackMap& linkedTrash)
{
    database.runSync([&] {
        auto& c = database.connection();
        if (auto s = prepare(c, "SELECT track.track_id, track.itunes_persistent_id, track.rating, track.itunes_rating, "
                                "album.rating, album.itunes_rating, track.modified_date, "
                                "track.location_dev_or_strmid, track.location_rel_path FROM tracks track "
                                "LEFT OUTER JOIN albums album ON track.album_id = album.album_id "
                                "WHERE track.itunes_persistent_id IS NOT NULL")) {
            while (s->stepResult() == Code::Row) {
                ITunesLinkedTrack& entry = linked[s->columnInt64(1)];
                entry.trackId = s->columnInt64(0);
                entry.rating = optionalInt32(*s, 2);
                entry.iTunesRating = optionalInt32(*s, 3);
                entry.albumRating = optionalInt32(*s, 4);
                entry.albumITunesRating = optionalInt32(*s, 5);
                // Whole seconds as the item dates are: plain truncation of the Julian day
                // would put about one date in eight a second early, and the item would
                // read as changed on every pass.
                entry.modifiedDate = s->columnIsNull(6) ? static_cast<std::int64_t>(std::time(nullptr))
                                                        : julianToWholeSeconds(s->columnDouble(6));
                entry.locationDevice = s->columnText(7);
                entry.locationPath = s->columnText(8);
            }
        }
        if (auto s = prepare(c, "SELECT track_id, itunes_persistent_id, location_dev_uuid, location_rel_path "
                                "FROM trashed_tracks WHERE itunes_persistent_id IS NOT NULL")) {
            while (s->stepResult() == Code::Row) {
                ITunesLinkedTrack entry;
                entry.trackId = s->columnInt64(0);
                entry.modifiedDate = static_cast<std::int64_t>(std::time(nullptr));
                entry.locationDevice = s->columnText(2);
                entry.locationPath = s->columnText(3);
                linkedTrash[s->columnInt64(1)] = std::move(entry);
            }
        }
        return true;
    });
}

ITunesLocationMatch lookUpITunesLocation(Data::LibraryDatabase& database, const std::string& deviceUuid,
                                         const std::string& relativePath)
{
    // Both look-ups in one task: a new item would otherwise wait for the database thread
    // twice, which under load costs more than the two index searches themselves.
    return database.runSync([&] {
        ITunesLocationMatch result;
        auto& c = database.connection();
        // A file track has no service: saying so lets the lookup use the location index,
        // which leads with the service, instead of reading the whole table per new item.
        if (auto s = prepare(c, "SELECT track_id FROM tracks WHERE service_id IS NULL AND "
                                "location_dev_or_strmid = ? AND location_rel_path = ?")) {
            s->bindText(1, deviceUuid).bindText(2, relativePath);
            if (s->stepResult() == Code::Row) result.trackId = s->columnInt64(0);
        }
        if (auto s = prepare(c, "SELECT track_id FROM trashed_tracks WHERE location_dev_uuid = ? AND "
                                "location_rel_path = ?")) {
            s->bindText(1, deviceUuid).bindText(2, relativePath);
            result.trashed = s->stepResult() == Code::Row;
        }
        return result;
    });
}

bool acceptITunesLocationMatch(const ITunesLocationMatch& match, bool reloaded, Data::Track& track,
                               ITunesLinkedTrackMap& linked)
{
    if (match.trackId && reloaded) {
        if (track.iTunesPersistentID) {
            // Linked under an old id: that entry is this track, which the purge must spare.
            const auto same = std::find_if(linked.begin(), linked.end(), [&](const auto& item) {
                return item.second.locationDevice == track.locationDevOrStreamingId &&
                       item.second.locationPath == track.locationRelPath;
            });
            if (same != linked.end()) linked.erase(same);
        }
        if (track.track_id) return false;
    }
    return match.trashed;
}

bool findTrackByLocation(Data::LibraryDatabase& database, const std::string& deviceUuid,
                         const std::string& relativePath, Data::Track& track, ITunesLinkedTrackMap& linked)
{
    const ITunesLocationMatch match = lookUpITunesLocation(database, deviceUuid, relativePath);
    const bool reloaded = match.trackId && track.reload(*match.trackId);
    return acceptITunesLocationMatch(match, reloaded, track, linked);
}

void beginITunesAlbumLookup(Data::LibraryDatabase& database)
{
    // The title and artist-name look-ups compare with NOCASE, so the indexes must collate the
    // same way (the table's own name index is binary and cannot serve them).
    database.runSync([&] {
        execute(database.connection(),
                "CREATE INDEX IF NOT EXISTS itunes_albums_title_temp ON albums (title COLLATE NOCASE)");
        execute(database.connection(),
                "CREATE INDEX IF NOT EXISTS itunes_artists_name_temp ON artists (name COLLATE NOCASE)");
        return true;
    });
}

void endITunesAlbumLookup(Data::LibraryDatabase& database)
{
    database.runSync([&] {
        execute(database.connection(), "DROP INDEX IF EXISTS itunes_albums_title_temp");
        execute(database.connection(), "DROP INDEX IF EXISTS itunes_artists_name_temp");
        return true;
    });
}

namespace {

// A batch of a few tracks keeps the triggers: pausing them costs more than the rows it saves.
constexpr std::size_t kITunesMinTracksForDeferredFullText = 20;

void writeITunesTrackBatchRows(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                               const std::function<void(std::size_t)>& beforeSave, const ITunesMadeAlbums* made);

bool writeITunesTrackBatch(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                           const std::function<void(std::size_t)>& beforeSave, const ITunesMadeAlbums* made)
{
    auto& c = database.connection();
    execute(c, "BEGIN TRANSACTION");
    // The full-text rows of the batch are written once at its end: with the triggers live,
    // every track save rewrote them at each of its statements, which cost the import about
    // as much again as the rows themselves.
    std::optional<Data::FullTextBatch> fullText;
    if (batch.size() >= kITunesMinTracksForDeferredFullText) fullText.emplace(database);
    try {
        writeITunesTrackBatchRows(database, batch, beforeSave, made);
    } catch (...) {
        execute(c, "ROLLBACK TRANSACTION");
        throw;
    }
    if (fullText && !fullText->finish()) {
        // Committing now would leave the triggers paused; the batch goes whole.
        execute(c, "ROLLBACK TRANSACTION");
        throw std::runtime_error("iTunes import: the full-text rows of a batch could not be written");
    }
    execute(c, "COMMIT TRANSACTION");
    return true;
}

void writeITunesTrackBatchRows(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                               const std::function<void(std::size_t)>& beforeSave, const ITunesMadeAlbums* made)
{
    std::set<std::int64_t> albums;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto& track = batch[i];
        if (beforeSave) beforeSave(i);
        if (track.objectSource == Data::ObjectSource::library) track.saveSync();
        if (track.album_id) albums.insert(*track.album_id);
    }
    for (std::int64_t id : albums) {
        Data::Album album(&database);
        if (!album.load(id) || album.objectSource != Data::ObjectSource::library || !album.albumId) continue;
        const auto madeHere = made ? made->find(id) : ITunesMadeAlbums::const_iterator();
        if (!made || madeHere == made->end()) {
            album.recomputeFromTracks();
            continue;
        }
        // Recomputed as if made without its first track's values; the row, which holds
        // those, is written only when the result differs from them.
        const Data::AlbumDerivedFields written = Data::derivedFieldsOf(album);
        Data::setDerivedFields(album, madeHere->second);
        if (!Data::recomputeAlbumFromTracks(album, written) && Data::derivedFieldsOf(album) != written)
            album.saveTask();
    }
    Data::mergeDuplicateAlbums(database, albums);
}

}  // namespace

void saveITunesTrackBatch(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                          const std::function<void(std::size_t)>& beforeSave, const ITunesMadeAlbums* made)
{
    database.runSync([&] { return writeITunesTrackBatch(database, batch, beforeSave, made); }, kITunesChangeTag);
}

std::future<bool> queueITunesTrackBatch(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                                        std::function<void(std::size_t)> beforeSave, const ITunesMadeAlbums* made)
{
    return database.runLater(
        [&database, &batch, beforeSave = std::move(beforeSave), made] {
            return writeITunesTrackBatch(database, batch, beforeSave, made);
        },
        kITunesChangeTag);
}

void purgeRemovedITunesTracks(Data::LibraryDatabase& database, const ITunesLinkedTrackMap& linked,
                              const ITunesLinkedTrackMap& linkedTrash, const std::vector<std::int64_t>& filter)
{
    database.runSync([&] {
        auto& c = database.connection();
        const auto roots = readWatchedFolderRoots(c);
        execute(c, "BEGIN TRANSACTION");
        purgeMap(c, linked, roots, filter, kUnlinkTrack, kDeleteTrack);
        purgeMap(c, linkedTrash, roots, filter, kUnlinkTrashed, kDeleteTrashed);
        execute(c, "COMMIT TRANSACTION");
        return true;
    });
}

std::size_t unlinkAllITunesTracks(Data::LibraryDatabase& database, const std::function<void(std::size_t)>& beforeFirst,
                                  const std::function<void(std::size_t)>& progress)
{
    struct Rows {
        std::vector<WatchedFolderRoot> roots;
        std::vector<ITunesLinkedTrack> tracks, trashed;
    };
    // Read in one task and written in another, so that the line can be opened between the
    // two from the caller's thread: the database thread never waits for the main thread.
    Rows rows = database.runSync([&] {
        auto& c = database.connection();
        Rows read;
        read.roots = readWatchedFolderRoots(c);
        read.tracks = linkedRows(c, "SELECT track_id, location_dev_or_strmid, location_rel_path FROM tracks "
                                    "WHERE itunes_persistent_id IS NOT NULL");
        read.trashed = linkedRows(c, "SELECT track_id, location_dev_uuid, location_rel_path FROM trashed_tracks "
                                     "WHERE itunes_persistent_id IS NOT NULL");
        return read;
    });
    // Every row counts, also two rows sharing one persistent id.
    const std::size_t total = rows.tracks.size() + rows.trashed.size();
    if (beforeFirst) beforeFirst(total);
    database.runSync([&] {
        auto& c = database.connection();
        std::size_t count = 0;
        const auto counted = [&] {
            ++count;
            if (progress && count % 100 == 99) progress(count);
        };
        execute(c, "BEGIN TRANSACTION");
        for (const auto& row : rows.tracks) {
            unlinkOrDelete(c, rows.roots, row, kUnlinkTrack, kDeleteTrack);
            counted();
        }
        for (const auto& row : rows.trashed) {
            unlinkOrDelete(c, rows.roots, row, kUnlinkTrashed, kDeleteTrashed);
            counted();
        }
        execute(c, "COMMIT TRANSACTION");
        return true;
    });
    return total;
}

bool moveITunesDeviceUuid(Data::LibraryDatabase& database, const std::string& oldUuid, const std::string& newUuid)
{
    return database.runSync([&] {
        auto& c = database.connection();
        database.stopChangeTracking();
        bool moved = false;
        if (auto s = prepare(c, "UPDATE tracks SET location_dev_or_strmid = ? WHERE itunes_persistent_id IS NOT NULL "
                                "AND location_dev_or_strmid = ?")) {
            s->bindText(1, newUuid).bindText(2, oldUuid);
            if (s->stepResult() == Code::Done) {
                auto albums = prepare(c, "UPDATE albums SET parent_dev_or_strmid = ? WHERE parent_dev_or_strmid = ?");
                if (albums) {
                    albums->bindText(1, newUuid).bindText(2, oldUuid);
                    moved = albums->stepResult() == Code::Done;
                }
            }
        }
        database.installChangeTracking();
        return moved;
    });
}

std::vector<RatingChange> selectChangedTrackRatings(Data::LibraryDatabase& database)
{
    return selectRatings(database, "SELECT track_id, itunes_persistent_id, rating FROM tracks "
                                   "WHERE rating IS NOT itunes_rating AND rating IS NOT NULL");
}

std::vector<RatingChange> selectChangedAlbumRatings(Data::LibraryDatabase& database)
{
    return selectRatings(database,
                         "SELECT album.album_id, track.itunes_persistent_id, album.rating FROM tracks track "
                         "JOIN albums album ON track.album_id = album.album_id "
                         "WHERE album.rating IS NOT album.itunes_rating AND album.rating IS NOT NULL");
}

void storeTrackITunesRating(Data::LibraryDatabase& database, const RatingChange& change)
{
    updateRating(database, "UPDATE tracks SET itunes_rating = ? WHERE track_id = ?", change.rating, change.id);
}

void storeAlbumITunesRating(Data::LibraryDatabase& database, std::int64_t albumId, std::int32_t rating)
{
    updateRating(database, "UPDATE albums SET itunes_rating = ? WHERE album_id = ?", rating, albumId);
}

}  // namespace Corvelane::ITunes
