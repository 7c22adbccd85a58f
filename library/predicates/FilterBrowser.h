// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rule of a filter-browser column's selection. Pure functions: no database, any thread.

#include "library/predicates/FilterBrowserCriterion.h"
#include "library/predicates/FilterBrowserColumn.h"
#include "library/predicates/Predicate.h"

#include <optional>
#include <vector>

namespace Corvelane::Data {

class Playlist;

class FilterBrowser {
public:
    // The constant true for a criterion without a column or without a selection, else the
    // column's rule for the selection.
    static Predicate applyCriterion(const FilterBrowserCriterion& criterion);
    // The and of every criterion's rule, in order; none without criteria.
    static std::optional<Predicate> combinedCriteria(const std::vector<FilterBrowserCriterion>& criteria);
    // The rule of one column: its key in the selected values, or'ed with the no-value test
    // when the no-value entry is selected. An unknown column gives the constant false.
    static Predicate buildColumnPredicates(std::int32_t criteria, std::vector<std::optional<std::string>> selection);

    // The values column `criteria` offers for the tracks of `playlist` that `filter` (the
    // selections of the columns to its left) lets through: the All row first, titled with the
    // number of rows after it, then the no-value row when some track lacks the property, then
    // one row per distinct value. On return `filter` holds the restriction the query used.
    // Nothing for streaming playlists. Any thread (waits for the database thread).
    static void columnValues(const Playlist& playlist, std::int32_t criteria, std::optional<Predicate>& filter,
                             std::vector<FilterValue>& values);
};

}  // namespace Corvelane::Data
