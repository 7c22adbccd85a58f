#include "streaming/client/ServiceAddress.h"

#include <cctype>

namespace Corvelane::Streaming {

bool isHttpsAddress(const std::string& url)
{
    static const std::string scheme = "https://";
    return url.size() > scheme.size() && url.compare(0, scheme.size(), scheme) == 0 && url[scheme.size()] != '/';
}

bool isUrlScheme(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace Corvelane::Streaming
