#include "foundation/records/OnlineService.h"

#include <mutex>

namespace Corvelane::Net {

namespace {
std::mutex g_hostMutex;
std::string g_host;
std::string g_certificateFile;
}  // namespace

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
