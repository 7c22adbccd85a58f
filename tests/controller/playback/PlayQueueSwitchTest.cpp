// SPDX-License-Identifier: GPL-3.0-or-later
// Switching the queue played from: the local queue, a stand-in for the mirror of an external
// player's queue, and the renderer mode, on the real output engine.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/playback/PlayQueueSwitch.h"
#include "controller/queue/LocalPlayQueue.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/session/SleepInhibitor.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/PrivateLoginManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_PlayQueueSwitchTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;

// What the controller needs of a mirror: it answers that it is one.
class FakeMirror final : public PlayQueue {
public:
    FakeMirror() : PlayQueue(nullptr) {}
    // The switch cases need just this answer; the overrides below exist because the base class
    // asks for them, and they refuse or return nothing.
    bool isITunesQueue() const override { return true; }
    bool setShuffleMode(bool) override { return false; }
    bool setRepeatMode(int) override { return false; }
    std::size_t count() const override { return 0; }
    Data::Track trackAt(std::size_t) override { return Data::Track(nullptr); }
    // The callback is dropped without being called, here and in the two below, so a start on this
    // queue would never get its source. The tests switch to it but never play from it.
    void fetchNextTrackSource(TrackSourceCallback) override {}
    void fetchCurrentTrackSource(TrackSourceCallback) override {}
    void fetchTrackSource(std::size_t, TrackSourceCallback) override {}
};

// Members are built in the order they stand and destroyed in reverse, so the temporary home comes
// before everything that may store a setting and goes last.
struct Switching {
    // The queue switch stores the repeat and shuffle settings: never in the user's own file.
    Testing::TempHome home;
    Testing::LibraryFile library;
    std::shared_ptr<AppController> app;
    Player player{{{gen(1, 44100 * 3), 3.0}, {gen(2, 44100 * 3), 3.0}}};
    // The modes the listener heard, in order: 0 for the local queue, 1 for the mirror, 2 for the
    // renderer mode.
    std::vector<int> told;
    int completions = 0;
    // Stays null until the controller asks for a mirror, so it also shows whether one was made.
    std::shared_ptr<FakeMirror> mirror;

    explicit Switching(bool withMirror)
    {
        app = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The deleter does nothing because the library fixture owns the database. An ordinary
        // shared pointer would delete it a second time.
        app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        player.controller->appController = app;
        player.controller->playQueueModeListener = [this](int mode) { told.push_back(mode); };
        // With no factory installed the controller cannot make a mirror, which is what the
        // "unavailable" case relies on.
        if (withMirror)
            player.controller->makeITunesPlayQueue = [this](PlaybackController&) {
                mirror = std::make_shared<FakeMirror>();
                return mirror;
            };
        // The harness queue has to count as the active one, so that a switch away can be seen to
        // clear the flag.
        player.queue->active = true;
    }
    // Without its library the application controller goes at once, without a quit sequence.
    ~Switching()
    {
        // The player is a member and outlives this body, so its link to the application controller
        // is cut before that goes.
        player.controller->appController.reset();
        app->libraryDatabase.reset();
        app.reset();
    }

    QueueSwitch to(PlayQueueMode mode)
    {
        return player.controller->setActivePlayQueue(mode, [this] { ++completions; });
    }
};

TEST(PlayQueueSwitch, WhatEachRequestDoes)
{
    struct Case {
        const char* name;
        bool withMirror;
        bool playing;
        PlayQueueMode mode;
        QueueSwitch result;
        bool mirrorCurrent;  // else the first queue stays current
        bool stillPlaying;
        bool firstQueueActive;
        std::vector<int> told;
    };
    // An empty list of modes stands for a request that changes nothing: the listener is not told
    // and the completion does not run.
    const Case cases[] = {
        {"the queue already current", true, true, PlayQueueMode::local, QueueSwitch::alreadyActive, false, true, true, {}},
        {"no mirror here: the local queue and its sound stay", false, true, PlayQueueMode::itunes,
         QueueSwitch::unavailable, false, true, true, {}},
        {"to the mirror while stopped", true, false, PlayQueueMode::itunes, QueueSwitch::done, true, false, false, {1}},
        {"to the mirror while playing stops first", true, true, PlayQueueMode::itunes, QueueSwitch::waitingForStop, true,
         false, false, {1}},
        {"the renderer mode only tells", true, true, PlayQueueMode::upnpRenderer, QueueSwitch::done, false, true, true,
         {2}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so no mode, count or mirror carries over.
        Switching s(c.withMirror);
        if (c.playing)
            s.player.start();
        // Holding the pointer keeps the first queue alive after it is replaced, so its active flag
        // can still be read.
        const auto first = s.player.controller->playQueue;
        // The result is checked before the pump. A switch that waits for the stop has only been
        // accepted at this point and finishes while the main queue runs.
        EXPECT_EQ(s.to(c.mode), c.result) << c.name;
        s.player.pump();
        // The mirror is null when none was made, and a null pointer must not count as the current
        // mirror.
        EXPECT_EQ(s.player.controller->playQueue == s.mirror && s.mirror, c.mirrorCurrent) << c.name;
        if (!c.mirrorCurrent) {
            EXPECT_EQ(s.player.controller->playQueue, first) << c.name;
        }
        EXPECT_EQ(s.player.controller->playbackState() == 1, c.stillPlaying) << c.name;
        EXPECT_EQ(first->active.load(), c.firstQueueActive) << c.name;
        EXPECT_EQ(s.told, c.told) << c.name;
        // One completion for each mode told, also when the switch had to wait for the stop.
        EXPECT_EQ(s.completions, static_cast<int>(c.told.size())) << c.name;
    }
}

TEST(PlayQueueSwitch, BackFromTheMirrorTheSavedQueueReturnsWithItsPlayingTrackAndDoesNotPlay)
{
    Switching s(true);
    // The array is put together by hand. The text is one character long before the first entry, so
    // the comma goes in from the second on.
    std::string saved = "[";
    for (const char* title : {"a", "b", "c"})
        saved += std::string(saved.size() > 1 ? "," : "") + R"({"objectSourceIntId":0,"type":1,"track_id":)" +
                 std::to_string(Testing::insertTrack(*s.library.db, title)) + R"(,"totalTime":1.0})";
    saved += "]";
    s.app->preferences->setValue("SavedPlayQueue", saved);
    s.app->preferences->setValue("SavedPlayingPosition", "1");

    // Nothing plays, so both switches finish at once and neither has to wait for a stop.
    ASSERT_EQ(s.to(PlayQueueMode::itunes), QueueSwitch::done);
    ASSERT_EQ(s.to(PlayQueueMode::local), QueueSwitch::done);
    s.player.pump();
    auto local = std::dynamic_pointer_cast<LocalPlayQueue>(s.player.controller->playQueue);
    ASSERT_TRUE(local);
    // The harness queue has two tracks, so a count of three can only come from the saved text, and
    // index 1 from the saved position.
    EXPECT_EQ(local->count(), 3u);
    EXPECT_EQ(local->playingIndex.load(), 1u);
    EXPECT_TRUE(local->active.load());
    EXPECT_EQ(s.player.controller->playbackState(), 0);
    EXPECT_EQ(s.told, (std::vector<int>{1, 0}));
    EXPECT_EQ(s.completions, 2);
    EXPECT_FALSE(s.mirror->active.load()) << "the mirror was left";
}

// The lock that keeps the machine awake goes with the sound when a switch stops playback:
// the queue switch's way out of the stop is no exception.
TEST(PlayQueueSwitch, TheSleepInhibitorIsReleasedWhenASwitchStopsPlayback)
{
    // Outside the private login manager the test runs itself again under one and passes on that
    // result. The checks below are made in the inner run, and the outer one returns early. Missing
    // tools count as a failure, so the test cannot pass unnoticed without having run.
    if (!Testing::insidePrivateLoginManager()) {
        if (!Testing::privateLoginManagerAvailable())
            FAIL() << "python3-dbusmock or dbus-run-session missing";
        std::string output;
        EXPECT_EQ(Testing::runUnderPrivateLoginManager("PlayQueueSwitch.TheSleepInhibitorIsReleased*", &output), 0)
            << output;
        return;
    }
    Switching s(true);
    auto inhibitor = std::make_shared<Platform::SleepInhibitor>();
    // The test keeps its own pointer, so it can ask about the lock after playback is over.
    s.player.controller->sleepInhibitor = inhibitor;
    s.player.start();
    ASSERT_EQ(s.player.controller->playbackState(), 1);
    // Taken on a worker: the start does not wait for the login manager.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return inhibitor->held(); }, std::chrono::seconds(60)))
        << inhibitor->lastError();
    EXPECT_EQ(s.to(PlayQueueMode::itunes), QueueSwitch::waitingForStop);
    s.player.pump();
    EXPECT_EQ(s.completions, 1);
    // Nothing here lets the lock go by hand, so the stop inside the switch must have done it.
    EXPECT_FALSE(inhibitor->held());
}

}  // namespace
}  // namespace TestFile_controller_playback_PlayQueueSwitchTest
}  // namespace Corvelane::Controller
