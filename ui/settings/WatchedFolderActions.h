// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adding and removing watched folders, the same from every page that lists them (the settings
// page and the onboarding): the folder limit counted on the whole choice, each refusal told,
// and a removal (which forgets the folder's tracks) asked first. Main thread.

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Settings {
class LocalLibrarySettingsPresenter;
struct SyncFolderEntry;
}  // namespace Corvelane::Settings

namespace Corvelane::Ui {

class Alert;
class OpenPanel;

struct FolderQuestions {
    // The presenter now (null once the page closed: nothing more is added).
    std::function<std::shared_ptr<Settings::LocalLibrarySettingsPresenter>()> local;
    std::function<std::unique_ptr<Alert>()> alert;
    std::function<std::unique_ptr<OpenPanel>()> openPanel;
};

// Warns or refuses past the limits, lets the user choose folders and adds each, telling every
// refusal. `from` names the page in the log.
void addWatchedFolders(const FolderQuestions& questions, const std::string& from);

// Asks whether to remove the folder with its tracks; `answer` gets the button (0 removes).
void askWatchedFolderRemoval(Controller::AppController& app, const Settings::SyncFolderEntry& folder,
                             std::function<void(int)> answer);

}  // namespace Corvelane::Ui
