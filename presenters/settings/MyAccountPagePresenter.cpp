// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/MyAccountPagePresenter.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/UpdateSource.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/SettingsPageWriter.h"
#include "remote/core/RemoteControl.h"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Corvelane::Settings {

namespace {

using Util::localizedString;

// The first "{0}" of a localised text replaced by the value; a text without one unchanged.
std::string accountTextWithValue(const std::string& key, const std::string& value)
{
    // Only the first marker is looked for, and the inserted value isn't searched again: "Version
    // {0}" with "2.1" gives "Version 2.1", and a "{0}" inside the value would stay as it is.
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
    // The lock holds the presenter for the length of the call, so `work` can use its reference
    // freely, but a callback it hands on must take its own weak pointer.
    Dispatch::runOnMain([weak, work = std::move(work)]() mutable {
        if (const auto self = weak.lock()) work(*self);
    });
}

// The page's localised texts, in the order m_writePage takes them.
const char* const kAccountPageTextKeys[] = {
    "SettingsMyAccountHelpTitle",        "SettingsMyAccountHelpSubtitle",      "SettingsGeneralDebugInfoButton",
    "SettingsMyAccountForumButton",      "SettingsMyAccountContactUsButton",   "SettingsMyAccountDebugLogStop",
    "SettingsMyAccountDebugLogStart",    "SettingsMyAccountDebugLogShowFile",  "SettingsMyAccountUpdatesTitle",
    "SettingsGeneralAcknowledgments",    "SettingsyAccountUpdatesCheckButton", "SettingsMiscAppUpdatesFreq",
    "SettingsGeneralCopyRMQA",           "SettingsMyAccountMailSeparatorLine",
};

// A text's position is its meaning: m_writePage reads index 0 as the first title and 13 as the
// line inside the support mail. A key put in the middle shifts every later text, so add new ones
// at the end.
std::vector<std::string> accountPageTexts()
{
    std::vector<std::string> texts;
    texts.reserve(std::size(kAccountPageTextKeys));
    for (const char* key : kAccountPageTextKeys) texts.push_back(localizedString(key));
    return texts;
}

}  // namespace

// The do-nothing updater is made once here, so m_updater has something to return before a real one
// exists.
MyAccountPagePresenter::MyAccountPagePresenter(Links links)
    : m_links(std::move(links)), m_nullUpdater(std::make_shared<Remote::NullAppUpdater>())
{
}

std::shared_ptr<MyAccountPagePresenter> MyAccountPagePresenter::create(Links links)
{
    std::shared_ptr<MyAccountPagePresenter> presenter(new MyAccountPagePresenter(std::move(links)));
    presenter->pageTitleText = localizedString("SettingsMyAccountPageTitleName");
    presenter->versionText = accountTextWithValue("SettingsMyAccountVersionPrefix", Util::appVersionText());
    // The order is the index loadUpdateSettings works out and setAutomaticUpdateChecks takes: 0 no
    // checks, 1 daily, 2 weekly, 3 monthly.
    presenter->updateFrequencyNames = {localizedString("SettingsMiscAppUpdNone"), localizedString("SettingsMiscAppUpdDaily"),
                                       localizedString("SettingsMiscAppUpdWeekly"),
                                       localizedString("SettingsMiscAppUpdMonthly")};
    // Posted with a weak hold: if the caller drops the presenter before its turn comes, the
    // settings are simply not loaded.
    onAccountMainQueue(presenter, [](MyAccountPagePresenter& self) { self.loadUpdateSettings(); });
    return presenter;
}

// The link is asked on each call and its answer isn't kept, so an updater that turns up later is
// used from then on. The result is never null, which is why callers don't test it.
std::shared_ptr<Remote::AppUpdater> MyAccountPagePresenter::m_updater()
{
    auto updater = m_links.updater ? m_links.updater() : nullptr;
    return updater ? updater : m_nullUpdater;
}

// ---- The page ----

MyAccountPagePresenter::PageInputs MyAccountPagePresenter::m_pageInputs() const
{
    // `texts` stays empty here and is filled by the caller, which keeps the lookup of the
    // localised texts out of the main queue's turn in pageJson.
    PageInputs inputs;
    inputs.pageTitleText = pageTitleText;
    inputs.versionText = versionText;
    inputs.debugLogActive = debugLogActive;
    inputs.updateFrequencyNames = updateFrequencyNames;
    inputs.updateFrequencyIndex = updateFrequencyIndex;
    inputs.automaticDownloads = automaticDownloads;
    inputs.forumAddress = accountAddressOr(m_links.forumAddress, Util::UserDefaults::getString("CommunityForumUrl"),
                                           "https://community.corvelane.com/");
    inputs.supportAddress = accountAddressOr(m_links.supportAddress, Util::UserDefaults::getString("SupportMailAddress"),
                                             "support@corvelane.com");
    inputs.report = m_reportState();
    return inputs;
}

// Without a link the report is composed from a default state, so the page can still be written.
SupportReportState MyAccountPagePresenter::m_reportState() const
{
    return m_links.reportState ? m_links.reportState() : SupportReportState{};
}

std::string MyAccountPagePresenter::m_mailUrl(const std::string& supportAddress, const std::string& separatorLine,
                                              const std::string& report)
{
    // The separator line tells the user where their own words end and the report begins. The body
    // is encoded as a whole because it holds line breaks, spaces and "=", while the subject in the
    // address is already written in encoded form.
    const std::string body = "\n\n =============== \n" + separatorLine + "\n\n" + report;
    return "mailto:" + supportAddress + "?subject=Support%20Question&body=" + Util::percentEncode(body);
}

// Works from `inputs` alone and touches no member, which lets pageJson call it away from the main
// queue. `inputs.texts` must hold all of accountPageTexts() by then, since the indexes aren't
// checked.
std::string MyAccountPagePresenter::m_writePage(const PageInputs& inputs)
{
    const auto& t = inputs.texts;
    SettingsPageWriter page;
    page.pageHeader(inputs.pageTitleText);
    page.title(t[0]);
    page.subtitle(t[1]);
    page.action(t[2], "show:debugInfo");
    page.action(t[3], inputs.forumAddress);
    page.action(t[4], m_mailUrl(inputs.supportAddress, t[13], Settings::composeSupportReport(inputs.report)));
    // One of the two actions is written, so the page offers to stop a running log or to start one,
    // never both.
    if (inputs.debugLogActive)
        page.action(t[5], "action:myaccountDebugLogStop");
    else
        page.action(t[6], "action:myaccountDebugLogStart");
    page.action(t[7], "show:debuglogs");
    page.title(t[8]);
    page.info(inputs.versionText);
    page.action(t[9], "show:myaccountCredits");
    page.action(t[10], "action:myaccountUpdateCheck");
    page.enumeration(t[11], "myaccountUpdateFreq", inputs.updateFrequencyNames, inputs.updateFrequencyIndex);
    // No switch to download updates: the program never downloads one.
    page.info(t[12]);
    return page.takeDocument();
}

// Reads the members directly and writes the page anew each time, without the main queue hop and
// the kept copy of pageJson. Call it where the members are changed, on the main thread.
std::string MyAccountPagePresenter::writePage() const
{
    PageInputs inputs = m_pageInputs();
    inputs.texts = accountPageTexts();
    return m_writePage(inputs);
}

std::string MyAccountPagePresenter::composeSupportReport() const
{
    return Settings::composeSupportReport(m_reportState());
}

// Gives the same address as the page's contact action, built from the state at the time of the
// call.
std::string MyAccountPagePresenter::composeSupportMailUrl() const
{
    return m_mailUrl(accountAddressOr(m_links.supportAddress, Util::UserDefaults::getString("SupportMailAddress"),
                                      "support@corvelane.com"),
                     localizedString("SettingsMyAccountMailSeparatorLine"), composeSupportReport());
}

// `local` reloads the window's view, otherwise the remote clients are told. The setters pass their
// `fromRemote` straight in, so a change made remotely reloads the window and one made in the
// window reaches the clients: the side that made it isn't told.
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
    // Set before the reloads, because the page written for them reads this flag to choose between
    // the start and stop action.
    debugLogActive = on;
    refreshPage(true);
    if (m_links.remoteControl) m_links.remoteControl->sendSettingsReload("myaccount");
}

// Like switchDebugLog, but only the window reloads; remote clients get no message.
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
    // With automatic checks off the index stays 0 and the stored interval is left alone.
    if (settings.automaticChecks) {
        // Fractions of a second are dropped first, so an interval slightly above kDailySeconds
        // still counts as daily under the exact comparisons below.
        const double seconds = std::trunc(settings.checkInterval);
        if (seconds == kDailySeconds) {
            index = 1;
        } else if (seconds == kWeeklySeconds) {
            index = 2;
        } else if (seconds == kMonthlySeconds) {
            index = 3;
        } else {
            // An interval the page has no choice for becomes daily and is written back, so that
            // the updater really checks as often as the page says.
            settings.checkInterval = kDailySeconds;
            updater->setSettings(settings);
            index = 1;
        }
    }
    updateFrequencyIndex = index;
    automaticDownloads = settings.automaticDownloads;
    // The first load reloads both sides, since a page may have been shown with the initial values.
    // Later loads only bring the members up to date.
    if (updateSettingsLoaded) return;
    updateSettingsLoaded = true;
    refreshPage(true);
    refreshPage(false);
}

void MyAccountPagePresenter::setAutomaticUpdateChecks(std::int32_t index, bool fromRemote)
{
    onAccountMainQueue(weak_from_this(), [index, fromRemote](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        // The settings are read, changed and written back as a whole, so the download choice
        // survives a change of the frequency.
        Remote::AppUpdaterSettings settings = updater->settings();
        if (index == 0) {
            // The interval isn't touched when checks are turned off.
            settings.automaticChecks = false;
            updater->setSettings(settings);
        } else if (index >= 1 && index <= 3) {
            settings.automaticChecks = true;
            // Index 1 gives kDailySeconds, 2 kWeeklySeconds and 3 kMonthlySeconds, the same values
            // loadUpdateSettings compares with to find the index again.
            settings.checkInterval = index == 1 ? kDailySeconds : index == 2 ? kWeeklySeconds : kMonthlySeconds;
            updater->setSettings(settings);
        }
        self.updateFrequencyIndex = index;
        self.refreshPage(fromRemote);
    });
}

// Same path as setAutomaticUpdateChecks: the check settings are read first and written back
// unchanged.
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
    // Returns a copy made under the lock, because checkForUpdate clears the text on its caller's
    // thread while the main queue may be reading it.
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
    // Cleared before the work is posted, so the version of an earlier check isn't offered while
    // the new one runs.
    setUpdateVersionText({});
    onAccountMainQueue(weak_from_this(), [done = std::move(done)](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        // An update the updater already knows of answers at once as completed and available,
        // without a new lookup. If the presenter is gone by this turn, `done` isn't called.
        if (const auto found = updater->foundUpdate()) return done(true, true, found->first, found->second);
        updater->retrieveAvailableUpdate(done);
    });
}

// For notices only: one button, whose press does nothing further.
void MyAccountPagePresenter::m_popup(const std::string& titleKey, const std::string& text, const std::string& buttonKey)
{
    if (m_links.showPopup) m_links.showPopup(localizedString(titleKey), text, {localizedString(buttonKey)}, [](int) {});
}

void MyAccountPagePresenter::m_checkFailedPopup()
{
    m_popup("SettingsyAccountUpdatesCheckButton", accountTextWithValue("SettingsMyAccountUpdateExceptionText", "Error"),
            "CancelButton");
}

std::string MyAccountPagePresenter::updateSourceText()
{
    // Asked on the main queue, where the updater is chosen.
    bool checks = true;
    // Capturing `checks` by reference works because this call returns only after the main queue
    // has run the lambda.
    Dispatch::runOnMainAndWait([this, &checks] { checks = m_updater()->checksForUpdates(); });
    // Empty means the updater looks for updates itself, so there is no other source to name.
    if (checks) return {};
    if (m_links.updateSource) return m_links.updateSource();
    // With an error code the link's failure doesn't throw; an empty program path is then passed on
    // to the search.
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return Util::updateSourceText(Util::findUpdateSource(ec ? std::string() : program.string()));
}

void MyAccountPagePresenter::checkForUpdateWithPopups()
{
    // No update service: nothing is looked up, and the answer is where updates come from,
    // never that none was found.
    if (!m_updater()->checksForUpdates())
        return m_popup("SettingsyAccountUpdatesCheckButton", updateSourceText(), "OkButton");
    // The answer may come long after this call and on a thread the updater chooses, so it holds
    // the presenter weakly and goes back to the main queue before showing anything.
    std::weak_ptr<MyAccountPagePresenter> weak = weak_from_this();
    checkForUpdate([weak](bool completed, bool available, const std::string& version, const std::string& notes) {
        onAccountMainQueue(weak, [completed, available, version, notes](MyAccountPagePresenter& self) {
            if (!completed) {
                // A check that did not end is an error, never "no update".
                self.m_checkFailedPopup();
            } else if (!available) {
                self.m_popup("UpdaterNoUpdate", {}, "OkButton");
            } else {
                // Stored before the popup, since installAvailableUpdate takes the version it names
                // from availableVersion().
                self.setUpdateVersionText(version);
                self.m_showFoundUpdate(version, notes);
            }
        });
    });
}

void MyAccountPagePresenter::m_showFoundUpdate(const std::string& version, const std::string& releaseNotesAddress)
{
    // The notes are shown to every remote client: only from an address nobody on the way can
    // rewrite.
    if (releaseNotesAddress.rfind("https://", 0) != 0 || !m_links.fetchReleaseNotes || !m_links.showReleaseNotes) {
        // At most 200 characters of the address go into the log, as its length is up to whoever
        // sent it.
        logMessage("Update " + version + ": its release notes cannot be fetched from " + releaseNotesAddress.substr(0, 200),
                   Util::LogWarning);
        return m_checkFailedPopup();
    }
    std::weak_ptr<MyAccountPagePresenter> weak = weak_from_this();
    m_links.fetchReleaseNotes(releaseNotesAddress, [weak, version](bool ok, std::string body) {
        onAccountMainQueue(weak, [ok, version, body = std::move(body)](MyAccountPagePresenter& self) {
            // The found version stays, for a later install.
            if (!ok || body.size() > kMaxReleaseNotesBytes) return self.m_checkFailedPopup();
            // The popup keeps the answer callback until a button is pressed; a strong pointer in
            // it would keep the presenter alive that long.
            std::weak_ptr<MyAccountPagePresenter> answering = self.weak_from_this();
            self.m_links.showReleaseNotes(localizedString("UpdaterUpdateAvailableTitle"),
                                          accountTextWithValue("UpdaterUpdateAvailableText", version), body,
                                          {localizedString("UpdaterUpdateButton"), localizedString("CancelButton")},
                                          [answering](int button) {
                                              const auto presenter = answering.lock();
                                              // Buttons count from 0 in the order of the list
                                              // above: 0 is the update, 1 is cancel.
                                              if (button == 0 && presenter) presenter->installAvailableUpdate([](bool) {});
                                          });
        });
    });
}

void MyAccountPagePresenter::installAvailableUpdate(std::function<void(bool started)> done)
{
    onAccountMainQueue(weak_from_this(), [done = std::move(done)](MyAccountPagePresenter& self) {
        const auto updater = self.m_updater();
        // The update is looked up again, because the click can come well after the check; with
        // none found the caller hears false and no popup appears.
        if (!updater->foundUpdate()) return done(false);
        // The answer and the popup come before the update starts, as the restart ends this process
        // and nothing after it can be relied on.
        done(true);
        self.showPopup(accountTextWithValue("SettingsMyAccountUpdateUpdatingTitle", self.availableVersion()),
                       localizedString("SettingsMyAccountUpdateUpdatingText"));
        updater->performSilentUpdateAndRestart();
    });
}

// ---- The remote routes ----

std::string MyAccountPagePresenter::pageJson()
{
    // Only the copy is taken on the main queue; the report and the page are written here.
    PageInputs inputs;
    Dispatch::runOnMainAndWait([&] { inputs = m_pageInputs(); });
    inputs.texts = accountPageTexts();
    std::shared_ptr<const Written<PageInputs>> last;
    {
        // The lock covers only the copying of the pointer. The kept page is const and shared, so
        // it can be compared and read outside the lock while another thread replaces it.
        std::lock_guard lock(m_writtenMutex);
        last = m_writtenPage;
    }
    // Unchanged inputs return the kept text. Two threads that both miss each write a page from
    // their own inputs, and the one stored last is kept.
    if (last && last->inputs == inputs) return last->text;
    auto written = std::make_shared<Written<PageInputs>>();
    written->text = m_writePage(inputs);
    written->inputs = std::move(inputs);
    // Copied before `written` is moved into the member, after which it can't be read here.
    std::string page = written->text;
    std::lock_guard lock(m_writtenMutex);
    m_writtenPage = std::move(written);
    return page;
}

std::string MyAccountPagePresenter::debugInfoText()
{
    SupportReportState state;
    // Only the state is collected on the main queue, which the caller waits for; composing the
    // report happens on the caller's thread.
    Dispatch::runOnMainAndWait([&] { state = m_reportState(); });
    return m_report(std::move(state));
}

// Keeps the last report the way pageJson keeps the last page, under the same mutex but in its own
// member.
std::string MyAccountPagePresenter::m_report(SupportReportState state)
{
    std::shared_ptr<const Written<SupportReportState>> last;
    {
        std::lock_guard lock(m_writtenMutex);
        last = m_writtenReport;
    }
    if (last && last->inputs == state) return last->text;
    auto written = std::make_shared<Written<SupportReportState>>();
    // Composed before `state` is moved into the kept inputs on the next line.
    written->text = Settings::composeSupportReport(state);
    written->inputs = std::move(state);
    std::string report = written->text;
    std::lock_guard lock(m_writtenMutex);
    m_writtenReport = std::move(written);
    return report;
}

// The button list is empty and the answer is ignored: the popup informs and asks nothing.
void MyAccountPagePresenter::showPopup(const std::string& title, const std::string& text)
{
    if (m_links.showPopup) m_links.showPopup(title, text, {}, [](int) {});
}

Remote::SettingValue MyAccountPagePresenter::settingValue(Remote::SettingId id)
{
    // The identifier's number is the row's position in the table, and `at` throws for one past its
    // end.
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(id)).id;
    // Handed out as the unsigned 64-bit type that applySetting reads back: the weekly choice
    // leaves as 2 and returns as 2.
    if (name == "myaccountUpdateFreq") return std::uint64_t{static_cast<std::uint32_t>(updateFrequencyIndex)};
    if (name == "myaccountUpdateAuto") return automaticDownloads;
    throw std::runtime_error("Not an account setting");
}

void MyAccountPagePresenter::applySetting(const Remote::SettingChange& change)
{
    // The value must hold the type its setting expects, a number for the frequency and a bool for
    // the downloads; std::get throws on another.
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(change.id)).id;
    // A change from the remote app reloads the window and sends no event back.
    if (name == "myaccountUpdateFreq")
        return setAutomaticUpdateChecks(static_cast<std::int32_t>(std::get<std::uint64_t>(change.value)), true);
    if (name == "myaccountUpdateAuto") return setAutomaticUpdateDownloads(std::get<bool>(change.value), true);
    throw std::runtime_error("Not an account setting");
}

// An action that isn't this page's throws SettingsActionUnavailable, unlike the plain
// runtime_error for a foreign setting, so callers can tell the two apart.
void MyAccountPagePresenter::runAction(Remote::SettingsActionId action)
{
    const std::string_view name = Remote::settingsActionRows().at(static_cast<std::size_t>(action)).id;
    if (name == "myaccountUpdateCheck") return checkForUpdateWithPopups();
    throw Remote::SettingsActionUnavailable("Not an account action");
}

}  // namespace Corvelane::Settings
