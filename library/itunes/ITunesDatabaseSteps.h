// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the iTunes synchronisation reads from and writes to the library database. Each step
// is one task on the database thread (the caller blocks) and answers what it found; a
// statement that fails changes nothing and yields no row, and the pass goes on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class Track;
struct AlbumDerivedFields;
}  // namespace Corvelane::Data

namespace Corvelane::ITunes {

// The change tag the track batches and rating records are held under until published.
inline constexpr int kITunesChangeTag = 5;

// A library or trashed track that carries an iTunes persistent id. A trashed track fills
// only the id and the location.
struct ITunesLinkedTrack {
    std::int64_t trackId = 0;
    std::optional<std::int32_t> rating;
    std::optional<std::int32_t> iTunesRating;
    std::optional<std::int32_t> albumRating;
    std::optional<std::int32_t> albumITunesRating;
    std::int64_t modifiedDate = 0;  // seconds since 1970
    std::string locationDevice;
    std::filesystem::path locationPath;
};

// Persistent id (as stored, signed) -> linked track, in ascending id order.
using ITunesLinkedTrackMap = std::map<std::int64_t, ITunesLinkedTrack>;

// Album id -> the derived fields of an album made by a batch, as they were before it was
// written with its first track's values.
using ITunesMadeAlbums = std::map<std::int64_t, Data::AlbumDerivedFields>;

// A rating to send: a track or album id, the track's persistent id (0 for NULL), the rating.
struct RatingChange {
    std::int64_t id = 0;
    std::int64_t persistentId = 0;
    std::int32_t rating = 0;
    bool operator==(const RatingChange&) const = default;
};

// Fills `linked` from `tracks` and `linkedTrash` from `trashed_tracks`; of two rows with one
// persistent id the later read wins. Any thread.
void loadITunesLinkedTracks(Data::LibraryDatabase& database, ITunesLinkedTrackMap& linked,
                            ITunesLinkedTrackMap& linkedTrash);

// For an item neither map knows: loads into `track` the library track stored at the
// location, dropping from `linked` the entry of that track under an old persistent id.
// Without one, answers whether the location is in the trash (such an item is not
// imported). Any thread.
bool findTrackByLocation(Data::LibraryDatabase& database, const std::string& deviceUuid,
                         const std::string& relativePath, Data::Track& track, ITunesLinkedTrackMap& linked);

// findTrackByLocation in its two halves, so that a pass can look up a whole batch's
// locations in one database task: the rows found at the location (any thread, inline on
// the database thread), then, once `track` (new) has been reloaded from the found track id
// with the result `reloaded`, the answer and the dropped entry.
struct ITunesLocationMatch {
    std::optional<std::int64_t> trackId;
    bool trashed = false;
};
ITunesLocationMatch lookUpITunesLocation(Data::LibraryDatabase& database, const std::string& deviceUuid,
                                         const std::string& relativePath);
bool acceptITunesLocationMatch(const ITunesLocationMatch& match, bool reloaded, Data::Track& track,
                               ITunesLinkedTrackMap& linked);

// The album-title and artist-name look-ups of a pass find their rows through indexes of
// their own while the pass runs, instead of reading every album or artist for each new one;
// the indexes are dropped at the pass's end (and left-over ones from an interrupted run are
// reused). Any thread.
void beginITunesAlbumLookup(Data::LibraryDatabase& database);
void endITunesAlbumLookup(Data::LibraryDatabase& database);

// Writes the library tracks of the batch, recomputes their albums in ascending id order and
// joins albums split over one folder: one transaction, held under kITunesChangeTag.
// `beforeSave`, when given, is called with each track's index before it is written, inside
// the transaction. An album of `made` (filled by then) is recomputed from the fields it was
// made with, and written again only when the recomputation arrives at other values than
// those it was written with. Any thread.
void saveITunesTrackBatch(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                          const std::function<void(std::size_t)>& beforeSave = {},
                          const ITunesMadeAlbums* made = nullptr);
// The same write queued without waiting (the database thread runs the tasks of one thread in
// the order queued): `batch`, and what `beforeSave` uses, must live until the future is
// ready, which gives what the write threw. Any thread but the database thread (where it
// runs at once).
std::future<bool> queueITunesTrackBatch(Data::LibraryDatabase& database, std::vector<Data::Track>& batch,
                                        std::function<void(std::size_t)> beforeSave,
                                        const ITunesMadeAlbums* made = nullptr);

// Deletes the tracks and trashed tracks left in the maps, or only unlinks those inside a
// watched folder; with a non-empty `filter`, only the entries whose ids it holds. One
// transaction. Any thread.
void purgeRemovedITunesTracks(Data::LibraryDatabase& database, const ITunesLinkedTrackMap& linked,
                              const ITunesLinkedTrackMap& linkedTrash, const std::vector<std::int64_t>& filter);

// Unlinks or deletes, by the purge's watched-folder rule, every track and trashed track that
// carries an iTunes persistent id; answers how many rows it decided on. One transaction.
// `beforeFirst` gets that count on the caller's thread before the first statement runs;
// `progress` gets the count of statements run at 99, 199, ... on the database thread.
// Any thread but the database thread.
std::size_t unlinkAllITunesTracks(Data::LibraryDatabase& database,
                                  const std::function<void(std::size_t)>& beforeFirst = {},
                                  const std::function<void(std::size_t)>& progress = {});

// Moves the iTunes tracks and every album of device `oldUuid` to `newUuid`, unheard by the
// change listeners; false when an update failed. Any thread.
bool moveITunesDeviceUuid(Data::LibraryDatabase& database, const std::string& oldUuid, const std::string& newUuid);

// Ratings set in the library that iTunes does not have yet: per track, and per track of
// every album whose rating changed. Any thread.
std::vector<RatingChange> selectChangedTrackRatings(Data::LibraryDatabase& database);
std::vector<RatingChange> selectChangedAlbumRatings(Data::LibraryDatabase& database);

// Records a rating as now being in iTunes (held under kITunesChangeTag). Any thread.
void storeTrackITunesRating(Data::LibraryDatabase& database, const RatingChange& change);
void storeAlbumITunesRating(Data::LibraryDatabase& database, std::int64_t albumId, std::int32_t rating);

}  // namespace Corvelane::ITunes
