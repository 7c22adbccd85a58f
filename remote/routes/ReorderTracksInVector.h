// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reorder step shared by every remote edit that moves entries of a list by their
// positions (play queue, library playlists).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Corvelane::Remote {

// Moves the elements at `positions` so that they stand together, in the order listed, at
// `destination`. The positions are taken from the last listed to the first, each read
// against the vector the positions after it left: one at or past the current length is
// skipped; each one taken out lowers the destination when it stood before it. The taken
// elements go in at min(destination, length). Any thread.
template <class T>
void reorderTracksInVector(std::vector<T>& items, const std::vector<std::uint64_t>& positions,
                           std::uint64_t destination)
{
    std::vector<T> moved;
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        if (*position >= items.size()) continue;
        const auto at = items.begin() + static_cast<std::ptrdiff_t>(*position);
        moved.push_back(std::move(*at));
        items.erase(at);
        if (*position < destination) --destination;
    }
    const std::size_t insertAt = static_cast<std::size_t>(std::min<std::uint64_t>(destination, items.size()));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(moved.rbegin()),
                 std::make_move_iterator(moved.rend()));
}

// The positions without repetitions, each where it was first listed. A position listed
// twice would otherwise take out a second, neighbouring entry. Any thread.
inline std::vector<std::uint64_t> firstOccurrences(const std::vector<std::uint64_t>& positions)
{
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> kept;
    for (const auto position : positions)
        if (seen.insert(position).second) kept.push_back(position);
    return kept;
}

}  // namespace Corvelane::Remote
