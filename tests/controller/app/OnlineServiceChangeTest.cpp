// SPDX-License-Identifier: GPL-3.0-or-later
// The online service's settings changed while the program runs: two loopback account services,
// each with a certificate of its own trusted through the setting. HRA signs in with its stored
// pair at the first; after the change it is signed out there, its pair kept, and signs in at
// the second, through a client made again over the new host.

#include "controller/app/AppController.h"
#include "controller/app/OnlineRegistryAdapter.h"
#include "controller/app/Services.h"
#include "controller/app/SourceListPort.h"
#include "controller/startup/OnlineServiceSettings.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/records/OnlineService.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/secrets/OwnerOnlySecretFile.h"
#include "remote/core/RecordingRemoteControl.h"
#include "streaming/client/StreamingServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/streaming/StreamingTestSupport.h"

#include <gtest/gtest.h>

namespace Corvelane::Controller {
namespace TestFile_controller_app_OnlineServiceChangeTest {
namespace {

using Streaming::Service;
using Util::UserDefaults;

// An account service that takes any HRA sign-in and knows no other account.
struct AccountService {
    AccountService()
    {
        server.answer("/api/auth/all/status", 200, "[]");
        server.answer("/api/hra/user/login", 200,
                      R"({"response_status":"OK","user_id":42,"session_id":"S","country":"DE"})");
    }
    std::size_t logins() const { return server.requests("/api/hra/user/login").size(); }
    std::string url() const { return "https://" + server.hostAndPort(); }
    Testing::RoutedServer server;
};

// The three settings as a user stores them, and nothing of them left for the next test.
struct StoredSettings {
    ~StoredSettings()
    {
        for (const char* key : {Net::kOnlineServiceUrlSetting, Net::kTrustedCertificateSetting, kTidalImageHostSetting})
            UserDefaults::removeValue(key);
        Net::setOnlineServiceHost(std::string());
        Net::setTrustedCertificateFile(std::string());
    }
    void pointAt(const AccountService& service) const
    {
        UserDefaults::setString(Net::kOnlineServiceUrlSetting, service.url());
        UserDefaults::setString(Net::kTrustedCertificateSetting, service.server.certificateFile());
    }
};

bool pumpUntil(const std::function<bool()>& done)
{
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(30));
}

}  // namespace

TEST(OnlineServiceChange, AChangedHostSignsTheStoredServicesInAtTheNewOneKeepingTheirCredentials)
{
    AccountService first, second;
    StoredSettings settings;
    settings.pointAt(first);
    applyOnlineServiceSettings();

    Testing::LibraryFile library;
    auto secrets = std::make_shared<Platform::OwnerOnlySecretFile>(library.dir.file("secrets.json"));
    std::shared_ptr<Data::LibraryDatabase> database(std::move(library.db));
    const auto controller = AppController::create(nullptr, std::make_shared<Remote::RecordingRemoteControl>());
    controller->preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
    controller->preferences->setStreamingUsername(Service::HRA, "listener");
    controller->preferences->setStreamingPassword(Service::HRA, "pw");
    controller->services = std::make_unique<Services>();
    controller->services->sourceList = std::make_shared<SourceListPort>();
    Streaming::StreamingServiceRegistry::Setup setup;
    setup.preferences = controller->preferences;
    controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(std::move(setup));
    controller->onlineRegistry = onlineRegistryOver(controller->services->streamingRegistry);
    const auto& registry = *controller->services->streamingRegistry;

    EXPECT_FALSE(controller->applyOnlineServiceSettingsChange()) << "nothing changed yet";
    controller->startOnlineServices();
    ASSERT_TRUE(pumpUntil([&] { return registry.existingClient(Service::HRA) &&
                                       registry.existingClient(Service::HRA)->isLoggedIn(); }));
    EXPECT_EQ(first.logins(), 1u);
    const auto before = registry.existingClient(Service::HRA);

    settings.pointAt(second);
    ASSERT_TRUE(controller->applyOnlineServiceSettingsChange());
    EXPECT_FALSE(before->isLoggedIn()) << "the client of the first service is signed out";
    ASSERT_TRUE(pumpUntil([&] { return second.logins() == 1 && registry.existingClient(Service::HRA) &&
                                       registry.existingClient(Service::HRA)->isLoggedIn(); }));
    EXPECT_NE(registry.existingClient(Service::HRA), before) << "made again over the new host";
    EXPECT_EQ(first.logins(), 1u) << "nothing more went to the first service";
    EXPECT_EQ(second.server.requests("/api/hra/user/login").front().body, "username=listener&password=pw");
    EXPECT_EQ(controller->preferences->getStreamingUsername(Service::HRA), "listener");
    EXPECT_EQ(controller->preferences->getStreamingPassword(Service::HRA), "pw");
    controller->preferences.reset();
}

}  // namespace TestFile_controller_app_OnlineServiceChangeTest
}  // namespace Corvelane::Controller
