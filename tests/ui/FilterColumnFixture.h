// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A filter column as the library offers one: the all-values entry first, then a value per name
// (stored as its name). For the values popup's tests and benchmark.

#include "library/predicates/FilterBrowserColumn.h"

#include <string>
#include <vector>

namespace Corvelane::Testing {

inline Data::FilterBrowserColumn filterColumnOf(const std::vector<std::string>& names)
{
    Data::FilterBrowserColumn made;
    made.criteria = 1;
    Data::FilterValue all;
    all.isAll = true;
    all.name = "All";
    made.values.push_back(all);
    for (const auto& name : names) {
        Data::FilterValue value;
        value.value = name;
        value.name = name;
        made.values.push_back(value);
    }
    return made;
}

}  // namespace Corvelane::Testing
