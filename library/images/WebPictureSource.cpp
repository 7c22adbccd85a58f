// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/images/WebPictureSource.h"

#include "foundation/log/Log.h"
#include "foundation/records/WebRequest.h"
#include "library/images/PictureSignature.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"

namespace Corvelane::Data {

// Fetches one web picture and gives its bytes or null. fetch turns away other addresses at once
// and runs this blocking call on the pool; a bad status, an unknown signature and a transfer error
// all come out as null.
ImageBytes WebPictureSource::fetchNow(const std::string& url) const
{
    Platform::HttpRequest request = Net::webRequest(url);
    request.headers = {"Accept: image/*"};
    request.connectTimeout = m_limits.connectTimeout;
    request.idleTimeout = m_limits.idleTimeout;
    request.totalTimeout = m_limits.totalTimeout;
    request.maxReplyBytes = m_limits.maxBytes;
    try {
        Platform::HttpResponse response = Platform::performHttpRequest(request);
        if (response.status < 200 || response.status > 299) return nullptr;
        // The body itself is judged, not the type the server declares, so an error page sent with
        // status 200 is refused.
        if (!hasPictureSignature(response.body.data(), response.body.size())) return nullptr;
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(response.body));
    } catch (const Platform::CurlError& error) {
        logMessage(std::string("Picture fetch failed: ") + error.what(), Util::LogDebug);
        return nullptr;
    }
}

void WebPictureSource::fetch(const std::string& url, ImageDataCallback callback)
{
    if (!Platform::isWebUrl(url)) {
        callback(false, nullptr);
        return;
    }
    // The task holds copies of the source and the address, so both may be gone before it runs.
    Dispatch::runAsync([self = *this, url, callback = std::move(callback)] {
        ImageBytes bytes = self.fetchNow(url);
        // Worked out before the move below, which empties `bytes`; within one call the order of
        // the arguments would not be certain.
        const bool success = bytes != nullptr;
        callback(success, std::move(bytes));
    });
}

}  // namespace Corvelane::Data
