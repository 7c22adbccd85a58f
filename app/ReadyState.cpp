// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReadyState.h"

#include "app/Composition.h"
#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/AdminLists.h"
#include "library/db/LibraryDatabase.h"
#include "presenters/playlists/PlaylistsMenuTree.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <utility>

namespace Corvelane::App {

std::optional<Ui::OnboardingStart> onboardingAtReady(std::int64_t showOnboarding, std::int64_t remaining,
                                                      bool tookOverOlderLibrary)
{
    const std::int64_t passes = showOnboarding == 0 ? 0 : remaining;
    if (passes < 1) return std::nullopt;
    return passes == 1 || tookOverOlderLibrary ? Ui::OnboardingStart::ProductTour : Ui::OnboardingStart::InitialSetup;
}

void openOnboardingOrDebugNotice(Controller::AppController& controller, Ui::UiFactory& factory)
{
    using Util::UserDefaults;
    const auto start = onboardingAtReady(UserDefaults::getInteger("ShowOnboarding"),
                                         UserDefaults::getInteger("RemainingOnboardings"),
                                         controller.tookOverOlderLibrary);
    if (!start) {
        controller.startDebugLog(UserDefaults::getInteger("EnableDebugLogs") != 0);
        return;
    }
    controller.openOnboardingIfRemaining(factory.makeOnboardingView(*start));
}

void showLaunchWindows(Ui::UiFactory& factory)
{
    factory.showSplash();
    factory.makeMainWindow();
}

void enterReadyState(Controller::AppController& controller, Ui::UiFactory& factory)
{
    factory.closeSplash();
    factory.makeRootView();
    if (controller.services && controller.services->playbackController &&
        controller.services->playbackController->transportBar) {
        auto& bridge = *controller.services->playbackController->transportBar;
        // The favourite and add-to-playlist actions of the transport views act on the library.
        bridge.trackActions.database = controller.libraryDatabase.get();
        bridge.trackActions.undoStack = controller.undoStack.get();
        std::weak_ptr<Controller::PlaybackController> player = controller.services->playbackController;
        // The add-to-playlist menu offers the playlists panel's tree as it is when it opens.
        bridge.trackActions.readPlaylistsPanel = [app = controller.weakSelf()](Controller::TrackActionsBridge& actions) {
            const auto c = app.lock();
            const auto panel = c && c->services
                                   ? std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(c->services->playlistsPanel)
                                   : nullptr;
            Playlists::readPlaylistsPanel(panel.get(), actions);
        };
        bridge.trackActions.showInfoLine = [player](const std::string& text, int) {
            if (auto p = player.lock(); p && p->transportBar) p->transportBar->viewState.viewController->showInfoLine(text);
        };
        bridge.setView(factory.transportView());
    }
    factory.showMainWindow();
    if (Controller::startWithMiniPlayer) factory.showMiniPlayer();
    factory.stateChanged();
    openOnboardingOrDebugNotice(controller, factory);
    // The start page last, still before the first frame is painted: its read of the library
    // (every album of the grid) goes to the database thread behind the reads the window and
    // the onboarding make while they are built, which would otherwise wait for all of it.
    showStartLocation(controller);
    // The start's check of the whole library file reads all of it on a core of its own: it
    // waits for the first frame (or for a write, which needs it done first).
    if (controller.libraryDatabase)
        factory.afterFirstFrame([library = std::weak_ptr<Data::LibraryDatabase>(controller.libraryDatabase)] {
            if (const auto open = library.lock()) open->letStartCheckRun();
        });
}

}  // namespace Corvelane::App
