#include "foundation/records/OnlineService.h"

#include <mutex>

namespace Corvelane::Net {

namespace {
std::mutex g_hostMutex;
std::string g_host = "api.corvelane.app";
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

std::string lastfmApiBase()
{
    return "https://" + onlineServiceHost() + "/api/lastfm";
}

}  // namespace Corvelane::Net
