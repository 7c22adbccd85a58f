// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// BMP pictures read by our own bounded reader: libvips reads BMP only through its general
// loader module (ImageMagick), which the picture module keeps blocked for untrusted input.
// Plain C++, no libvips: the module wraps the pixels it gives.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvelane::Platform {

struct BmpPixels {
    int width = 0;
    int height = 0;
    // 3 (RGB) or 4 (RGBA, when the file carries an alpha channel that is not all zero).
    int bands = 3;
    // The resolution the file declared, in pixels per metre; 0 when it declared none.
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    // Rows top first, `bands` bytes a pixel, no padding.
    std::vector<std::uint8_t> pixels;
};

// Reads uncompressed and bit-field BMP pictures of 1, 4, 8, 16, 24 and 32 bits a pixel with
// any of the common headers. Sizes are checked against maxSide and maxPixels before any pixel
// is allocated, and every offset against the bytes given. Throws std::runtime_error with a
// plain reason for damaged, cut short, compressed (RLE, JPEG, PNG inside) or oversized input.
// Any thread.
BmpPixels readBmp(const std::uint8_t* bytes, std::size_t size, int maxSide, std::uint64_t maxPixels);

}  // namespace Corvelane::Platform
