// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The services' logos: 50 x 50 RGBA PNG images of our own plain drawing, as base64 text in
// lines of 76 characters without a line feed after the last.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// The logo of the service for a dark or a light background (Qobuz has one for both); empty
// for a value outside the enumeration. Any thread.
std::string serviceLogoBase64(Service service, bool darkMode);

// The PNG bytes of a logo given as base64 lines. Any thread.
std::vector<std::uint8_t> logoPngBytes(std::string base64Lines);

}  // namespace Corvelane::Streaming
