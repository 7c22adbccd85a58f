// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vips/module/BmpReader.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

namespace {

// Turns the bytes of a BMP file into tightly packed RGB or RGBA rows. The header is read first and
// settles size, depth, colour masks and palette; the pixel range is then checked once as a whole,
// so the loop that follows reads without further bounds tests. Palette pixels are looked up in an
// RGB table, while the others are split by one Channel per colour. Everything is first written as
// RGBA, and the alpha is dropped at the end if no pixel used it. Any refusal leaves by exception,
// with no partial result.
constexpr std::size_t kFileHeaderSize = 14;

[[noreturn]] void refuse(const std::string& why)
{
    throw std::runtime_error("Cannot decode the BMP picture: " + why);
}

std::uint32_t u32At(const std::uint8_t* bytes, std::size_t at)
{
    // BMP numbers are little-endian. Each byte is widened before its shift, so the top one cannot
    // reach a sign bit. The caller must have checked that the four bytes exist.
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

std::uint16_t u16At(const std::uint8_t* bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Splits a mask into its position and its largest value: 0x7C00 gives shift 10 and max 31. A
    // zero mask gives a channel with max 0, meaning absent.
    static Channel of(std::uint32_t mask)
    {
        Channel c;
        if (mask == 0)
            return c;
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        c.max = mask >> c.shift;
        // A contiguous run of ones shares no bit with its successor: 31 & 32 is 0, but a mask of
        // binary 101 gives 5 & 6 = 4 and is refused.
        if ((c.max & (c.max + 1)) != 0)
            refuse("a colour mask whose bits are not contiguous");
        return c;
    }

    std::uint8_t value(std::uint32_t pixel) const
    {
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Rounds to the nearest step instead of truncating: 16 of 31 gives (4080 + 15) / 31 = 132.
        // The 64-bit product leaves room for masks of up to 32 bits.
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

}  // namespace

BmpPixels readBmp(const std::uint8_t* bytes, std::size_t size, int maxSide, std::uint64_t maxPixels)
{
    // These 26 bytes cover the file header and the shortest picture header, so the reads up to
    // offset 25 need no check of their own.
    if (!bytes || size < kFileHeaderSize + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        refuse("not a BMP file");
    const std::uint32_t dataOffset = u32At(bytes, 10);
    const std::uint32_t headerSize = u32At(bytes, 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        refuse("unknown header size " + std::to_string(headerSize));
    if (kFileHeaderSize + headerSize > size)
        refuse("the header is cut short");

    // Kept in 64 bits so that the lowest 32-bit height, -2147483648, can be negated below without
    // overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    BmpPixels out;
    std::size_t paletteAt = kFileHeaderSize + headerSize;
    std::size_t paletteEntry = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (headerSize == 12) {
        width = u16At(bytes, 18);
        height = u16At(bytes, 20);
        planes = u16At(bytes, 22);
        bits = u16At(bytes, 24);
        // Palette entries after the 12-byte header are three bytes, without the filler byte of the
        // later headers.
        paletteEntry = 3;
    } else {
        width = static_cast<std::int32_t>(u32At(bytes, 18));
        height = static_cast<std::int32_t>(u32At(bytes, 22));
        planes = u16At(bytes, 26);
        bits = u16At(bytes, 28);
        compression = u32At(bytes, 30);
        out.xPixelsPerMetre = static_cast<std::int32_t>(u32At(bytes, 38));
        out.yPixelsPerMetre = static_cast<std::int32_t>(u32At(bytes, 42));
        coloursUsed = u32At(bytes, 46);
        // The masks follow the short header only when the compression says so; the longer
        // headers hold them in place.
        std::size_t maskCount = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : compression == 6 ? 4 : compression == 3 ? 3 : 0;
        const std::size_t masksAt = kFileHeaderSize + 40;
        // Matters for the 40-byte header, whose masks lie beyond it; in the longer ones they fall
        // inside the header already checked.
        if (masksAt + 4 * maskCount > size)
            refuse("the colour masks are cut short");
        for (std::size_t i = 0; i < maskCount; ++i)
            masks[i] = u32At(bytes, masksAt + 4 * i);
        if (headerSize == 40)
            paletteAt += 4 * maskCount;
    }
    if (planes != 1)
        refuse("a plane count of " + std::to_string(planes));
    // A negative height marks rows stored top first; a positive one means bottom first.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        refuse("a size of " + std::to_string(width) + "x" + std::to_string(height));
    if (width > maxSide || height > maxSide || std::uint64_t(width) * std::uint64_t(height) > maxPixels)
        throw std::runtime_error("Picture too large: " + std::to_string(width) + "x" + std::to_string(height));

    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool bitFields = compression == 3 || compression == 6;
    if (!paletted && bits != 16 && bits != 24 && bits != 32)
        refuse(std::to_string(bits) + " bits a pixel");
    if (compression != 0 && !(bitFields && (bits == 16 || bits == 32)))
        refuse("compression " + std::to_string(compression) + " with " + std::to_string(bits) + " bits a pixel");
    // Masks found in a longer header are replaced here unless the compression asks for them, so
    // the fourth byte of an uncompressed 32-bit pixel is not taken for alpha.
    if (!bitFields) {
        // The layouts an uncompressed file implies: 5 bits a colour in 16, BGR in 24 and 32.
        masks[0] = bits == 16 ? 0x7C00u : 0xFF0000u;
        masks[1] = bits == 16 ? 0x03E0u : 0x00FF00u;
        masks[2] = bits == 16 ? 0x001Fu : 0x0000FFu;
        masks[3] = 0;
    }
    // A 16-bit pixel has no higher bits; a mask reaching past them would raise the channel's max
    // and darken its colours.
    if (bits == 16)
        for (auto& mask : masks) mask &= 0xFFFFu;
    const Channel red = Channel::of(masks[0]);
    const Channel green = Channel::of(masks[1]);
    const Channel blue = Channel::of(masks[2]);
    const Channel alpha = Channel::of(masks[3]);

    std::vector<std::uint8_t> palette;  // RGB triplets
    if (paletted) {
        const std::uint32_t most = 1u << bits;
        // Zero means a full table, and a larger count is cut to it: at 4 bits, 0 and 300 both give
        // 16, while 10 stays 10.
        const std::uint32_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        if (paletteAt + std::uint64_t(count) * paletteEntry > size)
            refuse("the colour table is cut short");
        palette.resize(std::size_t(most) * 3, 0);  // indices past the table are black
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = bytes + paletteAt + std::size_t(i) * paletteEntry;
            // The file stores blue, green, red; the table holds red first.
            palette[i * 3] = entry[2];
            palette[i * 3 + 1] = entry[1];
            palette[i * 3 + 2] = entry[0];
        }
    }

    // Rows are padded to four bytes, but the last one may end without its padding. Five pixels at
    // 24 bits take 120 bits: a stride of 16 and a last row of 15.
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t lastRow = (std::uint64_t(width) * bits + 7) / 8;
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // round for an offset past the end.
    if (dataOffset < kFileHeaderSize + 12 || dataOffset > size ||
        stride * std::uint64_t(height - 1) + lastRow > size - dataOffset)
        refuse("the pixels are cut short");

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(w * h * 4);
    bool anyAlpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        // Output rows run top first, so a bottom-up file is read from its last stored row
        // backwards.
        const std::uint8_t* in = bytes + dataOffset + (topDown ? row : h - 1 - row) * stride;
        std::uint8_t* to = rgba.data() + row * w * 4;
        for (std::size_t x = 0; x < w; ++x, to += 4) {
            if (paletted) {
                const std::size_t bit = x * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0; at 1 bit, pixel 10 is in byte 1, shifted by 5.
                const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                std::memcpy(to, palette.data() + index * 3, 3);
                to[3] = 255;
                continue;
            }
            std::uint32_t pixel = 0;
            const std::uint8_t* p = in + x * (bits / 8);
            if (bits == 16)
                pixel = u16At(p, 0);
            else if (bits == 24)
                pixel = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
            else
                pixel = u32At(p, 0);
            to[0] = red.value(pixel);
            to[1] = green.value(pixel);
            to[2] = blue.value(pixel);
            to[3] = alpha.max ? alpha.value(pixel) : 255;
            // One pixel with a non-zero alpha is enough to keep the channel for the whole picture.
            anyAlpha = anyAlpha || (alpha.max && to[3] != 0);
        }
    }

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // Many writers leave the alpha bytes of opaque pictures at zero: such a picture is opaque.
    if (anyAlpha) {
        out.bands = 4;
        out.pixels = std::move(rgba);
        return out;
    }
    // Also reached by palette pictures and those without an alpha mask, since neither sets
    // anyAlpha.
    out.bands = 3;
    out.pixels.resize(w * h * 3);
    for (std::size_t i = 0; i < w * h; ++i)
        std::memcpy(out.pixels.data() + i * 3, rgba.data() + i * 4, 3);
    return out;
}

}  // namespace Corvelane::Platform
