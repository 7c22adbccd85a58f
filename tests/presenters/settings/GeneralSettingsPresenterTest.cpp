// SPDX-License-Identifier: GPL-3.0-or-later
// The general settings over a real library's preferences and the user defaults: the page
// document, what each setter stores and whom it tells, and the restart after a language change.

#include "presenters/settings/GeneralSettingsPresenter.h"

#include "controller/app/AppController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/Languages.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <future>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_GeneralSettingsPresenterTest {
namespace {

using Settings::GeneralSettingsPresenter;
using Util::UserDefaults;

// Sets a presenter over the preferences of a real library file. Its callbacks note what they are
// told in calls, while the recording remote keeps its own events; heard() joins the two.
struct GeneralFixture {
    GeneralFixture()
    {
        // Comes before anything reads a default. A test below finds
        // PairingCodeRequiredForRemoteDevice at 1 without having stored it.
        Util::registerUserDefaults();
        preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        auto recording = std::make_unique<RecordingPopupDisplay>();
        // The display moves into the controller on the next line, so a plain pointer is kept for
        // the tests. It is valid only as long as the controller keeps the display.
        popups = recording.get();
        app = Controller::AppController::create(std::move(recording), remote);
        app->preferences = preferences;
        // Has to come last, because make() puts the preferences and the controller into the
        // presenter's links.
        presenter = make();
    }
    // Separate from the constructor so that a test can build a second presenter over the same
    // preferences, devices and counters.
    std::shared_ptr<GeneralSettingsPresenter> make()
    {
        GeneralSettingsPresenter::Links links;
        links.preferences = preferences;
        links.appController = app;
        // Returns a copy of the map and counts the read, so a test can tell when the presenter
        // looks at the devices and how often.
        links.pairedDevices = [this] {
            ++pairedReads;
            return paired;
        };
        // Empties the map as well as counting, so that the next read finds no devices.
        links.forgetPairedDevices = [this] {
            paired.clear();
            ++forgets;
        };
        auto made = GeneralSettingsPresenter::create(links);
        made->remoteControl = remote;
        made->onSettingsViewUpdate = [this] { calls.push_back("window"); };
        made->onReloadTheme = [this] { calls.push_back("theme"); };
        // Two digits, media keys first and volume second: "keys 01" means that the media keys are
        // off while their use for the volume is still on.
        made->onMediaKeys = [this](bool keys, bool volume) {
            calls.push_back(std::string("keys ") + (keys ? "1" : "0") + (volume ? "1" : "0"));
        };
        made->onAppleRemote = [this](bool on) { calls.push_back(std::string("remote ") + (on ? "1" : "0")); };
        made->onRebuildLocalSection = [this] { calls.push_back("local section"); };
        // Only the length of the order is noted, "order 5" for five sources; the order itself is
        // checked through the stored preference.
        made->onSourceOrder = [this](const auto& order) { calls.push_back("order " + std::to_string(order.size())); };
        made->onRestart = [this] { calls.push_back("restart"); };
        return made;
    }
    // What the remote heard and the window did, in order, after the main queue ran.
    std::vector<std::string> heard()
    {
        Dispatch::MainQueue::instance().runPending();
        // Built anew from both records on each call, and neither record is cleared, so a second
        // call returns the earlier entries again. The remote's events come first and the window's
        // calls after them, whatever their real order was, so expected lists must be written that
        // way.
        std::vector<std::string> all;
        // Events of other kinds are left out, so an expected list speaks only of settings and the
        // source list.
        for (const auto& event : remote->events())
            if (event.kind == "settings" || event.kind == "sourcelist") all.push_back(event.kind + " " + event.text);
        for (const auto& call : calls) all.push_back(call);
        return all;
    }
    rapidjson::Document page()
    {
        std::string json;
        // The page is built on a second thread while this one runs the main queue. Work that
        // pageJson hands to the main queue and waits for can then be done; called directly from
        // here, it would wait for itself.
        auto job = std::async(std::launch::async, [&] { json = presenter->pageJson(); });
        // A wait of zero seconds only asks whether the job has finished, so the queue keeps
        // running between the checks. After 20 seconds the expectation fails.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20)));
        rapidjson::Document document;
        document.Parse(json.c_str());
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // The first member, so it exists before the library file is made and outlasts it.
    TempHome home;
    LibraryFile library;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    // Not owned; the display belongs to the controller.
    RecordingPopupDisplay* popups = nullptr;
    std::shared_ptr<Controller::AppController> app;
    // Takes the place of the secure store: device names with their keys.
    std::map<std::string, std::string> paired;
    int forgets = 0;
    int pairedReads = 0;
    std::vector<std::string> calls;
    // Declared last and so released first, before the map, the counters and the list that its
    // callbacks use.
    std::shared_ptr<GeneralSettingsPresenter> presenter;
};

}  // namespace

TEST(GeneralSettings, ThePageFollowsMediaKeysAndPairedDevices)
{
    struct Case {
        const char* what;
        bool mediaKeys;
        std::size_t devices;
        std::size_t items;
        const char* pairedText;
    };
    // The page has 26 items at least. Media keys add the volume switch and a paired device adds
    // the removal action, so three devices with media keys on make 26 + 1 + 1 = 28. The number of
    // devices changes the text but adds no further items.
    const Case cases[] = {
        {"no device, media keys on", true, 0, 27, "No device is paired."},
        {"no device, media keys off", false, 0, 26, "No device is paired."},
        {"one device", false, 1, 27, "One device is paired."},
        {"three devices", true, 3, 28, "3 devices are paired."},
    };
    for (const auto& c : cases) {
        GeneralFixture f;
        for (std::size_t i = 0; i < c.devices; ++i) f.paired["device" + std::to_string(i)] = "k";
        // Written straight to the defaults, behind the presenter's back, so the refresh below is
        // needed before the page is read.
        UserDefaults::setInteger("UseMediaKeys", c.mediaKeys ? 1 : 0);
        f.presenter->refresh();
        const auto page = f.page();
        ASSERT_TRUE(page.IsArray());
        EXPECT_EQ(page.Size(), c.items) << c.what;
        EXPECT_STREQ(page[0]["type"].GetString(), "pageTitle");
        bool hasText = false, hasRemoval = false, hasVolume = false;
        for (const auto& item : page.GetArray()) {
            // Items differ in their members, and asking rapidjson for one that is absent is an
            // assertion failure, so HasMember is checked first.
            if (item.HasMember("name") && item["name"] == c.pairedText) hasText = true;
            if (item.HasMember("actionId") && item["actionId"] == "action:appearanceRemoveAllPairedRemotes") hasRemoval = true;
            if (item.HasMember("settingId") && item["settingId"] == "appearanceUseMediaKeysForVolumeControl") hasVolume = true;
        }
        EXPECT_TRUE(hasText) << c.what;
        EXPECT_EQ(hasRemoval, c.devices > 0) << c.what;
        EXPECT_EQ(hasVolume, c.mediaKeys) << c.what;
    }
}

TEST(GeneralSettings, TheSourceTableShowsTheSavedOrderOrTheDefault)
{
    struct Case {
        const char* stored;
        std::vector<std::string> expected;
    };
    // A stored list is shown as it stands and is not filled up: two names give two rows. Names
    // that are not sources of this table are dropped, so "playQueue" goes and "radios" remains. If
    // no usable name is left, or the value is not a list, all five sources appear in the default
    // order.
    const Case cases[] = {
        {"[\"localLibrary\",\"myMusic\"]", {"localLibrary", "myMusic"}},
        {"{\"a\":1}", {"myMusic", "radios", "podcasts", "streaming", "localLibrary"}},
        {"[\"nothing\"]", {"myMusic", "radios", "podcasts", "streaming", "localLibrary"}},
        {"[\"playQueue\",\"radios\"]", {"radios"}},
    };
    for (const auto& c : cases) {
        GeneralFixture f;
        f.preferences->setValue("SourceListSorted", c.stored);
        f.presenter->refresh();
        const auto page = f.page();
        std::vector<std::string> shown;
        // Only the item that holds the source table is looked into; its rows are collected in the
        // order shown.
        for (const auto& item : page.GetArray())
            if (item["type"] == "sourcesTable")
                for (const auto& source : item["sources"].GetArray()) shown.push_back(source["type"].GetString());
        EXPECT_EQ(shown, c.expected) << c.stored;
    }
}

TEST(GeneralSettings, EachSetterStoresItsOptionAndTellsTheOtherSide)
{
    struct Case {
        const char* what;
        // The last argument of most setters says whether the change came from a client. With false
        // the remote is told, with true the window; the side that made the change needs no
        // message.
        std::function<void(GeneralSettingsPresenter&)> change;
        const char* key;  // a user default, or "pref:" and a library preference
        // Compared as text, so a switch that is off reads "0" and one that is on reads "1".
        std::string stored;
        std::vector<std::string> heard;
    };
    // A few rows go their own way. Start-up view 4 is stored by name, as "myPlaylists", while 6
    // lies beyond the list, changes nothing and tells nobody. setUseMediaKeys takes no origin and
    // tells both sides. In the sidebar order only the numbers count: 5 becomes "streaming" and 2
    // "myMusic", and the letters beside them are not stored.
    const Case cases[] = {
        {"dark mode from the window", [](auto& p) { p.setDarkMode(false, false); }, "DarkMode", "0",
         {"settings appearance", "theme"}},
        {"dark mode from a client", [](auto& p) { p.setDarkMode(false, true); }, "DarkMode", "0", {"theme", "window"}},
        {"large font", [](auto& p) { p.setLargeFont(true, false); }, "UseLargeFont", "1", {"settings appearance", "theme"}},
        {"album covers", [](auto& p) { p.setTrackListShowAlbumCovers(false, true); }, "pref:TrackListShowAlbumCovers", "0",
         {"window"}},
        {"local section", [](auto& p) { p.setSourceListShowLocalExtended(true, false); },
         "pref:SourceListShowLocalExtended", "1", {"sourcelist ", "settings appearance", "local section"}},
        {"start-up view", [](auto& p) { p.setStartupView(4, false); }, "pref:SourceListStartupView", "myPlaylists",
         {"settings appearance"}},
        {"start-up view beyond the list", [](auto& p) { p.setStartupView(6, false); }, "pref:SourceListStartupView",
         "myMusicAlbums", {}},
        {"media keys reload both sides", [](auto& p) { p.setUseMediaKeys(false); }, "UseMediaKeys", "0",
         {"settings appearance", "keys 01", "window"}},
        {"media keys for the volume", [](auto& p) { p.setUseMediaKeysForVolume(false, false); },
         "UseMediaKeysForVolumeControl", "0", {"settings appearance", "keys 10"}},
        {"infrared remote from the window", [](auto& p) { p.setUseAppleRemote(false, false); }, "UseAppleRemote", "0",
         {"settings appearance", "remote 0"}},
        {"infrared remote from a client", [](auto& p) { p.setUseAppleRemote(false, true); }, "UseAppleRemote", "0",
         {"remote 0", "window"}},
        {"pairing code", [](auto& p) { p.setPairingCodeRequired(false, false); }, "PairingCodeRequiredForRemoteDevice", "0",
         {"settings appearance"}},
        {"screen sleep from the window", [](auto& p) { p.setScreenSaverDisabled(true, false); }, "NoScreenSleep", "1",
         {"settings appearance"}},
        {"screen sleep from a client without audio settings", [](auto& p) { p.setScreenSaverDisabled(true, true); },
         "NoScreenSleep", "0", {}},
        {"sidebar order", [](auto& p) { p.setSourceListOrder({{5, "S"}, {2, "M"}, {3, "R"}, {4, "P"}, {6, "L"}}); },
         "pref:SourceListSorted", "[\"streaming\",\"myMusic\",\"radios\",\"podcasts\",\"localLibrary\"]",
         {"sourcelist ", "settings appearance", "order 5", "window"}},
    };
    for (const auto& c : cases) {
        GeneralFixture f;
        c.change(*f.presenter);
        const std::string key = c.key;
        // rfind with start 0 matches at the very beginning only. The five characters of the prefix
        // are then cut off: "pref:SourceListSorted" is looked up as "SourceListSorted" in the
        // library's preferences.
        const std::string stored = key.rfind("pref:", 0) == 0 ? f.preferences->getValue(key.substr(5))
                                                              : UserDefaults::getString(key);
        // The value was read before heard() runs the main queue, so a setter has to store at once
        // and may not post the write.
        EXPECT_EQ(stored, c.stored) << c.what;
        EXPECT_EQ(f.heard(), c.heard) << c.what;
    }
}

// The paired devices live in the secure store, whose service a start would otherwise wait
// for (and on a desktop without one, have started): they are read when the page shows them.
TEST(GeneralSettings, ThePairedDevicesAreReadWhenShownNotWhenThePresenterIsMade)
{
    GeneralFixture f;
    f.paired = {{"a", "k1"}, {"b", "k2"}};
    // Replaces the fixture's presenter by one made while two devices are already paired.
    f.presenter = f.make();
    f.pairedReads = 0;
    f.presenter->refresh();
    EXPECT_EQ(f.pairedReads, 0) << "made and refreshed without a look at the devices";
    // The first request for the text reads the devices; the count below is then answered from what
    // was kept.
    EXPECT_EQ(f.presenter->pairedRemotesText(), "2 devices are paired.");
    EXPECT_EQ(f.presenter->pairedRemoteCount(), 2u);
    EXPECT_EQ(f.pairedReads, 1) << "read once for both";
    // A refresh that finds the same devices tells nobody.
    f.presenter->refresh();
    // heard() runs the main queue first, so a message that was merely posted would show up here
    // too.
    EXPECT_TRUE(f.heard().empty());
    // A device paired since: the refresh after the pairing shows it, and the page shown in the
    // window and on the companions is told at once.
    f.paired["c"] = "k3";
    f.presenter->refresh();
    // The list was empty at the check above, so both entries come from this one refresh.
    EXPECT_EQ(f.heard(), (std::vector<std::string>{"settings appearance", "window"}));
    EXPECT_EQ(f.presenter->pairedRemoteCount(), 3u);
}

TEST(GeneralSettings, ResettingWarningsAndForgettingDevicesLeaveNothingBehind)
{
    GeneralFixture f;
    for (const char* key : {"WarningIgnoreAudioLockedAtPlaybackStart", "WarningIgnoreAudioSettingsLocked",
                            "WarningIgnoreDeleteLocalPlaylist", "WarningIgnoreDeleteLocalTrack",
                            "WarningIgnoreDeletePlaylistTrack"})
        f.preferences->setValue(key, "1");
    f.presenter->resetAllWarnings();
    // Counts rows and does not read values: getValue answers "0" for a warning that was reset, so
    // it could not tell a deleted row from a stored 0.
    EXPECT_EQ(queryInt(*f.library.db, "SELECT COUNT(*) FROM preferences WHERE name LIKE 'WarningIgnore%'"), 0);

    f.paired = {{"a", "k1"}, {"b", "k2"}};
    // The saved position belongs to device "a", which is one of the two paired above, so
    // forgetting the devices has to clear it as well.
    f.preferences->setValue("LibrarySavedRemoteLastNavItem", "{\"a\":{\"viewType\":1}}");
    f.presenter->refresh();
    EXPECT_EQ(f.presenter->pairedRemoteCount(), 2u);
    f.presenter->removeAllPairedRemotes();
    // One call forgets both devices; it is not made once per device.
    EXPECT_EQ(f.forgets, 1);
    EXPECT_EQ(f.presenter->pairedRemoteCount(), 0u);
    EXPECT_EQ(f.presenter->pairedRemotesText(), "No device is paired.");
    const std::string saved = f.preferences->getValue("LibrarySavedRemoteLastNavItem");
    // No value and an object without entries are equally good, as neither keeps anything for a
    // forgotten device.
    EXPECT_TRUE(saved.empty() || saved == "{}") << saved;
    // This covers the whole test, since nothing was cleared: resetting the warnings and the
    // refresh told nobody, and the removal told each side once.
    EXPECT_EQ(f.heard(), (std::vector<std::string>{"settings appearance", "window"}));
}

TEST(GeneralSettings, ALanguageChangeAsksThenRestarts)
{
    GeneralFixture f;
    const auto& codes = f.presenter->languageCodes;
    // The position in the list is what setLanguage takes. If "fr" were absent, this would equal
    // the size of the list and the ASSERT below would stop the test.
    const auto french = std::find(codes.begin(), codes.end(), "fr") - codes.begin();
    ASSERT_LT(static_cast<std::size_t>(french), codes.size());
    // The first index past the end. It must be ignored, with no question asked.
    f.presenter->setLanguage(static_cast<unsigned>(codes.size()));
    // Called for its effect only: it runs the main queue, so a popup posted by the call above
    // would have appeared.
    f.heard();
    EXPECT_TRUE(f.popups->calls.empty());

    f.presenter->setLanguage(static_cast<unsigned>(french));
    // The language is stored at once, before the question about the restart is answered.
    EXPECT_EQ(UserDefaults::getStringList("AppleLanguages"), std::vector<std::string>{"fr"});
    f.heard();
    ASSERT_EQ(f.popups->calls.size(), 1u);
    ASSERT_TRUE(f.popups->click);
    // The question alone must not restart; that waits for the click.
    EXPECT_TRUE(std::find(f.calls.begin(), f.calls.end(), "restart") == f.calls.end());
    f.popups->click(0);
    // The window's calls stand after the remote's events in the list, so the last entry is the
    // latest call of the window.
    EXPECT_EQ(f.heard().back(), "restart");

    // Entry 0 is the system language: the stored choice is removed, not replaced by another value.
    f.presenter->setLanguage(0);
    EXPECT_FALSE(UserDefaults::hasValue("AppleLanguages"));

    // A code with a region matches no entry exactly: the system entry shows.
    Util::setPreferredUiLanguage("fr-CA");
    f.presenter->refresh();
    EXPECT_EQ(f.presenter->languageIndex, 0u);
}

TEST(GeneralSettings, RemoteReadsAndChangesGoThroughTheIdentifiers)
{
    GeneralFixture f;
    // Takes the value out of the optional unchecked, so the names used here must exist in the
    // table of settings.
    const auto id = [](const char* name) { return *Remote::findSetting(name); };
    const auto change = [&](const char* name, Remote::SettingValue value) {
        Remote::SettingChange c;
        c.id = id(name);
        c.value = value;
        // Marks the change as coming from a client; the rule about the pairing code below depends
        // on it.
        c.fromRemote = true;
        f.presenter->applySetting(c);
    };
    change("appearanceStartupView", std::uint64_t{3});
    // Written and read back through the same identifier, which shows that index 3 survives being
    // stored by name.
    EXPECT_EQ(Remote::formatSettingValue(id("appearanceStartupView"), f.presenter->settingValue(id("appearanceStartupView"))),
              "3");
    change("appearanceDarkMode", false);
    EXPECT_EQ(Remote::formatSettingValue(id("appearanceDarkMode"), f.presenter->settingValue(id("appearanceDarkMode"))), "0");
    // A paired device may ask for the pairing code but never waive it for everyone.
    EXPECT_THROW(change("appearanceRemotePairingCodeRequired", false), std::runtime_error);
    // The refused change must not have been stored before the exception was thrown.
    EXPECT_EQ(UserDefaults::getInteger("PairingCodeRequiredForRemoteDevice"), 1);
    // Asking for the code is allowed from the same client; an exception here would fail the test.
    change("appearanceRemotePairingCodeRequired", true);
    // An audio setting is not this page's, and the presenter throws instead of making up a value.
    EXPECT_THROW(f.presenter->settingValue(id("audioLoadingBufferMaxSize")), std::runtime_error);

    const auto reset = *Remote::findSettingsAction("appearanceResetAllWarnings");
    f.preferences->setValue("WarningIgnoreDeleteLocalTrack", "1");
    f.presenter->runAction(reset);
    EXPECT_EQ(f.preferences->getValue("WarningIgnoreDeleteLocalTrack"), "0");
}

TEST(GeneralSettings, TheFolderSwitchShowsWhatIsStored)
{
    GeneralFixture f;
    // Stored through the preferences and with no refresh of the presenter before the page is
    // built, so the page has to read the current value itself.
    f.preferences->setFolderShowDeepFetchedContents(false);
    const auto page = f.page();
    for (const auto& item : page.GetArray())
        if (item.HasMember("settingId") && item["settingId"] == "folderShowDeepFetchedContents") {
            EXPECT_FALSE(item["value"].GetBool());
        }
}

}  // namespace TestFile_presenters_settings_GeneralSettingsPresenterTest
}  // namespace Corvelane::Testing
