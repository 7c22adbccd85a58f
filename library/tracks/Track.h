// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one record of a playable item: a library track, a file outside the library, a
// streaming item, a radio station or a podcast episode. A plain value: copied into queues,
// lists, undo actions and replies. A library track reaches its database through a
// non-owning pointer to load its album, composer and artists lazily.

#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/TrackListEntry.h"
#include "library/tracks/TrackTypes.h"
#include "foundation/records/StreamingService.h"
#include "foundation/records/JsonTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Platform {
class SqliteStatement;
}

namespace Corvelane::Data {

class LibraryDatabase;
class TrackInserts;
struct TrackSourceInfo;
struct TrackSortDescriptor;

// Byte strings (sort keys, bookmarks) travel in std::string used as a byte container.
using Bytes = std::string;
using IdSet = std::set<int64_t>;

class Track {
public:
    // Default record bound to `database` (may be null). Reads nothing. Any thread.
    explicit Track(LibraryDatabase* database = nullptr);
    // Copied, moved and destroyed member by member, in Track.cpp: written out in every file
    // that copies a track, the record's some sixty members were a large share of the build.
    Track(const Track& other);
    Track(Track&& other) noexcept;
    Track& operator=(const Track& other);
    Track& operator=(Track&& other) noexcept;
    ~Track();

    // A library track by id. With `load` the row is read (blocking on the database
    // thread) and a missing row throws "Unable to load track"; without it the record is a
    // libraryReference holding the id only. Any thread.
    static Track loadById(LibraryDatabase* database, int64_t trackId, bool load);
    // The placeholder shown while a list loads. Any thread.
    static Track makeLoadingPlaceholder(LibraryDatabase* database, const TrackListEntry& entry);
    // A file (or plain web stream) outside the library, from a source record. Throws
    // "Create file track with no file path" for any other location. Any thread.
    static Track createFileTrack(const TrackSourceInfo& info);
    // A streaming item known by its service and catalogue id. Any thread.
    static Track makeStreamingTrack(Streaming::Service service, int64_t streamingId);
    // A radio station (kind 0) or podcast episode (kind 1). Any thread.
    static Track makeRadioOrPodcastTrack(uint8_t kind, const std::string& id);
    // A library record from the current row of a statement that selects the track column
    // list first. Database thread.
    static Track fromRow(const Platform::SqliteStatement& statement, LibraryDatabase* database);
    // That track column list, comma-separated, for statements of other records.
    static std::string_view rowColumnList();
    // From one JSON object in any of the three forms; throws "Unable to construct from JSON
    // object" on a bad object, never leaving a half-filled record. Any thread.
    static Track fromJson(LibraryDatabase* database, const JsonValue& value);
    // The same for objects from remote clients: a library track becomes a reference by id
    // (its row, not the client, describes it), a file track with a local location or any
    // bookmark is refused, and other records lose their bookmarks. Any thread.
    static Track fromRemoteJson(LibraryDatabase* database, const JsonValue& value);

    // Sets the sort title and its binary key: a collation key for library types, a copy
    // with ASCII letters lowered for the others. Any thread.
    void setSortTitle(const std::string& text);

    // --- relations (loading getters fill caches; one thread per record at a time) ---
    std::optional<Album> album();
    std::optional<Artist> composer();
    std::optional<std::string> composerName();
    std::optional<std::vector<Artist>> artists();
    std::optional<std::string> artistsText();
    std::optional<std::string> soloistName();
    std::optional<std::string> conductorName();
    std::optional<std::string> ensembleName();

    void setAlbum(const Album& album);
    void setComposer(const std::optional<Artist>& artist);
    void setArtistIds(const std::optional<IdSet>& ids);
    void setSoloistId(std::optional<int64_t> id);
    void setConductorId(std::optional<int64_t> id);
    void setEnsembleId(std::optional<int64_t> id);
    // Recomputes the artists sort key and writes the artist links of a stored library
    // track. Any thread (blocks on the database thread).
    bool updateArtists();
    // Refills the artist cache from artists_ids. Any thread.
    void loadArtists();
    // Sorts a list into artist order: soloist, conductor, ensemble, then by sort key.
    void sortInArtistOrder(std::vector<Artist>& list) const;

    // --- rows ---
    // Reads the artist links of track_id into artists_ids. Database thread.
    bool loadArtistIds();
    // Refills the record from its row. Any thread (blocks on the database thread).
    bool reload(int64_t trackId);
    // Refills the record as reload() does and, read by the same statement, its album as
    // album() gives it afterwards (none when the row names no album, or one that is gone).
    // Any thread (blocks on the database thread).
    bool reloadWithAlbum(int64_t trackId);
    // Refreshes [first, last) of `tracks` in place; elements whose row is gone are erased.
    // Returns false (changing nothing more) when a statement fails for another reason
    // than a missing row. Database thread.
    static bool reloadTracks(std::vector<Track>& tracks, size_t first, size_t last, LibraryDatabase* database);

    // --- save ---
    // Inserts or updates a libraryTrack with its artist links in one transaction, or in a
    // savepoint when one is open. Any thread (blocks on the database thread).
    bool saveSync();
    // The same write for the owner of an open transaction that undoes a failed save itself,
    // by rolling back to a savepoint of its own around many saves: the track opens none, and
    // leaves the report of a failure to the owner's second try. Without a transaction open it
    // is saveSync(). With `locationFree`, the caller has read the rows at the track's location
    // inside its transaction and found none: a new row's insert skips its own look-up there.
    // With `inserts`, a new row and its links are inserted through the statements it holds.
    // Database thread.
    bool saveUndoneByCaller(bool locationFree = false, TrackInserts* inserts = nullptr);
    // Makes now the texts the save derives from the title and the location (the folded
    // title, the location's collation key and its album folder), so that a thread that builds many tracks takes
    // that work off the database thread; a save after the title or the location changed
    // makes its own. Any thread.
    void prepareSaveKeys();
    // The album folder of the track's location (albumFolderOfPath), the one made by
    // prepareSaveKeys while the location is the same. Any thread.
    std::string albumFolder() const;

    // --- JSON ---
    // Writes one complete object at the writer's position. The remote form of a library
    // track may load and replace its cached relations. Any thread.
    void toJson(JsonWriter& writer, bool asReference, bool forRemote,
                std::optional<bool> favoriteOverride = std::nullopt);
    // The remote form would read nothing from the library: every relation it shows is cached
    // (or absent), so `toJson` for the remote leaves the record as it is. Any thread.
    bool remoteRelationsAtHand() const;
    // Loads and caches what the remote form shows of a library track's relations (its
    // artists, album with the album's artists and composer, and composer), so that `toJson`
    // for the remote then reads nothing. Run inside one database task for many records: each
    // load from another thread would be a hand-over of its own. Any thread.
    void loadRemoteRelations();
    // The relations read for the records of one database task, kept for the others: a page
    // of tracks of a few albums and artists reads each of them once, not once a track.
    // Lives for one task on the database thread only, inside which nothing changes them.
    struct RemoteRelationsRead {
        std::map<int64_t, std::optional<Album>> albums;
        std::map<int64_t, std::optional<Artist>> artists;
        std::map<int64_t, std::optional<Artist>> composers;
    };
    // What loadRemoteRelations() loads, the same records, taken from `read` when another
    // record of the task has read them. Database thread.
    void loadRemoteRelations(RemoteRelationsRead& read);
    // Writes the short form of a library track (source, type, id and duration) as one
    // complete object: what `toJson` writes for a library record asked for a reference.
    // The short form of a library track with an id as text, the bytes writeReferenceJson
    // writes, into `out` (at least kReferenceJsonMaxSize bytes); returns its length. Lets a
    // long list be written without a writer call per member. Any thread.
    static constexpr std::size_t kReferenceJsonMaxSize = 128;
    static std::size_t composeReferenceJson(char* out, ObjectSource source, int64_t trackId, double totalTime);
    static void writeReferenceJson(JsonWriter& writer, ObjectSource source, std::optional<int64_t> trackId,
                                   double totalTime);

    // --- identity ---
    // Whether the two records denote the same item. Radio and podcast never match.
    bool isSameItem(const Track& other) const;
    // Rewrites the device id of the library file rows of one volume, unpublished.
    // Any thread (blocks on the database thread).
    static void moveDeviceUuid(const std::string& oldUuid, const std::string& newUuid, LibraryDatabase& database);

    // --- library operations ---
    // Deletes the row of track_id. Database thread.
    bool deleteRow();
    // Deletes the rows of one device under a folder (exact, case-sensitive prefix),
    // except iTunes and streaming rows. Any thread.
    static bool deleteUnderPath(const std::string& prefix, const std::string& deviceId, LibraryDatabase& database);
    // Marks or unmarks a library track and writes it when stored. Any thread.
    void setFavorite(bool favorite);
    // The tracks an artist performs on, composed or is album artist of. Database thread.
    static IdSet idsOfArtist(int64_t artistId, LibraryDatabase& database);
    // The URL the track is opened from; may renew a stale bookmark. Any thread.
    std::optional<std::string> fileLocation();

    // --- adding to the library ---
    // Turns a file, streaming, radio or podcast record into a library track with its
    // artists, album and cover, all in one transaction. Any thread.
    bool save(LibraryDatabase* database);
    // The row that already stands for this item. Database thread.
    std::optional<int64_t> findLibraryId();

    // --- search ---
    // One page of ids matching words of title or grouping, and the total count.
    // Any thread (blocks on the database thread).
    static int searchIds(const std::string& text, LibraryDatabase& database, int64_t offset, int64_t limit,
                         std::vector<int64_t>& out);
    static int searchIdsInCollection(const std::string& text, LibraryDatabase& database, int64_t offset,
                                     int64_t limit, std::vector<int64_t>& out);

    // --- sort keys ---
    void setPerformers(const std::vector<Artist>& performers);
    void computeSortKeys(LibraryDatabase& database);

    // --- listings ---
    // The light entries of the library tracks of one folder of a device (and, with
    // `includeSubfolders`, of every folder below it), in the given order. False, with no
    // entries, when a sort key is outside the column table. Database thread.
    static bool folderTrackEntries(const std::string& deviceUuid, const std::string& folder,
                                   const std::optional<std::vector<TrackSortDescriptor>>& sort,
                                   bool includeSubfolders, LibraryDatabase& database,
                                   std::vector<TrackListEntry>& out);

    // Fields that tagValueSuggestions completes.
    enum class TagField { grouping, genre, instrument, style, period };
    // The distinct values of a field that begin with the typed text (case-insensitive,
    // "%" and "_" taken literally), at most `maximum`. Database thread.
    static bool tagValueSuggestions(LibraryDatabase& database, TagField field, const std::string& typed,
                                    int32_t maximum, std::vector<std::string>& out);
    // Every genre of the library, one empty entry first when some track has none.
    // Database thread.
    static bool allGenres(LibraryDatabase& database, std::vector<std::string>& out);

    // The fields, in declaration order.
    std::optional<int64_t> track_id;
    std::optional<Streaming::Service> service;
    std::string listSortValue;
    std::string title = "The Track";
    std::optional<std::string> grouping;
    std::optional<std::string> sortBinaryArtists;
    std::optional<std::string> sortBinaryAlbum;
    std::optional<std::string> sortBinaryAlbumArtists;
    std::optional<std::string> sortBinaryComposer;
    std::optional<std::string> genre;
    std::optional<std::string> instrument;
    std::optional<std::string> period;
    std::optional<std::string> style;
    std::string mbid;
    bool mbDataLoaded = false;
    std::string isrc;
    std::optional<int32_t> rating;
    std::optional<int32_t> iTunesRating;
    bool ratingComputed = false;
    int64_t startFrame = 0;
    int64_t lastFrame = 0;
    int64_t lengthFrames = 0;
    double totalTime = 0.0;
    std::optional<int32_t> trackNumber;
    std::optional<int32_t> trackCount;
    std::optional<int32_t> discNumber;
    std::optional<int32_t> discCount;
    std::optional<std::string> comment;
    std::optional<int64_t> releaseDate;
    std::optional<int32_t> year;
    int64_t addedDate = 0;
    int64_t modifiedDate = 0;
    // The file's nanoseconds past `modifiedDate` as the row keeps them (0 for a whole
    // second); see ModificationTime.h.
    int32_t modifiedNanoseconds = 0;
    // The file's size in bytes and its change time (nanoseconds since 1970) when it was
    // read, to tell a file put back with an older time or rewritten with its time kept;
    // see ModificationTime.h. Unset where they are not known, and a save then keeps those
    // the row holds.
    std::optional<int64_t> fileSize;
    std::optional<int64_t> fileChangeTime;
    int32_t bitrate = 0;
    int32_t sampleRate = 44100;
    int32_t bitdepth = 16;
    int32_t audioChannels = 2;
    int32_t mqa = 0;
    std::optional<int32_t> bpm;
    int32_t playCount = 0;
    std::optional<int64_t> lastPlayedDate;
    int32_t skipCount = 0;
    std::optional<int64_t> lastSkipDate;
    std::optional<double> replayGain;
    std::optional<double> replayGainPeak;
    std::optional<double> loudnessDR;
    std::optional<int32_t> drRating;
    std::optional<int64_t> iTunesPersistentID;
    ObjectSource objectSource = ObjectSource::library;
    std::optional<Bytes> locationBookmark;
    std::string locationDevOrStreamingId;
    std::filesystem::path locationRelPath;
    int32_t locationType = 0;
    std::string fileType;
    std::optional<Bytes> cueSheetBookmark;
    bool isPlayable = true;
    std::optional<double> favoritedDate;
    std::string playlistTrackId;
    std::string parentPlaylistId;
    bool hiRes = true;
    LibraryDatabase* database = nullptr;
    TrackType type = TrackType::libraryTrack;
    bool loading = false;
    std::string sortTitle = "Track The";
    std::string sortBinaryTitle = "track the";
    std::optional<Album> albumCache;
    std::optional<int64_t> album_id;
    std::optional<int64_t> composer_id;
    std::optional<Artist> composerCache;
    std::optional<std::vector<Artist>> artistsCache;
    std::optional<IdSet> artists_ids;
    std::optional<int64_t> soloist_id;
    std::optional<int64_t> conductor_id;
    std::optional<int64_t> ensemble_id;

private:
    // A text derived for the save, with the text it was made from.
    struct PreparedKey {
        std::string from;
        std::string key;
    };
    std::optional<PreparedKey> m_preparedTitle;
    // The location's collation key and its album folder, with the location they were made from.
    struct PreparedLocation {
        std::string from;
        std::string key;
        std::string albumFolder;
    };
    std::optional<PreparedLocation> m_preparedLocation;
    bool m_isLibraryType() const { return type == TrackType::libraryTrack || type == TrackType::libraryReference; }
    std::optional<std::string> m_roleName(const std::optional<int64_t>& roleId);
    // With `ownUndo` false, inside the caller's transaction without a savepoint of its own.
    bool m_saveBody(bool ownUndo = true, bool locationFree = false, TrackInserts* inserts = nullptr);
    // With `albumRelations`, the album record's own artists and composer too.
    void m_loadRemoteRelations(bool albumRelations, RemoteRelationsRead* read = nullptr);
    bool m_reloadBody(int64_t trackId);
    bool m_reloadWithAlbumBody(int64_t trackId, std::optional<Album>& album);
    bool m_reload(int64_t trackId, bool withAlbum);
};

}  // namespace Corvelane::Data
