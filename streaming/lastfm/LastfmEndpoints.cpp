// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/lastfm/LastfmEndpoints.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "streaming/client/ServiceAddress.h"

namespace Corvelane::Streaming {

namespace {

// Builds the Last.fm addresses from the settings as they stand at the call, so a setting changed
// later does not reach an endpoints value already made.
constexpr const char* kDefaultDeliveryHosts = "ws.audioscrobbler.com";

std::vector<std::string> splitHosts(const std::string& text)
{
    std::vector<std::string> hosts;
    std::string current;
    // The added comma closes the last name too: "a, b" gives "a" and "b". Spaces are dropped
    // wherever they stand, and empty names are skipped.
    for (const char c : text + ",") {
        if (c == ',') {
            if (!current.empty()) hosts.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current += c;
        }
    }
    return hosts;
}

}  // namespace

std::string LastfmEndpoints::notSetUpMessage() const
{
    return accountBase.empty() ? serviceNotSetUpText("Last.fm", Net::kOnlineServiceUrlSetting) : std::string();
}

LastfmEndpoints LastfmEndpoints::fromSettings()
{
    using Util::UserDefaults;
    LastfmEndpoints endpoints;
    const std::string host = Net::onlineServiceHost();
    if (!host.empty()) {
        endpoints.accountBase = "https://" + host + "/api";
        endpoints.signingBase = Net::lastfmApiBase();
    }
    endpoints.restoreUrl = UserDefaults::getString("LastfmRestoreUrl");
    endpoints.signOutUrl = UserDefaults::getString("LastfmSignOutUrl");
    endpoints.redirectUrl = UserDefaults::getString("LastfmRedirectUrl");
    std::string hosts = UserDefaults::getString("LastfmDeliveryHosts");
    if (hosts.empty()) hosts = kDefaultDeliveryHosts;
    endpoints.deliveryHosts = splitHosts(hosts);
    return endpoints;
}

}  // namespace Corvelane::Streaming
