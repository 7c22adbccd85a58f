// SPDX-License-Identifier: GPL-3.0-or-later
// Smart-playlist rules as the filters editor and remote clients see them.

#include "presenters/filters/FiltersEditorModel.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/pages/StackPage.h"
#include "tests/library/preferences/PreferencesTestFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_presenters_filters_SmartRulesTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using E = PredicateExpression;

namespace {

// A page reduced to what the rules editor needs to find its rules: the id of a stored playlist and
// the smart type. It builds no sections and reports completion at once, so tests need not wait for
// it.
class SmartPage : public Controller::StackPage {
public:
    explicit SmartPage(std::int64_t id) : m_id(id) {}
    NavViewType viewType() const override { return NavViewType::localGenresBrowse; }
    Controller::PageHeaderType headerType() const override { return Controller::PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override { completion(); }
    std::optional<Controller::PlaylistRef> playlistRef() const override
    {
        Controller::PlaylistRef ref;
        ref.localId = m_id;
        return ref;
    }
    PlaylistType playlistType() const override { return PlaylistType::smart; }

private:
    std::int64_t m_id;
};

// The key goes on the left and the constant on the right; the Predicate constructor takes the
// comparison type last, unlike this helper.
Predicate compare(PredicateKey key, ComparisonType type, E right)
{
    return Predicate(E::forKey(key), std::move(right), type);
}

// Each helper stores the rules as JSON text in a new playlist row and lets the model read them
// back through a page. The expected texts therefore cover the stored form of a predicate as well
// as the rows made from it.
class SmartRulesJson : public Testing::PreferencesTestFixture {
protected:
    std::int64_t storePlaylist(const Predicate& rules)
    {
        // The insert and the reading of its row id share one block, because lastInsertRowid speaks
        // of the latest insert on the connection and another insert in between would change it.
        return m_database->runSync([&] {
            Platform::SqliteStatement insert(m_database->connection(),
                                             "INSERT INTO playlists (title, type, predicate) VALUES ('Smart', 1, ?)");
            insert.bindText(1, Predicate::toJsonText(rules));
            insert.run();
            return m_database->connection().lastInsertRowid();
        });
    }

    std::string rulesJson(const Predicate& rules)
    {
        SmartPage page(storePlaylist(rules));
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        FiltersEditorModel::rulesJson(page, *m_database, writer);
        return buffer.GetString();
    }

    // Gives the JSON of one rule, or "none" when the model refuses the index. The two file types
    // are handed in as the choices for a file type rule.
    std::string ruleJson(const Predicate& rules, std::size_t index)
    {
        SmartPage page(storePlaylist(rules));
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        if (!FiltersEditorModel::ruleJson(page, *m_database, index, {"FLAC", "DSF"}, writer)) return "none";
        return buffer.GetString();
    }
};

}  // namespace

TEST_F(SmartRulesJson, RowsOfTheRules)
{
    // A single comparison is stored without a compound around it, and still reads as one rule
    // under "all".
    EXPECT_EQ(rulesJson(compare(PredicateKey::title, ComparisonType::equalTo, E(std::string("Bach")))),
              R"({"hasRules":true,"rulesCompound":{"selectedId":"all","availableCompounds":[)"
              R"({"id":"all","name":"Match all of the following rules"},)"
              R"({"id":"any","name":"Match any of the following rules"},)"
              R"({"id":"none","name":"Match none of the following rules"}]},)"
              R"("rulesRows":[{"criteria":{"id":"title","name":"Title"},)"
              R"("value":"= Bach"}],"addRuleButtonTitle":"Add Rule","hasFilters":false})");

    // Three rules are stored but two rows are expected, as the track id in the middle is left out.
    // The rating is shown in stars of 20 points, so 60 reads as "> 3".
    const auto none = predicateOfRules(
        "none", {compare(PredicateKey::rating, ComparisonType::greaterThan, E(std::int64_t{60})),
                 compare(PredicateKey::track_id, ComparisonType::equalTo, E(std::int64_t{3})),
                 compare(PredicateKey::genre, ComparisonType::contains, E(std::string("Jazz")))});
    const std::string text = rulesJson(none);
    EXPECT_NE(text.find(R"("selectedId":"none")"), std::string::npos);
    EXPECT_NE(text.find(R"("rulesRows":[{"criteria":{"id":"rating","name":"Rating"},"value":"> 3"},)"
                        R"({"criteria":{"id":"genre","name":"Genre"},"value":"contains Jazz"}])"),
              std::string::npos)
        << text;
    // The index counts the stored rules and not the visible rows: 1 is the hidden track id, where
    // the second visible row would have been the genre. Index 3 is past the end.
    EXPECT_EQ(ruleJson(none, 3), "none");
    EXPECT_EQ(ruleJson(none, 1), "none");  // track ids are not criteria

    // A release date travels as seconds since 1970: 1 January 2000 at noon.
    const std::string date = ruleJson(compare(PredicateKey::releaseDate, ComparisonType::equalTo, E(std::int64_t{2451545})), 0);
    // Day 2451545 is 10957 days after 2440588, whose noon is second 43200: 10957 * 86400 + 43200 =
    // 946728000. A comparison with one date fills both values with it.
    EXPECT_NE(date.find(R"("constantType":"date","integerValue":946728000,"integerValue2":946728000)"), std::string::npos)
        << date;
    // Six comparisons are offered for the last-played date, yet a stored between shows.
    const auto days = [](std::int64_t n) {
        // A relative date is stored as now minus a number of days, and the row has to get the bare
        // number back out of that expression.
        return E::forFunction(PredicateFunction::subtract, {E::forFunction(PredicateFunction::now, {}), E(n)});
    };
    const std::string between = ruleJson(
        compare(PredicateKey::lastPlayedDate, ComparisonType::between, E::aggregate({days(30), days(7)})), 0);
    EXPECT_NE(between.find(R"("selectedComparison":"between","constantType":"dateFromToday","integerValue":30,)"
                           R"("integerValue2":7)"),
              std::string::npos)
        << between;
    // Nothing may follow "is on or before" in the list of comparisons: the stored between is
    // reported as selected without being added to the offered ones.
    EXPECT_EQ(between.find("lessThanOrEqualTo\",\"name\":\"is on or before\"},{"), std::string::npos);
}

TEST(SmartRules, NamesJoinsAndRowRoundTrips)
{
    // Names must match exactly, including case. The view of seven characters reads "lessTha"
    // although the next byte in memory would complete the name, so the lookup has to respect the
    // length of the view.
    EXPECT_EQ(comparisonTypeFromName("in"), ComparisonType::in);
    EXPECT_EQ(comparisonTypeFromName("In"), std::nullopt);
    EXPECT_EQ(comparisonTypeFromName(std::string_view("lessThan", 7)), std::nullopt);
    EXPECT_EQ(comparisonTypeFromName(""), std::nullopt);
    EXPECT_EQ(smartRuleCriteria().size(), 37u);

    const Predicate a = compare(PredicateKey::year, ComparisonType::lessThan, E(std::int64_t{1990}));
    // One rule under "any" keeps its join instead of shrinking to a bare comparison, and two equal
    // rules stay two. A constant predicate has no join.
    EXPECT_EQ(rulesOfPredicate(predicateOfRules("any", {a})).join, "any");
    EXPECT_EQ(rulesOfPredicate(predicateOfRules("none", {a, a})).rules.size(), 2u);
    EXPECT_FALSE(rulesOfPredicate(Predicate(true)).join);

    const std::vector<std::string> fileTypes = {"FLAC", "DSF"};
    const std::vector<Predicate> rules = {
        a,
        compare(PredicateKey::bitdepth, ComparisonType::greaterThanOrEqualTo, E(std::int64_t{24})),
        compare(PredicateKey::sampleRate, ComparisonType::equalTo, E(std::int64_t{2822400})),
        compare(PredicateKey::rating, ComparisonType::greaterThan, E(std::int64_t{60})),
        compare(PredicateKey::fileType, ComparisonType::in, E::aggregate({E(std::string("DSF"))})),
        compare(PredicateKey::mqa, ComparisonType::in, E::aggregate({E(std::int64_t{1}), E(std::int64_t{2})})),
        compare(PredicateKey::albumTitle, ComparisonType::beginsWith, E(std::string("Live"))),
        compare(PredicateKey::releaseDate, ComparisonType::between,
                E::aggregate({E(std::int64_t{2451545}), E(std::int64_t{2451911})})),
    };
    // Turning a rule into an editor row and back must give an equal predicate, otherwise saving an
    // unchanged rule would alter the playlist. The list mixes numbers, text, sets of choices and a
    // range, since each takes a different form in the row.
    for (const auto& rule : rules) {
        const auto row = ruleRowOfPredicate(rule, fileTypes);
        // An empty row ends the test here, before the next line dereferences it.
        ASSERT_TRUE(row) << Predicate::toJsonText(rule);
        EXPECT_EQ(predicateOfRuleRow(*row), rule) << Predicate::toJsonText(rule);
    }
    // A stored bit depth that is none of the choices reads as 16.
    EXPECT_EQ(ruleRowOfPredicate(compare(PredicateKey::bitdepth, ComparisonType::equalTo, E(std::int64_t{12})), fileTypes)
                  ->integerValue,
              2);
}

}  // namespace TestFile_presenters_filters_SmartRulesTest
