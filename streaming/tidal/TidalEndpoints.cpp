// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/tidal/TidalEndpoints.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "streaming/client/ServiceAddress.h"

namespace Corvelane::Streaming {

// Collects the addresses the TIDAL client works with from the settings and names the first one
// that is not usable. The order of the checks decides which name is reported when several fail.
std::string TidalEndpoints::missingSetting() const
{
    if (!isHttpsAddress(apiHost)) return "TidalApiHost";
    if (!isHttpsAddress(accountBase)) return Net::kOnlineServiceUrlSetting;
    if (!isUrlScheme(redirectScheme)) return "TidalRedirectScheme";
    return {};
}

std::string TidalEndpoints::notSetUpMessage() const
{
    return reportServiceNotSetUp("TIDAL", missingSetting());
}

TidalEndpoints TidalEndpoints::fromSettings()
{
    TidalEndpoints endpoints;
    endpoints.apiHost = Util::UserDefaults::getString("TidalApiHost");
    while (!endpoints.apiHost.empty() && endpoints.apiHost.back() == '/') endpoints.apiHost.pop_back();
    const std::string host = Net::onlineServiceHost();
    if (!host.empty()) endpoints.accountBase = "https://" + host;
    endpoints.redirectScheme = Util::UserDefaults::getString("TidalRedirectScheme");
    return endpoints;
}

}  // namespace Corvelane::Streaming
