// SPDX-License-Identifier: GPL-3.0-or-later
// The account page presenter: its fifteen items and their action ids, the support mail link,
// the debug-log switch, and the update settings over an updater that records its schedule,
// with who is told of a change (the window or the remote clients); then the page, the report
// and the frequency setting through the remote routes with curl and a websockets client.

#include "presenters/settings/MyAccountPagePresenter.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/remote/settings/SupportFolderFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <future>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_MyAccountPagePresenterTest {
namespace {

using Settings::MyAccountPagePresenter;
using Settings::SupportReportState;
using Util::localizedString;

// Counts the settings reload events the presenter sends.
class ReloadRecorder final : public Remote::RemoteControl {
public:
    void setStartupPhase(int) override {}
    // The interface demands a server, so a recording control is returned. The tests look at the
    // pages list instead.
    Remote::Server& server() override { return m_server; }
    void sendSettingsReload(const std::string& page) override { pages.push_back(page); }
    std::vector<std::string> pages;

private:
    Remote::RecordingRemoteControl m_server;
};

// The schedule itself is kept by the base class through setSettings and settings. A lookup reports
// no update even when it completes; an update exists only if a test fills found, which the
// presenter can read without a lookup. The two counters show whether a lookup or an install was
// really asked for.
class ScheduleUpdater final : public Remote::AppUpdater {
public:
    std::optional<std::pair<std::string, std::string>> foundUpdate() override { return found; }
    void retrieveAvailableUpdate(Check done) override
    {
        ++checks;
        // The answer comes inside the call, not later. With answers set to false, done is dropped
        // and the check stays open.
        if (answers) done(completes, false, {}, {});
    }
    void performSilentUpdateAndRestart() override { ++installs; }
    std::optional<std::pair<std::string, std::string>> found;
    bool answers = true;
    bool completes = true;
    int checks = 0;
    int installs = 0;
};

// Fixed values let a test compose the same report again and compare it character by character.
SupportReportState reportFixture()
{
    SupportReportState s;
    s.versionText = "1.0.0 (1)";
    s.osVersionText = "Linux 12";
    // The cast comes before the shift because 8 << 30 is 8589934592, which does not fit a 32-bit
    // int.
    s.physicalMemoryBytes = std::uint64_t(8) << 30;
    return s;
}

// One record serves both kinds of popup. A plain popup leaves html and answer empty, so answer may
// be called only on an entry of releaseNotes.
struct Popup {
    std::string title, text;
    std::vector<std::string> buttons;
    std::string html;
    MyAccountPagePresenter::PopupAnswer answer;
};

// The callback is kept, not called, so the test decides when the fetch ends and with what result.
struct NotesFetch {
    std::string address;
    std::function<void(bool, std::string)> done;
};

// The callbacks hold the address of this object, so a Harness has to stay where it was built. The
// presenter is the last member and so the first destroyed, before the lists that its callbacks
// write to.
struct Harness {
    std::shared_ptr<ReloadRecorder> remote = std::make_shared<ReloadRecorder>();
    std::shared_ptr<ScheduleUpdater> updater = std::make_shared<ScheduleUpdater>();
    std::vector<bool> debugLogs;
    std::vector<Popup> popups;
    std::vector<Popup> releaseNotes;
    std::vector<NotesFetch> fetches;
    int windowReloads = 0;
    // What the report's snapshot gives.
    SupportReportState report = reportFixture();
    std::shared_ptr<MyAccountPagePresenter> presenter;

    explicit Harness(Remote::AppUpdaterSettings schedule = {})
    {
        // The schedule has to be in place before the presenter exists, because the presenter's
        // first load reads it.
        updater->setSettings(schedule);
        MyAccountPagePresenter::Links links;
        links.remoteControl = remote;
        // The link holds its own shared pointer to the updater, so it does not depend on this
        // object's member.
        links.updater = [u = updater] { return u; };
        // The report is read again on each call, so a test changes the next snapshot simply by
        // changing the member.
        links.reportState = [this] { return report; };
        links.startDebugLog = [this](bool on) { debugLogs.push_back(on); };
        links.showPopup = [this](const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                                 MyAccountPagePresenter::PopupAnswer) { popups.push_back({title, text, buttons, {}, {}}); };
        // The address and the callback are recorded and no network is used. A test finishes the
        // fetch by calling done on the entry.
        links.fetchReleaseNotes = [this](const std::string& address, std::function<void(bool, std::string)> done) {
            fetches.push_back({address, std::move(done)});
        };
        links.showReleaseNotes = [this](const std::string& title, const std::string& text, const std::string& html,
                                        const std::vector<std::string>& buttons, MyAccountPagePresenter::PopupAnswer answer) {
            releaseNotes.push_back({title, text, buttons, html, std::move(answer)});
        };
        links.supportAddress = "help@example.org";
        links.forumAddress = "https://forum.example.org/";
        presenter = MyAccountPagePresenter::create(std::move(links));
        // Set after creation but before the queue runs. The first load is still waiting there, so
        // its window reload is counted too.
        presenter->onSettingsViewUpdate = [this] { ++windowReloads; };
        Dispatch::MainQueue::instance().runPending();
    }
    // The first load has already left one notice on each side, so tests that count notices start
    // from here.
    void clearNotices()
    {
        remote->pages.clear();
        windowReloads = 0;
    }
};

// (type, name, actionId or settingId) of every item.
std::vector<std::vector<std::string>> itemsOf(const std::string& page)
{
    rapidjson::Document document;
    document.Parse(page.c_str());
    std::vector<std::vector<std::string>> items;
    // A page that is no array gives an empty list, which then fails the caller's comparison
    // instead of failing inside the parser.
    if (!document.IsArray()) return items;
    for (const auto& item : document.GetArray()) {
        std::vector<std::string> row{item["type"].GetString(), item["name"].GetString()};
        // The id lands at index 2 whichever of the two members the item has; an item with neither
        // gives a row of two.
        if (item.HasMember("actionId")) row.push_back(item["actionId"].GetString());
        if (item.HasMember("settingId")) row.push_back(item["settingId"].GetString());
        items.push_back(row);
    }
    return items;
}

}  // namespace

TEST(MyAccountPage, FifteenItemsInOrderWithTheirActions)
{
    Harness h;
    const auto items = itemsOf(h.presenter->writePage());
    // Comparing whole vectors checks the number and the order as well as the texts. Other tests
    // rely on these positions: index 6 is the debug-log switch and index 12 the frequency choice.
    const std::vector<std::vector<std::string>> expected = {
        {"pageTitle", localizedString("SettingsMyAccountPageTitleName")},
        {"title", localizedString("SettingsMyAccountHelpTitle")},
        {"subtitle", localizedString("SettingsMyAccountHelpSubtitle")},
        {"action", localizedString("SettingsGeneralDebugInfoButton"), "show:debugInfo"},
        {"action", localizedString("SettingsMyAccountForumButton"), "https://forum.example.org/"},
        {"action", localizedString("SettingsMyAccountContactUsButton"), h.presenter->composeSupportMailUrl()},
        {"action", localizedString("SettingsMyAccountDebugLogStart"), "action:myaccountDebugLogStart"},
        {"action", localizedString("SettingsMyAccountDebugLogShowFile"), "show:debuglogs"},
        {"title", localizedString("SettingsMyAccountUpdatesTitle")},
        {"info", h.presenter->versionText},
        {"action", localizedString("SettingsGeneralAcknowledgments"), "show:myaccountCredits"},
        {"action", localizedString("SettingsyAccountUpdatesCheckButton"), "action:myaccountUpdateCheck"},
        {"enum", localizedString("SettingsMiscAppUpdatesFreq"), "myaccountUpdateFreq"},
        {"info", localizedString("SettingsGeneralCopyRMQA")},
    };
    EXPECT_EQ(items, expected);
    EXPECT_NE(h.presenter->versionText.find("1.0.0"), std::string::npos);

    // The enum always has the four frequencies; index 0 selects the first.
    h.presenter->updateFrequencyIndex = 0;
    rapidjson::Document page;
    page.Parse(h.presenter->writePage().c_str());
    const auto& frequencies = page[12];
    // An assertion, because the lines after it index into the array.
    ASSERT_EQ(frequencies["enumValues"].Size(), 4u);
    EXPECT_STREQ(frequencies["enumValues"][0].GetString(), localizedString("SettingsMiscAppUpdNone").c_str());
    EXPECT_EQ(frequencies["selectedValueIndex"].GetInt(), 0);
}

TEST(MyAccountPage, TheMailLinkEncodesOnlyItsBody)
{
    Harness h;
    const std::string url = h.presenter->composeSupportMailUrl();
    // The subject is already encoded in the link, so encoding the whole address again would turn
    // its %20 into %2520.
    const std::string prefix = "mailto:help@example.org?subject=Support%20Question&body=";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const std::string body = url.substr(prefix.size());
    // Written out by hand, so it checks the encoder as well: two line feeds, a space, fifteen
    // equals signs, a space and a line feed. The next comparison uses the same encoder on both
    // sides and could not show a mistake in it.
    EXPECT_EQ(body.rfind("%0A%0A%20%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%20%0A", 0), 0u) << body;
    EXPECT_EQ(body, Util::percentEncode("\n\n =============== \n" + localizedString("SettingsMyAccountMailSeparatorLine") +
                                        "\n\n" + Settings::composeSupportReport(reportFixture())));
    // Every character of the body must be unreserved or a percent sign. A raw '&' would end the
    // body early in a mail program.
    EXPECT_EQ(body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
}

// The remote routes' page and report are reused only while neither the snapshot nor a field
// of the page changed.
TEST(MyAccountPage, TheRemoteDocumentsFollowEveryChange)
{
    Harness h;
    const std::string page = h.presenter->pageJson();
    EXPECT_EQ(page, h.presenter->writePage());
    // The second call has an unchanged snapshot and unchanged fields, so it must give the same
    // text whether it was reused or written again.
    EXPECT_EQ(h.presenter->pageJson(), page);
    EXPECT_EQ(h.presenter->debugInfoText(), Settings::composeSupportReport(h.report));

    SupportReportState::Library library;
    SupportReportState::SyncRequest queued;
    queued.folder = "/music/new";
    library.queued.push_back(queued);
    // Only the snapshot's source changes here and no presenter method is told, so the new report
    // can appear only if the presenter takes a fresh snapshot on each request.
    h.report.library = library;
    EXPECT_NE(h.presenter->debugInfoText().find("\n\nFolders queued for synchronization:\n\t/music/new"), std::string::npos);
    // The page carries the report inside the support mail link, so a change of the report changes
    // the page too. There the slashes appear encoded as %2F.
    EXPECT_NE(h.presenter->pageJson().find("%2Fmusic%2Fnew"), std::string::npos);

    // One flag deep inside the snapshot is enough to make the earlier text stale.
    h.report.library->queued[0].deep = true;
    EXPECT_NE(h.presenter->debugInfoText().find("/music/new\n\tDeep Synch: yes"), std::string::npos);
    // This is the other half of the rule: the snapshot stays the same and a field of the presenter
    // changes.
    h.presenter->debugLogActive = true;
    EXPECT_NE(h.presenter->pageJson().find("action:myaccountDebugLogStop"), std::string::npos);
    h.presenter->updateFrequencyIndex = 3;
    EXPECT_EQ(h.presenter->pageJson(), h.presenter->writePage());
}

TEST(MyAccountPage, TheDebugLogSwitch)
{
    Harness h;
    h.clearNotices();
    // This is the window's way in. It starts the log, reloads the window and tells the remote
    // clients.
    h.presenter->switchDebugLog(true);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(h.debugLogs, (std::vector<bool>{true}));
    EXPECT_EQ(h.windowReloads, 1);
    EXPECT_EQ(h.remote->pages, (std::vector<std::string>{"myaccount"}));
    // Row 6 is the debug-log item and column 2 its action id, which names the opposite of the
    // current state.
    EXPECT_EQ(itemsOf(h.presenter->writePage())[6][2], "action:myaccountDebugLogStop");
    EXPECT_TRUE(h.presenter->debugLogRunning());

    // From the remote: the route sends the event itself.
    h.clearNotices();
    h.presenter->setDebugLogRunning(false);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(h.debugLogs, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.windowReloads, 1);
    EXPECT_TRUE(h.remote->pages.empty());
    EXPECT_EQ(itemsOf(h.presenter->writePage())[6][2], "action:myaccountDebugLogStart");
}

TEST(MyAccountPage, TheFirstLoadReadsTheScheduleAndRewritesAnUnknownInterval)
{
    struct Case {
        Remote::AppUpdaterSettings stored;
        std::int32_t index;
        double intervalAfter;
    };
    // With checks on, 3600 matches no frequency, so index 1 is chosen and the interval becomes
    // 86400. 86400.9 still counts as 86400 and keeps its fraction. With checks off the index is 0
    // whatever the interval is, and 3600 stays.
    const std::vector<Case> cases = {
        {{true, 3600, false}, 1, 86400},
        {{true, 86400.9, true}, 1, 86400.9},
        {{true, 604800, false}, 2, 604800},
        {{true, 2629800, false}, 3, 2629800},
        {{false, 3600, false}, 0, 3600},
    };
    for (const auto& c : cases) {
        // A new harness for each row, because a presenter has its first load only once.
        Harness h(c.stored);
        EXPECT_EQ(h.presenter->updateFrequencyIndex, c.index) << c.stored.checkInterval;
        // Exact comparison of doubles is right here: the value is either left untouched or set to
        // a whole number.
        EXPECT_EQ(h.updater->settings().checkInterval, c.intervalAfter);
        EXPECT_EQ(h.presenter->automaticDownloads, c.stored.automaticDownloads);
        EXPECT_TRUE(h.presenter->updateSettingsLoaded);
        // The first load tells both; a later one tells neither.
        EXPECT_EQ(h.windowReloads, 1);
        EXPECT_EQ(h.remote->pages, (std::vector<std::string>{"myaccount"}));
        h.clearNotices();
        h.presenter->loadUpdateSettings();
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(h.windowReloads, 0);
        EXPECT_TRUE(h.remote->pages.empty());
    }
}

TEST(MyAccountPage, FrequencyChangesAndWhoHearsOfThem)
{
    Harness h({true, 604800, false});
    struct Case {
        std::int32_t index;
        bool fromRemote;
        bool checks;
        double interval;
    };
    // One presenter goes through all the rows, so a row that leaves the updater alone expects what
    // the row before it left. Index 7 keeps the checks on and the 604800 that index 2 had set, and
    // -1 does the same.
    const std::vector<Case> cases = {
        {0, false, false, 604800},  // off, the interval kept
        {1, true, true, 86400},
        {3, false, true, 2629800},
        {2, true, true, 604800},
        {7, false, true, 604800},  // stored, the updater left alone
        {-1, true, true, 604800},
    };
    for (const auto& c : cases) {
        h.clearNotices();
        h.presenter->setAutomaticUpdateChecks(c.index, c.fromRemote);
        // Nothing happens before the main queue runs it.
        EXPECT_TRUE(h.remote->pages.empty());
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(h.presenter->updateFrequencyIndex, c.index);
        EXPECT_EQ(h.updater->settings().automaticChecks, c.checks) << c.index;
        EXPECT_EQ(h.updater->settings().checkInterval, c.interval) << c.index;
        // Each change is told to the other side only. One from the remote reloads the window and
        // sends no event; one from the window sends an event and reloads nothing.
        EXPECT_EQ(h.windowReloads, c.fromRemote ? 1 : 0) << c.index;
        EXPECT_EQ(h.remote->pages.size(), c.fromRemote ? 0u : 1u) << c.index;
    }
    h.clearNotices();
    // The download setting follows the same path: queued first, then written to the updater and
    // the field, then told to the remote clients because it came from the window.
    h.presenter->setAutomaticUpdateDownloads(true, false);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(h.updater->settings().automaticDownloads);
    EXPECT_TRUE(h.presenter->automaticDownloads);
    EXPECT_EQ(h.remote->pages.size(), 1u);

    // A change reaching a presenter that is gone does nothing.
    const auto updater = h.updater;
    // Index 0 would switch the checks off. The presenter goes away while the change is still
    // queued, so checks that are still on prove that the change was dropped and that the queue did
    // not keep the presenter alive.
    h.presenter->setAutomaticUpdateChecks(0, false);
    h.presenter.reset();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(updater->settings().automaticChecks);
}

TEST(MyAccountPage, WithoutAnUpdateServiceACheckSaysWhereUpdatesComeFrom)
{
    // No Harness exists yet, so the test itself binds the main queue to its thread before the
    // first presenter queues work.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    std::vector<std::pair<std::string, std::string>> popups;
    // The updater link stays empty and only the source text is given, which is what makes the
    // check explain itself instead of looking anything up.
    MyAccountPagePresenter::Links links;
    links.updateSource = [] { return std::string("Updates come through the package manager."); };
    links.showPopup = [&](const std::string& title, const std::string& text, const std::vector<std::string>&,
                          MyAccountPagePresenter::PopupAnswer) { popups.emplace_back(title, text); };
    const auto presenter = MyAccountPagePresenter::create(std::move(links));
    Dispatch::MainQueue::instance().runPending();
    presenter->checkForUpdateWithPopups();
    Dispatch::MainQueue::instance().runPending();
    // Nothing was looked up, so nothing is said to be the latest.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].first, localizedString("SettingsyAccountUpdatesCheckButton"));
    EXPECT_EQ(popups[0].second, "Updates come through the package manager.");
    EXPECT_EQ(presenter->updateSourceText(), "Updates come through the package manager.");
    // An updater that looks updates up answers for itself.
    Harness h;
    EXPECT_EQ(h.presenter->updateSourceText(), "");
}

TEST(MyAccountPage, ChecksAndInstallsOverTheUpdater)
{
    Harness h;
    // A check that did not complete is an error, never "no update".
    h.updater->completes = false;
    h.presenter->checkForUpdateWithPopups();
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(h.popups.size(), 1u);
    EXPECT_EQ(h.popups[0].title, localizedString("SettingsyAccountUpdatesCheckButton"));
    EXPECT_NE(h.popups[0].text.find("Error"), std::string::npos);
    // The button list holds Cancel alone: after a failed check there is nothing to install.
    EXPECT_EQ(h.popups[0].buttons, (std::vector<std::string>{localizedString("CancelButton")}));

    h.updater->completes = true;
    h.presenter->checkForUpdateWithPopups();
    Dispatch::MainQueue::instance().runPending();
    // The list is not cleared between the steps, so the second popup is at index 1, and a count
    // still at 2 further down means that nothing was shown.
    ASSERT_EQ(h.popups.size(), 2u);
    EXPECT_EQ(h.popups[1].title, localizedString("UpdaterNoUpdate"));

    // Nothing found: nothing to install, nothing shown.
    std::vector<bool> started;
    // The callback is called with false, so the caller learns that no install began.
    h.presenter->installAvailableUpdate([&](bool ok) { started.push_back(ok); });
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(started, (std::vector<bool>{false}));
    EXPECT_EQ(h.updater->installs, 0);
    EXPECT_EQ(h.popups.size(), 2u);

    // A held update answers at once, without a new check.
    h.updater->found = std::make_pair(std::string("7.1"), std::string("https://example.org/notes"));
    // The count is taken before the request, so the comparison at the end does not depend on how
    // many checks the earlier steps made.
    const int checks = h.updater->checks;
    std::vector<std::string> versions;
    h.presenter->checkForUpdate([&](bool completed, bool available, const std::string& version, const std::string&) {
        if (completed && available) versions.push_back(version);
    });
    // Still empty: the answer is delivered through the main queue, even for an update that is
    // already held.
    EXPECT_EQ(h.presenter->availableVersion(), "");
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(versions, (std::vector<std::string>{"7.1"}));
    EXPECT_EQ(h.updater->checks, checks);
}

// A found update: its release notes are fetched and shown with the update button, which
// installs it; notes that cannot be had give the error popup and keep the found version.
TEST(MyAccountPage, AFoundUpdateShowsItsReleaseNotesWithTheUpdateButton)
{
    const std::string errorTitle = localizedString("SettingsyAccountUpdatesCheckButton");
    struct Case {
        const char* what;
        std::string address;
        bool fetched;  // the fetch succeeds
        std::string body;
        bool shown;  // the release notes are shown, else the error popup
    };
    // For plain http the fetched flag and the body play no part, since no fetch is made to answer.
    // The last row is one byte over the limit, the smallest size that must be refused.
    const std::vector<Case> cases = {
        {"notes over https", "https://example.org/notes/7.1", true, "<p>Faster start</p>", true},
        {"the fetch fails", "https://example.org/notes/7.1", false, "", false},
        {"notes over plain http are not fetched", "http://example.org/notes/7.1", true, "<p>x</p>", false},
        {"notes too long", "https://example.org/notes/7.1", true,
         std::string(MyAccountPagePresenter::kMaxReleaseNotesBytes + 1, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.updater->found = std::make_pair(std::string("7.1"), c.address);
        h.presenter->checkForUpdateWithPopups();
        Dispatch::MainQueue::instance().runPending();
        // The test plays the network for https by finishing the recorded fetch itself. Any other
        // scheme has to leave the list empty.
        if (c.address.rfind("https://", 0) == 0) {
            ASSERT_EQ(h.fetches.size(), 1u);
            EXPECT_EQ(h.fetches[0].address, c.address);
            h.fetches[0].done(c.fetched, c.body);
            Dispatch::MainQueue::instance().runPending();
        } else {
            EXPECT_TRUE(h.fetches.empty());
        }
        // Checked before the rows part ways, because the found version must survive a failed fetch
        // as well.
        EXPECT_EQ(h.presenter->availableVersion(), "7.1");
        if (!c.shown) {
            EXPECT_TRUE(h.releaseNotes.empty());
            ASSERT_EQ(h.popups.size(), 1u);
            EXPECT_EQ(h.popups[0].title, errorTitle);
            // Without notes there is no update button to press, so the rest applies only to rows
            // that show them.
            continue;
        }
        EXPECT_TRUE(h.popups.empty());
        ASSERT_EQ(h.releaseNotes.size(), 1u);
        // A reference into the list, which another recorded entry could invalidate. The popup
        // expected after the install goes into h.popups instead.
        const Popup& notes = h.releaseNotes[0];
        EXPECT_EQ(notes.title, localizedString("UpdaterUpdateAvailableTitle"));
        EXPECT_NE(notes.text.find("7.1"), std::string::npos) << notes.text;
        EXPECT_EQ(notes.html, c.body);
        EXPECT_EQ(notes.buttons,
                  (std::vector<std::string>{localizedString("UpdaterUpdateButton"), localizedString("CancelButton")}));
        // Cancel does nothing; the update button installs.
        notes.answer(1);
        // The queue runs before the count is read; otherwise an install that Cancel had wrongly
        // queued would go unseen.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(h.updater->installs, 0);
        notes.answer(0);
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(h.updater->installs, 1);
        ASSERT_EQ(h.popups.size(), 1u);
        // Pressing the update button also gives a plain popup, whose title names the version being
        // installed.
        EXPECT_NE(h.popups[0].title.find("7.1"), std::string::npos) << h.popups[0].title;
    }
}

TEST(MyAccountPage, TheNullUpdaterKeepsTheScheduleAndNeverInstalls)
{
    // No link is set at all, so this also shows that the presenter can be created, changed and
    // asked to install with every callback empty.
    MyAccountPagePresenter::Links links;
    const auto presenter = MyAccountPagePresenter::create(std::move(links));
    Dispatch::MainQueue::instance().runPending();
    // Index 1 is the frequency in force when nobody supplied a schedule.
    EXPECT_EQ(presenter->updateFrequencyIndex, 1);
    presenter->setAutomaticUpdateChecks(2, true);
    Dispatch::MainQueue::instance().runPending();
    // Loading again must not bring back index 1: the chosen frequency has to survive a load even
    // without a supplied updater.
    presenter->loadUpdateSettings();
    EXPECT_EQ(presenter->updateFrequencyIndex, 2);
    std::vector<bool> started;
    presenter->installAvailableUpdate([&](bool ok) { started.push_back(ok); });
    Dispatch::MainQueue::instance().runPending();
    // The callback must still come, with false, so that a caller waiting for it is not left
    // hanging.
    EXPECT_EQ(started, (std::vector<bool>{false}));
}

// ---- Through the routes ----

class MyAccountRoutes : public SupportFolderFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.myAccountSettings = [this]() -> std::shared_ptr<Remote::MyAccountSettings> { return presenter; };
        // Only the account kind gets a presenter and the other kinds get null. Both callbacks read
        // the member when called, so they may be installed before SetUp has filled it.
        host.settingsPresenter = [this](Remote::SettingsPresenterKind kind) -> std::shared_ptr<Remote::SettingsPresenter> {
            return kind == Remote::SettingsPresenterKind::MyAccount ? presenter : nullptr;
        };
    }
    void SetUp() override
    {
        // The base goes first because the link below copies the control pointer as it is at that
        // moment; a later change of the member would not reach the presenter.
        SupportFolderFixture::SetUp();
        MyAccountPagePresenter::Links links;
        links.remoteControl = control;
        links.updater = [u = updater] { return u; };
        links.reportState = [] {
            SupportReportState s = reportFixture();
            // A server is added to the common report so that the served text also covers the part
            // about the remote server.
            s.remoteServer = SupportReportState::Server{"127.0.0.1", 23456};
            return s;
        };
        links.supportAddress = "help@example.org";
        presenter = MyAccountPagePresenter::create(std::move(links));
        presenter->onSettingsViewUpdate = [this] { ++windowReloads; };
        // This runs the first load, which reloads the window once. Tests that count reloads
        // therefore set the counter back to 0 first.
        Dispatch::MainQueue::instance().runPending();
    }
    void TearDown() override
    {
        // The presenter holds the control as well, so it is released before the base takes its own
        // side down.
        presenter.reset();
        SupportFolderFixture::TearDown();
    }
    std::shared_ptr<ScheduleUpdater> updater = std::make_shared<ScheduleUpdater>();
    std::shared_ptr<MyAccountPagePresenter> presenter;
    int windowReloads = 0;
};

TEST_F(MyAccountRoutes, PageReportAndSchedule)
{
    const auto page = send("GET", "/settings/myaccount");
    EXPECT_EQ(page.status, 200);
    // No switch offers a download the program never makes.
    EXPECT_EQ(itemsOf(page.body).size(), 14u);
    EXPECT_EQ(page.body.find("myaccountUpdateAuto"), std::string::npos);
    // Equality with the presenter's own text shows that the route passes the page on unchanged.
    EXPECT_EQ(page.body, presenter->writePage());

    const auto info = send("GET", "/settings/debuginfo");
    EXPECT_EQ(info.status, 200);
    rapidjson::Document document;
    document.Parse(info.body.c_str());
    ASSERT_TRUE(document.IsObject());
    // The decoded text is compared, not the raw reply, in which line breaks are escaped.
    EXPECT_EQ(std::string(document["text"].GetString()), presenter->composeSupportReport());
    // The pairing token of this client is in neither.
    EXPECT_EQ(info.body.find(token), std::string::npos);
    EXPECT_EQ(page.body.find(token), std::string::npos);

    // The routes ask the presenter's one updater.
    const auto check = send("GET", "/settings/appupdate");
    EXPECT_EQ(check.status, 200);
    EXPECT_EQ(check.body, "{\"updateAvailable\":false,\"popupText\":\"" + localizedString("UpdaterNoUpdate") + "\"}");
    EXPECT_EQ(updater->checks, 1);
    // The check before this found nothing, so there is nothing to install: the route refuses and
    // the install counter stays 0.
    EXPECT_EQ(send("POST", "/settings/appupdate").status, 409);
    EXPECT_EQ(updater->installs, 0);
    updater->found = std::make_pair(std::string("7.1"), std::string("https://example.org/notes"));
    const auto found = send("GET", "/settings/appupdate");
    EXPECT_EQ(found.body.rfind("{\"updateAvailable\":true,\"newVersion\":\"7.1\"", 0), 0u) << found.body;
    EXPECT_EQ(updater->checks, 1) << "a held update is answered without a new check";
    EXPECT_EQ(send("POST", "/settings/appupdate").status, 204);
    // The reply can come before the install is carried out, so the queue runs before the counter
    // is read.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(updater->installs, 1);
    // The held update is taken away again so that the settings requests below start without one.
    updater->found.reset();

    struct Case {
        std::string value;
        int status;
        std::int32_t stored;
    };
    // The rows run in order. 7 is accepted although there are four frequencies, and x is refused
    // and leaves that 7 in place. 4294967297 is 2^32 + 1, which becomes 1 in 32 bits, so the last
    // row stores 1.
    const std::vector<Case> cases = {{"0", 204, 0}, {"1", 204, 1}, {"2", 204, 2}, {"3", 204, 3},
                                     {"7", 204, 7}, {"x", 404, 7},  {"4294967297", 204, 1}};
    for (const auto& c : cases) {
        windowReloads = 0;
        EXPECT_EQ(send("POST", "/settings/parameter/myaccountUpdateFreq", "value=" + c.value).status, c.status) << c.value;
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(presenter->updateFrequencyIndex, c.stored) << c.value;
        // Reading the value back through its own route checks that both directions agree. The
        // number comes back as a JSON string.
        EXPECT_EQ(send("GET", "/settings/parameter/myaccountUpdateFreq").body,
                  "{\"key\":\"myaccountUpdateFreq\",\"value\":\"" + std::to_string(c.stored) + "\"}");
        // A remote change reloads the window.
        EXPECT_EQ(windowReloads, c.status == 204 ? 1 : 0) << c.value;
    }
    // The last row stored index 1, so the updater ends with checks on and an interval of 86400.
    EXPECT_TRUE(updater->settings().automaticChecks);
    EXPECT_EQ(updater->settings().checkInterval, 86400);
}

TEST_F(MyAccountRoutes, OnlyTheWindowsChangesReachTheRemoteClients)
{
    // One websockets client reads until a marker event, then until the account page's reload.
    const std::string steps =
        R"([{"untilContains":"\"page\":\"audio\"","count":1},{"untilContains":"\"page\":\"myaccount\"","count":1}])";
    // The reader blocks until both steps are done, so it has its own thread while this one pumps
    // the server.
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", sourceDir() + "/tests/remote/event_client.py",
                        "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents", token, steps});
    });
    // The connection has to stand before the first change, or a wrongly sent event would be lost
    // and the test would pass for the wrong reason.
    pumpUntil([&] { return control->currentServer()->connectionCount() == 1; });
    // From the remote app: no event. Then the marker, then a change from the window.
    EXPECT_EQ(send("POST", "/settings/parameter/myaccountUpdateFreq", "value=2").status, 204);
    Dispatch::MainQueue::instance().runPending();
    control->currentServer()->sendSettingsReload(0, std::nullopt, "");
    // The false marks the change as made in the window, so this one must reach the client and end
    // its second step.
    presenter->setAutomaticUpdateChecks(3, false);
    Dispatch::MainQueue::instance().runPending();
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const std::string output = client.get().output;
    // The client prints each message as a quoted string, so the quotes inside it carry a backslash
    // in the output.
    const auto markerAt = output.find("\\\"page\\\":\\\"audio\\\"");
    const auto reloadAt = output.find("\\\"page\\\":\\\"myaccount\\\"");
    ASSERT_NE(markerAt, std::string::npos) << output;
    ASSERT_NE(reloadAt, std::string::npos) << output;
    EXPECT_LT(markerAt, reloadAt) << output;
    // The first and the last occurrence are the same, so the page is named exactly once. An event
    // for the remote's own change would have added a second one.
    EXPECT_EQ(output.find("myaccount"), output.rfind("myaccount")) << output;
    // The client reached the end of its steps, so the output is whole and not cut short by a
    // timeout.
    EXPECT_NE(output.find("DONE"), std::string::npos) << output;
}

}  // namespace TestFile_presenters_settings_MyAccountPagePresenterTest
}  // namespace Corvelane::Testing
