// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order of the sidebar's sources after rows of the settings' order table were dragged and
// dropped, and the drag's data: a JSON array of the dragged row numbers. Pure; any thread.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Settings {

// The drag's data for the dragged rows, in their order.
std::string sourceOrderDragData(const std::vector<int>& rows);
// The rows a drag carries: nothing unless the data is a JSON array of at least one
// non-negative integer (a drag of another kind, or damaged data, is no order drag).
std::optional<std::vector<int>> sourceOrderDraggedRows(const std::string& data);

// `order` with the `dragged` rows moved, keeping their relative order, to just above row
// `dropRow`; a drop below the last row, or on no row (negative), puts them last. Rows outside
// `order` are left out. Nothing when no dragged row is inside `order`.
template <class Entry>
std::optional<std::vector<Entry>> reorderedSources(std::vector<Entry> order, std::vector<int> dragged, int dropRow)
{
    std::size_t at = dropRow < 0 || std::size_t(dropRow) > order.size() ? order.size() : std::size_t(dropRow);
    std::vector<Entry> moved;
    // Highest first, so that each removal leaves the lower rows where they were.
    std::vector<int> rows = std::move(dragged);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (*row < 0 || std::size_t(*row) >= order.size()) continue;
        const std::size_t index = std::size_t(*row);
        moved.insert(moved.begin(), order[index]);
        order.erase(order.begin() + std::ptrdiff_t(index));
        if (index < at) --at;
    }
    if (moved.empty()) return std::nullopt;
    order.insert(order.begin() + std::ptrdiff_t(at), moved.begin(), moved.end());
    return order;
}

// The rows the dragged ones stand on once `reorderedSources` moved them in a list of `count`
// rows, top to bottom: where the table's selection goes after the drop. Empty when no dragged
// row is inside the list.
inline std::vector<int> landedSourceRows(std::size_t count, const std::vector<int>& dragged, int dropRow)
{
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    const auto after = reorderedSources(std::move(rows), dragged, dropRow);
    std::vector<int> landed;
    if (!after) return landed;
    for (std::size_t at = 0; at < after->size(); ++at)
        if (std::find(dragged.begin(), dragged.end(), (*after)[at]) != dragged.end()) landed.push_back(int(at));
    return landed;
}

}  // namespace Corvelane::Settings
