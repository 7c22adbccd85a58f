// SPDX-License-Identifier: GPL-3.0-or-later
// A client edits the rules and filter columns of a smart playlist page through curl; the
// playlist's stored rule tree is then read back from the library file with the sqlite3 shell.

#include "presenters/filters/RemoteFilterEdits.h"

#include "library/playlists/Playlist.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"
#include "presenters/pages/StackPage.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/remote/navigation/FakeStackPage.h"

#include <rapidjson/document.h>

namespace TestFile_presenters_navigation_RemoteFilterEditsTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// A section of a title and a content kind, every other member empty.
Data::StackSection sectionOf(const char* title, Data::StackContentKind kind)
{
    Data::StackSection section;
    section.title = title;
    section.kind = kind;
    return section;
}

constexpr int kTracksLocal = 38;

// The page of a smart playlist with a filter browser of three criteria.
class SmartPlaylistPage : public Controller::StackPage {
public:
    // Set by the fixture right after construction; playlistRef hands it on, which ties the edits
    // to the stored playlist.
    std::int64_t playlistId = 0;
    std::vector<Data::FilterBrowserColumn> columns;
    int applied = 0;

    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    Controller::PageHeaderType headerType() const override { return Controller::PageHeaderType::playlist; }
    std::optional<Controller::PlaylistRef> playlistRef() const override
    {
        Controller::PlaylistRef ref;
        ref.localId = playlistId;
        return ref;
    }
    Data::PlaylistType playlistType() const override { return Data::PlaylistType::smart; }
    // The completion runs before this returns, so the page has its one section without any
    // waiting.
    void buildSections(std::function<void()> completion) override
    {
        sections = {sectionOf("Tracks", kTracksLocal)};
        completion();
    }
    // The numbers are what a client sends as criteriaIndex: 2 turns a column into "Album", and 3
    // is refused because no entry has it.
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override
    {
        return {{0, "Artist"}, {1, "Grouping"}, {2, "Album"}};
    }
    // Works on a copy, so the stored columns keep just the criterion and selection they were
    // given, and the values are filled in afresh at each call. The title counts the selection: two
    // selected values read "2 chosen", an empty selection "0 chosen".
    std::vector<Data::FilterBrowserColumn> filterValues() const override
    {
        auto shown = columns;
        for (auto& column : shown) {
            // The positions in this list are the indexes a client selects by: 0 is the row for all
            // values, 1 is "Bop" and 2 is "Jazz".
            column.values = {{true, std::nullopt, "All", "All"}, {false, "Bop", "Bop", "Bop"},
                             {false, "Jazz", "Jazz", "Jazz"}};
            column.valuesTitle = std::to_string(column.selection.size()) + " chosen";
        }
        return shown;
    }
    // The new list replaces the old one whole, so a column that is absent from it is gone. The
    // other two arguments play no part here.
    void applyFilterValues(std::vector<Data::FilterBrowserColumn> changed, std::size_t, bool) override
    {
        columns = std::move(changed);
        ++applied;
    }
};

// Starts from the criterion's default row and overwrites the comparison and both constants, then
// turns the row into a predicate the way the rule editor's rows are turned.
Data::Predicate ruleOf(std::size_t criterion, std::size_t comparison, std::int64_t number, const std::string& text)
{
    auto row = Data::defaultRuleRow(criterion, {});
    // A comparison is a position in the criterion's own list, so the same number differs in
    // meaning: 4 is "at least" for criterion 27 but "contains" for criterion 0 in the playlist
    // saved below.
    row.selectedComparison = comparison;
    row.integerValue = number;
    row.stringValue = text;
    return Data::predicateOfRuleRow(row);
}

class RemoteFilterEditsTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = "Late jazz";
        playlist.type = Data::PlaylistType::smart;
        // year ≥ 1990 and title contains "Jazz".
        playlist.predicateText = Data::Predicate::toJsonText(
            Data::predicateOfRules("all", {ruleOf(27, 4, 1990, ""), ruleOf(0, 4, 0, "Jazz")}));
        // A failed save leaves this method at once, so the id below is read only after the row was
        // stored.
        ASSERT_TRUE(playlist.save());
        playlistId = *playlist.playlistId;
        // Lends the database without owning it; the library member remains the owner.
        database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        // Each built page replaces the one held in the fixture, so the test reaches the latest
        // page through that member, and it is null until the first stack request has been
        // answered.
        host.navigation.buildStackPage = [this](const Data::NavItem&, int) {
            page = std::make_shared<SmartPlaylistPage>();
            page->playlistId = playlistId;
            return Controller::remoteStackPage(page, database);
        };
        // The models are kept in the order they are made, so the first entry stays the same object
        // while the test compares its stale count.
        host.navigation.makeListModel = [this](int, const Remote::RemoteViewSection& section) {
            models.push_back(std::make_shared<FakeListModel>(section.viewType));
            return models.back();
        };
    }

    // The method is always spelled out, because curl would otherwise choose it by the presence of
    // a body. With an empty body no --data is passed, which is how the POST requests without a
    // form are made.
    CurlReply ask(const std::string& method, const std::string& path, const std::string& body = "")
    {
        std::vector<std::string> args{"-X", method, "-H", "X-App-Auth: " + token};
        if (!body.empty()) args.insert(args.end(), {"--data", body});
        args.push_back(url(path));
        return curl(args);
    }

    LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::int64_t playlistId = 0;
    std::shared_ptr<SmartPlaylistPage> page;
    std::vector<std::shared_ptr<FakeListModel>> models;
    std::string token;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(RemoteFilterEditsTest, RuleAndColumnEditsAreStoredInThePlaylistAndRefetchTheClientsViews)
{
    control->setStartupPhase(3);
    token = pairAndLogin("smart-1");
    // This request has to succeed before the page is touched, since it is what creates it. The
    // slice asked for afterwards belongs to the same set-up: the loop below reads the first list
    // model, which must exist by then.
    ASSERT_EQ(ask("POST", "/view/stack", "viewType=playlistDetails&integerId=" + std::to_string(playlistId)).status,
              200);
    page->contentChanged(true);
    ASSERT_EQ(ask("POST", "/view/item", "viewType=tracksLocal&integerId=0&otherIntegerId=0").status, 200);

    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::vector<std::string> parts;  // texts the reply holds
    };
    // The order matters, as each case works on what the earlier ones left. Two rules are stored,
    // so the added one gets index 2; deleting rule 1 moves it down to 1, and a second delete at 2
    // is refused. The columns go from Artist and Grouping to Artist and Album, then to Album
    // alone. Of the entries [2,"1",9] two are counted, while [2,0] includes the row for all values
    // and empties the selection.
    const std::vector<Case> cases = {
        {"GET", "/view/filters/0", "", 200, {"{\"hasRules\":true,\"rulesCompound\":{\"selectedId\":\"all\""}},
        {"POST", "/view/filters/0/rulesCompound", "rulesCompound=none", 200, {"\"selectedId\":\"none\""}},
        {"POST", "/view/filters/0/addRule", "", 200, {"\"hasRules\":true"}},
        {"GET", "/view/filters/0/rule/2", "", 200,
         {"{\"criteria\":{\"id\":\"title\",", "\"selectedComparison\":\"equalTo\",\"constantType\":\"string\","
                                             "\"integerValue\":0,\"integerValue2\":0,\"stringValue\":\"\"}"}},
        {"GET", "/view/filters/0/rule/3", "", 400, {}},
        {"POST", "/view/filters/0/rule/2/criteria", "criteriaId=Title", 400, {}},
        {"POST", "/view/filters/0/rule/2/criteria", "criteriaId=track_id", 400, {}},
        // A fresh release-date rule starts at 2000-01-01 (noon, the start of its Julian day).
        {"POST", "/view/filters/0/rule/2/criteria", "criteriaId=releaseDate", 200,
         {"\"constantType\":\"date\",\"integerValue\":946728000,\"integerValue2\":946728000"}},
        {"POST", "/view/filters/0/rule/2/values", "selectedComparison=between&integerValue=0", 400, {}},
        {"POST", "/view/filters/0/rule/2/values", "selectedComparison=between&integerValue=0&integerValue2=86400", 200,
         {"\"selectedComparison\":\"between\"", "\"integerValue\":-43200,\"integerValue2\":43200"}},
        {"POST", "/view/filters/0/rule/0/values", "selectedComparison=contains&integerValue=3", 400, {}},
        {"POST", "/view/filters/0/rule/0/values", "selectedComparison=lessThan&integerValue=abc", 400, {}},
        {"POST", "/view/filters/0/rule/0/values", "selectedComparison=lessThan&integerValue=2001x", 200,
         {"\"selectedComparison\":\"lessThan\",\"constantType\":\"integer\",\"integerValue\":2001"}},
        {"DELETE", "/view/filters/0/rule/1", "", 200, {"\"selectedId\":\"none\""}},
        {"DELETE", "/view/filters/0/rule/2", "", 400, {}},
        // The filter columns of the same page.
        {"GET", "/view/filters/0/filter/availableCriteria", "", 200, {"[\"Artist\",\"Grouping\",\"Album\"]"}},
        {"POST", "/view/filters/0/addFilter", "", 200, {"\"filtersRows\":[{\"name\":\"Artist\",\"value\":\"0 chosen\"}]"}},
        {"POST", "/view/filters/0/addFilter", "", 200, {"{\"name\":\"Grouping\""}},
        {"POST", "/view/filters/0/filter/1/selectedValues", "selectedValuesIndexes=[2,\"1\",9]", 200,
         {"\"criteria\":1,", "\"valuesTitle\":\"2 chosen\""}},
        {"POST", "/view/filters/0/filter/1/selectedValues", "selectedValuesIndexes=[2,0]", 200,
         {"\"valuesTitle\":\"0 chosen\"", "\"isAllSelected\":true,\"isSelected\":true"}},
        {"POST", "/view/filters/0/filter/1/criteria", "criteriaIndex=3", 400, {}},
        {"POST", "/view/filters/0/filter/1/criteria", "criteriaIndex=2", 200, {"\"criteria\":2,\"criteriaName\":\"Album\""}},
        {"DELETE", "/view/filters/0/filter/5", "", 400, {}},
        {"DELETE", "/view/filters/0/filter/0", "", 200, {"\"filtersRows\":[{\"name\":\"Album\""}},
    };
    int changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body);
        // Taken anew for each case, so that a refused request is compared with the count just
        // before it and not with the start.
        const int staleBefore = models.front()->stale;
        const auto reply = ask(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        for (const auto& part : c.parts) EXPECT_TRUE(contains(reply.body, part)) << reply.body;
        if (c.status != 200) { EXPECT_EQ(models.front()->stale, staleBefore); }  // a refusal changes nothing
        // Reads and refusals are left out: of the 24 cases, 4 are GET requests and 8 are refused
        // changes, which leaves 12 expected marks.
        if (c.method != "GET" && c.status == 200) ++changes;
    }
    // Every accepted change (and nothing else) marked the client's view to refetch.
    EXPECT_EQ(models.front()->stale, changes);
    // Two columns were added, the second was switched to criterion 2 and the first was deleted, so
    // the one left carries criterion 2.
    EXPECT_EQ(page->columns.size(), 1u);
    EXPECT_EQ(page->columns.front().criteria, 2);

    const auto criteria = ask("GET", "/view/filters/0/rule/availableCriteria");
    rapidjson::Document list;
    list.Parse(criteria.body.c_str());
    // Both checks stop the test, because indexing a value that is no array, or reading entry 36 of
    // a shorter one, is not allowed.
    ASSERT_TRUE(list.IsArray()) << criteria.body;
    ASSERT_EQ(list.Size(), 37u);
    EXPECT_STREQ(list[0]["id"].GetString(), "title");
    EXPECT_STREQ(list[36]["id"].GetString(), "locationRelPath");

    // The library file as another program reads it: not(or(year < 2001, releaseDate between
    // the Julian days of 1970-01-01 and -02)).
    database->close();
    std::string stored = sqliteShell(library.path, "SELECT predicate FROM playlists WHERE playlist_id = " +
                                                       std::to_string(playlistId) + ";");
    // Removing the last character of an empty string is undefined, so an empty answer ends the
    // test here. The character removed is the line break the shell prints after the row.
    ASSERT_FALSE(stored.empty());
    stored.pop_back();
    // Turns the stored tree back into a join and a flat list of rules, so the comparison does not
    // depend on how the JSON is laid out.
    const auto rules = Data::rulesOfPredicate(Data::Predicate::fromJsonText(stored));
    EXPECT_EQ(rules.join, "none");
    ASSERT_EQ(rules.rules.size(), 2u);
    EXPECT_EQ(rules.rules[0].comparisonType, static_cast<std::int32_t>(Data::ComparisonType::lessThan));
    // The client sent "2001x": the leading digits were taken and the rest dropped, whereas "abc",
    // which has none, was refused.
    EXPECT_EQ(rules.rules[0].right.integers, (std::vector<std::int64_t>{2001}));
    ASSERT_EQ(rules.rules[1].right.args.size(), 2u);
    // The client sent the seconds 0 and 86400. The Unix epoch is Julian date 2440587.5, so they
    // fall at 2440587.5 and 2440588.5 and are stored as the whole days 2440587 and 2440588. Each
    // such day starts at noon, which is why the reply gave -43200 and 43200.
    EXPECT_EQ(rules.rules[1].right.args[0].integers, (std::vector<std::int64_t>{2440587}));
    EXPECT_EQ(rules.rules[1].right.args[1].integers, (std::vector<std::int64_t>{2440588}));
}

// A negated constant is a valid tree that cannot be shown as a list of rules, so reading, adding,
// changing and deleting rules are all refused. Choosing a compound is the way out, as it starts a
// new tree.
TEST_F(RemoteFilterEditsTest, ANotOverAConstantHasNoRulesToEditButTakesANewCompound)
{
    // Written straight into the library before the page is asked for, replacing the two rules that
    // the fixture stored.
    execSql(*library.db, "UPDATE playlists SET predicate = '" +
                             Data::Predicate::toJsonText(Data::Predicate(Data::CompoundType::notPredicate,
                                                                         {Data::Predicate(true)})) +
                             "' WHERE playlist_id = " + std::to_string(playlistId));
    control->setStartupPhase(3);
    token = pairAndLogin("smart-2");
    ASSERT_EQ(ask("POST", "/view/stack", "viewType=playlistDetails&integerId=" + std::to_string(playlistId)).status,
              200);
    page->contentChanged(true);
    for (const auto& [method, path, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"GET", "/view/filters/0/rule/0", ""},
             {"POST", "/view/filters/0/addRule", ""},
             {"POST", "/view/filters/0/rule/0/criteria", "criteriaId=year"},
             {"POST", "/view/filters/0/rule/0/values", "selectedComparison=equalTo&integerValue=1"},
             {"DELETE", "/view/filters/0/rule/0", ""}})
        EXPECT_EQ(ask(method, path, body).status, 400) << method << " " << path;
    // The criteria a rule could test are still listed: the playlist has a rule tree.
    EXPECT_EQ(ask("GET", "/view/filters/0/rule/availableCriteria").body.rfind("[{\"id\":\"title\",", 0), 0u);
    // The old constant is not carried over: what is stored afterwards is an "or" without any
    // members, to which rules can be added again.
    const auto changed = ask("POST", "/view/filters/0/rulesCompound", "rulesCompound=any");
    EXPECT_EQ(changed.status, 200);
    EXPECT_TRUE(contains(changed.body, "\"selectedId\":\"any\"")) << changed.body;
    EXPECT_EQ(queryText(*library.db, "SELECT predicate FROM playlists WHERE playlist_id = " + std::to_string(playlistId)),
              Data::Predicate::toJsonText(Data::Predicate(Data::CompoundType::orPredicate, {})));

    // A choice outside the rule's list is refused, not moved to the nearest one.
    EXPECT_EQ(ask("POST", "/view/filters/0/addRule").status, 200);
    // The compound was empty, so the rule just added has index 0.
    EXPECT_EQ(ask("POST", "/view/filters/0/rule/0/criteria", "criteriaId=rating").status, 200);
    // The stored text after the switch to the rating criterion, against which both refused values
    // are compared.
    const auto before = queryText(*library.db, "SELECT predicate FROM playlists");
    // The refused values come first, because the accepted 5 rewrites the stored rule and the text
    // taken above would no longer match. 6 and 5 lie on either side of the upper end of the list,
    // and -1 lies below its start.
    for (const auto& [value, status] : std::vector<std::pair<std::string, int>>{{"6", 400}, {"-1", 400}, {"5", 200}}) {
        const auto reply = ask("POST", "/view/filters/0/rule/0/values", "selectedComparison=equalTo&integerValue=" + value);
        EXPECT_EQ(reply.status, status) << value;
        // The status alone would not show a value that was refused but stored all the same, so the
        // library is read again.
        if (status == 400) { EXPECT_EQ(queryText(*library.db, "SELECT predicate FROM playlists"), before); }
        if (status == 200) { EXPECT_TRUE(contains(reply.body, "\"constantType\":\"singleChoice\",\"integerValue\":5,")); }
    }
}

}  // namespace TestFile_presenters_navigation_RemoteFilterEditsTest
