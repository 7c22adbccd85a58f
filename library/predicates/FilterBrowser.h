#pragma once
// The rule of a filter-browser column's selection. Pure functions: no database, any thread.

#include "library/predicates/FilterBrowserCriterion.h"
#include "library/predicates/Predicate.h"

namespace Corvelane::Data {

class FilterBrowser {
public:
    // The constant true for a criterion without a column or without a selection, else the
    // column's rule for the selection.
    static Predicate applyCriterion(const FilterBrowserCriterion& criterion);
    // The rule of one column: its key in the selected values, or'ed with the no-value test
    // when the no-value entry is selected. An unknown column gives the constant false.
    static Predicate buildColumnPredicates(std::int32_t criteria, std::vector<std::optional<std::string>> selection);
};

}  // namespace Corvelane::Data
