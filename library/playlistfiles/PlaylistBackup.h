// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists of a library backup as JSON: one object per playlist with its fields, its
// own entries and its children, written from what the library holds and imported again
// into the current library.

#include "foundation/records/JsonTypes.h"
#include "library/playlistfiles/PlaylistItem.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/FilterBrowserCriterion.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Data {

// A playlist as the backup writes it, gathered from its record, its stored entries and its
// children (ordered by title, NOCASE).
struct BackupPlaylist {
    std::string title;
    std::string description;
    std::optional<std::int64_t> imageId;
    PlaylistType type = PlaylistType::normal;
    std::optional<std::string> predicateText;
    std::vector<FilterBrowserCriterion> filterBrowser;
    bool filterBrowserExpanded = false;
    bool isStreaming = false;
    // The playlist's own entries with their positions; none for a smart playlist or a
    // folder with children.
    std::optional<std::vector<std::pair<std::uint64_t, Track>>> entries;
    std::vector<BackupPlaylist> children;
};

// (kind 1, total playlists, playlists done, total entries, entries done, missing so far).
using PlaylistImportProgress = std::function<void(int kind, std::uint64_t totalPlaylists, std::uint64_t playlistsDone,
                                                  std::uint64_t totalTracks, std::uint64_t tracksDone,
                                                  std::uint64_t missing)>;

// "startFrame" and "lastFrame" of a track that covers only part of its file (a start past 0,
// or a last frame before the file's length); nothing for one that fills its file. Any thread.
void writeBackupFrameRange(const Track& track, JsonWriter& writer);

// An entry object of a backup playlist; throws std::runtime_error("Unable to construct from
// JSON object") when the entry cannot be taken. Any thread.
PlaylistItem playlistItemFromJson(const JsonValue& value);

class PlaylistBackup {
public:
    PlaylistBackup(LibraryDatabase& database, PlaylistItemClients* clients, ResolveOptions options = {})
        : m_database(database), m_clients(clients), m_options(std::move(options))
    {
    }

    // Writes one playlist object (nothing for a streaming playlist). Caller's thread.
    void toJson(BackupPlaylist& playlist, JsonWriter& writer);
    // (playlists, entries) of an object and everything nested in it. Any thread.
    static std::pair<std::uint64_t, std::uint64_t> countEntries(const JsonValue& value);
    // Creates the playlists of one object under `parentId`, resolving their entries; the done
    // counts advance. A picture is always stored as a new row (an id from another library
    // could name an unrelated picture here), and a playlist whose row cannot be saved is
    // skipped with its children rather than having them land at the top. Background thread.
    void importJson(const JsonValue& value, std::optional<std::int64_t> parentId, std::uint64_t totalPlaylists,
                    std::uint64_t& playlistsDone, std::uint64_t totalTracks, std::uint64_t& tracksDone,
                    std::vector<PlaylistItem>& missing, const std::shared_ptr<std::atomic<bool>>& cancel,
                    const PlaylistImportProgress& progress);

private:
    LibraryDatabase& m_database;
    PlaylistItemClients* m_clients;
    ResolveOptions m_options;
};

}  // namespace Corvelane::Data
