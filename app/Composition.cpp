#include "app/Composition.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/records/AdminLists.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/navigation/PageNavigationHost.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/RemoteHost.h"
#include "remote/views/SourceListRoute.h"

namespace Corvelane::App {

void composeController(Controller::AppController& controller)
{
    // The folders can change only when no administrator fixed them.
    controller.makeLocalLibrarySettings = [](Controller::AppController& app,
                                             std::shared_ptr<Data::LocalLibraryMediaSync> folderSync)
        -> std::shared_ptr<Controller::LocalLibrarySettingsPresenter> {
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = app.libraryDatabase.get();
        links.preferences = app.preferences;
        links.folderSync = std::move(folderSync);
        links.appController = app.weakSelf();
        auto librarySettings = Settings::LocalLibrarySettingsPresenter::create(links, Controller::syncedLibraryPaths.empty());
        librarySettings->remoteControl = app.remoteControl;
        return librarySettings;
    };
    // Every navigation of the content area goes through the one history, from the start on.
    if (!controller.navigation)
        controller.navigation =
            Controller::NavigationHistory::create(Controller::makePageNavigationHost(controller.weakSelf()));
}

void composeRemoteHost(Remote::RemoteHost& host,
                       const std::shared_ptr<std::weak_ptr<Controller::AppController>>& controller)
{
    // A client without a page of its own opens the start location the desktop would show.
    host.rootLocation = [controller]() -> Data::NavItem {
        const auto app = controller->lock();
        if (!app || !app->navigation) return Remote::defaultRootLocation();
        return app->navigation->makeRootLocation(false);
    };
}

void showStartLocation(Controller::AppController& controller)
{
    if (!controller.navigation) return;
    if (controller.preferences)
        controller.navigation->restore(Controller::NavigationHistory::readSavedForm(
            controller.preferences->getValue("LibrarySavedNavigationHistory")));
    controller.navigation->navigateToRoot(true);
}

}  // namespace Corvelane::App
