#pragma once
// A playlist of the library: the fields and row operations the picture resolver needs
// (identity, kind, own picture, album covers).

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class Track;

// One row of a manual playlist: which track stands at which position.
struct PlaylistEntry {
    std::int64_t trackId = 0;
    double totalTime = 0.0;
    std::int64_t position = 0;
};

// Stored in the playlists table: never renumber. 5 to 9 are unused.
enum class PlaylistType : std::int32_t {
    normal = 0,
    smart = 1,
    folder = 2,
    streamingNormal = 3,
    streamingShared = 4,
    sourceGroup = 10,
    iTunesRoot = 11,
    iTunesFolder = 12,
    iTunesNormal = 13,
    playingQueue = 14,
    localLibrary = 15,
    localFavorites = 16,
    localNavigation = 17,
    history = 18,
    radio = 19,
    localHires = 20,
    localMqa = 21,
    localDsd = 22,
    localRecentlyAdded = 23,
    localCdQuality = 24,
};

class Playlist {
public:
    explicit Playlist(LibraryDatabase* database = nullptr) : database(database) {}
    // Library playlist `playlistId`; throws "Unable to load playlist" without such a row.
    // Any thread (waits for the database thread).
    Playlist(LibraryDatabase* database, std::int64_t playlistId);
    // A streaming playlist known by its service and catalogue id, not stored in the library.
    Playlist(Streaming::Service service, std::string streamingId);

    // The library's play history, created when missing. Any thread (waits).
    static Playlist history(LibraryDatabase& database);
    // The entries of a manual playlist in position order; none for other kinds. Any thread.
    std::vector<PlaylistEntry> trackEntries() const;
    // Appends ids after the highest position in one savepoint. False, changing nothing, for
    // streaming playlists, rule-based ones and kinds other than normal and history. Any thread.
    bool appendTracks(const std::vector<std::int64_t>& trackIds) const;
    // Replaces the entries of a manual playlist by `trackIds` (an undo puts a former list
    // back this way). Same refusals as appendTracks. Any thread.
    bool replaceTracks(const std::vector<std::int64_t>& trackIds) const;
    // The tracks of a manual playlist in position order; of a folder, with
    // `includeFolderChildren`, those of its manual children in their order. False when the
    // library could not be read. Any thread.
    bool tracks(bool includeFolderChildren, std::vector<Track>& out) const;
    // Same service and catalogue id for streaming playlists, else the same library row.
    bool isSamePlaylist(const Playlist& other) const;

    // Reads row `id` into the record; false without a row (the record is then unchanged).
    // Any thread (waits for the database thread).
    static bool load(Playlist& playlist, std::int64_t id);
    // Every playlist of the sub-tree rooted at `root` (the root included) whose type is not
    // folder, with id, title, type and rule, in the database's order. Each row is visited
    // once, so a parent cycle cannot loop. Database thread (from inside a task).
    static std::vector<Playlist> loadNonFolderDescendants(const Playlist& root);

    // The front-cover image ids of at most six albums of the playlist, one per album.
    // Any thread (waits for the database thread).
    std::vector<std::int64_t> coverImageIds() const;

    std::optional<std::int64_t> playlistId;
    std::string title = "New Playlist";
    PlaylistType type = PlaylistType::normal;
    std::optional<std::int64_t> imageId;
    // The stored rule of a smart playlist, as JSON text; absent for a playlist without one.
    std::optional<std::string> predicateText;
    // Streaming playlists: the service, its id and the change token every edit passes on.
    std::optional<Streaming::Service> service;
    std::string streamingId;
    std::int64_t changeToken = 0;
    // As the service reports them.
    int trackCount = 0;
    double totalDuration = 0.0;
    LibraryDatabase* database = nullptr;
};

}  // namespace Corvelane::Data
