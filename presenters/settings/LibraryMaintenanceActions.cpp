// SPDX-License-Identifier: GPL-3.0-or-later
// The maintenance section of the local library page: the integrity check and the index
// rebuild now, behind a popup that ends with the database's answer; the defragmentation and
// the sort keys at the next start, after a confirmation and a restart. Also the page's
// settings and actions as the remote reaches them by identifier.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <stdexcept>

namespace Corvelane::Settings {

void LocalLibrarySettingsPresenter::checkDatabaseIntegrity()
{
    // The block holds only a weak pointer, locked when it runs: a presenter destroyed in the
    // meantime drops the request instead of being used after its end.
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->m_runIntegrityPopup("SettingsCheckDbIntegrityTitle", "SettingsCheckingDbIntegrityWaitText", false);
    });
}

void LocalLibrarySettingsPresenter::reindexDatabase()
{
    // Same path as the integrity check; the last argument puts the index rebuild in front of it.
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->m_runIntegrityPopup("SettingsReindexingDbTitle", "SettingsReindexingDbWaitText", true);
    });
}

// Defragments nothing itself: once the user confirms, "VacuumAtNextStart" is stored and the
// restart is requested.
void LocalLibrarySettingsPresenter::defragmentDatabase()
{
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->m_askThenRestart("SettingsDefragDbTitle", "SettingsDefragDbText", "VacuumAtNextStart");
    });
}

void LocalLibrarySettingsPresenter::recomputeSortKeys()
{
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->m_askThenRestart("SettingsSortKeysRecomputePopupTitle", "SettingsSortKeysRecomputePopupText",
                                   "RecomputeSortKeysAtNextStart");
    });
}

// Shows a waiting popup without buttons, starts the database job, and lets the job's answer
// complete the popup. The popup goes up before the job starts because the answer rewrites its
// text.
void LocalLibrarySettingsPresenter::m_runIntegrityPopup(const char* titleKey, const char* waitKey, bool reindexFirst)
{
    const auto app = m_links.appController.lock();
    // Checked before the popup is shown: without a database no answer would ever come to give it a
    // button.
    if (!app || !m_links.database) return;
    app->showPopup(Util::localizedString(titleKey), Util::localizedString(waitKey), {}, [](int) {});
    // Holds the presenter weakly, so a long job does not keep the page alive; if the presenter or
    // the controller has gone by then, the result is dropped.
    auto done = [weak = weak_from_this()](const std::string& result) {
        const auto self = weak.lock();
        if (!self) return;
        const auto app = self->m_links.appController.lock();
        if (!app) return;
        app->updateProgressText(result);
        // The OK button comes only with the result, so the popup offers no button while the job is
        // still running.
        app->setPopupButtons({Util::localizedString("OkButton")});
    };
    // A rebuild that is only announced would tell the user it ran: the indexes are rebuilt,
    // then the same check answers.
    if (reindexFirst)
        m_links.database->reindexAndCheck(std::move(done));
    else
        m_links.database->integrityCheck(std::move(done));
}

// `preference` is kept as a bare pointer until the user answers, so it must outlive this call; the
// callers pass string literals.
void LocalLibrarySettingsPresenter::m_askThenRestart(const char* titleKey, const char* textKey, const char* preference)
{
    const auto app = m_links.appController.lock();
    if (!app) return;
    app->showPopup(Util::localizedString(titleKey), Util::localizedString(textKey),
                   {Util::localizedString("OkButton"), Util::localizedString("CancelButton")},
                   [weak = weak_from_this(), preference](int button) {
                       const auto self = weak.lock();
                       // The index follows the button list above: 0 is OK, 1 is Cancel. Anything
                       // but 0 leaves the preference untouched and does not restart.
                       if (!self || button != 0) return;
                       // Stored before the restart is requested, as the next start is what the
                       // request is meant for.
                       if (self->m_links.preferences) self->m_links.preferences->setValue(preference, "1");
                       self->onRestart();
                   });
}

Remote::SettingValue LocalLibrarySettingsPresenter::settingValue(Remote::SettingId id)
{
    // The identifier is the row's position in the settings table, and the row's text picks the
    // member below. A position outside the table makes at() throw std::out_of_range.
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(id)).id;
    if (name == "syncFoldersAtStartup") return syncFoldersAtStartup;
    if (name == "metadataCompletionUponSync") return metadataCompletionUponSync;
    if (name == "storeFingerprintedMbid") return storeFingerprintedMbid;
    // A negative index is reported as 0; cast directly, -1 would become 18446744073709551615.
    if (name == "localCollationLocaleIndex") return static_cast<std::uint64_t>(std::max(collationLocaleIndex(), 0));
    throw std::runtime_error("Not a setting of this page");
}

// Each branch expects the value type that settingValue returns for the same name; std::get throws
// when the change carries another.
void LocalLibrarySettingsPresenter::applySetting(const Remote::SettingChange& change)
{
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(change.id)).id;
    if (name == "syncFoldersAtStartup") return setSyncFoldersAtStartup(std::get<bool>(change.value), true);
    if (name == "metadataCompletionUponSync") return setMetadataCompletionUponSync(std::get<bool>(change.value), true);
    if (name == "storeFingerprintedMbid") return setStoreFingerprintedMbid(std::get<bool>(change.value), true);
    if (name == "localCollationLocaleIndex") {
        const auto index = std::get<std::uint64_t>(change.value);
        // Compared at full width before the narrowing cast: 4294967296 would otherwise turn into 0
        // and select the first locale. An index past the list is ignored without an error, so with
        // 5 locales only 0 to 4 have an effect.
        if (index < collationLocales().size()) setCollationLocale(static_cast<unsigned>(index));
        return;
    }
    throw std::runtime_error("Not a setting of this page");
}

// Returning normally means only that the request was passed on: each method called here hands its
// work to the main thread, and the outcome appears in the popup, not to the caller.
void LocalLibrarySettingsPresenter::runAction(Remote::SettingsActionId action)
{
    const std::string_view name = Remote::settingsActionRows().at(static_cast<std::size_t>(action)).id;
    if (name == "localMaintenanceCheckIntegrity") return checkDatabaseIntegrity();
    if (name == "localMaintenanceReindex") return reindexDatabase();
    if (name == "localMaintenanceDefrag") return defragmentDatabase();
    if (name == "localMaintenanceSortKeys") return recomputeSortKeys();
    // The iTunes and fingerprinting actions belong to services this page does not have yet.
    throw Remote::SettingsActionUnavailable("Not an action of this page");
}

}  // namespace Corvelane::Settings
