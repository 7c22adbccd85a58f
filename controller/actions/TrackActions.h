// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two actions the transport bar and the mini players offer for the playing track:
// marking it a favourite, and adding it to one of the user's playlists through a menu.
// Both do nothing while the queue mirrors an external player. Main thread.

#include "controller/lists/MenuItem.h"
#include "foundation/records/StreamingService.h"
#include "library/playlists/Playlist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class PlayQueue;
class UndoStack;

// One entry of the playlists panel's tree.
struct PlaylistTreeNode {
    std::int64_t playlistId = 0;
    std::string streamingId;
    std::optional<Streaming::Service> service;
    std::string title;
    Data::PlaylistType kind = Data::PlaylistType::normal;
    std::vector<PlaylistTreeNode> children;
};

// What the actions need of a streaming service's client. Answers come on its threads.
class TrackActionsClient {
public:
    virtual ~TrackActionsClient() = default;
    // Whether the id is in the client's cached set of favourite tracks. Any thread.
    virtual bool isFavoriteTrack(const std::string& streamingId) const = 0;
    virtual void addFavoriteTrack(const std::string& streamingId, std::function<void(bool ok)> answer) = 0;
    virtual void removeFavoriteTrack(const std::string& streamingId, std::function<void(bool ok)> answer) = 0;
    // (ok, the playlist record with its title and change token)
    virtual void getPlaylist(const std::string& playlistId,
                             std::function<void(bool ok, std::optional<Data::Playlist> playlist)> answer) = 0;
    virtual void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                     std::int64_t changeToken, std::function<void(bool ok)> answer) = 0;
};

// The members of the transport bar bridge the actions use.
struct TrackActionsBridge {
    std::shared_ptr<PlayQueue> playQueue;
    Data::LibraryDatabase* database = nullptr;
    UndoStack* undoStack = nullptr;
    std::function<std::shared_ptr<TrackActionsClient>(Streaming::Service)> client;
    // The favourite button of the player window: 1 favourite, 0 not.
    int favoriteButton = 0;
    std::function<void(std::optional<Streaming::Service>, bool isFavorite)> favoriteChanged =
        [](std::optional<Streaming::Service>, bool) {};
    std::vector<MenuItem> menuItems;
    // The playlists panel: its tree and its selected playlist; absent without the panel.
    std::optional<std::vector<PlaylistTreeNode>> playlistsTree;
    std::optional<Data::Playlist> selectedPlaylist;
    // Reads the panel's tree and selection into the two members above as they are when a menu
    // is built; unset, the members are used as they stand. Main thread.
    std::function<void(TrackActionsBridge&)> readPlaylistsPanel;
    std::function<void(const std::string& text, int seconds)> showInfoLine;
};

void toggleFavorite(TrackActionsBridge& bridge);
// Rebuilds the bridge's menu: a title, the local playlists (folders as submenus, the selected
// one left out) and, for a streaming track, the user's playlists of its service.
std::vector<MenuItem>& showAddToPlaylistMenu(TrackActionsBridge& bridge);

// Appends tracks to a library playlist as one undoable edit, named by `undoKey`'s text with
// the playlist's title; a file or streaming track is saved to the library first. The
// playlist's title, or nothing (and no undo entry) when the playlist does not load or
// nothing was appended. Main thread.
std::optional<std::string> appendToLibraryPlaylist(Data::LibraryDatabase* database, UndoStack* undoStack,
                                                   std::int64_t playlistId, const std::vector<Data::Track>& tracks,
                                                   const char* undoKey);

// Menu items of a playlist tree's plain playlists, folders as submenus (left out when they
// hold none), `leftOut` skipped; choosing one calls `add` with its id. Any thread.
std::vector<MenuItem> libraryPlaylistItems(const std::vector<PlaylistTreeNode>& nodes,
                                           const std::optional<std::int64_t>& leftOut,
                                           const std::function<void(std::int64_t)>& add);

// The menu's tree of the library's playlists, for the panel and the menu alike: one source
// group holding the top-level playlists and folders, children by title. Any thread.
std::vector<PlaylistTreeNode> libraryPlaylistsTree(Data::LibraryDatabase& database);

}  // namespace Corvelane::Controller
