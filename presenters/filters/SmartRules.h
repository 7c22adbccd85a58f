// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vocabulary of smart-playlist rules shared by the filters editor and remote clients:
// the criteria menu, the rule row of one rule (offered comparisons, kind of value, value),
// how rows are read from and turned back into comparisons, and how the rules and their join
// sit in a playlist's rule tree.

#include "library/predicates/Predicate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

enum class SmartRuleValueType : std::int32_t {
    integer = 0,
    string = 1,
    date = 2,           // Julian day numbers
    dateFromToday = 3,  // days before today
    singleChoice = 4,
    multipleChoice = 5,
};

struct SmartRuleRow {
    std::size_t criteriaIndex = 0;
    std::size_t selectedComparison = 0;
    std::vector<std::int32_t> comparisons;
    std::vector<std::string> comparisonLabels;
    std::int32_t constantType = 0;
    std::int64_t integerValue = 0;
    std::int64_t integerValue2 = 0;
    std::string stringValue;
    std::string stringValue2;
    std::vector<std::uint64_t> enumChoices;
    std::vector<std::string> enumValues;

    bool operator==(const SmartRuleRow&) const = default;
};

// The keys a rule may test, in menu order (every track key 0 to 36 once).
const std::vector<std::int32_t>& smartRuleCriteria();
// The code of a comparison name ("in" ... "notContains"), exactly as written.
std::optional<ComparisonType> comparisonTypeFromName(std::string_view name);
// The JSON name of a value kind ("integer" ... "multipleChoice").
const char* smartRuleValueTypeName(std::int32_t type);

// The rules of a rule tree and the join that shows them: "all", "any", "none", or none.
struct SmartRules {
    std::optional<std::string> join;
    std::vector<Predicate> rules;
};
SmartRules rulesOfPredicate(const Predicate& predicate);
// The rule tree of a join and its rules: and, or, or not(or).
Predicate predicateOfRules(const std::string& join, std::vector<Predicate> rules);

// The row a new rule of the criterion starts from. `fileTypes` are the names of the file
// types the library knows, offered by the file-type criterion.
SmartRuleRow defaultRuleRow(std::size_t criteriaIndex, const std::vector<std::string>& fileTypes);
// The row of a rule; none when the rule is not a comparison of a criterion or its value has
// a form the row cannot show.
std::optional<SmartRuleRow> ruleRowOfPredicate(const Predicate& rule, const std::vector<std::string>& fileTypes);
// The comparison a row stands for.
Predicate predicateOfRuleRow(const SmartRuleRow& row);
// The text of a rule in the editor's list ("≥ 3", "contains Jazz"); none when the rule has
// no row form.
std::optional<std::string> ruleText(const Predicate& rule);

}  // namespace Corvelane::Data
