// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/LocationText.h"

#include <cctype>

#include "foundation/util/Paths.h"

namespace Corvelane::Audio {

// Treats a location purely as text: the lower-cased scheme decides whether it counts as a network
// one, and the log form starts from a file path if there is one.
std::string locationScheme(const std::string& location)
{
    const auto pos = location.find("://");
    if (pos == std::string::npos)
        return {};
    std::string scheme = location.substr(0, pos);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

bool isNetworkLocation(const std::string& location)
{
    const std::string scheme = locationScheme(location);
    return scheme == "http" || scheme == "https";
}

std::string shownLocation(const std::string& location)
{
    const std::string path = Util::fileUrlToPath(location);
    if (!path.empty())
        return path;
    // The query and fragment go first, so a slash or '@' inside them cannot mislead the searches
    // below.
    std::string shown = location.substr(0, location.find_first_of("?#"));
    const auto authority = shown.find("://");
    if (authority != std::string::npos) {
        const auto hostStart = authority + 3;
        const auto pathStart = shown.find('/', hostStart);
        // Searching backward from the path's slash removes a password that itself holds '@', while
        // an '@' later in the path stays.
        const auto at = shown.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
        if (at != std::string::npos && at >= hostStart)
            shown.erase(hostStart, at + 1 - hostStart);
    }
    return shown;
}

}  // namespace Corvelane::Audio
