#include "app/Composition.h"

#include "controller/app/AppController.h"
#include "foundation/records/AdminLists.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"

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
}

}  // namespace Corvelane::App
