// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/predicates/FilterBrowser.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Strings.h"

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Corvelane::Data {

namespace {

// Turns the selections of filter-browser columns into rule trees and stores each selection as
// JSON. A criterion goes to `applyCriterion`, alone or through `combinedCriteria`, which joins the
// columns with and. `buildColumnPredicates` then looks the column code up in a fixed table to
// learn which field to compare, whether the selected values are texts or integers, and which field
// shows a missing value. The functions share only that constant table, so they can be called in
// any order.
struct Column {
    PredicateKey key;
    bool strings;
    std::optional<PredicateKey> noValueKey;
};

// The column code is the index, so the rows must keep the order of FilterBrowserCriteria: code 3,
// albumArtists, picks the albumArtist_id row. Artists and album artists test for a missing value
// on their sort key instead of the id. Rows ending in std::nullopt have no such test, so a null
// selected there adds nothing to the rule.
const std::array<Column, 20> kColumns{{
    {PredicateKey::artist_id, false, PredicateKey::sortBinaryArtists},
    {PredicateKey::grouping, true, PredicateKey::grouping},
    {PredicateKey::album_id, false, PredicateKey::album_id},
    {PredicateKey::albumArtist_id, false, PredicateKey::sortBinaryAlbumArtists},
    {PredicateKey::composer_id, false, PredicateKey::composer_id},
    {PredicateKey::genre, true, PredicateKey::genre},
    {PredicateKey::conductor_id, false, PredicateKey::conductor_id},
    {PredicateKey::ensemble_id, false, PredicateKey::ensemble_id},
    {PredicateKey::soloist_id, false, PredicateKey::soloist_id},
    {PredicateKey::year, true, PredicateKey::year},
    {PredicateKey::period, true, PredicateKey::period},
    {PredicateKey::style, true, PredicateKey::style},
    {PredicateKey::instrument, true, PredicateKey::instrument},
    {PredicateKey::rating, false, PredicateKey::rating},
    {PredicateKey::albumRating, false, PredicateKey::albumRating},
    {PredicateKey::fileType, true, std::nullopt},
    {PredicateKey::sampleRate, false, std::nullopt},
    {PredicateKey::bitdepth, false, std::nullopt},
    {PredicateKey::audioChannels, false, std::nullopt},
    {PredicateKey::mqa, false, std::nullopt},
}};

using Util::leadingInteger;

}  // namespace

bool FilterBrowserCriterion::hasNullSelected() const
{
    for (const auto& element : selection)
        if (!element) return true;
    return false;
}

void FilterBrowserCriterion::toJson(JsonWriter& writer) const
{
    writer.StartObject();
    if (!selection.empty()) {
        writer.Key("selection");
        writer.StartArray();
        // Null elements are left out of the array and survive only as the flag below: {"5", null}
        // is stored as ["5"] with hasNullSelected true, and {null} alone as an empty array with
        // the flag.
        for (const auto& element : selection)
            if (element) writeJsonText(writer, *element);
        writer.EndArray();
        if (hasNullSelected()) {
            writer.Key("hasNullSelected");
            writer.Bool(true);
        }
    }
    writer.Key("title");
    writeJsonText(writer, title);
    if (criteria) {
        writer.Key("criteria");
        writer.Int(*criteria);
    }
    writer.EndObject();
}

FilterBrowserCriterion FilterBrowserCriterion::fromJson(const JsonValue& value)
{
    const JsonValue* title = jsonMember(value, "title");
    if (!jsonIsString(title)) throw std::runtime_error("Unable to construct from JSON object");
    FilterBrowserCriterion criterion;
    // The flag restores a single null, however many the selection held when it was written.
    if (const JsonValue* hasNull = jsonMember(value, "hasNullSelected"); hasNull && hasNull->IsTrue())
        criterion.selection.emplace_back(std::nullopt);
    if (const JsonValue* selection = jsonMember(value, "selection"); jsonIsArray(selection))
        for (const auto& element : selection->GetArray())
            if (element.IsString()) criterion.selection.emplace_back(std::string(element.GetString()));
    // A code outside the table, such as 20, leaves `criteria` unset instead of failing the read,
    // and `applyCriterion` then gives the constant true.
    if (const JsonValue* criteria = jsonMember(value, "criteria");
        criteria && criteria->IsInt() && criteria->GetInt() >= 0 && criteria->GetInt() <= 19)
        criterion.criteria = criteria->GetInt();
    criterion.title = std::string(title->GetString());
    return criterion;
}

std::optional<Predicate> FilterBrowser::combinedCriteria(const std::vector<FilterBrowserCriterion>& criteria)
{
    if (criteria.empty()) return std::nullopt;
    std::vector<Predicate> parts;
    parts.reserve(criteria.size());
    for (const auto& criterion : criteria) parts.push_back(applyCriterion(criterion));
    return Predicate(CompoundType::andPredicate, std::move(parts));
}

Predicate FilterBrowser::applyCriterion(const FilterBrowserCriterion& criterion)
{
    // Only an unset column counts as no restriction. A code that is set but out of range, such as
    // -1, goes on to `buildColumnPredicates` and gives the constant false.
    if (!criterion.criteria || criterion.selection.empty()) return Predicate(true);
    return buildColumnPredicates(*criterion.criteria, criterion.selection);
}

Predicate FilterBrowser::buildColumnPredicates(std::int32_t criteria, std::vector<std::optional<std::string>> selection)
{
    if (criteria < 0 || criteria > 19) return Predicate(false);
    const Column& column = kColumns[static_cast<std::size_t>(criteria)];
    bool hasNull = false;
    PredicateExpression values;
    if (column.strings) {
        std::vector<std::string> texts;
        for (auto& element : selection) {
            if (element)
                texts.push_back(std::move(*element));
            else
                hasNull = true;
        }
        values = PredicateExpression::stringList(std::move(texts));
    } else {
        // For the two rating columns a selected 0 also stands for unrated tracks: {"0", "4"} gives
        // the list 0, 4 and sets hasNull, so the rule becomes rating in (0, 4) or rating equal to
        // null.
        const bool zeroMeansNone =
            criteria == static_cast<std::int32_t>(FilterBrowserCriteria::ratings) ||
            criteria == static_cast<std::int32_t>(FilterBrowserCriteria::albumRatings);
        std::vector<std::int64_t> numbers;
        for (const auto& element : selection) {
            if (!element) {
                hasNull = true;
                continue;
            }
            // A text that yields no integer is dropped without failing the rest of the selection.
            if (auto number = leadingInteger(*element)) {
                numbers.push_back(*number);
                if (zeroMeansNone && *number == 0) hasNull = true;
            }
        }
        values = PredicateExpression::integerList(std::move(numbers));
    }
    Predicate inList(PredicateExpression::forKey(column.key), std::move(values), ComparisonType::in);
    if (!hasNull || !column.noValueKey) return inList;
    // The default-constructed operand is the null constant, which makes this comparison the
    // no-value test.
    Predicate noValue(PredicateExpression::forKey(*column.noValueKey), PredicateExpression(), ComparisonType::equalTo);
    return Predicate(CompoundType::orPredicate, {std::move(inList), std::move(noValue)});
}

}  // namespace Corvelane::Data
