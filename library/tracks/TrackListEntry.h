// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The light row of a track list that is not loaded yet.

#include <cstdint>
#include <string>

namespace Corvelane::Data {

struct TrackListEntry {
    int64_t track_id = 0;
    double totalTime = 0.0;
    // The value of the list's first sort column; empty when the list has no sort.
    std::string sortValue;
};

}  // namespace Corvelane::Data
