// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The playlists browse page: a grid of playlist and folder tiles. The top page groups the
// library's top-level playlists, the iTunes/Music playlists and the own playlists of every
// signed-in service; a folder page shows one folder's children (of the library or of the
// iTunes/Music library); a service page shows that service's playlists. Folder tiles open
// another browse page, playlist tiles their details page; the selected tiles can be deleted
// (library rows) or deleted or unsubscribed at their service, each after a confirmation.
// Main thread; the tiles are built on the global queue.

#include "library/playlists/PlaylistRef.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
struct NavItem;
struct StackSection;
class LibraryDatabase;
class LibraryPreferences;
class Playlist;
enum class PlaylistType : std::int32_t;
}  // namespace Corvelane::Data

namespace Corvelane::Platform {
class ITunesLibraryReader;
}

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// What the browse page reaches of the rest of the program; every member may be empty (the
// part it serves then does nothing or finds nothing).
// The tile of a library playlist (a folder's tile says so in its group value) and of a
// service's playlist with its pictures at `imageSize` pixels. Any thread.
VignetteItem localPlaylistTile(std::int64_t id, const std::string& title, Data::PlaylistType type);
VignetteItem streamingPlaylistTile(const Data::Playlist& playlist, std::int32_t imageSize);

struct PlaylistsBrowseHost {
    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>(Streaming::Service)>;
    using Ask = std::function<void(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& buttons, std::function<void(int button)> answer)>;
    using AskWithCheckBox =
        std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                           std::function<void(int button, bool checked)> answer)>;

    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Platform::ITunesLibraryReader> iTunes;
    // The client of a service, made on first use; empty without a registry. Any thread.
    ClientLookup client;
    // Whether credentials of the service are stored; empty without a registry, and then no
    // service contributes to the top page. Main thread.
    std::function<bool(Streaming::Service)> hasCredentials;
    // Whether the sidebar holds a shortcut to the playlist. Main thread.
    std::function<bool(const PlaylistRef&)> hasShortcut;
    std::function<void(const Data::NavItem&)> navigate;
    // The confirmations, in the window and on remote clients; an empty one confirms nothing.
    Ask ask;
    AskWithCheckBox askWithCheckBox;
    // Deletes a library playlist or folder, with its subtree, as one undoable step named
    // "PlaylistsUndoDeletePlaylist"; an id without a row deletes nothing. Main thread.
    std::function<void(std::int64_t playlistId)> deleteLocalPlaylist;
    // A service's playlists were fetched anew after a deletion there: the playlists panel,
    // the sidebar's shortcuts, the playlists browse page shown and the remote clients'
    // playlists browse views follow. Main thread.
    std::function<void(Streaming::Service)> servicePlaylistsChanged;
};

class PlaylistsBrowseListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 23;
    // Image width over height of library and iTunes tiles.
    static constexpr double kLocalImageAspectRatio = 1.5;

    // The page a section names: its service (a service page), else a non-empty other text
    // id (the top page), else the folder of its integer id (an iTunes/Music folder when its
    // option is set).
    PlaylistsBrowseListModel(AppController* appController, ListModelMode mode, const Data::StackSection& section,
                             PlaylistsBrowseHost host);
    ~PlaylistsBrowseListModel() override;

    int contentKind() const override { return kContentKind; }
    // Library content, except a service's page.
    bool isLocalContent() const override { return !showsStreaming; }
    bool isComplete() const override { return !showsStreaming; }
    double viewHeight() const override { return itemSize / imageAspectRatio + 70.0; }
    bool canCopy() const override { return false; }
    std::string copy() override { return {}; }
    bool canCut() const override { return false; }
    // A selection of library tiles (not iTunes/Music ones) and service tiles with a service.
    bool canDelete() const override;
    // Asks about each selected tile in ascending order; see PlaylistsBrowseDeletion.cpp.
    void deleteSelection(bool isCut) override;
    void close(bool saveState) override;
    bool saveFirstVisibleItem(int index) override;
    std::size_t savedFirstVisibleItem() const override;
    void startLoading() override;
    // Builds the tiles on the global queue and publishes them on the main queue.
    void fetchItems(std::function<void(bool)> done) override;
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    void fetchNextPage(std::function<void(bool)> done) override { done(false); }
    void openItem(std::size_t index) override;

    // The library's change sets: one reload, on the main queue, for a set touching the
    // playlists table. Main thread.
    void onDatabaseChanges(const Data::DbChangeSet& changes);
    // The tiles and groups of the page, built from the library, the iTunes/Music library and
    // the cached playlists of the services among `withCredentials` that are signed in (the
    // credentials are read on the main thread). Any thread (waits for the database).
    struct Collected {
        std::vector<VignetteItem> items;
        std::vector<VignetteSection> sections;
    };
    Collected collectItems(const std::set<Streaming::Service>& withCredentials) const;
    // The tile's navigation item: a browse page for a folder, the details page otherwise.
    static Data::NavItem navItemFor(const VignetteItem& tile);

    const std::optional<std::int64_t> folderId;
    const bool showsItunes = false;
    const bool showsStreaming = false;
    const Streaming::Service streamingService = Streaming::Service::Qobuz;

private:
    // The tracks of an iTunes/Music playlist as the library holds them. Any thread.
    std::vector<Data::Track> m_itunesTracks(std::int64_t persistentId) const;
    std::vector<Data::Track> m_libraryTracks(std::int64_t playlistId, bool& loaded) const;
    void m_askLocal(std::int64_t playlistId, const std::string& title);
    // False when the walk must stop here.
    bool m_askStreaming(const VignetteItem& tile);

    PlaylistsBrowseHost m_host;
    std::optional<std::uint64_t> m_changeListener;
};

// Title order of service tiles: ASCII letters folded to lower case, then bytes compared as
// unsigned, a common start putting the shorter title first. Any thread.
bool compareVignetteTitles(const VignetteItem& a, const VignetteItem& b);
// Sorts the tiles from `first` on in that order, keeping the order of tiles whose folded
// titles are equal. Any thread.
void sortVignettesByFoldedTitle(std::vector<VignetteItem>& tiles, std::size_t first = 0);

// What the makers of the page's section use: the host over the application controller.
PlaylistsBrowseHost playlistsBrowseHost(AppController* appController);

}  // namespace Corvelane::Controller
