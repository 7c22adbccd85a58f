// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/HttpReplyHeads.h"

#include <algorithm>
#include <cctype>

#include "platform/curl/HttpExchange.h"

namespace Corvelane::File {

// Stateless helpers for reading a reply's head. Lookups lower the case of the reply's own header
// names before comparing, so the name a caller passes must already be lower case.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string headerValue(const Platform::HttpStreamHead& head, const std::string& name)
{
    for (const auto& [key, value] : head.headers)
        if (lowered(key) == name)
            return value;
    return {};
}

bool isIcecastLength(const Platform::HttpStreamHead& head, std::int64_t length)
{
    // The bound is inclusive, and a reply without a "server" header never matches.
    return length <= 9999 && lowered(headerValue(head, "server")) == "icecast";
}

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

}  // namespace Corvelane::File
