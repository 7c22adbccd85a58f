// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in and sign-out through the controller, on fake clients that answer from their own
// threads, with the passwords in a real owner-only credential file.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/RadioDirectoryFault.h"
#include "controller/app/OnlineServices.h"
#include "controller/app/Services.h"
#include "controller/startup/PopupState.h"
#include "controller/lists/ListModel.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/app/NavigationFakes.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace Corvelane::Controller {
namespace TestFile_controller_app_OnlineSignInTest {
namespace {

using Streaming::Service;

// Every call the fakes receive, in order, from any thread.
struct CallLog {
    // Runs on whichever thread calls a fake, so the entry is appended under the lock.
    void add(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // adding calls.
    std::vector<std::string> get()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Answers every request from a thread of its own, as the network clients do.
class Worker {
public:
    // A std::thread destroyed while still joinable ends the program, so every answer is waited for
    // here. Work that never returns would hang the test at this point.
    ~Worker()
    {
        for (auto& thread : m_threads)
            thread.join();
    }
    // Starts the thread at once, so two answers can overlap and finish in either order. The list
    // of threads has no lock, so calls on one Worker must not overlap.
    void answer(std::function<void()> work) { m_threads.emplace_back(std::move(work)); }

private:
    std::vector<std::thread> m_threads;
};

// Logs a request on the caller's thread and answers it from the worker's thread. The flags a test
// sets beforehand decide whether the answer is a success, a failure or nothing at all.
class FakeClient final : public StreamingServiceClient {
public:
    FakeClient(std::string name, std::shared_ptr<CallLog> log) : name(std::move(name)), log(std::move(log)) {}
    // The call is logged before the silent check, so a request that gets no answer still shows in
    // the log.
    void login(const std::string& user, const std::string& password, OnlineCompletion completion) override
    {
        log->add(name + " login " + user + "/" + password);
        // Notes the thread the request came in on, not the one that answers; the test of route
        // threads reads it afterwards.
        loginOnMain = Dispatch::isMainThread();
        if (silent) {
            held = std::move(completion);
            return;
        }
        worker.answer([this, completion] {
            // Set before the completion runs, so code that asks isLoggedIn from there already sees
            // the new state. A failed sign-in leaves the flag as it was.
            if (loginOk) loggedIn = true;
            completion(loginOk, loginOk ? "" : "wrong password");
        });
    }
    // Signs out locally even when logoutOk is false; the flag changes just the reported result.
    // The log text tells a revoking sign-out from a plain one.
    void logout(bool revoke, OnlineCompletion completion) override
    {
        log->add(name + (revoke ? " logout revoke" : " logout"));
        worker.answer([this, completion] {
            loggedIn = false;
            completion(logoutOk, logoutOk ? "" : "revoke refused");
        });
    }
    bool isLoggedIn() const override { return loggedIn; }
    // Lands in the same log as the sign-ins, so a test that expects an exact list of calls also
    // proves that no quality was applied.
    void setStreamingQuality(int quality) override { log->add(name + " quality " + std::to_string(quality)); }
    // Gives exactly one entry, which is the single child the test of stored services expects below
    // the Qobuz section.
    std::vector<Data::SourceListItem> homeSources() override
    {
        Data::SourceListItem featured;
        featured.displayName = "Featured";
        featured.navItem.viewType = Data::NavViewType::streamingFavorites;
        return {featured};
    }
    // Reports both parts as successful on the worker's thread, the library before the playlists.
    void refreshUserLibrary(std::function<void(bool)> library, std::function<void(bool)> playlists) override
    {
        worker.answer([library, playlists] {
            library(true);
            playlists(true);
        });
    }

    std::string name;
    std::shared_ptr<CallLog> log;
    // Atomic because worker threads write it while the controller and the tests read it.
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> loginOnMain{false};
    // A plain flag that the worker's thread reads, so it has to be set before the request that
    // starts that thread.
    bool loginOk = true;
    bool logoutOk = true;
    // A service that never answers a sign-in; its completion is kept for a late answer.
    bool silent = false;
    OnlineCompletion held;
    // Declared last and so destroyed first: its destructor joins the threads while the flags and
    // the log they use still exist.
    Worker worker;
};

// Differs from FakeClient in its fixed results: a sign-in succeeds unless the fake is silent, and
// a sign-out reports a failure although it clears the flag.
class FakeLastfm final : public LastfmClient {
public:
    explicit FakeLastfm(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    bool isLoggedIn() const override { return loggedIn; }
    void login(const std::string& first, const std::string& second, OnlineCompletion completion) override
    {
        // The quotes make an empty argument visible, as in the logged line that ends with a pair
        // of quotes.
        log->add("Last.fm login \"" + first + "\" \"" + second + "\"");
        if (silent) {
            held = std::move(completion);
            return;
        }
        worker.answer([this, completion] {
            loggedIn = true;
            completion(true, "");
        });
    }
    void logout(bool revoke, OnlineCompletion completion) override
    {
        log->add(revoke ? "Last.fm logout revoke" : "Last.fm logout");
        worker.answer([this, completion] {
            loggedIn = false;
            // The constant failure lets the sign-out test prove that the controller reports
            // success even when the revoke is refused.
            completion(false, "revoke refused");
        });
    }
    std::shared_ptr<CallLog> log;
    std::atomic<bool> loggedIn{false};
    bool silent = false;
    // A test calls this itself, either to make a sign-in fail or to deliver an answer after the
    // time limit.
    OnlineCompletion held;
    Worker worker;
};

class FakeRegistry final : public StreamingServiceRegistry {
public:
    // All the fakes share one log, which makes the order of calls across services visible. The
    // pointer is copied and not moved, because the parameter is used again for each client.
    explicit FakeRegistry(std::shared_ptr<CallLog> log) : log(log), lastfm(std::make_shared<FakeLastfm>(log))
    {
        clients[Service::Qobuz] = std::make_shared<FakeClient>("Qobuz", log);
        clients[Service::HRA] = std::make_shared<FakeClient>("HRA", log);
        clients[Service::TIDAL] = std::make_shared<FakeClient>("TIDAL", log);
    }
    // The at call throws for a service without an entry, so a request for an unknown service
    // cannot quietly create an empty client.
    std::shared_ptr<StreamingServiceClient> client(Service service) override { return clients.at(service); }
    std::shared_ptr<RadioDirectoryClient> radioDirectory() override { return nullptr; }
    std::shared_ptr<LastfmClient> lastfmClient() override { return lastfm; }
    // Goes by userNames alone and not by the preferences, so a test that wants a stored service
    // fills userNames and sets the password separately.
    bool hasCredentials(Service service) const override { return userNames.count(service) != 0; }
    std::optional<std::string> storedUserName(Service service) const override
    {
        const auto found = userNames.find(service);
        return found == userNames.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool lastfmAuthorized() const override { return lastfmAuth; }
    void fetchAuthorizationStatus(std::function<void(bool)> completion) override
    {
        worker.answer([completion] { completion(true); });
    }
    bool isOffline() const override { return false; }
    // Both wrappers hand the completion back unchanged, so a fake's result and message reach the
    // controller as they were given.
    OnlineCompletion signInFailureWrapper(Service, OnlineCompletion completion) override { return completion; }
    OnlineCompletion lastfmFailureWrapper(OnlineCompletion completion) override { return completion; }

    // Gives the concrete type, so a test can set the flags that the interface does not have. The
    // map keeps the ownership.
    FakeClient& fake(Service service) { return *clients.at(service); }

    std::shared_ptr<CallLog> log;
    std::map<Service, std::shared_ptr<FakeClient>> clients;
    std::shared_ptr<FakeLastfm> lastfm;
    std::map<Service, std::string> userNames;
    bool lastfmAuth = false;
    Worker worker;
};

// Counts the fetches the shown page asks of it.
class CountingList final : public ListModel {
public:
    // Built without a controller; the overrides return fixed values or do nothing, apart from
    // reload, which counts.
    CountingList() : ListModel(nullptr, ListModelMode::App) {}
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override { ++reloads; }
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void setPlaybackState(int) override {}
    bool isComplete() const override { return true; }
    void refreshHeader(bool) override {}
    int reloads = 0;
};

class OnlineSignIn : public ::testing::Test {
protected:
    // Fills in the controller that the member initialiser made. The database is moved out of the
    // library into a shared pointer, because the quit test also gives it to the controller.
    void SetUp() override
    {
        secrets = std::make_shared<Platform::OwnerOnlySecretFile>(library.dir.file("secrets.json"));
        database = std::shared_ptr<Data::LibraryDatabase>(std::move(library.db));
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
        controller->services = std::make_unique<Services>();
        controller->services->sourceList = std::make_shared<SourceListPort>();
        controller->onlineRegistry = registry;
    }
    // The preferences were built over the database, so the controller lets go of them while the
    // database member still exists.
    void TearDown() override { controller->preferences.reset(); }

    // Runs the main queue on the test's own thread while it waits. Merely sleeping would leave the
    // work posted there undone, and the answers would not get through.
    bool pumpUntil(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }
    // Adds the view kind to reload events alone, so one comparison covers both the order of events
    // and the pages to be reloaded.
    std::vector<std::string> remoteKinds()
    {
        std::vector<std::string> kinds;
        for (const auto& event : remote->events())
            kinds.push_back(event.kind == "reload" ? "reload " + std::to_string(event.viewKind) : event.kind);
        return kinds;
    }

    // Declared first and so destroyed last, which keeps its directory in place while the database
    // and the credential file in it are still held.
    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Platform::OwnerOnlySecretFile> secrets;
    // Members are initialised in the order of declaration, so the log must stand before the
    // registry, and the remote before the controller.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>(log);
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AppController> controller = AppController::create(nullptr, remote);
};

// TIDAL gets a user name but no password, and its sign-in is still expected, with nothing after
// the slash.
TEST_F(OnlineSignIn, StoredServicesSignInQobuzTidalHraThenLastfmWithTheirPasswords)
{
    for (const auto service : {Service::HRA, Service::TIDAL, Service::Qobuz}) registry->userNames[service] = "user";
    controller->preferences->setStreamingPassword(Service::HRA, "hra-secret");
    controller->preferences->setStreamingPassword(Service::Qobuz, "qobuz-secret");
    registry->lastfmAuth = true;

    controller->startOnlineServices();
    // Waits for at least four calls, because the quality calls of successful sign-ins go into the
    // same log; the comparison takes the first four.
    ASSERT_TRUE(pumpUntil([&] { return log->get().size() >= 4; }));
    const auto calls = log->get();
    const std::vector<std::string> first(calls.begin(), calls.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"Qobuz login user/qobuz-secret", "TIDAL login user/",
                                               "HRA login user/hra-secret", "Last.fm login \"1\" \"\""}));
    // Each success applies the quality and adds the service's sidebar section once.
    ASSERT_TRUE(pumpUntil([&] { return controller->services->sourceList->entries.size() == 3; }));
    // The services answer in any order; each section is found by its service.
    const auto& entries = controller->services->sourceList->entries;
    const auto qobuz = std::find_if(entries.begin(), entries.end(), [](const auto& item) { return item.service == Service::Qobuz; });
    // Ends the test before the iterator is dereferenced if no Qobuz section was found.
    ASSERT_NE(qobuz, entries.end());
    const auto& section = *qobuz;
    EXPECT_EQ(section.displayName, "QOBUZ");
    EXPECT_EQ(section.searchTooltip, "Include Qobuz in the search");
    ASSERT_EQ(section.children.size(), 1u);
    EXPECT_EQ(section.navItem.rootName, "QOBUZ");
    // Repeats the refresh for a service whose section is already there; the count must stay at
    // three.
    controller->onStreamingLibraryRefreshed(Service::Qobuz);
    EXPECT_EQ(controller->services->sourceList->entries.size(), 3u) << "a section exists at most once";
}

TEST_F(OnlineSignIn, FailedSignInOffersToStopTryingWhichForgetsThePassword)
{
    registry->userNames[Service::HRA] = "user";
    controller->preferences->setStreamingPassword(Service::HRA, "old");
    registry->fake(Service::HRA).loginOk = false;
    // Stays empty until the completion runs, so a sign-in that failed can be told from one that
    // was not answered yet.
    std::optional<std::pair<bool, std::string>> answer;
    // The service is passed as its number; 1 is HRA here, as the logged call at the end confirms.
    controller->signInStreamingService(1, [&](bool ok, const std::string& message) { answer.emplace(ok, message); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::make_pair(false, std::string("wrong password")));
    // The lines below read through the popup, so the test must end here if there is none.
    ASSERT_TRUE(controller->popup);
    EXPECT_EQ(controller->popup->title, "Unable to sign in to HRA-Streaming");
    EXPECT_EQ(controller->popup->text, "wrong password");
    EXPECT_EQ(controller->popup->buttons,
              (std::vector<std::string>{Util::localizedString("CancelButton"), "Stop signing in to HRA-Streaming"}));

    // Remembers how many events there were already, so the check below looks at the first one
    // caused by closing the popup.
    const auto before = remoteKinds().size();
    // The argument is the button's index: 0 would be the cancel button, and 1 is the one that
    // stops signing in.
    controller->closePopup(1);
    EXPECT_EQ(secrets->lookup("hrastreaming"), std::nullopt);
    const auto kinds = remoteKinds();
    ASSERT_GT(kinds.size(), before);
    EXPECT_EQ(kinds[before], "status");
    EXPECT_EQ(log->get(), std::vector<std::string>{"HRA login user/old"}) << "no logout request: it was not signed in";
}

TEST_F(OnlineSignIn, SignOutLeavesNoCredentialEvenWhenTheRevokeFails)
{
    controller->preferences->setStreamingUsername(Service::Qobuz, "user");
    controller->preferences->setStreamingPassword(Service::Qobuz, "secret");
    auto& qobuz = registry->fake(Service::Qobuz);
    // Set by hand and not through a sign-in, so the log of this test holds nothing but the
    // sign-out.
    qobuz.loggedIn = true;
    qobuz.logoutOk = false;
    controller->addStreamingServiceSection(Service::Qobuz);
    ASSERT_EQ(controller->services->sourceList->entries.size(), 1u);

    std::optional<std::pair<bool, std::string>> answer;
    controller->signOutStreamingService(0, true, [&](bool ok, const std::string& message) { answer.emplace(ok, message); });
    // Checked before the main queue runs again, so the section must be gone when the call returns,
    // without waiting for the service.
    EXPECT_TRUE(controller->services->sourceList->entries.empty()) << "the section goes at once";
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    // The client answered false with a message, but the caller gets true and no text: the local
    // sign-out counts, not the revoke.
    EXPECT_EQ(*answer, std::make_pair(true, std::string()));
    EXPECT_EQ(secrets->lookup("qobuz"), std::nullopt);
    EXPECT_EQ(controller->preferences->getStreamingUsername(Service::Qobuz), "");
    EXPECT_EQ(log->get(), std::vector<std::string>{"Qobuz logout revoke"});
    const auto kinds = remoteKinds();
    // Guards the indexed reads below. The first two events and the last one are fixed, and others
    // may come between them.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "status");
    EXPECT_EQ(kinds[1], "settings");
    EXPECT_EQ(kinds.back(), "reload 23");

    // Last.fm: the same rule, and a sign-out while signed out answers at once.
    registry->lastfm->loggedIn = true;
    // Without this the next wait would end at once on the answer of the earlier sign-out.
    answer.reset();
    controller->signOutLastfm(true, [&](bool ok, const std::string& message) { answer.emplace(ok, message); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::make_pair(true, std::string()));
    answer.reset();
    controller->signOutLastfm(true, [&](bool ok, const std::string& message) { answer.emplace(ok, message); });
    // There is no pumping before this check, so the completion must have run inside the call
    // itself.
    EXPECT_TRUE(answer.has_value());
}

TEST_F(OnlineSignIn, RequestsFromOtherThreadsAndUnknownServicesAreSafe)
{
    struct Case {
        const char* behaviour;
        int service;
        bool expectLogin;
    };
    const Case cases[] = {
        {"a route thread's sign-in runs on the main queue", 2, true},
        {"an unknown service code gets (false, \"\")", 7, false},
        {"a negative code too", -1, false},
    };
    for (const auto& c : cases) {
        log->calls.clear();
        // Set after the result is written, so a thread that reads true here also sees the finished
        // pair.
        std::atomic<bool> answered{false};
        // Starts as something other than (false, ""), so the rows for unknown services cannot pass
        // on an untouched value.
        std::pair<bool, std::string> result{true, "unset"};
        std::thread route([&] {
            controller->signInStreamingService(c.service, [&](bool ok, const std::string& message) {
                result = {ok, message};
                answered = true;
            });
        });
        // The main queue does not run during this join, so a sign-in that waited for the main
        // thread would block the test here forever.
        route.join();
        ASSERT_TRUE(pumpUntil([&] { return answered.load(); })) << c.behaviour;
        if (c.expectLogin) {
            EXPECT_TRUE(result.first) << c.behaviour;
            // The request came from the route thread, yet the client must have been called on the
            // main thread.
            EXPECT_TRUE(registry->fake(Service::TIDAL).loginOnMain.load()) << c.behaviour;
        } else {
            EXPECT_EQ(result, std::make_pair(false, std::string())) << c.behaviour;
            // A code that fits no service is answered without asking any client.
            EXPECT_TRUE(log->get().empty()) << c.behaviour;
        }
    }
}

TEST_F(OnlineSignIn, RadioSectionsAreAddedOnceWithTheFavouritesEntryBeforeTheShortcuts)
{
    Data::SourceListItem myMusic;
    myMusic.type = Data::SourceListKind::myMusic;
    myMusic.displayName = "My Music";
    for (const char* name : {"albums", "artists", "shortcut A", "shortcut B"}) {
        Data::SourceListItem child;
        child.displayName = name;
        // Marks the last two children as shortcuts. The favourites entry must land before the
        // first of them, at index 2, after albums and artists.
        if (std::string(name).rfind("shortcut", 0) == 0) child.specialType = Data::SourceListSpecialType::playlistShortcut;
        myMusic.children.push_back(child);
    }
    controller->services->sourceList->entries = {myMusic};
    // The second run finds the sections and the favourites entry already in place and must add
    // none of them again.
    for (int run = 0; run < 2; ++run) controller->addRadioAndPodcastSections();

    const auto& entries = controller->services->sourceList->entries;
    ASSERT_EQ(entries.size(), 3u) << "radios and podcasts once";
    std::vector<std::string> children;
    for (const auto& child : entries[0].children) children.push_back(child.displayName);
    EXPECT_EQ(children, (std::vector<std::string>{"albums", "artists", Util::localizedString("SourceListRadios"),
                                                  "shortcut A", "shortcut B"}));
    EXPECT_EQ(entries[0].children[2].navItem.viewType, Data::NavViewType::radiosFavorites);
    EXPECT_EQ(entries[0].children[2].navItem.rootName, "My Music");
    // Reduces each child to its view type, number and option, the three values that tell these
    // pages apart. Selections 2 and 3 occur under both radios and podcasts and differ there by the
    // option alone.
    const auto pages = [](const Data::SourceListItem& section) {
        std::vector<std::tuple<Data::NavViewType, std::int64_t, bool>> out;
        for (const auto& child : section.children) out.emplace_back(child.navItem.viewType, child.navItem.integerId, child.navItem.option);
        return out;
    };
    using Data::NavViewType;
    EXPECT_EQ(pages(entries[1]), (std::vector<std::tuple<NavViewType, std::int64_t, bool>>{
                                     {NavViewType::radiosBrowse, 0, false}, {NavViewType::radiosBrowse, 1, false},
                                     {NavViewType::radiosSelection, 4, false}, {NavViewType::radiosSelection, 2, false},
                                     {NavViewType::radiosSelection, 3, false}}));
    // The section itself leads to the same page as its first child.
    EXPECT_EQ(entries[1].navItem, entries[1].children.front().navItem);
    EXPECT_EQ(pages(entries[2]), (std::vector<std::tuple<NavViewType, std::int64_t, bool>>{
                                     {NavViewType::radiosSelection, 2, true}, {NavViewType::radiosSelection, 3, true}}));
    // Both runs refresh the remote apps.
    EXPECT_EQ(remoteKinds(), (std::vector<std::string>{"status", "reload 28", "reload 8", "reload 27", "status",
                                                       "reload 28", "reload 8", "reload 27"}));
}

TEST_F(OnlineSignIn, AnAnswerReloadsTheListsOfTheShownPageItConcerns)
{
    using Data::NavViewType;
    // Names what happens while the page is shown; the switch below turns each value into calls on
    // the controller.
    enum class Step { directoryFails, lastfmSignsIn, lastfmFails, lastfmSignsOut };
    struct Case {
        const char* behaviour;
        Step step;
        NavViewType page;
        int reloads;
    };
    const Case cases[] = {
        {"a failed directory sign-in: the favourite radios page", Step::directoryFails, NavViewType::radiosFavorites, 1},
        {"a failed directory sign-in: the search page", Step::directoryFails, NavViewType::globalSearch, 1},
        {"a failed directory sign-in: the radio search page", Step::directoryFails, NavViewType::searchRadios, 1},
        {"a failed directory sign-in leaves other pages alone", Step::directoryFails, NavViewType::albumsList, 0},
        {"Last.fm signed in: the settings page", Step::lastfmSignsIn, NavViewType::settings, 1},
        {"Last.fm signed in leaves other pages alone", Step::lastfmSignsIn, NavViewType::albumsList, 0},
        {"a failed Last.fm sign-in reloads nothing", Step::lastfmFails, NavViewType::settings, 0},
        {"Last.fm signed out: the settings page", Step::lastfmSignsOut, NavViewType::settings, 1},
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<Testing::FakeHost>();
        controller->navigation = NavigationHistory::create(host);
        Data::NavItem item;
        item.viewType = c.page;
        controller->navigation->navigateTo(item, true);
        // The navigation must have handed a page to the host, since the lists are put into that
        // page next.
        ASSERT_TRUE(host->last) << c.behaviour;
        // Two lists, because a page can hold several: reloading just the first would pass with one
        // and fails with two.
        const auto first = std::make_shared<CountingList>(), second = std::make_shared<CountingList>();
        host->last->lists = {first, second};
        // Removes the popup of the row before, which would otherwise satisfy the check for a
        // failure below.
        controller->popup.reset();
        bool answered = false;
        const OnlineCompletion done = [&answered](bool, const std::string&) { answered = true; };
        registry->lastfm->loggedIn = c.step == Step::lastfmSignsOut;
        // The Last.fm fake cannot fail by itself, so the failing row silences it and answers
        // through the kept completion.
        registry->lastfm->silent = c.step == Step::lastfmFails;
        // Each case is a start at which the fault was not said yet.
        Util::UserDefaults::removeValue(kRadioDirectoryFaultSaidSetting);
        switch (c.step) {
        case Step::directoryFails:
            controller->onRadioDirectorySignInResult(false, "no such account");
            // This call takes no completion, so the row marks itself as answered and the wait
            // below ends at once.
            answered = true;
            break;
        case Step::lastfmSignsIn:
            controller->signInLastfm(done);
            break;
        case Step::lastfmFails:
            controller->signInLastfm(done);
            // The completion must already be kept when signInLastfm returns, so the client has to
            // be called directly and not through the queue.
            registry->lastfm->held(false, "wrong password");
            break;
        case Step::lastfmSignsOut:
            controller->signOutLastfm(true, done);
            break;
        }
        ASSERT_TRUE(pumpUntil([&] { return answered; })) << c.behaviour;
        // Counted as soon as the answer arrives, so the reload has to happen by the time the
        // caller's completion runs.
        EXPECT_EQ(first->reloads, c.reloads) << c.behaviour;
        EXPECT_EQ(second->reloads, c.reloads) << c.behaviour;
        if (c.step == Step::directoryFails || c.step == Step::lastfmFails) {
            EXPECT_TRUE(controller->popup) << c.behaviour << ": the failure is said";
        }
        controller->navigation.reset();
    }
}

TEST_F(OnlineSignIn, TheDirectorysFaultIsSaidOnceUntilSomethingChanged)
{
    // The setting is stored outside the controller and would outlast this test, so it is cleared
    // both before the steps and after them.
    Util::UserDefaults::removeValue(kRadioDirectoryFaultSaidSetting);
    const std::string silent = "Radios link login error 0 for ?appversion=1 :\n";
    struct Step {
        const char* behaviour;
        bool ok;
        std::string message;
        bool said;
    };
    // The steps run in this order on one stored setting, and each depends on those before it. The
    // last one is said again because the success in between cleared the memory.
    const std::vector<Step> steps = {
        {"the first fault is said", false, silent, true},
        {"the same fault at the next start is not", false, silent, false},
        {"another fault is", false, "Radios Link: Login error", true},
        {"a sign-in that worked forgets what was said", true, "", false},
        {"so the first fault is said again", false, silent, true},
    };
    for (const auto& step : steps) {
        // With the old popup gone, a popup after the call can only come from this step.
        controller->popup.reset();
        controller->onRadioDirectorySignInResult(step.ok, step.message);
        EXPECT_EQ(bool(controller->popup), step.said) << step.behaviour;
    }
    Util::UserDefaults::removeValue(kRadioDirectoryFaultSaidSetting);
}

// The HRA fake was never marked as signed in, so the plain logout is sent on the strength of the
// stored user name alone.
TEST_F(OnlineSignIn, QuitEndsTheHraSessionWithoutRevokingIt)
{
    registry->userNames[Service::HRA] = "user";
    controller->libraryDatabase = database;
    bool completed = false;
    controller->saveState([&](bool) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_EQ(log->get(), std::vector<std::string>{"HRA logout"});
}

TEST_F(OnlineSignIn, ASignInTheServiceNeverAnswersFailsAtTheTimeLimitAndALateAnswerIsDropped)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* behaviour;
        bool lastfm;
        bool answersAtOnce;
        // The whole list is compared, so a completion that runs twice fails as surely as one that
        // never runs.
        std::vector<std::pair<bool, std::string>> completions;
        std::string errorTitle;  // empty: no error popup
    };
    const std::string streamingError = Util::fillPlaceholders(Util::localizedString("ErrorLoginStreamingService"), {"Qobuz"});
    const std::string lastfmError = Util::localizedString("ErrorLoginLastfm");
    const Case cases[] = {
        {"silent streaming service: the failure path at the limit", false, false, {{false, ""}}, streamingError},
        {"silent Last.fm: the failure path at the limit", true, false, {{false, ""}}, lastfmError},
        {"a service that answers: the limit later changes nothing", false, true, {{true, ""}}, ""},
    };
    auto& queue = Dispatch::MainQueue::instance();
    for (const auto& c : cases) {
        Dispatch::TimePoint now{};
        // The queue reads a time that stands still until the test moves it, so the limit is
        // reached without really waiting.
        queue.setClockForTesting([&now] { return now; });
        // Each case gets a controller and fakes of its own, so no sign-in or popup is carried
        // over; the preferences are shared with the fixture.
        auto fixtureController = AppController::create(nullptr, remote);
        fixtureController->preferences = controller->preferences;
        fixtureController->services = std::make_unique<Services>();
        fixtureController->services->sourceList = std::make_shared<SourceListPort>();
        auto fakes = std::make_shared<FakeRegistry>(log);
        fixtureController->onlineRegistry = fakes;
        fakes->userNames[Service::Qobuz] = "user";
        controller->preferences->setStreamingPassword(Service::Qobuz, "secret");
        fakes->lastfmAuth = true;
        fakes->fake(Service::Qobuz).silent = !c.answersAtOnce;
        fakes->lastfm->silent = !c.answersAtOnce;

        std::vector<std::pair<bool, std::string>> completions;
        const OnlineCompletion record = [&](bool ok, const std::string& message) { completions.emplace_back(ok, message); };
        if (c.lastfm)
            fixtureController->signInLastfm(record);
        else
            fixtureController->signInStreamingService(static_cast<int>(Service::Qobuz), record);
        // Lets the real answer arrive before the clock is moved; the silent cases have nothing to
        // wait for.
        if (c.answersAtOnce) { ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); })) << c.behaviour; }

        // Stops one millisecond short of the limit, where a silent sign-in must still be open. The
        // next millisecond reaches the limit exactly and must settle it.
        now += fixtureController->signInTimeLimit - 1ms;
        queue.runPending();
        EXPECT_EQ(completions.size(), c.answersAtOnce ? 1u : 0u) << c.behaviour;
        now += 1ms;
        queue.runPending();
        EXPECT_EQ(completions, c.completions) << c.behaviour;
        EXPECT_EQ(fixtureController->popup ? fixtureController->popup->title : std::string(), c.errorTitle)
            << c.behaviour;

        // The service wakes up after all: its answer finds the sign-in settled.
        auto& held = c.lastfm ? fakes->lastfm->held : fakes->fake(Service::Qobuz).held;
        // Empty when the service answered at once, as the fake then keeps no completion.
        if (held) {
            // Claims a success after the failure was already reported; the list of completions
            // must not grow.
            held(true, "");
            queue.runPending();
        }
        EXPECT_EQ(completions, c.completions) << c.behaviour;
        // The clock function refers to the local time variable, so it is taken out before that
        // variable goes out of scope.
        queue.setClockForTesting(nullptr);
        fixtureController->preferences.reset();
    }
}

}  // namespace
}  // namespace TestFile_controller_app_OnlineSignInTest
}  // namespace Corvelane::Controller
