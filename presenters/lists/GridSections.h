// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sections a grid of tiles shows, and how a reload brings them up to date. A grid without
// groups has one section holding every tile; with n groups it has n + 1, section 0 empty (it
// carries the page header) and section k holding group k - 1. Plain values, any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

struct VignetteItem;

// One group of tiles under its heading, [first, end): shown by the grid, never sent.
struct VignetteSection {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::string heading;
};

// Where a tile lies: its section and its number inside it.
struct GridIndexPath {
    std::size_t section = 0;
    std::size_t item = 0;
    bool operator==(const GridIndexPath&) const = default;
};

// One update of a grid's sections, applied in this order: reload, then delete, then insert.
// `full`: the grid is drawn again whole and none of the lists applies.
struct GridSectionBatch {
    bool full = false;
    std::vector<std::size_t> reload;
    std::vector<std::size_t> remove;
    std::vector<std::size_t> insert;
    // The sections the grid shows afterwards.
    std::size_t sectionCount = 0;
    bool operator==(const GridSectionBatch&) const = default;
};

std::size_t gridSectionCount(const std::vector<VignetteSection>& groups);
// The first group whose range holds `index` decides; an index no group holds, or (without
// groups) one at or beyond `count`, has no path.
std::optional<GridIndexPath> gridIndexPathOf(const std::vector<VignetteSection>& groups, std::size_t count,
                                             std::size_t index);
// The reverse: only sections 1 to n of a grouped grid hold tiles; a result at or beyond
// `count` is none.
std::optional<std::size_t> gridItemIndexOf(const std::vector<VignetteSection>& groups, std::size_t count,
                                           const GridIndexPath& path);

// How a grid that shows `shownSections` sections follows a list with `groups` groups. When the
// counts differ the sections shown are reloaded and the missing ones inserted after them, or
// the extra ones deleted; a grid of one section, or an ungrouped list, is drawn again whole.
// When the counts agree, `changed` names the sections to reload (none known: whole).
GridSectionBatch planGridSections(std::size_t shownSections, std::size_t groups,
                                  const std::optional<std::vector<std::size_t>>& changed = std::nullopt);

// The sections of a grouped grid whose tiles differ between what it showed and what the list
// holds now: a group whose range moved, whose heading changed or that holds another tile.
// None when the groups do not pair up (another count), so the caller reloads everything.
std::optional<std::vector<std::size_t>> changedGridSections(const std::vector<VignetteItem>& shownItems,
                                                            const std::vector<VignetteSection>& shownGroups,
                                                            const std::vector<VignetteItem>& items,
                                                            const std::vector<VignetteSection>& groups);

}  // namespace Corvelane::Controller
