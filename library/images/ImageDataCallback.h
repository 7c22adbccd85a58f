// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How pictures are delivered: a success flag and shared, immutable encoded bytes. A
// consumer takes the result as a picture only when the flag is true and the bytes are
// present and not empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Corvelane::Data {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using ImageDataCallback = std::function<void(bool success, ImageBytes bytes)>;

inline bool isPicture(bool success, const ImageBytes& bytes)
{
    return success && bytes && !bytes->empty();
}

}  // namespace Corvelane::Data
