// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 (FIPS 180-4), computed without libcrypto: no TLS library is set up for a digest.

#include <array>
#include <cstdint>
#include <string_view>

namespace Corvelane::Platform {

// The digest of the bytes. Any thread.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

}  // namespace Corvelane::Platform
