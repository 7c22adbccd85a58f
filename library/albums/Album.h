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
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class Track;
struct TrackSourceInfo;

enum class AlbumType : int32_t { library = 0, file = 2, streaming = 3, radio = 4, podcast = 5 };

class Album {
public:
    // A library album bound to `database` (may be null). Any thread.
    explicit Album(LibraryDatabase* database = nullptr);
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
    // Writes one complete JSON object; `namedValues` adds the display keys. Any thread.
    void toJson(JsonWriter& writer, bool namedValues) const;

    // Fills the record from its row and artist links. Database thread.
    bool load(int64_t albumId);
    // Drops the composer cache and loads the row again (library albums only).
    // Any thread (blocks on the database thread).
    bool reload(int64_t albumId);
    // Writes the row and its artist links in a transaction or the savepoint album_save.
    // Database thread.
    bool saveTask();
    // The row that already stands for this file, streaming, radio or podcast album.
    // Database thread.
    std::optional<int64_t> findExistingId();
    // Recomputes the fields derived from the album's tracks. Database thread.
    bool recomputeFromTracks();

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
    std::optional<std::vector<Artist>> artists;
    std::optional<Artist> composer;
    std::vector<Track> tracks;
    int32_t totalTracks = 0;
    double totalDuration = 0.0;
};

// Midnight UTC of 1 January of a year, in seconds since 1970: the date that stands for a
// year alone. Any thread.
int64_t startOfYear(int year);

}  // namespace Corvelane::Data
