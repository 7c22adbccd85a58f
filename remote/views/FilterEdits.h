// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a client asks of the filters editor of its page: a smart playlist's rules (the
// playlist's stored rule tree) and the page's filter-browser columns. The page carries the
// edit out and answers with the document the client reads next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

struct FilterEdit {
    enum class Kind {
        rulesCompound,          // text: "all", "any" or "none"
        filterCriteria,         // the names of the criteria a column can take
        addFilter,
        removeFilter,           // index: the column
        filterColumn,           // index: the column
        filterColumnCriterion,  // index: the column; criteriaIndex: position in the criteria
        filterSelection,        // index: the column; choices: value positions
        rule,                   // index: the rule
        ruleCriteria,           // the criteria a rule can test
        addRule,
        ruleCriterion,          // index: the rule; text: the criterion's key name
        ruleValues,             // index: the rule; text: the comparison name; the values below
        removeRule,             // index: the rule
    };
    Kind kind = Kind::filterCriteria;
    std::uint64_t index = 0;
    std::uint64_t criteriaIndex = 0;
    std::string text;
    std::vector<std::uint64_t> choices;
    // The values of a rule; absent when the request did not give a usable one.
    std::optional<std::int64_t> integerValue;
    std::optional<std::int64_t> integerValue2;
    std::optional<std::string> stringValue;
    std::optional<std::vector<std::uint64_t>> enumChoices;
};

struct FilterEditOutcome {
    // The answer; empty when the edit is refused (nothing is stored then).
    std::string document;
    // The page's content changed: the client's views of the page refetch their items.
    bool changed = false;
};

}  // namespace Corvelane::Remote
