// SPDX-License-Identifier: GPL-3.0-or-later
// The local play queue: navigation under repeat and shuffle, the content edits with their
// hooks and undo entries, the shuffle's distribution and the saved form.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/records/VignetteItem.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/controller/queue/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace TestFile_controller_queue_LocalPlayQueueTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Tests a LocalPlayQueue by its list, its play order, the hooks it calls and its undo entries. The
// fixture joins the queue to an undo stack, a scripted registry and a recorder of hooks, with the
// shuffle drawn from a fixed seed so that a run can be repeated. A typical test fills the queue,
// sets by hand the indices that playback would move, makes an edit and reads the outcome. The
// recorder hands over its calls with take(), so it is emptied after the set-up to leave the edit's
// hooks alone.
struct QueueFixture {
    // Before queue in the struct, so destroyed after it: the queue is given a pointer to this
    // stack.
    UndoStack undo;
    std::shared_ptr<ScriptedRegistry> registry = std::make_shared<ScriptedRegistry>();
    std::shared_ptr<LocalPlayQueue> queue;
    HookRecorder hooks;

    explicit QueueFixture(std::uint64_t seed = 1)
    {
        queue = LocalPlayQueue::create(nullptr, &undo, registry, ShuffleSource::seeded(seed));
        hooks.install(*queue);
    }

    // Fills the queue without an undo entry; `playing` plays, `loading` is prepared next.
    void fill(const std::vector<int>& numbers, std::size_t playing, std::size_t loading)
    {
        queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
        queue->playingIndex = playing;
        queue->loadIndex = loading;
        // The place in the play order has to follow loadIndex; under shuffle the two numbers can
        // differ, so it is looked up and not copied.
        queue->loadPosition = queue->playOrderPosition(loading);
        if (playing < numbers.size()) queue->updateTrack(queue->trackAt(playing), false);
        if (loading < numbers.size()) queue->fetchCurrentTrackSource([](Data::TrackSourceInfo&, bool&) {});
        hooks.take();
    }
};

// {2, 0, 1} gives "2,0,1" and an empty order gives an empty text, fit for a map key and readable
// in a failure.
std::string orderText(const std::vector<std::size_t>& order)
{
    std::string text;
    for (std::size_t value : order) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

}  // namespace

TEST(LocalPlayQueue, NextAndPreviousFollowRepeatAndPlayOrder)
{
    struct Case {
        const char* behaviour;
        std::size_t count;
        int repeat;
        std::size_t position;
        std::optional<std::size_t> nextPosition;
        std::optional<std::size_t> previousPosition;
    };
    // The numbers are places in the play order, not track indices, so one table serves both
    // passes. In a shuffled order 2,0,3,1, place 3 is track 1, and with repeat all its next is
    // place 0, track 2. Repeat is 0 for none, 1 for all, 2 for one.
    const std::vector<Case> cases{
        {"middle", 4, 0, 1, 2, 0},
        {"last without repeat has no next", 4, 0, 3, std::nullopt, 2},
        {"first without repeat has no previous", 4, 0, 0, 1, std::nullopt},
        {"repeat all wraps at the end", 4, 1, 3, 0, 2},
        {"repeat all wraps at the start", 4, 1, 0, 1, 3},
        {"repeat one stays", 4, 2, 2, 2, 2},
        {"one track with repeat all has neither", 1, 1, 0, std::nullopt, std::nullopt},
        {"one track with repeat one is its own neighbour", 1, 2, 0, 0, 0},
    };
    for (bool shuffled : {false, true}) {
        for (const auto& c : cases) {
            QueueFixture f(7);
            std::vector<int> numbers;
            for (std::size_t i = 0; i < c.count; ++i) numbers.push_back(int(i) + 1);
            f.queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
            f.queue->setShuffleMode(shuffled);
            f.queue->setRepeatMode(c.repeat);
            f.hooks.take();
            auto at = [&](std::size_t position) { return f.queue->trackIndexAtPosition(position); };
            auto asIndex = [&](std::optional<std::size_t> position) -> std::optional<std::size_t> {
                if (!position) return std::nullopt;
                return at(*position);
            };
            const std::string label = std::string(c.behaviour) + (shuffled ? " (shuffled)" : "");
            EXPECT_EQ(f.queue->nextIndex(at(c.position)), asIndex(c.nextPosition)) << label;
            EXPECT_EQ(f.queue->previousIndex(at(c.position)), asIndex(c.previousPosition)) << label;
            // Asking is a read, also at either end: the now-playing refresh that follows a
            // queue change asks again, so a change posted from here would never stop.
            EXPECT_TRUE(f.hooks.take().empty()) << label;
        }
    }
}

TEST(LocalPlayQueue, EditsChangeTheListPostHooksInOrderAndUndo)
{
    struct Case {
        const char* behaviour;
        std::vector<int> start;
        std::size_t playing;
        std::size_t loading;
        std::vector<int> autoplay;
        std::function<void(LocalPlayQueue&)> edit;
        std::string list;
        std::vector<std::string> hooks;
        std::string undoKey;  // empty: no undo entry
    };
    // The first two values in start(...) are the playing and the loading index after the edit. A
    // track put in at 0 moves 1 and 2 to 2 and 3, hence start(2,3,...). A continuation follows the
    // tracks of start, so playing 5 behind five tracks means that its first track, 90, plays.
    const std::vector<Case> cases{
        {"set and play from a start index", {1, 2, 3, 4, 5}, 1, 2, {},
         [](LocalPlayQueue& q) {
             q.setTracks(queueTracks({7, 8, 9}), 1, true, Util::localizedString("PlayQueueUndoSetTracks"));
         },
         "7,8,9", {"changed(0,1)", "start(1,2,1,1,1,1)", "changed(0,0)"}, "PlayQueueUndoSetTracks"},
        {"set without playing", {1, 2, 3}, 0, 1, {},
         [](LocalPlayQueue& q) { q.setTracks(queueTracks({4}), 0, false, Util::localizedString("PlayQueueUndoSetTracks")); },
         "4", {"autoplay(1)", "start(0,0,1,1,0,0)", "changed(0,0)"}, "PlayQueueUndoSetTracks"},
        {"insert beyond the end appends", {1, 2, 3, 4, 5}, 1, 2, {},
         [](LocalPlayQueue& q) { q.insertTracksAt(queueTracks({7}), 99, Util::localizedString("PlayQueuePaste"), false); },
         "1,2,3,4,5,7", {"changed(0,0)"}, "PlayQueuePaste"},
        {"insert before the playing track moves it", {1, 2, 3}, 1, 2, {},
         [](LocalPlayQueue& q) { q.insertTracksAt(queueTracks({7}), 0, Util::localizedString("PlayQueuePaste"), false); },
         "7,1,2,3", {"start(2,3,0,0,0,0)", "changed(0,0)"}, "PlayQueuePaste"},
        {"append before a continuation drops it", {1, 2, 3, 4, 5}, 1, 2, {90, 91},
         [](LocalPlayQueue& q) {
             q.appendTracks(queueTracks({7}), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
         },
         "1,2,3,4,5,7", {"changed(0,0)", "changed(0,0)"}, "PlayQueueUndoAddToPlayQueue"},
        {"append while the continuation plays keeps it", {1, 2, 3, 4, 5}, 5, 6, {90, 91},
         [](LocalPlayQueue& q) {
             // Here 90 plays, so dropping the continuation would take the playing track away; the
             // list keeps 90 and 91, and 7 goes behind them.
             q.appendTracks(queueTracks({7}), Util::localizedString("PlayQueueUndoAddToPlayQueue"), false);
         },
         "1,2,3,4,5,90,91,7", {"changed(0,0)"}, "PlayQueueUndoAddToPlayQueue"},
        {"play next after the playing track", {1, 2, 3}, 1, 2, {},
         [](LocalPlayQueue& q) { q.playNext(queueTracks({7, 8})); },
         "1,2,7,8,3", {"nextChanged", "changed(0,0)"}, "PlayQueueUndoPlayNext"},
        {"prune keeping the playing track", {1, 2, 3, 4, 5}, 1, 2, {},
         [](LocalPlayQueue& q) { q.prune(true); },
         "2", {"autoplay(1)", "start(0,0,0,1,0,0)", "changed(0,0)"}, "PlayQueueUndoPrune"},
        {"prune everything", {1, 2, 3, 4, 5}, 1, 2, {},
         [](LocalPlayQueue& q) { q.prune(false); },
         "", {"autoplay(0)", "start(none,none,1,1,0,0)", "changed(0,0)"}, "PlayQueueUndoPrune"},
        {"deleting the first, playing track does not wrap", {1, 2, 3}, 0, 0, {},
         [](LocalPlayQueue& q) { q.removeTracks({0}, Util::localizedString("PlayQueueDeleteTracks")); },
         "2,3", {"start(0,0,1,1,0,0)", "changed(0,0)"}, "PlayQueueDeleteTracks"},
        {"continuation replaced without an undo entry", {1, 2, 3}, 0, 1, {90},
         [](LocalPlayQueue& q) { q.replaceAutoplayTracks(queueTracks({95, 96})); },
         "1,2,3,95,96", {"changed(0,0)"}, ""},
    };
    for (const auto& c : cases) {
        QueueFixture f;
        std::vector<int> all = c.start;
        all.insert(all.end(), c.autoplay.begin(), c.autoplay.end());
        if (c.autoplay.empty()) {
            f.fill(c.start, c.playing, c.loading);
        } else {
            // Filled with indices inside start first, because the continuation's tracks are not in
            // the queue yet and fill would pass over an index such as 5. Playback is moved there
            // once they are.
            f.fill(c.start, 1, 2);
            f.queue->replaceAutoplayTracks(queueTracks(c.autoplay));
            // Playback moves on as the controller would move it.
            f.queue->playingIndex = c.playing;
            f.queue->loadIndex = c.loading;
            f.queue->updateTrack(f.queue->trackAt(c.playing), false);
            f.queue->fetchCurrentTrackSource([](Data::TrackSourceInfo&, bool&) {});
            f.hooks.take();
        }
        const std::string before = numbersOf(*f.queue);
        c.edit(*f.queue);
        // Taken before the undo and redo below, whose own hooks are not part of the expected list.
        auto hooks = f.hooks.take();
        EXPECT_EQ(numbersOf(*f.queue), c.list) << c.behaviour;
        EXPECT_EQ(hooks, c.hooks) << c.behaviour;
        if (c.undoKey.empty()) {
            EXPECT_FALSE(f.undo.canUndo()) << c.behaviour;
            continue;
        }
        const std::string name = Util::localizedString(c.undoKey);
        EXPECT_EQ(f.undo.undoName(), name) << c.behaviour;
        ASSERT_TRUE(f.undo.undo()) << c.behaviour;
        EXPECT_EQ(numbersOf(*f.queue), before) << c.behaviour;
        EXPECT_EQ(f.undo.redoName(), name) << c.behaviour;
        // One undo has to empty the stack: the set-up left no entry and the edit made a single
        // one, however many hooks it called.
        EXPECT_FALSE(f.undo.canUndo()) << c.behaviour;
        ASSERT_TRUE(f.undo.redo()) << c.behaviour;
        EXPECT_EQ(numbersOf(*f.queue), c.list) << c.behaviour;
        EXPECT_EQ(f.undo.undoName(), name) << c.behaviour;
        EXPECT_FALSE(f.undo.canRedo()) << c.behaviour;
        f.hooks.take();
    }
}

TEST(LocalPlayQueue, PlayNextWithShuffleMakesTheFirstInsertedTrackTheNextOne)
{
    // Twenty seeds, as a single order could have 70 in the right place by luck. The list puts 70
    // behind the playing track; the play order has to take it next too, and loadIndex must point
    // at it, or the track prepared before would still be the one to load.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        QueueFixture f(seed);
        f.queue->setTracks(queueTracks({1, 2, 3, 4, 5, 6}), 0, false, std::nullopt);
        f.queue->setShuffleMode(true);
        const std::size_t playing = f.queue->trackIndexAtPosition(2);
        f.fill({1, 2, 3, 4, 5, 6}, playing, f.queue->trackIndexAtPosition(3));
        f.queue->playNext(queueTracks({70, 71}));
        auto next = f.queue->nextIndex(f.queue->playingIndex);
        ASSERT_TRUE(next) << seed;
        EXPECT_EQ(f.queue->trackAt(*next).locationDevOrStreamingId, "70") << seed;
        EXPECT_EQ(f.queue->loadIndex.load(), *next) << seed;
        auto order = f.queue->playOrderCopy();
        EXPECT_EQ(order.size(), 8u) << seed;
        f.hooks.take();
    }
}

TEST(LocalPlayQueue, ShuffleDrawsEveryOrderAboutEquallyOften)
{
    for (std::size_t n : {std::size_t(2), std::size_t(3), std::size_t(4)}) {
        QueueFixture f(n);
        std::vector<int> numbers;
        for (std::size_t i = 0; i < n; ++i) numbers.push_back(int(i));
        f.queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
        std::map<std::string, int> seen;
        const int draws = 24000;
        for (int i = 0; i < draws; ++i) {
            // Switched off first so that switching on is a change and draws anew.
            f.queue->setShuffleMode(false);
            f.queue->setShuffleMode(true);
            ++seen[orderText(f.queue->playOrderCopy())];
        }
        // All n! orders have to turn up. For n = 4 each of the 24 is expected 1000 times and may
        // lie between 850 and 1150, nearly five standard deviations of about 31 either way, so an
        // even shuffle has ample room.
        const std::size_t orders = n == 2 ? 2 : n == 3 ? 6 : 24;
        ASSERT_EQ(seen.size(), orders) << n;
        const double expected = double(draws) / double(orders);
        for (const auto& [order, times] : seen) {
            EXPECT_GT(times, expected * 0.85) << n << ": " << order;
            EXPECT_LT(times, expected * 1.15) << n << ": " << order;
        }
        f.hooks.take();
    }
}

TEST(LocalPlayQueue, AnAppendKeepsTheOrdersPrefixAndShufflesOnlyTheNewTail)
{
    QueueFixture f(3);
    std::vector<int> numbers;
    for (int i = 0; i < 10; ++i) numbers.push_back(i);
    f.queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
    f.queue->setShuffleMode(true);
    f.queue->playingIndex = f.queue->trackIndexAtPosition(3);
    const auto before = f.queue->playOrderCopy();
    std::map<std::string, int> tails;
    for (int round = 0; round < 200; ++round) {
        f.queue->insertTracksAt(queueTracks({10, 11, 12, 13, 14}), 10, std::nullopt, true);
        auto order = f.queue->playOrderCopy();
        ASSERT_EQ(order.size(), 15u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), order.begin()));
        // Track 10, the first one added, opens the tail unshuffled; the draw concerns the four
        // behind it, which gives 24 possible tails.
        EXPECT_EQ(order[10], 10u);
        std::vector<std::size_t> tail(order.begin() + 11, order.end());
        // Counted before the sort, which destroys the order; sorted, the tail must be exactly the
        // four new indices, none lost or doubled.
        ++tails[orderText(tail)];
        std::sort(tail.begin(), tail.end());
        EXPECT_EQ(orderText(tail), "11,12,13,14");
        // Takes the five away again; the check after it that the old order is back makes each
        // round start alike.
        f.queue->removeTracks({10, 11, 12, 13, 14}, "x");
        ASSERT_EQ(f.queue->playOrderCopy(), before);
    }
    EXPECT_GT(tails.size(), 12u);  // the tail is drawn, not kept
    f.hooks.take();
}

TEST(LocalPlayQueue, TheContinuationHookRunsAfterTheLockIsReleased)
{
    QueueFixture f;
    f.fill({1, 2, 3, 4, 5}, 1, 2);
    // Kept apart from lockFree, so that a hook that was not called is not mistaken for a lock that
    // was held.
    bool ran = false;
    bool lockFree = false;
    f.queue->autoplayNeededCallback = [&](std::size_t) {
        ran = true;
        // Another thread must be able to take the queue's lock while the hook runs.
        lockFree = std::async(std::launch::async, [&] {
                       // Tried from another thread, as a thread that held a recursive mutex would
                       // get it again and prove nothing. launch::async forces that thread; a
                       // deferred call would run in get() on this one. A lock that was taken is
                       // given back at once.
                       bool taken = f.queue->mutex().try_lock();
                       if (taken) f.queue->mutex().unlock();
                       return taken;
                   }).get();
    };
    f.queue->prune(true);  // only the playing track stays: more are wanted
    EXPECT_TRUE(ran);
    EXPECT_TRUE(lockFree);
    f.hooks.take();
}

TEST(LocalPlayQueue, TheLoadingMessageIsCutOnCharacterBoundaries)
{
    QueueFixture f;
    std::vector<Data::Track> tracks = queueTracks({1});
    tracks[0].title.clear();
    // The title comes to 120 bytes. With the 8 bytes of "Loading " and two per letter, 45 letters
    // make 98 bytes and a 46th would make 100, over the limit of 99. Filling up to 99 would split
    // a letter, so the checks together leave 98.
    for (int i = 0; i < 60; ++i) tracks[0].title += "\xC3\xA9";  // é, two bytes each
    std::string message;
    f.queue->startPlaybackCallback = [&](std::size_t, std::size_t, bool, bool, bool, bool, const std::string& text) {
        message = text;
    };
    f.queue->setTracks(tracks, 0, true, std::nullopt);
    f.hooks.take();
    EXPECT_LE(message.size(), 99u);
    EXPECT_GE(message.size(), 98u);
    EXPECT_EQ(message.rfind("Loading \xC3\xA9", 0), 0u);
    EXPECT_EQ(message.find("%@"), std::string::npos);
    // Never ends inside a character: the text after "Loading " is whole pairs.
    EXPECT_EQ((message.size() - 8) % 2, 0u);
}

TEST(LocalPlayQueue, RemainingCountAndDurationStartAfterThePlayingTrack)
{
    QueueFixture f;
    f.fill({1, 2, 3, 4}, 3, 3);
    EXPECT_EQ(f.queue->remainingCount(), 0u);
    EXPECT_DOUBLE_EQ(f.queue->remainingDuration(), 0.0);
    // With the last track playing nothing remains. Without a playing track the one at that place
    // counts as still to come: one track, 104.0 long.
    f.queue->updateTrack(std::nullopt, false);
    EXPECT_EQ(f.queue->remainingCount(), 1u);
    EXPECT_DOUBLE_EQ(f.queue->remainingDuration(), 104.0);
    f.hooks.take();
}

TEST(LocalPlayQueue, TheTileAPlaybackWasStartedFromIsNamedByItsOwnTracksWhileOneOfThemPlays)
{
    QueueFixture f;
    auto playlist = std::make_shared<VignetteItem>();
    playlist->isPlaylist = true;
    playlist->albumId = 12;
    LocalPlayQueue& q = *f.queue;
    // Moves playback by hand: the index and the track told to the queue have to name the same one.
    const auto play = [&](std::size_t index) {
        q.playingIndex = index;
        q.updateTrack(q.trackAt(index), false);
    };
    const auto source = [&] { return q.playingSource() ? std::to_string(q.playingSource()->albumId) : "none"; };

    q.setTracks(queueTracks({1, 2, 3}), 0, false, std::nullopt, false, true, playlist);
    EXPECT_EQ(source(), "none") << "nothing plays yet";
    play(1);
    EXPECT_EQ(source(), "12");
    // What the player tells of the playing track anew keeps it the playlist's.
    Data::Track told = q.trackAt(1);
    told.title = "Told";
    q.updateTrack(told, true);
    EXPECT_EQ(source(), "12");
    // With track 2 playing, 7 goes in at index 2 and pushes 3 to index 3; 8 lands at 4. Those are
    // the indices played below, and the source goes to none and comes back, as it follows the
    // playing track and not the queue as a whole.
    q.playNext(queueTracks({7}));
    q.appendTracks(queueTracks({8}), std::nullopt, false);
    EXPECT_EQ(numbersOf(q), "1,2,7,3,8");
    EXPECT_EQ(source(), "12") << "the playing track is still one of the playlist's";
    play(2);
    EXPECT_EQ(source(), "none") << "a track played next came from no tile";
    play(4);
    EXPECT_EQ(source(), "none") << "nor one added at the end";
    play(3);
    EXPECT_EQ(source(), "12");
    // Track 3 is playing, so it alone is kept and moves to index 0, still tied to its tile.
    q.prune(true);
    play(0);
    EXPECT_EQ(source(), "12") << "the track kept alone is still the playlist's";
    q.setTracks(queueTracks({4, 5}), 0, false, std::nullopt);
    play(0);
    EXPECT_EQ(source(), "none") << "other tracks replaced the playlist's";
    // The playlist is set and played again first, so that the none after the prune is the prune's
    // doing and not left over from the replacement above.
    q.setTracks(queueTracks({1, 2}), 0, false, std::nullopt, false, true, playlist);
    play(0);
    q.prune(false);
    EXPECT_EQ(source(), "none") << "the queue was emptied";
    f.hooks.take();
}

}  // namespace TestFile_controller_queue_LocalPlayQueueTest
