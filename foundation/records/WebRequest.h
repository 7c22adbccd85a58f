// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one set-up every web request of the program starts from, so that each trusts the
// authorities the "TrustedCertificateFile" setting names (else the system's): playlists,
// segments, keys, streams, pictures, sign-ins and reports alike.

#include "platform/curl/HttpExchange.h"

#include <string>

namespace Corvelane::Net {

// A GET of `url` with the platform's limits, trusting what the setting names. Any thread.
Platform::HttpRequest webRequest(std::string url);

}  // namespace Corvelane::Net
