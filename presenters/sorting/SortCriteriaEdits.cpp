// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/sorting/SortCriteriaEdits.h"

#include <algorithm>

namespace Corvelane::Controller {

// Translates between sort criteria, which hold a position in a menu, and descriptors, which hold
// the sort key itself, and edits criteria lists. The same menu has to be used in both directions,
// because index 1 means key 5 in the first menu and key 6 in the second. The edit functions take
// their list by value and return the changed copy, so the caller's list stays as it was until the
// result is stored.
const std::vector<std::int32_t>& albumSortKeys()
{
    static const std::vector<std::int32_t> keys{2, 5, 4, 3, 7, 8, 9, 16, 17, 25, 31, 18};
    return keys;
}

const std::vector<std::int32_t>& trackSortKeys()
{
    // A key is not its own index: 20 and 21 come after 30, so key 20 sits at index 29 while index
    // 20 is key 22. Reordering entries changes what existing criteria mean.
    static const std::vector<std::int32_t> keys{0,  6,  2,  5,  4,  1,  3,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                17, 18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 20, 21, 32, 31};
    return keys;
}

std::vector<Data::TrackSortDescriptor> descriptorsOfCriteria(const std::vector<PageSortCriterion>& criteria,
                                                             const std::vector<std::int32_t>& menu)
{
    std::vector<Data::TrackSortDescriptor> descriptors;
    for (const auto& criterion : criteria)
        if (criterion.criteriaIndex < menu.size())
            descriptors.push_back({menu[criterion.criteriaIndex], criterion.ascending});
    return descriptors;
}

std::vector<PageSortCriterion> criteriaOfDescriptors(const std::vector<Data::TrackSortDescriptor>& descriptors,
                                                     const std::vector<std::int32_t>& menu)
{
    std::vector<PageSortCriterion> criteria;
    for (const auto& descriptor : descriptors) {
        // Linear search for the key's position: in the album menu key 4 gives index 2, while key 6
        // is absent and yields no criterion.
        const auto at = std::find(menu.begin(), menu.end(), descriptor.key);
        if (at != menu.end())
            criteria.push_back({static_cast<std::uint64_t>(at - menu.begin()), descriptor.ascending});
    }
    return criteria;
}

std::vector<PageSortCriterion> addCriterion(std::vector<PageSortCriterion> criteria, std::size_t offered)
{
    std::uint64_t index = criteria.empty() ? 0 : criteria.back().criteriaIndex;
    // An index equal to `offered` is already out of range: with 12 offered, 11 is kept and 12
    // becomes 0.
    if (index >= offered) index = 0;
    criteria.push_back({index, true});
    return criteria;
}

std::vector<PageSortCriterion> removeCriterion(std::vector<PageSortCriterion> criteria, std::size_t row)
{
    if (row < criteria.size()) criteria.erase(criteria.begin() + static_cast<std::ptrdiff_t>(row));
    return criteria;
}

std::vector<PageSortCriterion> changeCriterion(std::vector<PageSortCriterion> criteria, std::size_t row,
                                               PageSortCriterion criterion)
{
    if (row < criteria.size()) criteria[row] = criterion;
    return criteria;
}

std::optional<std::vector<PageSortCriterion>> moveCriteria(std::vector<PageSortCriterion> criteria,
                                                           std::vector<std::size_t> rows, std::size_t dropRow)
{
    if (rows.empty()) return std::nullopt;
    // Sorted and without duplicates, the last row is the largest, so one comparison checks them
    // all, and no criterion is taken out twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.back() >= criteria.size()) return std::nullopt;
    std::vector<PageSortCriterion> moved;
    // Going from the highest row down keeps the lower row numbers valid after each erase;
    // inserting at the front restores ascending order. With A B C D, rows 0 and 2 and drop row 3,
    // C then A are removed, the drop row falls to 1, and the result is B A C D.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        moved.insert(moved.begin(), criteria[*row]);
        criteria.erase(criteria.begin() + static_cast<std::ptrdiff_t>(*row));
        if (*row < dropRow) --dropRow;
    }
    // A drop row past the end appends the moved criteria.
    dropRow = std::min(dropRow, criteria.size());
    criteria.insert(criteria.begin() + static_cast<std::ptrdiff_t>(dropRow), moved.begin(), moved.end());
    return criteria;
}

}  // namespace Corvelane::Controller
