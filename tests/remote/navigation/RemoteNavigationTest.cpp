// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/RemoteNavigation.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/remote/navigation/FakeStackPage.h"

#include <gtest/gtest.h>

#include <limits>

namespace TestFile_remote_navigation_RemoteNavigationTest {

using namespace Corvelane;
using Corvelane::Testing::FakeListModel;
using Corvelane::Testing::FakeStackPage;

namespace {

// A sort change of that kind alone.
Remote::RemoteNavigation::SortChange sortChangeOf(Remote::RemoteNavigation::SortChange::Kind kind)
{
    Remote::RemoteNavigation::SortChange change;
    change.kind = kind;
    return change;
}

// Records what a reply callback was given and how often, so a lost answer and a double one both
// show up. The callback keeps a pointer to this object, so a Reply must stay where it is until its
// answer has come. success is false before an answer too; calls tells the two apart.
struct Reply {
    int calls = 0;
    bool success = false;
    std::string text;
    Remote::JsonReplyCallback callback()
    {
        return [this](bool ok, const std::string& json) {
            ++calls;
            success = ok;
            text = json;
        };
    }
};

// Calls RemoteNavigation directly, without a server, so replies can be counted and the main queue
// run step by step. The host's fakes record each page, each model and the mode they were made
// with.
class RemoteNavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Remote::RemoteNavigationHost host;
        host.buildStackPage = [this](const Data::NavItem& item, int mode) -> std::shared_ptr<Remote::RemoteStackPage> {
            modes.push_back(mode);
            // The empty kind stands for a page that cannot be made; its stack request must be
            // answered with a failure.
            if (item.viewType == Data::NavViewType::empty) return nullptr;
            auto page = std::make_shared<FakeStackPage>();
            page->buildsAtOnce = buildsAtOnce;
            Remote::RemoteViewSection section;
            section.viewType = 10;
            page->views = {section};
            pages.push_back(page);
            return page;
        };
        host.makeListModel = [this](int mode, const Remote::RemoteViewSection& section)
            -> std::shared_ptr<Remote::RemoteListModel> {
            modes.push_back(mode);
            if (section.viewType == 0) return nullptr;  // no model lists that kind
            auto model = std::make_shared<FakeListModel>(section.viewType);
            // Kind 24 is the one whose model refuses scroll positions.
            model->keepsScroll = section.viewType != 24;
            models.push_back(model);
            return model;
        };
        navigation = std::make_shared<Remote::RemoteNavigation>(std::move(host));
    }

    Data::NavItem item(Data::NavViewType type = Data::NavViewType::albumsList)
    {
        Data::NavItem nav;
        nav.viewType = type;
        return nav;
    }

    std::shared_ptr<Remote::RemoteNavigation> navigation;
    std::vector<std::shared_ptr<FakeStackPage>> pages;
    std::vector<std::shared_ptr<FakeListModel>> models;
    std::vector<int> modes;
    bool buildsAtOnce = true;
    // The second field says whether the client can reload views. With it set, views get ids and
    // can be found by kind; without it their id is -1.
    const Remote::RemoteClient client{"token-a", true};
};

}  // namespace

// Parks a header and a sort reply on one page and counts the calls, so that a page announcing
// itself more than once still answers each of them a single time.
TEST_F(RemoteNavigationTest, ADeferredHeaderOrSortReplyArrivesOnceWhenItsPageCompletes)
{
    Reply stack;
    navigation->openStack(client, item(), false, stack.callback());
    // The page builds at once, so the reply has arrived by the time openStack returns, without
    // running the queue.
    ASSERT_EQ(stack.calls, 1);
    EXPECT_TRUE(stack.success);
    EXPECT_NE(stack.text.find("\"header\":{\"id\":0,\"isComplete\":false"), std::string::npos) << stack.text;
    const auto id = navigation->pageIdOf(client.token);
    ASSERT_TRUE(id);

    Reply header, sort, stranger, wrongId;
    navigation->headerOfPage(client.token, *id, header.callback());
    navigation->sortOptionsOfPage(client.token, *id, sort.callback());
    // Another client's token fails immediately even with a valid id: page ids are looked up per
    // client.
    navigation->headerOfPage("token-b", *id, stranger.callback());  // another client's page
    navigation->headerOfPage(client.token, *id + 1, wrongId.callback());
    EXPECT_EQ(header.calls + sort.calls, 0);
    EXPECT_EQ(stranger.calls, 1);
    EXPECT_FALSE(stranger.success);
    EXPECT_FALSE(wrongId.success);

    pages.back()->completion(false);  // still loading: nothing yet
    // Waiting replies are answered from the main queue, so the queue has to run before a count of
    // zero proves anything.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(header.calls + sort.calls, 0);
    // The waiting replies describe the page as it stands once it has finished the call that
    // announced it: here it switches to rows right after saying it has loaded.
    pages.back()->completion(true);
    pages.back()->head.itemsViewType = 1;
    pages.back()->completion(true);
    // Two completions are behind this one run, yet each reply is called once. The header text
    // shows rows, which was set after the first completion, so the document is written here and
    // not inside that call.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(header.calls, 1);
    EXPECT_EQ(sort.calls, 1);
    EXPECT_EQ(header.text.rfind("{\"id\":0,\"isComplete\":true,", 0), 0u) << header.text;
    EXPECT_NE(header.text.find("\"vignettesViewType\":\"rows\""), std::string::npos) << header.text;
    EXPECT_EQ(sort.text.rfind("{\"canSortView\":\"none\"", 0), 0u) << sort.text;

    // Once the page is complete, a header request is answered within the call, with the same text
    // the parked one received.
    Reply now;
    navigation->headerOfPage(client.token, *id, now.callback());
    EXPECT_EQ(now.calls, 1);
    EXPECT_EQ(now.text, header.text);
}

// Replaces a page that is still being built, then lets the old one complete and build late.
// Neither event may touch the new page's waiting replies or views.
TEST_F(RemoteNavigationTest, ALeftPageNeitherCompletesTheNewOneNorLeavesItsRepliesWaiting)
{
    buildsAtOnce = false;
    Reply firstStack, firstHeader;
    navigation->openStack(client, item(), false, firstStack.callback());
    const auto first = pages.back();
    // The page has its id before it is built, so a header can already be parked on it while the
    // stack reply is still open.
    navigation->headerOfPage(client.token, *navigation->pageIdOf(client.token), firstHeader.callback());

    Reply secondStack, secondHeader;
    navigation->openStack(client, item(Data::NavViewType::artistsList), false, secondStack.callback());
    EXPECT_EQ(firstHeader.calls, 1);  // answered when its page was replaced
    EXPECT_FALSE(firstHeader.success);
    const auto second = *navigation->pageIdOf(client.token);
    navigation->headerOfPage(client.token, second, secondHeader.callback());
    // A completion from the replaced page must not release the header waiting on the new one.
    first->completion(true);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(secondHeader.calls, 0);
    pages.back()->completion(true);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(secondHeader.calls, 1);

    // The second page is built and the client reads one of its views.
    pages.back()->ready();
    ASSERT_EQ(secondStack.calls, 1);
    Reply items;
    // Gives the client an open view, so the late build below has something it could wrongly close.
    navigation->fetchViewItems(client, pages.back()->views.front(), 0, 10, items.callback());
    ASSERT_EQ(navigation->viewCountOf(client.token), 1u);

    // The first page's late build answers its own request with its own page, and leaves
    // the views of the page the client has open now alone.
    first->ready();
    ASSERT_EQ(firstStack.calls, 1);
    EXPECT_TRUE(firstStack.success);
    // isComplete is true here because this page had already completed before it was built; id 0
    // shows that the reply describes the old page.
    EXPECT_NE(firstStack.text.find("\"header\":{\"id\":0,\"isComplete\":true,"), std::string::npos)
        << firstStack.text;
    EXPECT_NE(secondStack.text.find("\"header\":{\"id\":" + std::to_string(second) + ","), std::string::npos)
        << secondStack.text;
    EXPECT_EQ(navigation->viewCountOf(client.token), 1u);
    EXPECT_EQ(models.back()->closed, 0);

    Reply missing;
    navigation->openStack(client, item(Data::NavViewType::empty), false, missing.callback());
    EXPECT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.success);
}

// Follows views from creation to closing: which sections share a model, how slices are bounded,
// who gets a view id, and what closes them. The steps build on each other, since ids and model
// counts carry on through the whole test.
TEST_F(RemoteNavigationTest, ViewsAreMadeOncePerSectionBoundedAndClosedWithTheirPage)
{
    Reply stack;
    navigation->openStack(client, item(), false, stack.callback());
    Remote::RemoteViewSection section;
    section.viewType = 10;
    section.title = "One";
    // Differs from section in title and collapse flag, which are not part of a view's identity,
    // while option below is.
    Remote::RemoteViewSection retitled = section;
    retitled.title = "Other";
    retitled.allowCollapsedDisplay = false;
    Remote::RemoteViewSection optioned = section;
    optioned.option = true;

    struct Case {
        const char* name;
        const Remote::RemoteViewSection* section;
        std::uint64_t offset, limit;
        std::size_t models;
        std::pair<std::uint64_t, std::uint64_t> asked;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // models is the running total after each case, so the order counts. In the fourth case max - 3
    // plus 10 would overflow, and the limit is cut to 3, so the slice ends at max. The third shows
    // 5000 cut to 1000 instead of refused.
    const std::vector<Case> cases = {
        {"first request makes the model", &section, 0, 10, 1, {0, 10}},
        {"title and collapse flag do not count", &retitled, 20, 10, 1, {20, 10}},
        {"a huge limit is cut", &section, 0, 5000, 1, {0, 1000}},
        {"the end never wraps", &section, max - 3, 10, 1, {max - 3, 3}},
        {"another option is another view", &optioned, 0, 10, 2, {0, 10}},
    };
    for (const auto& c : cases) {
        Reply reply;
        navigation->fetchViewItems(client, *c.section, c.offset, c.limit, reply.callback());
        EXPECT_EQ(reply.calls, 1) << c.name;
        EXPECT_TRUE(reply.success) << c.name;
        ASSERT_EQ(models.size(), c.models) << c.name;
        EXPECT_EQ(models.back()->slices.back(), c.asked) << c.name;
    }
    // View ids count up from 0 in the order the views are made.
    EXPECT_EQ(models[0]->viewId, 0);
    EXPECT_EQ(models[1]->viewId, 1);
    EXPECT_TRUE(models[0]->prepared);

    // A client without view reload: mode 1 and no view id.
    Reply plain;
    navigation->fetchViewItems({"token-b", false}, section, 0, 10, plain.callback());
    EXPECT_EQ(modes.back(), 1);
    EXPECT_EQ(models.back()->viewId, -1);

    Remote::RemoteViewSection unknown;
    unknown.viewType = 0;
    Reply none;
    navigation->fetchViewItems(client, unknown, 0, 10, none.callback());
    EXPECT_FALSE(none.success);

    // Scroll positions: (found, accepted).
    Remote::RemoteViewSection radios;
    radios.viewType = 24;  // keeps no scroll position
    std::vector<std::pair<bool, bool>> answers;
    auto record = [&](bool found, bool accepted) { answers.emplace_back(found, accepted); };
    navigation->setViewScrollPosition(client, section, 40, record);
    navigation->setViewScrollPosition(client, radios, 40, record);
    navigation->setViewScrollPosition(client, unknown, 40, record);
    // The unknown kind is not found; kind 24 is found but does not accept the position.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}, {false, false}}));
    EXPECT_EQ(models[0]->firstVisible, 40u);
    // Two views come from the slices and one from the scroll position sent for kind 24, which was
    // enough to make its view. The unknown kind added none.
    EXPECT_EQ(navigation->viewCountOf(client.token), 3u);

    // Reloads reach the views of a kind that have a view id; only play-queue views go stale.
    EXPECT_EQ(navigation->viewsOfKind(10), (std::vector<std::pair<std::string, std::int64_t>>{{"token-a", 0}, {"token-a", 1}}));
    EXPECT_TRUE(navigation->viewsOfKind(41).empty());
    Remote::RemoteViewSection queueView;
    queueView.viewType = 41;
    Reply queueItems;
    navigation->fetchViewItems(client, queueView, 0, 10, queueItems.callback());
    navigation->invalidatePlayQueueViews();
    EXPECT_EQ(models.back()->stale, 1);
    EXPECT_EQ(models[0]->stale, 0);
    // Ids 0 and 1 went to the two kind 10 views and 2 to the radio view, so the queue view has 3.
    // The view of token-b used up no number.
    EXPECT_EQ(navigation->viewsOfKind(41), (std::vector<std::pair<std::string, std::int64_t>>{{"token-a", 3}}));
    // A view's reload event goes to the client holding it; a view nobody holds (or a client
    // without view ids) gets none.
    for (const auto& [viewId, token] : std::vector<std::pair<std::int64_t, std::optional<std::string>>>{
             {0, "token-a"}, {3, "token-a"}, {-1, std::nullopt}, {99, std::nullopt}})
        EXPECT_EQ(navigation->clientOfView(viewId), token) << viewId;

    // The next page's stack closes every view of the client, once.
    Reply next;
    navigation->openStack(client, item(Data::NavViewType::artistsList), false, next.callback());
    EXPECT_EQ(navigation->viewCountOf(client.token), 0u);
    EXPECT_EQ(models[0]->closed, 1);
    EXPECT_EQ(models[1]->closed, 1);
    // The new stack closed the views of its own client alone.
    EXPECT_EQ(navigation->viewCountOf("token-b"), 1u);
}

// Drops one client by name and then whoever is left, checking that a parked reply is failed and
// not forgotten.
TEST_F(RemoteNavigationTest, DroppedClientsLoseTheirPagesAndViewsAndNoReplyIsLeftWaiting)
{
    buildsAtOnce = true;
    Reply stack, header;
    navigation->openStack(client, item(), false, stack.callback());
    // The page is built but has not completed, so this reply is still waiting when the client is
    // dropped.
    navigation->headerOfPage(client.token, *navigation->pageIdOf(client.token), header.callback());
    Remote::RemoteViewSection section;
    section.viewType = 10;
    Reply items;
    navigation->fetchViewItems(client, section, 0, 10, items.callback());
    navigation->fetchViewItems({"token-b", false}, section, 0, 10, items.callback());

    navigation->dropClients({client.token});
    EXPECT_EQ(header.calls, 1);
    EXPECT_FALSE(header.success);
    EXPECT_FALSE(navigation->pageIdOf(client.token));
    EXPECT_EQ(navigation->viewCountOf(client.token), 0u);
    EXPECT_EQ(models[0]->closed, 1);
    EXPECT_EQ(models[1]->closed, 0);

    // An empty argument names no one to drop and yet clears the rest: the view of token-b is
    // closed by it.
    navigation->dropClients({});
    EXPECT_EQ(models[1]->closed, 1);
    EXPECT_EQ(navigation->viewCountOf("token-b"), 0u);
}

// Sends sort changes of each kind and compares the list of calls the model received, which shows
// what was passed on and in what order.
TEST_F(RemoteNavigationTest, SortChangesReachThePageAndItsFirstViewsModel)
{
    Reply stack;
    navigation->openStack(client, item(), false, stack.callback());
    const auto id = *navigation->pageIdOf(client.token);
    pages.back()->completion(true);
    pages.back()->sort.availableCriteria = {"Title", "Year"};
    // This is what a revert goes back to: criterion 0, ascending.
    pages.back()->saved = {{0, true}};
    using Change = Remote::RemoteNavigation::SortChange;

    Reply bakeWithoutView;
    // Baking needs a view of the page. None has been read yet, so it fails here and succeeds after
    // the fetch below.
    navigation->changeSortOfPage(client.token, id, sortChangeOf(Change::Kind::bake), bakeWithoutView.callback());
    EXPECT_FALSE(bakeWithoutView.success);

    Reply items;
    navigation->fetchViewItems(client, pages.back()->views.front(), 0, 10, items.callback());
    Reply nothing, change, revert, bake, wrongPage;
    navigation->changeSortOfPage(client.token, id, Change{}, nothing.callback());
    EXPECT_TRUE(nothing.success);
    EXPECT_EQ(nothing.text, "");  // names no change: the route answers 400

    Change full;
    full.optionActive = true;
    full.groupingActive = false;
    full.criteria = std::vector<Remote::RemoteSortCriterion>{{1, false}};
    full.forAllViews = true;
    navigation->changeSortOfPage(client.token, id, full, change.callback());
    EXPECT_NE(change.text.find("\"sortCriterias\":[{\"criteriaIndex\":1,\"ascending\":false}],\"canRevertCriterias\":true"),
              std::string::npos)
        << change.text;
    EXPECT_TRUE(pages.back()->savedForAll);
    navigation->changeSortOfPage(client.token, id, sortChangeOf(Change::Kind::revert), revert.callback());
    navigation->changeSortOfPage(client.token, id, sortChangeOf(Change::Kind::bake), bake.callback());
    navigation->changeSortOfPage(client.token, id + 1, full, wrongPage.callback());
    EXPECT_TRUE(bake.success);
    EXPECT_FALSE(wrongPage.success);
    // The full change gives the first three entries: option, grouping, then criterion 1
    // descending. The revert gives "criteria 0+", the saved criterion 0 ascending, and the bake
    // comes last. The empty change and the one for a wrong page leave no entry.
    EXPECT_EQ(models.back()->sortCalls,
              (std::vector<std::string>{"option 1", "grouping 0", "criteria 1-", "criteria 0+", "bake"}));
}

}  // namespace TestFile_remote_navigation_RemoteNavigationTest
