// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one album record: a library row, the album of a file outside the library, a
// streaming album, or the pseudo-album of a radio station or podcast. A plain value.

#include "library/artists/Artist.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/StreamingService.h"
#include "library/tracks/TrackTypes.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Controller::Editor {
struct SuggestionItem;
}

namespace Corvelane::Platform {
class SqliteConnection;
class SqliteStatement;
}  // namespace Corvelane::Platform

namespace Corvelane::Data {

class LibraryDatabase;
class Track;
struct TrackSourceInfo;

enum class AlbumType : int32_t { library = 0, file = 2, streaming = 3, radio = 4, podcast = 5 };

class Album {
public:
    // A library album bound to `database` (may be null). Any thread.
    explicit Album(LibraryDatabase* database = nullptr);
    // A streaming album of `service` with the service's album id. Any thread.
    Album(Streaming::Service service, const std::string& streamingId);
    // The pseudo-album of a radio station (`kind` 0) or a podcast (`kind` 1); a
    // `numericId` of 0 leaves the station id empty. Any thread.
    Album(int kind, uint64_t numericId, const std::string& title);
    // The library album of that id; throws "Unable to load album" without a row.
    // Any thread (blocks on the database thread).
    Album(LibraryDatabase* database, int64_t albumId);
    // The album of a file track; throws "Construct album with no album in item" when the
    // source names no album. Any thread.
    explicit Album(const TrackSourceInfo& info);
    // From the JSON object toJson writes; throws "Unable to construct from JSON object".
    Album(LibraryDatabase* database, const JsonValue& json);

    Album(const Album&);
    Album(Album&&) noexcept;
    Album& operator=(const Album&);
    Album& operator=(Album&&) noexcept;
    ~Album();

    // Sets the sort title and its key (collation key for library albums). Any thread.
    void setSortTitle(const std::string& text);
    // Writes one complete JSON object; `namedValues` adds the display keys. The display
    // form of a library album loads its artists, composer and cover row (blocking on the
    // database thread). Any thread.
    void toJson(JsonWriter& writer, bool namedValues) const;
    // "localdb://album/<id>" or "<service>://album/<id>"; empty for other albums. Any thread.
    std::string itemUri() const;
    // The stored picture address that best fits `width`; empty when there is none. Any thread.
    std::string imageUrl(uint64_t width, uint64_t height) const;

    // Fills the record from its row and artist links. Database thread.
    bool load(int64_t albumId);
    // Fills the row's fields of the record from `row`, whose columns from `first` on are those
    // of the statement load() reads (TrackSql::kAlbumById); the artist links are left as
    // they are. Database thread.
    void readRow(const Platform::SqliteStatement& row, int first, int64_t albumId);
    // Drops the composer cache and loads the row again (library albums only).
    // Any thread (blocks on the database thread).
    bool reload(int64_t albumId);
    // Writes the row and its artist links in a transaction or the savepoint album_save.
    // Database thread.
    bool saveTask();
    // The row that already stands for this file, streaming, radio or podcast album.
    // Database thread.
    std::optional<int64_t> findExistingId();
    // Recomputes the fields derived from the album's tracks and saves the album; false
    // without tracks. Any thread (blocks on the database thread).
    bool recomputeFromTracks();
    // Runs the save task of a library album; other albums are not written. Any thread.
    bool save();
    // Deletes the row; the id is cleared when the delete completed. Any thread.
    bool remove();

    // --- artists and composer ---
    // The album artists: the cache of non-library albums; for a library album the records
    // of artistIds, loaded once and sorted by sort key. Any thread.
    std::vector<Artist> artists();
    // The album artists' names (or MusicBrainz names when asked and known) joined by ", ".
    std::string artistsText(bool useMusicBrainzNames);
    // Replaces the album artists. A library album sorts and deduplicates `list` in place and,
    // when stored, rewrites its links in a transaction or the savepoint album_setArtists;
    // false when that write failed (logged). Any thread.
    bool setArtists(std::vector<Artist>& list);
    // The composer record, loaded once for a library album. Any thread.
    std::optional<Artist> composer();
    // Sets the composer of a streaming album; other albums are left alone. Any thread.
    void setStreamingComposer(const std::optional<Artist>& artist);

    // --- tracks ---
    // Streaming albums: the tracks they carry; library albums: their rows by disc, track
    // number and path. Any thread.
    std::vector<Track> tracks();
    // The album's library tracks of one folder of a device (exact folder, or also every
    // folder below it), in album order. Any thread.
    std::vector<Track> tracksInFolder(const std::string& deviceId, const std::string& folder,
                                      bool includeSubfolders);
    // Makes `list` the album's tracks (adjacent duplicates dropped from it). A stored library
    // album rewrites the rows in a transaction or the savepoint album_setTracks and then
    // recomputes itself; false when the write failed (logged). Any thread.
    bool setTracks(std::vector<Track>& list);
    // (number of tracks, seconds). Any thread.
    std::pair<int32_t, double> tracksCountAndDuration();
    // Marks or unmarks a library album and writes the mark when stored; false (logged) when
    // that write failed. Any thread.
    bool setFavorite(bool favorite);

    // --- identity ---
    bool isSameAlbum(const Album& other) const;
    // Another library album of the same title (ignoring ASCII case) and the same artist
    // names. Any thread.
    std::optional<Album> findMatchingAlbum();

    // --- searches (any thread; empty text gives 0 without a database call) ---
    static int searchFts(const std::string& text, LibraryDatabase& database, int64_t offset, int64_t limit,
                         std::vector<int64_t>& ids);
    static int searchFavoritesFts(const std::string& text, LibraryDatabase& database, int64_t offset,
                                  int64_t limit, std::vector<int64_t>& ids);
    // Library albums whose title begins with `text` (ASCII case ignored, "%" and "_"
    // literal), by title key then album-artist key, at most `limit`. Database thread; true.
    static bool findByTitlePrefix(LibraryDatabase& database, const std::string& text, int64_t limit,
                                  std::vector<Controller::Editor::SuggestionItem>& suggestions);
    // Moves every album of one location to another; listeners still get changes committed
    // before the move, not the moved rows. Any thread.
    static void relocateParentDevice(const std::string& oldLocation, const std::string& newLocation,
                                     LibraryDatabase& database);

    std::optional<int64_t> albumId;
    ObjectSource objectSource = ObjectSource::library;
    std::optional<Streaming::Service> service;
    std::string title = "New Album";
    std::string mbTitle;
    std::optional<std::string> sortBinaryAlbumArtists;
    bool isAlbumArtistComputed = false;
    std::optional<int64_t> composerId;
    int32_t musicalFormat = 0;
    std::string labelName;
    std::string labelId;
    std::string mbid;
    std::string upc;
    std::optional<int64_t> releaseDate;
    bool isReleaseDateYearOnly = false;
    std::optional<int32_t> rating;
    std::optional<int32_t> iTunesRating;
    bool isRatingComputed = false;
    std::optional<double> replayGain;
    std::optional<double> replayGainPeak;
    std::optional<double> loudnessDynamicRange;
    std::optional<int32_t> dynamicRangeDR;
    int32_t mqa = 0;
    uint32_t sampleRate = 44100;
    uint32_t bitdepth = 16;
    uint32_t audioChannels = 2;
    std::optional<int64_t> frontCoverImageId;
    std::string leafletBookmark;
    std::string abstract;
    std::string parentDeviceOrStreamingId;
    std::string parentFolder;
    std::optional<double> favoritedDate;
    bool isAlbumComputed = false;
    bool isImageComputed = false;
    std::string fileCoverImage;
    bool isStreamable = true;
    bool isHiResStreamable = false;
    std::string strmImageId;
    std::string strmThumbnail;
    std::string strmSmallImage;
    std::string strmLargeImage;
    std::string genre;
    std::optional<int64_t> genreId;
    int32_t discsCount = 0;
    LibraryDatabase* database = nullptr;
    AlbumType type = AlbumType::library;
    std::string sortTitle = "New Album";
    std::string sortBinaryTitle = "new album";
    std::optional<std::set<int64_t>> artistIds;
    // Caches of the album artists and the composer (file and streaming albums carry them).
    std::optional<std::vector<Artist>> artistsCache;
    std::optional<Artist> composerCache;
    std::vector<Track> streamingTracks;
    int32_t totalTracks = 0;
    double totalDuration = 0.0;

private:
    // Inserts the albums_artists rows of artistIds, ascending; false at the first failure.
    // Database thread.
    bool m_insertArtistLinks();
    // Which sort keys the stored row already holds, with this title. Database thread.
    struct StoredKeys {
        bool title = false;
        bool artists = false;
    };
    StoredKeys m_storedSortKeys(Platform::SqliteConnection& connection) const;
    // Gives the album's tracks the kept keys where theirs differ; false when a write fails.
    // Database thread.
    bool m_copySortKeysToTracks(Platform::SqliteConnection& connection, StoredKeys kept) const;
};

// Joins library albums of one title that lie in one folder, or in sibling folders as
// further discs of one release. Database thread (inside the caller's transaction).
bool mergeDuplicateAlbums(LibraryDatabase& database);
// The same for the albums that could join one of `albumIds` only (those of their title on
// their device, in their folder or a sibling): what a batch of new tracks can have split.
bool mergeDuplicateAlbums(LibraryDatabase& database, const std::set<int64_t>& albumIds);

// Midnight UTC of 1 January of a year, in seconds since 1970: the date that stands for a
// year alone. Any thread.
int64_t startOfYear(int year);

}  // namespace Corvelane::Data
