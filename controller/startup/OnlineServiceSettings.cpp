// SPDX-License-Identifier: GPL-3.0-or-later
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
    // An unset address also gives an empty host, so only a stored text that yields no host is
    // logged.
    if (!url.empty() && host.empty()) refused(Net::kOnlineServiceUrlSetting, "not an https address of a host");
    return host;
}

std::string imageHost()
{
    // Trailing slashes are cut before the check. A value of nothing but slashes ends up empty and
    // is returned without a warning.
    std::string url = Util::UserDefaults::getString(kTidalImageHostSetting);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty() || Streaming::isHttpsAddress(url)) return url;
    refused(kTidalImageHostSetting, "not an https address");
    return {};
}

}  // namespace

bool applyOnlineServiceSettings()
{
    using Util::UserDefaults;
    bool changed = false;
    // A setting without a stored value leaves its value as it is: nothing but the settings
    // sets one in the running program, so that is the empty value of the start.
    const auto apply = [&changed](const char* setting, std::string value, const std::string& current,
                                  void (*set)(const std::string&)) {
        // An unusable setting has a stored value but arrives here empty, so it clears the value in
        // use. A second call with the same settings finds them equal and reports no change.
        if (!UserDefaults::hasValue(setting) || value == current) return;
        set(value);
        changed = true;
    };
    // The argument is worked out before apply looks at it, so an unusable address is logged at
    // each call, even when nothing changes.
    apply(Net::kOnlineServiceUrlSetting, accountServiceHost(), Net::onlineServiceHost(), Net::setOnlineServiceHost);
    // The file name is passed on as stored; nothing here checks that the file exists.
    apply(Net::kTrustedCertificateSetting, UserDefaults::getString(Net::kTrustedCertificateSetting),
          Net::trustedCertificateFile(), Net::setTrustedCertificateFile);
    apply(kTidalImageHostSetting, imageHost(), Streaming::tidalImageHost(), Streaming::setTidalImageHost);
    return changed;
}

}  // namespace Corvelane::Controller
