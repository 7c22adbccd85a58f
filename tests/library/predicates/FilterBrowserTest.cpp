// SPDX-License-Identifier: GPL-3.0-or-later
// The filter-browser column record's JSON and the rules its selections give.

#include "library/predicates/FilterBrowser.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_predicates_FilterBrowserTest {

using namespace Corvelane::Data;

namespace {

using Selection = std::vector<std::optional<std::string>>;

// Builds the rule for one column selection and returns its WHERE text with the constants written
// out, so that a table row can state the expected SQL as one string. A std::nullopt in the
// selection stands for the column's "no value" entry.
std::string columnSql(std::int32_t criteria, Selection selection)
{
    return Predicate::toSqlLiteral(FilterBrowser::buildColumnPredicates(criteria, std::move(selection)), "tracks");
}

std::string toJson(const FilterBrowserCriterion& criterion)
{
    // The writer streams into this buffer, so the buffer has to be declared first and outlive it.
    // GetString ends the text with a NUL, and the return value copies it before the buffer goes.
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    criterion.toJson(writer);
    return buffer.GetString();
}

// Expects well-formed JSON, as the parse result is not checked here. What the tests probe is how
// the reader treats members of the wrong type or value.
FilterBrowserCriterion fromJson(const std::string& json)
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    return FilterBrowserCriterion::fromJson(document);
}

}  // namespace

TEST(FilterBrowser, ColumnRules)
{
    struct Case {
        std::int32_t criteria;
        Selection selection;
        std::string sql;
    };
    // For criteria 0, 5 and 13 a missing value adds an IS NULL branch; for 15 and 19 it adds
    // nothing. Under 13 the selected "0" adds that branch too, so unrated tracks count as rating
    // 0. Ids are read from the leading number: "  -3x" gives -3, while "none" and a number too
    // large for 64 bits are dropped. A list left empty becomes IN (), which SQLite accepts and
    // which matches no row. Duplicates stay, and criterion 20 gives "0".
    const std::vector<Case> cases = {
        {0, {"12", std::nullopt},
         "( ( any_artist.artist_id IN (12) ) OR ( tracks.sort_binary_artists IS NULL ) )"},
        {0, {std::nullopt}, "( ( any_artist.artist_id IN () ) OR ( tracks.sort_binary_artists IS NULL ) )"},
        {2, {"none", "7"}, "( tracks.album_id IN (7) )"},
        {2, {"none"}, "( tracks.album_id IN () )"},
        {2, {"  -3x", "99999999999999999999"}, "( tracks.album_id IN (-3) )"},
        {13, {"0", "3"}, "( ( tracks.rating IN (0, 3) ) OR ( tracks.rating IS NULL ) )"},
        {14, {"4"}, "( album.rating IN (4) )"},
        {15, {"FLAC", std::nullopt}, "( tracks.file_type IN ('FLAC') )"},
        {19, {"1", std::nullopt}, "( tracks.mqa IN (1) )"},
        {9, {"1999"}, "( tracks.year IN ('1999') )"},
        {5, {"Rock", "Rock", std::nullopt}, "( ( tracks.genre IN ('Rock', 'Rock') ) OR ( tracks.genre IS NULL ) )"},
        {20, {"1"}, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(columnSql(c.criteria, c.selection), c.sql) << c.criteria;

    // Without a criterion, or with nothing selected, the column must not narrow the list, so the
    // rule is true and not an empty IN list, which would hide every track.
    EXPECT_EQ(FilterBrowser::applyCriterion(FilterBrowserCriterion(std::nullopt, {"1"}, "")), Predicate(true));
    EXPECT_EQ(FilterBrowser::applyCriterion(FilterBrowserCriterion(5, {}, "")), Predicate(true));
    EXPECT_EQ(FilterBrowser::applyCriterion(FilterBrowserCriterion(5, {"Jazz"}, "Jazz")),
              FilterBrowser::buildColumnPredicates(5, {"Jazz"}));
}

TEST(FilterBrowser, CriterionJson)
{
    const FilterBrowserCriterion genre(5, {"Jazz", std::nullopt}, "Jazz, None");
    EXPECT_EQ(toJson(genre), R"({"selection":["Jazz"],"hasNullSelected":true,"title":"Jazz, None","criteria":5})");
    // The missing value leaves the array when written and survives as the hasNullSelected flag.
    // Its position is therefore lost, and the expected record has it in front of "Jazz".
    EXPECT_EQ(fromJson(toJson(genre)), FilterBrowserCriterion(5, {std::nullopt, "Jazz"}, "Jazz, None"));
    EXPECT_EQ(toJson(FilterBrowserCriterion(std::nullopt, {}, "t")), R"({"title":"t"})");
    // One flag cannot count, so two missing values come back as one.
    EXPECT_EQ(fromJson(toJson(FilterBrowserCriterion(1, {std::nullopt, std::nullopt}, "t"))).selection,
              Selection{std::nullopt});

    struct Case {
        std::string json;
        // std::nullopt here means that the reader must throw instead of returning a record.
        std::optional<FilterBrowserCriterion> expected;
    };
    // Only the title is required. A criterion that is out of range or not an integer is dropped
    // while the title is kept; 5.0 and 5e0 fall under this because RapidJSON parses both as
    // doubles. In a selection, null and 3 are skipped and "a" stays, and a hasNullSelected of 1 is
    // no boolean and does not count. A missing title, a title that is no string, or a root that is
    // no object makes the reader throw.
    const std::vector<Case> cases = {
        {R"({"title":"t","criteria":20})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"title":"t","criteria":-1})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"title":"t","criteria":"5"})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"title":"t","criteria":5.0})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"title":"t","criteria":5e0})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"title":"t","selection":["a",null,3],"hasNullSelected":1})", FilterBrowserCriterion(std::nullopt, {"a"}, "t")},
        {R"({"title":"t","selection":"a"})", FilterBrowserCriterion(std::nullopt, {}, "t")},
        {R"({"criteria":5})", std::nullopt},
        {R"({"title":5})", std::nullopt},
        {R"(["title"])", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(fromJson(c.json), *c.expected) << c.json;
        } else {
            EXPECT_THROW(fromJson(c.json), std::runtime_error) << c.json;
        }
    }
}

}  // namespace TestFile_library_predicates_FilterBrowserTest
