// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming service's logo as PNG bytes, for the background the user chose.

#include <cstdint>
#include <vector>

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

// The client's logo for the "DarkMode" user default: the dark form when it is set and not 0.
// Any thread.
std::vector<std::uint8_t> serviceLogoPng(const Streaming::StreamingServiceClient& client);

}  // namespace Corvelane::Controller
