// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/GeneralSettingsListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/OnlineServices.h"
#include "foundation/defaults/Prefs.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/location/DatabaseLocation.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/DatabaseLocationChoice.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "presenters/settings/StreamingSettingsPresenter.h"

#include <functional>

namespace Corvelane::Controller {

namespace {

using Util::localizedString;

// Connects the settings page's view to the presenters behind it and runs the dialogs that relocate
// the library. While the page is open, callbacks set on the local-library and streaming presenters
// lead back to the view; close replaces them with empty ones. A relocation goes from the chosen
// path through a question and a warning to stored preferences, and ends in a restart. The dialog
// and presenter callbacks hold the model weakly, so a page that has gone simply ends the chain.
std::weak_ptr<GeneralSettingsListModel> weakSettingsModel(GeneralSettingsListModel& model)
{
    return std::static_pointer_cast<GeneralSettingsListModel>(model.shared_from_this());
}

}  // namespace

GeneralSettingsListModel::GeneralSettingsListModel(AppController* appController, ListModelMode mode,
                                                   std::shared_ptr<ListModel> detailedAudio, std::int64_t tab)
    : ItemlessListModel(appController, mode), detailedAudioSettings(std::move(detailedAudio)), initialTab(tab)
{
    // Read in the body, once the base class has its controller.
    offline = m_networkOffline();
    // The controller is captured as a plain pointer and must outlive this callback. The general
    // presenter is looked up at the call, so one set after this constructor is found too; without
    // it nothing restarts.
    onRestart = [app = appController] {
        const auto general =
            app ? std::dynamic_pointer_cast<Settings::GeneralSettingsPresenter>(app->generalSettings) : nullptr;
        if (general) general->onRestart();
    };
}

GeneralSettingsListModel::~GeneralSettingsListModel() = default;

// Null without a controller, without a presenter, or when the presenter is of another type;
// callers then skip their local-library steps.
std::shared_ptr<Settings::LocalLibrarySettingsPresenter> GeneralSettingsListModel::m_localLibrary() const
{
    return appController ? std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(
                               appController->localLibrarySettings)
                         : nullptr;
}

std::shared_ptr<Settings::StreamingSettingsPresenter> GeneralSettingsListModel::m_streaming() const
{
    return appController
               ? std::dynamic_pointer_cast<Settings::StreamingSettingsPresenter>(appController->streamingSettings)
               : nullptr;
}

// With no controller or no registry the answer is false, so the page counts as online.
bool GeneralSettingsListModel::m_networkOffline() const
{
    return appController && appController->onlineRegistry && appController->onlineRegistry->isOffline();
}

void GeneralSettingsListModel::open(double width)
{
    if (const auto local = m_localLibrary()) {
        // weak_from_this gives an empty pointer for a model that is not shared, so open does not
        // throw there as reload does; the callback then does nothing.
        local->onFingerprintingUpdate = [weak = std::weak_ptr<ListModel>(weak_from_this())](
                                            const std::string& progress, const std::string& noMbid) {
            const auto self = std::static_pointer_cast<GeneralSettingsListModel>(weak.lock());
            if (self && self->settingsView) self->settingsView->updateFingerprintingControls(progress, noMbid);
        };
    }
    if (detailedAudioSettings) detailedAudioSettings->open(width);
    ListModel::prepare();
    // A scaled display gets a row a quarter larger: a width of 800 gives 1000 at scale 2, and 800
    // at scale 1.
    itemSize = backingScaleFactor > 1.0 ? 1.25 * width : width;
    // Only the App mode owns a view here; close tests the same mode, so creation and destruction
    // stay paired.
    if (mode == ListModelMode::App) createView();
}

// The argument is ignored: the embedded model is told to save its state in either case.
void GeneralSettingsListModel::close(bool)
{
    if (const auto local = m_localLibrary()) {
        // Lambdas that do nothing, not empty functions, keep the callbacks callable: calling an
        // empty std::function would throw.
        local->onSettingsViewUpdate = [] {};
        local->onFingerprintingUpdate = [](const std::string&, const std::string&) {};
    }
    if (const auto streaming = m_streaming()) {
        streaming->settingsWindowListener = [] {};
        streaming->onVoucherRetrieving = [](Streaming::Service) {};
    }
    if (detailedAudioSettings) detailedAudioSettings->close(true);
    if (mode == ListModelMode::App) destroyView();
}

void GeneralSettingsListModel::reload(bool restoreScroll)
{
    // The embedded detailed audio model takes this flag as its wish for the load display, not as a
    // scroll position.
    if (detailedAudioSettings) detailedAudioSettings->reload(restoreScroll);
    // Throws std::bad_weak_ptr when the model is not shared.
    const auto self = std::static_pointer_cast<GeneralSettingsListModel>(shared_from_this());
    const std::weak_ptr<GeneralSettingsListModel> weak = self;
    if (const auto local = m_localLibrary()) {
        // The folders as last read show now; read again off the main thread (the database
        // thread may be busy with the start's work), they reload the page once they come.
        local->onSettingsViewUpdate = [weak] {
            if (const auto model = weak.lock()) model->reloadView(1, true);
        };
        // The listener above must be in place first, since the result of this read is announced
        // through it.
        local->refreshBehind();
        if (settingsView) settingsView->updateFingerprintingControls(local->fingerprintingProgressText(), std::string());
    }
    // Copied before reloadView below, so the view finds the new value.
    offline = m_networkOffline();
    if (const auto streaming = m_streaming()) {
        // Silenced while update runs, so that its notices don't reload the page halfway through;
        // the reload at the end shows the result once.
        streaming->settingsWindowListener = [] {};
        streaming->update();
        streaming->settingsWindowListener = [weak] {
            if (const auto model = weak.lock()) model->reloadView(0, false);
        };
        streaming->onVoucherRetrieving = [weak](Streaming::Service service) {
            if (const auto model = weak.lock()) model->showVoucherRetrieving(service);
        };
    }
    reloadView(0, false);
}

void GeneralSettingsListModel::setPlaybackState(int state)
{
    // Both models need the state: the base class keeps this one's, and the embedded model is told
    // separately.
    ListModel::setPlaybackState(state);
    if (detailedAudioSettings) detailedAudioSettings->setPlaybackState(state);
}

void GeneralSettingsListModel::refreshHeader(bool playing)
{
    if (detailedAudioSettings) detailedAudioSettings->refreshHeader(playing);
}

void GeneralSettingsListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool)
{
    // Checked here so that an empty reply fails in the same way, whatever type PageReply is.
    if (!reply) throw std::bad_function_call();
    reply(std::string());
}

void GeneralSettingsListModel::reloadView(std::size_t flags, bool animate)
{
    // Any nonzero flag means keep the scroll position: the folder update passes 1, a full reload
    // passes 0.
    if (settingsView) settingsView->reload(flags != 0, animate, initialTab);
}

void GeneralSettingsListModel::createView()
{
    if (settingsView) settingsView->create();
}

void GeneralSettingsListModel::destroyView()
{
    if (settingsView) settingsView->destroy();
}

void GeneralSettingsListModel::showVoucherRetrieving(Streaming::Service service)
{
    const auto streaming = m_streaming();
    // Without the streaming presenter or a view there is nowhere to show the text.
    if (!streaming || !settingsView) return;
    const auto snapshot = streaming->snapshot();
    if (!snapshot) return;
    // No break after a match, because a service may appear more than once: matches at 0 and 2 both
    // show the text. The index is the position in the snapshot, which the view must share.
    for (std::size_t i = 0; i < snapshot->services.size(); ++i)
        if (snapshot->services[i].service == service)
            settingsView->showPromotionText(i, localizedString("SettingsStrmVoucherRetrieving"));
}

// Looks the local-library presenter up when the answer comes, not when the question is asked, and
// then hands over to the other overload.
std::function<void(int)> GeneralSettingsListModel::removeFolderAnswer(std::weak_ptr<GeneralSettingsListModel> model,
                                                                      std::string fullPath, std::string volumeUuid,
                                                                      std::string mountPoint)
{
    return [model = std::move(model), fullPath = std::move(fullPath), volumeUuid = std::move(volumeUuid),
            mountPoint = std::move(mountPoint)](int answer) {
        const auto self = model.lock();
        if (self) removeFolderAnswer(self->m_localLibrary(), fullPath, volumeUuid, mountPoint)(answer);
    };
}

std::function<void(int)> GeneralSettingsListModel::removeFolderAnswer(
    std::weak_ptr<Settings::LocalLibrarySettingsPresenter> local, std::string fullPath, std::string volumeUuid,
    std::string mountPoint)
{
    return [local = std::move(local), fullPath = std::move(fullPath), volumeUuid = std::move(volumeUuid),
            mountPoint = std::move(mountPoint)](int answer) {
        const auto presenter = local.lock();
        if (!presenter) return;
        // Any other answer reads the folders again, which brings the list back to what is stored.
        if (answer == 0)
            presenter->removeSyncFolder(fullPath, volumeUuid, mountPoint);
        else
            presenter->refresh();
    };
}

// First link of the relocation chain: this answer, then the warning, then the stored choice, then
// the restart popup. Nothing is stored before the warning is accepted.
std::function<void(int)> GeneralSettingsListModel::databaseMoveAnswer(std::weak_ptr<GeneralSettingsListModel> model,
                                                                      std::string targetPath)
{
    return [model = std::move(model), path = std::move(targetPath)](int choice) {
        if (choice == static_cast<int>(DatabaseMoveChoice::cancel)) return;
        // The number is cast unchecked; a value outside the enumeration still raises the warning,
        // but m_applyDatabaseMoveChoice then stores nothing for it.
        Dispatch::runOnMain([model, path, choice] {
            if (const auto self = model.lock()) self->m_showDatabaseMoveWarning(static_cast<DatabaseMoveChoice>(choice), path);
        });
    };
}

void GeneralSettingsListModel::m_showDatabaseMoveWarning(DatabaseMoveChoice choice, const std::string& path)
{
    // Without a controller no warning can be shown, and so the choice is dropped.
    if (!appController) return;
    appController->showPopup(localizedString("DbMoveWarningTitle"), localizedString("DbMoveWarningText"),
                             {localizedString("CancelButton"), localizedString("OkButton")},
                             [weak = weakSettingsModel(*this), choice, path](int answer) {
                                 if (const auto self = weak.lock()) self->m_applyDatabaseMoveChoice(choice, path, answer);
                             });
}

void GeneralSettingsListModel::m_applyDatabaseMoveChoice(DatabaseMoveChoice choice, const std::string& path, int answer)
{
    // 0 is the warning's Cancel button, the first in its list.
    if (answer == 0) return;
    switch (choice) {
    case DatabaseMoveChoice::move:
        // Move and copy record the path as the new location and leave the current one in place,
        // since the old file is still needed as the source.
        Settings::Prefs::setNewDatabaseLocation(path);
        Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 1);
        break;
    case DatabaseMoveChoice::copy:
        Settings::Prefs::setNewDatabaseLocation(path);
        // Written as 0 and not left out, because an earlier choice of move may have left a 1.
        Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 0);
        break;
    case DatabaseMoveChoice::createNew:
        // A new library has no source, so its path becomes the library's location directly.
        Settings::Prefs::setDatabaseLocation(path);
        Util::UserDefaults::setInteger("DatabaseCreateNew", 1);
        break;
    default:
        // Returns instead of breaking, so that no restart is offered when nothing was stored.
        return;
    }
    Dispatch::runOnMain([weak = weakSettingsModel(*this)] {
        if (const auto self = weak.lock()) self->confirmDatabaseMove();
    });
}

void GeneralSettingsListModel::confirmDatabaseMove()
{
    // Taken before the controller is tested, so a model that is not shared throws even without a
    // controller.
    const auto self = std::static_pointer_cast<GeneralSettingsListModel>(shared_from_this());
    if (!appController) return;
    // The popup has one button and its answer is not read: however it is answered, the restart
    // follows.
    appController->showPopup(localizedString("DbMoveRestartTitle"), localizedString("DbMoveRestartText"),
                             {localizedString("OkButton")}, [weak = std::weak_ptr<GeneralSettingsListModel>(self)](int) {
                                 Dispatch::runOnMain([weak] {
                                     if (const auto model = weak.lock()) model->m_restartForDatabaseMove();
                                 });
                             });
}

void GeneralSettingsListModel::changeDatabaseLocation(const std::string& chosen, bool chosenIsFolder)
{
    // The chosen path is never used as it stands. A file "/Music/old.db" becomes the library's
    // file name inside "/Music", and the kind is then read for that target.
    const std::string target = Settings::databaseTargetFor(chosen, chosenIsFolder);
    const auto kind = Settings::databaseTargetKind(target);
    switch (Settings::databaseMoveStep(target, Data::databaseFileLocation(), kind)) {
    case Settings::DatabaseMoveStep::nothing:
        return;
    case Settings::DatabaseMoveStep::adoptAndRestart:
        // Stored before the popup, so the adopted library is recorded even if the program ends
        // before the question is answered.
        Settings::Prefs::setDatabaseLocation(target);
        confirmDatabaseMove();
        return;
    case Settings::DatabaseMoveStep::refuse:
        // A file of another kind would be opened as the library at the next start.
        if (appController)
            appController->showPopup(localizedString("DbMoveConfirmTitle"),
                                     Settings::formatWithName(localizedString("DbPathNotLibraryText"), target, 1023),
                                     {localizedString("OkButton")}, [](int) {});
        return;
    case Settings::DatabaseMoveStep::ask:
        if (appController)
            appController->showPopup(localizedString("DbMoveConfirmTitle"), localizedString("DbMoveConfirmText"),
                                     {localizedString("CancelButton"), localizedString("DbMoveCreateNew"),
                                      localizedString("DbMoveCopy"), localizedString("DbMoveMove")},
                                     databaseMoveAnswer(weakSettingsModel(*this), target));
        return;
    }
}

void GeneralSettingsListModel::m_restartForDatabaseMove()
{
    // Window preferences first: once onRestart runs, there may be no further chance to save them.
    saveWindowPreferences();
    if (onRestart) onRestart();
}

}  // namespace Corvelane::Controller
