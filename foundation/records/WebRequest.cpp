// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/WebRequest.h"

#include "foundation/records/OnlineService.h"

namespace Corvelane::Net {

// Builds a request from a URL and the certificate file set at the moment of the call; later
// changes of the setting do not reach it.
Platform::HttpRequest webRequest(std::string url)
{
    Platform::HttpRequest request;
    request.url = std::move(url);
    request.caFile = trustedCertificateFile();
    return request;
}

}  // namespace Corvelane::Net
