// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playlists leaving and entering the library as files: M3U and M3U8 export and import.
// Created once by its users and held through a shared pointer.

#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/predicates/Predicate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// What an export writes of a playlist: its own fields and its tracks in the order to write.
struct ExportedPlaylist {
    std::string description;
    std::optional<std::int64_t> imageId;
    // The stored rules of a smart playlist (JSON text).
    std::optional<std::string> predicateText;
    // Playlists of a streaming service are not exported.
    bool isStreaming = false;
    std::vector<Track> tracks;
};

// One M3U file to import, moved into the task that runs it.
struct M3uImportJob {
    std::string path;
    // The folder that receives the new playlist; none for the top level.
    std::optional<std::int64_t> parentId;
    std::shared_ptr<std::atomic<bool>> cancel;
    // (phase, entries, resolved, missing): 0 at the start, 1 while resolving, 2 before storing.
    std::function<void(int phase, std::uint64_t entries, std::uint64_t resolved, std::uint64_t missing)> progress;
    // Called once at the end: (smart, entries, stored tracks, missing entries). A plain import
    // whose tracks could not be stored reports 0 tracks and leaves no playlist behind.
    std::function<void(bool smart, std::uint64_t entries, std::uint64_t tracks, std::vector<PlaylistItem> missing)>
        completion;
    ResolveOptions resolveOptions;
};

// The title of a file's imported playlist: the file name without its last extension; ".",
// ".." and a name whose only dot leads stay whole. Any thread.
std::string playlistTitleFromPath(const std::string& path);

// A playlist file's `bytes` as UTF-8 text, decoded the one way every reader of playlists uses:
// an ".m3u8" as UTF-8 by its name; an ".m3u" as UTF-8 while "UseUTF8forM3U" is on and its bytes
// are valid UTF-8, otherwise as ISO-8859-1 up to its first NUL byte (what older players write).
// Any thread.
std::string playlistFileText(const std::string& path, std::string bytes);

// The report of one imported playlist's entries that were not found: its name line, then
// each entry's title and, below it, its service's name or else its path. Any thread.
std::string missedEntriesReport(const std::string& playlistName, const std::vector<PlaylistItem>& entries);

class PlaylistFile {
public:
    PlaylistFile(LibraryDatabase& database, PlaylistItemClients* clients) : m_database(database), m_clients(clients)
    {
    }

    // Writes the playlist as an M3U or M3U8 file (UTF-8 for ".m3u8", and for ".m3u" while
    // "UseUTF8forM3U" is on; else ISO-8859-1). The text goes to a temporary file beside the
    // target, which replaces the target only once complete: a failed export leaves the old
    // file as it was. False when nothing was written (a streaming playlist, a write error).
    // Caller's thread (waits for the database thread).
    bool writeM3u(ExportedPlaylist& playlist, const std::string& path, bool relativePaths, bool includePicture);

    // Imports one file as a new plain or smart playlist. Background thread.
    void readM3u(M3uImportJob job);

    // Whether the rules compile and run as a track query. Database thread.
    static bool checkPredicateQuery(LibraryDatabase& database, const Predicate& predicate);

private:
    std::optional<std::int64_t> m_storePlaylist(const std::string& title, bool smart, const std::string& rules,
                                                const std::string& description, const std::string& pictureAddress,
                                                const std::string& pictureData, std::optional<std::int64_t> parentId,
                                                const std::vector<std::int64_t>& trackIds);

    LibraryDatabase& m_database;
    PlaylistItemClients* m_clients;
};

}  // namespace Corvelane::Data
