// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/WatchedFolderActions.h"

#include "controller/app/AppController.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/settings/LibraryFolderRules.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "ui/kit/Alert.h"

namespace Corvelane::Ui {

namespace {

// Adds the folders a user picks and asks before one is removed, reaching presenter, alerts and
// panel through the callbacks it is given. Adding judges the limit twice, for one folder before
// the panel opens and for the whole choice after it, then adds the paths one by one. Removal only
// asks: the caller's answer function gets the button and has to act on it.
void tellTooMany(const FolderQuestions& questions, Settings::FolderAddAlert alert)
{
    if (alert == Settings::FolderAddAlert::none) return;
    questions.alert()->run(alert == Settings::FolderAddAlert::critical ? AlertStyle::Critical : AlertStyle::Warning,
                           Util::localizedString("SettingsLibAddTooManyFolderAlertText"),
                           Util::localizedString("SettingsLibAddTooManyFolderAlertInfo"),
                           {Util::localizedString("OkButton")});
}

}  // namespace

void addWatchedFolders(const FolderQuestions& questions, const std::string& from)
{
    const auto local = questions.local();
    if (!local) return;
    const std::size_t existing = local->syncFolders.size();
    // Asks whether even one more folder fits, so the panel does not open when no choice could be
    // accepted.
    const auto before = Settings::folderAddVerdict(existing, 1);
    tellTooMany(questions, before.alert);
    if (!before.add) return;
    const auto chosen = questions.openPanel()->chooseFolders(Util::localizedString("SettingsLibAddOpenTitle"));
    if (chosen.empty()) return;
    // The whole choice counts: several folders at once cannot pass the limit.
    const auto after = Settings::folderAddVerdict(existing, chosen.size());
    // The same alert is not shown twice: a warning before and after the panel gives one dialog, a
    // warning followed by a critical verdict gives two.
    if (after.alert != before.alert) tellTooMany(questions, after.alert);
    if (!after.add) return;
    for (const auto& path : chosen) {
        // The page may have closed while a question was open.
        const auto still = questions.local();
        if (!still) return;
        const auto outcome = still->addFolder(path);
        logMessage("Folder added from " + from + ": " + path + " (" + std::to_string(int(outcome)) + ")",
                   Util::LogInfo);
        // Only these two outcomes are told, and the loop goes on after the alert: if the second of
        // three folders is refused, the third is still tried.
        if (outcome == Settings::LocalLibrarySettingsPresenter::AddOutcome::refused ||
            outcome == Settings::LocalLibrarySettingsPresenter::AddOutcome::holdsVolume)
            questions.alert()->run(
                AlertStyle::Critical, Util::localizedString("SettingsLibAddFatalErrorAlertText"),
                Settings::formatWithName(Util::localizedString("SettingsLibAddFatalErrorAlertInfo"), path, 511),
                {Util::localizedString("OkButton")});
    }
}

void askWatchedFolderRemoval(Controller::AppController& app, const Settings::SyncFolderEntry& folder,
                             std::function<void(int)> answer)
{
    const std::string fullPath = Settings::folderFullPath(folder);
    // The order of the captions sets the numbers the answer receives: removal is 0 and cancelling
    // is 1, so swapping them would swap their meaning. The popup's second value is dropped.
    app.showPopupWithValue(Util::localizedString("WarningPopupSettingsLocalRemoveFolderTitle"),
                           Settings::formatWithName(Util::localizedString("WarningPopupSettingsLocalRemoveFolderText"),
                                                    fullPath, 1023),
                           {Util::localizedString("WarningPopupSettingsLocalRemoveFolderTitle"),
                            Util::localizedString("CancelButton")},
                           false, [answer = std::move(answer)](int button, bool) { answer(button); });
}

}  // namespace Corvelane::Ui
