// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's answers to its services, the playlist and output-device actions and the
// onboarding, on recording fakes of the presenters and windows: each fake writes its calls
// into one list, so the order across objects is checked too.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/OnboardingPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/playback/TransportView.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/metadata/AudioFingerprinter.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/app/NavigationFakes.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Corvelane::Controller {
namespace TestFile_controller_app_ControllerCallbacksTest {
namespace {

using Calls = std::vector<std::string>;
using Data::NavViewType;
using Streaming::Service;

// The recorded calls are compared as text, so a bool is written as "1" or "0" to match the
// expected strings in the tables.
std::string flag(bool value)
{
    return value ? "1" : "0";
}

// A list that writes what it is told into the shared call list, with its own name in front, so two
// lists on one page can be told apart and their order seen. `buildMoreMenu` and `writePageJson`
// leave no entry. Whether it counts as complete is fixed at construction.
class RecordingList final : public ListModel {
public:
    RecordingList(std::string name, std::shared_ptr<Calls> calls, bool complete)
        : ListModel(nullptr, ListModelMode::App), m_name(std::move(name)), m_calls(std::move(calls)), m_complete(complete)
    {
    }
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool restoreScroll) override { m_add("reload " + flag(restoreScroll)); }
    // Three outcomes stay distinct: "1" for a favourite, "0" for none and "-" when no value is
    // passed, so a missing value cannot pass for false.
    void updatePlayingItem(std::optional<bool> favorite) override
    {
        m_add("playing item " + (favorite ? flag(*favorite) : std::string("-")));
    }
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void setPlaybackState(int state) override { m_add("state " + std::to_string(state)); }
    bool isComplete() const override { return m_complete; }
    void refreshHeader(bool playing) override { m_add("header " + flag(playing)); }

private:
    // For a list named "first", `reload(false)` ends up as "first reload 0".
    void m_add(const std::string& call) { m_calls->push_back(m_name + " " + call); }
    std::string m_name;
    std::shared_ptr<Calls> m_calls;
    bool m_complete;
};

// Writes both of its calls into the shared list, which lets a test check whether the settings are
// locked before the windows and refreshed after the device list.
class FakeAudioSettings final : public AudioSettingsPresenter {
public:
    explicit FakeAudioSettings(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    void setLockedWhilePlaying(bool locked) override { m_calls->push_back("audio settings locked " + flag(locked)); }
    void refreshFromAudioSystem() override { m_calls->push_back("audio settings refresh"); }

private:
    std::shared_ptr<Calls> m_calls;
};

// The open state is given by the test and never changes. Asking for it is not recorded, so a
// closed window that is left alone shows up as no entry at all.
class FakeVolumeWindow final : public AudioVolumeSettingsPresenter {
public:
    FakeVolumeWindow(std::shared_ptr<Calls> calls, bool open) : m_calls(std::move(calls)), m_open(open) {}
    bool isWindowOpen() const override { return m_open; }
    void showPlaybackLock(bool playing, const std::string& warning) override
    {
        m_calls->push_back("volume window lock " + flag(playing) + " \"" + warning + "\"");
    }

private:
    std::shared_ptr<Calls> m_calls;
    bool m_open;
};

// Stands in for the output-device popover. Its changes and rebuilds are recorded, while the two
// queries are silent. The warning is written in quotes, so an empty one is visible as "".
class FakeDeviceSelection final : public AudioDeviceSelectionModel {
public:
    FakeDeviceSelection(std::shared_ptr<Calls> calls, bool open) : m_calls(std::move(calls)), m_open(open) {}
    bool isWindowOpen() const override { return m_open; }
    void showPlaybackLock(bool playing, const std::string& warning) override
    {
        m_calls->push_back("device window lock " + flag(playing) + " \"" + warning + "\"");
    }
    void loadWindow() override { m_calls->push_back("device window"); }
    void refreshDeviceList() override { m_calls->push_back("device list"); }
    void buildDeviceMenu() override { m_calls->push_back("device menu"); }
    bool fromSettingsPage() const override { return m_fromSettingsPage; }
    // The value is kept as well as recorded, so code that sets it and reads it back through
    // `fromSettingsPage` gets the same answer.
    void setFromSettingsPage(bool value) override
    {
        m_fromSettingsPage = value;
        m_calls->push_back("settings page " + flag(value));
    }
    void beginForButton() override { m_calls->push_back("popover at the button"); }

private:
    std::shared_ptr<Calls> m_calls;
    bool m_open;
    bool m_fromSettingsPage = false;
};

// Records the arguments of a new playlist in a fixed form: kind, quoted name, immediate flag.
// `createPlaylist(1, "", true)` becomes `create 1 "" 1`.
class FakePanel final : public PlaylistsPanelPresenter {
public:
    explicit FakePanel(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    void setDockedState(std::int64_t state) override { m_calls->push_back("docked " + std::to_string(state)); }
    void createPlaylist(int kind, const std::string& name, bool immediate) override
    {
        m_calls->push_back("create " + std::to_string(kind) + " \"" + name + "\" " + flag(immediate));
    }
    void buildPlaylistsTree() override { m_calls->push_back("playlists tree"); }

private:
    std::shared_ptr<Calls> m_calls;
};

// The transport bar's end of the chain: an entry "device button 0" proves that a request went
// through the playback controller's bridge to the view.
class FakeTransportView final : public TransportView {
public:
    explicit FakeTransportView(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    void setDeviceButtonEnabled(bool enabled) override { m_calls->push_back("device button " + flag(enabled)); }

private:
    std::shared_ptr<Calls> m_calls;
};

// Keeps the change callback its owner installs, so a test can fire it as a settings change.
class FakeStreamingSettings final : public StreamingSettingsPresenter {
public:
    // A later install replaces the earlier callback, and `installs` counts them all, so a test can
    // tell that the hook was set again even when the new callback does nothing visible.
    void setChangeCallback(std::function<void()> callback) override
    {
        changed = std::move(callback);
        ++installs;
    }
    void update() override {}
    std::function<void()> changed;
    int installs = 0;
};

// Keeps the change callback in the same way as the streaming fake and also offers a fingerprinting
// listener, whose reports go into `progress` and not into the shared call list.
class FakeLibrarySettings final : public LocalLibrarySettingsPresenter {
public:
    void setChangeCallback(std::function<void()> callback) override
    {
        changed = std::move(callback);
        ++installs;
    }
    // The listener captures `this`, so the fake has to live as long as anyone may still call it. A
    // report of 0 of 0 with no message is stored as `0/0 ""`.
    FingerprintProgressListener fingerprintingListener() override
    {
        return [this](std::uint64_t processed, std::uint64_t total, const std::string& message) {
            progress.push_back(std::to_string(processed) + "/" + std::to_string(total) + " \"" + message + "\"");
        };
    }
    std::function<void()> changed;
    int installs = 0;
    std::vector<std::string> progress;
};

// Records the page updates and the closing of the onboarding, so a test can see both that a
// settings change reached the right page and that nothing follows the close.
class FakeOnboardingView final : public OnboardingView {
public:
    explicit FakeOnboardingView(std::shared_ptr<Calls> calls) : m_calls(std::move(calls)) {}
    void updateFolderButtons() override { m_calls->push_back("folder buttons"); }
    void buildStreamingItems() override { m_calls->push_back("streaming items"); }
    void close() override { m_calls->push_back("onboarding closed"); }

private:
    std::shared_ptr<Calls> m_calls;
};

// All fakes share `calls`, while `host` keeps a log of its own for navigation. GoogleTest builds a
// new fixture for each test, so the lists start empty there. Tests that loop over cases must clear
// them by hand.
class ControllerCallbacks : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    // Shows a page of `kind` with two lists, the second still loading.
    Testing::FakePresenter& showPage(NavViewType kind, std::optional<Service> service = std::nullopt)
    {
        // A new history per call keeps earlier cases out of the navigation state, though the host
        // behind it stays the same for the whole test.
        controller->navigation = NavigationHistory::create(host);
        // A signed-out service's page would be left for another one.
        if (service) host->services[*service] = {true, true, false};
        Data::NavItem item;
        item.viewType = kind;
        item.service = service;
        controller->navigation->navigateTo(item, true);
        // If the navigation ended on another page, the lists below would be attached to the wrong
        // one and the later checks would mislead.
        EXPECT_EQ(host->last->pageKind(), kind);
        // The lists are put on the page after the navigation, so nothing the navigation does to
        // its lists is recorded. The last argument marks the first as complete and the second as
        // not.
        host->last->lists = {std::make_shared<RecordingList>("first", calls, true),
                             std::make_shared<RecordingList>("second", calls, false)};
        return *host->last;
    }
    // Flattens the events into text: a reload becomes "reload 37" with its view kind, and any
    // other event becomes its kind followed by the frame if it has one.
    std::vector<std::string> remoteEvents() const
    {
        std::vector<std::string> out;
        for (const auto& event : remote->events())
            out.push_back(event.kind == "reload" ? "reload " + std::to_string(event.viewKind)
                                                 : event.kind + (event.frame.empty() ? "" : " " + event.frame));
        return out;
    }

    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<Testing::FakeHost> host = std::make_shared<Testing::FakeHost>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AppController> controller = AppController::create(nullptr, remote);
};

// The expected lists fix the order across objects: the settings, the device window, the volume
// window, then the headers of both lists. The last case leaves the audio settings out and expects
// neither window to be locked although both are open, and no remote event.
TEST_F(ControllerCallbacks, PlayingStateLocksTheAudioSettingsAndTheirOpenWindows)
{
    const std::string warning = Util::localizedString("SettingsAudioDisabledOnPlayback");
    struct Case {
        const char* behaviour;
        bool audioSettings;
        bool deviceWindowOpen;
        bool volumeWindowOpen;
        bool playing;
        Calls calls;
        std::vector<std::string> remote;
    };
    const std::vector<Case> cases = {
        {"playing: both open windows locked with the warning, then the lists' headers", true, true, true, true,
         {"audio settings locked 1", "device window lock 1 \"" + warning + "\"",
          "volume window lock 1 \"" + warning + "\"", "first header 1", "second header 1"},
         {"settings"}},
        {"stopped: unlocked with an empty warning", true, true, true, false,
         {"audio settings locked 0", "device window lock 0 \"\"", "volume window lock 0 \"\"", "first header 0",
          "second header 0"},
         {"settings"}},
        {"closed windows are left alone", true, false, false, true,
         {"audio settings locked 1", "first header 1", "second header 1"}, {"settings"}},
        {"without audio settings only the headers follow", false, true, true, true,
         {"first header 1", "second header 1"}, {}},
    };
    for (const auto& c : cases) {
        calls->clear();
        // A new recorder per case keeps earlier events out. It has to be given to the controller
        // too, which otherwise goes on writing into the old one.
        remote = std::make_shared<Remote::RecordingRemoteControl>();
        controller->remoteControl = remote;
        showPage(NavViewType::albumsList);
        // The null pointer is the case itself: the controller must cope with having no audio
        // settings.
        controller->audioSettings = c.audioSettings ? std::make_shared<FakeAudioSettings>(calls) : nullptr;
        controller->audioDeviceSelection = std::make_shared<FakeDeviceSelection>(calls, c.deviceWindowOpen);
        controller->volumeSettings = std::make_shared<FakeVolumeWindow>(calls, c.volumeWindowOpen);
        controller->onPlayingStateChanged(c.playing);
        EXPECT_EQ(*calls, c.calls) << c.behaviour;
        std::vector<std::string> kinds;
        for (const auto& event : remote->events()) kinds.push_back(event.kind);
        EXPECT_EQ(kinds, c.remote) << c.behaviour;
        // The last case sends no event, and `front()` on an empty list is undefined, hence the
        // check. Where there is an event, its text must name the audio section.
        if (!kinds.empty()) {
            EXPECT_EQ(remote->events().front().text, "audio") << c.behaviour;
        }
    }
}

// Tells two kinds of reload apart. A library change reloads the complete list and skips the one
// still loading, while a favourite change on a matching favourites page reloads both.
TEST_F(ControllerCallbacks, ServiceCallbacksReachTheShownPagesListsAndRemoteClients)
{
    struct Case {
        const char* behaviour;
        NavViewType page;
        std::optional<Service> pageService;
        std::function<void(AppController&)> callback;
        Calls calls;
        std::vector<std::string> remote;
    };
    const std::string trackFavourites = "favorites F{\"type\":\"track\",\"stackViewType\":\"tracksFavorites\"}";
    // The same three events are expected in all favourite cases, whether or not the shown page
    // reloads: what remote clients hear does not depend on the page.
    const std::vector<std::string> favouriteEvents = {trackFavourites, "reload 37", "reload 44"};
    // Both values are captured by copy because the returned callback runs long after this call has
    // ended.
    const auto favourite = [](std::optional<Service> service, bool value) {
        return [service, value](AppController& c) { c.onPlayingTrackFavoriteChanged(service, value); };
    };
    const std::vector<Case> cases = {
        {"library changed: only complete lists reload", NavViewType::albumsList, std::nullopt,
         [](AppController& c) { c.onLibraryChanged(); }, {"first reload 0"}, {}},
        {"playback state reaches every list", NavViewType::albumsList, std::nullopt,
         [](AppController& c) { c.onPlaybackStateChanged(2); }, {"first state 2", "second state 2"}, {}},
        {"favourite on the favourite tracks page: every list reloads", NavViewType::tracksFavorites, std::nullopt,
         favourite(Service::TIDAL, true), {"first reload 0", "second reload 0"}, favouriteEvents},
        {"favourite of a TIDAL track on TIDAL's favourites", NavViewType::streamingFavorites, Service::TIDAL,
         favourite(Service::TIDAL, true), {"first reload 0", "second reload 0"}, favouriteEvents},
        {"favourite of a TIDAL track on Qobuz's favourites: nothing reloads", NavViewType::streamingFavorites,
         Service::Qobuz, favourite(Service::TIDAL, true), {}, favouriteEvents},
        {"favourite of a library track on a service's favourites: nothing reloads", NavViewType::streamingFavorites,
         Service::Qobuz, favourite(std::nullopt, false), {}, favouriteEvents},
        {"favourite on another page: the playing item's mark", NavViewType::albumsList, std::nullopt,
         favourite(std::nullopt, false), {"first playing item 0", "second playing item 0"}, favouriteEvents},
    };
    for (const auto& c : cases) {
        remote = std::make_shared<Remote::RecordingRemoteControl>();
        controller->remoteControl = remote;
        // The page is shown first and the list cleared afterwards, so that just the callback's own
        // effects are compared.
        showPage(c.page, c.pageService);
        calls->clear();
        c.callback(*controller);
        EXPECT_EQ(*calls, c.calls) << c.behaviour;
        EXPECT_EQ(remoteEvents(), c.remote) << c.behaviour;
    }

    // No page and no remote control: every part is skipped.
    auto bare = AppController::create(nullptr, nullptr);
    // No expectations follow these calls. The test passes if they return without touching the
    // absent navigation, remote control, settings or popover.
    bare->onLibraryChanged();
    bare->onPlayingTrackFavoriteChanged(Service::Qobuz, true);
    bare->onPlayingStateChanged(true);
    bare->onAudioSystemChanged();
    bare->onITunesLibraryChanged();
}

// The device list must be read again before the menu is built from the popover, and the audio
// settings come last. The popover counts as open here, yet no lock call is expected, since
// playback has not changed.
TEST_F(ControllerCallbacks, AudioSystemChangeRefreshesThePopoverThenTheSettings)
{
    controller->audioDeviceSelection = std::make_shared<FakeDeviceSelection>(calls, true);
    controller->audioSettings = std::make_shared<FakeAudioSettings>(calls);
    controller->onAudioSystemChanged();
    EXPECT_EQ(*calls, (Calls{"device list", "device menu", "audio settings refresh"}));
}

// Each case runs one action on a controller of its own and compares the complete sequence of
// calls, so an extra, missing or swapped step fails.
TEST_F(ControllerCallbacks, PlaylistAndOutputDeviceActionsCallThePanelAndPopoverInOrder)
{
    Testing::TempHome home;
    struct Case {
        const char* behaviour;
        std::function<void(AppController&)> action;
        Calls calls;
    };
    // A smart playlist, kind 1, takes both an empty name and the flag. "Road trip" with true gives
    // kind 0, and so does an empty name with false. In all three cases the panel's docked state is
    // set to 0 before the playlist is created.
    const std::vector<Case> cases = {
        {"library menu: a smart playlist with the panel's default name",
         [](AppController& c) { c.addLibrarySmartPlaylist("", true); }, {"docked 0", "create 1 \"\" 1"}},
        {"a name makes a plain playlist", [](AppController& c) { c.addLibrarySmartPlaylist("Road trip", true); },
         {"docked 0", "create 0 \"Road trip\" 1"}},
        {"not as new: a plain playlist", [](AppController& c) { c.addLibrarySmartPlaylist("", false); },
         {"docked 0", "create 0 \"\" 1"}},
        {"iTunes library synchronised: the tree again", [](AppController& c) { c.onITunesLibraryChanged(); },
         {"playlists tree"}},
        {"output devices from the transport bar: anchored at the button",
         [](AppController& c) { c.showAudioSettings(false); },
         {"device window", "device list", "device menu", "device list", "device button 0", "popover at the button"}},
        {"from the settings page: the menu twice, no anchoring", [](AppController& c) { c.showAudioSettings(true); },
         {"device window", "device list", "device menu", "settings page 1", "device menu", "device list",
          "device button 0"}},
    };
    for (const auto& c : cases) {
        // The popover is created while none exists, so a controller kept from an earlier case
        // could already hold one and skip the opening steps.
        auto app = AppController::create(nullptr, nullptr);
        app->services = std::make_unique<Services>();
        app->services->playlistsPanel = std::make_shared<FakePanel>(calls);
        auto playback = PlaybackController::create({}, nullptr, nullptr);
        // Without this link the request to disable the device button would not reach the fake
        // view, and "device button 0" would be missing from both popover cases.
        TransportBarBridge::attach(playback, std::make_shared<FakeTransportView>(calls));
        app->services->playbackController = playback;
        // The controller gets its popover from this factory, so the fake takes the place of a real
        // window. It captures the fixture to reach the shared call list.
        app->makeAudioDeviceSelection = [this] { return std::make_shared<FakeDeviceSelection>(calls, false); };
        // Cleared after the wiring, since attaching the view may already write to it.
        calls->clear();
        c.action(*app);
        EXPECT_EQ(*calls, c.calls) << c.behaviour;
    }

    // The callers open the popover only while none exists; without a window layer there is
    // nothing to open.
    auto app = AppController::create(nullptr, nullptr);
    // This controller has neither services nor a popover factory, so both actions must end
    // quietly, record nothing and leave the popover pointer null.
    calls->clear();
    app->showAudioSettings(false);
    app->addLibrarySmartPlaylist("", true);
    EXPECT_TRUE(calls->empty());
    EXPECT_FALSE(app->audioDeviceSelection);
}

// Checks the hand-over in `initialise`: the listener has to be told the current state when it is
// registered, without waiting for a run to start.
TEST_F(ControllerCallbacks, TheFingerprintingListenerHearsTheRunAtOnce)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    auto service =
        Online::AudioFingerprinter::create(*library.db, preferences, Online::IdentificationLookup(nullptr, "", ""));

    // The initialisation hands the local library settings' listener over, which hears at once
    // where the run stands: no run.
    auto settings = std::make_shared<FakeLibrarySettings>();
    // The settings and the fingerprinter must both be in place before `initialise`, as that is
    // where one is connected to the other.
    controller->localLibrarySettings = settings;
    controller->services = std::make_unique<Services>();
    controller->services->fingerprinter = service;
    controller->initialise(true);
    // Exactly one report is expected: nothing processed, nothing in total, no message.
    EXPECT_EQ(settings->progress, (std::vector<std::string>{"0/0 \"\""}));
    // The controller belongs to the fixture and outlives this function, while the database and
    // preferences are locals. Both references to the fingerprinter are dropped here, so the
    // controller does not keep it after the database it works on is gone.
    controller->services.reset();
    service.reset();
}

// Follows the stored count from opening to finish. A plain finish takes one off, so 3 becomes 2
// and 1 becomes 0. "Do not show again" takes 3 straight to 0, and a count of 0 opens nothing and
// stays 0.
TEST_F(ControllerCallbacks, OnboardingCountsFollowItsCompletionAndItsPagesFollowTheSettings)
{
    struct Case {
        const char* behaviour;
        std::int64_t remaining;
        bool doNotShowAgain;
        bool opens;
        std::int64_t stored;
    };
    const Case cases[] = {
        {"three left, finished: two left", 3, false, true, 2},
        {"the last one: none left", 1, false, true, 0},
        {"do not show again: none left", 3, true, true, 0},
        {"none left: no onboarding", 0, false, false, 0},
    };
    for (const auto& c : cases) {
        Testing::TempHome home;
        // The count has to be stored before the opening is attempted, because that decides whether
        // the onboarding appears.
        Util::UserDefaults::setInteger("RemainingOnboardings", c.remaining);
        auto library = std::make_shared<FakeLibrarySettings>();
        auto streaming = std::make_shared<FakeStreamingSettings>();
        auto app = AppController::create(nullptr, nullptr);
        app->localLibrarySettings = library;
        app->streamingSettings = streaming;
        calls->clear();
        EXPECT_EQ(app->openOnboardingIfRemaining(std::make_shared<FakeOnboardingView>(calls)), c.opens) << c.behaviour;
        // With nothing opened, no callback was installed. The rest is skipped because calling the
        // empty `std::function` in `changed` would throw `std::bad_function_call`.
        if (!c.opens) {
            EXPECT_FALSE(app->onboarding) << c.behaviour;
            EXPECT_EQ(library->installs, 0) << c.behaviour;
            continue;
        }
        // The two settings are fired in turn to show which page each one updates: the library
        // settings the folder buttons, the streaming settings the streaming items.
        library->changed();
        streaming->changed();
        // A weak pointer watches the presenter without keeping it alive. If it has expired after
        // the finish, the controller held the last owner and nothing, such as a settings callback,
        // still holds on to it.
        std::weak_ptr<OnboardingPresenter> presenter = app->onboarding;
        app->onboarding->finish(c.doNotShowAgain);
        EXPECT_EQ(Util::UserDefaults::getInteger("RemainingOnboardings"), c.stored) << c.behaviour;
        EXPECT_FALSE(app->onboarding) << c.behaviour;
        EXPECT_TRUE(presenter.expired()) << c.behaviour;
        // Settings changes after the close reach no page.
        library->changed();
        streaming->changed();
        // Two updates and one close, although each settings object was fired twice: the second
        // round, after the close, must add nothing.
        EXPECT_EQ(*calls, (Calls{"folder buttons", "streaming items", "onboarding closed"})) << c.behaviour;
    }
}

// The first half drives the presenter directly, the second half through the controller. What
// matters is that a repeated close is harmless to the view and that the tour does not use up a
// remaining onboarding.
TEST_F(ControllerCallbacks, ClosingTwiceOnlyUnhooksTheSettingsAgainAndTheProductTourKeepsTheCount)
{
    Testing::TempHome home;
    auto library = std::make_shared<FakeLibrarySettings>();
    auto streaming = std::make_shared<FakeStreamingSettings>();
    auto presenter = OnboardingPresenter::create(std::make_shared<FakeOnboardingView>(calls), library, streaming);
    presenter->followSettings();
    presenter->close();
    presenter->close();
    EXPECT_EQ(*calls, Calls{"onboarding closed"});
    // One install from `followSettings` and one from each `close` make three. The second close
    // sets the callbacks again but does not close the view again.
    EXPECT_EQ(library->installs, 3);
    EXPECT_EQ(streaming->installs, 3);
    // The callback must still be callable after the close, as an empty one would throw here, but
    // it must no longer reach the view.
    library->changed();
    EXPECT_EQ(*calls, Calls{"onboarding closed"});

    // The tour from the settings: the start page first, then the onboarding; finishing it
    // leaves the count alone.
    Util::UserDefaults::setInteger("RemainingOnboardings", 2);
    // The tour shows the start page before the onboarding, so the controller needs a navigation
    // history.
    controller->navigation = NavigationHistory::create(host);
    controller->localLibrarySettings = library;
    calls->clear();
    host->log->calls.clear();
    controller->startProductTour(std::make_shared<FakeOnboardingView>(calls));
    EXPECT_FALSE(host->log->calls.empty()) << "the start page is shown";
    ASSERT_TRUE(controller->onboarding);
    // Holding a copy keeps the presenter alive, so a new one cannot turn up at the same address
    // and the comparison below really means the same object.
    const auto open = controller->onboarding;
    controller->startProductTour(std::make_shared<FakeOnboardingView>(calls));
    EXPECT_EQ(controller->onboarding, open) << "an open onboarding is kept";
    // The same argument brings the count to 0 when the onboarding was opened from the remaining
    // count. Opened as a tour, it leaves the 2 as it is.
    controller->onboarding->finish(true);
    EXPECT_FALSE(controller->onboarding);
    EXPECT_EQ(*calls, Calls{"onboarding closed"});
    EXPECT_EQ(Util::UserDefaults::getInteger("RemainingOnboardings"), 2);
}

// Runs the countdown on a test clock, so twenty seconds pass without waiting. The notice must show
// a new number each second and vanish by itself at the end.
TEST_F(ControllerCallbacks, TheDebugLogNoticeCountsDownAndAnswersItselfAfterTwentySeconds)
{
    using namespace std::chrono_literals;
    Testing::TempHome home;
    Dispatch::TimePoint now{};
    auto& queue = Dispatch::MainQueue::instance();
    // The queue reads `now` by reference, so advancing the variable is what makes its timers due.
    queue.setClockForTesting([&now] { return now; });
    controller->navigation = NavigationHistory::create(host);
    host->log->calls.clear();
    controller->startDebugLog(true);
    ASSERT_TRUE(controller->currentPopup);
    // Starting the log also has the header of the current page updated, once, and that is the sole
    // call the host may see.
    EXPECT_EQ(host->log->calls, std::vector<std::string>{"header " + std::string(Data::navViewTypeName(
                                                                          controller->navigation->currentItem().viewType))});
    const auto ok = Util::localizedString("OkButton");
    std::vector<std::string> labels;
    // There are 21 steps. Step 0 moves no time and reads the label with 20, steps 1 to 19 read 19
    // down to 1, and step 20 finds the popup gone.
    for (int second = 0; second <= 20; ++second) {
        now += std::chrono::seconds(second == 0 ? 0 : 1);
        queue.runPending();
        // The popup pointer is null once the notice has answered itself, so it is tested before
        // the button is read.
        labels.push_back(controller->currentPopup ? controller->currentPopup->buttons.front() : "answered");
    }
    std::vector<std::string> expected;
    // The counter is unsigned, so the loop stops when it reaches 0 and never goes below it.
    for (std::uint64_t left = 20; left >= 1; --left) expected.push_back(countdownLabel(ok, left));
    expected.push_back("answered");
    EXPECT_EQ(labels, expected);
    // The queue outlives this test and its clock refers to the local `now`, so the clock has to be
    // taken out before the function returns.
    queue.setClockForTesting(nullptr);
}

}  // namespace
}  // namespace TestFile_controller_app_ControllerCallbacksTest
}  // namespace Corvelane::Controller
