// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of encoded pictures (JPEG, PNG, TIFF, WebP…) into JPEG for artwork: scaled
// covers, playlist banners, cover mosaics and re-encoded covers for network renderers.
// Undecodable input never fails loudly: the functions give an empty or null result, or
// leave the bytes unchanged, as each says. No state; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Util {

using ImageBytes = std::vector<std::uint8_t>;
using SharedImageBytes = std::shared_ptr<const ImageBytes>;

// JPEG quality for a compression factor between 0 and 1 (0.8 gives 80).
int jpegQualityForFactor(float factor);

// The same pixels as JPEG at factor 0.8; empty for empty or undecodable input.
ImageBytes reencodedImageData(const ImageBytes& data);

// Scales the picture down so its longer side is `limit` pixels, when its width as shown
// (pixels × 72 ÷ the declared dpi, pixels when none is declared) exceeds the limit; the
// bytes are replaced whole by the JPEG at `factor`. A limit of 0, a picture narrow enough,
// undecodable input or a failed encoding leave the bytes unchanged. False when the bytes are
// no picture the decoder takes (another format, too many pixels, damaged): a caller that
// stores the picture drops it.
// With `byLargerSide` the larger side as shown is tested instead of the width, so that a tall
// picture (300 × 8000) is scaled too.
bool scaleImageData(ImageBytes& data, unsigned limit, float factor, bool byLargerSide = false);

// The picture as JPEG at `factor`, scaled with Lanczos3 so that its longer side is `target`
// pixels, enlarging a smaller picture as well as shrinking a larger one. Empty for a target
// of 0, empty or undecodable input, or a failed encoding.
ImageBytes exactSizeJpegData(const ImageBytes& data, unsigned target, float factor);

// The picture as JPEG at `factor`, always re-encoded, scaled down only when a side exceeds
// `maximum` pixels (the declared dpi is not looked at): a height over the maximum is brought
// to it, else the width is, the other side in proportion. A landscape picture with both sides
// over the maximum is thus fitted by its height and stays wider than the maximum (4000 × 3000
// within 2000 gives 2667 × 2000). Never enlarges. Empty for a maximum of 0, empty or
// undecodable input, or a failed encoding.
ImageBytes maxSizeJpegData(const ImageBytes& data, unsigned maximum, float factor);

// The largest centred 3:2 part of the picture as JPEG at 0.85, at most 600 pixels wide
// (a larger part is scaled down into 600 × 400); a picture of exactly 3:2 is re-encoded
// unchanged. Empty for empty or undecodable input.
ImageBytes playlistBannerImageData(const ImageBytes& data);

// A playlist picture composed of album covers on a width × height canvas, JPEG at
// `factor`: on a landscape canvas a grid of 3 columns and 2 rows filled column by column,
// the covers spread evenly over the six cells; on a portrait or square one a cascade of
// shrinking squares along the bottom edge. Null, empty and undecodable covers leave their
// place empty; `result` is null for a zero size, no covers or a failed encoding.
void coverMosaicImageData(SharedImageBytes& result, const std::vector<SharedImageBytes>& covers, unsigned width,
                          unsigned height, float factor);

// The application's picture of that name (resources/images/<name>.png) as JPEG at 0.8;
// empty when there is none. Names with path separators are refused.
ImageBytes namedImageData(const std::string& name);

}  // namespace Corvelane::Util
