// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's view of the running program: the window asks this for the history, the
// pages, the search and the transport, and this asks the application controller, found again
// at each call (nothing happens while it is missing).

#include "ui/main/MainWindowHost.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Corvelane::Ui {
class FiltersEditorPanelView;
class SidePanelHost;
enum class SidePanel;
}

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Controller {
class AppController;
class RemotePlayerAdapter;
}

namespace Corvelane::App {

class MainWindowAdapter final : public Ui::MainWindowHost {
public:
    MainWindowAdapter(std::function<std::shared_ptr<Controller::AppController>()> controller,
                      std::function<void()> quit);

    int currentViewType() const override;
    bool backEnabled() const override;
    bool forwardEnabled() const override;
    void navigateBack() override;
    void navigateForward() override;
    void openPage(int viewType) override;
    void showSearchResults(const std::string& text) override;
    std::vector<std::string> searchHistory() const override;
    int transportBits() const override;
    int playState() const override;
    void playPause() override;
    void previousTrack() override;
    void nextTrack() override;
    void stop() override;
    std::shared_ptr<Ui::TransportActions> transportActions() override;
    Data::PreferenceRect miniPlayerWindowFrame() const override;
    void setMiniPlayerWindowFrame(const Data::PreferenceRect& frame) override;
    void zoom(double fraction, bool live) override;
    std::optional<double> pageZoomFraction() const override;
    Ui::PageCapabilities pageCapabilities() const override;
    void setDisplayMode(int mode) override;
    void toggleSortEditor() override;
    void toggleFiltersPanel() override;
    void togglePlaylistsPanel() override;
    void toggleMetadataPanel() override;
    bool sortEditorOpen() const override;
    bool filtersPanelShown() const override;
    bool playlistsPanelShown() const override;
    bool metadataPanelOpen() const override;
    bool canUndo() const override;
    bool canRedo() const override;
    std::string undoName() const override;
    std::string redoName() const override;
    void undo() override;
    void redo() override;
    std::shared_ptr<Controller::SourceListPresenter> sourceListPresenter() const override;
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> playlistsPanelPresenter() const override;
    std::optional<PagePlaylist> shownPagePlaylist() const override;
    bool exportShownPagePlaylist(const std::string& path, bool relativePaths, bool withImage) override;
    bool importPlaylistFiles(const std::vector<std::string>& paths) override;
    void navigateTo(const Data::NavItem& item) override;
    Data::PreferenceRect sidePanelFrame(Ui::SidePanel panel) const override;
    void setSidePanelFrame(Ui::SidePanel panel, const Data::PreferenceRect& frame) override;
    void requestPanelPlacement(Ui::SidePanel panel, int placement) override;
    void addPlaylist(int kind) override;
    void newSmartPlaylist() override;
    void sidePanelsReady() override;
    double sourcesPanelWidth() const override;
    void setSourcesPanelWidth(double width) override;
    void quit() override;

    // The window the editors' popups open in; null before it exists.
    std::function<QWidget*()> window;
    // The window's header and menus follow a change they did not ask for.
    std::function<void()> windowChanged;
    // The window's side panels; null before its root view.
    std::function<Ui::SidePanelHost*()> sidePanels;

    // Puts `panel` at `placement` in the window (a presenter moving its panel: it still holds
    // the old state).
    void placePanel(Ui::SidePanel panel, int placement);

    // The player's file-quality analysis, which the technical mini player page starts and shows.
    void setFileAnalysis(std::shared_ptr<Controller::RemotePlayerAdapter> player) { m_fileAnalysis = std::move(player); }

private:
    // Shows or puts away the sort editor's popup, made the first time it opens.
    void m_showSortEditorPopup(bool open);
    // The filters editor's view, made once and handed to the window's side panels.
    void m_makeFiltersPanel();

    std::function<std::shared_ptr<Controller::AppController>()> m_controller;
    std::function<void()> m_quit;
    std::shared_ptr<Ui::FiltersEditorPanelView> m_filtersPanel;
    std::shared_ptr<Controller::RemotePlayerAdapter> m_fileAnalysis;
    // Whether the metadata panel is open, as stored in the library's preferences `m_flagOf`:
    // read once, then followed through the panel's moves (its host stores the flag and then
    // moves it). The window asks at every page change, inside the click: a read there waited
    // for whatever the database thread was busy with, the new page's whole list among them.
    mutable std::optional<bool> m_metadataPanelOpen;
    // Weak: a later library's preferences may come to lie where these lay.
    mutable std::weak_ptr<Data::LibraryPreferences> m_flagOf;
};

}  // namespace Corvelane::App
