// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/analysis/CoverMosaic.h"

#include "foundation/images/MosaicDrawing.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Corvelane::Audio {

namespace {

int wholePixels(double points)
{
    return points > 0 ? std::max(1, static_cast<int>(std::lround(points))) : 1;
}

// A wide picture's places: the covers side by side, each as tall as the picture or as wide as
// its share, whichever is more, on the bottom edge.
std::vector<Util::MosaicPlacement> sideBySide(std::size_t count, double width, double height, int pixelsHigh)
{
    std::vector<Util::MosaicPlacement> places;
    const double step = width / static_cast<double>(count);
    const int side = std::max(1, static_cast<int>(std::lround(std::max(height, step))));
    for (std::size_t i = 0; i < count; ++i)
        places.push_back({i, static_cast<int>(std::lround(static_cast<double>(i) * step)), pixelsHigh - side, side, side});
    return places;
}

}  // namespace

Platform::VipsPicture makeCoverMosaic(const std::vector<std::vector<std::uint8_t>>& covers, double width, double height)
{
    const int w = wholePixels(width), h = wholePixels(height);
    if (width <= 0 || height <= 0 || covers.empty()) return Platform::VipsPicture::canvas(w, h);
    const std::vector<std::span<const std::uint8_t>> bytes(covers.begin(), covers.end());
    return Util::drawMosaic(bytes, w, h,
                            width > height ? sideBySide(covers.size(), width, height, h) : Util::mosaicCascade(covers.size(), w, h));
}

}  // namespace Corvelane::Audio
