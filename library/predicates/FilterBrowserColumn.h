// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filters editor's working form of a filter column: its criterion, the values it
// offers and the chosen ones. The stored form is FilterBrowserCriterion.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

// One value a filter column offers.
struct FilterValue {
    // The entry that stands for every value of the column.
    bool isAll = false;
    // As the library stores it; none for the entry of tracks without a value.
    std::optional<std::string> value;
    std::string name;
    std::string sortName;

    bool operator==(const FilterValue&) const = default;
};

struct FilterBrowserColumn {
    // A FilterBrowserCriteria id; unset reads as 0.
    std::optional<std::int64_t> criteria;
    // The chosen values; none chooses the tracks without a value, an empty list every track.
    std::vector<std::optional<std::string>> selection;
    std::string valuesTitle;
    // Every value offered, the all entry included, in order.
    std::vector<FilterValue> values;
    std::vector<FilterValue> selectedValues;

    bool operator==(const FilterBrowserColumn&) const = default;
};

// A column's criterion and its display name, as a page lists the criteria its columns use.
struct FilterCriteriaName {
    std::int64_t criteria = 0;
    std::string name;
};

}  // namespace Corvelane::Data
