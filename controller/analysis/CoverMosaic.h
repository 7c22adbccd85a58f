// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several covers composed into one picture, for album grid items that show more than one:
// side by side along a wide picture, or as a cascade along the bottom of a tall one.

#include "platform/vips/VipsPicture.h"

#include <cstdint>
#include <vector>

namespace Corvelane::Audio {

// A picture of exactly width × height pixels (black where no cover falls). Covers are drawn
// whole, in list order, each later one over the earlier ones. In a wide picture (width above
// height) cover i takes the square of side max(height, width / n) at x = i × width / n, on the
// bottom edge (a square taller than the picture is cut off at the top). Otherwise, with
// k = 2n − 1, cover i takes the square of side width × (k − i) / k on the bottom edge, at the
// right edge for even i and the left edge for odd i. A cover that is empty or does not decode
// leaves its place empty. No cover, or a size of 0, gives the empty picture (1 × 1 at least).
// Any thread.
Platform::VipsPicture makeCoverMosaic(const std::vector<std::vector<std::uint8_t>>& covers, double width, double height);

}  // namespace Corvelane::Audio
