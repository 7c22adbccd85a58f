// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/NavigationRoutes.h"

#include "library/db/LibraryDatabase.h"
#include "platform/beast/HttpServer.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/remote/navigation/FakeStackPage.h"

#include <algorithm>
#include <future>
#include <mutex>

namespace TestFile_remote_navigation_NavigationRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// Drives the navigation routes of a running server through curl, with fakes standing behind the
// host. A stack request makes a FakeStackPage and an item request a FakeListModel; both are kept
// in the fixture's lists, so a test can finish a page by hand and read back what it was asked. An
// answer that waits for main-queue work is fetched on a second thread while the test thread pumps,
// because blocking there would stop the work the answer needs. Announcements arrive on server
// threads, so their list has its own mutex. Page ids count up from 0 as pages are made, which is
// why the tests ask for page 0 after their first stack.
class NavigationRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Returning nullptr for playlistDetails gives the tests a well-formed request whose page
        // fails; the stack route answers it with 400.
        host.navigation.buildStackPage = [this](const Data::NavItem& item, int) -> std::shared_ptr<FakeStackPage> {
            if (item.viewType == Data::NavViewType::playlistDetails) return nullptr;  // a page that cannot be built
            auto page = std::make_shared<FakeStackPage>();
            // The flag is copied when the page is made, so a test has to clear it before it posts
            // the stack; pages that exist already keep their setting.
            page->buildsAtOnce = buildsAtOnce;
            Remote::RemoteViewSection section;
            section.viewType = 10;
            section.title = "Albums";
            page->views = {section};
            // Pages are stored in the order they are made, so pages.back() is the newest. The
            // stored pointer also keeps a page alive after the navigation has let go of it, until
            // the test clears the list.
            pages.push_back(page);
            return page;
        };
        host.navigation.pageRequested = [this](const Data::NavItem& item) {
            // Server threads append here while the test thread may be counting, so both sides take
            // the mutex.
            std::lock_guard lock(requestedMutex);
            requested.push_back(item);
        };
        host.navigation.makeListModel = [this](int, const Remote::RemoteViewSection& section)
            -> std::shared_ptr<Remote::RemoteListModel> {
            // Kinds 10 and 24 have a model. For other kinds the null result becomes a 404, both
            // for items and for scroll positions.
            if (section.viewType != 10 && section.viewType != 24) return nullptr;
            auto model = std::make_shared<FakeListModel>(section.viewType);
            // Kind 10 alone accepts a scroll position, so the tests can see 204 for it and 405 for
            // kind 24.
            model->keepsScroll = section.viewType == 10;
            models.push_back(model);
            return model;
        };
    }
    std::vector<std::shared_ptr<FakeStackPage>> pages;
    std::vector<std::shared_ptr<FakeListModel>> models;
    // What the server threads announced, in order.
    std::mutex requestedMutex;
    std::vector<Data::NavItem> requested;
    // Holds the lock just for the read, so a pumpUntil condition can call it again and again. A
    // caller must not hold requestedMutex already: std::mutex is not recursive.
    std::size_t requestedCount()
    {
        std::lock_guard lock(requestedMutex);
        return requested.size();
    }
    bool buildsAtOnce = true;

    // Runs curl on its own thread so the test thread stays free to pump. The arguments are copied
    // into the task, which may still be running after the caller's vector is gone.
    std::future<CurlReply> later(std::vector<std::string> args)
    {
        return std::async(std::launch::async, [args] { return runCurl(args); });
    }
    // Pumps until curl has ended and then takes its reply. Calling get() straight away would block
    // the thread that has to finish the page. get() empties the future, so each reply can be taken
    // once.
    CurlReply answered(std::future<CurlReply>& reply)
    {
        pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return reply.get();
    }
};

// The line end is part of the search, so the value has to match up to its last character:
// "Content-Length: 0" does not match a header line that reads "Content-Length: 01".
bool hasField(const CurlReply& reply, const std::string& field)
{
    return reply.headers.find(field + "\r\n") != std::string::npos;
}

}  // namespace

// First parks a header request on an unfinished page, then sends a table of requests to that same
// page, and last logs in again to see the page and its views go. The checks after the table depend
// on what its cases left behind.
TEST_F(NavigationRoutesTest, AHeaderAskedBeforeItsPageCompletesArrivesOnceItDoes)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("nav-1");
    const auto stack = post("/view/stack", "viewType=albumsList", token);
    ASSERT_EQ(stack.status, 200);
    EXPECT_NE(stack.headers.find("Content-Type: application/json"), std::string::npos);
    // rfind with position 0 can match at the very start alone, so this is a prefix check.
    EXPECT_EQ(stack.body.rfind("{\"navigationItem\":{", 0), 0u) << stack.body;
    EXPECT_NE(stack.body.find("\"sourceListType\":\"localLibrary\",\"tabBarItem\":\"sourceList\",\"header\":{\"id\":0,"
                              "\"isComplete\":false"),
              std::string::npos)
        << stack.body;
    EXPECT_EQ(control->lastNavItems().at("nav-1").viewType, Data::NavViewType::albumsList);

    // The header waits on the main queue's page; the test completes the page meanwhile.
    auto header = std::async(std::launch::async, [&] {
        return runCurl({"-H", "X-App-Auth: " + token, url("/view/header/0")});
    });
    // Completing the page before the request is parked would let the header be answered directly,
    // and the wait would go untested.
    ASSERT_TRUE(pumpUntil([&] { return control->navigation().waitingRepliesOf(token) == 1; }));
    // A zero wait just asks for the state: curl must still be waiting for its answer here.
    EXPECT_NE(header.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    pages.back()->completion(true);
    pumpUntil([&] { return header.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto answered = header.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body.rfind("{\"id\":0,\"isComplete\":true,\"type\":\"none\"", 0), 0u) << answered.body;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string body;
    };
    const std::string auth = "X-App-Auth: " + token;
    // The cases run in order on one page. An empty body means the body is not compared. Page 1
    // gives 404 because this client has page 0, while twenty nines do not fit a 64-bit number and
    // give 400. An unreadable offset and limit fall back to 0 and 10, but a limit that reads as 0
    // gives 404.
    const std::vector<Case> cases = {
        {{"-H", auth, url("/view/sort/0")}, 200, ""},
        {{"-H", auth, "--data", "vignettesViewType=grid", url("/view/vignettesViewType/0")}, 400, ""},
        {{"-H", auth, "--data", "vignettesViewType=Rows", url("/view/vignettesViewType/0")}, 200, ""},
        {{"-H", auth, url("/view/header/1")}, 404, ""},
        {{"-H", auth, url("/view/header/99999999999999999999")}, 400, ""},
        {{"-H", auth, "--data", "viewType=albumslocal", url("/view/item")}, 400, ""},  // case matters
        {{"-H", auth, "--data", "viewType=emptyView", url("/view/item")}, 404, ""},    // no model for the kind
        {{"-H", auth, "--data", "viewType=albumsLocal&offset=x&limit=y", url("/view/item")}, 200, "{\"from\":0}"},
        {{"-H", auth, "--data", "viewType=albumsLocal&offset=4&limit=0", url("/view/item")}, 404, ""},
        {{"-H", auth, "--data", "viewType=albumsLocal&firstVisibleItemIndex=5", url("/view/item/scrollposition")}, 204, ""},
        {{"-H", auth, "--data", "viewType=radioStations&firstVisibleItemIndex=5", url("/view/item/scrollposition")}, 405, ""},
        {{"-H", auth, "--data", "viewType=albumsLocal&firstVisibleItemIndex=-1", url("/view/item/scrollposition")}, 400, ""},
        {{"-H", auth, "--data", "viewType=pdfView&firstVisibleItemIndex=1", url("/view/item/scrollposition")}, 404, ""},
        {{"-H", auth, "--data", "viewType=nothing", url("/view/stack")}, 400, ""},
        {{"-H", auth, "--data", "x=1", url("/view/sort/0")}, 400, ""},  // names no change
        // A position before the first criterion is refused, not dropped from the list.
        {{"-H", auth, "--data", "sortCriterias=[{\"criteriaIndex\":-1,\"ascending\":true}]", url("/view/sort/0")},
         400, ""},
        {{"-H", auth, "--data", "", url("/view/sort/0/bake")}, 200, ""},
        {{"-H", auth, "--data", "", url("/view/sort/9/revert")}, 404, ""},
    };
    for (const auto& c : cases) {
        const auto reply = curl(c.args);
        // Names the URL and the argument before it, which for the posts is the form data, so a
        // failing row can be told from its neighbours.
        SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
        EXPECT_EQ(reply.status, c.status);
        if (!c.body.empty()) { EXPECT_EQ(reply.body, c.body); }
    }
    // The value 1 comes from the accepted "Rows" case; the refused "grid" before it changed
    // nothing that shows here.
    EXPECT_EQ(pages.back()->head.itemsViewType, 1);
    EXPECT_TRUE(pages.back()->sort.criteria.empty());
    EXPECT_FALSE(pages.back()->sort.canRevert);
    // The albumsLocal requests share one model, and the scroll position for radioStations made the
    // second. The emptyView and pdfView requests made none.
    ASSERT_EQ(models.size(), 2u);
    // This is the request with offset=x and limit=y: the model was asked for ten items from 0.
    EXPECT_EQ(models[0]->slices.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 10}));

    // A new login ends the old token: its page and views go with it.
    const auto views = control->navigation().viewCountOf(token);
    EXPECT_EQ(views, 2u);
    control->currentServer()->login("nav-1", false);
    // The login does not clear the navigation by the time it returns for certain, so the test
    // pumps until the old token has no page.
    pumpUntil([&] { return !control->navigation().pageIdOf(token); });
    EXPECT_FALSE(control->navigation().pageIdOf(token));
    EXPECT_EQ(models[0]->closed, 1);
}

// These readers work on plain text and form fields, so the test needs neither a server nor the
// fixture.
TEST(NavigationRequests, SectionDescriptionsAndAppVersionsReadAsTheClientMeansThem)
{
    using Platform::Web::FormFields;
    // One form mixes readable, unreadable and ignored fields: a bad number leaves its own field at
    // the default without spoiling the rest, TRUE counts as true in capitals, and a title sent by
    // the client is not taken over.
    const auto full = Remote::readSectionDescription(FormFields::parse(
        "viewType=tracksOfAlbum&integerId=12&service=tidal&stringId=s&otherIntegerId=x&streamingArtistId=9"
        "&otherStringId=o&option=TRUE&title=ignored"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->viewType, 35);
    EXPECT_EQ(full->integerId, 12);
    EXPECT_EQ(full->service, Streaming::Service::TIDAL);
    EXPECT_EQ(full->otherIntegerId, -1);  // unreadable: the default
    EXPECT_EQ(full->streamingArtistId, 9);
    EXPECT_TRUE(full->option);
    EXPECT_EQ(full->title, "");
    // Without a view type, or with its name in the wrong case, there is no description at all,
    // whatever the other fields say.
    EXPECT_FALSE(Remote::readSectionDescription(FormFields::parse("integerId=1")));
    EXPECT_FALSE(Remote::readSectionDescription(FormFields::parse("viewType=TracksOfAlbum")));

    struct Criteria {
        std::optional<std::string> text;
        std::optional<std::size_t> count;
    };
    // A missing count means the text is refused as a whole, whereas 0 is a valid empty list;
    // callers must keep the two apart. The last text holds four entries, of which one criterion
    // comes back.
    const std::vector<Criteria> criteria = {
        {std::nullopt, std::nullopt},
        {"not json", std::nullopt},
        {"{\"criteriaIndex\":1}", std::nullopt},
        {"[]", 0},  // clears the list
        {"[{\"criteriaIndex\":1,\"ascending\":true},{\"criteriaIndex\":-2},{\"criteriaIndex\":\"x\"},3]", 1},
    };
    for (const auto& c : criteria) {
        const auto read = Remote::readSortCriteria(c.text);
        // Compares presence first, so the sizes are read only when both sides have a value.
        EXPECT_EQ(read.has_value(), c.count.has_value()) << c.text.value_or("none");
        if (read && c.count) { EXPECT_EQ(read->size(), *c.count); }
    }
    const auto one = Remote::readSortCriteria(std::string("[{\"criteriaIndex\":4,\"ascending\":1}]"));
    ASSERT_TRUE(one && one->size() == 1);
    EXPECT_EQ(one->front().criterionIndex, 4u);
    EXPECT_FALSE(one->front().ascending);  // only the literal true is ascending

    // The limit lies above 4.1.9 and no higher than 4.2.0. A bare "4" is not recent, and neither
    // is a missing or unreadable header.
    const std::vector<std::pair<std::optional<std::string>, bool>> versions = {
        {std::nullopt, false}, {"4.1.9", false}, {"4.2.0", true}, {"5.0", true}, {"4", false}, {"x", false}};
    for (const auto& [header, recent] : versions)
        EXPECT_EQ(Remote::isRecentAppVersion(header), recent) << header.value_or("none");
}

// Covers the filters document in its three states, namely loading, loaded and empty, and between
// them the bounds of item slices. It also checks the headers, because an answer without a body
// must carry no JSON type.
TEST_F(NavigationRoutesTest, FiltersDocumentAndSlicesAnswerWithTheirStatusesAndHeaders)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("nav-2");
    const std::string auth = "X-App-Auth: " + token;
    ASSERT_EQ(post("/view/stack", "viewType=albumsList", token).status, 200);

    // Asked while the page still loads: answered once it has loaded, with the document the
    // page gives then.
    auto parked = later({"-H", auth, url("/view/filters/0")});
    // Waits until the request is really parked. The document set below can then reach the client
    // only if it is read on completion, not when the request came in.
    ASSERT_TRUE(pumpUntil([&] { return control->navigation().waitingRepliesOf(token) == 1; }));
    pages.back()->filters = "{\"hasRules\":false,\"hasFilters\":true,\"singleFilter\":true}";
    pages.back()->completion(true);
    const auto filters = answered(parked);
    EXPECT_EQ(filters.status, 200);
    EXPECT_EQ(filters.body, "{\"hasRules\":false,\"hasFilters\":true,\"singleFilter\":true}");
    EXPECT_TRUE(hasField(filters, "Content-Type: application/json"));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string body;
    };
    // A limit of 1000 is the largest accepted and 1001 is refused rather than cut.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds, so it counts as
    // unreadable and the limit becomes 10. A page id too large to read gives 400 instead of a
    // default.
    const std::vector<Case> cases = {
        {{url("/view/filters/7")}, 404, ""},  // not this client's page
        {{url("/view/filters/99999999999999999999")}, 400, ""},
        {{"--data", "viewType=albumsLocal&limit=1000", url("/view/item")}, 200, "{\"from\":0}"},
        {{"--data", "viewType=albumsLocal&limit=1001", url("/view/item")}, 400, ""},
        {{"--data", "viewType=albumsLocal&offset=3&limit=18446744073709551616", url("/view/item")}, 200,
         "{\"from\":3}"},  // does not read as a number: the default 10
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // The login header goes in front, so the URL stays last and the form data next to last,
        // where the trace below looks for them.
        args.insert(args.begin(), {"-H", auth});
        const auto reply = curl(args);
        SCOPED_TRACE(args.back() + " " + args[args.size() - 2]);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        // The JSON type has to be there exactly when there is a body, so one comparison covers
        // both directions.
        EXPECT_EQ(hasField(reply, "Content-Type: application/json"), !c.body.empty()) << reply.headers;
        if (c.body.empty()) { EXPECT_TRUE(hasField(reply, "Content-Length: 0")) << reply.headers; }
    }
    // The whole list is compared: the two accepted requests reached the model, and the refused
    // limit of 1001 never did.
    EXPECT_EQ(models.back()->slices,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1000}, {3, 10}}));

    // A page whose editor has nothing to say: 200 with an empty body and no type.
    pages.back()->filters = "";
    // The page has completed by now, so this request does not park and needs no second thread.
    const auto empty = curl({"-H", auth, url("/view/filters/0")});
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
    EXPECT_FALSE(hasField(empty, "Content-Type: application/json")) << empty.headers;
    EXPECT_TRUE(hasField(empty, "Content-Length: 0")) << empty.headers;
}

// Holds two builds open at once and finishes them in reverse order, then lets a third page vanish
// unbuilt. A reply tied to the client's newest page, instead of the page its request made, would
// fail here.
TEST_F(NavigationRoutesTest, EveryStackRequestIsAnsweredWithItsOwnPageOrA503)
{
    control->setStartupPhase(3);
    // Has to come before the first stack request, since each page copies the flag when it is made.
    buildsAtOnce = false;
    const std::string token = pairAndLogin("nav-3");
    const std::vector<std::string> stack = {"-H", "X-App-Auth: " + token, "--data", "viewType=albumsList",
                                            url("/view/stack")};
    auto first = later(stack);
    // The second request is sent only after the first has its page. That fixes pages[0] as the
    // page of first and pages[1] as the page of second.
    ASSERT_TRUE(pumpUntil([&] { return pages.size() == 1; }));
    auto second = later(stack);
    ASSERT_TRUE(pumpUntil([&] { return pages.size() == 2; }));

    // Both pages build, the newer first: each request gets the document of its own page.
    pages[1]->ready();
    pages[0]->ready();
    const auto newer = answered(second);
    const auto older = answered(first);
    EXPECT_EQ(newer.status, 200);
    // Pages are numbered in the order they were made, not built: the page that was ready first
    // still has id 1.
    EXPECT_NE(newer.body.find("\"header\":{\"id\":1,"), std::string::npos) << newer.body;
    EXPECT_EQ(older.status, 200);
    EXPECT_NE(older.body.find("\"header\":{\"id\":0,"), std::string::npos) << older.body;

    // A page that never builds and goes with its client: its request still gets an answer.
    auto orphan = later(stack);
    ASSERT_TRUE(pumpUntil([&] { return pages.size() == 3; }));
    control->currentServer()->login("nav-3", false);
    ASSERT_TRUE(pumpUntil([&] { return !control->navigation().pageIdOf(token); }));
    // The fixture's pointers would keep the dropped page alive. Clearing them lets it go without
    // ever having called back, the case that must end in a 503.
    pages.clear();
    const auto dropped = answered(orphan);
    // Exit status 0 means curl received a proper HTTP answer and not a closed connection.
    EXPECT_EQ(dropped.exitStatus, 0);
    EXPECT_EQ(dropped.status, 503);
    EXPECT_EQ(dropped.body, "");
    EXPECT_TRUE(hasField(dropped, "Content-Length: 0")) << dropped.headers;
}

// Every well-formed page request is announced to the host once, with the item the page is made
// for, also when no page can be made for it; a malformed one, answered at once, is not.
TEST_F(NavigationRoutesTest, EachPageRequestIsAnnouncedWithItsItem)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("nav-announce");
    // Refers to the local token, which is fine across threads because each reply is awaited before
    // the test ends.
    const auto stack = [&](const std::string& body) {
        return runCurl({"-H", "X-App-Auth: " + token, "--data", body, url("/view/stack")});
    };
    auto album = std::async(std::launch::async, stack, "viewType=albumDetails&integerId=7&otherStringId=library");
    EXPECT_EQ(answered(album).status, 200);
    auto none = std::async(std::launch::async, stack, "viewType=playlistDetails&integerId=3");
    EXPECT_EQ(answered(none).status, 400);
    auto malformed = std::async(std::launch::async, stack, "viewType=noSuchView");
    EXPECT_EQ(answered(malformed).status, 400);
    // An announcement can come after the answer to its request, so the test waits for both instead
    // of counting at once.
    ASSERT_TRUE(pumpUntil([&] { return requestedCount() == 2; }));

    // Locked only after the wait above, because requestedCount takes the same mutex and would
    // deadlock under it.
    std::lock_guard lock(requestedMutex);
    ASSERT_EQ(requested.size(), 2u);
    // Each request's server thread announces it once its page's work is handed over: the
    // second's may come first, the answer to the first having gone out meanwhile.
    const auto of = [&](Data::NavViewType type) {
        // Looks an item up by its kind, since the list's order is not fixed.
        return std::find_if(requested.begin(), requested.end(), [&](const Data::NavItem& i) { return i.viewType == type; });
    };
    const auto albumItem = of(Data::NavViewType::albumDetails);
    const auto playlistItem = of(Data::NavViewType::playlistDetails);
    ASSERT_NE(albumItem, requested.end());
    ASSERT_NE(playlistItem, requested.end());
    EXPECT_EQ(albumItem->integerId, 7);
    EXPECT_EQ(albumItem->otherStringId, "library");
    EXPECT_EQ(playlistItem->integerId, 3);
}

// Opens a good page, then one that fails, and asks for the source list's initial item each time.
// The failure is repeated after a restart, so that what is saved by the second stop is tested as
// well.
TEST_F(NavigationRoutesTest, APageThatFailedNeverBecomesTheDevicesStartPageNotEvenAfterARestart)
{
    Data::LibraryDatabase database(home.dir().file("library.sqlite"));
    database.createSchema();
    preferences = std::make_shared<Data::LibraryPreferences>(database);
    control->setStartupPhase(3);
    // Hands the reply to Python's JSON parser on standard input, so the check does not depend on
    // the order of fields. print adds a line end, hence the "\n" in the expected values.
    const auto initialKind = [&](const std::string& token) {
        const auto reply = curl({"-H", "X-App-Auth: " + token, url("/sourcelist")});
        EXPECT_EQ(reply.status, 200);
        const auto parsed = runPeer({"/usr/bin/python3", "-c",
                                     "import sys, json; print(json.load(sys.stdin)['initialNavItem']['viewType'])"},
                                    reply.body);
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.errors << reply.body;
        return parsed.output;
    };

    std::string token = pairAndLogin("nav-4");
    ASSERT_EQ(post("/view/stack", "viewType=albumsList", token).status, 200);
    EXPECT_EQ(initialKind(token), "albumsList\n");
    EXPECT_EQ(post("/view/stack", "viewType=playlistDetails&integerId=7", token).status, 400);
    EXPECT_EQ(initialKind(token), "albumsList\n");

    // What the stop saves is what the next start offers.
    const auto restart = [&] {
        control->stopServer();
        control->startServer();
        // The port and the login token belong to one run of the server, so both are taken anew; a
        // caller has to replace its old token with the one returned.
        port = control->currentServer()->port();
        control->setStartupPhase(3);
        return pairAndLogin("nav-4");
    };
    token = restart();
    EXPECT_EQ(initialKind(token), "albumsList\n");
    EXPECT_EQ(post("/view/stack", "viewType=playlistDetails&integerId=7", token).status, 400);
    token = restart();
    EXPECT_EQ(initialKind(token), "albumsList\n");
    // The order matters: the stop comes first because it saves, then the preferences are released,
    // and the last start runs without them. The database they were made on is a local that ends
    // with this test.
    control->stopServer();
    preferences.reset();
    control->startServer();
}

// Every refused case also asks for sortOptionActive=true. If the option stayed off, the request
// was turned down before any part of it was applied.
TEST_F(NavigationRoutesTest, ASortNamingACriterionThePageLacksIsRefusedWholeAndNothingChanges)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("nav-5");
    ASSERT_EQ(post("/view/stack", "viewType=albumsList", token).status, 200);
    auto& page = *pages.back();
    page.completion(true);
    // Two criteria are on offer, so the valid positions are 0 and 1 and a list may hold at most
    // two entries.
    page.sort.availableCriteria = {"Title", "Year"};
    std::string many = "[";
    // The comma goes before each entry but the first, which keeps the text valid JSON; the size of
    // the list is then the reason for the refusal.
    for (int i = 0; i < 5000; ++i) many += std::string(i ? "," : "") + "{\"criteriaIndex\":0}";
    many += "]";
    // The accepted case has to stay last, since it changes the page and the refused ones expect it
    // untouched. Position 2 is one past the end; the list 0, 1, 0 uses valid positions but has
    // three entries where two are offered.
    const struct {
        const char* what;
        std::string criteria;
        int status;
    } cases[] = {
        {"past the criteria offered", R"([{"criteriaIndex":99999,"ascending":true}])", 400},
        {"one past the last", R"([{"criteriaIndex":2,"ascending":true}])", 400},
        {"more criteria than offered", R"([{"criteriaIndex":0},{"criteriaIndex":1},{"criteriaIndex":0}])", 400},
        {"five thousand criteria", many, 400},
        {"the last one offered", R"([{"criteriaIndex":1,"ascending":false}])", 200},
    };
    for (const auto& c : cases) {
        // The criteria contain quotes, brackets and commas, so curl encodes them. It joins the two
        // data arguments with "&" into one form.
        const auto reply = curl({"-H", "X-App-Auth: " + token, "--data-urlencode", "sortCriterias=" + c.criteria,
                                 "--data", "sortOptionActive=true", url("/view/sort/0")});
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status == 200) continue;
        EXPECT_TRUE(page.sort.criteria.empty()) << c.what;
        EXPECT_FALSE(page.sort.optionActive) << c.what;
    }
    // Checks the accepted case: its criterion and its option arrived together.
    ASSERT_EQ(page.sort.criteria.size(), 1u);
    EXPECT_EQ(page.sort.criteria.front().criterionIndex, 1u);
    EXPECT_TRUE(page.sort.optionActive);
}

}  // namespace TestFile_remote_navigation_NavigationRoutesTest
