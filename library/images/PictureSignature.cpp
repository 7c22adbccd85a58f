// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/images/PictureSignature.h"

#include <cstring>
#include <string_view>

namespace Corvelane::Data {

namespace {
// Decides whether bytes are a picture by comparing them with known signatures at fixed offsets.
// The size test comes first, so memcmp never reads past the end: "WEBP" at offset 8 needs at least
// 12 bytes.
bool startsWith(const std::uint8_t* bytes, std::size_t size, std::string_view magic, std::size_t offset = 0)
{
    return size >= offset + magic.size() && std::memcmp(bytes + offset, magic.data(), magic.size()) == 0;
}
}  // namespace

bool hasPictureSignature(const std::uint8_t* bytes, std::size_t size)
{
    using namespace std::string_view_literals;
    if (!bytes) return false;
    // The sv suffix keeps the zero bytes inside a signature. As plain C strings, "MM\0*" would
    // shrink to "MM" and the ICO signature to nothing, which would match any input.
    return startsWith(bytes, size, "\xFF\xD8\xFF"sv)                                       // JPEG
           || startsWith(bytes, size, "\x89PNG\r\n\x1A\n"sv)                               // PNG
           || startsWith(bytes, size, "GIF87a"sv) || startsWith(bytes, size, "GIF89a"sv)  // GIF
           || (startsWith(bytes, size, "RIFF"sv) && startsWith(bytes, size, "WEBP"sv, 8))  // WebP
           || startsWith(bytes, size, "II*\0"sv) || startsWith(bytes, size, "MM\0*"sv)    // TIFF
           || (startsWith(bytes, size, "BM"sv) && size >= 26)                              // BMP
           || (startsWith(bytes, size, "ftyp"sv, 4) &&
               (startsWith(bytes, size, "heic"sv, 8) || startsWith(bytes, size, "heix"sv, 8) ||
                startsWith(bytes, size, "mif1"sv, 8) || startsWith(bytes, size, "avif"sv, 8)))  // HEIF, AVIF
           || startsWith(bytes, size, "\0\0\1\0"sv);                                        // ICO
}

}  // namespace Corvelane::Data
