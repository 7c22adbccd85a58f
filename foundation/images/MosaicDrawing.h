// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing shared by every picture composed of several covers: where each cover goes, and
// the covers decoded and drawn into their places. The playlist picture and the album grid's
// several-covers item differ only in where the covers go on a wide canvas.

#include "platform/vips/VipsPicture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Corvelane::Util {

// One cover's place: its entry in the cover list and its cell or square in pixels, top-left
// origin. A place may reach outside the canvas, which cuts it off.
struct MosaicPlacement {
    std::size_t entry = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The cascade of a tall or square canvas: with k = 2 × count − 1, cover i takes the square of
// side width × (k − i) ÷ k on the bottom edge, at the right edge for even i and at the left
// edge for odd i.
std::vector<MosaicPlacement> mosaicCascade(std::size_t count, int width, int height);

// A black width × height canvas with each place's cover drawn whole into it, in the order of
// `places`, later ones over earlier ones. A cover that is empty or does not decode leaves its
// places empty; each cover is decoded once however many places repeat it. Throws
// Platform::VipsError when the canvas itself cannot be made. Any thread.
Platform::VipsPicture drawMosaic(const std::vector<std::span<const std::uint8_t>>& covers, int width, int height,
                                 const std::vector<MosaicPlacement>& places);

}  // namespace Corvelane::Util
