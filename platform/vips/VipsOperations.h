// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program and the picture module (the one library that links libvips, loaded at the
// first picture) share: libvips and the image, HDF5, OpenEXR and PDF libraries it brings are
// then never mapped by a start that shows no cover. Only plain standard types cross; images are
// handles the module owns until given back.

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace Corvelane::Platform {

// Every operation but release, width and height throws std::runtime_error with libvips'
// message. Any thread.
class VipsOperations {
public:
    virtual VipsImage* decode(const std::uint8_t* bytes, std::size_t size, double& declaredDpi) const = 0;
    virtual VipsImage* canvas(int width, int height, std::uint8_t red, std::uint8_t green,
                              std::uint8_t blue) const = 0;
    virtual void release(VipsImage* image) const noexcept = 0;
    virtual int width(const VipsImage* image) const noexcept = 0;
    virtual int height(const VipsImage* image) const noexcept = 0;
    virtual VipsImage* resized(VipsImage* image, int width, int height) const = 0;
    virtual VipsImage* cropped(VipsImage* image, int left, int top, int width, int height) const = 0;
    virtual VipsImage* withInserted(VipsImage* image, VipsImage* picture, int left, int top) const = 0;
    virtual std::vector<std::uint8_t> encodeJpeg(VipsImage* image, int quality) const = 0;
    virtual std::vector<double> pixel(VipsImage* image, int x, int y) const = 0;

protected:
    ~VipsOperations() = default;
};

// The module's one entry point, resolved by name; C linkage keeps the name plain. The
// operations live as long as the module, which stays loaded.
using VipsOperationsFunction = const VipsOperations* (*)();
inline constexpr const char* kVipsOperationsSymbol = "corvelaneVipsOperations";
inline constexpr const char* kVipsModuleName = "libcorvelane-pictures.so";

}  // namespace Corvelane::Platform
