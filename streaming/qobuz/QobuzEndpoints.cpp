// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/qobuz/QobuzEndpoints.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "streaming/client/ServiceAddress.h"

#include <utility>

namespace Corvelane::Streaming {

// Loads the client's addresses, app id and redirect scheme from the user settings and names the
// first one that is unusable. The check stops at the first failure, so several bad settings come
// to light one at a time, and an empty result means all checks passed. Loading itself rejects
// nothing; the portrait prefixes are never checked.
std::string QobuzEndpoints::missingSetting() const
{
    // Table order decides which name is returned when several addresses fail.
    const std::pair<const char*, const std::string*> addresses[] = {
        {"QobuzApiBase", &apiBase},
        {Net::kOnlineServiceUrlSetting, &accountBase},
        {"QobuzAccessTokenUrl", &accessTokenUrl},
        {"QobuzLoginAddressUrl", &loginAddressUrl},
        {"QobuzCodeExchangeUrl", &codeExchangeUrl},
        {"QobuzRevocationUrl", &revocationUrl},
    };
    for (const auto& [name, value] : addresses)
        if (!isHttpsAddress(*value)) return name;
    if (appId.empty()) return "QobuzAppId";
    if (!isUrlScheme(redirectScheme)) return "QobuzRedirectScheme";
    return {};
}

std::string QobuzEndpoints::notSetUpMessage() const
{
    return reportServiceNotSetUp("Qobuz", missingSetting());
}

QobuzEndpoints QobuzEndpoints::fromSettings()
{
    using Util::UserDefaults;
    QobuzEndpoints endpoints;
    endpoints.apiBase = UserDefaults::getString("QobuzApiBase");
    while (!endpoints.apiBase.empty() && endpoints.apiBase.back() == '/') endpoints.apiBase.pop_back();
    endpoints.appId = UserDefaults::getString("QobuzAppId");
    const std::string host = Net::onlineServiceHost();
    if (!host.empty()) endpoints.accountBase = "https://" + host;
    endpoints.accessTokenUrl = UserDefaults::getString("QobuzAccessTokenUrl");
    endpoints.loginAddressUrl = UserDefaults::getString("QobuzLoginAddressUrl");
    endpoints.codeExchangeUrl = UserDefaults::getString("QobuzCodeExchangeUrl");
    endpoints.revocationUrl = UserDefaults::getString("QobuzRevocationUrl");
    endpoints.redirectScheme = UserDefaults::getString("QobuzRedirectScheme");
    endpoints.portraitLargePrefix = UserDefaults::getString("QobuzPortraitLargePrefix");
    endpoints.portraitSmallPrefix = UserDefaults::getString("QobuzPortraitSmallPrefix");
    endpoints.portraitThumbnailPrefix = UserDefaults::getString("QobuzPortraitThumbnailPrefix");
    return endpoints;
}

}  // namespace Corvelane::Streaming
