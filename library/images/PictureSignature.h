// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recognises encoded pictures by their first bytes, so that an error page or any other
// document a server sends in place of a picture is never taken for one.

#include <cstddef>
#include <cstdint>

namespace Corvelane::Data {

// True for JPEG, PNG, GIF, WebP, TIFF, BMP, HEIF/AVIF and ICO signatures. Any thread.
bool hasPictureSignature(const std::uint8_t* bytes, std::size_t size);

}  // namespace Corvelane::Data
