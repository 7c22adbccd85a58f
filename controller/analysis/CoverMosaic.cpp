#include "controller/analysis/CoverMosaic.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Audio {

namespace {

int wholePixels(double points)
{
    return points > 0 ? std::max(1, static_cast<int>(std::lround(points))) : 1;
}

}  // namespace

Platform::VipsPicture makeCoverMosaic(const std::vector<std::vector<std::uint8_t>>& covers, double width, double height)
{
    const int w = wholePixels(width), h = wholePixels(height);
    Platform::VipsPicture mosaic = Platform::VipsPicture::canvas(w, h);
    if (width <= 0 || height <= 0 || covers.empty()) return mosaic;
    const double n = static_cast<double>(covers.size());
    for (std::size_t i = 0; i < covers.size(); ++i) {
        if (covers[i].empty()) continue;
        double side, x;
        if (width > height) {
            const double step = width / n;
            side = std::max(height, step);
            x = static_cast<double>(i) * step;
        } else {
            const double k = 2 * n - 1;
            side = width * (k - static_cast<double>(i)) / k;
            x = i % 2 == 0 ? width - side : 0;
        }
        const int s = std::max(1, static_cast<int>(std::lround(side)));
        try {
            // Each cover is decoded, scaled and drawn at once; only the mosaic stays. Squares
            // stand on the bottom edge, so their tops are measured down from the picture's.
            const Platform::VipsPicture cover = Platform::VipsPicture::decode(covers[i].data(), covers[i].size());
            mosaic = mosaic.withInserted(cover.resized(s, s), static_cast<int>(std::lround(x)), h - s);
        } catch (const Platform::VipsError&) {
            // A cover that does not decode leaves its place empty.
        }
    }
    return mosaic;
}

}  // namespace Corvelane::Audio
