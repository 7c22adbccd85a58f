// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The account page of the settings: help and support (the debug information, the forum, the
// support mail with the report in its body), the debug log, and the software updates (the
// check frequency, automatic downloads, a check on request). The settings window and the
// remote settings routes share it. Its fields change on the main thread only; the remote
// routes' page and report are written from a copy of them and of the report's snapshot
// taken there, so nothing they read is changed under them.

#include "presenters/settings/SupportReport.h"
#include "remote/settings/DiagnosticsRoutes.h"
#include "remote/settings/SettingsRoutes.h"
#include "remote/settings/SettingsRoutesTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Settings {

class MyAccountPagePresenter final : public Remote::MyAccountSettings,
                                     public Remote::SettingsPresenter,
                                     public std::enable_shared_from_this<MyAccountPagePresenter> {
public:
    using PopupAnswer = std::function<void(int button)>;
    struct Links {
        std::shared_ptr<Remote::RemoteControl> remoteControl;
        // The updater in use; empty or null: one null updater kept by the presenter, the
        // program's own (it is updated from its repository, never by itself).
        std::function<std::shared_ptr<Remote::AppUpdater>()> updater;
        // Where this copy's updates come from, said while the updater looks none up; empty:
        // found from the running program's file (its package, checkout or prefix).
        std::function<std::string()> updateSource;
        // Fetches a found update's release notes (an https address); `done` once, any thread,
        // with the body. None: the notes cannot be had.
        std::function<void(const std::string& address, std::function<void(bool ok, std::string body)> done)>
            fetchReleaseNotes;
        // The found update on the computer and the remote clients: title, text, the release
        // notes as HTML and the buttons; the answer gets the index pressed. Main thread.
        std::function<void(const std::string& title, const std::string& text, const std::string& html,
                           const std::vector<std::string>& buttons, PopupAnswer answer)>
            showReleaseNotes;
        // A snapshot of what the report describes, taken on the main thread.
        std::function<SupportReportState()> reportState;
        // Switches the application's debug log on or off. Main thread.
        std::function<void(bool on)> startDebugLog;
        // A popup on the computer, mirrored to the remote clients. Main thread.
        std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                           PopupAnswer answer)>
            showPopup;
        // The maker's addresses; empty: the settings "SupportMailAddress" and
        // "CommunityForumUrl".
        std::string supportAddress;
        std::string forumAddress;
    };

    // Creates the presenter, fills its texts and has the updater's settings loaded on the
    // main queue. Main thread.
    static std::shared_ptr<MyAccountPagePresenter> create(Links links);

    // ---- The page's state (main thread) ----
    std::string pageTitleText;
    std::string versionText;
    bool debugLogActive = false;
    std::vector<std::string> updateFrequencyNames;  // none, daily, weekly, monthly
    std::int32_t updateFrequencyIndex = 1;
    bool automaticDownloads = false;
    bool updateSettingsLoaded = false;
    // The settings window's reload of the page; a no-op while it is not open.
    std::function<void()> onSettingsViewUpdate = [] {};

    // The check frequencies' intervals in seconds (monthly: a twelfth of 365.25 days).
    static constexpr double kDailySeconds = 86400;
    static constexpr double kWeeklySeconds = 604800;
    static constexpr double kMonthlySeconds = 2629800;

    // ---- Operations (main thread unless said) ----
    // The page as the remote app reads it: fifteen settings items.
    std::string writePage() const;
    // "mailto:" + the support address + "?subject=Support%20Question&body=" + the body, a
    // separator and the report, percent-encoded as a whole.
    std::string composeSupportMailUrl() const;
    std::string composeSupportReport() const;
    // local: the window's page is reloaded (posted to the main queue); otherwise the remote
    // clients get R {"type":"settings","page":"myaccount"}.
    void refreshPage(bool local);
    // The window's debug-log button: switches, reloads the window and tells the remote
    // clients.
    void switchDebugLog(bool on);
    // Reads the updater's schedule into the page; an interval that is none of the three is
    // rewritten as daily. The first load refreshes the window and the remote clients.
    void loadUpdateSettings();
    // The frequency pop-up or the remote setting: posted to the main queue. An index outside
    // 0 to 3 is stored and leaves the updater alone. The window reloads only for a remote
    // change, the remote clients hear only of the window's. Any thread.
    void setAutomaticUpdateChecks(std::int32_t index, bool fromRemote);
    void setAutomaticUpdateDownloads(bool enabled, bool fromRemote);
    // A check: empties the found version at once, then asks the updater on the main queue;
    // an update it already holds is answered at once. Any thread.
    void checkForUpdate(Remote::AppUpdater::Check done) override;
    std::string updateSourceText() override;
    // The remote "myaccountUpdateCheck": the outcome as a popup. A found update's release
    // notes are fetched and shown with an update button that installs it; notes that cannot
    // be had (not https, a failed fetch, more than kMaxReleaseNotesBytes) give the error
    // popup. Any thread.
    void checkForUpdateWithPopups();
    // Installs the found update (posted to the main queue): `done(false)` and nothing shown
    // when there is none. Any thread.
    void installAvailableUpdate(std::function<void(bool started)> done) override;
    // The version the last check found. Any thread.
    std::string availableVersion() const;
    void setUpdateVersionText(const std::string& text);
    // A popup without buttons on the computer and on the remote clients. Main thread.
    void showPopup(const std::string& title, const std::string& text);

    // The most release notes shown: they go to every remote client.
    static constexpr std::size_t kMaxReleaseNotesBytes = 512 * 1024;

    // ---- The remote routes ----
    // From a copy taken on the main queue, which a worker thread waits for; written on the
    // worker, or the last document while the copy is unchanged.
    std::string pageJson() override;
    std::string debugInfoText() override;
    // "myaccountUpdateFreq" and "myaccountUpdateAuto". Main thread.
    Remote::SettingValue settingValue(Remote::SettingId id) override;
    void applySetting(const Remote::SettingChange& change) override;
    void runAction(Remote::SettingsActionId action) override;
    bool debugLogRunning() const override { return debugLogActive; }
    // The remote start and stop: the route sends the reload event itself.
    void setDebugLogRunning(bool on) override;

private:
    // What the page shows, copied on the main queue; the texts are looked up where it is
    // written. Equal inputs give the same page.
    struct PageInputs {
        std::string pageTitleText;
        std::string versionText;
        bool debugLogActive = false;
        std::vector<std::string> updateFrequencyNames;
        std::int32_t updateFrequencyIndex = 1;
        bool automaticDownloads = false;
        std::string forumAddress;
        std::string supportAddress;
        std::vector<std::string> texts;  // the page's localised texts, in the order written
        SupportReportState report;

        bool operator==(const PageInputs&) const = default;
    };
    // A document and what it was written from.
    template <class Inputs>
    struct Written {
        Inputs inputs;
        std::string text;
    };

    explicit MyAccountPagePresenter(Links links);
    // Main thread: the members and a fresh report snapshot. The texts are left empty.
    PageInputs m_pageInputs() const;
    SupportReportState m_reportState() const;
    static std::string m_writePage(const PageInputs& inputs);
    static std::string m_mailUrl(const std::string& supportAddress, const std::string& separatorLine,
                                 const std::string& report);
    // The report of a snapshot: the last one composed while the snapshot is unchanged.
    std::string m_report(SupportReportState state);
    std::shared_ptr<Remote::AppUpdater> m_updater();
    void m_popup(const std::string& titleKey, const std::string& text, const std::string& buttonKey);
    // The popup of a check that could not complete.
    void m_checkFailedPopup();
    // The found update with its release notes; main thread.
    void m_showFoundUpdate(const std::string& version, const std::string& releaseNotesAddress);

    Links m_links;
    std::shared_ptr<Remote::AppUpdater> m_nullUpdater;
    mutable std::mutex m_versionMutex;
    std::string m_availableVersion;
    // The remote routes answer from these while nothing they show has changed: a report
    // with a long synchronisation queue is tens of kilobytes, and the page carries it
    // percent-encoded. Each snapshot is still taken fresh, so nothing is served stale.
    std::mutex m_writtenMutex;
    std::shared_ptr<const Written<SupportReportState>> m_writtenReport;
    std::shared_ptr<const Written<PageInputs>> m_writtenPage;
};

}  // namespace Corvelane::Settings
