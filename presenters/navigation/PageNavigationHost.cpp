// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/navigation/PageNavigationHost.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "audio/output/AudioOutput.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/favorites/FavoritesQueries.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TilePictures.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/StackPageFactory.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <stdexcept>

namespace Corvelane::Controller {

namespace {

bool opensFromTheHeader(Data::NavViewType kind)
{
    using K = Data::NavViewType;
    return kind == K::settings || kind == K::tracksPlayQueue || kind == K::tracksHistory || kind == K::globalSearch;
}

class PageNavigationHost final : public NavigationHost {
public:
    PageNavigationHost(std::weak_ptr<AppController> controller, PageWindow window)
        : m_controller(std::move(controller)), m_window(std::move(window))
    {
    }

    std::shared_ptr<ContentStackPresenter> makeStackPresenter(const Data::NavItem& item) override
    {
        // The placeholder page (kind `empty`, a message and nothing else) has no page object.
        if (item.viewType == Data::NavViewType::empty) return m_presenter(item, nullptr);
        const auto controller = m_controller.lock();
        auto page = buildStackPage(controller.get(), item, ListModelMode::App);
        // The pages the window's header opens are places in the history before their content
        // exists: the header's toggles and back and forward work on them.
        if (!page && opensFromTheHeader(item.viewType)) return m_presenter(item, nullptr);
        if (!page) throw std::runtime_error("Wrong navitem");
        return m_presenter(item, std::move(page));
    }
    void installPageView(const std::shared_ptr<ContentStackPresenter>& presenter) override
    {
        const auto stack = std::dynamic_pointer_cast<MainStackPresenter>(presenter);
        if (!stack) return;
        if (stack->view()) stack->view()->showPage();
        stack->viewWillAppear();
    }
    // A page that is no playlist leaves no row chosen in the playlists panel: the row chosen
    // before opens its page again when clicked.
    void deselectPlaylist() override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->services) return;
        if (const auto panel = std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(controller->services->playlistsPanel))
            panel->selectPlaylist(std::nullopt);
    }
    void reloadFiltersEditor() override
    {
        const auto controller = m_controller.lock();
        if (controller && controller->services && controller->services->filtersEditor)
            controller->services->filtersEditor->reload();
    }
    void syncSidebarSelection(const Data::NavItem& item) override
    {
        const auto controller = m_controller.lock();
        if (controller && controller->services && controller->services->sourceList)
            controller->services->sourceList->syncSelection(item);
    }
    void updateHeaderButtons(Data::NavViewType) override { m_buttonsChanged(); }
    void updateNavigationButtons(bool, bool) override { m_buttonsChanged(); }
    // What the registry knows of the service, and whether the controller signs it in now.
    ServiceState serviceState(Streaming::Service service) override
    {
        ServiceState state;
        const auto controller = m_controller.lock();
        const auto registry = controller ? controller->onlineRegistry : nullptr;
        if (!registry) return state;
        state.hasCredentials = registry->hasCredentials(service);
        const auto client = state.hasCredentials ? registry->client(service) : nullptr;
        state.loggedIn = client && client->isLoggedIn();
        state.signingIn = controller->isSigningIn(service);
        return state;
    }
    bool anyServiceLoggedIn() override
    {
        for (const auto service : Streaming::allServices)
            if (serviceState(service).loggedIn) return true;
        return false;
    }
    bool onboardingPending() override
    {
        return Util::UserDefaults::getInteger("ShowOnboarding") != 0 &&
               Util::UserDefaults::getInteger("RemainingOnboardings") > 0;
    }
    std::int64_t favoriteAlbumTrackCount() override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->libraryDatabase) return 0;
        auto& database = *controller->libraryDatabase;
        return database.runSync([&database] { return Data::FavoritesQueries::favoriteAlbumTrackTotals(database).first; });
    }
    int sourceListStartupView() override
    {
        const auto controller = m_controller.lock();
        return controller && controller->preferences ? controller->preferences->getSourceListStartupView() : 0;
    }
    std::optional<std::vector<Data::SourceListItemKey>> activeSearchSources() override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->services || !controller->services->sourceList) return std::nullopt;
        const auto& sources = controller->services->sourceList->activeSearchSources;
        return std::vector<Data::SourceListItemKey>(sources.begin(), sources.end());
    }

private:
    std::shared_ptr<ContentStackPresenter> m_presenter(const Data::NavItem& item, std::shared_ptr<StackPage> page)
    {
        auto view = m_window.makeView ? m_window.makeView(item) : nullptr;
        MainStackPresenter::ModelMaker makeModel;
        const std::weak_ptr<AppController> weak = m_controller;
        // A page whose filter rows changed shows them in the filters editor.
        if (page)
            page->onFiltersChanged = [weak] {
                const auto controller = weak.lock();
                if (controller && controller->services && controller->services->filtersEditor)
                    controller->services->filtersEditor->reload();
            };
        // Lists are made only for a page someone sees.
        if (view && page) {
            makeModel = [weak, views = m_window.listViews](const Data::StackSection& section) -> std::shared_ptr<ListModel> {
                const auto controller = weak.lock();
                if (!controller) return nullptr;
                auto model = makeListModel(controller.get(), ListModelMode::App, section);
                if (model) setListViewFactory(*model, views);
                return model;
            };
        }
        auto presenter = std::make_shared<MainStackPresenter>(item.viewType, std::move(page), std::move(makeModel),
                                                              std::move(view));
        if (presenter->view()) presenter->view()->setController(presenter);
        presenter->navigate = [weak](const Data::NavItem& next) {
            const auto controller = weak.lock();
            if (controller && controller->navigation) controller->navigation->navigateTo(next, true);
        };
        presenter->navigateBack = [weak](std::uint64_t steps) {
            const auto controller = weak.lock();
            if (controller && controller->navigation) controller->navigation->navigateBack(steps);
        };
        presenter->openInBrowser = [](const std::string& address) { Util::openUrlInBrowser(address); };
        presenter->shuffleOn = [weak] {
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->playbackController)
                controller->services->playbackController->setShuffle(true);
        };
        // The track playing stays where the output plays it; the mirror of another player's
        // queue is that player's to clear.
        presenter->clearPlayQueue = [weak] {
            const auto controller = weak.lock();
            const auto* playback = controller && controller->services ? controller->services->playbackController.get()
                                                                       : nullptr;
            const auto queue = playback ? std::dynamic_pointer_cast<LocalPlayQueue>(playback->playQueue) : nullptr;
            if (!queue || queue->isITunesQueue()) return;
            const std::size_t before = queue->count();
            queue->prune(playback->audioOutput && playback->audioOutput->isRunning());
            // How many went, on the info line a reader hears, as a Delete of queue rows says it:
            // the table left with the playing track alone says nothing of them.
            const std::size_t after = queue->count();
            if (before > after)
                controller->showInfoLine(countedTracksText("PlayQueueDeleted1Track", "PlayQueueDeletedTracks", before - after),
                                         4.0);
        };
        // The header's picture is read as a tile's is, at the tile size the header shows.
        presenter->fetchHeaderImage = [weak](const std::string& address, std::function<void(std::string)> done) {
            const auto controller = weak.lock();
            if (!controller) return done({});
            appTilePictureFetch(controller.get())(address, 400, [done = std::move(done)](bool ok, Data::ImageBytes bytes) {
                std::string encoded = Data::isPicture(ok, bytes) ? std::string(bytes->begin(), bytes->end()) : std::string();
                Dispatch::runOnMain([done, encoded = std::move(encoded)]() mutable { done(std::move(encoded)); });
            });
        };
        // A page built after it was shown (its record read on the database thread, a service's
        // answer) has the header's buttons follow what it now offers (zoom, display, sort).
        presenter->sectionsBuilt = [weak, buttonsChanged = m_window.buttonsChanged] {
            if (buttonsChanged) buttonsChanged();
            const auto controller = weak.lock();
            if (controller && controller->services && controller->services->sortEditor)
                controller->services->sortEditor->reloadFromPage();
        };
        return presenter;
    }

    void m_buttonsChanged() const
    {
        if (m_window.buttonsChanged) m_window.buttonsChanged();
    }

    std::weak_ptr<AppController> m_controller;
    PageWindow m_window;
};

}  // namespace

std::shared_ptr<NavigationHost> makePageNavigationHost(std::weak_ptr<AppController> controller, PageWindow window)
{
    return std::make_shared<PageNavigationHost>(std::move(controller), std::move(window));
}

}  // namespace Corvelane::Controller
