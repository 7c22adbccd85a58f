#include "controller/startup/OnlineServiceSettings.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "streaming/client/ServiceAddress.h"
#include "streaming/utilities/StreamingUtilities.h"

namespace Corvelane::Controller {

namespace {

void refused(const char* setting, const char* why)
{
    logMessage(std::string("The setting ") + setting + " is " + why + "; it is not used", Util::LogWarning);
}

std::string accountServiceHost()
{
    const std::string url = Util::UserDefaults::getString(Net::kOnlineServiceUrlSetting);
    const std::string host = Net::onlineServiceHostOf(url);
    if (!url.empty() && host.empty()) refused(Net::kOnlineServiceUrlSetting, "not an https address of a host");
    return host;
}

std::string imageHost()
{
    std::string url = Util::UserDefaults::getString(kTidalImageHostSetting);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty() || Streaming::isHttpsAddress(url)) return url;
    refused(kTidalImageHostSetting, "not an https address");
    return {};
}

}  // namespace

bool applyOnlineServiceSettings()
{
    const std::string host = accountServiceHost();
    const std::string certificates = Util::UserDefaults::getString(Net::kTrustedCertificateSetting);
    const std::string images = imageHost();
    const bool changed = host != Net::onlineServiceHost() || certificates != Net::trustedCertificateFile()
        || images != Streaming::tidalImageHost();
    Net::setOnlineServiceHost(host);
    Net::setTrustedCertificateFile(certificates);
    Streaming::setTidalImageHost(images);
    return changed;
}

}  // namespace Corvelane::Controller
