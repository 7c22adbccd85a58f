// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/filters/FiltersEditorModel.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"
#include "library/playlists/Playlist.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/pages/StackPage.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Corvelane::Data {

namespace {

// Writes the data of the filters editor as JSON: the rules of a page's smart playlist, and the
// page's filter columns with their values. Nothing is kept between calls, so rulesJson and
// ruleJson each load the playlist and parse its predicate again through rulesOfPage. The filter
// half asks the page for its criteria names and columns and matches the two by criterion number
// with findCriteria. The functions that return bool finish their checks before the first write, so
// the caller's writer is untouched when they return false.
const FilterCriteriaName* findCriteria(const std::vector<FilterCriteriaName>& names, std::int64_t criteria)
{
    auto it = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.criteria == criteria; });
    // The result points into the caller's vector, so that vector must stay alive and unchanged
    // while the pointer is used; the callers hold it in a local. With duplicate criteria the first
    // entry wins.
    return it == names.end() ? nullptr : &*it;
}

// An empty selection means that everything is chosen, so then only the entry marked isAll counts
// as selected. With a selection of "Rock", the "Rock" entry is selected and an all-entry with
// another value is not. An entry without a value matches only a chosen item that has none either.
bool isSelected(const FilterBrowserColumn& column, const FilterValue& entry)
{
    for (const auto& chosen : column.selection)
        if (chosen == entry.value) return true;
    return column.selection.empty() && entry.isAll;
}

// The rules of the page's smart playlist; none for other pages or without a rule tree.
std::optional<SmartRules> rulesOfPage(const Controller::StackPage& page, LibraryDatabase& database)
{
    const auto ref = page.playlistRef();
    if (!ref || page.playlistType() != PlaylistType::smart) return std::nullopt;
    Playlist playlist(&database);
    // A playlist that cannot be loaded and one without stored rules end the same way: the page has
    // no rules.
    if (!Playlist::load(playlist, ref->localId) || !playlist.predicateText) return std::nullopt;
    try {
        return rulesOfPredicate(Predicate::fromJsonText(*playlist.predicateText));
    } catch (const std::runtime_error&) {
        // Text that does not parse as a predicate is treated like missing rules, so the rest of
        // the editor can still be written. Exceptions of other types pass through to the caller.
        return std::nullopt;
    }
}

// Writes a key and its object value, so the caller must have an object open in the writer.
void writeNamed(JsonWriter& writer, const char* key, std::string_view id, std::string_view name)
{
    writer.Key(key);
    writer.StartObject();
    writer.Key("id");
    writeJsonText(writer, id);
    writer.Key("name");
    writeJsonText(writer, name);
    writer.EndObject();
}

}  // namespace

void FiltersEditorModel::rulesJson(const Controller::StackPage& page, LibraryDatabase& database, JsonWriter& writer)
{
    const auto rules = rulesOfPage(page, database);
    writer.StartObject();
    writer.Key("hasRules");
    writer.Bool(rules.has_value());
    if (rules) {
        writer.Key("rulesCompound");
        writer.StartObject();
        // A rule tree may come without a join; the choices are still listed then, but no
        // selectedId is written.
        if (rules->join) {
            writer.Key("selectedId");
            writeJsonText(writer, *rules->join);
        }
        writer.Key("availableCompounds");
        writer.StartArray();
        // The ids are the same three words that FiltersEditorPresenter::applyRulesChange hands to
        // predicateOfRules. std::pair deduces plain character pointers here, which gives the three
        // pairs one common type although the texts differ in length.
        for (const auto& [id, label] : {std::pair{"all", "FiltersRulesCompoundAll"}, std::pair{"any", "FiltersRulesCompoundAny"},
                                        std::pair{"none", "FiltersRulesCompoundNone"}}) {
            writer.StartObject();
            writer.Key("id");
            writeJsonText(writer, id);
            writer.Key("name");
            writeJsonText(writer, Util::localizedString(label));
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        writer.Key("rulesRows");
        writer.StartArray();
        for (const auto& rule : rules->rules) {
            const auto text = ruleText(rule);
            // A rule that has no text form gets no row. The index ruleJson takes counts the full
            // rule list, including such rules.
            if (!text) continue;
            writer.StartObject();
            writeNamed(writer, "criteria", predicateKeyName(rule.left.key), trackKeyDisplayName(rule.left.key));
            writer.Key("value");
            writeJsonText(writer, *text);
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("addRuleButtonTitle");
        writeJsonText(writer, Util::localizedString("FiltersAddRule"));
    }
    // The filter members belong to the same object as the rules, so this call has to come before
    // the object is closed. It runs for pages without rules too.
    writeFilterMembers(page, writer);
    writer.EndObject();
}

bool FiltersEditorModel::ruleJson(const Controller::StackPage& page, LibraryDatabase& database, std::size_t ruleIndex,
                                  const std::vector<std::string>& fileTypes, JsonWriter& writer)
{
    const auto rules = rulesOfPage(page, database);
    // The index comes from the caller and the rules are read afresh, so it is checked against the
    // list as it is now.
    if (!rules || ruleIndex >= rules->rules.size()) return false;
    const auto row = ruleRowOfPredicate(rules->rules[ruleIndex], fileTypes);
    if (!row) return false;
    // The row names its criterion by position in the list of smartRuleCriteria, and this turns the
    // position back into the track key that the name functions take.
    const std::int32_t key = smartRuleCriteria()[row->criteriaIndex];
    writer.StartObject();
    writeNamed(writer, "criteria", predicateKeyName(key), trackKeyDisplayName(key));
    writer.Key("availableComparisons");
    writer.StartArray();
    // Comparisons and labels are parallel lists; stopping at the shorter one keeps both reads in
    // range.
    for (std::size_t i = 0; i < std::min(row->comparisons.size(), row->comparisonLabels.size()); ++i) {
        writer.StartObject();
        writer.Key("id");
        writeJsonText(writer, comparisonTypeName(row->comparisons[i]));
        writer.Key("name");
        writeJsonText(writer, row->comparisonLabels[i]);
        writer.EndObject();
    }
    writer.EndArray();
    // A selected position at or past the end of the list means that no comparison is chosen, and
    // the key is left out.
    if (row->selectedComparison < row->comparisons.size()) {
        writer.Key("selectedComparison");
        writeJsonText(writer, comparisonTypeName(row->comparisons[row->selectedComparison]));
    }
    writer.Key("constantType");
    writeJsonText(writer, smartRuleValueTypeName(row->constantType));
    // Julian days travel as seconds since 1970.
    const auto sent = [&](std::int64_t value) {
        if (row->constantType != static_cast<std::int32_t>(SmartRuleValueType::date)) return value;
        // 2440587.5 is the Julian date of midnight UTC on 1 January 1970, and a day has 86400
        // seconds. Day 2440588 becomes 0.5 * 86400 = 43200, and day 2440587 becomes -43200. The
        // value turns into a double before the subtraction so that the half day is not lost.
        return static_cast<std::int64_t>((static_cast<double>(value) - 2440587.5) * 86400.0);
    };
    writer.Key("integerValue");
    writer.Int64(sent(row->integerValue));
    writer.Key("integerValue2");
    writer.Int64(sent(row->integerValue2));
    writer.Key("stringValue");
    writeJsonText(writer, row->stringValue);
    if (!row->enumValues.empty()) {
        writer.Key("enumValues");
        writer.StartArray();
        for (const auto& value : row->enumValues) writeJsonText(writer, value);
        writer.EndArray();
        // Chosen positions are written for multiple-choice rules only, and only beside the values
        // they refer to.
        if (row->constantType == static_cast<std::int32_t>(SmartRuleValueType::multipleChoice)) {
            writer.Key("enumChoices");
            writer.StartArray();
            for (auto choice : row->enumChoices) writer.Uint64(choice);
            writer.EndArray();
        }
    }
    writer.EndObject();
    return true;
}

void FiltersEditorModel::writeFilterMembers(const Controller::StackPage& page, JsonWriter& writer)
{
    const auto names = page.filterCriteriaNames();
    writer.Key("hasFilters");
    writer.Bool(!names.empty());
    // Without criteria the object gets "hasFilters": false and none of the other filter members.
    if (names.empty()) return;
    // singleFilter is never written as false; readers have to take its absence as no single
    // filter.
    if (names.size() == 1) {
        writer.Key("singleFilter");
        writer.Bool(true);
    }
    writer.Key("filtersRows");
    writer.StartArray();
    for (const auto& column : page.filterValues()) {
        // A column without a criterion is looked up as 0, and a column whose number is not among
        // the names gets no row.
        const auto* name = findCriteria(names, column.criteria.value_or(0));
        if (!name) continue;
        writer.StartObject();
        writer.Key("name");
        writeJsonText(writer, name->name);
        writer.Key("value");
        writeJsonText(writer, column.valuesTitle);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("addFilterButtonTitle");
    writeJsonText(writer, Util::localizedString("FiltersAddFilter"));
}

bool FiltersEditorModel::filterValuesJson(const Controller::StackPage& page, std::size_t columnIndex,
                                          JsonWriter& writer)
{
    const auto columns = page.filterValues();
    if (columnIndex >= columns.size()) return false;
    const FilterBrowserColumn& column = columns[columnIndex];
    const std::int64_t criteria = column.criteria.value_or(0);
    const auto names = page.filterCriteriaNames();
    const auto* name = findCriteria(names, criteria);
    // This is the last check before writing starts; a false result after StartObject would leave a
    // half-written object behind.
    if (!name) return false;
    writer.StartObject();
    writer.Key("criteria");
    writer.Uint64(static_cast<std::uint64_t>(criteria));
    writer.Key("criteriaName");
    writeJsonText(writer, name->name);
    writer.Key("valuesTitle");
    writeJsonText(writer, column.valuesTitle);
    writer.Key("selectableValues");
    writer.StartArray();
    for (const auto& entry : column.values) {
        writer.StartObject();
        writer.Key("id");
        // An entry without a value gets a null id, which keeps it apart from an entry whose value
        // is an empty text.
        if (entry.value)
            writeJsonText(writer, *entry.value);
        else
            writer.Null();
        writer.Key("name");
        writeJsonText(writer, entry.name);
        writer.Key("sortName");
        writeJsonText(writer, entry.sortName);
        // This carries the entry's isAll mark whatever is chosen at the moment; the current choice
        // is in isSelected.
        writer.Key("isAllSelected");
        writer.Bool(entry.isAll);
        writer.Key("isSelected");
        writer.Bool(isSelected(column, entry));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return true;
}

}  // namespace Corvelane::Data
