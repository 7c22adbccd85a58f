// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/GridSections.h"

#include "presenters/lists/VignetteItem.h"

#include <algorithm>

namespace Corvelane::Controller {

namespace {

// A group's range inside a list of `count` tiles: ranges come from queries and pages and are
// never trusted to stay inside the tiles held.
std::pair<std::size_t, std::size_t> clampedRange(const VignetteSection& group, std::size_t count)
{
    // Compared as signed numbers, because a group's bounds may be negative and would turn huge as
    // unsigned ones.
    const auto limit = static_cast<std::int64_t>(count);
    const auto first = std::clamp<std::int64_t>(group.first, 0, limit);
    // The end is held between the clamped start and the limit, so the range is never reversed.
    // With 3 tiles, [-2, 5) becomes [0, 3) and [8, 12) becomes the empty [3, 3).
    const auto end = std::clamp<std::int64_t>(group.end, first, limit);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

std::vector<std::size_t> sequence(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> numbers;
    for (std::size_t n = from; n < to; ++n) numbers.push_back(n);
    return numbers;
}

}  // namespace

std::size_t gridSectionCount(const std::vector<VignetteSection>& groups)
{
    return groups.empty() ? 1 : groups.size() + 1;
}

std::optional<GridIndexPath> gridIndexPathOf(const std::vector<VignetteSection>& groups, std::size_t count,
                                             std::size_t index)
{
    if (index >= count) return std::nullopt;
    if (groups.empty()) return GridIndexPath{0, index};
    const auto signedIndex = static_cast<std::int64_t>(index);
    // With groups [0, 3) and [3, 7), index 4 lies in the second one and gives section 2, item 1.
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (groups[g].first <= signedIndex && signedIndex < groups[g].end)
            return GridIndexPath{g + 1, static_cast<std::size_t>(signedIndex - groups[g].first)};
    return std::nullopt;
}

std::optional<std::size_t> gridItemIndexOf(const std::vector<VignetteSection>& groups, std::size_t count,
                                           const GridIndexPath& path)
{
    std::size_t index = path.item;
    if (!groups.empty()) {
        if (path.section < 1 || path.section > groups.size()) return std::nullopt;
        const std::int64_t first = groups[path.section - 1].first;
        // A negative start would wrap to a huge number in the conversion below.
        if (first < 0) return std::nullopt;
        // Turns the place inside the group into one in the whole list: section 2, item 1 of a
        // group starting at 3 is tile 4.
        index += static_cast<std::size_t>(first);
    } else if (path.section != 0) {
        return std::nullopt;
    }
    if (index >= count) return std::nullopt;
    return index;
}

GridSectionBatch planGridSections(std::size_t shownSections, std::size_t groups,
                                  const std::optional<std::vector<std::size_t>>& changed)
{
    GridSectionBatch batch;
    batch.sectionCount = groups == 0 ? 1 : groups + 1;
    if (shownSections == 1 || groups == 0) {
        batch.full = true;
        return batch;
    }
    const std::size_t needed = groups + 1;
    // Going from 3 sections to 5 reloads 0, 1, 2 and inserts 3, 4.
    if (needed > shownSections) {
        batch.reload = sequence(0, shownSections);
        batch.insert = sequence(shownSections, needed);
    } else if (needed < shownSections) {
        // Going from 5 sections to 3 deletes 3, 4 and reloads 0, 1, 2. The reloaded numbers exist
        // both before and after the update.
        batch.remove = sequence(needed, shownSections);
        batch.reload = sequence(0, needed);
    } else if (changed) {
        // An empty list is kept as it is: the batch then asks for no work, unlike a missing list,
        // which redraws everything.
        batch.reload = *changed;
    } else {
        batch.full = true;
    }
    return batch;
}

std::optional<std::vector<std::size_t>> changedGridSections(const std::vector<VignetteItem>& shownItems,
                                                            const std::vector<VignetteSection>& shownGroups,
                                                            const std::vector<VignetteItem>& items,
                                                            const std::vector<VignetteSection>& groups)
{
    if (groups.empty() || shownGroups.size() != groups.size()) return std::nullopt;
    std::vector<std::size_t> changed;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto [first, end] = clampedRange(groups[g], items.size());
        const auto [shownFirst, shownEnd] = clampedRange(shownGroups[g], shownItems.size());
        // The order of the tests matters: the tiles are compared only once both clamped ranges are
        // equal, so the comparison cannot run past the shown tiles.
        const bool same = first == shownFirst && end == shownEnd && groups[g].heading == shownGroups[g].heading &&
                          std::equal(items.begin() + static_cast<std::ptrdiff_t>(first),
                                     items.begin() + static_cast<std::ptrdiff_t>(end),
                                     shownItems.begin() + static_cast<std::ptrdiff_t>(shownFirst));
        // Groups count from 0 and their sections from 1, so section 0 is never reported. A tile
        // added to the first of [0, 3) and [3, 7) moves the second to [4, 8), and both sections
        // are named.
        if (!same) changed.push_back(g + 1);
    }
    return changed;
}

}  // namespace Corvelane::Controller
