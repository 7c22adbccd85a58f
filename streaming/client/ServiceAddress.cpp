// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/client/ServiceAddress.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"

#include <algorithm>
#include <cctype>

namespace Corvelane::Streaming {

namespace {
constexpr std::size_t kStreamUrlLimit = 4096;
}  // namespace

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

bool isPlayableStreamUrl(std::string_view url)
{
    if (url.size() > kStreamUrlLimit) return false;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    std::string scheme(url.substr(0, schemeEnd));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow: not a path, a query, a port or a user part alone.
    const std::string_view host = url.substr(schemeEnd + 3, url.find_first_of("/?#", schemeEnd + 3) - schemeEnd - 3);
    if (host.empty() || host.front() == ':' || host.front() == '@' || host.back() == '@') return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

std::string serviceNotSetUpText(const std::string& service, const std::string&)
{
    // A settings file that could not be read holds what the user wrote: that is the reason,
    // not a set-up without the addresses.
    if (!Util::UserDefaults::fileProblem().empty())
        return service + " cannot be used yet: the settings file could not be read, so its service's addresses "
                         "were not read from it.";
    return service + " cannot be used yet: the addresses of its service are missing from this computer's set-up.";
}

std::string reportServiceNotSetUp(const std::string& service, const std::string& setting)
{
    logMessage(service + " is not set up: the setting " + setting + " is missing or not valid", Util::LogWarning);
    return serviceNotSetUpText(service, setting);
}

}  // namespace Corvelane::Streaming
