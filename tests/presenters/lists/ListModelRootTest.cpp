// SPDX-License-Identifier: GPL-3.0-or-later
// The reload cycle every family shares, on a track table whose fetch the test answers by
// hand: page requests waiting for a load, reloads asked while one runs, completions that
// come twice, late, off the main thread or never; the view event of a remote client with
// events; and the index-letter counts.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksListModel.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace TestFile_presenters_lists_ListModelRootTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A table whose fetches wait for the test: each fetch keeps its completion, and answering
// publishes `next` rows.
class HeldTracks final : public TracksListModel {
public:
    using TracksListModel::TracksListModel;
    int contentKind() const override { return 42; }
    bool isLocalContent() const override { return true; }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    // App mode reloads at once; either remote mode only raises reloadNeeded, so nothing is fetched
    // until a reload or, as the tests below show, the next page request.
    void setSortCriteria(const std::vector<SortCriterion>&) override
    {
        if (mode == ListModelMode::App) reload(false);
        else reloadNeeded = true;
    }
    // Counts the call before anything can fail, so a fetch that throws is still included in
    // `fetches`. On a throw the completion is never stored and is destroyed with the argument, so
    // nobody is left to call it.
    void fetchTracks(std::function<void(bool)> done) override
    {
        ++fetches;
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("no rows");
        }
        held.push_back(std::move(done));
    }
    // Publishes `count` rows and answers the oldest held fetch.
    void answer(std::size_t count, bool ok = true)
    {
        rows.clear();
        for (std::size_t i = 0; i < count; ++i) {
            auto track = std::make_shared<Data::Track>();
            track->title = "t" + std::to_string(i);
            rows.push_back(track);
        }
        // The completion leaves `held` before it runs, because running it can start the queued
        // reload, whose fetch pushes a new completion onto the same vector. There must be a held
        // fetch: front() on an empty vector is undefined.
        auto done = std::move(held.front());
        held.erase(held.begin());
        done(ok);
    }

    int fetches = 0;
    // Applies to one fetch only: fetchTracks resets it before throwing, so the next fetch is held
    // as usual.
    bool throwNext = false;
    std::vector<std::function<void(bool)>> held;
};

// Records the view ids in the order they are sent and ignores the startup phase, so a test can
// compare the whole list, an empty one included.
struct ViewEvents final : Remote::RemoteControl {
    void setStartupPhase(int) override {}
    Remote::Server& server() override { return m_server; }
    void sendViewUpdate(std::int64_t viewId) override { sent.push_back(viewId); }
    std::vector<std::int64_t> sent;

private:
    Remote::RecordingRemoteControl m_server;
};

struct Root : ::testing::Test {
    // The test's thread becomes the main thread, so completions answered here count as on it, and
    // one answered from a std::thread does not.
    Root() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~Root() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<HeldTracks> make(ListModelMode mode, AppController* app = nullptr)
    {
        return std::make_shared<HeldTracks>(app, mode, nullptr);
    }
    // Asks a page and collects its replies.
    void ask(HeldTracks& model, std::vector<std::string>& replies, std::size_t offset = 0, std::size_t limit = 50)
    {
        // The callback keeps a reference to `replies`, so the vector must live until the page is
        // answered. Each reply is appended, which lets a test see a page answered twice as well as
        // one never answered.
        model.writePageJson(offset, limit, [&replies](const std::string& page) { replies.push_back(page); }, false);
    }
};

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

TEST_F(Root, TwoPageRequestsDuringTheFirstLoadAreEachAnsweredOnceByOneFetch)
{
    auto model = make(ListModelMode::RemoteRequest);
    std::vector<std::string> first, second;
    ask(*model, first, 0, 2);
    ask(*model, second, 2, 2);
    // The second request joined the load the first one started: with one fetch held, a single
    // answer must serve both.
    ASSERT_EQ(model->fetches, 1);
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
    model->answer(5);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both pages count all 5 rows, not the 2 each may hold; offset and limit are the ones each
    // request gave.
    EXPECT_TRUE(holds(first[0], "\"offset\":0,\"limit\":2,\"totalItems\":5"));
    EXPECT_TRUE(holds(second[0], "\"offset\":2,\"limit\":2,\"totalItems\":5"));
    EXPECT_FALSE(model->loading);
    EXPECT_EQ(model->fetches, 1);
}

TEST_F(Root, AReloadAskedDuringAFetchRunsAfterItAndTheWaitingPageGetsItsRows)
{
    auto model = make(ListModelMode::App);
    std::vector<std::string> replies;
    model->reload(true);
    ASSERT_EQ(model->fetches, 1);
    model->reload(false);  // a change set arrives meanwhile
    EXPECT_EQ(model->fetches, 1);
    model->answer(1);
    // The second fetch starts inside answer(1), as the first completion runs, so it is counted
    // here without a turn of the main queue. `loading` stays true across the two.
    ASSERT_EQ(model->fetches, 2);
    EXPECT_TRUE(model->loading);
    model->answer(3);
    EXPECT_FALSE(model->loading);
    EXPECT_EQ(model->fetches, 2);

    // Headless: a sort change during the fetch holds the page back for the sorted rows.
    auto remote = make(ListModelMode::RemoteRequest);
    ask(*remote, replies);
    remote->setSortCriteria({{1, false}});
    ask(*remote, replies);
    EXPECT_EQ(remote->fetches, 1);
    remote->answer(2);
    // The first answer publishes 2 rows, but reloadNeeded was raised during that fetch, so both
    // pages wait for the second one and must report 4.
    ASSERT_EQ(remote->fetches, 2);
    EXPECT_TRUE(replies.empty());
    remote->answer(4);
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& page : replies) EXPECT_TRUE(holds(page, "\"totalItems\":4")) << page;
}

TEST_F(Root, EveryFetchEndsInOneCompletionOnTheMainThread)
{
    struct Case {
        const char* name;
        std::function<void(HeldTracks&)> finish;
        const char* total;
    };
    const std::vector<Case> cases{
        {"answered twice", [](HeldTracks& m) {
             // Copied, not moved: answer() still needs the stored completion, and the copy is
             // called afterwards as the second answer. That late `false` must neither add a reply
             // nor change the total of 3.
             auto done = m.held.front();
             m.answer(3);
             done(false);
         }, "\"totalItems\":3"},
        {"completion dropped unanswered", [](HeldTracks& m) { m.held.clear(); }, "\"totalItems\":0"},
        {"answered from a worker", [](HeldTracks& m) {
             // No rows are published here, hence the total of 0 even though the answer is true.
             // The thread is joined at once, and the runPending below lets the main thread take in
             // what it left.
             auto done = std::move(m.held.front());
             m.held.clear();
             std::thread([done] { done(true); }).join();
         }, "\"totalItems\":0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = make(ListModelMode::RemoteRequest);
        std::vector<std::string> replies;
        ask(*model, replies);
        c.finish(*model);
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_TRUE(holds(replies[0], c.total)) << replies[0];
        EXPECT_FALSE(model->loading);
    }

    // A fetch that throws before keeping its completion.
    auto model = make(ListModelMode::RemoteRequest);
    model->throwNext = true;
    std::vector<std::string> replies;
    ask(*model, replies);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(holds(replies[0], "\"totalItems\":0"));
    EXPECT_FALSE(model->loading);
    model->reload(false);
    // Two, because the fetch that threw was counted too. The second one starting shows that the
    // failure did not leave the model stuck in its loading state.
    EXPECT_EQ(model->fetches, 2);
}

TEST_F(Root, OnlyARemoteClientWithEventsIsToldItsViewChanged)
{
    auto events = std::make_shared<ViewEvents>();
    auto app = AppController::create(nullptr, events);
    struct Case {
        ListModelMode mode;
        std::int64_t viewId;
        std::vector<std::int64_t> sent;
    };
    // View id 0 is a real id and is sent; -1 means no view, so nothing is. The last row has an id
    // but the wrong mode, and stays silent as well.
    for (const auto& c : std::vector<Case>{{ListModelMode::RemoteClient, 0, {0}},
                                           {ListModelMode::RemoteClient, 7, {7}},
                                           {ListModelMode::RemoteClient, -1, {}},
                                           {ListModelMode::RemoteRequest, 7, {}}}) {
        events->sent.clear();
        auto model = make(c.mode, app.get());
        model->remoteViewId = c.viewId;
        model->reload(false);
        model->answer(1);
        EXPECT_EQ(events->sent, c.sent) << static_cast<int>(c.mode) << " " << c.viewId;

        // After a sort change and the reload it leads to, again only the client with events
        // is told.
        events->sent.clear();
        model->setSortCriteria({{2, true}});
        model->reload(false);
        // One fetch from the first reload and one from the reload just asked: the sort change
        // itself started none.
        EXPECT_EQ(model->fetches, 2);
        model->answer(1);
        EXPECT_EQ(events->sent, c.sent);
    }
    auto plain = make(ListModelMode::RemoteRequest);
    std::vector<std::string> replies;
    ask(*plain, replies);
    plain->answer(1);
    plain->setSortCriteria({{2, true}});
    // Still the first fetch. The page asked next finds reloadNeeded raised and fetches again
    // instead of serving the 1 row on hand, so its total is 2.
    EXPECT_EQ(plain->fetches, 1);
    EXPECT_TRUE(plain->reloadNeeded);
    ask(*plain, replies);
    EXPECT_EQ(plain->fetches, 2);
    plain->answer(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(holds(replies[1], "\"totalItems\":2"));
}

TEST_F(Root, PagesCarryTheViewIdOnlyWhenSetAndSurviveAnyOffsetAndLimit)
{
    struct Case {
        std::int64_t viewId;
        std::size_t offset, limit;
        const char* head;
        std::size_t items;
    };
    const auto huge = std::numeric_limits<std::size_t>::max();
    // All cases have 5 rows. Offset 3 with the largest limit must give rows 3 and 4, although 3
    // plus that limit would wrap round to 2. An offset equal to the row count, or far past it,
    // gives an empty page.
    for (const auto& c : std::vector<Case>{
             {-1, 0, 2, "{\"objectType\":\"track\"", 2},
             {0, 0, 2, "{\"viewId\":0,\"objectType\":\"track\"", 2},
             {12, 3, huge, "{\"viewId\":12,", 2},
             {-1, huge, huge, "{\"objectType\"", 0},
             {-1, 5, 1, "{\"objectType\"", 0}}) {
        auto model = make(ListModelMode::RemoteRequest);
        model->remoteViewId = c.viewId;
        std::vector<std::string> replies;
        ask(*model, replies, c.offset, c.limit);
        model->answer(5);
        ASSERT_EQ(replies.size(), 1u);
        // rfind from position 0 matches only at the very start, so this checks the prefix: without
        // a view id the page must open with objectType.
        EXPECT_EQ(replies[0].rfind(c.head, 0), 0u) << replies[0];
        std::size_t titles = 0;
        for (auto at = replies[0].find("\"title\""); at != std::string::npos; at = replies[0].find("\"title\"", at + 1))
            ++titles;
        EXPECT_EQ(titles, c.items) << c.offset << "+" << c.limit;
    }
}

TEST(ListModelRoot, IndexLettersForACountAndTheCountForAHeight)
{
    HeldTracks model(nullptr, ListModelMode::RemoteRequest, nullptr);
    for (char c = 'A'; c <= 'Z'; ++c) model.indexLetters.push_back({std::string(1, c), (c - 'A') * 10});
    struct Case {
        std::int64_t count;
        std::string letters;
    };
    // A count of -1 asks for every letter, and so does one above the 26 there are. With 5, the
    // letters are spread evenly: indexes 0, 5, 10, 15 and 20, that is A, F, K, P and U.
    for (const auto& c : std::vector<Case>{{-1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                                           {0, ""},
                                           {1, "A"},
                                           {5, "AFKPU"},
                                           {26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                                           {40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}) {
        std::string got;
        for (const auto& letter : model.indexLettersForHeight(c.count)) got += letter.letter;
        EXPECT_EQ(got, c.letters) << c.count;
    }
    struct Height {
        double bar, letter;
        std::int64_t count;
    };
    // The counts fit a bar that loses 40 before being divided by the letter height and rounded
    // down: (52 - 40) / 12 is 1, 51 falls just short, (400 - 40) / 18 is 20. A bar of 30 must give
    // 0, not a negative count, and a letter height of 0 gives 0 too.
    for (const auto& h : std::vector<Height>{{30.0, 12.0, 0}, {40.0, 12.0, 0}, {51.0, 12.0, 0},
                                             {52.0, 12.0, 1}, {400.0, 18.0, 20}, {400.0, 0.0, 0}}) {
        EXPECT_EQ(ListModel::indexLetterCountForHeight(h.bar, h.letter), h.count) << h.bar << "/" << h.letter;
        // A bar too short for a letter shows none, never all of them.
        EXPECT_LE(model.indexLettersForHeight(ListModel::indexLetterCountForHeight(h.bar, h.letter)).size(),
                  static_cast<std::size_t>(h.count));
    }
}

}  // namespace

}  // namespace TestFile_presenters_lists_ListModelRootTest
