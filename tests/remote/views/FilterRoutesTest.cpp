// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor routes as a client calls them with curl: what each request hands the
// page, what is refused before the page is looked up, and whose views refetch after a change.

#include "remote/views/FilterRoutes.h"

#include "tests/remote/core/RemoteFixture.h"
#include "tests/remote/navigation/FakeStackPage.h"

namespace TestFile_remote_views_FilterRoutesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Kind = Remote::FilterEdit::Kind;

namespace {

// A page whose filters editor answers what the test says and remembers what it was asked.
class FilterPage : public FakeStackPage {
public:
    // Grows by one per call, in request order, so a test compares the size before and after a
    // request to learn whether the page was asked at all.
    std::vector<Remote::FilterEdit> edits;
    // The first member is the document sent back to the client; the second says whether the edit
    // changed anything, which decides whether that client's views are marked stale. Tests
    // overwrite it to act out a refusal or a plain read.
    Remote::FilterEditOutcome answer{"{\"done\":true}", true};
    Remote::FilterEditOutcome editFilters(const Remote::FilterEdit& edit) override
    {
        edits.push_back(edit);
        return answer;
    }
};

class FilterRoutesTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Ignores the item asked for and hands out a new page each time. The fixture keeps a share
        // of each, so pages[0] belongs to the first client that posted to /view/stack and pages[1]
        // to the second.
        host.navigation.buildStackPage = [this](const Data::NavItem&, int) {
            auto page = std::make_shared<FilterPage>();
            Remote::RemoteViewSection section;
            section.viewType = 47;  // tracks of a streaming playlist; any kind the fake lists
            page->views = {section};
            pages.push_back(page);
            return page;
        };
        host.navigation.makeListModel = [this](int, const Remote::RemoteViewSection& section) {
            auto model = std::make_shared<FakeListModel>(section.viewType);
            models.push_back(model);
            return model;
        };
    }
    std::vector<std::shared_ptr<FilterPage>> pages;
    std::vector<std::shared_ptr<FakeListModel>> models;

    // Adds --data only for a body with text, so a bodiless POST such as addFilter goes out without
    // form fields. The path is relative; url() completes it with the test server's address.
    CurlReply ask(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& token)
    {
        std::vector<std::string> args{"-X", method, "-H", "X-App-Auth: " + token};
        if (!body.empty()) args.insert(args.end(), {"--data", body});
        args.push_back(url(path));
        return curl(args);
    }
};

}  // namespace

TEST_F(FilterRoutesTest, EachRouteHandsThePageItsEditOrRefusesItBeforeTheLookup)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("filters-1");
    ASSERT_EQ(post("/view/stack", "viewType=playlistDetails&integerId=3", token).status, 200);
    FilterPage& page = *pages.back();
    page.completion(true);

    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::optional<Kind> kind;  // none: the page is not asked
        std::uint64_t index = 0;
        std::string text = "";
    };
    // Compound Any answers 404 and a missing rulesCompound field 400, both without asking the
    // page. CRITERIAINDEX=4 is accepted, so that field name is read without regard to case. Twenty
    // nines exceed the largest unsigned 64-bit value, 18446744073709551615, so such an index is
    // 400, whereas 5 can be read but names no filters editor here and gives 404.
    const std::vector<Case> cases = {
        {"POST", "/view/filters/0/rulesCompound", "rulesCompound=none", 200, Kind::rulesCompound, 0, "none"},
        {"POST", "/view/filters/0/rulesCompound", "rulesCompound=Any", 404, std::nullopt},
        {"POST", "/view/filters/9/rulesCompound", "rulesCompound=Any", 404, std::nullopt},
        {"POST", "/view/filters/0/rulesCompound", "other=all", 400, std::nullopt},
        {"GET", "/view/filters/0/filter/availableCriteria", "", 200, Kind::filterCriteria},
        {"POST", "/view/filters/0/addFilter", "", 200, Kind::addFilter},
        {"DELETE", "/view/filters/0/filter/2", "", 200, Kind::removeFilter, 2},
        {"GET", "/view/filters/0/filter/1", "", 200, Kind::filterColumn, 1},
        {"POST", "/view/filters/0/filter/1/criteria", "CRITERIAINDEX=4", 200, Kind::filterColumnCriterion, 1},
        {"POST", "/view/filters/0/filter/1/criteria", "", 400, std::nullopt},
        {"POST", "/view/filters/0/filter/1/criteria", "criteriaIndex=-1", 400, std::nullopt},
        {"POST", "/view/filters/0/filter/1/criteria", "criteriaIndex=x", 400, std::nullopt},
        {"POST", "/view/filters/0/filter/1/selectedValues", "selectedValuesIndexes=[\"2\",5,\"x\",1]", 200,
         Kind::filterSelection, 1},
        {"GET", "/view/filters/0/rule/3", "", 200, Kind::rule, 3},
        {"GET", "/view/filters/0/rule/availableCriteria", "", 200, Kind::ruleCriteria},
        {"POST", "/view/filters/0/addRule", "", 200, Kind::addRule},
        {"POST", "/view/filters/0/rule/0/criteria", "criteriaId=releaseDate", 200, Kind::ruleCriterion, 0,
         "releaseDate"},
        {"POST", "/view/filters/0/rule/0/criteria", "criteria=title", 400, std::nullopt},
        {"POST", "/view/filters/0/rule/1/values", "selectedComparison=between&integerValue=12abc", 200,
         Kind::ruleValues, 1, "between"},
        {"POST", "/view/filters/0/rule/1/values", "integerValue=1", 400, std::nullopt},
        {"DELETE", "/view/filters/0/rule/1", "", 200, Kind::removeRule, 1},
        {"DELETE", "/view/filters/99999999999999999999/rule/1", "", 400, std::nullopt},
        {"GET", "/view/filters/0/rule/99999999999999999999", "", 400, std::nullopt},
        {"GET", "/view/filters/5/rule/0", "", 404, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body);
        const std::size_t before = page.edits.size();
        const auto reply = ask(c.method, c.path, c.body, token);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.status == 200 ? "{\"done\":true}" : "");
        // ASSERT, since the checks below read edits.back(): with no new edit that would be an
        // earlier row's, or nothing at all.
        ASSERT_EQ(page.edits.size(), before + (c.kind ? 1 : 0));
        if (!c.kind) continue;
        EXPECT_EQ(page.edits.back().kind, *c.kind);
        EXPECT_EQ(page.edits.back().index, c.index);
        EXPECT_EQ(page.edits.back().text, c.text);
    }
    const auto& edits = page.edits;
    // Returns a copy of the first edit of that kind and reads through the iterator without testing
    // for end, so call it only for kinds the table above has recorded.
    const auto find = [&](Kind kind) { return *std::find_if(edits.begin(), edits.end(), [&](auto& e) { return e.kind == kind; }); };
    EXPECT_EQ(find(Kind::filterColumnCriterion).criteriaIndex, 4u);
    // The list sent was ["2",5,"x",1]: the quoted 2 and the bare 5 count, reading stops at x, and
    // the 1 after it is dropped.
    EXPECT_EQ(find(Kind::filterSelection).choices, (std::vector<std::uint64_t>{2, 5}));
    // Sent as 12abc: the leading digits count and the tail is ignored, unlike criteriaIndex=x,
    // which is refused.
    EXPECT_EQ(find(Kind::ruleValues).integerValue, 12);
    // Fields the request left out stay unset rather than becoming 0 or an empty list, so the page
    // can tell the two apart.
    EXPECT_FALSE(find(Kind::ruleValues).integerValue2);
    EXPECT_FALSE(find(Kind::ruleValues).enumChoices);

    // Refusals: an empty document is 400, except for the criteria lists, which answer an
    // empty 200.
    page.answer = {"", false};
    EXPECT_EQ(ask("POST", "/view/filters/0/addRule", "", token).status, 400);
    const auto criteria = ask("GET", "/view/filters/0/rule/availableCriteria", "", token);
    EXPECT_EQ(criteria.status, 200);
    EXPECT_EQ(criteria.body, "");
}

TEST_F(FilterRoutesTest, AChangeRefetchesOnlyTheRequestingClientsViews)
{
    control->setStartupPhase(3);
    const std::string first = pairAndLogin("filters-a");
    const std::string second = pairAndLogin("filters-b");
    ASSERT_EQ(post("/view/stack", "viewType=playlistDetails&integerId=3", first).status, 200);
    ASSERT_EQ(post("/view/stack", "viewType=playlistDetails&integerId=3", second).status, 200);
    for (const auto& page : pages) page->completion(true);
    // One list model is made per opened view, in this order, so models[0] is the first client's
    // and models[1] the second's.
    ASSERT_EQ(post("/view/item", "viewType=tracksOfStreamingPlaylist", first).status, 200);
    ASSERT_EQ(post("/view/item", "viewType=tracksOfStreamingPlaylist", second).status, 200);
    ASSERT_EQ(models.size(), 2u);

    // Reading changes nothing; a change marks the first client's view only.
    pages[0]->answer = {"{\"done\":true}", false};
    EXPECT_EQ(ask("GET", "/view/filters/0/filter/0", "", first).status, 200);
    EXPECT_EQ(models[0]->stale, 0);
    pages[0]->answer = {"{\"done\":true}", true};
    EXPECT_EQ(ask("POST", "/view/filters/0/addRule", "", first).status, 200);
    EXPECT_EQ(models[0]->stale, 1);
    // Both clients stacked the same playlist, so this would fail if views were matched by what
    // they show rather than by who asked.
    EXPECT_EQ(models[1]->stale, 0);
    // The other client's page is its own: the first client cannot reach it.
    EXPECT_EQ(ask("POST", "/view/filters/1/addRule", "", first).status, 404);
    // The status alone would not rule out that the edit had been handed over before the refusal;
    // the empty list does.
    EXPECT_TRUE(pages[1]->edits.empty());
}

TEST(FilterRouteFields, PositionListsReadAsEachRouteDefines)
{
    using Positions = std::optional<std::vector<std::uint64_t>>;
    struct Case {
        std::string text;
        Positions selected;  // the selected-values reading
        Positions choices;   // the enum-choices reading
    };
    // A nullopt means the text was refused as a whole, an empty vector that it was a list with
    // nothing usable in it. In the fourth row -1, true, null, the object and the nested list are
    // passed over and 4 is kept. Only the row with x splits the two readings: the selection keeps
    // the 2 and 5 read so far, the choices reject everything.
    const std::vector<Case> cases = {
        {"[0,2]", std::vector<std::uint64_t>{0, 2}, std::vector<std::uint64_t>{0, 2}},
        {"[\"0\",\"2\"]", std::vector<std::uint64_t>{0, 2}, std::vector<std::uint64_t>{0, 2}},
        {"[1.5]", std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{}},
        {"[-1,true,null,{},[3],4]", std::vector<std::uint64_t>{4}, std::vector<std::uint64_t>{4}},
        {"[\"2\",5,\"x\",1]", std::vector<std::uint64_t>{2, 5}, std::nullopt},
        {"{\"a\":1}", std::nullopt, std::nullopt},
        {"[1,", std::nullopt, std::nullopt},
        {"[]", std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{}},
    };
    for (const auto& c : cases) {
        // The flag picks the reading: false for selected values, true for enum choices.
        EXPECT_EQ(Remote::readPositions(c.text, false), c.selected) << c.text;
        EXPECT_EQ(Remote::readPositions(c.text, true), c.choices) << c.text;
    }
}

}  // namespace TestFile_remote_views_FilterRoutesTest
