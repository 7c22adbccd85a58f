// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/ServiceLogo.h"

#include "foundation/defaults/UserDefaults.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/utilities/ServiceLogos.h"

namespace Corvelane::Controller {

// Picks the client's base64 logo and decodes it, reading the setting afresh at each call.
std::vector<std::uint8_t> serviceLogoPng(const Streaming::StreamingServiceClient& client)
{
    // Any value but 0 means dark, so 1 and 2 do alike.
    const bool dark = Util::UserDefaults::getInteger("DarkMode") != 0;
    return Streaming::logoPngBytes(client.logoPngBase64(dark));
}

}  // namespace Corvelane::Controller
