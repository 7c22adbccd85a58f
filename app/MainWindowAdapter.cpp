// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindowAdapter.h"

#include "app/AnalysisWindows.h"
#include "app/AudioWindows.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/AudioFormatNames.h"
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/analysis/HdAnalyzer.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/RemotePlayerAdapter.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/PageViewSpecs.h"
#include "presenters/pages/StackPage.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "presenters/sorting/SortEditorPresenter.h"
#include "remote/events/RemoteEvents.h"
#include "ui/filters/FiltersEditorPanel.h"
#include "presenters/playlists/PlaylistsViewLogic.h"
#include "ui/main/MenuCommands.h"
#include "ui/main/SidePanelHost.h"
#include "ui/sorting/SortEditorPopup.h"

#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace Corvelane::App {

namespace {

// Answers the main window's questions and carries out its commands by passing them to the
// application controller, which is looked up through m_controller when a call needs it. The
// controller or one of its parts may be absent, so lookups are checked and a query falls back to a
// neutral value such as 0, -1 or an empty string. Page queries go through the navigation's
// presenter to the shown page. Docked panels take a round trip: a toggle changes the presenter's
// state, the presenter moves the panel through placePanel, and that tells the window's host. The
// filters and sort editors' views are made here on first need.
std::shared_ptr<Controller::PlaybackController> playerOf(const std::shared_ptr<Controller::AppController>& c)
{
    return c && c->services ? c->services->playbackController : nullptr;
}

// Null without a navigation, when the presenter in place is not a main stack (the cast then
// fails), or when the stack has no page yet, so callers check the result.
std::shared_ptr<Controller::StackPage> shownPage(const std::shared_ptr<Controller::AppController>& c)
{
    if (!c || !c->navigation) return nullptr;
    const auto stack = std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter());
    return stack ? stack->page() : nullptr;
}

// The cast gives null when the service is of another type, which callers treat just like a missing
// service.
std::shared_ptr<Controller::FiltersEditorPresenter> filtersEditorOf(const std::shared_ptr<Controller::AppController>& c)
{
    return c && c->services ? std::dynamic_pointer_cast<Controller::FiltersEditorPresenter>(c->services->filtersEditor)
                            : nullptr;
}

std::shared_ptr<Playlists::PlaylistsPanelPresenter> playlistsPanelOf(const std::shared_ptr<Controller::AppController>& c)
{
    return c && c->services ? std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(c->services->playlistsPanel)
                            : nullptr;
}

// Where a hidden panel comes back: its stored docking, floating when none is stored.
int reopenedDocking(std::int32_t stored)
{
    // Only 1 to 3 are visible placements. A stored 2 docks left again, while 0 (hidden) or an
    // out-of-range 7 becomes 1, so reopening cannot leave the panel hidden.
    return stored >= 1 && stored <= 3 ? stored : 1;
}

}  // namespace

// Keeps the way to find the controller, not the controller itself, so a null answer is allowed at
// any call. Both functions are later called unchecked; neither may be empty.
MainWindowAdapter::MainWindowAdapter(std::function<std::shared_ptr<Controller::AppController>()> controller,
                                     std::function<void()> quit)
    : m_controller(std::move(controller)), m_quit(std::move(quit))
{
}

int MainWindowAdapter::currentViewType() const
{
    const auto c = m_controller();
    return c && c->navigation ? int(c->navigation->currentItem().viewType) : -1;
}

bool MainWindowAdapter::backEnabled() const
{
    const auto c = m_controller();
    return c && c->navigation && c->navigation->backEnabled();
}

bool MainWindowAdapter::forwardEnabled() const
{
    const auto c = m_controller();
    return c && c->navigation && c->navigation->forwardEnabled();
}

void MainWindowAdapter::navigateBack()
{
    if (const auto c = m_controller(); c && c->navigation) c->navigation->navigateBack(1);
}

void MainWindowAdapter::navigateForward()
{
    if (const auto c = m_controller(); c && c->navigation) c->navigation->navigateForward();
}

// openPage casts the window's page numbers straight to navigation view types, so the two lists
// must agree. These checks stop the build if the folders or genres number drifts.
static_assert(Ui::kFoldersBrowsePage == int(Data::NavViewType::localFoldersBrowse));
static_assert(Ui::kGenresBrowsePage == int(Data::NavViewType::localGenresBrowse));

// Builds a navigation item for a page that can be opened by its number alone. Any view type
// without a case is ignored, so a new page needs one here before it can be opened this way.
void MainWindowAdapter::openPage(int viewType)
{
    const auto c = m_controller();
    if (!c || !c->navigation) return;
    Data::NavItem item;
    item.viewType = Data::NavViewType(viewType);
    switch (viewType) {
    case Ui::kSettingsPage:
        item.name = "Settings";
        item.integerId = 0;
        break;
    case Ui::kPlayQueuePage: item.name = Util::localizedString("PlayQueueViewTitle"); break;
    case Ui::kHistoryPage: item.name = Util::localizedString("SourceListHistory"); break;
    // Both pages belong to the local library, whose localized name goes in as the root name; only
    // the title differs.
    case Ui::kFoldersBrowsePage:
    case Ui::kGenresBrowsePage:
        item.name = Util::localizedString(viewType == Ui::kFoldersBrowsePage ? "SourceListFoldersView" : "SourceListGenres");
        item.rootName = Util::localizedString("SourceListLocalLibrary");
        break;
    case Ui::kBatchAnalysisPage:
        item.name = Util::localizedString("AudioDynTitle");
        item.integerId = -1;
        break;
    default: return;
    }
    c->navigation->navigateTo(std::move(item), true);
}

std::shared_ptr<Controller::SourceListPresenter> MainWindowAdapter::sourceListPresenter() const
{
    const auto c = m_controller();
    return c && c->services ? std::dynamic_pointer_cast<Controller::SourceListPresenter>(c->services->sourceList)
                            : nullptr;
}

std::shared_ptr<Playlists::PlaylistsPanelPresenter> MainWindowAdapter::playlistsPanelPresenter() const
{
    return playlistsPanelOf(m_controller());
}

// The id and the title are read from the same page object, so they belong together. Empty when no
// page shows or the page has no exportable playlist.
std::optional<Ui::MainWindowHost::PagePlaylist> MainWindowAdapter::shownPagePlaylist() const
{
    const auto page = shownPage(m_controller());
    const auto id = page ? Controller::exportablePlaylistId(*page) : std::nullopt;
    if (!id) return std::nullopt;
    return PagePlaylist{*id, Controller::headerTitleText(*page)};
}

bool MainWindowAdapter::exportShownPagePlaylist(const std::string& path, bool relativePaths, bool withImage)
{
    // The page may show another playlist, or none, since the dialog opened: it is asked again.
    const auto c = m_controller();
    const auto page = shownPage(c);
    const auto id = page ? Controller::exportablePlaylistId(*page) : std::nullopt;
    const auto panel = playlistsPanelOf(c);
    // False also covers a page that no longer has an exportable playlist; the export is then not
    // attempted.
    if (!id || !panel) return false;
    return panel->exportPlaylist(*id, path, relativePaths, withImage);
}

bool MainWindowAdapter::importPlaylistFiles(const std::vector<std::string>& paths)
{
    const auto panel = playlistsPanelOf(m_controller());
    return panel && panel->importPlaylists(paths);
}

void MainWindowAdapter::navigateTo(const Data::NavItem& item)
{
    if (const auto c = m_controller(); c && c->navigation) c->navigation->navigateTo(item, true);
}

void MainWindowAdapter::showSearchResults(const std::string& text)
{
    if (const auto c = m_controller()) c->showSearchResults(text);
}

std::vector<std::string> MainWindowAdapter::searchHistory() const
{
    const auto c = m_controller();
    return c && c->preferences ? c->preferences->getSearchQueriesHistory() : std::vector<std::string>{};
}

// Without a player or a transport bar the mask is 0, so no command reads as enabled.
int MainWindowAdapter::transportBits() const
{
    const auto player = playerOf(m_controller());
    return player && player->transportBar ? player->transportBar->viewState.enabledMask : 0;
}

int MainWindowAdapter::playState() const
{
    const auto player = playerOf(m_controller());
    return player ? player->playbackState() : 0;
}

void MainWindowAdapter::playPause()
{
    if (const auto player = playerOf(m_controller())) player->playPause();
}

void MainWindowAdapter::previousTrack()
{
    if (const auto player = playerOf(m_controller())) player->previous(true);
}

void MainWindowAdapter::nextTrack()
{
    if (const auto player = playerOf(m_controller())) player->next();
}

void MainWindowAdapter::stop()
{
    if (const auto player = playerOf(m_controller())) player->stop();
}

// The player is the one present now, possibly null, while the callbacks look the controller up
// again when they run. They capture this adapter by raw pointer, so they must not be called after
// it has gone.
std::shared_ptr<Ui::TransportActions> MainWindowAdapter::transportActions()
{
    auto actions = std::make_shared<Ui::TransportActions>(playerOf(m_controller()));
    actions->openPlayQueue = [this] { openPage(Ui::kPlayQueuePage); };
    actions->openHistory = [this] { openPage(Ui::kHistoryPage); };
    // Without a controller only this step is skipped; the callbacks below are still installed and
    // check for one themselves.
    if (const auto c = m_controller()) {
        composeAudioWindows(*c);
        composeFileQualityWindow(*c, window);
    }
    actions->openDeviceSelection = [this] {
        if (const auto c = m_controller()) c->showAudioSettings(false);
    };
    actions->openVolumeSettings = [this] {
        if (const auto c = m_controller()) showVolumeSettings(*c);
    };
    // m_fileAnalysis is tested when the action runs, so it may be set after the actions were
    // built. Until then starting reports false and the analyzer is null.
    actions->startFileAnalysis = [this] { return m_fileAnalysis && m_fileAnalysis->startSignalAudit(); };
    actions->fileAnalyzer = [this] { return m_fileAnalysis ? m_fileAnalysis->analyzer() : nullptr; };
    actions->openLink = [this](const Data::LinkItem& link) {
        if (const auto c = m_controller(); c && c->navigation) c->navigation->navigateTo(Data::linkNavItem(link), true);
    };
    return actions;
}

// The fixed rectangle serves only when there are no preferences to ask; a frame they return is
// passed on as it is.
Data::PreferenceRect MainWindowAdapter::miniPlayerWindowFrame() const
{
    const auto c = m_controller();
    return c && c->preferences ? c->preferences->getMiniPlayerWindowFrame() : Data::PreferenceRect{0, 0, 830, 525};
}

void MainWindowAdapter::setMiniPlayerWindowFrame(const Data::PreferenceRect& frame)
{
    if (const auto c = m_controller(); c && c->preferences) c->preferences->setMiniPlayerWindowFrame(frame);
}

// The slider's fraction is a size within the page's own range; every section takes it (a
// section of wide pictures a quarter more). The page stores it once the slider settles.
void MainWindowAdapter::zoom(double fraction, bool live)
{
    const auto c = m_controller();
    // A NaN would come through std::clamp unchanged and end up as the cell size, so anything not
    // finite is refused here.
    if (!c || !c->navigation || !std::isfinite(fraction)) return;
    const auto stack = std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter());
    const auto page = stack ? stack->page() : nullptr;
    // Written as a negated comparison so that a NaN bound is refused along with an empty range,
    // where the maximum equals the minimum.
    if (!page || !(page->zoomMaximum > page->zoomMinimum)) return;
    // A finite fraction outside the range is pulled in: 1.2 counts as 1 and -0.1 as 0.
    const double size = Ui::zoomedSize(std::clamp(fraction, 0.0, 1.0), {page->zoomMinimum, page->zoomMaximum});
    // The stack's size comes first, then each section's, and sectionSizesChanged last, so whatever
    // reacts to that call finds the new sizes in place. Sections can differ, because each item
    // size also depends on the model's image aspect ratio.
    stack->cellSize = size;
    for (const auto& model : stack->sections())
        if (model) model->setItemSize(live, Ui::sectionItemSize(size, model->imageAspectRatio));
    stack->sectionSizesChanged();
    if (!live) page->setCellSize(size);
    // Any nonzero setting turns this line on. Rounding affects the text only: a size of 149.6 is
    // logged as 150 and stays 149.6 on the page.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Page zoom: cell size " + std::to_string(int(std::lround(size))) + (live ? " (live)" : ""),
                   Util::LogDebug);
}

// The reverse of zoom: the current cell size as a slider position within the page's range. It
// reads the stack's size, not the page's stored one, so it also follows a live drag. Empty when
// there is no page or its range has no width.
std::optional<double> MainWindowAdapter::pageZoomFraction() const
{
    const auto c = m_controller();
    const auto stack = c && c->navigation
                           ? std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter())
                           : nullptr;
    const auto page = stack ? stack->page() : nullptr;
    if (!page || !(page->zoomMaximum > page->zoomMinimum)) return std::nullopt;
    return Ui::sliderFractionFor(stack->cellSize, {page->zoomMinimum, page->zoomMaximum});
}

// Copies the shown page's flags into a plain value, so the caller need not hold the page. Without
// a page the defaults stand. Sorting is derived: any sort kind other than none makes the page
// sortable.
Ui::PageCapabilities MainWindowAdapter::pageCapabilities() const
{
    Ui::PageCapabilities capabilities;
    const auto page = shownPage(m_controller());
    if (!page) return capabilities;
    capabilities.viewChoiceOffered = page->viewChoiceOffered;
    capabilities.vignettesViewType = page->vignettesViewType;
    capabilities.zoomable = page->zoomable;
    capabilities.sortable = page->sortKind() != Controller::PageSortKind::none;
    capabilities.filterable = page->filterable;
    capabilities.activeFilterCount = page->activeFilterCount;
    capabilities.trackEditing = page->trackEditing;
    return capabilities;
}

void MainWindowAdapter::setDisplayMode(int mode)
{
    if (const auto c = m_controller()) c->setDisplayMode(mode);
}

// The popup follows the flag; the editor then reads the shown page's sort.
void MainWindowAdapter::toggleSortEditor()
{
    const auto c = m_controller();
    const auto editor = c && c->services ? c->services->sortEditor : nullptr;
    if (!editor) return;
    const bool open = !editor->panelVisible();
    editor->setPanelVisible(open);
    m_showSortEditorPopup(open);
    if (open) editor->reloadFromPage();
}

// The editor floats in a panel window of its own at its stored frame ("SortEditorPanelPopupFrame"),
// above the main window.
void MainWindowAdapter::m_showSortEditorPopup(bool open)
{
    const auto c = m_controller();
    const auto editor =
        std::dynamic_pointer_cast<Controller::SortEditorPresenter>(c && c->services ? c->services->sortEditor : nullptr);
    QWidget* shell = window ? window() : nullptr;
    Ui::SidePanelHost* panels = sidePanels ? sidePanels() : nullptr;
    // The popup needs a sort editor of the expected type and a window to be the parent of its
    // widgets; without either, no view is made or changed.
    if (!editor || !shell) return;
    // The presenter owns its view; the popup's widgets are the window's children.
    auto popup = std::dynamic_pointer_cast<Ui::SortEditorPopupView>(editor->viewController);
    // The presenter's viewController is where the popup is remembered. If it holds none, one is
    // built below and stored there for later calls; closing a popup that was never made ends here.
    if (!popup) {
        if (!open) return;
        Ui::SortEditorLinks links;
        // The popup is reachable from the controller through its services and the sort editor, so
        // a strong pointer inside this callback would let the controller keep itself alive.
        const std::weak_ptr<Controller::AppController> weak = c;
        links.currentStack = [weak]() -> std::shared_ptr<Controller::MainStackPresenter> {
            const auto controller = weak.lock();
            if (!controller || !controller->navigation) return nullptr;
            return std::dynamic_pointer_cast<Controller::MainStackPresenter>(controller->navigation->presenter());
        };
        links.presenter = editor;
        // Its close button has put it away and cleared the presenter's flag.
        links.closed = [this] {
            if (Ui::SidePanelHost* host = sidePanels ? sidePanels() : nullptr) host->place(Ui::SidePanel::sort, Ui::kPanelHidden);
            if (windowChanged) windowChanged();
        };
        popup = Ui::makeSortEditorPopup(*shell, std::move(links));
        popup->widget()->setWindowTitle(QString::fromStdString(Util::localizedString("SortEditorTitle")));
        if (panels) panels->setPanel(Ui::SidePanel::sort, popup->widget());
        editor->viewController = popup;
    }
    // Compares the widget rather than only asking for a host: a host that was absent when the
    // popup was made never received it, and must not be told to place it.
    if (panels && panels->panel(Ui::SidePanel::sort) == popup->widget()) {
        // Closed, the window's frame is kept; the popup then reads the page when it shows.
        panels->place(Ui::SidePanel::sort, open ? Ui::kPanelFloating : Ui::kPanelHidden);
        popup->setOpen(open, nullptr);
        return;
    }
    // Without a host holding it, the popup opens with the header's sort button as its anchor. The
    // button is found by object name, so renaming it leaves the anchor null.
    popup->setOpen(open, shell->findChild<QWidget*>(QStringLiteral("headerSortButton")));
}

// A visible panel becomes hidden, and a hidden one returns to its stored docking: with 3 stored it
// comes back docked right, with 0 it floats.
void MainWindowAdapter::toggleFiltersPanel()
{
    const auto c = m_controller();
    const auto editor = filtersEditorOf(c);
    if (!editor || !c->preferences) return;
    m_makeFiltersPanel();
    // The presenter moves the panel through the window (placePanel) before it keeps the state.
    editor->setDockedState(editor->panelVisible()
                               ? Controller::FiltersEditorDocking::hidden
                               : Controller::FiltersEditorDocking(
                                     reopenedDocking(c->preferences->getFiltersEditorPanelDockedState())));
}

// The filters editor's view, made the first time the panel shows and from then on the
// window's side panel.
void MainWindowAdapter::m_makeFiltersPanel()
{
    const auto editor = filtersEditorOf(m_controller());
    QWidget* shell = window ? window() : nullptr;
    Ui::SidePanelHost* panels = sidePanels ? sidePanels() : nullptr;
    // Does nothing once the view exists, so it may be called before any step that needs the view.
    // While the editor, window or host is missing it gives up, and a later call tries again.
    if (m_filtersPanel || !editor || !shell || !panels) return;
    Ui::FiltersEditorLinks links;
    links.presenter = editor;
    links.fileTypes = Audio::audioFormatNames();
    // Looked up each time the editor asks, so it follows the navigation instead of holding on to
    // the page shown when the panel was made.
    links.currentPage = [this]() -> std::shared_ptr<Controller::StackPage> { return shownPage(m_controller()); };
    // The view has put the presenter's state to hidden (the placement is kept for the next
    // showing); the window follows.
    links.closed = [this] { placePanel(Ui::SidePanel::filters, Ui::kPanelHidden); };
    // Floating over a page it has nothing to edit on (an album's, after the smart playlist was
    // left), the editor steps aside until a page with rules or filter columns shows.
    links.nothingToEdit = [this](bool nothing) {
        if (Ui::SidePanelHost* host = sidePanels ? sidePanels() : nullptr) host->setAside(Ui::SidePanel::filters, nothing);
    };
    m_filtersPanel = Ui::makeFiltersEditorPanel(shell, std::move(links));
    m_filtersPanel->widget()->setWindowTitle(QString::fromStdString(Util::localizedString("FiltersEditorTitle")));
    panels->setPanel(Ui::SidePanel::filters, m_filtersPanel->widget());
    // m_filtersPanel keeps the view alive; the presenter's callback holds it weakly, so a reload
    // after the view has gone does nothing. Of the three flags only the last reaches the view.
    const std::weak_ptr<Ui::FiltersEditorPanelView> panel = m_filtersPanel;
    editor->onReloadView = [panel](bool, bool, bool keepValuesPopup) {
        if (const auto shown = panel.lock()) shown->reloadView(keepValuesPopup);
    };
}

// Moves a panel in the window without changing its presenter's docked state. To change both, start
// from requestPanelPlacement or a toggle; setting the state from here would send the call round in
// a circle.
void MainWindowAdapter::placePanel(Ui::SidePanel panel, int placement)
{
    // Moved only as the stored flag says (at the window's start, and after the panel's host
    // stored a new one).
    if (panel == Ui::SidePanel::metadata) m_metadataPanelOpen = placement != Ui::kPanelHidden;
    // The remembered metadata flag is already updated by now, even if there is no host and nothing
    // can be moved.
    Ui::SidePanelHost* panels = sidePanels ? sidePanels() : nullptr;
    if (!panels) return;
    // The view may not exist yet, as when the panel was left open in the last run. It is made and
    // told its docking before the host places it.
    if (panel == Ui::SidePanel::filters) {
        m_makeFiltersPanel();
        if (m_filtersPanel) m_filtersPanel->setPanelDocking(placement);
    }
    // A floating playlists panel shows the library's playlists as they are now.
    if (panel == Ui::SidePanel::playlists && placement == Ui::kPanelFloating) {
        if (const auto presenter = playlistsPanelOf(m_controller())) presenter->buildPlaylistsTree();
    }
    panels->place(panel, placement);
    if (windowChanged) windowChanged();
}

// Each panel has a stored frame of its own. Without preferences, or for a value outside the
// enumeration, a default rectangle comes back.
Data::PreferenceRect MainWindowAdapter::sidePanelFrame(Ui::SidePanel panel) const
{
    const auto c = m_controller();
    if (!c || !c->preferences) return {};
    switch (panel) {
    case Ui::SidePanel::playlists: return c->preferences->getPlaylistsPanelPopupFrame();
    case Ui::SidePanel::filters: return c->preferences->getFiltersEditorPanelPopupFrame();
    case Ui::SidePanel::sort: return c->preferences->getSortEditorPanelPopupFrame();
    case Ui::SidePanel::metadata: return c->preferences->getMetadataPopupFrame();
    }
    return {};
}

// Must match sidePanelFrame case by case: a new panel needs a line in both, or its saved frame is
// not the one read back.
void MainWindowAdapter::setSidePanelFrame(Ui::SidePanel panel, const Data::PreferenceRect& frame)
{
    const auto c = m_controller();
    if (!c || !c->preferences) return;
    switch (panel) {
    case Ui::SidePanel::playlists: c->preferences->setPlaylistsPanelPopupFrame(frame); break;
    case Ui::SidePanel::filters: c->preferences->setFiltersEditorPanelPopupFrame(frame); break;
    case Ui::SidePanel::sort: c->preferences->setSortEditorPanelPopupFrame(frame); break;
    case Ui::SidePanel::metadata: c->preferences->setMetadataPopupFrame(frame); break;
    }
}

// The presenters keep the state and move the panel through placePanel.
void MainWindowAdapter::requestPanelPlacement(Ui::SidePanel panel, int placement)
{
    const auto c = m_controller();
    switch (panel) {
    case Ui::SidePanel::playlists:
        if (const auto presenter = playlistsPanelOf(c)) presenter->setDockedState(placement);
        break;
    case Ui::SidePanel::filters:
        if (const auto editor = filtersEditorOf(c)) {
            // Made before the state changes, so the view is there when the presenter moves the
            // panel.
            m_makeFiltersPanel();
            editor->setDockedState(Controller::FiltersEditorDocking(placement));
        }
        break;
    case Ui::SidePanel::metadata:
        // This panel and the sort editor can only be hidden by this route; other placements are
        // ignored. Since their functions toggle, the check that the panel is open keeps a hide
        // request from opening a closed one.
        if (placement == Ui::kPanelHidden && metadataPanelOpen()) toggleMetadataPanel();
        break;
    case Ui::SidePanel::sort:
        if (placement == Ui::kPanelHidden && sortEditorOpen()) toggleSortEditor();
        break;
    }
    // Runs even if the request changed nothing, for example when the metadata panel stays open
    // over unsaved edits.
    if (windowChanged) windowChanged();
}

// The three add buttons' one rule: a new playlist of the button's kind in the selected folder;
// while one is being named, the button of its kind (or any, for a service's) gives it up and
// another button switches it to its kind.
void MainWindowAdapter::addPlaylist(int kind)
{
    const auto presenter = playlistsPanelOf(m_controller());
    if (!presenter) return;
    // The number is cast unchecked, so callers must pass a valid playlist type.
    const auto type = Data::PlaylistType(kind);
    // addButtonAction decides from three things: whether a playlist is being named, its kind, and
    // the kind of the pressed button. This switch only carries out the answer.
    switch (Playlists::addButtonAction(presenter->creatingPlaylist, presenter->pendingKind, type)) {
    case Playlists::AddButtonAction::cancel: presenter->cancelPendingCreation(); break;
    case Playlists::AddButtonAction::changeKind: presenter->changePendingKind(Playlists::PlaylistTreeNode{}, type); break;
    case Playlists::AddButtonAction::create: presenter->startCreation(std::string(), type, false); break;
    }
}

void MainWindowAdapter::newSmartPlaylist()
{
    if (const auto c = m_controller()) c->addLibrarySmartPlaylist(std::string(), true);
}

// At the window's first showing every panel goes where its presenter keeps it.
void MainWindowAdapter::sidePanelsReady()
{
    const auto c = m_controller();
    // The editor kept its placement from the last run before it had a view to fill.
    if (const auto editor = filtersEditorOf(c); editor && editor->panelVisible()) {
        // Placing comes first because it makes the view that the reload fills; the other way
        // round, the reload would find no view.
        placePanel(Ui::SidePanel::filters, int(editor->dockedState));
        editor->reload();
    }
    // The presenters already hold these states, so the panels are placed directly. A toggle here
    // would close whatever was left open.
    if (const auto presenter = playlistsPanelOf(c); presenter && presenter->dockedState != 0)
        placePanel(Ui::SidePanel::playlists, presenter->dockedState);
    if (metadataPanelOpen()) placePanel(Ui::SidePanel::metadata, Ui::kPanelFloating);
    if (sortEditorOpen()) m_showSortEditorPopup(true);
}

// Only the presenter's state is set here, and moving the panel is left to the presenter. The
// stored docking is read only when opening; closing always passes 0.
void MainWindowAdapter::togglePlaylistsPanel()
{
    const auto c = m_controller();
    const auto panel = playlistsPanelOf(c);
    if (!panel || !c->preferences) return;
    panel->setDockedState(panel->dockedState != 0 ? 0 : reopenedDocking(c->preferences->getPlaylistsPanelDockedState()));
}

// Closing asks about unsaved edits first; the stored flag changes once the panel agrees.
void MainWindowAdapter::toggleMetadataPanel()
{
    const auto c = m_controller();
    if (!c || !c->metadataPanel) return;
    // The flag picks the direction but is not changed here, so after a refused close it still
    // reads open and the next toggle asks again.
    if (metadataPanelOpen())
        c->metadataPanel->closePanel();
    else
        c->metadataPanel->openPanel();
}

bool MainWindowAdapter::sortEditorOpen() const
{
    const auto c = m_controller();
    return c && c->services && c->services->sortEditor && c->services->sortEditor->panelVisible();
}

bool MainWindowAdapter::filtersPanelShown() const
{
    const auto editor = filtersEditorOf(m_controller());
    return editor && editor->panelVisible();
}

bool MainWindowAdapter::playlistsPanelShown() const
{
    const auto panel = playlistsPanelOf(m_controller());
    return panel && panel->dockedState != 0;
}

// Reads the stored flag once and then remembers it, together with the preferences object it came
// from. Other preferences cause a new read; otherwise only placePanel updates the memory, so a
// change to the stored flag must pass through there to be seen.
bool MainWindowAdapter::metadataPanelOpen() const
{
    const auto c = m_controller();
    if (!c || !c->preferences) return false;
    // Once the earlier preferences are gone, lock gives null, which cannot equal the present ones,
    // already known not to be null. A raw address could match a new object made in the same place.
    if (m_flagOf.lock() != c->preferences || !m_metadataPanelOpen) {
        m_flagOf = c->preferences;
        m_metadataPanelOpen = c->preferences->getMetadataIsPanelOpen();
    }
    return *m_metadataPanelOpen;
}

bool MainWindowAdapter::canUndo() const
{
    const auto c = m_controller();
    return c && c->undoStack && c->undoStack->canUndo();
}

bool MainWindowAdapter::canRedo() const
{
    const auto c = m_controller();
    return c && c->undoStack && c->undoStack->canRedo();
}

// Empty also when there is no undo stack; canUndo is the way to ask whether anything can be
// undone.
std::string MainWindowAdapter::undoName() const
{
    const auto c = m_controller();
    return c && c->undoStack ? c->undoStack->undoName() : std::string();
}

std::string MainWindowAdapter::redoName() const
{
    const auto c = m_controller();
    return c && c->undoStack ? c->undoStack->redoName() : std::string();
}

// Through the controller: the info line tells what was undone, or that it could not be.
void MainWindowAdapter::undo()
{
    if (const auto c = m_controller()) c->performUndo();
}

void MainWindowAdapter::redo()
{
    if (const auto c = m_controller()) c->performRedo();
}

// NaN stands for no usable stored width. It compares unequal even to itself, so callers have to
// test for it with std::isnan.
double MainWindowAdapter::sourcesPanelWidth() const
{
    const auto c = m_controller();
    if (!c || !c->preferences) return std::numeric_limits<double>::quiet_NaN();
    const std::string text = c->preferences->getValue("SourcesPanelWidth");
    char* end = nullptr;
    // strtod sets errno when a number is out of range but does not clear it on success, so an
    // older error would make a good width look bad.
    errno = 0;
    const double width = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "240" gives 240, while "240px" stops at the p and "1e999"
    // overflows, and both are refused. Empty text needs its own test, because strtod then leaves
    // end at the terminator as if all had been read.
    if (text.empty() || *end != '\0' || errno != 0) return std::numeric_limits<double>::quiet_NaN();
    return width;
}

void MainWindowAdapter::setSourcesPanelWidth(double width)
{
    if (const auto c = m_controller(); c && c->preferences) c->preferences->setSourcesPanelWidth(width);
}

void MainWindowAdapter::quit()
{
    m_quit();
}

}  // namespace Corvelane::App
