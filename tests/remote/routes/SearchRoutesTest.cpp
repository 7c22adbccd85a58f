// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/SearchRoutes.h"

#include "foundation/records/NavItemJson.h"
#include "library/db/LibraryDatabase.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/remote/navigation/FakeStackPage.h"
#include "tests/support/SqliteShell.h"

#include <future>

namespace TestFile_remote_routes_SearchRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// The view type handed to the host's model factory when a client posts viewType=globalSearch;
// configureHost compares against it, so any other type gets a plain FakeListModel.
constexpr int kGlobalSearch = 8;

// A global search view: records the text and sources it is given; its page names them.
// With `answersAtOnce` off the results stay pending until the test calls finish().
class FakeSearchModel : public FakeListModel, public Remote::RemoteSearchModel {
public:
    FakeSearchModel() : FakeListModel(kGlobalSearch) {}
    std::string text;
    std::vector<std::uint32_t> sources;
    // Holds one completion at a time. A second setPendingCompletion() drops the earlier one
    // uncalled, so this fake never answers an overtaken search itself.
    std::function<void(bool)> pending;
    bool answersAtOnce = true;
    // The value finish() passes to the completion. The first test sets it to false and then
    // expects the results page to be asked for with reload true.
    bool flag = true;
    // Grows in step with slices: writePageJson() adds one entry to both per call, so back() of
    // each describes the same page request.
    std::vector<bool> reloadFlags;

    void setSearchText(const std::string& value) override { text = value; }
    void setActiveSources(const std::vector<std::uint32_t>& value) override { sources = value; }
    void setPendingCompletion(std::function<void(bool)> completion) override { pending = std::move(completion); }
    void reload() override
    {
        // The text, the sources and the completion must have been set before this, because with
        // answersAtOnce on the completion runs inside the call.
        if (answersAtOnce) finish();
    }
    void finish()
    {
        // The completion is moved out before it runs, so a search started from inside it can store
        // its own completion without that being wiped afterwards. The explicit nullptr is needed
        // because a moved-from std::function has no specified value, and the tests compare pending
        // with nullptr. A call with nothing pending does nothing.
        auto completion = std::move(pending);
        pending = nullptr;
        if (completion) completion(flag);
    }
    void writePageJson(std::uint64_t offset, std::uint64_t limit, PageCompletion completion, bool reload) override
    {
        slices.emplace_back(offset, limit);
        reloadFlags.push_back(reload);
        // An empty page stands for a model that cannot produce one. The query "nothing" is how a
        // test reaches the 404 answer although the search view is open.
        if (text == "nothing") {
            completion({});
            return;
        }
        std::string list;
        // The comma goes in front of every source but the first: {5000, 6000} gives "5000" and
        // then "5000,6000". Order and duplicates are kept, so the reply shows exactly what
        // setActiveSources() received.
        for (const auto source : sources) list += (list.empty() ? "" : ",") + std::to_string(source);
        completion("{\"viewId\":0,\"query\":\"" + text + "\",\"sources\":[" + list + "]}");
    }
};

class SearchRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The factory runs when a client opens a view, not here. Each global search section
        // replaces `search`, so that member always points to the model built last and stays null
        // until the first such view is opened.
        host.navigation.makeListModel = [this](int, const Remote::RemoteViewSection& section)
            -> std::shared_ptr<Remote::RemoteListModel> {
            if (section.viewType != kGlobalSearch) return std::make_shared<FakeListModel>(section.viewType);
            search = std::make_shared<FakeSearchModel>();
            return search;
        };
        host.navigation.sidebar = [] {
            // One sidebar root per entry, in the order the all-sources test expects them back. The
            // fourth carries the raw service number 7, which has to come out as id 5007 with an
            // empty name, where TIDAL comes out as 5002 with its name.
            std::vector<Data::SourceListItem> entries(6);
            entries[0].type = Data::SourceListKind::myMusic;
            entries[1].type = Data::SourceListKind::localLibrary;
            entries[2].type = Data::SourceListKind::streaming;
            entries[2].service = Streaming::Service::TIDAL;
            entries[3].type = Data::SourceListKind::streaming;
            entries[3].service = static_cast<Streaming::Service>(7);
            entries[4].type = Data::SourceListKind::radios;
            entries[5].type = Data::SourceListKind::playQueue;
            return entries;
        };
    }
    // The base set-up comes first because home, control and pairAndLogin() belong to it. The
    // schema is created before the preferences are built on the database, and the login comes
    // last, when everything a request may touch is in place.
    void SetUp() override
    {
        RemoteFixture::SetUp();
        database = std::make_unique<Data::LibraryDatabase>(home.dir().file("library.sqlite"));
        database->createSchema();
        preferences = std::make_shared<Data::LibraryPreferences>(*database);
        control->setStartupPhase(3);
        token = pairAndLogin("search-1");
    }
    // Besides returning the reply, a successful call fills `search` through the factory. The model
    // hangs on the client's own view stack, so the token decides which later searches find it.
    CurlReply openSearchView(const std::string& client)
    {
        return post("/view/item", "viewType=globalSearch&offset=0&limit=10", client);
    }
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<FakeSearchModel> search;
    std::string token;
};

}  // namespace

TEST_F(SearchRoutesTest, ANewTextOrNewSourcesAnswerWithTheFirstResultsPage)
{
    // Before the client opened its search view there is nothing to search with.
    EXPECT_EQ(post("/search/newquery", "query=Bach", token).status, 404);
    // The body is a valid one, so the 404 can only come from the missing view and not from the
    // sources.
    EXPECT_EQ(post("/search/setsources", "sources=[6000]", token).status, 404);
    ASSERT_EQ(openSearchView(token).status, 200);
    ASSERT_TRUE(search);

    struct Case {
        const char* name;
        std::string route;
        std::string body;
        int status;
        std::string reply;
    };
    // The cases share one model and run in order: the fourth reply still shows the query " Bach "
    // set by the third. In the mixed array -1 is below zero, 2.5 is no integer and 4294967296 is
    // one more than 32 unsigned bits hold, so only 5000 and 6000 remain. The query "nothing"
    // stands last because its text stays in the model and would turn later successful searches
    // into 404.
    const std::vector<Case> cases = {
        {"no query", "/search/newquery", "other=1", 400, ""},
        {"an empty query", "/search/newquery", "query=", 400, ""},
        {"the text kept as sent, blanks included", "/search/newquery", "query=+Bach+", 200,
         "{\"viewId\":0,\"query\":\" Bach \",\"sources\":[]}"},
        {"integers kept in order, other elements skipped", "/search/setsources",
         "sources=[5000,%22six%22,-1,2.5,6000,4294967296]", 200,
         "{\"viewId\":0,\"query\":\" Bach \",\"sources\":[5000,6000]}"},
        {"no sources field", "/search/setsources", "query=x", 400, ""},
        {"an empty array", "/search/setsources", "sources=[]", 400, ""},
        {"an object", "/search/setsources", "sources={}", 400, ""},
        {"malformed JSON", "/search/setsources", "sources=[1,", 400, ""},
        {"only elements that are not sources", "/search/setsources", "sources=[-1,1e2,%22x%22]", 400, ""},
        {"a search without a page answers 404", "/search/newquery", "query=nothing", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post(c.route, c.body, token);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.reply);
        // A successful answer is JSON; every refusal must say explicitly that its body is empty,
        // which the else branch checks.
        if (c.status == 200)
            EXPECT_NE(reply.headers.find("Content-Type: application/json\r\n"), std::string::npos);
        else
            EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos);
    }
    // Refused sources changed nothing.
    EXPECT_EQ(search->sources, (std::vector<std::uint32_t>{5000, 6000}));

    // Replaces the text "nothing" left by the last case, without which the setsources call below
    // would answer 404.
    ASSERT_EQ(post("/search/newquery", "query=Bach", token).status, 200);
    // Sources are neither sorted nor made unique: 6000 is sent twice and comes back twice, in the
    // order given.
    const auto reply = post("/search/setsources", "sources=[6000,5002,6000]", token);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"viewId\":0,\"query\":\"Bach\",\"sources\":[6000,5002,6000]}");
    // The first page of five, asked to reload when the model passes false.
    EXPECT_EQ(search->slices.back(), (std::pair<std::uint64_t, std::uint64_t>{0, 5}));
    search->flag = false;
    EXPECT_EQ(post("/search/newquery", "query=Bach", token).status, 200);
    EXPECT_TRUE(search->reloadFlags.back());

    // Another client has its own stack: no search view there.
    const std::string other = pairAndLogin("search-2");
    EXPECT_EQ(post("/search/newquery", "query=Bach", other).status, 404);
}

TEST_F(SearchRoutesTest, ASearchOvertakenByTheNextIsAnsweredAndTheNextGetsItsOwnPage)
{
    // The view is opened while the model still answers at once; only the searches after it are
    // held back.
    ASSERT_EQ(openSearchView(token).status, 200);
    search->answersAtOnce = false;
    const std::vector<std::string> args = {"-H", "X-App-Auth: " + token, "--data", "query=Bach"};
    // curl runs on another thread because this one has to go on pumping while the request is open.
    // The arguments are copied before the URL is added, since args is const and captured by
    // reference.
    auto first = std::async(std::launch::async, [&] {
        auto a = args;
        a.push_back(url("/search/newquery"));
        return runCurl(a);
    });
    // The second search may start only once the first has stored its completion. Otherwise the two
    // requests could arrive in either order and the wrong one would be overtaken.
    ASSERT_TRUE(pumpUntil([&] { return search->pending != nullptr; }));
    auto second = std::async(std::launch::async, [&] {
        return runCurl({"-H", "X-App-Auth: " + token, "--data", "query=Mozart", url("/search/newquery")});
    });
    // The second search takes the place of the first, whose request is answered then.
    ASSERT_TRUE(pumpUntil([&] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto overtaken = first.get();
    EXPECT_EQ(overtaken.exitStatus, 0);
    EXPECT_EQ(overtaken.status, 503);
    EXPECT_EQ(overtaken.body, "");
    // Both conditions are needed: finish() does nothing without a completion, and the text shows
    // that the one waiting belongs to Mozart.
    ASSERT_TRUE(pumpUntil([&] { return search->text == "Mozart" && search->pending != nullptr; }));
    search->finish();
    // get() blocks this thread, so the pumping is done first, until the second reply is there.
    pumpUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto answered = second.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "{\"viewId\":0,\"query\":\"Mozart\",\"sources\":[]}");
}

TEST_F(SearchRoutesTest, TheHistoryKeepsElevenQueriesNewestFirstAndSurvivesInTheLibrary)
{
    // Reads the history through the route and checks status and type each time, so the comparisons
    // below only deal with the body.
    const auto past = [&] {
        const auto reply = curl({"-H", "X-App-Auth: " + token, url("/search/pastqueries")});
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.headers.find("Content-Type: application/json\r\n"), std::string::npos);
        return reply.body;
    };
    EXPECT_EQ(past(), "[]");
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string history;
    };
    // Each case builds on the history the one before left. The refused request leaves it at "[]",
    // and repeating the empty query swaps the two entries instead of adding a third.
    std::vector<Case> cases = {
        {"no query field", "other=x", 400, "[]"},
        {"an empty query is kept", "query=", 204, "[\"\"]"},
        {"a text with a quote", "query=say+%22hi%22", 204, "[\"say \\\"hi\\\"\",\"\"]"},
        {"a known query moves to the front, once", "query=", 204, "[\"\",\"say \\\"hi\\\"\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = post("/search/savequery", c.body, token);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos);
        EXPECT_EQ(past(), c.history);
    }
    // Two entries are there already, so twelve more make fourteen. Only the newest eleven stay:
    // q11 down to q1, while q0, the empty query and the quoted text fall out.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(post("/search/savequery", "query=q" + std::to_string(i), token).status, 204);
    const std::string expected =
        "[\"q11\",\"q10\",\"q9\",\"q8\",\"q7\",\"q6\",\"q5\",\"q4\",\"q3\",\"q2\",\"q1\"]";
    EXPECT_EQ(past(), expected);

    // The preferences work on the database object, so they go first. With both closed, the shell
    // reads the file itself and not anything still held in memory.
    preferences.reset();
    database.reset();
    // The stored value is the same JSON text the route returned; the added newline is the one the
    // shell prints after a row.
    EXPECT_EQ(sqliteShell(home.dir().file("library.sqlite"),
                          "SELECT value FROM preferences WHERE name = 'SearchQueriesHistory';"),
              expected + "\n");
}

TEST_F(SearchRoutesTest, AllSourcesNameEverySidebarRootByItsKey)
{
    // The six entries of the sidebar give six objects in the same order. The play queue comes out
    // with id 0 and an empty name rather than being left out.
    const auto reply = curl({"-H", "X-App-Auth: " + token, url("/search/allsources")});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[{\"id\":2000,\"name\":\"" + Data::sourceListSpecialItemName(2000) +
                              "\"},{\"id\":6000,\"name\":\"" + Data::sourceListSpecialItemName(6000) +
                              "\"},{\"id\":5002,\"name\":\"TIDAL\"},{\"id\":5007,\"name\":\"\"},{\"id\":3000,\"name\":\"" +
                              Data::sourceListSpecialItemName(3000) + "\"},{\"id\":0,\"name\":\"\"}]");
    // Without a token, no route of the family answers.
    for (const auto& path : {"/search/allsources", "/search/pastqueries"})
        EXPECT_EQ(curl({url(path)}).status, 401) << path;
    // The body is complete, so the 401 comes from the missing token alone.
    EXPECT_EQ(post("/search/savequery", "query=x").status, 401);
}

}  // namespace TestFile_remote_routes_SearchRoutesTest
