// SPDX-License-Identifier: GPL-3.0-or-later
// The player over the real output engine on the in-process test device, fed by generated
// tracks, with a scripted queue that answers from worker threads as the real one does.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "controller/queue/PlayQueue.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "presenters/lists/EmptyViewListModel.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_PlaybackControllerTest {
namespace {

using EngineTesting::gen;
using EngineTesting::Player;
using EngineTesting::ScriptedQueue;

TEST(PlaybackController, StatesFromStartThroughPauseToStopAndTwoTracksFollowWithoutAGap)
{
    Player p({{gen(1, 3000), 3000 / 44100.0}, {gen(2, 4100), 4100 / 44100.0}});
    std::vector<int> states{p.controller->playbackState()};
    p.controller->play();
    states.push_back(p.controller->playbackState());
    ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() != 3; }));
    states.push_back(p.controller->playbackState());
    p.controller->pause();
    states.push_back(p.controller->playbackState());
    p.controller->play();
    states.push_back(p.controller->playbackState());
    EXPECT_EQ(states, (std::vector<int>{0, 3, 1, 2, 1}));

    p.playToEnd();
    EXPECT_EQ(p.controller->playbackState(), 0) << "the end of the queue stops the player";
    EXPECT_EQ(p.published, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(p.queue->playingIndex.load(), 1u) << "the last track stays the current one";
    p.controller->stop();
    EXPECT_EQ(p.queue->playingIndex.load(), 0u) << "stop with nothing playing rewinds to the first track";

    auto expected = p.track(1, 3000);
    const auto second = p.track(2, 4100);
    expected.insert(expected.end(), second.begin(), second.end());
    const auto got = p.hardware->recorded(p.deviceId, 44100);
    const auto first = std::find_if(got.begin(), got.end(), [](std::uint8_t b) { return b != 0; });
    ASSERT_GE(static_cast<std::size_t>(got.end() - first), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), first)) << "the second track follows the first exactly";
}

// An output paused by itself (a renderer's own remote control) tells the player, which shows
// it paused and playing again, and whose play command resumes it. A notice the output's state
// no longer bears out, or one while nothing plays, changes nothing.
TEST(PlaybackController, APauseTheOutputTookByItselfIsShownAndCanBeResumed)
{
    Player p({{gen(1, 441000), 10.0}});
    p.controller->notifyVolumeChanged(2);
    EXPECT_TRUE(p.published.empty()) << "nothing plays";
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    auto& output = *p.controller->audioOutput;

    output.setPaused(true);
    p.controller->notifyVolumeChanged(2);
    EXPECT_EQ(p.controller->playbackState(), 2);
    p.controller->notifyVolumeChanged(1);  // past: the output is still paused
    output.setPaused(false);
    p.controller->notifyVolumeChanged(1);
    EXPECT_EQ(p.controller->playbackState(), 1);
    EXPECT_EQ(p.published, (std::vector<int>{1, 2, 1}));

    output.setPaused(true);
    p.controller->notifyVolumeChanged(2);
    p.controller->play();
    EXPECT_EQ(p.controller->playbackState(), 1);
    EXPECT_FALSE(output.isPaused());
    EXPECT_EQ(p.published, (std::vector<int>{1, 2, 1, 2, 1}));
    p.controller->stop();
}

// A renderer that cannot go on (a receiver that never asked for the stream) stops playback,
// and the user reads why in the window and in the remote apps.
TEST(PlaybackController, AFatalRendererErrorStopsPlaybackAndSaysWhy)
{
    Player p({{gen(1, 441000), 10.0}});
    const auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    const auto app = AppController::create(nullptr, remote);
    p.controller->appController = app;
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    p.controller->showFatalPlaybackError("The receiver never asked for the music.");
    EXPECT_EQ(p.controller->playbackState(), 0);
    ASSERT_TRUE(app->currentPopup);
    EXPECT_EQ(app->currentPopup->title, Util::localizedString("AudioPlaybackFatalErrorTitle"));
    EXPECT_EQ(app->currentPopup->message, "The receiver never asked for the music.");
    EXPECT_EQ(app->currentPopup->buttons, std::vector<std::string>{Util::localizedString("CancelButton")});
    const auto events = remote->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, "show");
    EXPECT_EQ(events.back().text, "The receiver never asked for the music.");
    app->answerPopupFromRemote(0, false);
    EXPECT_FALSE(app->currentPopup);
}

// Remote clients draw the playing track's waveform: each track change hands over the table of
// the loader that now plays, and the end of playback drops it.
TEST(PlaybackController, TheWaveformFollowsThePlayingTrackAndGoesWithTheStop)
{
    Player p({{gen(1, 3000), 3000 / 44100.0}, {gen(2, 4100), 4100 / 44100.0}});
    const auto marker = [&]() -> double {
        const auto table = p.controller->playingWaveform();
        return table && table->size() == Audio::kWaveformColumns ? (*table)[0].second : 0.0;
    };
    // The table as each track change leaves it: on a loaded machine the second track's
    // change and its end can reach the main thread together, so a look between device
    // cycles could miss it.
    std::vector<double> atChanges;
    p.controller->trackInfoChangedCallback = [&] { atChanges.push_back(marker()); };
    EXPECT_EQ(p.controller->playingWaveform(), nullptr);
    p.controller->play();
    ASSERT_TRUE(p.waitFor([&] { return marker() == 1.0; })) << "the first track's table";
    for (std::size_t i = 0; i < 400 && std::count(atChanges.begin(), atChanges.end(), 2.0) == 0; ++i)
        p.cycles(1);
    EXPECT_EQ(std::count(atChanges.begin(), atChanges.end(), 2.0), 1) << "the second track's table after the change";
    p.playToEnd();
    EXPECT_EQ(p.controller->playingWaveform(), nullptr) << "the end of the queue drops it";
}

// Tracks a few device cycles long end while the change before them still loads the track
// after: each end is acted on once that change is over, and the queue plays through.
TEST(PlaybackController, AQueueOfVeryShortTracksPlaysThroughToItsEnd)
{
    constexpr std::uint32_t kTracks = 60;
    constexpr std::int64_t kFrames = 2205;
    std::vector<ScriptedQueue::Item> items;
    for (std::uint32_t id = 1; id <= kTracks; ++id)
        items.push_back({gen(id, kFrames), kFrames / 44100.0});
    Player p(items);
    p.start();
    // Device cycles come faster than the main thread's answers, as on a loaded machine.
    for (int cycle = 0; cycle < 4000 && p.controller->playbackState() == 1; ++cycle) {
        p.hardware->runCycles(p.deviceId, 1);
        for (int idle = 0; idle < 2;) {
            if (Dispatch::MainQueue::instance().runPending() > 0) {
                idle = 0;
                continue;
            }
            ++idle;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    EXPECT_EQ(p.controller->playbackState(), 0) << "stopped at the end, not halted on track "
                                                << p.queue->playingIndex.load();
    EXPECT_EQ(p.queue->playingIndex.load(), kTracks - 1);
    EXPECT_EQ(p.loaders.size(), kTracks) << "every track was loaded";
}

TEST(PlaybackController, StoppingWhilePlayingPassesThroughStoppingAndShowsNoError)
{
    Player p({{gen(1, 44100 * 3), 3.0}});
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    int seenDuringStop = -1;
    p.controller->outputRunningCallback = [&](bool) {};
    p.controller->playStateCallback = [&](int state) {
        if (state == 0)
            seenDuringStop = p.controller->stopRequested ? 4 : 0;
    };
    p.controller->stop();
    EXPECT_EQ(p.controller->playbackState(), 0);
    EXPECT_EQ(seenDuringStop, 0);
    EXPECT_TRUE(p.controller->infoLine.empty() ||
                p.controller->infoLine == Util::localizedString("PlaybackStoppingInfo"));
}

TEST(PlaybackController, StartProblemsAreShownAfterTheStop)
{
    struct Case {
        const char* name;
        std::vector<ScriptedQueue::Item> items;
        bool withDevice;
        const char* message;
        std::size_t playingIndex;
        int state;
    };
    const std::vector<Case> cases = {
        {"nothing loadable", {{"bad", 1.0}, {"also bad", 1.0}}, true, "PlaybackStartErrorNoLoad", 0, 0},
        {"no device", {{gen(1, 3000), 1.0}}, false, "PlaybackStartErrorNoDev", 0, 0},
        {"unloadable first track", {{"bad", 1.0}, {gen(2, 44100 * 3), 3.0}}, true, nullptr, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p(c.items, c.withDevice);
        p.controller->play();
        ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() != 3 && !p.controller->startPending(); }));
        EXPECT_EQ(p.controller->playbackState(), c.state);
        EXPECT_EQ(p.queue->playingIndex.load(), c.playingIndex);
        if (c.message) {
            EXPECT_EQ(p.controller->infoLine, Util::localizedString(c.message));
        }
        EXPECT_EQ(p.controller->startError, 0) << "shown once, then cleared";
    }
}

TEST(PlaybackController, ARepeatedQueueTheEngineRefusesEntirelyIsTriedOnce)
{
    Player p({{gen(1, 44100 * 3), 3.0}, {"bad", 1.0}, {"worse", 1.0}});
    p.queue->repeatMode = 1;
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    // Take the only playable item out: every further load is refused, with repeat on.
    p.queue->items[0].location = "gone";
    p.controller->next();
    const int before = p.queue->fetches;
    p.pump();
    p.waitFor([&] { return !p.controller->trackChangeBusy; });
    EXPECT_FALSE(p.controller->trackChangeBusy) << "the search ends";
    EXPECT_LE(p.queue->fetches - before, 4) << "each track of the queue at most once";
}

TEST(PlaybackController, NextPreviousAndPlayFromIndexMoveThePlayingTrack)
{
    const std::int64_t long3s = 44100 * 3;
    Player p({{gen(1, long3s), 3.0}, {gen(2, long3s), 3.0}, {gen(3, long3s), 3.0}});
    p.start();
    p.waitFor([&] { return !p.controller->trackChangeBusy; });
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t playing;
    };
    const std::vector<Step> steps = {
        {"next from the first", [&] { p.controller->next(); }, 1},
        {"next again", [&] { p.controller->next(); }, 2},
        {"previous at the start of a track", [&] { p.controller->previous(); }, 1},
        {"play from index 0", [&] { p.controller->playQueueIndex(0, true, ""); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy; }));
        EXPECT_EQ(p.queue->playingIndex.load(), step.playing);
        EXPECT_EQ(p.controller->playbackState(), 1);
    }
    // More than two seconds into a track, previous restarts it instead.
    p.cycles(44100 * 5 / 2 / p.hardware->bufferFrames(p.deviceId));
    ASSERT_GT(p.controller->playingPosition(), 2.0);
    p.controller->previous();
    p.pump();
    EXPECT_EQ(p.queue->playingIndex.load(), 0u);
    EXPECT_LT(p.controller->playingPosition(), 0.5);

    // A command while a change is under way is dropped, not queued.
    p.controller->trackChangeBusy = true;
    p.controller->next();
    p.controller->trackChangeBusy = false;
    p.pump();
    EXPECT_EQ(p.queue->playingIndex.load(), 0u);
}

// While paused, a track chosen from a list (a double click, the remote's queue seek) plays;
// the transport's next and previous only move there and stay paused.
TEST(PlaybackController, WhilePausedATrackChosenToPlayPlaysAndNextOrPreviousStayPaused)
{
    const std::int64_t long3s = 44100 * 3;
    struct Case {
        const char* name;
        std::function<void(PlaybackController&)> act;
        std::size_t playing;
        int state;
    };
    const std::vector<Case> cases = {
        {"chosen with play", [](PlaybackController& c) { c.playQueueIndex(2, true, ""); }, 2, 1},
        {"chosen without play", [](PlaybackController& c) { c.playQueueIndex(2, false, ""); }, 2, 2},
        {"next", [](PlaybackController& c) { c.next(); }, 1, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Player p({{gen(1, long3s), 3.0}, {gen(2, long3s), 3.0}, {gen(3, long3s), 3.0}});
        p.start();
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy && p.controller->playbackState() == 1; }));
        p.controller->pause();
        ASSERT_EQ(p.controller->playbackState(), 2);
        item.act(*p.controller);
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy; }));
        EXPECT_EQ(p.queue->playingIndex.load(), item.playing);
        EXPECT_EQ(p.controller->playbackState(), item.state);
    }
}

TEST(PlaybackController, TheSoftwareVolumeOfTheLastRunIsRestoredWhenTheAudioSystemStarts)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    // Stored at quit as a fraction of the maximum level; the harness sets no maximum (100 %).
    Util::UserDefaults::setDouble("VolumeControlSWValue", 0.6);
    Player p({{gen(1, 44100), 1.0}}, true, true);
    ASSERT_TRUE(p.controller->audioOutput);
    EXPECT_NEAR(p.controller->audioOutput->volumeScalar(4), 0.6, 1e-9);
}

// The desktop shows a pending start as playing, so a pause pressed then must not be lost:
// it is taken once the sound begins, and a play before that takes it back.
TEST(PlaybackController, APauseWhileTheStartIsPendingIsTakenWhenTheSoundBegins)
{
    struct Case {
        const char* name;
        std::vector<int> presses;  // 0 pause, 1 play, 2 play-pause
        int settled;
    };
    const std::vector<Case> cases = {
        {"pause", {0}, 2},
        {"play-pause", {2}, 2},
        {"pause, then play", {0, 1}, 1},
        {"play-pause twice", {2, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p({{gen(1, 44100 * 4), 4.0}});
        p.controller->play();
        ASSERT_EQ(p.controller->playbackState(), 3) << "the start is still pending";
        for (const int press : c.presses) {
            if (press == 0)
                p.controller->pause();
            else if (press == 1)
                p.controller->play();
            else
                p.controller->playPause();
        }
        ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == c.settled; }));
        p.pump();
        EXPECT_EQ(p.controller->playbackState(), c.settled);
        EXPECT_EQ(p.controller->audioOutput->isPaused(), c.settled == 2);
    }
}

// The desktop shows a pending start as playing, so next and previous can come while it is
// under way: they change nothing, and the queue's playing track stays the one that starts
// (they had moved it while the start went on with the track it began with).
TEST(PlaybackController, NextOrPreviousWhileTheStartIsPendingLeaveTheTrackThatStarts)
{
    const std::int64_t long3s = 44100 * 3;
    struct Case {
        const char* name;
        std::function<void(PlaybackController&)> press;
    };
    const std::vector<Case> cases = {
        {"next", [](PlaybackController& c) { c.next(); }},
        {"previous", [](PlaybackController& c) { c.previous(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player p({{gen(1, long3s), 3.0}, {gen(2, long3s), 3.0}, {gen(3, long3s), 3.0}});
        p.queue->setPlayingIndex(1);
        p.queue->rewindLoadIndex();
        p.controller->play();
        ASSERT_EQ(p.controller->playbackState(), 3) << "the start is still pending";
        c.press(*p.controller);
        ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == 1 && !p.controller->trackChangeBusy; }));
        p.pump();
        EXPECT_EQ(p.queue->playingIndex.load(), 1u);
        EXPECT_EQ(p.controller->playbackState(), 1);
    }
}

// A seek asked while the player changes track (the new track already sounds and the desktop
// offers a seek, but its successor is still being found) is carried out once the change is
// over, in whichever way the change came: the listener's Next, a track chosen from the queue,
// or the end of the track before. A change asked meanwhile that leaves the track takes the
// seek with it: the next track starts from its start.
TEST(PlaybackController, ASeekAskedWhileTheTrackChangesIsCarriedOutOnceTheChangeIsOver)
{
    const std::int64_t long4s = 44100 * 4;
    struct Case {
        const char* name;
        // Frames of the first track: a short one ends by itself.
        std::int64_t firstFrames;
        std::function<void(PlaybackController&)> change;
        std::size_t playing;
        // Asked after the seek, while the change is still under way.
        std::function<void(PlaybackController&)> then;
        std::size_t landsOn;
        bool sought;
    };
    const auto next = [](PlaybackController& c) { c.next(); };
    const std::vector<Case> cases = {
        {"next", long4s, next, 1, nullptr, 1, true},
        {"a track chosen from the queue", long4s, [](PlaybackController& c) { c.playQueueIndex(2, true, ""); }, 2,
         nullptr, 2, true},
        {"the track before ended", 44100 / 4, nullptr, 1, nullptr, 1, true},
        {"next, and next again after the seek", long4s, next, 1, next, 2, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Player p({{gen(1, item.firstFrames), item.firstFrames / 44100.0},
                  {gen(2, long4s), 4.0},
                  {gen(3, long4s), 4.0},
                  {gen(4, long4s), 4.0}});
        std::vector<double> seeked;
        p.controller->seekedCallback = [&seeked](double seconds) { seeked.push_back(seconds); };
        p.start();
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy && p.controller->playbackState() == 1; }));
        p.queue->holdNextSources = true;
        if (item.change) item.change(*p.controller);
        // The new track plays while its successor's source is still on the way.
        for (int cycle = 0; cycle < 400 && !(p.queue->playingIndex.load() == item.playing && p.queue->heldCount() > 0);
             ++cycle)
            p.cycles(1);
        ASSERT_EQ(p.queue->playingIndex.load(), item.playing);
        ASSERT_GT(p.queue->heldCount(), 0u);
        ASSERT_TRUE(p.controller->trackChangeBusy);
        EXPECT_TRUE(p.controller->seek(2.0)) << "the seek is taken";
        if (item.then) item.then(*p.controller);
        p.queue->releaseHeld();
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy; }));
        // A few device cycles: far less than the two seconds the track would take to get there.
        for (int cycle = 0; cycle < 40 && seeked.empty(); ++cycle)
            p.cycles(1);
        ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy; }));
        EXPECT_EQ(p.queue->playingIndex.load(), item.landsOn);
        EXPECT_EQ(p.controller->playbackState(), 1);
        if (item.sought) {
            EXPECT_EQ(seeked.size(), 1u);
            EXPECT_NEAR(seeked.empty() ? 0.0 : seeked[0], 2.0, 0.01);
            EXPECT_GE(p.controller->playingPosition(), 2.0);
        } else {
            EXPECT_TRUE(seeked.empty());
            EXPECT_LT(p.controller->playingPosition(), 1.0);
        }
    }
}

// The start hands the stored play modes back in; a quit during the start then found a
// settings file the user never wrote.
TEST(PlaybackController, PlayModesEqualToTheStoredOnesWriteNoSettingsFile)
{
    Testing::TempHome home;
    Util::registerUserDefaults();
    Player p({{gen(1, 44100), 1.0}});
    const std::string file = home.configHome() + "/corvelane/defaults.json";
    ASSERT_FALSE(std::filesystem::exists(file));
    p.controller->setRepeatMode(0);
    p.controller->setShuffle(false);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed, nothing written";
    p.controller->setRepeatMode(1);
    EXPECT_EQ(Util::UserDefaults::getInteger("LoopModeActive"), 1);
    EXPECT_TRUE(std::filesystem::exists(file)) << "a changed mode is kept";
}

TEST(PlaybackController, OutsideSeekAndVolumeValuesHaveClearOutcomes)
{
    Player p({{gen(1, 44100 * 4), 4.0}, {gen(2, 44100 * 4), 4.0}}, true, true);
    p.start();
    // Playing is reported before the track change has settled; a seek asked until then waits for it.
    ASSERT_TRUE(p.waitFor([&] { return !p.controller->trackChangeBusy && !p.controller->seekDisabled; }));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct SeekCase {
        const char* name;
        double seconds;
        bool accepted;
    };
    for (const auto& c : std::vector<SeekCase>{{"NaN", nan, false}, {"infinite", inf, false}, {"negative", -5, true},
                                               {"inside", 1.5, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.controller->seek(c.seconds), c.accepted);
        p.pump();
        EXPECT_EQ(p.controller->playbackState(), 1);
        EXPECT_GE(p.controller->playingPosition(), 0.0);
        EXPECT_LE(p.controller->playingPosition(), 4.0);
    }
    // A track of unknown length cannot be sought in: nothing skips to the next track.
    p.controller->playingDuration = -1;
    p.controller->seekDisabled = false;
    EXPECT_FALSE(p.controller->seek(1.0));
    p.waitFor([&] { return !p.controller->trackChangeBusy; });
    EXPECT_EQ(p.queue->playingIndex.load(), 0u);

    struct VolumeCase {
        const char* name;
        double value;
        double expected;
    };
    p.controller->setVolume(0.5);
    for (const auto& c : std::vector<VolumeCase>{{"NaN keeps the volume", nan, 0.5},
                                                 {"infinite keeps the volume", inf, 0.5},
                                                 {"huge is the maximum, by ramp", 1e300, 1.0},
                                                 {"negative is silence", -3, 0.0}}) {
        SCOPED_TRACE(c.name);
        p.controller->setVolume(c.value);
        EXPECT_TRUE(p.waitFor([&] { return !p.controller->rampTimer; }));
        EXPECT_NEAR(p.controller->relativeVolume(), c.expected, 1e-9);
    }
}

TEST(PlaybackController, ALargeVolumeRiseRampsInStepsOfOneAndAHalfDecibels)
{
    auto now = Dispatch::Clock::now();
    Dispatch::MainQueue::instance().setClockForTesting([&] { return now; });
    {
        Player p({{gen(1, 44100), 1.0}}, true, true);
        const auto kindScalar = [&] { return p.controller->relativeVolume(); };
        p.controller->setVolume(0.1);
        ASSERT_NEAR(kindScalar(), 0.1, 1e-9);
        p.controller->setVolume(1.0);
        const double step = std::pow(10.0, 1.5 / 20.0);
        EXPECT_NEAR(kindScalar(), 0.1 * step, 1e-9) << "the first adjustment";
        EXPECT_EQ(p.controller->infoLine, Util::localizedString("AudioVolumeSafeProtectionActive"));
        std::vector<double> levels;
        while (p.controller->rampTimer && levels.size() < 50) {
            now += std::chrono::milliseconds(175);
            p.pump();
            levels.push_back(kindScalar());
        }
        ASSERT_FALSE(levels.empty());
        EXPECT_NEAR(levels[0], 0.1 * step * step, 1e-9) << "one step per 175 ms";
        EXPECT_NEAR(levels.back(), 1.0, 1e-9);
        EXPECT_FALSE(p.controller->rampTimer);

        // A ramp overtaken by the device's own knob ends with an empty handle, so the volume
        // shown keeps following the device afterwards.
        p.controller->setVolume(0.1);
        p.controller->setVolume(0.5);
        ASSERT_TRUE(p.controller->rampTimer);
        p.controller->audioOutput->setVolumeScalar(4, 0.5);
        now += std::chrono::milliseconds(175);
        p.pump();
        EXPECT_FALSE(p.controller->rampTimer) << "a spent step leaves no handle";
        p.controller->audioOutput->setVolumeScalar(4, 0.3);
        EXPECT_NEAR(p.controller->userSetVolume, 0.3, 1e-9);
    }
    Dispatch::MainQueue::instance().setClockForTesting(nullptr);
}

TEST(PlaybackController, TheStopCompletionRunsOnceAndMayInstallTheNext)
{
    struct Case {
        const char* name;
        bool playing;
    };
    for (const auto& c : std::vector<Case>{{"nothing plays", false}, {"playing", true}}) {
        SCOPED_TRACE(c.name);
        Player p({{gen(1, 44100 * 3), 3.0}});
        if (c.playing)
            p.start();
        int runs = 0;
        p.controller->stopCompletionPending = true;
        p.controller->stopCompletion = [&] {
            ++runs;
            // Installs the next one while it runs, as a queue switch does.
            p.controller->stopCompletion = [&] { runs += 10; };
        };
        p.controller->stop();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(p.controller->stopCompletion) << "the one it installed survives";
        EXPECT_EQ(p.controller->playbackState(), 0);
    }
}


// A list made while the player is paused draws its playing item paused from the start; one
// made while it plays, or with no player at all, does not.
TEST(PlaybackController, ListsMadeWhilePausedStartPaused)
{
    Player p({{gen(1, 44100 * 4), 4.0}});
    auto app = AppController::create(nullptr, nullptr);
    app->services = std::make_unique<Services>();
    app->services->playbackController = p.controller;
    auto made = [&] { return std::make_shared<EmptyViewListModel>(app.get(), ListModelMode::RemoteRequest)->paused; };
    EXPECT_FALSE(made()) << "stopped";
    p.controller->play();
    ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == 1; }));
    EXPECT_FALSE(made()) << "playing";
    p.controller->pause();
    ASSERT_TRUE(p.waitFor([&] { return p.controller->playbackState() == 2; }));
    EXPECT_TRUE(made()) << "paused";
    EXPECT_FALSE(std::make_shared<EmptyViewListModel>(nullptr, ListModelMode::RemoteRequest)->paused) << "no player";
    p.controller->stop();
}

}  // namespace
}  // namespace TestFile_controller_playback_PlaybackControllerTest
}  // namespace Corvelane::Controller

