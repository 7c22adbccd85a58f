// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The light row of a track list that is not loaded yet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Data {

struct TrackListEntry {
    int64_t track_id = 0;
    double totalTime = 0.0;
    // The value of the list's first sort column; empty when the list has no sort.
    std::string sortValue;
};

// How a list's entries change (a list brought up to date): the kept entries at `removed`
// (ascending) go, and each of `inserted` comes before the entry that was at its index among
// those left; `inserted` is in list order.
struct TrackEntriesChange {
    std::vector<std::size_t> removed;
    std::vector<std::pair<std::size_t, TrackListEntry>> inserted;
    // A plain playlist's stored positions and entry rows after the change, one a row, when its
    // entries were written: none when they are those kept.
    std::optional<std::vector<std::int64_t>> positions;
    std::optional<std::vector<std::int64_t>> entryRows;
    // The list's count and length read again, for a list whose figures are not its entries'
    // (a folder counts a track once for each playlist holding it).
    std::optional<std::pair<std::int32_t, double>> figures;
};

}  // namespace Corvelane::Data
