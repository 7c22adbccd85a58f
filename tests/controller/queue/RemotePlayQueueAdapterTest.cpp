// SPDX-License-Identifier: GPL-3.0-or-later
// The remote server's queue jobs run over the player's own queue: the positions a client
// sends are in playing order, each edit is one undo entry, and an order worked out on a
// list the player has changed since is never applied.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/RemotePlayQueueAdapter.h"
#include "foundation/strings/LocalizedString.h"
#include "tests/controller/queue/QueueTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <gtest/gtest.h>

namespace TestFile_controller_queue_RemotePlayQueueAdapterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Moves the playing index where the queue asks playback to go on, as the playback
// controller does.
void followStarts(LocalPlayQueue& queue)
{
    // The callback already set is kept and called first, so a recorder still gets its line. Call
    // this after HookRecorder::install, which assigns the same callback and would drop the
    // wrapper.
    auto earlier = queue.startPlaybackCallback;
    queue.startPlaybackCallback = [&queue, earlier](std::size_t track, std::size_t next, bool reload, bool nextChanged,
                                                    bool user1, bool user2, const std::string& message) {
        earlier(track, next, reload, nextChanged, user1, user2, message);
        // npos means there is no track to start, so the playing index stays where it was.
        if (track != PlayQueue::npos) queue.playingIndex = track;
    };
}

// A local queue with its own undo stack and recorder, built afresh for each case. The undo stack
// is declared before the queue because the queue is given its address.
struct RemoteQueueFixture {
    UndoStack undo;
    // The fixed seed gives the same shuffled order on every run.
    std::shared_ptr<LocalPlayQueue> queue =
        LocalPlayQueue::create(nullptr, &undo, std::make_shared<ScriptedRegistry>(), ShuffleSource::seeded(7));
    HookRecorder hooks;

    RemoteQueueFixture(const std::vector<int>& numbers, std::size_t playing, bool shuffle)
    {
        hooks.install(*queue);
        followStarts(*queue);
        queue->setTracks(queueTracks(numbers), 0, false, std::nullopt);
        if (shuffle) queue->setShuffleMode(true);
        queue->playingIndex = playing;
        queue->updateTrack(queue->trackAt(playing), false);
        // Runs what the set-up posted and drops its lines, so that no set-up callback fires in the
        // middle of a test and moves the playing index.
        hooks.take();
    }
    std::string playingTitle() { return queue->trackAt(queue->playingIndex).title; }
};

// The track numbers in playing order, as a remote client lists the queue.
std::vector<int> playingOrder(LocalPlayQueue& queue)
{
    std::vector<int> numbers;
    // Maps each playing position to its stored index, which differ under shuffle, then reads the
    // number from the title: "T12" gives 12.
    for (std::size_t position = 0; position < queue.count(); ++position)
        numbers.push_back(std::stoi(queue.trackAt(queue.trackIndexAtPosition(position)).title.substr(1)));
    return numbers;
}

}  // namespace

// Each case runs one job through the adapter on a fresh queue, compares the playing order, the
// playing track and the undo entry with what is expected, then undoes the job and compares the
// queue's saved text with the text from before.
TEST(RemotePlayQueueAdapter, JobsEditByPlayingPositionAsOneUndoableEditKeepingThePlayingTrack)
{
    using Job = std::function<void(Remote::RemotePlayQueue*, Remote::ReplyCallback)>;
    struct Case {
        const char* behaviour;
        bool shuffle;
        Job job;
        // Expected playing order after the job, computed from the order before it.
        std::function<std::vector<int>(const std::vector<int>&)> expected;
        const char* undoKey;
    };
    // In the first case positions 3 and 0 hold tracks 4 and 1, and the repeated 3 counts once.
    // Position 2 holds track 3, so 4 and 1 land before it: 1,2,3,4,5 becomes 2,4,1,3,5. Position
    // 99 is past the end, so a reorder to it appends and a delete of it does nothing.
    const std::vector<Case> cases{
        {"reorder moves the listed positions, in the order listed, before the target", false,
         [](auto* q, auto reply) { Remote::reorderPlayQueue(q, {3, 0, 3}, 2, reply); },
         [](const std::vector<int>&) { return std::vector<int>{2, 4, 1, 3, 5}; }, "PlayQueueReorder"},
        {"reorder past the end appends", false,
         [](auto* q, auto reply) { Remote::reorderPlayQueue(q, {1}, 99, reply); },
         [](const std::vector<int>&) { return std::vector<int>{1, 3, 4, 5, 2}; }, "PlayQueueReorder"},
        {"delete skips positions past the queue", false,
         [](auto* q, auto reply) { Remote::deletePlayQueueTracks(q, {3, 1, 99}, reply); },
         [](const std::vector<int>&) { return std::vector<int>{1, 3, 5}; }, "PlayQueueDeleteTracks"},
        {"delete under shuffle removes what the client sees there; the rest keep their play order", true,
         [](auto* q, auto reply) { Remote::deletePlayQueueTracks(q, {0, 4}, reply); },
         [](const std::vector<int>& before) {
             // Positions 0 and 4 are deleted, so 1 to 3 remain; the end of the range is exclusive.
             // The result is cut from the earlier order because the shuffle decides which tracks
             // stand there.
             return std::vector<int>(before.begin() + 1, before.begin() + 4);
         },
         "PlayQueueDeleteTracks"},
        {"prune keeps the playing track", false, [](auto* q, auto reply) { Remote::prunePlayQueue(q, reply); },
         [](const std::vector<int>&) { return std::vector<int>{3}; }, "PlayQueueUndoPrune"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Index 2 is track 3, which is why the prune case expects just that track.
        RemoteQueueFixture f({1, 2, 3, 4, 5}, 2, c.shuffle);
        const auto before = playingOrder(*f.queue);
        const std::string savedBefore = f.queue->savedText();
        // The playing track must not be one the case deletes.
        if (c.shuffle) f.queue->playingIndex = f.queue->trackIndexAtPosition(1);
        f.queue->updateTrack(f.queue->trackAt(f.queue->playingIndex), false);
        const std::string playing = f.playingTitle();

        // Stays empty until the job replies, so a job that never answers fails the check below
        // just as a refusal does.
        std::optional<bool> answer;
        // The adapter is a temporary that lives until the end of this statement, so the job may
        // use the raw pointer only during the call.
        c.job(Controller::remotePlayQueue(f.queue).get(), [&](bool success) { answer = success; });
        // Posted starts can move the playing index through followStarts, so they have to run
        // before the playing title is compared.
        f.hooks.take();
        ASSERT_EQ(answer, std::optional<bool>(true));

        auto expected = c.expected(before);
        EXPECT_EQ(playingOrder(*f.queue), expected);
        EXPECT_EQ(f.playingTitle(), playing);
        // The set-up leaves no entry of its own, so the count is the job's alone.
        EXPECT_EQ(f.undo.undoCount(), 1u);
        EXPECT_EQ(f.undo.undoName(), Util::localizedString(c.undoKey));

        ASSERT_TRUE(f.undo.undo());
        f.hooks.take();
        EXPECT_EQ(f.queue->savedText(), savedBefore);
        EXPECT_EQ(f.playingTitle(), playing);
    }
}

// Covers the cases where the adapter must leave a queue alone: an order made for an older list, no
// queue at all, and a queue that is not a LocalPlayQueue.
TEST(RemotePlayQueueAdapter, AnOrderWorkedOutOnAChangedListIsRefusedAndOtherQueuesAreNeverEdited)
{
    RemoteQueueFixture f({1, 2, 3}, 0, false);
    auto remote = Controller::remotePlayQueue(f.queue);
    ASSERT_FALSE(remote->isMirror());
    ASSERT_EQ(remote->trackCount(), 3u);
    // The player appends between the mapping and the write: the write must not drop track 4.
    f.queue->appendTracks(queueTracks({4}), std::nullopt, true);
    // Applied to the old list this would give 3,2,1 and lose track 4. The queue holds four tracks
    // by now, so the whole order is turned down.
    remote->setTrackOrder({2, 1, 0}, Util::localizedString("PlayQueueReorder"));
    f.hooks.take();
    EXPECT_EQ(numbersOf(*f.queue), "1,2,3,4");
    // The append above records no undo entry either, so zero covers both edits.
    EXPECT_EQ(f.undo.undoCount(), 0u);

    EXPECT_EQ(Controller::remotePlayQueue(nullptr), nullptr);
    // The smallest queue that is not a LocalPlayQueue. It reports two tracks, so the refused prune
    // is not merely a prune of an empty queue.
    struct OtherQueue : PlayQueue {
        OtherQueue() : PlayQueue(nullptr) {}
        bool setShuffleMode(bool) override { return false; }
        bool setRepeatMode(int) override { return false; }
        std::size_t count() const override { return 2; }
        Data::Track trackAt(std::size_t) override { return queueTrack(1); }
        void fetchNextTrackSource(TrackSourceCallback) override {}
        void fetchCurrentTrackSource(TrackSourceCallback) override {}
        void fetchTrackSource(std::size_t, TrackSourceCallback) override {}
    };
    auto other = Controller::remotePlayQueue(std::make_shared<OtherQueue>());
    EXPECT_TRUE(other->isMirror());
    std::optional<bool> answer;
    // A refusal still has to reach the callback, with false; silence would leave the answer empty
    // and fail the check.
    Remote::prunePlayQueue(other.get(), [&](bool success) { answer = success; });
    EXPECT_EQ(answer, std::optional<bool>(false));
}

namespace {

// Puts the same adapter behind the HTTP routes, so the requests' form data is parsed on the way to
// the queue.
class RemoteQueueRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The queue is looked up each time the host asks, so every call wraps the fixture's
        // current queue.
        host.playQueue = [this] { return Controller::remotePlayQueue(queue); };
    }
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue =
        LocalPlayQueue::create(nullptr, &undo, std::make_shared<ScriptedRegistry>(), ShuffleSource::seeded(7));
};

}  // namespace

// The three requests run on one queue, each starting from the list the previous one left, so their
// order matters.
TEST_F(RemoteQueueRoutesTest, ARemoteClientReordersDeletesAndPrunesThePlayersQueue)
{
    queue->setTracks(queueTracks({1, 2, 3, 4, 5}), 0, false, std::nullopt);
    followStarts(*queue);
    queue->playingIndex = 0;
    queue->updateTrack(queue->trackAt(0), false);
    control->setStartupPhase(3);
    const std::string auth = "X-App-Auth: " + pairAndLogin("queue-2");
    // Track 1 is playing and moves from index 0 to index 1 here, which the delete of index 0 below
    // relies on to spare it.
    EXPECT_EQ(curl({"-H", auth, "--data", "from=3,0&to=2", url("/playqueue/reorder")}).status, 200);
    EXPECT_EQ(numbersOf(*queue), "2,4,1,3,5");
    // Index 0 now means track 2, which the reorder brought to the front.
    EXPECT_EQ(curl({"-H", auth, "-X", "DELETE", "--data", "indexes=0", url("/playqueue/tracks")}).status, 200);
    EXPECT_EQ(numbersOf(*queue), "4,1,3,5");
    EXPECT_EQ(curl({"-H", auth, "-X", "DELETE", url("/playqueue")}).status, 200);
    EXPECT_EQ(numbersOf(*queue), "1");  // the playing track stays
    // One entry for each of the three requests.
    EXPECT_EQ(undo.undoCount(), 3u);
}

}  // namespace TestFile_controller_queue_RemotePlayQueueAdapterTest
