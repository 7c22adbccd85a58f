// SPDX-License-Identifier: GPL-3.0-or-later
// The account service's host, the trusted authorities and the TIDAL image host come from the
// settings, with no built-in value; an unusable value counts as unset.

#include "controller/startup/OnlineServiceSettings.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "streaming/qobuz/QobuzEndpoints.h"
#include "streaming/tidal/TidalEndpoints.h"
#include "streaming/utilities/StreamingUtilities.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_controller_startup_OnlineServiceSettingsTest {

using namespace Corvelane;
using Util::UserDefaults;

namespace {

struct CleanSettings {
    Testing::TempHome home;
    ~CleanSettings()
    {
        for (const char* key : {Net::kOnlineServiceUrlSetting, Net::kTrustedCertificateSetting,
                                Controller::kTidalImageHostSetting})
            UserDefaults::removeValue(key);
        Net::setOnlineServiceHost(std::string());
        Net::setTrustedCertificateFile(std::string());
        Streaming::setTidalImageHost(std::string());
    }
};

}  // namespace

TEST(OnlineServiceSettings, TheHostIsTakenFromAnHttpsAddressOnly)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://account.example", "account.example"},
        {"https://account.example/", "account.example"},
        {"https://127.0.0.1:8443", "127.0.0.1:8443"},
        {"http://account.example", ""},
        {"account.example", ""},
        {"https://", ""},
        {"https:///x", ""},
        {"https://:443", ""},
        {"https://account.example/api", ""},
        {"https://account.example?x=1", ""},
        {"https://user@account.example", ""},
        {"https://account example", ""},
        {"", ""},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(Net::onlineServiceHostOf(url), host) << url;
}

TEST(OnlineServiceSettings, TheSettingsFeedTheClientsAndTheEndpointsNameTheMissingOne)
{
    CleanSettings clean;
    // Nothing is built in: the clients say which setting is missing.
    EXPECT_FALSE(Controller::applyOnlineServiceSettings());
    EXPECT_EQ(Net::onlineServiceHost(), "");
    // A value the launch set stays while no setting names one.
    Net::setTrustedCertificateFile("/tmp/launch.pem");
    EXPECT_FALSE(Controller::applyOnlineServiceSettings());
    EXPECT_EQ(Net::trustedCertificateFile(), "/tmp/launch.pem");
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().missingSetting(), "TidalApiHost");
    UserDefaults::setString("TidalApiHost", "https://tidal.example");
    UserDefaults::setString("TidalRedirectScheme", "forge");
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().missingSetting(), "OnlineServiceBaseUrl");
    // People are told in words; the setting's identifier is the endpoints' (and the log's).
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().notSetUpMessage().find("OnlineServiceBaseUrl"), std::string::npos);

    UserDefaults::setString("OnlineServiceBaseUrl", "https://127.0.0.1:8443/");
    UserDefaults::setString("TrustedCertificateFile", "/tmp/authorities.pem");
    UserDefaults::setString("TidalImageHost", "https://images.example/");
    EXPECT_TRUE(Controller::applyOnlineServiceSettings());
    EXPECT_EQ(Net::onlineServiceHost(), "127.0.0.1:8443");
    EXPECT_EQ(Net::trustedCertificateFile(), "/tmp/authorities.pem");
    EXPECT_EQ(Streaming::tidalImageHost(), "https://images.example");
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().missingSetting(), "");
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().accountBase, "https://127.0.0.1:8443");
    EXPECT_EQ(Streaming::QobuzEndpoints::fromSettings().accountBase, "https://127.0.0.1:8443");
    EXPECT_FALSE(Controller::applyOnlineServiceSettings()) << "read again unchanged";

    // A value that cannot be used is not half-used: the host is gone, and so are the clients'
    // account addresses.
    UserDefaults::setString("OnlineServiceBaseUrl", "http://127.0.0.1:8443");
    UserDefaults::setString("TidalImageHost", "images.example");
    EXPECT_TRUE(Controller::applyOnlineServiceSettings());
    EXPECT_EQ(Net::onlineServiceHost(), "");
    EXPECT_EQ(Streaming::tidalImageHost(), "");
    EXPECT_EQ(Streaming::TidalEndpoints::fromSettings().missingSetting(), "OnlineServiceBaseUrl");
    UserDefaults::removeValue("TidalApiHost");
    UserDefaults::removeValue("TidalRedirectScheme");
}

}  // namespace TestFile_controller_startup_OnlineServiceSettingsTest
