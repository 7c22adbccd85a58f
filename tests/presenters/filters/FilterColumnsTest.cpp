// SPDX-License-Identifier: GPL-3.0-or-later
// Filter columns as remote clients see and change them (a column given another criterion
// drops the choice it had), and the identity of page sections.

#include "presenters/filters/FiltersEditorModel.h"
#include "presenters/filters/RemoteFilterEdits.h"
#include "presenters/filters/RemoteStackEntries.h"
#include "presenters/pages/StackPage.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_presenters_filters_FilterColumnsTest {

using namespace Corvelane;
using Data::FilterBrowserColumn;
using Data::FilterValue;

namespace {

// A section of a title and a content kind, every other member empty.
Data::StackSection sectionOf(const char* title, Data::StackContentKind kind)
{
    Data::StackSection section;
    section.title = title;
    section.kind = kind;
    return section;
}

// Stands in for a real page. The columns and names are plain public members that a test sets
// directly, and every write that goes through applyFilterValues replaces the columns and raises
// applyCount, so a test can tell a refused edit from one written back with the same contents.
class FilterPage : public Controller::StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::localGenresBrowse; }
    Controller::PageHeaderType headerType() const override { return Controller::PageHeaderType::none; }
    // Completion runs inside the call, so a page counts as built as soon as buildSections returns.
    void buildSections(std::function<void()> completion) override { completion(); }
    std::vector<FilterBrowserColumn> filterValues() const override { return columns; }
    std::vector<Data::FilterCriteriaName> filterCriteriaNames() const override { return names; }
    void applyFilterValues(std::vector<FilterBrowserColumn> applied, std::size_t, bool) override
    {
        columns = std::move(applied);
        ++applyCount;
    }

    std::vector<FilterBrowserColumn> columns;
    std::vector<Data::FilterCriteriaName> names;
    int applyCount = 0;
};

// Keeps the stack entries in memory and counts the reloads of two open lists, so a test can see
// which list an applied filter reached.
class Control : public Remote::RemoteStackEntries {
public:
    // The mutex is recursive, so code that already holds it may ask for it again on the same
    // thread.
    std::recursive_mutex& lock() override { return m_lock; }
    std::vector<Remote::RemoteStackEntry>& stackEntries() override { return entries; }
    std::vector<Remote::OpenListModel> openListModels(const std::string& key) override
    {
        if (key != "client") return {};
        // The other section comes first on purpose of the check: code that reloaded the first list
        // without comparing sections would raise otherReloads. Both callbacks hold this, so the
        // control has to outlive the models it hands out.
        return {{otherSection, [this] { ++otherReloads; }}, {pageSection, [this] { ++pageReloads; }}};
    }
    // Writes the view id alone, so an entry with id 4 gives {"view":4}, the body that requests
    // held back during a build are compared with.
    void writeStackHeaderJson(const Remote::RemoteStackEntry& entry, Data::JsonWriter& writer) override
    {
        writer.StartObject();
        writer.Key("view");
        writer.Int64(entry.viewId);
        writer.EndObject();
    }

    std::recursive_mutex m_lock;
    std::vector<Remote::RemoteStackEntry> entries;
    // The two sections differ in kind, 52 against 53. Different titles alone would not separate
    // them, because section equality ignores the title.
    Data::StackSection pageSection = sectionOf("Genres", 52);
    Data::StackSection otherSection = sectionOf("Other", 53);
    int pageReloads = 0;
    int otherReloads = 0;
};

// Tests choose values by position: 0 is the all entry, 1 has no id, 2 is "Jazz" and 3 has an empty
// id. An absent id and an empty one are two different choices, so both have to be here.
FilterBrowserColumn genreColumn()
{
    FilterBrowserColumn column;
    column.criteria = 5;
    column.valuesTitle = "All";
    column.values = {{true, std::nullopt, "All", ""},
                     {false, std::nullopt, "No genre", ""},
                     {false, "Jazz", "Jazz", "jazz"},
                     {false, "", "(empty)", ""}};
    return column;
}

// Gives the column's JSON, or the word none when the model refuses to write it. That word is not a
// JSON object, so it cannot be mistaken for a written column.
std::string valuesJson(const Controller::StackPage& page, std::size_t index)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    if (!Data::FiltersEditorModel::filterValuesJson(page, index, writer)) return "none";
    return buffer.GetString();
}

struct Reply {
    bool called = false;
    bool success = false;
    std::string body;
};

// The callback keeps a reference, so the Reply must live until the last moment the callback can
// run. It overwrites all three members at once, and called is what separates a failed answer from
// no answer yet.
Remote::BodyReplyCallback recordInto(Reply& reply)
{
    return [&reply](bool success, const std::string& body) { reply = {true, success, body}; };
}

}  // namespace

TEST(StackSection, EqualityIgnoresTitleAndCollapsedDisplay)
{
    const Data::StackSection base{"A", 52, 7, std::nullopt, "s", 1, std::nullopt, "o", true, false};
    auto retitled = base;
    retitled.title = "B";
    retitled.allowCollapsedDisplay = true;
    EXPECT_EQ(base, retitled);
    // Each entry changes a single member. If equality stopped comparing one of them, only that
    // entry would fail, and the index printed with the failure names it.
    std::vector<std::function<void(Data::StackSection&)>> changes = {
        [](auto& s) { s.kind = 53; },
        [](auto& s) { s.service = Streaming::Service::Qobuz; },
        [](auto& s) { s.integerId = 8; },
        [](auto& s) { s.stringId = "S"; },
        [](auto& s) { s.otherIntegerId = 0; },
        [](auto& s) { s.streamingArtistId = 0; },
        [](auto& s) { s.otherStringId = ""; },
        [](auto& s) { s.option = false; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Every round starts from a fresh copy of base; with changes piling up, an ignored member
        // would hide behind an earlier one that differs.
        auto changed = base;
        changes[i](changed);
        EXPECT_FALSE(base == changed) << i;
    }
}

TEST(FilterColumns, ValuesJsonMarksTheSelection)
{
    FilterPage page;
    page.names = {{5, "Genre"}};
    page.columns = {genreColumn(), genreColumn()};
    // Chooses both the value without an id and the one with an empty id, to check that they are
    // marked separately in the JSON.
    page.columns[1].selection = {std::nullopt, ""};
    page.columns[1].criteria = 9;
    EXPECT_EQ(valuesJson(page, 0),
              R"j({"criteria":5,"criteriaName":"Genre","valuesTitle":"All","selectableValues":[)j"
              R"j({"id":null,"name":"All","sortName":"","isAllSelected":true,"isSelected":true},)j"
              R"j({"id":null,"name":"No genre","sortName":"","isAllSelected":false,"isSelected":false},)j"
              R"j({"id":"Jazz","name":"Jazz","sortName":"jazz","isAllSelected":false,"isSelected":false},)j"
              R"j({"id":"","name":"(empty)","sortName":"","isAllSelected":false,"isSelected":false}]})j");
    EXPECT_EQ(valuesJson(page, 1), "none");  // criterion 9 is not offered
    // There are two columns, so index 2 is past the end and is refused like a criterion that is
    // not offered.
    EXPECT_EQ(valuesJson(page, 2), "none");
    // Offering criterion 9 is the only change, and it is enough for the second column to be
    // written where it was refused before.
    page.names = {{5, "Genre"}, {9, "Year"}};
    const std::string second = valuesJson(page, 1);
    EXPECT_NE(second.find(R"j("id":null,"name":"All","sortName":"","isAllSelected":true,"isSelected":true)j"),
              std::string::npos);  // an unset choice marks both unset values
    EXPECT_NE(second.find(R"j("id":"","name":"(empty)","sortName":"","isAllSelected":false,"isSelected":true)j"),
              std::string::npos);

    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    Data::FiltersEditorModel::writeFilterMembers(page, writer);
    writer.EndObject();
    EXPECT_EQ(std::string(buffer.GetString()),
              R"j({"hasFilters":true,"filtersRows":[{"name":"Genre","value":"All"},{"name":"Year","value":"All"}],)j"
              R"j("addFilterButtonTitle":"Add Filter"})j");
    // A page with no columns and no criteria writes the single hasFilters member; the rows and the
    // button title are left out rather than written empty.
    FilterPage empty;
    rapidjson::StringBuffer emptyBuffer;
    Data::JsonWriter emptyWriter(emptyBuffer);
    emptyWriter.StartObject();
    Data::FiltersEditorModel::writeFilterMembers(empty, emptyWriter);
    emptyWriter.EndObject();
    EXPECT_STREQ(emptyBuffer.GetString(), R"j({"hasFilters":false})j");
}

TEST(FilterColumns, ApplyingChosenValues)
{
    auto control = std::make_shared<Control>();
    auto page = std::make_shared<FilterPage>();
    page->names = {{5, "Genre"}};
    page->columns = {genreColumn()};
    // The page's section is what links it to an open list: it equals pageSection, so applying a
    // filter to this page reloads that list and not the other.
    page->sections = {control->pageSection};
    control->entries.push_back({"client", 4, true, page, {}});

    struct Case {
        std::vector<std::size_t> chosen;
        std::vector<std::optional<std::string>> selection;
    };
    // The cases run on one page without a reset, so each selection has to replace the one before.
    // Positions 2 and 2 give "Jazz" twice, as repeats are kept; 3 and 0 give an empty selection; 1
    // and 9 leave the one absent id, since the column has only four values.
    const std::vector<Case> cases = {
        {{2, 2}, {"Jazz", "Jazz"}},
        {{3, 0}, {}},             // the all entry wins
        {{1, 9}, {std::nullopt}}, // beyond the values: passed over
    };
    for (const auto& c : cases) {
        Reply reply;
        Remote::applyFilterSelection(control, 4, 0, c.chosen, recordInto(reply));
        EXPECT_EQ(page->columns[0].selection, c.selection);
        EXPECT_TRUE(reply.success);
        // The expected body is read from the page after the change, so the reply has to describe
        // the new selection and not the one the request found.
        EXPECT_EQ(reply.body, valuesJson(*page, 0));
    }
    EXPECT_EQ(control->pageReloads, 3);
    EXPECT_EQ(control->otherReloads, 0);

    Reply missing, outOfRange;
    // No entry has view id 99. The caller still gets an answer at once, a failed one, instead of
    // waiting for a page that will not come.
    Remote::applyFilterSelection(control, 99, 0, {1}, recordInto(missing));
    EXPECT_TRUE(missing.called);
    EXPECT_FALSE(missing.success);
    // The page exists but has no column 5. That counts as success with an empty body, unlike a
    // missing view.
    Remote::applyFilterSelection(control, 4, 5, {1}, recordInto(outOfRange));
    EXPECT_TRUE(outOfRange.success);
    EXPECT_EQ(outOfRange.body, "");
}

TEST(FilterColumns, AColumnGivenAnotherCriterionByACompanionDropsItsChoice)
{
    FilterPage page;
    page.names = {{5, "Genre"}, {9, "Year"}};
    page.columns = {genreColumn()};
    page.columns[0].selection = {"Jazz"};
    struct Case {
        const char* why;
        std::uint64_t criteriaIndex;
        std::int64_t criteria;
        std::vector<std::optional<std::string>> selection;
        bool changed;
        int applied;
    };
    // The order of the cases matters, because they share one page. The applied number is a running
    // total: the first case raises it to 1, and the later two must leave it there.
    const std::vector<Case> cases = {
        // A genre left chosen in a year column would filter the page by a year named "Jazz".
        {"another criterion: the old choice goes", 1, 9, {}, true, 1},
        {"the same criterion again: the choice made since stays", 1, 9, {"1999"}, false, 1},
        {"a criterion beyond the list: refused, nothing changes", 2, 9, {"1999"}, false, 1},
    };
    for (const Case& c : cases) {
        // Only the second case meets this condition. It puts in a choice made after the criterion
        // changed, and the third case then finds that same "1999" still in place.
        if (c.criteriaIndex == 1 && !c.changed) page.columns[0].selection = {"1999"};
        Remote::FilterEdit edit;
        edit.kind = Remote::FilterEdit::Kind::filterColumnCriterion;
        edit.index = 0;
        edit.criteriaIndex = c.criteriaIndex;
        const auto outcome = Controller::editPageFilters(page, nullptr, edit);
        EXPECT_EQ(outcome.changed, c.changed) << c.why;
        EXPECT_EQ(page.columns[0].criteria, c.criteria) << c.why;
        EXPECT_EQ(page.columns[0].selection, c.selection) << c.why;
        EXPECT_EQ(page.applyCount, c.applied) << c.why;
    }
}

TEST(FilterColumns, EveryRequestOnAPageBeingBuiltIsAnsweredWhenItIsReady)
{
    auto control = std::make_shared<Control>();
    // The entry is not loaded and has no page, so a request for it cannot be answered yet and has
    // to be kept.
    control->entries.push_back({"client", 4, false, nullptr, {}});
    Reply first, second;
    Remote::applyFilterSelection(control, 4, 0, {1}, recordInto(first));
    // A second request for the same view must join the first, not take its place; both replies are
    // checked after the build.
    Remote::applyFilterSelection(control, 4, 0, {2}, recordInto(second));
    EXPECT_FALSE(first.called);
    EXPECT_FALSE(second.called);
    // The entry must be marked loaded before the callbacks run. It still has no page here, and the
    // answer is the stack header rather than the JSON of a column.
    control->entries[0].loaded = true;
    Remote::runPendingCallbacks(*control, 4);
    for (const Reply* reply : {&first, &second}) {
        EXPECT_TRUE(reply->success);
        EXPECT_EQ(reply->body, R"j({"view":4})j");
    }
    // Answered once only.
    first = {};
    // The reply was cleared just before, so a callback still kept after the first run would set
    // called again and be noticed.
    Remote::runPendingCallbacks(*control, 4);
    EXPECT_FALSE(first.called);
}

}  // namespace TestFile_presenters_filters_FilterColumnsTest
