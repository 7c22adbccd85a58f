// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vips/VipsPicture.h"

#include "platform/vips/VipsModule.h"

#include <utility>

namespace Corvelane::Platform {

namespace {

// Runs one of the module's operations: its failures, of the standard kind, become VipsError.
template <typename Operation>
auto run(Operation&& operation)
{
    // Fetched outside the try block: a module that cannot be loaded already throws VipsError here.
    const VipsOperations& operations = vipsOperations();
    try {
        return std::forward<Operation>(operation)(operations);
    } catch (const VipsError&) {
        // VipsError derives from std::runtime_error, so this handler has to stand first to let it
        // pass unchanged.
        throw;
    } catch (const std::runtime_error& error) {
        throw VipsError(error.what());
    }
}

}  // namespace

// Takes over the caller's reference to the image; the declared resolution stays 0 unless decode()
// sets it.
VipsPicture::VipsPicture(VipsImage* image) : m_image(image) {}

VipsPicture::VipsPicture(VipsPicture&& other) noexcept
    : m_image(other.m_image), m_declaredDpi(other.m_declaredDpi)
{
    // Without this both objects would release the same handle.
    other.m_image = nullptr;
}

VipsPicture& VipsPicture::operator=(VipsPicture&& other) noexcept
{
    // Assigning a picture to itself would otherwise release its image and then lose the handle.
    if (this != &other) {
        // A picture exists only once the module has loaded.
        if (m_image)
            vipsOperations().release(m_image);
        m_image = other.m_image;
        m_declaredDpi = other.m_declaredDpi;
        other.m_image = nullptr;
    }
    return *this;
}

VipsPicture::~VipsPicture()
{
    // A moved-from picture holds null and has nothing to give back.
    if (m_image)
        vipsOperations().release(m_image);
}

VipsPicture VipsPicture::decode(const std::uint8_t* bytes, std::size_t size)
{
    double dpi = 0;
    // The module writes `dpi` through the captured reference, so it is copied into the result only
    // after the call has returned.
    VipsPicture result(run([&](const VipsOperations& o) { return o.decode(bytes, size, dpi); }));
    result.m_declaredDpi = dpi;
    return result;
}

VipsPicture VipsPicture::canvas(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return VipsPicture(run([&](const VipsOperations& o) { return o.canvas(width, height, red, green, blue); }));
}

int VipsPicture::width() const
{
    // Needs no run(), as this operation is noexcept. The module dereferences the handle, so a
    // moved-from picture must not be asked for its size.
    return vipsOperations().width(m_image);
}

int VipsPicture::height() const
{
    return vipsOperations().height(m_image);
}

double VipsPicture::declaredDpi() const
{
    return m_declaredDpi;
}

VipsPicture VipsPicture::resized(int width, int height) const
{
    // The result owns the returned handle while this picture keeps its own. The declared
    // resolution is not carried over: declaredDpi() of the result is 0, as it is after cropped()
    // and withInserted().
    return VipsPicture(run([&](const VipsOperations& o) { return o.resized(m_image, width, height); }));
}

VipsPicture VipsPicture::cropped(int left, int top, int width, int height) const
{
    return VipsPicture(run([&](const VipsOperations& o) { return o.cropped(m_image, left, top, width, height); }));
}

VipsPicture VipsPicture::withInserted(const VipsPicture& picture, int left, int top) const
{
    return VipsPicture(run([&](const VipsOperations& o) { return o.withInserted(m_image, picture.m_image, left, top); }));
}

std::vector<std::uint8_t> VipsPicture::encodeJpeg(int quality) const
{
    return run([&](const VipsOperations& o) { return o.encodeJpeg(m_image, quality); });
}

std::vector<double> VipsPicture::pixel(int x, int y) const
{
    return run([&](const VipsOperations& o) { return o.pixel(m_image, x, y); });
}

}  // namespace Corvelane::Platform
