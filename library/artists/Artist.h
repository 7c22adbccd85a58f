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
    // Binds a file or streaming record to `database`, finding or inserting its row.
    // Any thread (blocks on the database thread).
    bool findOrInsert(LibraryDatabase* database);

    // The picture shown for library artist `artistId`: the first image id among its own
    // picture, a front cover of an album linked to it, the cover of the album of a track
    // linked to it, a cover of an album it composed, the cover of an album holding a track
    // it composed; nothing when none is found. Any thread (one database-thread lookup after
    // another).
    static std::optional<int64_t> imageId(int64_t artistId, LibraryDatabase& database);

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

}  // namespace Corvelane::Data
