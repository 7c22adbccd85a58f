// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort menus of library pages and the edits of a page's sort criteria, free of any
// view: the sort editor and the remote sort routes make the same changes through these.

#include "library/sorting/TrackSortDescriptor.h"
#include "presenters/pages/PageSortCriterion.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

// Sort keys offered by album grids (12) and track lists (all 33), in menu order.
const std::vector<std::int32_t>& albumSortKeys();
const std::vector<std::int32_t>& trackSortKeys();

// Descriptors of the criteria whose index lies inside `menu`; others are skipped.
std::vector<Data::TrackSortDescriptor> descriptorsOfCriteria(const std::vector<PageSortCriterion>& criteria,
                                                             const std::vector<std::int32_t>& menu);
// Criteria of stored descriptors; a key the menu does not offer is dropped (it would
// otherwise become an index naming another key).
std::vector<PageSortCriterion> criteriaOfDescriptors(const std::vector<Data::TrackSortDescriptor>& descriptors,
                                                     const std::vector<std::int32_t>& menu);

// Appends an ascending criterion with the last criterion's index (0 when there is none or it
// is beyond the offered criteria).
std::vector<PageSortCriterion> addCriterion(std::vector<PageSortCriterion> criteria, std::size_t offered);
// Removes the criterion at `row`; a row beyond the list changes nothing.
std::vector<PageSortCriterion> removeCriterion(std::vector<PageSortCriterion> criteria, std::size_t row);
// Replaces the criterion at `row`; a row beyond the list changes nothing.
std::vector<PageSortCriterion> changeCriterion(std::vector<PageSortCriterion> criteria, std::size_t row,
                                               PageSortCriterion criterion);
// Moves the criteria at `rows` (kept in their order) before `dropRow`; none when a row is
// not a criterion or no row is given.
std::optional<std::vector<PageSortCriterion>> moveCriteria(std::vector<PageSortCriterion> criteria,
                                                           std::vector<std::size_t> rows, std::size_t dropRow);

}  // namespace Corvelane::Controller
