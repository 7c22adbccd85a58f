#pragma once
// A playlist of the library: the fields and row operations the picture resolver needs
// (identity, kind, own picture, album covers).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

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

    // Reads row `id` into the record; false without a row (the record is then unchanged).
    // Any thread (waits for the database thread).
    static bool load(Playlist& playlist, std::int64_t id);

    // The front-cover image ids of at most six albums of the playlist, one per album.
    // Any thread (waits for the database thread).
    std::vector<std::int64_t> coverImageIds() const;

    std::optional<std::int64_t> playlistId;
    std::string title = "New Playlist";
    PlaylistType type = PlaylistType::normal;
    std::optional<std::int64_t> imageId;
    // The stored rule of a smart playlist, as JSON text; absent for a playlist without one.
    std::optional<std::string> predicateText;
    LibraryDatabase* database = nullptr;
};

}  // namespace Corvelane::Data
