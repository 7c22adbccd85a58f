// SPDX-License-Identifier: GPL-3.0-or-later
// The picture module: the libvips side of VipsPicture, built as the library the program loads
// at the first picture. It links libvips and nothing of ours.
#include "platform/vips/VipsOperations.h"
#include "platform/vips/VipsPicture.h"
#include "platform/vips/module/BmpReader.h"

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <cmath>
#include <mutex>

namespace Corvelane::Platform {

namespace {

// Failures cross into the program as the standard kind: its VipsError is the program's type.
[[noreturn]] void fail(const std::string& what)
{
    std::string message = what;
    if (const char* detail = vips_error_buffer(); detail && *detail) {
        message += ": ";
        message += detail;
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
    }
    vips_error_clear();
    throw std::runtime_error(message);
}

void ensureStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A failed start is the caller's failure to report, never the program's end; the next
        // picture tries again.
        if (VIPS_INIT("corvelane-forge") != 0)
            fail("Cannot start libvips");
        // The program converts one picture at a time per caller; an operation cache would
        // only keep decoded covers alive.
        vips_cache_set_max(0);
        // Every picture is untrusted (covers in files, replies from services): the loaders
        // libvips marks unsafe, ImageMagick's above all, are refused even if a call names one.
        vips_block_untrusted_set(TRUE);
        // Damaged pictures make libvips warn on standard error; the callers already turn
        // the failures into results, so the warnings are only noise.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                          nullptr);
    });
}

// Owns an image until released into a VipsPicture.
struct Owned {
    VipsImage* image = nullptr;
    Owned() = default;
    explicit Owned(VipsImage* i) : image(i) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (image)
            g_object_unref(image);
    }
    VipsImage* release()
    {
        VipsImage* i = image;
        image = nullptr;
        return i;
    }
    // Replaces the held image by the result of a step (the step does not consume its input).
    void replace(VipsImage* next)
    {
        if (image)
            g_object_unref(image);
        image = next;
    }
};

// 8-bit sRGB, three bands, alpha flattened on white: the one form the conversions use.
void normaliseColour(Owned& picture)
{
    VipsImage* out = nullptr;
    if (vips_image_hasalpha(picture.image)) {
        // White in the picture's own range (255 for 8 bits, 65535 for 16).
        const auto type = picture.image->Type;
        const double max = type == VIPS_INTERPRETATION_RGB16 || type == VIPS_INTERPRETATION_GREY16 ? 65535.0 : 255.0;
        VipsArrayDouble* background = vips_array_double_newv(1, max);
        const int rc = vips_flatten(picture.image, &out, "background", background, "max_alpha", max, nullptr);
        vips_area_unref(VIPS_AREA(background));
        if (rc != 0)
            fail("Cannot flatten the picture");
        picture.replace(out);
    }
    if (vips_colourspace(picture.image, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
        fail("Cannot convert the picture to sRGB");
    picture.replace(out);
    if (picture.image->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_cast(picture.image, &out, VIPS_FORMAT_UCHAR, nullptr) != 0)
            fail("Cannot convert the picture to 8 bits");
        picture.replace(out);
    }
    if (picture.image->Bands > 3) {
        if (vips_extract_band(picture.image, &out, 0, "n", 3, nullptr) != 0)
            fail("Cannot take the colour bands");
        picture.replace(out);
    }
}

// The raster formats covers come in, told by their first bytes. Anything else (SVG, PDF,
// PostScript, the many formats a general loader knows) never reaches libvips, whose
// renderers for them are far more than a cover needs.
enum class Format { Unknown, Jpeg, Png, Gif, WebP, Bmp, Tiff };

bool startsWith(const std::uint8_t* bytes, std::size_t size, std::string_view prefix, std::size_t at = 0)
{
    return size >= at + prefix.size() && std::memcmp(bytes + at, prefix.data(), prefix.size()) == 0;
}

Format formatOf(const std::uint8_t* bytes, std::size_t size)
{
    using namespace std::string_view_literals;
    if (startsWith(bytes, size, "\xFF\xD8\xFF"sv)) return Format::Jpeg;
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n"sv)) return Format::Png;
    if (startsWith(bytes, size, "GIF87a"sv) || startsWith(bytes, size, "GIF89a"sv)) return Format::Gif;
    if (startsWith(bytes, size, "RIFF"sv) && startsWith(bytes, size, "WEBP"sv, 8)) return Format::WebP;
    if (startsWith(bytes, size, "BM"sv) && size >= 26) return Format::Bmp;
    if (startsWith(bytes, size, "II*\0"sv) || startsWith(bytes, size, "MM\0*"sv)) return Format::Tiff;
    return Format::Unknown;
}

// libvips reads BMP only through ImageMagick, which stays blocked: our own reader's pixels.
VipsImage* loadBmp(const std::uint8_t* bytes, std::size_t size)
{
    const BmpPixels bmp = readBmp(bytes, size, VipsPicture::maxSide, VipsPicture::maxPixels);
    Owned picture(vips_image_new_from_memory_copy(bmp.pixels.data(), bmp.pixels.size(), bmp.width, bmp.height,
                                                  bmp.bands, VIPS_FORMAT_UCHAR));
    if (!picture.image)
        fail("Cannot decode the BMP picture");
    // libvips keeps resolutions in pixels per millimetre; 1 stands for none declared.
    const double xres = bmp.xPixelsPerMetre > 0 ? bmp.xPixelsPerMetre / 1000.0 : 1.0;
    const double yres = bmp.yPixelsPerMetre > 0 ? bmp.yPixelsPerMetre / 1000.0 : 1.0;
    VipsImage* out = nullptr;
    if (vips_copy(picture.image, &out, "interpretation", VIPS_INTERPRETATION_sRGB, "xres", xres, "yres", yres,
                  nullptr) != 0)
        fail("Cannot decode the BMP picture");
    picture.replace(out);
    return picture.release();
}

// The one loader for the format, never libvips' own guess from the content.
VipsImage* loadAs(Format format, const std::uint8_t* bytes, std::size_t size)
{
    void* data = const_cast<std::uint8_t*>(bytes);  // the loaders only read it
    VipsImage* out = nullptr;
    int rc = -1;
    switch (format) {
    case Format::Jpeg: rc = vips_jpegload_buffer(data, size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr); break;
    case Format::Png: rc = vips_pngload_buffer(data, size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr); break;
    case Format::Gif: rc = vips_gifload_buffer(data, size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr); break;
    case Format::WebP: rc = vips_webpload_buffer(data, size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr); break;
    case Format::Tiff: rc = vips_tiffload_buffer(data, size, &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr); break;
    case Format::Bmp: out = loadBmp(bytes, size); rc = 0; break;
    case Format::Unknown: break;
    }
    if (rc != 0 && out) {
        g_object_unref(out);
        out = nullptr;
    }
    return out;
}

// Stops an evaluation that runs past its deadline: a small file can still ask for far more
// work than any cover takes.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    bool passed = false;
};

void checkDeadline(VipsImage* image, void* /*progress*/, void* data)
{
    auto* deadline = static_cast<Deadline*>(data);
    if (std::chrono::steady_clock::now() > deadline->end) {
        deadline->passed = true;
        vips_image_set_kill(image, TRUE);
    }
}

double dpiOf(VipsImage* image)
{
    // libvips reports 1 pixel per millimetre when a file declared nothing.
    const double perMm = image->Xres;
    const double dpi = perMm * 25.4;
    if (!std::isfinite(dpi) || std::fabs(perMm - 1.0) < 1e-9 || dpi < 1.0 || dpi > 100000.0)
        return 0;
    return dpi;
}

class Operations final : public VipsOperations {
public:
    VipsImage* decode(const std::uint8_t* bytes, std::size_t size, double& declaredDpi) const override
    {
        ensureStarted();
        if (!bytes || size == 0)
            throw std::runtime_error("No picture data");
        const Format format = formatOf(bytes, size);
        if (format == Format::Unknown)
            throw std::runtime_error("Not a picture format covers come in (JPEG, PNG, GIF, WebP, BMP or TIFF)");
        // Only the header is read here; the buffer must outlive the image until its pixels are
        // copied below.
        Owned picture(loadAs(format, bytes, size));
        if (!picture.image)
            fail("Cannot decode the picture");
        const auto width = static_cast<std::uint64_t>(picture.image->Xsize);
        const auto height = static_cast<std::uint64_t>(picture.image->Ysize);
        if (width == 0 || height == 0 || width > VipsPicture::maxSide || height > VipsPicture::maxSide ||
            width * height > VipsPicture::maxPixels)
            throw std::runtime_error("Picture too large: " + std::to_string(width) + "x" + std::to_string(height));
        const double dpi = dpiOf(picture.image);

        VipsImage* out = nullptr;
        if (vips_autorot(picture.image, &out, nullptr) != 0)
            fail("Cannot turn the picture upright");
        picture.replace(out);
        normaliseColour(picture);
        // Decode now, while the caller's bytes exist, so a corrupt file fails here.
        Deadline deadline{std::chrono::steady_clock::now() + VipsPicture::maxDecodeTime};
        vips_image_set_progress(picture.image, TRUE);
        const gulong handler = g_signal_connect(picture.image, "eval", G_CALLBACK(checkDeadline), &deadline);
        out = vips_image_copy_memory(picture.image);
        g_signal_handler_disconnect(picture.image, handler);
        if (!out) {
            if (deadline.passed) {
                vips_error_clear();
                throw std::runtime_error("Picture took too long to decode");
            }
            fail("Cannot decode the picture");
        }
        picture.replace(out);
        declaredDpi = dpi;
        return picture.release();
    }

    VipsImage* canvas(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) const override
    {
        ensureStarted();
        if (width <= 0 || height <= 0 || width > VipsPicture::maxSide || height > VipsPicture::maxSide ||
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > VipsPicture::maxPixels)
            throw std::runtime_error("Bad canvas size " + std::to_string(width) + "x" + std::to_string(height));
        Owned black;
        if (vips_black(&black.image, width, height, "bands", 3, nullptr) != 0)
            fail("Cannot create a canvas");
        const double colour[3] = {double(red), double(green), double(blue)};
        const double zero[3] = {0, 0, 0};
        VipsImage* out = nullptr;
        if (vips_linear(black.image, &out, zero, colour, 3, nullptr) != 0)
            fail("Cannot fill the canvas");
        black.replace(out);
        if (vips_cast(black.image, &out, VIPS_FORMAT_UCHAR, nullptr) != 0)
            fail("Cannot fill the canvas");
        black.replace(out);
        if (vips_copy(black.image, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0)
            fail("Cannot fill the canvas");
        black.replace(out);
        return black.release();
    }

    void release(VipsImage* image) const noexcept override
    {
        if (image)
            g_object_unref(image);
    }

    int width(const VipsImage* image) const noexcept override { return image->Xsize; }
    int height(const VipsImage* image) const noexcept override { return image->Ysize; }

    VipsImage* resized(VipsImage* image, int width, int height) const override
    {
        if (width <= 0 || height <= 0 || width > VipsPicture::maxSide || height > VipsPicture::maxSide)
            throw std::runtime_error("Bad picture size " + std::to_string(width) + "x" + std::to_string(height));
        const double hscale = double(width) / image->Xsize;
        const double vscale = double(height) / image->Ysize;
        Owned out;
        if (vips_resize(image, &out.image, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0)
            fail("Cannot scale the picture");
        // Rounding inside the resampler can leave a pixel more or less; settle the exact size.
        if (out.image->Xsize != width || out.image->Ysize != height) {
            VipsImage* exact = nullptr;
            if (vips_gravity(out.image, &exact, VIPS_COMPASS_DIRECTION_NORTH_WEST, width, height, "extend",
                             VIPS_EXTEND_COPY, nullptr) != 0)
                fail("Cannot scale the picture");
            out.replace(exact);
        }
        return out.release();
    }

    VipsImage* cropped(VipsImage* image, int left, int top, int width, int height) const override
    {
        const int x0 = std::clamp(left, 0, image->Xsize);
        const int y0 = std::clamp(top, 0, image->Ysize);
        const int x1 = std::clamp(left + width, x0, image->Xsize);
        const int y1 = std::clamp(top + height, y0, image->Ysize);
        if (x1 <= x0 || y1 <= y0)
            throw std::runtime_error("Crop outside the picture");
        Owned out;
        if (vips_crop(image, &out.image, x0, y0, x1 - x0, y1 - y0, nullptr) != 0)
            fail("Cannot crop the picture");
        return out.release();
    }

    VipsImage* withInserted(VipsImage* image, VipsImage* picture, int left, int top) const override
    {
        Owned out;
        if (vips_insert(image, picture, &out.image, left, top, nullptr) != 0)
            fail("Cannot compose the picture");
        return out.release();
    }

    std::vector<std::uint8_t> encodeJpeg(VipsImage* image, int quality) const override
    {
        void* buffer = nullptr;
        std::size_t size = 0;
        if (vips_jpegsave_buffer(image, &buffer, &size, "Q", std::clamp(quality, 1, 100), "strip", TRUE, nullptr) != 0)
            fail("Cannot encode the picture");
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        std::vector<std::uint8_t> result(bytes, bytes + size);
        g_free(buffer);
        return result;
    }

    std::vector<double> pixel(VipsImage* image, int x, int y) const override
    {
        double* values = nullptr;
        int count = 0;
        if (vips_getpoint(image, &values, &count, x, y, nullptr) != 0)
            fail("Cannot read a pixel");
        std::vector<double> result(values, values + count);
        g_free(values);
        return result;
    }
};

}  // namespace

}  // namespace Corvelane::Platform

extern "C" __attribute__((visibility("default"))) const Corvelane::Platform::VipsOperations* corvelaneVipsOperations()
{
    static const Corvelane::Platform::Operations operations;
    return &operations;
}
