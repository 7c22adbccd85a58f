// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin RAII layer over libvips for the picture conversions: decode, resize with Lanczos3,
// crop, compose and encode JPEG. libvips itself is in the picture module, loaded at the first
// picture (VipsModule.h). Every failure throws VipsError with libvips' message, or, when the
// module cannot be loaded, with why.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace Corvelane::Platform {

class VipsError : public std::runtime_error {
public:
    explicit VipsError(const std::string& message) : std::runtime_error(message) {}
};

class VipsPicture {
public:
    // Decoded pictures larger than this are refused before their pixels are read, so a
    // small file declaring huge dimensions cannot exhaust memory: the largest cover scans
    // stay well below it, and it bounds one decoded picture to about 120 MB.
    static constexpr std::uint64_t maxPixels = 40'000'000;
    static constexpr int maxSide = 65535;
    // Decoding that takes longer is stopped: no cover needs it.
    static constexpr std::chrono::milliseconds maxDecodeTime{2000};

    // Decodes encoded bytes into memory, turned upright by its orientation tag, as 8-bit sRGB
    // with the alpha flattened on white. Only JPEG, PNG, GIF, WebP, BMP and TIFF are taken,
    // told by their first bytes; SVG, PDF and every other format are refused before libvips
    // sees them. Throws VipsError for empty, refused, corrupt, oversized or too slow input.
    // Any thread.
    static VipsPicture decode(const std::uint8_t* bytes, std::size_t size);
    // A canvas of one colour (8-bit sRGB). Any thread.
    static VipsPicture canvas(int width, int height, std::uint8_t red = 0, std::uint8_t green = 0,
                              std::uint8_t blue = 0);

    VipsPicture(VipsPicture&& other) noexcept;
    VipsPicture& operator=(VipsPicture&& other) noexcept;
    VipsPicture(const VipsPicture&) = delete;
    VipsPicture& operator=(const VipsPicture&) = delete;
    ~VipsPicture();

    int width() const;
    int height() const;
    // The horizontal resolution the file declared, in dots per inch; 0 when it declared none.
    double declaredDpi() const;

    // Lanczos3 resampling to exactly width × height pixels (stretching when the shape
    // differs). Any thread.
    VipsPicture resized(int width, int height) const;
    // The rectangle (left, top, width, height), clipped to the picture. Any thread.
    VipsPicture cropped(int left, int top, int width, int height) const;
    // A copy with `picture` drawn over it with its top-left corner at (left, top); parts
    // outside are clipped. Any thread.
    VipsPicture withInserted(const VipsPicture& picture, int left, int top) const;

    // JPEG bytes at quality 1..100 (baseline, 4:2:0 below 90 as encoders usually do).
    // Any thread.
    std::vector<std::uint8_t> encodeJpeg(int quality) const;

    // The colour of one pixel, for tests.
    std::vector<double> pixel(int x, int y) const;

private:
    explicit VipsPicture(VipsImage* image);
    VipsImage* m_image = nullptr;
    double m_declaredDpi = 0;
};

}  // namespace Corvelane::Platform
