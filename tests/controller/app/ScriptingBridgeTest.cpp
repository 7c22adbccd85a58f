// SPDX-License-Identifier: GPL-3.0-or-later
// What a script's track does to the local queue, over a real queue with a seeded shuffle.

#include "controller/app/ScriptingBridge.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/controller/queue/QueueTestSupport.h"

#include <gtest/gtest.h>

namespace Corvelane::Controller {
namespace TestFile_controller_app_ScriptingBridgeTest {
namespace {

using Testing::numbersOf;
using Testing::queueTracks;

struct Queue {
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue =
        LocalPlayQueue::create(nullptr, &undo, std::make_shared<Testing::ScriptedRegistry>(), ShuffleSource::seeded(3));
    std::vector<std::string> starts;

    Queue()
    {
        queue->startPlaybackCallback = [this](std::size_t index, std::size_t, bool, bool, bool, bool,
                                              const std::string&) { starts.push_back(std::to_string(index)); };
    }
    void fill(const std::vector<int>& numbers, std::size_t playing)
    {
        queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
        queue->playingIndex = playing;
        if (playing < numbers.size()) queue->updateTrack(queue->trackAt(playing), false);
        Dispatch::MainQueue::instance().runPending();
        starts.clear();
    }
    void settle() { Dispatch::MainQueue::instance().runPending(); }
};

Data::Track scriptTrack()
{
    return queueTracks({99}).front();
}

TEST(ScriptTracks, PlayingAndNextTrackEditsFollowTheQueueState)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        const char* behaviour;
        std::vector<int> tracks;
        std::size_t playing;
        bool next;  // setNextTrack instead of setPlayingTrack
        bool outputBusy;
        const char* after;
        const char* startsAt;  // where the player is asked to start; empty: nowhere new
    };
    const std::vector<Case> cases = {
        {"an empty queue gets the track, not started", {}, 0, false, true, "99", ""},
        {"while playing, the playing entry is replaced and plays", {1, 2, 3}, 1, false, true, "1,99,3", "1"},
        {"while stopped, the playing entry is replaced", {1, 2, 3}, 2, false, false, "1,2,99", ""},
        {"a next track after the playing one; the rest goes", {1, 2, 3}, 1, true, true, "2,99", ""},
        {"a next track with nothing current is the queue alone", {}, 0, true, false, "99", ""},
    };
    for (const Case& c : cases) {
        Queue q;
        q.fill(c.tracks, c.playing);
        if (c.next)
            applyScriptNextTrack(*q.queue, scriptTrack());
        else
            applyScriptPlayingTrack(*q.queue, scriptTrack(), c.outputBusy);
        q.settle();
        EXPECT_EQ(numbersOf(*q.queue), c.after) << c.behaviour;
        const bool asked = std::find(q.starts.begin(), q.starts.end(), std::string(c.startsAt)) != q.starts.end();
        if (*c.startsAt) { EXPECT_TRUE(asked) << c.behaviour; }
    }
}

// The next track named after the playing one: the playing entry is the first of the new queue,
// and the named track is the one after it, wherever the playing entry stood before.
TEST(ScriptTracks, ANextTrackFollowsThePlayingEntryWhereverItStood)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    for (const std::size_t playing : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
        SCOPED_TRACE(playing);
        Queue q;
        q.fill({1, 2, 3}, playing);
        EXPECT_TRUE(applyScriptNextTrack(*q.queue, scriptTrack()));
        q.settle();
        EXPECT_EQ(numbersOf(*q.queue), std::to_string(playing + 1) + ",99");
        EXPECT_EQ(q.queue->playingIndex.load(), 0u);
        const auto next = q.queue->playingIndex.load() + 1;
        ASSERT_LT(next, q.queue->count());
        EXPECT_EQ(q.queue->trackAt(next).title, scriptTrack().title);
    }
}

// Asked again for the track that already follows the playing one, nothing changes: the
// queue is not replaced, so the load of that track goes on.
TEST(ScriptTracks, TheTrackAlreadyFollowingIsLeftAsItIs)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        const char* behaviour;
        std::vector<int> tracks;
        std::size_t playing;
        bool changed;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"the same track after the playing one", {1, 99}, 0, false, "1,99"},
        {"the same track, but more follows it", {1, 99, 3}, 0, true, "1,99"},
        {"the same track, playing elsewhere", {99, 1}, 1, true, "1,99"},
        {"another track after the playing one", {1, 2}, 0, true, "1,99"},
    };
    for (const Case& c : cases) {
        Queue q;
        q.fill(c.tracks, c.playing);
        const auto before = q.queue->tracksSnapshot();
        EXPECT_EQ(applyScriptNextTrack(*q.queue, scriptTrack()), c.changed) << c.behaviour;
        q.settle();
        EXPECT_EQ(numbersOf(*q.queue), c.after) << c.behaviour;
        EXPECT_EQ(q.queue->tracksSnapshot() == before, !c.changed) << c.behaviour;
    }
}

TEST(ScriptTracks, WithShuffleThePlayingEntryIsReplacedNotTheOneAtItsOrderPosition)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Queue q;
    q.fill({1, 2, 3, 4, 5, 6}, 0);
    ASSERT_TRUE(q.queue->setShuffleMode(true));
    q.settle();
    // A playing entry whose place in the shuffled order differs from its list index.
    std::size_t playing = 6;
    for (std::size_t i = 0; i < 6; ++i)
        if (q.queue->playOrderPosition(i) != i) {
            playing = i;
            break;
        }
    ASSERT_LT(playing, 6u) << "the seeded order keeps every track in place";
    q.queue->playingIndex = playing;
    std::vector<int> expected = {1, 2, 3, 4, 5, 6};
    expected[playing] = 99;
    std::string text;
    for (int n : expected) text += (text.empty() ? "" : ",") + std::to_string(n);

    applyScriptPlayingTrack(*q.queue, scriptTrack(), true);
    q.settle();
    EXPECT_EQ(numbersOf(*q.queue), text);
    ASSERT_FALSE(q.starts.empty());
    EXPECT_EQ(q.starts.back(), std::to_string(playing));
}

}  // namespace
}  // namespace TestFile_controller_app_ScriptingBridgeTest
}  // namespace Corvelane::Controller
