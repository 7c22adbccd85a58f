// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/images/ImageConversion.h"
#include "foundation/images/MosaicDrawing.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"
#include "platform/vips/VipsPicture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace Corvelane::Util {

namespace {

using Platform::VipsError;
using Platform::VipsPicture;

// Artwork files beyond this are not pictures we want to hold in memory.
constexpr std::streamsize kMaxNamedImageSize = 64 * 1024 * 1024;

void logFailure(const char* what, const VipsError& error)
{
    // Written at debug level, so an undecodable picture shows up in the log only when debug lines
    // are on.
    logMessage(std::string(what) + ": " + error.what(), LogDebug);
}

VipsPicture decode(const ImageBytes& data)
{
    return VipsPicture::decode(data.data(), data.size());
}

int roundedPositive(double value)
{
    // The floor of 1 keeps very thin pictures resizable: a 5000 × 3 picture scaled by 0.02 would
    // otherwise get a height of 0.
    return std::max(1, static_cast<int>(std::lround(value)));
}

// The playlist picture's places: on a landscape canvas a grid of 3 columns and 2 rows filled
// column by column, the covers spread evenly over the six cells; otherwise the cascade.
std::vector<MosaicPlacement> mosaicPlacements(std::size_t count, int width, int height)
{
    // A square canvas takes the cascade too; only width greater than height reaches the grid.
    if (width <= height)
        return mosaicCascade(count, width, height);
    std::vector<MosaicPlacement> places;
    // An odd height gives the upper row the extra pixel: 401 splits into 201 and 200.
    const int half = static_cast<int>(std::lround(height / 2.0));
    for (std::size_t i = 0; i < 6; ++i) {
        const auto column = static_cast<double>(i / 2);
        // Both edges are rounded from the column number, not added up from a rounded cell width,
        // so neighbours share an edge without gap or overlap. A width of 1000 gives edges 0, 333,
        // 667 and 1000.
        const int x0 = static_cast<int>(std::lround(column * width / 3.0));
        const int x1 = static_cast<int>(std::lround((column + 1) * width / 3.0));
        // Even cells fill the upper row, odd cells the lower one.
        const int y0 = i % 2 == 0 ? 0 : half;
        const int y1 = i % 2 == 0 ? half : height;
        // The integer division spreads the covers: 4 covers fill the cells as 0, 0, 1, 2, 2, 3,
        // and 12 covers show every second one. The entry stays below count as long as count is not
        // 0, which the caller checks first.
        places.push_back({i * count / 6, x0, y0, x1 - x0, y1 - y0});
    }
    return places;
}

}  // namespace

int jpegQualityForFactor(float factor)
{
    // Rounding NaN or infinity to an integer has no defined result, so such factors get a fixed
    // quality before lround is reached.
    if (!std::isfinite(factor))
        return 80;
    // A factor of 0 or less gives 1, and one above 1 gives 100.
    return std::clamp(static_cast<int>(std::lround(factor * 100.0f)), 1, 100);
}

ImageBytes reencodedImageData(const ImageBytes& data)
{
    if (data.empty())
        return {};
    try {
        return decode(data).encodeJpeg(jpegQualityForFactor(0.8f));
    } catch (const VipsError& e) {
        logFailure("Cannot re-encode picture", e);
        return {};
    }
}

bool scaleImageData(ImageBytes& data, unsigned limit, float factor, bool byLargerSide)
{
    if (limit == 0 || data.empty())
        return true;
    std::optional<VipsPicture> picture;
    // Decoding has a try block of its own because only its failure returns false. An error in the
    // later block still returns true, with the old bytes in place.
    try {
        picture.emplace(decode(data));
    } catch (const VipsError& e) {
        logFailure("Cannot scale picture", e);
        return false;
    }
    try {
        const double dpi = picture->declaredDpi();
        const double tested = byLargerSide ? std::max(picture->width(), picture->height()) : picture->width();
        // A picture 2000 pixels wide at 300 dpi counts as 480, so a limit of 600 leaves it alone
        // although it has more pixels than that.
        const double nominalSize = dpi > 0 ? tested * 72.0 / dpi : tested;
        if (nominalSize <= limit)
            return true;
        // The test uses the size as shown, but the scale comes from the pixels of the longer side:
        // 3000 × 2000 at 300 dpi counts as 720, and a limit of 600 then gives 0.2 and a result of
        // 600 × 400.
        const double scale = static_cast<float>(double(limit) / std::max(picture->width(), picture->height()));
        auto jpeg = picture->resized(roundedPositive(picture->width() * scale), roundedPositive(picture->height() * scale))
                        .encodeJpeg(jpegQualityForFactor(factor));
        if (!jpeg.empty())
            data = std::move(jpeg);
    } catch (const VipsError& e) {
        logFailure("Cannot scale picture", e);
    }
    return true;
}

namespace {

// The picture at `scale` of its pixel size (the longer side landing on `longerSide`), as JPEG.
ImageBytes scaledJpeg(const VipsPicture& picture, unsigned longerSide, float factor)
{
    const int longer = std::max(picture.width(), picture.height());
    // A picture already at the wanted size is encoded without resampling.
    if (longer == static_cast<int>(longerSide)) return picture.encodeJpeg(jpegQualityForFactor(factor));
    const double scale = double(longerSide) / longer;
    // The longer side is set, not computed, so rounding never leaves it one pixel off.
    const bool wide = picture.width() >= picture.height();
    const int width = wide ? static_cast<int>(longerSide) : roundedPositive(picture.width() * scale);
    const int height = wide ? roundedPositive(picture.height() * scale) : static_cast<int>(longerSide);
    return picture.resized(width, height).encodeJpeg(jpegQualityForFactor(factor));
}

}  // namespace

ImageBytes exactSizeJpegData(const ImageBytes& data, unsigned target, float factor)
{
    if (target == 0 || data.empty()) return {};
    try {
        const auto picture = decode(data);
        // The enlarged picture is held decoded too: keep it inside the decoder's own bound.
        const double scale = double(target) / std::max(picture.width(), picture.height());
        // Checked before any resizing: 100 × 50 with a target of 1000 has scale 10 and would hold
        // 500,000 pixels. The side check also keeps the later cast of the target to int in range.
        if (scale * scale * picture.width() * picture.height() > double(VipsPicture::maxPixels) ||
            target > static_cast<unsigned>(VipsPicture::maxSide))
            return {};
        return scaledJpeg(picture, target, factor);
    } catch (const VipsError& e) {
        logFailure("Cannot encode picture at an exact size", e);
        return {};
    }
}

ImageBytes maxSizeJpegData(const ImageBytes& data, unsigned maximum, float factor)
{
    if (maximum == 0 || data.empty()) return {};
    try {
        const auto picture = decode(data);
        // Doubles keep the products below from overflowing and the proportions from being cut to
        // whole numbers.
        const double w = picture.width(), h = picture.height(), m = maximum;
        if (w <= m && h <= m) return picture.encodeJpeg(jpegQualityForFactor(factor));
        // The height is fitted first, so a landscape picture with both sides over the maximum
        // keeps a width above it.
        if (h > m) return picture.resized(roundedPositive(w * m / h), int(maximum)).encodeJpeg(jpegQualityForFactor(factor));
        // Reached only when the height fits and the width does not: 3000 × 500 within 1000 becomes
        // 1000 × 167.
        return picture.resized(int(maximum), roundedPositive(h * m / w)).encodeJpeg(jpegQualityForFactor(factor));
    } catch (const VipsError& e) {
        logFailure("Cannot encode picture within a size", e);
        return {};
    }
}

ImageBytes playlistBannerImageData(const ImageBytes& data)
{
    if (data.empty())
        return {};
    try {
        const auto picture = decode(data);
        const int width = picture.width();
        const int height = picture.height();
        // Cross-multiplying compares the ratio exactly, without division. This return comes before
        // the 600-pixel cap, so a 3000 × 2000 picture keeps its size.
        if (static_cast<long long>(width) * 2 == static_cast<long long>(height) * 3)
            return picture.encodeJpeg(jpegQualityForFactor(0.85f));

        const bool wide = width * 2 > height * 3;
        // Too wide a picture loses its sides and keeps its height: 1000 × 500 is cut to 750 × 500,
        // starting at x = 125. Rounding down keeps the crop inside the picture.
        const int cropWidth = wide ? static_cast<int>(std::floor(height * 1.5)) : width;
        const int cropHeight = wide ? height : static_cast<int>(std::floor(width * 2.0 / 3.0));
        // A 1 × 1 picture gets here with a crop height of 0.
        if (cropWidth <= 0 || cropHeight <= 0)
            return {};
        auto banner = picture.cropped((width - cropWidth) / 2, (height - cropHeight) / 2, cropWidth, cropHeight);
        // The height follows the crop as rounded down, so it can miss 400 by a pixel: 601 × 1000
        // is cropped to 601 × 400 and ends as 600 × 399.
        if (cropWidth > 600)
            banner = banner.resized(600, roundedPositive(600.0 * cropHeight / cropWidth));
        return banner.encodeJpeg(jpegQualityForFactor(0.85f));
    } catch (const VipsError& e) {
        logFailure("Cannot make playlist banner", e);
        return {};
    }
}

void coverMosaicImageData(SharedImageBytes& result, const std::vector<SharedImageBytes>& covers, unsigned width,
                          unsigned height, float factor)
{
    // Cleared first, so that every early return and every caught error leaves the result null.
    result.reset();
    if (width == 0 || height == 0 || covers.empty() || width > VipsPicture::maxSide ||
        height > VipsPicture::maxSide)
        return;
    try {
        // The spans only borrow the covers' bytes, which the shared pointers keep alive during the
        // call. A null cover still gets an empty span, so that positions in this list match the
        // entries of the placements.
        std::vector<std::span<const std::uint8_t>> bytes;
        for (const auto& cover : covers)
            bytes.emplace_back(cover ? std::span<const std::uint8_t>(*cover) : std::span<const std::uint8_t>());
        const auto canvas = drawMosaic(bytes, static_cast<int>(width), static_cast<int>(height),
                                       mosaicPlacements(covers.size(), static_cast<int>(width), static_cast<int>(height)));
        auto jpeg = canvas.encodeJpeg(jpegQualityForFactor(factor));
        if (!jpeg.empty())
            result = std::make_shared<const ImageBytes>(std::move(jpeg));
    } catch (const VipsError& e) {
        logFailure("Cannot compose cover mosaic", e);
    }
}

std::vector<MosaicPlacement> mosaicCascade(std::size_t count, int width, int height)
{
    std::vector<MosaicPlacement> places;
    const double steps = 2.0 * static_cast<double>(count) - 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Three covers on a width of 500 give 5 steps and sides of 500, 400 and 300, at left 0, 0
        // and 200. The sides shrink in list order, so a later cover drawn on top leaves part of
        // the earlier ones visible.
        const int side = roundedPositive(width * (steps - static_cast<double>(i)) / steps);
        const int left = i % 2 == 1 ? 0 : width - side;
        places.push_back({i, left, height - side, side, side});
    }
    return places;
}

Platform::VipsPicture drawMosaic(const std::vector<std::span<const std::uint8_t>>& covers, int width, int height,
                                 const std::vector<MosaicPlacement>& places)
{
    auto canvas = VipsPicture::canvas(width, height);
    // Each cover is decoded once however many places repeat it; nullopt marks a bad one.
    std::map<std::size_t, std::optional<VipsPicture>> decoded;
    for (const auto& place : places) {
        // Places without area or pointing past the list are skipped, so the index below is in
        // range.
        if (place.width <= 0 || place.height <= 0 || place.entry >= covers.size())
            continue;
        // The slot is created empty before decoding, so a cover that fails is remembered as bad
        // and is neither decoded nor logged again for its other places.
        auto [it, isNew] = decoded.try_emplace(place.entry);
        if (isNew) {
            const auto bytes = covers[place.entry];
            if (!bytes.empty()) {
                try {
                    it->second.emplace(VipsPicture::decode(bytes.data(), bytes.size()));
                } catch (const VipsError& e) {
                    logFailure("Cannot decode cover", e);
                }
            }
        }
        if (!it->second)
            continue;
        // Each insertion yields the next canvas, so the order of the places decides which cover
        // ends up on top.
        canvas = canvas.withInserted(it->second->resized(place.width, place.height), place.left, place.top);
    }
    return canvas;
}

ImageBytes namedImageData(const std::string& name)
{
    // A NUL character would end the path early when the file is opened, dropping the ".png" that
    // follows.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    std::ifstream in(resourcesFolder() + "/images/" + name + ".png", std::ios::binary);
    if (!in)
        return {};
    ImageBytes data;
    char buffer[65536];
    // The last block is usually short, which makes read fail with bytes still delivered; the
    // gcount test keeps them. The next pass delivers none and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.insert(data.end(), buffer, buffer + in.gcount());
        // Tested after each block, so at most one 64 KiB block is held beyond the bound.
        if (static_cast<std::streamsize>(data.size()) > kMaxNamedImageSize)
            return {};
    }
    return reencodedImageData(data);
}

}  // namespace Corvelane::Util
