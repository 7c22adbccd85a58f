#include "presenters/settings/MyAccountPagePresenter.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/SettingsPageWriter.h"
#include "remote/core/RemoteControl.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Corvelane::Settings {

namespace {

using Util::localizedString;

// The first "{0}" of a localised text replaced by the value; a text without one unchanged.
std::string accountTextWithValue(const std::string& key, const std::string& value)
{
    std::string text = localizedString(key);
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
}

// The address the links give, else the stored setting, else the maker's.
std::string accountAddressOr(const std::string& given, const std::string& stored, const char* fallback)
{
    if (!given.empty()) return given;
    return stored.empty() ? std::string(fallback) : stored;
}

// Work posted to the main queue holds the presenter weakly: gone by then, nothing happens
// and no callback it holds is called.
template <class Work>
void onAccountMainQueue(const std::weak_ptr<MyAccountPagePresenter>& weak, Work work)
{
    Dispatch::runOnMain([weak, work = std::move(work)]() mutable {
        if (const auto self = weak.lock()) work(*self);
    });
}

}  // namespace

MyAccountPagePresenter::MyAccountPagePresenter(Links links)
    : m_links(std::move(links)), m_nullUpdater(std::make_shared<Remote::NullAppUpdater>())
{
}

std::shared_ptr<MyAccountPagePresenter> MyAccountPagePresenter::create(Links links)
{
    std::shared_ptr<MyAccountPagePresenter> presenter(new MyAccountPagePresenter(std::move(links)));
    presenter->pageTitleText = localizedString("SettingsMyAccountPageTitleName");
    presenter->versionText = accountTextWithValue("SettingsMyAccountVersionPrefix", Util::appVersionText());
    presenter->updateFrequencyNames = {localizedString("SettingsMiscAppUpdNone"), localizedString("SettingsMiscAppUpdDaily"),
                                       localizedString("SettingsMiscAppUpdWeekly"),
                                       localizedString("SettingsMiscAppUpdMonthly")};
    onAccountMainQueue(presenter, [](MyAccountPagePresenter& self) { self.loadUpdateSettings(); });
    return presenter;
}

std::shared_ptr<Remote::AppUpdater> MyAccountPagePresenter::m_updater()
{
    auto updater = m_links.updater ? m_links.updater() : nullptr;
    return updater ? updater : m_nullUpdater;
}

// ---- The page ----

std::string MyAccountPagePresenter::writePage() const
{
    SettingsPageWriter page;
    page.pageHeader(pageTitleText);
    page.title(localizedString("SettingsMyAccountHelpTitle"));
    page.subtitle(localizedString("SettingsMyAccountHelpSubtitle"));
    page.action(localizedString("SettingsGeneralDebugInfoButton"), "show:debugInfo");
    page.action(localizedString("SettingsMyAccountForumButton"),
                accountAddressOr(m_links.forumAddress, Util::UserDefaults::getString("CommunityForumUrl"),
                                 "https://community.corvelane.com/"));
    page.action(localizedString("SettingsMyAccountContactUsButton"), composeSupportMailUrl());
    if (debugLogActive)
        page.action(localizedString("SettingsMyAccountDebugLogStop"), "action:myaccountDebugLogStop");
    else
        page.action(localizedString("SettingsMyAccountDebugLogStart"), "action:myaccountDebugLogStart");
    page.action(localizedString("SettingsMyAccountDebugLogShowFile"), "show:debuglogs");
    page.title(localizedString("SettingsMyAccountUpdatesTitle"));
    page.info(versionText);
    page.action(localizedString("SettingsGeneralAcknowledgments"), "show:myaccountCredits");
    page.action(localizedString("SettingsyAccountUpdatesCheckButton"), "action:myaccountUpdateCheck");
    page.enumeration(localizedString("SettingsMiscAppUpdatesFreq"), "myaccountUpdateFreq", updateFrequencyNames,
                     updateFrequencyIndex);
    page.boolean(localizedString("SettingsMiscAppUpdatesAuto"), "myaccountUpdateAuto", automaticDownloads);
    page.info(localizedString("SettingsGeneralCopyRMQA"));
    return page.document();
}

std::string MyAccountPagePresenter::composeSupportReport() const
{
    return Settings::composeSupportReport(m_links.reportState ? m_links.reportState() : SupportReportState{});
}

std::string MyAccountPagePresenter::composeSupportMailUrl() const
{
    const std::string body = "\n\n =============== \n" + localizedString("SettingsMyAccountMailSeparatorLine") + "\n\n" +
                             composeSupportReport();
    return "mailto:" + accountAddressOr(m_links.supportAddress, Util::UserDefaults::getString("SupportMailAddress"),
                            "support@corvelane.com") +
           "?subject=Support%20Question&body=" + Util::percentEncode(body);
}

void MyAccountPagePresenter::refreshPage(bool local)
{
    if (local) {
        onAccountMainQueue(weak_from_this(), [](MyAccountPagePresenter& self) { self.onSettingsViewUpdate(); });
        return;
    }
    if (m_links.remoteControl) m_links.remoteControl->sendSettingsReload("myaccount");
}

void MyAccountPagePresenter::switchDebugLog(bool on)
{
    if (m_links.startDebugLog) m_links.startDebugLog(on);
    debugLogActive = on;
    refreshPage(true);
    if (m_links.remoteControl) m_links.remoteControl->sendSettingsReload("myaccount");
}

void MyAccountPagePresenter::setDebugLogRunning(bool on)
{
    if (m_links.startDebugLog) m_links.startDebugLog(on);
    debugLogActive = on;
    refreshPage(true);
}

// ---- Updates ----

void MyAccountPagePresenter::loadUpdateSettings()
{
    const auto updater = m_updater();
    Remote::AppUpdaterSettings settings = updater->settings();
    std::int32_t index = 0;
    if (settings.automaticChecks) {
        const double seconds = std::trunc(settings.checkInterval);
        if (seconds == kDailySeconds) {
            index = 1;
        } else if (seconds == kWeeklySeconds) {
            index = 2;
        } else if (seconds == kMonthlySeconds) {
            index = 3;
        } else {
            settings.checkInterval = kDailySeconds;
            updater->setSettings(settings);
            index = 1;
        }
    }
    updateFrequencyIndex = index;
    automaticDownloads = settings.automaticDownloads;
    if (updateSettingsLoaded) return;
    updateSettingsLoaded = true;
    refreshPage(true);
    refreshPage(false);
}

void MyAccountPagePresenter::setAutomaticUpdateChecks(std::int32_t index, bool fromRemote)
{
    onAccountMainQueue(weak_from_this(), [index, fromRemote](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        Remote::AppUpdaterSettings settings = updater->settings();
        if (index == 0) {
            settings.automaticChecks = false;
            updater->setSettings(settings);
        } else if (index >= 1 && index <= 3) {
            settings.automaticChecks = true;
            settings.checkInterval = index == 1 ? kDailySeconds : index == 2 ? kWeeklySeconds : kMonthlySeconds;
            updater->setSettings(settings);
        }
        self.updateFrequencyIndex = index;
        self.refreshPage(fromRemote);
    });
}

void MyAccountPagePresenter::setAutomaticUpdateDownloads(bool enabled, bool fromRemote)
{
    onAccountMainQueue(weak_from_this(), [enabled, fromRemote](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        Remote::AppUpdaterSettings settings = updater->settings();
        settings.automaticDownloads = enabled;
        updater->setSettings(settings);
        self.automaticDownloads = enabled;
        self.refreshPage(fromRemote);
    });
}

std::string MyAccountPagePresenter::availableVersion() const
{
    std::lock_guard lock(m_versionMutex);
    return m_availableVersion;
}

void MyAccountPagePresenter::setUpdateVersionText(const std::string& text)
{
    std::lock_guard lock(m_versionMutex);
    m_availableVersion = text;
}

void MyAccountPagePresenter::checkForUpdate(Remote::AppUpdater::Check done)
{
    setUpdateVersionText({});
    onAccountMainQueue(weak_from_this(), [done = std::move(done)](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        if (const auto found = updater->foundUpdate()) return done(true, true, found->first, found->second);
        updater->retrieveAvailableUpdate(done);
    });
}

void MyAccountPagePresenter::m_popup(const std::string& titleKey, const std::string& text, const std::string& buttonKey)
{
    if (m_links.showPopup) m_links.showPopup(localizedString(titleKey), text, {localizedString(buttonKey)}, [](int) {});
}

void MyAccountPagePresenter::checkForUpdateWithPopups()
{
    std::weak_ptr<MyAccountPagePresenter> weak = weak_from_this();
    checkForUpdate([weak](bool completed, bool available, const std::string& version, const std::string&) {
        onAccountMainQueue(weak, [completed, available, version](MyAccountPagePresenter& self) {
            if (!completed) {
                // A check that did not end is an error, never "no update".
                self.m_popup("SettingsyAccountUpdatesCheckButton",
                             accountTextWithValue("SettingsMyAccountUpdateExceptionText", "Error"), "CancelButton");
            } else if (!available) {
                self.m_popup("UpdaterNoUpdate", {}, "OkButton");
            } else {
                // The release notes are not fetched: no page from the network is shown, and
                // none is sent to the remote clients.
                self.setUpdateVersionText(version);
                self.m_popup("UpdaterUpdateAvailableTitle", accountTextWithValue("UpdaterUpdateAvailableText", version),
                             "OkButton");
            }
        });
    });
}

void MyAccountPagePresenter::installAvailableUpdate(std::function<void(bool started)> done)
{
    onAccountMainQueue(weak_from_this(), [done = std::move(done)](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        if (!updater->foundUpdate()) return done(false);
        done(true);
        self.showPopup(accountTextWithValue("SettingsMyAccountUpdateUpdatingTitle", self.availableVersion()),
                       localizedString("SettingsMyAccountUpdateUpdatingText"));
        updater->performSilentUpdateAndRestart();
    });
}

// ---- The remote routes ----

std::string MyAccountPagePresenter::pageJson()
{
    std::string page;
    Dispatch::runOnMainAndWait([&] { page = writePage(); });
    return page;
}

std::string MyAccountPagePresenter::debugInfoText()
{
    std::string report;
    Dispatch::runOnMainAndWait([&] { report = composeSupportReport(); });
    return report;
}

void MyAccountPagePresenter::showPopup(const std::string& title, const std::string& text)
{
    if (m_links.showPopup) m_links.showPopup(title, text, {}, [](int) {});
}

Remote::SettingValue MyAccountPagePresenter::settingValue(Remote::SettingId id)
{
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(id)).id;
    if (name == "myaccountUpdateFreq") return std::uint64_t{static_cast<std::uint32_t>(updateFrequencyIndex)};
    if (name == "myaccountUpdateAuto") return automaticDownloads;
    throw std::runtime_error("Not an account setting");
}

void MyAccountPagePresenter::applySetting(const Remote::SettingChange& change)
{
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(change.id)).id;
    // A change from the remote app reloads the window and sends no event back.
    if (name == "myaccountUpdateFreq")
        return setAutomaticUpdateChecks(static_cast<std::int32_t>(std::get<std::uint64_t>(change.value)), true);
    if (name == "myaccountUpdateAuto") return setAutomaticUpdateDownloads(std::get<bool>(change.value), true);
    throw std::runtime_error("Not an account setting");
}

void MyAccountPagePresenter::runAction(Remote::SettingsActionId action)
{
    const std::string_view name = Remote::settingsActionRows().at(static_cast<std::size_t>(action)).id;
    if (name == "myaccountUpdateCheck") return checkForUpdateWithPopups();
    throw std::runtime_error("Not an account action");
}

}  // namespace Corvelane::Settings
