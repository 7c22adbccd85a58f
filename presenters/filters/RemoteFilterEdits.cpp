// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/filters/RemoteFilterEdits.h"

#include "audio/source/AudioFormatNames.h"
#include "foundation/records/JsonAccess.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/PredicateExpression.h"
#include "presenters/filters/FiltersEditorModel.h"
#include "presenters/filters/SmartRules.h"
#include "presenters/pages/StackPage.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <functional>

namespace Corvelane::Controller {

namespace {

using Remote::FilterEdit;
using Remote::FilterEditOutcome;
using Kind = FilterEdit::Kind;
using Data::SmartRuleValueType;

// A callback that returns false drops whatever it had already written and yields an empty string,
// which the callers pass on as the empty document of a refused edit.
std::string written(const std::function<bool(Data::JsonWriter&)>& write)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    if (!write(writer)) return {};
    // The explicit size copies the buffer as it stands, without searching for a terminating null.
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The answer to the edits that add or remove a column or a rule, or change the compound. They
// build it after the change is applied or saved, so that it shows the new state.
std::string editorDocument(const StackPage& page, Data::LibraryDatabase* database)
{
    return written([&](Data::JsonWriter& writer) {
        if (database) {
            Data::FiltersEditorModel::rulesJson(page, *database, writer);
        } else {
            // Without a database no playlist can be read, so hasRules is written as false here,
            // beside the filter members.
            writer.StartObject();
            Data::writeJsonKey(writer, "hasRules");
            writer.Bool(false);
            Data::FiltersEditorModel::writeFilterMembers(page, writer);
            writer.EndObject();
        }
        return true;
    });
}

std::string columnDocument(const StackPage& page, std::uint64_t column)
{
    // When filterValuesJson returns false, the result is an empty document rather than half an
    // object.
    return written([&](Data::JsonWriter& writer) {
        return Data::FiltersEditorModel::filterValuesJson(page, static_cast<std::size_t>(column), writer);
    });
}

// ---- filter-browser columns ----

FilterEditOutcome editColumns(StackPage& page, Data::LibraryDatabase* database, const FilterEdit& edit)
{
    const auto names = page.filterCriteriaNames();
    // A working copy: the page sees none of the changes below until applyFilterValues, so a
    // refused edit can return at any point before it.
    auto columns = page.filterValues();
    switch (edit.kind) {
    case Kind::filterCriteria:
        return {written([&](Data::JsonWriter& writer) {
                    writer.StartArray();
                    for (const auto& name : names) Data::writeJsonText(writer, name.name);
                    writer.EndArray();
                    return true;
                }),
                false};
    case Kind::filterColumn: return {columnDocument(page, edit.index), false};
    case Kind::addFilter: {
        // There are never more columns than criteria through this path: with five criteria, a
        // request for a sixth column is refused. A page with fewer than two criteria takes no new
        // column at all.
        if (names.size() < 2 || columns.size() >= names.size()) return {};
        // The next criterion after the last column's, wrapping to the first.
        std::int64_t criteria = 0;
        if (!columns.empty() && columns.back().criteria) {
            const std::int64_t next = *columns.back().criteria + 1;
            // With five criteria, a last column on 2 gives 3, while a last column on 4 gives 5,
            // which is out of range and wraps to 0.
            criteria = next >= 0 && static_cast<std::size_t>(next) < names.size() ? next : 0;
        }
        Data::FilterBrowserColumn column;
        column.criteria = criteria;
        columns.push_back(column);
        // Refiltering starts at the new last column, since the columns before it are as they were.
        page.applyFilterValues(columns, columns.size() - 1, true);
        return {editorDocument(page, database), true};
    }
    case Kind::removeFilter: {
        if (names.size() < 2 || edit.index >= columns.size()) return {};
        // The index was checked against the size above, which is what makes the cast and the erase
        // valid.
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(edit.index));
        // Starts one column before the gap: removing column 3 starts at 2. Column 0 has nothing
        // before it and is tested first, because 0 - 1 would wrap around in unsigned arithmetic.
        page.applyFilterValues(columns, edit.index == 0 ? 0 : static_cast<std::size_t>(edit.index - 1), true);
        return {editorDocument(page, database), true};
    }
    case Kind::filterColumnCriterion: {
        if (edit.index >= columns.size() || edit.criteriaIndex >= names.size()) return {};
        auto& column = columns[edit.index];
        // The request carries a position in the page's list of criteria, while the column stores
        // that entry's own criteria value. The comparison below has to use the latter.
        const std::int64_t chosen = names[edit.criteriaIndex].criteria;
        bool changed = false;
        if (column.criteria != chosen) {
            column.criteria = chosen;
            // The chosen values were values of the old criterion and mean nothing under the new
            // one.
            column.selection.clear();
            page.applyFilterValues(columns, static_cast<std::size_t>(edit.index), true);
            changed = true;
        }
        // Choosing the criterion the column already has keeps its selection and leaves the page
        // alone. The column document is still returned, so this is not a refusal, only an outcome
        // without a change.
        return {columnDocument(page, edit.index), changed};
    }
    case Kind::filterSelection: {
        if (edit.index >= columns.size()) return {};
        auto& column = columns[edit.index];
        // An empty selection stands for all values, as filterValueChecked also reads it. Clearing
        // is therefore the reset and, when the all-values entry is chosen, already the whole
        // result.
        column.selection.clear();
        const auto inRange = [&](std::uint64_t i) { return i < column.values.size(); };
        // One all-values entry overrides the other choices: with entry 0 as all values, the
        // choices 0 and 2 leave the selection empty. Indexes beyond the values are skipped here
        // and below instead of refusing the edit.
        const bool everyValue = std::any_of(edit.choices.begin(), edit.choices.end(),
                                            [&](std::uint64_t i) { return inRange(i) && column.values[i].isAll; });
        if (!everyValue)
            for (const auto i : edit.choices)
                if (inRange(i)) column.selection.push_back(column.values[i].value);
        page.applyFilterValues(columns, static_cast<std::size_t>(edit.index), true);
        return {columnDocument(page, edit.index), true};
    }
    default: return {};
    }
}

// ---- smart-playlist rules ----

struct StoredRules {
    // Kept beside the rules because saveRules puts the new tree into this same loaded playlist and
    // saves it.
    Data::Playlist playlist;
    // Absent when the tree gave no rule list; the rule edits then save with "all".
    std::optional<std::string> join;
    std::vector<Data::Predicate> rules;
};

// How much of a rule tree an edit needs.
enum class RuleList {
    none,        // only that there is one (the criteria list)
    lenient,     // a "not" over a constant reads as no rules (a change of the compound)
    strict,      // a "not" over a constant has no rule list (the rule edits)
};

// The page's smart playlist with its rules; none when the page shows no smart playlist with
// a rule tree, or the tree has no rule list the edit can use: a "not" without anything
// under it, and for the rule edits a "not" over a constant.
std::optional<StoredRules> loadRules(const StackPage& page, Data::LibraryDatabase* database, RuleList needed)
{
    const auto ref = page.playlistRef();
    // The null test on the database comes first and also protects editRules, which dereferences
    // the pointer once this function has returned a value.
    if (!database || !ref || page.playlistType() != Data::PlaylistType::smart) return std::nullopt;
    StoredRules stored{Data::Playlist(database), std::nullopt, {}};
    if (!Data::Playlist::load(stored.playlist, ref->localId) || !stored.playlist.predicateText) return std::nullopt;
    const auto tree = Data::Predicate::fromJsonText(*stored.playlist.predicateText);
    // Returns before the rules are unpacked, so join and rules are empty here. Saving a result
    // loaded this way would wipe the playlist's rules.
    if (needed == RuleList::none) return stored;
    if (tree.type == static_cast<std::int32_t>(Data::PredicateKind::compound) &&
        tree.compoundType == static_cast<std::int32_t>(Data::CompoundType::notPredicate)) {
        if (tree.subPreds.empty()) return std::nullopt;
        // In strict mode a rule edit stops here. In lenient mode the same tree goes on and comes
        // out of rulesOfPredicate as "none" with an empty list, which a compound change can then
        // rejoin.
        if (needed == RuleList::strict && tree.subPreds.front().type == static_cast<std::int32_t>(Data::PredicateKind::constant))
            return std::nullopt;
    }
    auto rules = Data::rulesOfPredicate(tree);
    stored.join = std::move(rules.join);
    stored.rules = std::move(rules.rules);
    return stored;
}

bool saveRules(StoredRules& stored, const std::string& join)
{
    // The rules are moved into the tree, so stored.rules must not be used after this call, whether
    // or not the save succeeds.
    stored.playlist.predicateText =
        Data::Predicate::toJsonText(Data::predicateOfRules(join, std::move(stored.rules)));
    return stored.playlist.save();
}

std::optional<std::size_t> criterionPosition(const std::string& keyName)
{
    const auto& criteria = Data::smartRuleCriteria();
    // The result is a position in smartRuleCriteria, as defaultRuleRow expects, not the key code
    // found there. The null test must precede the comparison, because comparing a std::string with
    // a null pointer is undefined.
    for (std::size_t position = 0; position < criteria.size(); ++position)
        if (const char* name = Data::predicateKeyName(criteria[position]); name && keyName == name) return position;
    return std::nullopt;
}

// Fills a rule row with the values of a request; false when a value its kind needs is absent
// or names no choice.
bool fillRow(Data::SmartRuleRow& row, const FilterEdit& edit, bool between)
{
    // The row's own kind of value decides which fields of the request are read; other fields are
    // ignored. On false the row may already be partly changed, so the caller has to discard it.
    const auto type = static_cast<SmartRuleValueType>(row.constantType);
    switch (type) {
    case SmartRuleValueType::integer:
    case SmartRuleValueType::dateFromToday:
    case SmartRuleValueType::singleChoice:
    case SmartRuleValueType::date: {
        if (!edit.integerValue || (between && !edit.integerValue2)) return false;
        const auto stored = [&](std::int64_t value) {
            if (type != SmartRuleValueType::date) return value;
            // Seconds since 1970 become the Julian day they fall in.
            return static_cast<std::int64_t>(static_cast<double>(value) / 86400.0 + 2440587.5);
        };
        row.integerValue = stored(*edit.integerValue);
        if (between) row.integerValue2 = stored(*edit.integerValue2);
        // The value of a single choice is an index into enumValues, so with six entries 0 to 5
        // pass and 6 is refused.
        if (type == SmartRuleValueType::singleChoice &&
            (row.integerValue < 0 || static_cast<std::size_t>(row.integerValue) >= row.enumValues.size()))
            return false;
        return true;
    }
    case SmartRuleValueType::string:
        if (!edit.stringValue) return false;
        row.stringValue = *edit.stringValue;
        return true;
    case SmartRuleValueType::multipleChoice:
        if (!edit.enumChoices) return false;
        // All choices are checked before any is stored; a single index out of range refuses the
        // whole list.
        for (const auto choice : *edit.enumChoices)
            if (choice >= row.enumValues.size()) return false;
        row.enumChoices = *edit.enumChoices;
        return true;
    }
    return false;
}

// The rule a request makes of rule `index`; none when it makes none.
std::optional<Data::Predicate> editedRule(const StoredRules& stored, const FilterEdit& edit,
                                          const std::vector<std::string>& fileTypes)
{
    // A new rule starts as the default row of the first criterion. This comes before the range
    // check because adding does not use the index.
    if (edit.kind == Kind::addRule) return Data::predicateOfRuleRow(Data::defaultRuleRow(0, fileTypes));
    if (edit.index >= stored.rules.size()) return std::nullopt;
    if (edit.kind == Kind::ruleCriterion) {
        const auto position = criterionPosition(edit.text);
        if (!position) return std::nullopt;
        // A new criterion brings its own comparisons and kind of value, so the old rule's
        // comparison and value are dropped for the defaults.
        return Data::predicateOfRuleRow(Data::defaultRuleRow(*position, fileTypes));
    }
    auto row = Data::ruleRowOfPredicate(stored.rules[edit.index], fileTypes);
    const auto comparison = Data::comparisonTypeFromName(edit.text);
    if (!row || !comparison) return std::nullopt;
    // A known comparison name is not enough: the criterion must offer it, or the rule could not be
    // read back into a row.
    const auto offered = std::find(row->comparisons.begin(), row->comparisons.end(), static_cast<std::int32_t>(*comparison));
    if (offered == row->comparisons.end()) return std::nullopt;
    row->selectedComparison = static_cast<std::size_t>(offered - row->comparisons.begin());
    // A rule read from an absolute date on a "days before today" criterion takes the
    // criterion's own kind of value.
    row->constantType = Data::defaultRuleRow(row->criteriaIndex, fileTypes).constantType;
    if (!fillRow(*row, edit, *comparison == Data::ComparisonType::between)) return std::nullopt;
    return Data::predicateOfRuleRow(*row);
}

FilterEditOutcome editRules(StackPage& page, Data::LibraryDatabase* database, const FilterEdit& edit)
{
    // Choices of file types are indexes into this list, so the same list serves for reading,
    // editing and writing the rule.
    const auto fileTypes = Audio::audioFormatNames();
    const auto ruleDocument = [&] {
        return written([&](Data::JsonWriter& writer) {
            return Data::FiltersEditorModel::ruleJson(page, *database, static_cast<std::size_t>(edit.index), fileTypes,
                                                      writer);
        });
    };
    // Each kind asks for no more of the tree than it uses, so listing the criteria works even
    // where the rules themselves cannot be edited.
    auto stored = loadRules(page, database,
                            edit.kind == Kind::ruleCriteria    ? RuleList::none
                            : edit.kind == Kind::rulesCompound ? RuleList::lenient
                                                               : RuleList::strict);
    if (!stored) return {};
    switch (edit.kind) {
    case Kind::rule: return {ruleDocument(), false};
    case Kind::ruleCriteria:
        return {written([&](Data::JsonWriter& writer) {
                    writer.StartArray();
                    for (const auto key : Data::smartRuleCriteria()) {
                        writer.StartObject();
                        Data::writeJsonKey(writer, "id");
                        Data::writeJsonText(writer, Data::predicateKeyName(key));
                        Data::writeJsonKey(writer, "name");
                        Data::writeJsonText(writer, Data::trackKeyDisplayName(key));
                        writer.EndObject();
                    }
                    writer.EndArray();
                    return true;
                }),
                false};
    case Kind::rulesCompound:
        // The rules stay as they are and only their join is replaced by the requested one.
        if (!saveRules(*stored, edit.text)) return {};
        return {editorDocument(page, database), true};
    case Kind::removeRule:
        if (edit.index >= stored->rules.size()) return {};
        stored->rules.erase(stored->rules.begin() + static_cast<std::ptrdiff_t>(edit.index));
        if (!saveRules(*stored, stored->join.value_or("all"))) return {};
        return {editorDocument(page, database), true};
    default: break;
    }
    // What remains is adding a rule or changing the one at the index; editedRule has checked that
    // index before the assignment below uses it.
    auto rule = editedRule(*stored, edit, fileTypes);
    // A rule that could not be shown again is never stored.
    if (!rule || !Data::ruleRowOfPredicate(*rule, fileTypes)) return {};
    if (edit.kind == Kind::addRule)
        stored->rules.push_back(std::move(*rule));
    else
        stored->rules[edit.index] = std::move(*rule);
    if (!saveRules(*stored, stored->join.value_or("all"))) return {};
    if (edit.kind == Kind::addRule) return {editorDocument(page, database), true};
    // ruleDocument is given the database and not the changed rules, so it has to run after the
    // save.
    return {ruleDocument(), true};
}

}  // namespace

FilterEditOutcome editPageFilters(StackPage& page, Data::LibraryDatabase* database, const FilterEdit& edit)
{
    switch (edit.kind) {
    case Kind::filterCriteria:
    case Kind::addFilter:
    case Kind::removeFilter:
    case Kind::filterColumn:
    case Kind::filterColumnCriterion:
    case Kind::filterSelection: return editColumns(page, database, edit);
    // Whatever is not a column edit goes to the rules, where a page without a smart playlist gets
    // the empty answer.
    default: return editRules(page, database, edit);
    }
}

}  // namespace Corvelane::Controller
