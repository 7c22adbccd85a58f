// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window needs of the rest of the program: the history, the pages, the search,
// the transport and the saved widths. The application implements it over its controller;
// tests implement it with a fake. Every call on the main thread.

#include "foundation/records/NavItem.h"
#include "library/preferences/PreferenceText.h"
#include "ui/player/TransportActions.h"
#include "ui/main/HeaderToolbar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class SourceListPresenter;
}

namespace Corvelane::Playlists {
class PlaylistsPanelPresenter;
}

namespace Corvelane::Ui {

// View types of the pages the header opens.
inline constexpr int kSettingsPage = 1;
inline constexpr int kBatchAnalysisPage = 3;
inline constexpr int kPlayQueuePage = 12;
inline constexpr int kHistoryPage = 13;
inline constexpr int kGlobalSearchPage = 26;
// The Go menu's library browsers.
inline constexpr int kFoldersBrowsePage = 33;
inline constexpr int kGenresBrowsePage = 34;

enum class SidePanel;

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The view type of the current history entry; -1 without a page.
    virtual int currentViewType() const = 0;
    virtual bool backEnabled() const = 0;
    virtual bool forwardEnabled() const = 0;
    virtual void navigateBack() = 0;
    virtual void navigateForward() = 0;
    // Opens the page of `viewType` (settings, batch analysis, play queue, history) and records it.
    virtual void openPage(int viewType) = 0;

    virtual void showSearchResults(const std::string& text) = 0;
    // The past queries, in their stored order.
    virtual std::vector<std::string> searchHistory() const = 0;

    // The transport bits (bit 0 stop, 1 play, 2 pause, 3 previous, 4 next, 5 seek); 0
    // without a player.
    virtual int transportBits() const = 0;
    // The player's state as the remote clients see it (0 stopped, 1 playing, 2 paused,
    // 3 starting, 4 stopping); 0 without a player. The play button shows pause while playing.
    virtual int playState() const = 0;
    virtual void playPause() = 0;
    virtual void previousTrack() = 0;
    virtual void nextTrack() = 0;
    virtual void stop() = 0;
    // What the transport bar's gestures do; without a player they do nothing.
    virtual std::shared_ptr<TransportActions> transportActions() { return std::make_shared<TransportActions>(); }
    // "MiniPlayerWindowFrame": the mini player's offset from the screen's centre and its size.
    virtual Data::PreferenceRect miniPlayerWindowFrame() const { return {0, 0, 830, 525}; }
    virtual void setMiniPlayerWindowFrame(const Data::PreferenceRect& /*frame*/) {}

    // The zoom of the page's tiles, 0 to 1; `live` while the slider is dragged.
    virtual void zoom(double fraction, bool live) = 0;
    // Where the slider shows the shown page's tile size, 0 to 1; none without a page that
    // sizes its tiles.
    virtual std::optional<double> pageZoomFraction() const { return std::nullopt; }

    // The header's page controls: what the shown page offers, and the buttons' commands.
    virtual PageCapabilities pageCapabilities() const { return {}; }
    // The vignettes (0) or list (1) button.
    virtual void setDisplayMode(int mode) { (void)mode; }
    // The header's panel buttons: each opens its panel where it was last (or closes it).
    virtual void toggleSortEditor() {}
    virtual void toggleFiltersPanel() {}
    virtual void togglePlaylistsPanel() {}
    virtual void toggleMetadataPanel() {}
    // Whether each panel shows now (its header button is on).
    virtual bool sortEditorOpen() const { return false; }
    virtual bool filtersPanelShown() const { return false; }
    virtual bool playlistsPanelShown() const { return false; }
    virtual bool metadataPanelOpen() const { return false; }

    // The side panels' stored frames ("PlaylistsPanelPopupFrame", "FiltersEditorPanelPopupFrame",
    // "SortEditorPanelPopupFrame", "MetadataPopupFrame"); the width is also a docked pane's.
    virtual Data::PreferenceRect sidePanelFrame(SidePanel panel) const
    {
        (void)panel;
        return {};
    }
    virtual void setSidePanelFrame(SidePanel panel, const Data::PreferenceRect& frame)
    {
        (void)panel;
        (void)frame;
    }
    // A panel's dock or close button, or its window's close button, asks for `placement`
    // (0 hidden, 1 floating, 2 docked left, 3 docked right); the program moves the panel.
    virtual void requestPanelPlacement(SidePanel panel, int placement)
    {
        (void)panel;
        (void)placement;
    }
    // One of the playlists panel's add buttons, of the playlist kind `kind` as the library
    // numbers them (0 playlist, 1 smart playlist, 2 folder).
    virtual void addPlaylist(int kind) { (void)kind; }
    // File > New Smart Playlist: one is made at once, its page and rules shown.
    virtual void newSmartPlaylist() {}
    // File > Export Playlist: the library playlist the shown page shows (its id and the file
    // name proposed for it), none when the page shows no library playlist; and the export of
    // the page's playlist, asked of the page again, to `path` (false when nothing was written).
    struct PagePlaylist {
        std::int64_t playlistId = -1;
        std::string proposedName;
    };
    virtual std::optional<PagePlaylist> shownPagePlaylist() const { return std::nullopt; }
    virtual bool exportShownPagePlaylist(const std::string& path, bool relativePaths, bool withImage)
    {
        (void)path, (void)relativePaths, (void)withImage;
        return false;
    }
    // File > Import Playlist: the chosen M3U files read into new library playlists by the
    // playlists panel (false when an import runs already or there is no library).
    virtual bool importPlaylistFiles(const std::vector<std::string>& paths)
    {
        (void)paths;
        return false;
    }
    // The window shows with its side panels: each goes where the program keeps it.
    virtual void sidePanelsReady() {}

    // The Edit menu's Undo and Redo over the program's one undo history: whether each can
    // run, the name of what it would run, and running it.
    virtual bool canUndo() const { return false; }
    virtual bool canRedo() const { return false; }
    virtual std::string undoName() const { return {}; }
    virtual std::string redoName() const { return {}; }
    virtual void undo() {}
    virtual void redo() {}

    // The sidebar's presenter, given the sidebar when the root view is built; none before the
    // services run.
    virtual std::shared_ptr<Controller::SourceListPresenter> sourceListPresenter() const { return nullptr; }
    // The playlists panel's presenter, given the panel's tree when the root view is built.
    virtual std::shared_ptr<Playlists::PlaylistsPanelPresenter> playlistsPanelPresenter() const { return nullptr; }
    // A sidebar entry's page, opened and recorded in the history.
    virtual void navigateTo(const Data::NavItem& item) { (void)item; }

    // "SourcesPanelWidth".
    virtual double sourcesPanelWidth() const = 0;
    virtual void setSourcesPanelWidth(double width) = 0;

    virtual void quit() = 0;
};

}  // namespace Corvelane::Ui
