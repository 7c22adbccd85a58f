// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/openssl/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace Corvelane::Platform {

std::array<std::uint8_t, 32> sha256(std::string_view bytes)
{
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

}  // namespace Corvelane::Platform
