// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/OnlineService.h"

#include <mutex>

namespace Corvelane::Net {

namespace {
std::mutex g_hostMutex;
std::string g_host;
std::string g_certificateFile;
}  // namespace

std::string onlineServiceHostOf(const std::string& url)
{
    static const std::string scheme = "https://";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0) return {};
    std::string host = url.substr(scheme.size());
    if (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty() || host.front() == ':') return {};
    // The clients append their paths to the host: anything that would change where those
    // paths land (a path, a query, a user part) or break the address is refused.
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return {};
    }
    return host;
}

void setOnlineServiceHost(const std::string& host)
{
    std::lock_guard lock(g_hostMutex);
    g_host = host;
}

std::string onlineServiceHost()
{
    std::lock_guard lock(g_hostMutex);
    return g_host;
}

void setTrustedCertificateFile(const std::string& path)
{
    std::lock_guard lock(g_hostMutex);
    g_certificateFile = path;
}

std::string trustedCertificateFile()
{
    std::lock_guard lock(g_hostMutex);
    return g_certificateFile;
}

std::string lastfmApiBase()
{
    return "https://" + onlineServiceHost() + "/api/lastfm";
}

std::string radioDirectoryBaseUrl()
{
    const std::string host = onlineServiceHost();
    return host.empty() ? std::string() : "https://" + host + "/api/airable";
}

std::string radioDirectoryLoginUrl()
{
    const std::string base = radioDirectoryBaseUrl();
    return base.empty() ? std::string() : base + "Login";
}

}  // namespace Corvelane::Net
