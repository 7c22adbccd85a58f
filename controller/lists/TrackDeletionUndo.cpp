// SPDX-License-Identifier: GPL-3.0-or-later
// What a library deletion records, and its undo and redo.

#include "controller/app/UndoStack.h"
#include "controller/lists/LibraryTrackDeletion.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/db/WriteScope.h"
#include "library/playlists/Playlist.h"
#include "library/trash/TrashedTrack.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace Corvelane::Controller {

namespace {

using DeletionIdMap = std::map<std::int64_t, std::int64_t>;

// The tracks of a playlist's entries in their order. Throws when they cannot be read: an
// unread playlist is never an empty one. Database thread.
std::vector<std::int64_t> deletionEntryTracks(Data::LibraryDatabase& database, std::int64_t playlistId)
{
    // The order matters because restoreDeletionEntries inserts into this list by index and then
    // writes it back as the playlist's whole list.
    auto statement = Platform::tryCachedStatement(
        database.connection(), "SELECT track_id FROM playlists_tracks WHERE playlist_id = ? ORDER BY position");
    if (!statement) throw std::runtime_error("Unable to read playlist entries");
    statement->bindInt64(1, playlistId);
    std::vector<std::int64_t> tracks;
    int code;
    while ((code = statement->stepResult()) == Platform::SqliteCode::Row) tracks.push_back(statement->columnInt64(0));
    if (code != Platform::SqliteCode::Done) throw std::runtime_error("Unable to read playlist entries");
    return tracks;
}

// The same for the stored positions, ascending.
std::vector<std::int64_t> deletionEntryPositions(Data::LibraryDatabase& database, std::int64_t playlistId)
{
    // Stored positions may have gaps, so they are not indexes themselves. The snapshot searches
    // this list by bisection to turn a position into an index, which needs the ascending order.
    auto statement = Platform::tryCachedStatement(
        database.connection(), "SELECT position FROM playlists_tracks WHERE playlist_id = ? ORDER BY position");
    if (!statement) throw std::runtime_error("Unable to read playlist entries");
    statement->bindInt64(1, playlistId);
    std::vector<std::int64_t> positions;
    int code;
    while ((code = statement->stepResult()) == Platform::SqliteCode::Row) positions.push_back(statement->columnInt64(0));
    if (code != Platform::SqliteCode::Done) throw std::runtime_error("Unable to read playlist entries");
    return positions;
}

// Adds an artist once. The first copy met is kept and later equal ones are dropped; an artist
// without an id is left out, since the restore finds its replacement by the recorded id.
void addDeletionArtist(std::vector<Data::Artist>& artists, const Data::Artist& artist)
{
    if (!artist.artist_id) return;
    for (const Data::Artist& known : artists)
        if (known.isSameArtist(artist)) return;
    artists.push_back(artist);
}

// Records a picture with its bytes, once per id. One that cannot be loaded is left out without an
// error, and the artist or album that used it is then re-created without a picture.
void addDeletionImage(Data::LibraryDatabase& database, std::vector<Data::ImageRecord>& images,
                      std::optional<std::int64_t> imageId)
{
    if (!imageId) return;
    for (const Data::ImageRecord& known : images)
        if (known.image_id == imageId) return;
    Data::ImageRecord image(database);
    if (image.load(*imageId)) images.push_back(std::move(image));
}

// Translates a recorded id into the present one. An id with no entry comes back unchanged, so a
// caller that must not keep an old id has to check the map itself. With the map {5: 12}, 5 gives
// 12, 7 gives 7 and an empty id stays empty.
std::optional<std::int64_t> mappedDeletionId(const DeletionIdMap& map, std::optional<std::int64_t> id)
{
    if (!id) return id;
    const auto found = map.find(*id);
    return found == map.end() ? id : std::optional<std::int64_t>(found->second);
}

// The ids of the rows that stand for the recorded artists now: the recorded row when it still
// holds the recorded name, else a new row. Database thread.
bool restoreDeletionArtists(const TrackDeletionSnapshot& snapshot, const DeletionIdMap& images, DeletionIdMap& artists)
{
    Data::LibraryDatabase& database = *snapshot.database;
    for (const Data::Artist& recorded : snapshot.artists) {
        if (!recorded.artist_id) continue;
        Data::Artist current(&database);
        // The id alone proves nothing, as the row may have been removed or changed since the
        // snapshot; the name has to agree too.
        if (current.load(*recorded.artist_id) && current.name == recorded.name) {
            artists[*recorded.artist_id] = *recorded.artist_id;
            continue;
        }
        // An artist of another type is not re-created and gets no map entry. Albums then drop the
        // id, while tracks keep it as recorded.
        if (recorded.type != Data::ArtistType::library) continue;
        Data::Artist copy = recorded;
        copy.artist_id.reset();
        copy.database = &database;
        // The images must be restored before this runs. An image missing from the map passes
        // through mappedDeletionId unchanged, so the next line clears it rather than link to a row
        // that may be gone. With {4: 9}, image 4 becomes 9 and image 6 becomes none.
        copy.image_id = mappedDeletionId(images, copy.image_id);
        if (copy.image_id && !images.count(*recorded.image_id)) copy.image_id.reset();
        // One failed save gives up the whole restore: the caller returns before its commit.
        if (!copy.saveTask() || !copy.artist_id) return false;
        artists[*recorded.artist_id] = *copy.artist_id;
    }
    return true;
}

// The same for the recorded pictures, compared by their bytes. The bytes come from the
// snapshot itself, so a picture the clean-up removed comes back whole. Database thread.
bool restoreDeletionImages(const TrackDeletionSnapshot& snapshot, DeletionIdMap& images)
{
    Data::LibraryDatabase& database = *snapshot.database;
    for (const Data::ImageRecord& recorded : snapshot.images) {
        if (!recorded.image_id) continue;
        Data::ImageRecord current(database);
        if (current.load(*recorded.image_id) && current.data == recorded.data &&
            current.isDataUrl == recorded.isDataUrl) {
            images[*recorded.image_id] = *recorded.image_id;
            continue;
        }
        Data::ImageRecord copy = recorded;
        // Without its id the copy is saved as a new row instead of over whatever now holds the old
        // id.
        copy.image_id.reset();
        if (!copy.save() || !copy.image_id) return false;
        images[*recorded.image_id] = *copy.image_id;
    }
    return true;
}

// The same for the recorded albums: the row itself when its title, streaming id and folder
// are unchanged, else a library album of the same title and artists, else a new row.
// Database thread.
bool restoreDeletionAlbums(const TrackDeletionSnapshot& snapshot, const DeletionIdMap& artists, const DeletionIdMap& images,
                           DeletionIdMap& albums)
{
    Data::LibraryDatabase& database = *snapshot.database;
    for (const Data::Album& recorded : snapshot.albums) {
        if (!recorded.albumId) continue;
        Data::Album current(&database);
        if (current.load(*recorded.albumId) && current.title == recorded.title &&
            current.parentDeviceOrStreamingId == recorded.parentDeviceOrStreamingId &&
            current.parentFolder == recorded.parentFolder) {
            albums[*recorded.albumId] = *recorded.albumId;
            continue;
        }
        Data::Album copy = recorded;
        copy.database = &database;
        // Ids without a map entry are dropped here, unlike in mappedDeletionId. Two recorded
        // artists may now stand for the same row, which the set reduces to one. The match below
        // compares by these present ids, so they must be in place first.
        std::set<std::int64_t> artistIds;
        for (std::int64_t id : recorded.artistIds.value_or(std::set<std::int64_t>{}))
            if (const auto found = artists.find(id); found != artists.end()) artistIds.insert(found->second);
        copy.artistIds = artistIds;
        // The cached artists still carry the recorded ids and would contradict the translated set.
        copy.artistsCache.reset();
        // An album found this way takes the tracks as it is: the recorded composer and cover are
        // not written to it.
        if (auto equivalent = copy.findMatchingAlbum(); equivalent && equivalent->albumId) {
            albums[*recorded.albumId] = *equivalent->albumId;
            continue;
        }
        copy.albumId.reset();
        // Composer and cover are kept when the maps know them and otherwise left empty, so the new
        // row does not point at a recorded id that was not restored.
        copy.composerId = recorded.composerId && artists.count(*recorded.composerId)
                              ? std::optional<std::int64_t>(artists.at(*recorded.composerId))
                              : std::nullopt;
        copy.composerCache.reset();
        copy.frontCoverImageId = recorded.frontCoverImageId && images.count(*recorded.frontCoverImageId)
                                     ? std::optional<std::int64_t>(images.at(*recorded.frontCoverImageId))
                                     : std::nullopt;
        // An album of another type is not re-created; without a map entry, its tracks keep the
        // recorded album id.
        if (copy.type != Data::AlbumType::library) continue;
        if (!copy.saveTask() || !copy.albumId) return false;
        albums[*recorded.albumId] = *copy.albumId;
    }
    return true;
}

// Puts a re-created track's entries back, playlist by playlist in ascending place, so that each
// lands at the place it had. Only plain library playlists take entries. Database thread.
bool restoreDeletionEntries(const TrackDeletionSnapshot& snapshot, const DeletionIdMap& tracks)
{
    Data::LibraryDatabase& database = *snapshot.database;
    std::vector<PlaylistMembership> entries;
    // Only tracks that were re-created have a map entry. One whose insert was refused adds no
    // entries here, so its playlists are not given it a second time.
    for (const PlaylistMembership& entry : snapshot.playlistMemberships)
        if (tracks.count(entry.trackId)) entries.push_back(entry);
    // Ascending order makes the recorded places right again as the list grows. From A B C D with B
    // (1) and C (2) deleted, A D becomes A B D and then A B C D. Inserting C first would give A D
    // C and then A B D C. The sort is stable, so entries with equal places keep their recorded
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const PlaylistMembership& a, const PlaylistMembership& b) {
        return std::pair(a.playlistId, a.position) < std::pair(b.playlistId, b.position);
    });
    // Each round handles one run, from first up to but not including last, of entries with the
    // same playlist; the sort has made these runs contiguous.
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first;
        while (last < entries.size() && entries[last].playlistId == entries[first].playlistId) ++last;
        Data::Playlist playlist(&database);
        if (playlist.reload(entries[first].playlistId) && playlist.type == Data::PlaylistType::normal &&
            !playlist.predicateText && !playlist.service) {
            // One rewrite of the playlist's list, the entries put in at their places in
            // ascending order, rather than one shift of every later entry per track.
            std::vector<std::int64_t> list = deletionEntryTracks(database, *playlist.playlistId);
            for (std::size_t i = first; i < last; ++i) {
                // The playlist may have been shortened since, so the place is clamped to the list:
                // place 5 in a list of two entries appends at 2, and a negative place becomes 0.
                const auto place = std::min(static_cast<std::size_t>(std::max<std::int32_t>(0, entries[i].position)),
                                            list.size());
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), tracks.at(entries[i].trackId));
            }
            if (!playlist.replaceTracks(list)) return false;
        }
        // Moves on for skipped playlists too; a playlist that is gone or no longer plain loses its
        // entries without failing the restore.
        first = last;
    }
    return true;
}

// Puts the snapshot back in one write scope, in order of dependence: images, artists that link to
// them, albums that link to both, then tracks, then playlist entries. Each step fills a map that
// later steps translate ids with. A false return or an exception leaves before the commit, and
// recreated is then untouched. Database thread.
bool restoreDeletedTracksTask(const TrackDeletionSnapshot& snapshot, std::vector<Data::Track>& recreated)
{
    Data::LibraryDatabase& database = *snapshot.database;
    Data::WriteScope scope(database, "library_tracks_restore");
    if (!scope.opened()) return false;
    // Each map leads from a recorded id to the id of the row that stands for it now; the two are
    // equal when the old row still serves.
    DeletionIdMap images, artists, albums, tracks;
    std::set<std::int64_t> touchedAlbums;
    std::vector<Data::Track> made;
    if (!restoreDeletionImages(snapshot, images) || !restoreDeletionArtists(snapshot, images, artists) ||
        !restoreDeletionAlbums(snapshot, artists, images, albums))
        return false;
    for (const Data::Track& recorded : snapshot.tracks) {
        if (!recorded.track_id || recorded.objectSource != Data::ObjectSource::library) continue;
        Data::Track copy = recorded;
        copy.database = &database;
        copy.type = Data::TrackType::libraryTrack;
        if (copy.artists_ids) {
            std::set<std::int64_t> ids;
            // An id that is set always yields a set result, so value() has something to return.
            for (std::int64_t id : *copy.artists_ids) ids.insert(mappedDeletionId(artists, id).value());
            copy.artists_ids = ids;
        }
        copy.composer_id = mappedDeletionId(artists, copy.composer_id);
        copy.soloist_id = mappedDeletionId(artists, copy.soloist_id);
        copy.conductor_id = mappedDeletionId(artists, copy.conductor_id);
        copy.ensemble_id = mappedDeletionId(artists, copy.ensemble_id);
        copy.album_id = mappedDeletionId(albums, copy.album_id);
        // The caches describe the rows as recorded, while the links above may now name other rows.
        copy.albumCache.reset();
        copy.composerCache.reset();
        copy.artistsCache.reset();
        // The track is inserted as a new row and may get another id, which is why playlist entries
        // and the redo must go by the new one.
        copy.track_id.reset();
        // A refused insert is a track the library holds again (the folder synchronisation
        // found its file): it stays as it is, and so does its trash row.
        if (!copy.saveSync() || !copy.track_id) continue;
        // The trash row is found by location, disc and track number, not by id. It goes in the
        // same scope as the insert, so a failure here takes the re-created track back as well.
        if (!Data::TrashedTrack::deleteAtLocation(database, copy.locationDevOrStreamingId,
                                                  copy.locationRelPath.string(), copy.discNumber, copy.trackNumber))
            return false;
        tracks[*recorded.track_id] = *copy.track_id;
        if (copy.album_id) touchedAlbums.insert(*copy.album_id);
        made.push_back(std::move(copy));
    }
    if (!restoreDeletionEntries(snapshot, tracks)) return false;
    // Artists, albums and images were put back before it was known whether their tracks could be,
    // so a refused insert may leave some unused. The clean-up has to follow the inserts, or it
    // would meet the restored rows before their tracks exist.
    if (database.deleteOrphans(false) != 0) return false;
    // Runs once per album after the last insert, so that the album is computed from its full set
    // of tracks. Albums matched to an existing row are included.
    for (std::int64_t albumId : touchedAlbums) {
        Data::Album album(&database);
        if (album.load(albumId) && album.type == Data::AlbumType::library) album.recomputeFromTracks();
    }
    if (!scope.commit()) return false;
    // Handed over after the commit, so the caller never sees tracks that were rolled back.
    recreated = std::move(made);
    return true;
}

}  // namespace

// Gathers what a later restore needs: the tracks, their artists and albums, the images of both,
// and the playlist places. It reads the rows as they stand, so it must run before the deletion.
// Tracks that are neither library tracks nor library references are left out, as are those whose
// row cannot be reloaded. The reading runs as one database task.
TrackDeletionSnapshot::TrackDeletionSnapshot(Data::LibraryDatabase& library, const std::vector<Data::Track>& given)
    : database(&library)
{
    library.runSync([&] {
        std::set<std::int64_t> ids;
        for (const Data::Track& track : given) {
            if (!track.track_id) continue;
            if (ids.count(*track.track_id)) continue;
            bool listed = false;
            // The id check above misses an item listed under two different ids; this comparison
            // catches it, so that the undo does not insert it twice.
            for (const Data::Track& known : tracks) listed = listed || known.isSameItem(track);
            if (listed) continue;
            Data::Track copy = track;
            copy.database = &library;
            // Every field, links included, as the row holds them now: the undo re-creates
            // what was removed, not what a list happened to show.
            if (copy.type == Data::TrackType::libraryTrack || copy.type == Data::TrackType::libraryReference) {
                if (!copy.reload(*copy.track_id)) continue;
            } else {
                continue;
            }
            ids.insert(*copy.track_id);
            if (auto artists = copy.artists())
                for (const Data::Artist& artist : *artists) addDeletionArtist(this->artists, artist);
            if (auto composer = copy.composer()) addDeletionArtist(this->artists, *composer);
            // These roles are links by id, so their artists are loaded here. Without a recorded
            // artist, a role whose row the clean-up removed could not be mapped to a new one.
            for (auto role : {copy.soloist_id, copy.conductor_id, copy.ensemble_id}) {
                Data::Artist artist(&library);
                if (role && artist.load(*role)) addDeletionArtist(this->artists, artist);
            }
            if (auto album = copy.album()) {
                bool known = false;
                for (const Data::Album& listed : albums) known = known || listed.isSameAlbum(*album);
                if (!known) {
                    // The album's own artists may differ from those of its tracks. They are needed
                    // as well, because restoreDeletionAlbums drops artists it has no mapping for.
                    for (const Data::Artist& artist : album->artists()) addDeletionArtist(this->artists, artist);
                    addDeletionImage(library, images, album->frontCoverImageId);
                    albums.push_back(*album);
                }
            }
            tracks.push_back(std::move(copy));
        }
        // Waits until the artists of the tracks, roles and albums are collected, so that one pass
        // covers them.
        for (const Data::Artist& artist : artists) addDeletionImage(library, images, artist.image_id);
        // Entries as places in each playlist's order, counted from 0.
        std::map<std::int64_t, std::vector<std::int64_t>> positionsOf;
        // Positions are read once per playlist and reused for its other entries.
        for (const Data::PlaylistTrackMembership& row : Data::Playlist::trackMemberships(ids, library)) {
            auto known = positionsOf.find(row.playlistId);
            if (known == positionsOf.end())
                known = positionsOf.emplace(row.playlistId, deletionEntryPositions(library, row.playlistId)).first;
            const auto& positions = known->second;
            // The place is the number of stored positions below this one. With positions 10, 20
            // and 40, the entry at 40 gets place 2, which still fits a list whose stored positions
            // have been renumbered.
            const auto place = std::lower_bound(positions.begin(), positions.end(), row.position) - positions.begin();
            playlistMemberships.push_back({row.playlistId, row.trackId, static_cast<std::int32_t>(place)});
        }
    });
}

// Narrows a snapshot taken before a deletion to the tracks that were really removed, so that
// undoing it does not try to insert tracks that never left. Artists, albums and images stay
// recorded; the restore checks them against the library and reuses the rows that are unchanged.
void TrackDeletionSnapshot::keepOnly(const std::set<std::int64_t>& trackIds)
{
    std::erase_if(tracks, [&](const Data::Track& track) { return !track.track_id || !trackIds.count(*track.track_id); });
    std::erase_if(playlistMemberships,
                  [&](const PlaylistMembership& entry) { return !trackIds.count(entry.trackId); });
}

// Turns exceptions from the database task into a logged false. A plain false from the task is
// passed on without a log line, and in both cases recreated keeps what it held.
bool restoreDeletedTracks(const TrackDeletionSnapshot& snapshot, std::vector<Data::Track>& recreated)
{
    if (!snapshot.database) return false;
    try {
        return snapshot.database->runSync([&] { return restoreDeletedTracksTask(snapshot, recreated); });
    } catch (const std::exception& error) {
        logMessage(std::string("Restoring deleted tracks failed: ") + error.what(), Util::LogError);
        return false;
    }
}

// One function serves both directions and records its own opposite, so undo and redo can
// alternate. The stack's state picks the direction: while undoing the tracks are put back,
// otherwise they are deleted again. Without a stack it deletes.
void undoRedoTrackDeletion(const TrackDeletionSnapshot& snapshot, UndoStack* undoStack)
{
    if (!snapshot.database) return;
    Data::LibraryDatabase& database = *snapshot.database;
    const bool undoing = undoStack && undoStack->isUndoing();
    // Nothing of a failed step escapes: the stack stays usable, the library keeps what the
    // step's transaction left (it rolls back whole), and the failure is logged once.
    try {
        if (undoing) {
            std::vector<Data::Track> recreated;
            // Thrown so that a plain failure shares the logging and reporting of the handler
            // below.
            if (!database.runSync([&] { return restoreDeletedTracksTask(snapshot, recreated); }))
                throw std::runtime_error("the tracks could not be put back");
            // The task succeeded but inserted nothing, for instance because the library already
            // holds the tracks again. That is no failure, and there is nothing for a redo to
            // delete.
            if (recreated.empty()) return;
            // Taken from the re-created tracks, not from the old snapshot, because their ids are
            // new: if track 15 came back as 42, the redo has to delete 42.
            TrackDeletionSnapshot inverse(database, recreated);
            if (undoStack)
                undoStack->pushRedo([inverse = std::move(inverse), undoStack] { undoRedoTrackDeletion(inverse, undoStack); });
            return;
        }
        // Recorded before the deletion, since the constructor reloads each track from its row and
        // skips those it no longer finds.
        TrackDeletionSnapshot inverse(database, snapshot.tracks);
        const auto removed = database.runSync([&] { return deleteLibraryTracksTransaction(database, snapshot.tracks); });
        if (!removed) {
            // The transaction rolled back and logged why.
            if (undoStack) undoStack->reportFailure();
            return;
        }
        database.deleteOrphans(false);
        // The deletion may have removed fewer tracks than it was given; the returned ids decide
        // what the next undo puts back. If none remain, no action is pushed.
        inverse.keepOnly(*removed);
        if (undoStack && !inverse.tracks.empty())
            undoStack->pushRedo([inverse = std::move(inverse), undoStack] { undoRedoTrackDeletion(inverse, undoStack); });
    } catch (const std::exception& error) {
        logMessage(std::string(undoing ? "Undo of a track deletion failed, the tracks stay in the trash: "
                                       : "Redo of a track deletion failed, the library is unchanged: ") +
                       error.what(),
                   Util::LogError);
        if (undoStack) undoStack->reportFailure();
    }
}

}  // namespace Corvelane::Controller
