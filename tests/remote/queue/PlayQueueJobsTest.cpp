// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/queue/PlayQueueJobs.h"

#include "tests/remote/core/RemoteFixture.h"
#include "tests/remote/navigation/FakeStackPage.h"

#include <gtest/gtest.h>

#include <numeric>

namespace TestFile_remote_queue_PlayQueueJobsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Tracks t0..t(n-1); `shuffled` maps playing positions to stored indexes.
class FakePlayQueue : public Remote::RemotePlayQueue {
public:
    // Each name carries the track's original index, so after an edit joined() shows where every
    // track went: a count of 3 starts as "t0 t1 t2".
    explicit FakePlayQueue(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) tracks.push_back("t" + std::to_string(i));
    }
    std::vector<std::string> tracks;
    std::vector<std::size_t> shuffled;
    bool mirror = false;
    std::vector<std::string> undoNames;
    int pruned = 0;

    bool isMirror() const override { return mirror; }
    std::size_t trackCount() const override { return tracks.size(); }
    // With `shuffled` empty, a position is its own stored index. With {4, 2, 0, 1, 3}, position 0
    // is stored index 4, so the first track played is t4.
    std::size_t queueIndexAt(std::size_t position) const override
    {
        return position < shuffled.size() ? shuffled[position] : position;
    }
    // `order` lists the old indexes in their new sequence, so {0, 3, 1, 2, 4} gives "t0 t3 t1 t2
    // t4". An index left out removes its track, which lets moves and deletions share this one
    // call. An index past the end throws from at().
    void setTrackOrder(const std::vector<std::size_t>& order, const std::string& undoName) override
    {
        std::vector<std::string> next;
        for (const auto index : order) next.push_back(tracks.at(index));
        tracks = next;
        undoNames.push_back(undoName);
    }
    void prune() override { ++pruned; }
    // Finds nothing, but keeps one slot per entry, so the result lines up with `entries`.
    std::vector<std::optional<Data::Track>> findQueuedItems(
        const std::vector<Remote::RemoteTrackEntry>& entries) const override
    {
        return std::vector<std::optional<Data::Track>>(entries.size());
    }
    // The action and the position are ignored: titles join the end and no undo name is recorded.
    void insertTracks(std::vector<Data::Track> added, Remote::InsertAction, std::optional<std::size_t>) override
    {
        for (const auto& track : added) tracks.push_back(track.title);
    }
    std::string joined() const
    {
        // The separator is left out while the text is still empty, so there is no leading space
        // and an empty queue gives "".
        return std::accumulate(tracks.begin(), tracks.end(), std::string(),
                               [](const std::string& a, const std::string& b) { return a.empty() ? b : a + " " + b; });
    }
};

}  // namespace

TEST(PlayQueueJobs, EditsMoveAndRemoveEachListedTrackOnce)
{
    struct Case {
        const char* name;
        bool reorder;
        // Zero-based places in playing order, which differ from stored indexes once `shuffled` is
        // set.
        std::vector<std::uint64_t> positions;
        // Counted in the queue as it stands before the move: moving {1, 2} to 4 puts t1 and t2 in
        // front of the old t4. Deletions do not use it and hold 0.
        std::uint64_t to;
        std::vector<std::size_t> shuffled;
        std::string expected;
    };
    // The shuffle row deletes position 0, which `shuffled` maps to stored index 4, so t4 goes and
    // t0 stays. Rows that change no track still expect a true answer, because a position past the
    // queue is skipped and not refused.
    const std::vector<Case> cases = {
        {"move two ahead", true, {1, 2}, 4, {}, "t0 t3 t1 t2 t4"},
        {"nothing listed rewrites the same order", true, {}, 2, {}, "t0 t1 t2 t3 t4"},
        {"listed out of order: moved in the order listed", true, {2, 1}, 4, {}, "t0 t3 t2 t1 t4"},
        {"a repeated position moves its track once", true, {1, 1}, 4, {}, "t0 t2 t3 t1 t4"},
        {"a destination past the end is the end", true, {0}, 99, {}, "t1 t2 t3 t4 t0"},
        {"positions past the queue are skipped", true, {7, 3}, 0, {}, "t3 t0 t1 t2 t4"},
        {"move backwards", true, {3, 4}, 1, {}, "t0 t3 t4 t1 t2"},
        {"delete in any order", false, {3, 1, 2}, 0, {}, "t0 t4"},
        {"delete past the queue only", false, {9}, 0, {}, "t0 t1 t2 t3 t4"},
        {"delete a repeated position once", false, {1, 1}, 0, {}, "t0 t2 t3 t4"},
        {"positions are in playing order under shuffle", false, {0}, 0, {4, 2, 0, 1, 3}, "t0 t1 t2 t3"},
    };
    for (const auto& c : cases) {
        // A new queue for each row keeps the rows independent, so they can be reordered or added
        // to freely.
        FakePlayQueue queue(5);
        queue.shuffled = c.shuffled;
        int replies = 0;
        bool answer = false;
        // Counting the replies catches a job that answers twice as well as one that never answers.
        // The count is checked right after the call, so the job has to reply before it returns.
        const auto reply = [&](bool ok) {
            ++replies;
            answer = ok;
        };
        if (c.reorder)
            Remote::reorderPlayQueue(&queue, c.positions, c.to, reply);
        else
            Remote::deletePlayQueueTracks(&queue, c.positions, reply);
        EXPECT_EQ(queue.joined(), c.expected) << c.name;
        EXPECT_EQ(replies, 1) << c.name;
        EXPECT_TRUE(answer) << c.name;
        EXPECT_EQ(queue.undoNames.size(), 1u) << c.name;  // one undoable edit, even when nothing changed
    }

    // A mirrored or missing queue is never edited.
    FakePlayQueue mirror(3);
    mirror.mirror = true;
    std::vector<bool> answers;
    const auto record = [&](bool ok) { answers.push_back(ok); };
    Remote::deletePlayQueueTracks(&mirror, {0}, record);
    Remote::prunePlayQueue(&mirror, record);
    // A null pointer is the missing queue: the job must still call back with false.
    Remote::reorderPlayQueue(nullptr, {0}, 1, record);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(mirror.joined(), "t0 t1 t2");
    EXPECT_EQ(mirror.pruned, 0);
}

TEST(PlayQueueJobs, PositionListsReadAsTheStandardConversionDoes)
{
    // The largest value is what "-1" becomes when read as an unsigned number, so the entry is kept
    // as a position far past any queue.
    const std::uint64_t wrapped = std::numeric_limits<std::uint64_t>::max();
    // Each piece between commas stands alone. In " 7x,," the leading space and the trailing x are
    // ignored and the empty pieces vanish, leaving 7. A number too large for 64 bits is dropped
    // without losing the 1 after it.
    const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> cases = {
        {"4,2,3", {4, 2, 3}},
        {"2,abc,9", {2, 9}},
        {" 7x,,", {7}},
        {"-1", {wrapped}},
        {"99999999999999999999999,1", {1}},
        {"", {}},
    };
    for (const auto& [text, positions] : cases) EXPECT_EQ(Remote::readPositionList(text), positions) << text;
}

TEST(PlayQueueJobs, AViewItemIsPlayedFromItsViewAndShuffleWithoutAPlayerFails)
{
    // Keeps every model the host makes, so its size tells whether a view was opened again or
    // reused.
    std::vector<std::shared_ptr<FakeListModel>> models;
    Remote::RemoteNavigationHost host;
    host.makeListModel = [&](int, const Remote::RemoteViewSection& section) -> std::shared_ptr<Remote::RemoteListModel> {
        if (section.viewType == 0) return nullptr;
        auto model = std::make_shared<FakeListModel>(section.viewType);
        models.push_back(model);
        return model;
    };
    auto navigation = std::make_shared<Remote::RemoteNavigation>(host);
    const Remote::RemoteClient client{"t", false};
    Remote::RemoteViewSection albums;
    albums.viewType = 10;
    std::vector<std::string> log;
    bool player = true;
    // Logs the request and then reports whether there is a player, so flipping `player` turns the
    // same callback into a failing one.
    const auto setShuffle = [&] {
        log.push_back("shuffle on");
        return player;
    };
    std::vector<bool> answers;
    const auto record = [&](bool ok) { answers.push_back(ok); };

    // A view never opened: its first ten items first, then the action.
    Remote::addViewItemToPlayQueue(*navigation, client, albums, Remote::InsertAction::replace, 3, false, setShuffle,
                                   record);
    // Stops the test here on failure, because models[0] is read from the next line on.
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0]->slices, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 10}}));
    Remote::addViewItemToPlayQueue(*navigation, client, albums, Remote::InsertAction::playNext, std::nullopt, true,
                                   setShuffle, record);
    Remote::addViewItemToPlayQueue(*navigation, client, albums, Remote::InsertAction::addToEnd, 2, false, setShuffle,
                                   record);
    EXPECT_EQ(models.size(), 1u);  // the opened view is reused
    // Replacing from item 3 reaches the model as "playFrom 3". Without an item, the action is
    // recorded with no number.
    EXPECT_EQ(models[0]->actions, (std::vector<std::string>{"playFrom 3", "playNext", "addToEnd 2"}));
    // Of the three calls so far, just the second asked for shuffle.
    EXPECT_EQ(log, (std::vector<std::string>{"shuffle on"}));

    player = false;
    Remote::addViewItemToPlayQueue(*navigation, client, albums, Remote::InsertAction::replace, std::nullopt, true,
                                   setShuffle, record);
    Remote::RemoteViewSection unknown;
    Remote::addViewItemToPlayQueue(*navigation, client, unknown, Remote::InsertAction::replace, std::nullopt, false,
                                   setShuffle, record);
    // Now the model itself refuses: the action is still recorded, but the answer is false.
    models[0]->succeeds = false;
    Remote::addViewItemToPlayQueue(*navigation, client, albums, Remote::InsertAction::addToEnd, std::nullopt, false,
                                   setShuffle, record);
    // In call order: three successes, then no player, a section without a view type, and a model
    // that fails.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, false, false}));
    // Three successful actions and the refused addToEnd make four. The shuffled replace added
    // none, so shuffle has to succeed before the model is touched.
    EXPECT_EQ(models[0]->actions.size(), 4u);  // nothing done without the player
}

namespace {

class QueueRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.playQueue = [this] { return queue; };
    }
    // One queue serves the whole test, so each request starts from what the one before it left.
    std::shared_ptr<FakePlayQueue> queue = std::make_shared<FakePlayQueue>(5);
};

}  // namespace

TEST_F(QueueRoutesTest, RequestsAreReadAndAnsweredAsTheClientExpects)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("queue-1");
    const std::string auth = "X-App-Auth: " + token;
    // One position more than a request may list.
    std::string tooMany = "0";
    // Position 0 is valid, so the length of the list is the one reason to refuse it.
    for (std::size_t i = 0; i < Remote::kMaxRemoteListLength; ++i) tooMany += ",0";
    struct Case {
        // The data comes next to last and the URL last; the trace message below relies on that
        // order.
        std::vector<std::string> args;
        int status;
        std::string body;
        // The queue after this request. Since the rows share a queue, moving or inserting one
        // changes what the later ones must expect.
        std::string queue;
    };
    // In the first delete, "abc" is dropped, 9 is past the end and 4 removes t4. A list with no
    // readable number is refused here, although the reorder job itself accepts an empty list. The
    // words are case-sensitive: "AlbumsLocal" and "Replace" both fail.
    const std::vector<Case> cases = {
        {{"--data", "from=1,2&to=4", url("/playqueue/reorder")}, 200, "", "t0 t3 t1 t2 t4"},
        {{"--data", "from=x&to=4", url("/playqueue/reorder")}, 400, "", "t0 t3 t1 t2 t4"},
        {{"--data", "from=1&to=", url("/playqueue/reorder")}, 400, "", "t0 t3 t1 t2 t4"},
        {{"-X", "DELETE", "--data", "indexes=4,abc,9", url("/playqueue/tracks")}, 200, "", "t0 t3 t1 t2"},
        {{"-X", "DELETE", "--data", "indexes=abc", url("/playqueue/tracks")}, 400, "", "t0 t3 t1 t2"},
        {{"-X", "DELETE", "--data", "indexes=" + tooMany, url("/playqueue/tracks")}, 400, "", "t0 t3 t1 t2"},
        {{"--data", "to=0&from=" + tooMany, url("/playqueue/reorder")}, 400, "", "t0 t3 t1 t2"},
        {{"--data", "insertAction=replace", url("/playqueue/add/viewitem")}, 400, "missing viewType", "t0 t3 t1 t2"},
        {{"--data", "viewType=AlbumsLocal&insertAction=replace", url("/playqueue/add/viewitem")}, 400,
         "incorrect viewType", "t0 t3 t1 t2"},
        {{"--data", "viewType=albumsLocal&insertAction=Replace", url("/playqueue/add/viewitem")}, 400,
         "missing or incorrect insertAction", "t0 t3 t1 t2"},
        {{"--data", "viewType=albumsLocal&insertAction=replace", url("/playqueue/add/viewitem")}, 400,
         "failed operation", "t0 t3 t1 t2"},  // no list model here
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Goes in front so that the data and URL stay at the end.
        args.insert(args.begin(), {"-H", auth});
        const auto reply = curl(args);
        SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(queue->joined(), c.queue);
    }
    EXPECT_EQ(curl({"-H", auth, "-X", "DELETE", url("/playqueue")}).status, 200);
    // Exactly one prune also shows that none of the requests above caused one.
    EXPECT_EQ(queue->pruned, 1);
}

}  // namespace TestFile_remote_queue_PlayQueueJobsTest
