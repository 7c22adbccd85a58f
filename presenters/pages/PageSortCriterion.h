// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a page's sort: an index into the criteria the page offers, and a direction.

#include <cstdint>

namespace Corvelane::Controller {

struct PageSortCriterion {
    std::uint64_t criteriaIndex = 0;
    bool ascending = true;

    bool operator==(const PageSortCriterion&) const = default;
};

}  // namespace Corvelane::Controller
