// SPDX-License-Identifier: GPL-3.0-or-later
// The quit chain on a real library file, with services whose stops answer from other
// threads; and the one-time initialisation of a complete start.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "foundation/dispatch/Semaphore.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "controller/app/ShutdownChain.h"
#include "controller/app/UsageReport.h"
#include "controller/playback/VolumeControl.h"
#include "controller/startup/PopupState.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "controller/startup/LibraryStartup.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/system/SystemInfo.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "streaming/metadata/AudioFingerprinter.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Corvelane::Controller {
namespace TestFile_controller_app_ShutdownChainTest {
namespace {

// A filters editor whose panel is shown.
class ShownFiltersEditor final : public FiltersEditorPort {
public:
    // Visible, so the quit is expected to store 1 for FiltersEditorPanelVisible.
    bool panelVisible() const override { return true; }
    void reload() override {}
    void onLibraryChanged(const Data::DbChangeSet&) override {}
};

// A sort editor whose popup is closed.
class ClosedSortEditor final : public SortEditorPort {
public:
    // Closed, so the quit is expected to store 0 for SortEditorPanelVisible. The two editors
    // differ so that a mix-up of their settings would show.
    bool panelVisible() const override { return false; }
    void setPanelVisible(bool) override {}
    void reloadFromPage() override {}
};

TEST(ShutdownValues, SoftwareVolumeIsAFractionOfTheMaximumLevelAtMostOne)
{
    // maxLevel is a percentage and volume a fraction of full scale: 0.3 with a maximum of 50 is
    // 0.3 / 0.5 = 0.6, while 0.8 / 0.5 = 1.6 is held at 1. A maximum of 0 gives 0 and no division
    // by zero.
    struct Case {
        const char* behaviour;
        double maxLevel, volume, stored;
    };
    const Case cases[] = {
        {"half the maximum level", 50, 0.3, 0.6},
        {"above the maximum level", 50, 0.8, 1.0},
        {"no maximum level", 0, 0.3, 0.0},
        {"full maximum level", 100, 0.25, 0.25},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(softwareVolumeToStore(c.maxLevel, c.volume), c.stored) << c.behaviour;
}

TEST(ShutdownValues, SavedHistoryKeepsTheLastTwentyItemsWithTheCurrentOneLast)
{
    // Reads the saved text back into items. The check inside is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    const auto read = [](const std::string& text) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        EXPECT_TRUE(document.IsArray()) << text;
        std::vector<Data::NavItem> items;
        for (const auto& element : document.GetArray())
            items.push_back(Data::navItemFromJson(element));
        return items;
    };
    std::vector<Data::NavItem> items;
    // Pages 0 to 30, of which the last twenty are 11 to 30.
    for (int i = 0; i < 31; ++i) {
        Data::NavItem item;
        item.name = "page " + std::to_string(i);
        item.viewType = Data::NavViewType::albumDetails;
        items.push_back(item);
    }
    const auto saved = read(NavigationHistory::savedFormOf(items));
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved.front().name, "page 11");
    EXPECT_EQ(saved.back(), items.back());

    // An empty history is still saved as an array with one default item, so a reader finds a
    // current item.
    const auto none = read(NavigationHistory::savedFormOf({}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none.front(), Data::NavItem{});
}

// A controller whose library is open and whose services stop from their own threads,
// writing down the order.
class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken out of the library fixture so that the controller and the test share it and the
        // test can still ask whether it is closed after the controller has let go.
        database = std::shared_ptr<Data::LibraryDatabase>(std::move(library.db));
        controller->libraryDatabase = database;
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*database);
        controller->services = std::make_unique<Services>();
        auto& services = *controller->services;
        // A synchronisation that is running: it ends from its own thread once asked to stop.
        iTunes = ITunes::ITunesLibrarySync::create(database.get(), controller->preferences);
        // Marks the synchronisation as running, so the chain has something to stop and wait for.
        ASSERT_TRUE(iTunes->begin(ITunes::ITunesSyncState::Synchronising));
        // Plays the synchronisation's worker: it sleeps until the stop is asked for, writes its
        // line and only then finishes. The line is therefore in place before the chain can see the
        // end of the work.
        threads.emplace_back([this, stopSignal = iTunes->stopSemaphore()] {
            stopSignal->wait(-1);
            record("iTunes");
            iTunes->finish();
        });
        services.iTunesSync = iTunes;
        services.fingerprinter = Online::AudioFingerprinter::create(*database, *controller->preferences,
                                                                    Online::IdentificationLookup(nullptr, "", ""));
        services.stopFingerprinter = stopFromThread("fingerprinter");
        // Its callbacks are left unset here. Tests that care about the analysis step fill them in,
        // and "analysis" appears in the record only for those.
        services.batchAnalysis = std::make_shared<BatchAnalysisQueueStandIn>();
        services.filtersEditor = std::make_shared<ShownFiltersEditor>();
        services.sortEditor = std::make_shared<ClosedSortEditor>();
        // By default the panel has no question and reports itself closed at once; tests about
        // unsaved edits replace this.
        controller->closeMetadataPanelAtQuit = [this](std::function<void()> closed) {
            record("metadata panel");
            closed();
        };
    }
    void TearDown() override
    {
        // A controller let go with its library open runs the quit sequence from the main
        // queue: it runs here, while this fixture that its steps write to still exists, and
        // not in whichever later test pumps the queue next.
        if (controller && controller->libraryDatabase) {
            bool done = false;
            controller->saveState([&done](bool) { done = true; });
            EXPECT_TRUE(pumpUntil([&done] { return done; }));
        }
        // Let go here and not by the fixture's destructor, which would destroy the mutex and the
        // steps before the controller that was declared ahead of them.
        controller.reset();
        // Tests that put another synchronisation in the services never ask this one to stop.
        // Without this its thread would still be waiting and the join below would not return.
        iTunes->stopSemaphore()->open();
        for (auto& thread : threads)
            thread.join();
    }
    void record(const std::string& step)
    {
        // Steps are written from service threads as well as the main queue, so both the writing
        // and the reading take the lock.
        std::lock_guard lock(mutex);
        steps.push_back(step);
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard lock(mutex);
        return steps;
    }
    StopOperation stopFromThread(std::string name)
    {
        // The name is held by value because the operation is called long after this function has
        // returned. The step is written when the stop is asked for, and the answer comes from
        // another thread, which TearDown joins.
        return [this, name](std::function<void()> stopped) {
            record(name);
            threads.emplace_back([stopped] { stopped(); });
        };
    }
    // Every posted step that is due, until nothing more arrives from this thread's side.
    void runPosted()
    {
        // Ends as soon as nothing is due and does not wait for other threads; for an answer that
        // comes from one of them, use pumpUntil.
        while (Dispatch::MainQueue::instance().runPending() != 0) {
        }
    }
    bool pumpUntil(const std::function<bool()>& done)
    {
        // Gives up after twenty seconds, so a chain that hangs fails its test and does not block
        // the run.
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(20));
    }

    Testing::LibraryFile library;
    // Copied from the member above, which must be declared first. The tests use it to read the
    // file once the library is closed.
    std::string path = library.path;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AppController> controller = AppController::create(nullptr, remote);
    std::mutex mutex;
    std::vector<std::string> steps;
    std::vector<std::thread> threads;
    std::shared_ptr<ITunes::ITunesLibrarySync> iTunes;
};

TEST_F(Chain, StopsEachServiceAfterThePreviousAndClosesTheLibraryLastCompletingOnce)
{
    // Two history entries: one played long ago, one last week.
    auto& db = *database;
    const auto history = Data::Playlist::history(db).playlistId.value();
    const auto old = Testing::insertTrack(db, "old"), recent = Testing::insertTrack(db, "recent");
    // The two dates lie on either side of the age at which the quit drops history entries: the one
    // from 400 days ago goes and the one from last week stays.
    Testing::execSql(db, "UPDATE tracks SET last_played_date = julianday('now','-400 days') WHERE track_id = " +
                             std::to_string(old));
    Testing::execSql(db, "UPDATE tracks SET last_played_date = julianday('now','-7 days') WHERE track_id = " +
                             std::to_string(recent));
    Testing::execSql(db, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" +
                             std::to_string(history) + ", 1, " + std::to_string(old) + "), (" + std::to_string(history) +
                             ", 2, " + std::to_string(recent) + ")");
    // Successive looks see 3, 2, 1 and 0, so the chain has to look more than once before it may go
    // on.
    std::atomic<int> queued{3};
    controller->services->batchAnalysis->queuedTracks = [&] {
        // Drains by one track per look, as a worker finishing its queue would.
        const int left = queued.load();
        if (left > 0) queued = left - 1;
        return static_cast<std::size_t>(left);
    };
    controller->services->batchAnalysis->requestStop = [this] { record("analysis"); };
    // Supplies the pages to save directly; the name is searched for in the stored preference
    // further down.
    controller->navigationToSave = [] {
        Data::NavItem current;
        current.name = "shown at quit";
        return std::vector<Data::NavItem>{current};
    };

    // A list and not a flag, so that a second completion would show.
    std::vector<bool> completions;
    controller->saveState([&](bool ok) { completions.push_back(ok); });
    EXPECT_TRUE(completions.empty()) << "the chain runs on the main queue";
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    // Runs what is still posted after the completion, giving a repeated one the chance to appear
    // before the count is checked.
    runPosted();
    EXPECT_EQ(completions, std::vector<bool>{true});
    // The panel comes first because its answer may still write to the library; the services follow
    // one at a time.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"metadata panel", "iTunes", "fingerprinter", "analysis"}));
    EXPECT_TRUE(database->isClosed());
    // The controller has dropped its library and its preferences; the check above works only
    // because the fixture holds the database as well.
    EXPECT_FALSE(controller->libraryDatabase);
    EXPECT_FALSE(controller->preferences);
    ASSERT_FALSE(remote->events().empty());
    EXPECT_EQ(remote->events().front().kind, "stop");

    // Read back as the next start will.
    EXPECT_EQ(Testing::sqliteShell(path, "SELECT name || '=' || value FROM preferences WHERE name IN "
                                         "('FiltersEditorPanelVisible', 'SortEditorPanelVisible') ORDER BY name"),
              "FiltersEditorPanelVisible=1\nSortEditorPanelVisible=0\n");
    EXPECT_NE(Testing::sqliteShell(path, "SELECT value FROM preferences WHERE name = 'LibrarySavedNavigationHistory'")
                  .find("shown at quit"),
              std::string::npos);
    // Only the recent track is left in the history playlist.
    EXPECT_EQ(Testing::sqliteShell(path, "SELECT track_id FROM playlists_tracks WHERE playlist_id = " +
                                             std::to_string(history)),
              std::to_string(recent) + "\n");

    // Once stopped, saveState only completes.
    controller->saveState([&](bool ok) { completions.push_back(ok); });
    // There is no pumping before this check: with the library gone, the second call completes
    // before it returns.
    EXPECT_EQ(completions, (std::vector<bool>{true, true}));
}

// Undo actions hold the library by a plain pointer: the history goes with the library.
TEST_F(Chain, TheUndoHistoryIsForgottenWhenTheLibraryCloses)
{
    // A synchronisation that was never begun has nothing to wait for, and stopAtOnce answers
    // directly, so the chain needs no other thread.
    controller->services->iTunesSync = ITunes::ITunesLibrarySync::create(database.get(), controller->preferences);
    controller->services->stopFingerprinter = stopAtOnce;
    UndoStack* stack = controller->undoStack.get();
    stack->push("Other", [] {});
    // Undoing this one pushes a redo, while "Other" stays below it. Both sides of the history are
    // then filled, and the test can tell whether each of them was emptied.
    stack->push("Edit", [stack] { stack->pushRedo([] {}); });
    ASSERT_TRUE(stack->undo());
    ASSERT_TRUE(stack->canUndo() && stack->canRedo());
    bool completed = false;
    controller->saveState([&](bool) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_TRUE(database->isClosed());
    // Asked through the controller and not through the earlier pointer, so the check also holds if
    // the controller has put a new stack in place.
    EXPECT_FALSE(controller->undoStack->canUndo());
    EXPECT_FALSE(controller->undoStack->canRedo());
}

TEST_F(Chain, LibraryStaysOpenUntilTheMetadataPanelHasItsAnswer)
{
    // Services that stop at once: the whole chain is then main-queue work that runPosted
    // would finish if it did not wait for the answer.
    controller->services->iTunesSync = ITunes::ITunesLibrarySync::create(database.get(), controller->preferences);
    controller->services->stopFingerprinter = stopAtOnce;
    std::function<void()> answer;
    // Keeps the panel's answer and does not give it, as an open question would, so the chain stays
    // at this step until the test calls it.
    controller->closeMetadataPanelAtQuit = [&](std::function<void()> closed) { answer = std::move(closed); };
    bool completed = false;
    controller->saveState([&](bool) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(answer); }));
    // Everything the chain could do without the answer is done here, which gives the two checks
    // below their meaning.
    runPosted();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(database->isClosed()) << "a Save after the answer still needs the library";
    // The Save the user chose writes, then the panel reports that it closed.
    controller->preferences->setValue("EditedTitle", "saved after the answer");
    answer();
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_TRUE(database->isClosed());
    // Read from the closed file, so the value has really been stored.
    EXPECT_EQ(Testing::sqliteShell(path, "SELECT value FROM preferences WHERE name = 'EditedTitle'"), "saved after the answer\n");
}

// A quit signal (a logout, a shutdown) with nobody at the screen: the quit it begins asks
// nothing, and one a user began that waits on the unsaved-edits question goes on without the
// answer; a late answer then does nothing.
class SignalledChain : public Chain, public ::testing::WithParamInterface<bool> {};

TEST_P(SignalledChain, AQuitSignalNeverWaitsOnTheMetadataPanelsQuestion)
{
    // True: the signal comes before the quit begins and the question is never asked. False: the
    // quit is already waiting on the question when the signal arrives.
    const bool signalFirst = GetParam();
    controller->services->iTunesSync = ITunes::ITunesLibrarySync::create(database.get(), controller->preferences);
    controller->services->stopFingerprinter = stopAtOnce;
    std::function<void()> answer;
    controller->closeMetadataPanelAtQuit = [&](std::function<void()> closed) { answer = std::move(closed); };
    if (signalFirst) controller->quitBySignal();
    int completions = 0;
    controller->saveState([&](bool) { ++completions; });
    if (!signalFirst) {
        // The signal must find the chain waiting, so the test first makes sure that the question
        // was asked and that nothing else is left to run.
        ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(answer); }));
        runPosted();
        EXPECT_EQ(completions, 0);
        controller->quitBySignal();
    }
    ASSERT_TRUE(pumpUntil([&] { return completions == 1; }));
    EXPECT_TRUE(database->isClosed());
    EXPECT_EQ(static_cast<bool>(answer), !signalFirst) << "the question is asked only without a signal";
    // The late answer must not carry the chain on a second time, so the count has to stay at one.
    if (answer) answer();
    runPosted();
    EXPECT_EQ(completions, 1);
}

INSTANTIATE_TEST_SUITE_P(SignalBeforeOrDuringTheQuestion, SignalledChain, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SignalBegunQuit" : "SignalWhileTheQuestionWaits"; });

TEST_F(Chain, AnalysisQueueThatNeverDrainsDelaysTheQuitOnlyUpToTheLimit)
{
    // Always one track left, so only the limit can end the wait. It is shortened to 300 ms, well
    // within the twenty seconds that pumpUntil allows.
    controller->services->batchAnalysis->queuedTracks = [] { return std::size_t{1}; };
    controller->analysisDrainLimit = std::chrono::milliseconds(300);
    bool completed = false;
    controller->saveState([&](bool) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_TRUE(database->isClosed());
}

// A batch analysis worker that has not stopped when the quit stops waiting for it reaches the
// library by a plain pointer whenever its file lets it go on: the library is closed, but its object
// outlives the quit for the worker to find it closed. One that stopped in time leaves nothing of
// the library behind.
class AnalysisAtQuit : public Chain, public ::testing::WithParamInterface<bool> {};

TEST_P(AnalysisAtQuit, TheLibraryOutlivesTheQuitOnlyWhileAnAnalysisWorkerMayStillReachIt)
{
    const bool stopsInTime = GetParam();
    // An empty queue counts as stopped at the first look; one track that never goes away makes the
    // quit give up at the limit.
    controller->services->batchAnalysis->queuedTracks = [stopsInTime] { return std::size_t{stopsInTime ? 0u : 1u}; };
    controller->analysisDrainLimit = std::chrono::milliseconds(300);
    const std::weak_ptr<Data::LibraryDatabase> library = database;
    // Drops the fixture's own share, so that the weak pointer shows whether anyone else still
    // holds the library after the quit.
    database.reset();
    bool completed = false;
    controller->saveState([&](bool) { completed = true; });
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    const auto kept = library.lock();
    EXPECT_EQ(kept != nullptr, !stopsInTime);
    // Kept alive does not mean open: a worker that comes back must find the library closed.
    if (kept) {
        EXPECT_TRUE(kept->isClosed());
    }
}

INSTANTIATE_TEST_SUITE_P(StoppedInTimeOrNot, AnalysisAtQuit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("stoppedInTime") : std::string("stillRunning");
                         });

TEST_F(Chain, DroppingTheControllerWithItsLibraryOpenRunsTheChainWhileKeepingItAlive)
{
    // The panel's step reaches the controller the way every closure does, through its weak self.
    controller->closeMetadataPanelAtQuit = [this, raw = controller.get()](std::function<void()> closed) {
        record(raw->weakSelf().lock() ? "metadata panel, controller alive" : "metadata panel, controller gone");
        closed();
    };
    // Gives up the fixture's share while the library is open, which begins the quit. TearDown then
    // finds no controller and does not start another.
    controller.reset();
    EXPECT_FALSE(database->isClosed()) << "the chain has only begun";
    ASSERT_TRUE(pumpUntil([&] { return database->isClosed(); }));
    runPosted();
    EXPECT_EQ(recorded(), (std::vector<std::string>{"metadata panel, controller alive", "iTunes", "fingerprinter"}));
}

TEST_F(Chain, QuitBeforeTheLibraryOpenedCompletesAtOnce)
{
    // A second controller that never had a library. It shares the remote with the fixture's
    // controller, which has not begun to quit, so any event would come from this one.
    auto fresh = AppController::create(nullptr, remote);
    std::vector<bool> completions;
    fresh->saveState([&](bool ok) { completions.push_back(ok); });
    // Checked without pumping: the completion comes within the call.
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_TRUE(remote->events().empty()) << "nothing was stopped";
}

TEST(Initialisation, NewUserStartSeesPhaseTwoThenThreeOnceAndARepeatedCompletionChangesNothing)
{
    struct Case {
        const char* behaviour;
        std::string reportHost;
        bool reportStarted;
    };
    const Case cases[] = {
        {"no report host: nothing is sent or stored", "", false},
        {"a report host: the report starts and its time is stored", "127.0.0.1:9", true},
    };
    for (const auto& c : cases) {
        // Each case has its own home, so settings and library files from one do not reach the
        // next.
        Testing::TempHome home;
        // Done before and after the case, so that the support folder belongs to this home and is
        // not carried over once the home is gone.
        Util::resetApplicationSupportFolderForTesting();
        Util::UserDefaults::setString(kUsageReportHostKey, c.reportHost);
        auto remote = std::make_shared<Remote::RecordingRemoteControl>();
        auto controller = AppController::create(nullptr, remote);
        int ready = 0;
        controller->setStartupFinishedHandler([&] { ++ready; });
        Data::startLibraryDatabase(*controller);
        // The start completes the initialisation itself; the two calls below are the repeated
        // completions, one with each argument.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return controller->isInitialised(); },
                                                             std::chrono::seconds(60)));
        controller->initialise(true);
        controller->initialise(false);
        std::vector<int> phases;
        for (const auto& event : remote->events())
            if (event.kind == "phase") phases.push_back(event.phase);
        // Exactly one 2 and one 3, in that order: a repeat that was not ignored would add to the
        // list.
        EXPECT_EQ(phases, (std::vector<int>{2, 3})) << c.behaviour;
        EXPECT_EQ(ready, 1) << c.behaviour;
        // The stored time is above zero only when a report was started, which takes a report host.
        EXPECT_EQ(Util::UserDefaults::getInteger(kLastUpdateCheckKey) > 0, c.reportStarted) << c.behaviour;
        // Shut down while the temporary home still exists, since the library file lies in it.
        controller->shutDown();
        Util::resetApplicationSupportFolderForTesting();
    }
}

TEST(DebugLog, SwitchChangesTheSettingOnlyWhenItDiffersAndAlwaysShowsTheNoticeWhenEnabling)
{
    // The notice follows the request alone, while the setting ends up as asked: turning on what is
    // already on shows the notice again and leaves 1 stored.
    struct Case {
        const char* behaviour;
        std::int64_t stored;
        bool enable;
        bool notice;
        std::int64_t after;
    };
    const Case cases[] = {
        {"on while on: the notice again, nothing else", 1, true, true, 1},
        {"off while off: nothing at all", 0, false, false, 0},
        {"on while off: notice and setting", 0, true, true, 1},
        {"off while on: setting only", 1, false, false, 0},
    };
    for (const auto& c : cases) {
        Testing::TempHome home;
        Util::UserDefaults::setInteger("EnableDebugLogs", c.stored);
        auto controller = AppController::create(nullptr, nullptr);
        controller->startDebugLog(c.enable);
        // An empty currentPopup means that no notice was shown; the title is looked at only when
        // there is one.
        EXPECT_EQ(static_cast<bool>(controller->currentPopup), c.notice) << c.behaviour;
        if (controller->currentPopup) {
            EXPECT_EQ(controller->currentPopup->title, Util::localizedString("SettingsMyAccountDebugLogStartMsgTitle"));
        }
        EXPECT_EQ(Util::UserDefaults::getInteger("EnableDebugLogs"), c.after) << c.behaviour;
    }
}

}  // namespace
}  // namespace TestFile_controller_app_ShutdownChainTest
}  // namespace Corvelane::Controller
