#include "app/MainWindowAdapter.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/pages/MainStackPresenter.h"
#include "ui/main/MenuCommands.h"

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
