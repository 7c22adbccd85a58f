#include "app/MainWindowAdapter.h"

#include "app/AudioWindows.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/TrackSlot.h"
#include "audio/source/AudioFormatNames.h"
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPage.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/sorting/SortEditorPresenter.h"
#include "remote/events/RemoteEvents.h"
#include "ui/filters/FiltersEditorPanel.h"
#include "ui/main/MenuCommands.h"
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

std::shared_ptr<Controller::PlaybackController> playerOf(const std::shared_ptr<Controller::AppController>& c)
{
    return c && c->services ? c->services->playbackController : nullptr;
}

std::shared_ptr<Controller::StackPage> shownPage(const std::shared_ptr<Controller::AppController>& c)
{
    if (!c || !c->navigation) return nullptr;
    const auto stack = std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter());
    return stack ? stack->page() : nullptr;
}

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
    return stored >= 1 && stored <= 3 ? stored : 1;
}

}  // namespace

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
    case Ui::kBatchAnalysisPage:
        item.name = Util::localizedString("AudioDynTitle");
        item.integerId = -1;
        break;
    default: return;
    }
    c->navigation->navigateTo(std::move(item), true);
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

std::shared_ptr<Ui::TransportActions> MainWindowAdapter::transportActions()
{
    auto actions = std::make_shared<Ui::TransportActions>(playerOf(m_controller()));
    actions->openPlayQueue = [this] { openPage(Ui::kPlayQueuePage); };
    actions->openHistory = [this] { openPage(Ui::kHistoryPage); };
    if (const auto c = m_controller()) composeAudioWindows(*c);
    actions->openDeviceSelection = [this] {
        if (const auto c = m_controller()) c->showAudioSettings(false);
    };
    actions->openVolumeSettings = [this] {
        if (const auto c = m_controller()) showVolumeSettings(*c);
    };
    actions->openLink = [this](const Data::LinkItem& link) {
        if (const auto c = m_controller(); c && c->navigation) c->navigation->navigateTo(Data::linkNavItem(link), true);
    };
    return actions;
}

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
    if (!c || !c->navigation || !std::isfinite(fraction)) return;
    const auto stack = std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter());
    const auto page = stack ? stack->page() : nullptr;
    if (!page || !(page->zoomMaximum > page->zoomMinimum)) return;
    const double size = Ui::zoomedSize(std::clamp(fraction, 0.0, 1.0), {page->zoomMinimum, page->zoomMaximum});
    stack->cellSize = size;
    for (const auto& model : stack->sections())
        if (model) model->setItemSize(live, Ui::sectionItemSize(size, model->imageAspectRatio));
    if (!live) page->setCellSize(size);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Page zoom: cell size " + std::to_string(int(std::lround(size))) + (live ? " (live)" : ""),
                   Util::LogDebug);
}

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

void MainWindowAdapter::m_showSortEditorPopup(bool open)
{
    const auto c = m_controller();
    const auto editor =
        std::dynamic_pointer_cast<Controller::SortEditorPresenter>(c && c->services ? c->services->sortEditor : nullptr);
    QWidget* shell = window ? window() : nullptr;
    if (!editor || !shell) return;
    // The presenter owns its view; the popup's widgets are the window's children.
    auto popup = std::dynamic_pointer_cast<Ui::SortEditorPopupView>(editor->viewController);
    if (!popup) {
        if (!open) return;
        Ui::SortEditorLinks links;
        const std::weak_ptr<Controller::AppController> weak = c;
        links.currentStack = [weak]() -> std::shared_ptr<Controller::MainStackPresenter> {
            const auto controller = weak.lock();
            if (!controller || !controller->navigation) return nullptr;
            return std::dynamic_pointer_cast<Controller::MainStackPresenter>(controller->navigation->presenter());
        };
        links.presenter = editor;
        links.closed = [this] {
            if (windowChanged) windowChanged();
        };
        popup = Ui::makeSortEditorPopup(*shell, std::move(links));
        editor->viewController = popup;
    }
    popup->setOpen(open, shell->findChild<QWidget*>(QStringLiteral("headerSortButton")));
}

void MainWindowAdapter::toggleFiltersPanel()
{
    const auto c = m_controller();
    const auto editor = filtersEditorOf(c);
    if (!editor || !c->preferences) return;
    editor->setDockedState(editor->panelVisible()
                               ? Controller::FiltersEditorDocking::hidden
                               : Controller::FiltersEditorDocking(
                                     reopenedDocking(c->preferences->getFiltersEditorPanelDockedState())));
    m_showFiltersPanel();
}

// Until the window docks its side panels, the filters editor floats over it in a tool window
// of its own, whatever placement is stored.
void MainWindowAdapter::m_showFiltersPanel()
{
    const auto editor = filtersEditorOf(m_controller());
    QWidget* shell = window ? window() : nullptr;
    if (!editor || !shell) return;
    if (!m_filtersPanel) {
        if (!editor->panelVisible()) return;
        Ui::FiltersEditorLinks links;
        links.presenter = editor;
        links.fileTypes = Audio::audioFormatNames();
        links.currentPage = [this]() -> std::shared_ptr<Controller::StackPage> {
            const auto c = m_controller();
            const auto stack = c && c->navigation
                                   ? std::dynamic_pointer_cast<Controller::MainStackPresenter>(c->navigation->presenter())
                                   : nullptr;
            return stack ? stack->page() : nullptr;
        };
        links.closed = [this] {
            m_showFiltersPanel();
            if (windowChanged) windowChanged();
        };
        m_filtersPanel = Ui::makeFiltersEditorPanel(shell, std::move(links));
        m_filtersPanel->widget()->setWindowFlag(Qt::Tool, true);
        m_filtersPanel->widget()->setWindowTitle(QString::fromStdString(Util::localizedString("FiltersEditorTitle")));
        const std::weak_ptr<Ui::FiltersEditorPanelView> panel = m_filtersPanel;
        editor->onReloadView = [panel](bool, bool, bool keepValuesPopup) {
            if (const auto shown = panel.lock()) shown->reloadView(keepValuesPopup);
        };
        editor->reload();
    }
    m_filtersPanel->setPanelDocking(int(editor->dockedState));
    QWidget* floating = m_filtersPanel->widget();
    if (!floating) return;
    if (!editor->panelVisible()) {
        floating->hide();
        return;
    }
    floating->move(shell->mapToGlobal(QPoint(std::max(0, shell->width() - floating->width() - 24), 90)));
    floating->show();
    floating->raise();
}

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

bool MainWindowAdapter::metadataPanelOpen() const
{
    const auto c = m_controller();
    return c && c->preferences && c->preferences->getMetadataIsPanelOpen();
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

double MainWindowAdapter::sourcesPanelWidth() const
{
    const auto c = m_controller();
    if (!c || !c->preferences) return std::numeric_limits<double>::quiet_NaN();
    const std::string text = c->preferences->getValue("SourcesPanelWidth");
    char* end = nullptr;
    errno = 0;
    const double width = std::strtod(text.c_str(), &end);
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
