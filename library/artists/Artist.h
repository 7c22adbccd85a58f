// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one in-memory form of an artist: a library row, the artist of a file outside the
// library, or an artist of a streaming service. A plain value.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/StreamingService.h"
#include "library/tracks/TrackTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class Album;

enum class ArtistType : int32_t { library = 0, file = 2, streaming = 3 };

// Which artists the local artists list shows; several kinds are joined by OR.
enum class LocalArtistsKind : int32_t { albumArtists = 0, performers = 1, ensembles = 2, composers = 3 };
// The role that name suggestions put first.
enum class ArtistRole : int32_t { performer = 0, composer = 1, ensemble = 2 };

class Artist {
public:
    // Defaults bound to `database` (may be null), type library. Any thread.
    explicit Artist(LibraryDatabase* database = nullptr);
    // The library artist of that id; throws "Unable to load artist" when there is no row.
    // Any thread (blocks on the database thread).
    Artist(LibraryDatabase* database, int64_t artistId);
    // A file artist: not from the library, sort key the lower-cased sort name. Any thread.
    Artist(const std::string& name, const std::string& sortName);
    // From the JSON object toJson writes; throws "Unable to construct from JSON object".
    Artist(LibraryDatabase* database, const JsonValue& json);

    Artist(const Artist&);
    Artist(Artist&&) noexcept;
    Artist& operator=(const Artist&);
    Artist& operator=(Artist&&) noexcept;
    ~Artist();

    // Sets the sort name and its key (collation key for library records). Any thread.
    void setSortName(const std::string& text);
    // Writes one complete JSON object. Any thread.
    void toJson(JsonWriter& writer, bool namedValues) const;

    // Fills the record from its row. Database thread.
    bool load(int64_t artistId);
    // The same load run on the database thread; false without a row. Any thread.
    bool loadSync(int64_t artistId);
    // Writes a library record (update by id or insert). Database thread.
    bool saveTask();
    // Runs the save task of a library record; other records are not written. Any thread.
    bool save();
    // Binds a file or streaming record to `database`, finding or inserting its row.
    // Any thread (blocks on the database thread).
    bool findOrInsert(LibraryDatabase* database);

    // The picture shown for library artist `artistId`: the first image id among its own
    // picture, a front cover of an album linked to it, the cover of the album of a track
    // linked to it, a cover of an album it composed, the cover of an album holding a track
    // it composed; nothing when none is found. Any thread (one database-thread lookup after
    // another).
    static std::optional<int64_t> imageId(int64_t artistId, LibraryDatabase& database);

    // Marks or unmarks a library artist and writes the mark when stored; false (logged) when
    // that write failed. Other records are left alone. Any thread.
    bool setFavorite(bool favorite);
    // The stored picture address of a streaming artist that best fits `width`. Any thread.
    std::string imageUrl(uint64_t width, uint64_t height) const;
    // Same type and, by type: service and id, name and sort name, or database and row id.
    bool isSameArtist(const Artist& other) const;

    // --- searches of library artists (source 0); any thread, blocking on the database ---
    // One page of ids of composers, or of performers and ensembles, matching the typed
    // words, best first; the total count. Empty text gives 0 without a database call.
    static int searchFts(const std::string& text, LibraryDatabase& database, bool composers, int64_t offset,
                         int64_t limit, std::vector<int64_t>& ids);
    static int searchFavoritesFts(const std::string& text, LibraryDatabase& database, bool composers,
                                  int64_t offset, int64_t limit, std::vector<int64_t>& ids);
    // Artists whose name begins with `text` (ASCII case ignored, "%" and "_" literal), the
    // preferred role first, then by sort key; at most `limit`.
    static std::vector<Artist> findByNamePrefix(const std::string& text, std::optional<ArtistRole> preferredRole,
                                                LibraryDatabase& database, int64_t limit);
    // The artist of exactly that name / MusicBrainz id (ASCII case ignored).
    static std::optional<Artist> findByName(LibraryDatabase& database, const std::string& name);
    static std::optional<Artist> findByMbid(LibraryDatabase& database, const std::string& mbid);
    // The rows of the local artists list: the kinds joined by OR (all artists when none), a
    // name prefix when not empty, by sort key in the direction given; without a direction in
    // no order (a caller sorting the records itself spares the statement its sort). Database
    // thread; returns 1.
    // With `onlyIds`, only the artists of those ids among them: the rows a kept list's writes
    // since touched, read again.
    static int listLibraryArtists(LibraryDatabase& database, const std::string& nameFilter,
                                  const std::vector<LocalArtistsKind>& kinds, std::optional<bool> ascending,
                                  std::vector<Artist>& result,
                                  const std::optional<std::vector<int64_t>>& onlyIds = std::nullopt);

    std::optional<int64_t> artist_id;
    ObjectSource objectSource = ObjectSource::library;
    std::optional<Streaming::Service> service;
    int64_t streamingId = 0;
    std::string name = "The Artist";
    std::string mb_name;
    std::string mbid;
    bool isPerformer = false;
    bool isComposer = false;
    bool isEnsemble = false;
    std::string biography;
    std::optional<int64_t> image_id;
    std::optional<double> favoritedDate;
    std::string strmImageId;
    std::string strmThumbnail;
    std::string strmSmallImage;
    std::string strmLargeImage;
    bool strmHasPlaylists = false;
    std::vector<Album> strmAlbums;
    int64_t strmTotalAlbums = 0;
    LibraryDatabase* database = nullptr;
    ArtistType type = ArtistType::library;
    std::string sortName = "Artist The";
    std::string sortBinaryName = "artist the";
};

// The first non-empty of three stored picture addresses in the order that suits `width`:
// above 300 large, small, thumbnail; 61 to 300 small, large, thumbnail; else thumbnail,
// small, large. Any thread.
std::string imageForWidth(uint64_t width, const std::string& thumbnail, const std::string& small,
                          const std::string& large);

// What a link to `artist` opens: a service's artist id for a streaming artist (an HRA artist
// only by its library id when `hraByLibraryId`, as album headers and the transport link
// them), else its library id; none when it has neither. Any thread.
std::optional<int64_t> artistLinkId(const Artist& artist, bool hraByLibraryId);
// A name as a link shows it: each line feed and carriage return becomes a space.
std::string linkName(std::string name);

}  // namespace Corvelane::Data
