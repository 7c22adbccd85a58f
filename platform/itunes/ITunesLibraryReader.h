// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The iTunes/Music library as the program reads it: its media items and its playlists as
// plain records. The library exists only where that player runs; here it can be read from
// the property-list file that player exports, when the user names one. Without a file, or
// with one that cannot be read, the reader answers that the library cannot be opened, and
// the lists that need it take their failure path.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Platform {

// What an item is, derived from the keys the export gives it.
enum class ITunesMediaKind { song, podcast, iTunesU, movie, tvShow, musicVideo, audiobook, ringtone };

struct ITunesMediaItem {
    std::int64_t persistentId = 0;  // the 16 hex digits read as unsigned, kept bit for bit
    std::int64_t trackId = 0;       // the export's own key for the item, used by playlists
    std::string location;           // a local path, decoded from the file URL; empty when none
    bool isFile = false;            // "Track Type" is "File"
    bool isProtected = false;
    bool isVideo = false;
    ITunesMediaKind mediaKind = ITunesMediaKind::song;
    std::string kind;  // the export's description of the file type

    std::string title, sortTitle, grouping, comments, genre, work, movementName;
    std::string artist, sortArtist, composer, sortComposer;
    std::string album, sortAlbum, albumArtist, sortAlbumArtist;

    // Dates in seconds since 1970 UTC.
    std::optional<std::int64_t> modifiedDate, addedDate, lastPlayedDate, skipDate, releaseDate;

    std::int64_t year = 0, beatsPerMinute = 0, bitRate = 0;
    std::int64_t totalTimeMs = 0, startTimeMs = 0, stopTimeMs = 0;
    std::int64_t playCount = 0, skipCount = 0;
    std::int64_t rating = 0;  // 0..100
    bool isRatingComputed = false;
    std::int64_t albumRating = 0;
    bool isAlbumRatingComputed = false;
    std::int64_t trackNumber = 0, trackCount = 0, discNumber = 0, discCount = 0;
    std::optional<std::int64_t> volumeNormalizationEnergy;
    std::int64_t artworkCount = 0;
};

enum class ITunesPlaylistKind { regular, smart, folder };

struct ITunesPlaylist {
    std::int64_t persistentId = 0;
    std::optional<std::int64_t> parentId;  // the folder holding it
    std::string name;
    bool isVisible = true;
    bool isMaster = false;
    std::int64_t distinguishedKind = 0;  // 0 for a playlist of the user's
    ITunesPlaylistKind kind = ITunesPlaylistKind::regular;
    std::vector<std::int64_t> itemPersistentIds;  // in order; entries naming no item are left out
};

struct ITunesLibrary {
    std::string musicFolder;             // the export's "Music Folder" URL, as written
    std::vector<ITunesMediaItem> items;  // in library order
    std::vector<ITunesPlaylist> playlists;
};

class ITunesLibraryReader {
public:
    virtual ~ITunesLibraryReader() = default;
    // The whole library; none when it cannot be opened. Any thread.
    virtual std::shared_ptr<const ITunesLibrary> open() { return nullptr; }
    // The persistent ids of the items of the playlist `playlistPersistentId`, in order; none
    // when the library cannot be opened or has no such playlist. Any thread.
    virtual std::optional<std::vector<std::int64_t>> playlistItemIds(std::int64_t playlistPersistentId);
};

// The reader of a system without an iTunes library file. Any thread.
std::shared_ptr<ITunesLibraryReader> unavailableITunesLibrary();

// The most bytes of an exported library file that are read; a larger file is refused.
inline constexpr std::size_t kITunesLibraryFileLimit = std::size_t(512) << 20;

// Reads an exported library property list. False with a short reason in `error` when the
// text is not such a list, declares or refers to entities, or has no "Tracks" dictionary: a
// file that cannot be read must never pass for an empty library. Any thread.
bool parseITunesLibraryXml(const std::string& document, ITunesLibrary& library, std::string& error);

// The reader of the exported file `path()` names (asked at every open, so a changed setting
// is followed; an empty path means no file). A file is parsed once per path, size and
// modification time. `report` is told, once per version of the file, why it cannot be used.
std::shared_ptr<ITunesLibraryReader> xmlITunesLibrary(std::function<std::string()> path,
                                                      std::function<void(const std::string&)> report);

}  // namespace Corvelane::Platform
