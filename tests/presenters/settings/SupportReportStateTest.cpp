// The report's snapshot of a running controller: the appearance comes from the general
// settings as they are, the missing parts drop their blocks, and no pairing key of the
// paired remotes reaches the text.

#include "presenters/settings/SupportReport.h"

#include "controller/app/AppController.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_SupportReportStateTest {

TEST(SupportReportState, TheSnapshotOfAControllerWithItsGeneralSettingsOnly)
{
    Util::registerUserDefaults();
    LibraryFile library;
    const auto app = Controller::AppController::create(std::make_unique<RecordingPopupDisplay>(), nullptr);
    app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    Settings::GeneralSettingsPresenter::Links links;
    links.preferences = app->preferences;
    links.appController = app;
    links.pairedDevices = [] {
        return std::map<std::string, std::string>{{"phone-1", "PAIRINGKEY-0123456789"}, {"tablet-2", "PAIRINGKEY-ABCDEF"}};
    };
    const auto general = Settings::GeneralSettingsPresenter::create(links);
    general->darkMode = true;
    general->useMediaKeys = true;
    app->generalSettings = general;

    const Settings::SupportReportState state = Settings::takeSupportReportState(*app, nullptr);
    EXPECT_FALSE(state.network);
    EXPECT_FALSE(state.processing);
    EXPECT_FALSE(state.library);
    EXPECT_FALSE(state.remoteServer);
    EXPECT_FALSE(state.streaming);
    EXPECT_FALSE(state.devices);
    EXPECT_EQ(state.osVersionText.rfind("Linux ", 0), 0u);
    EXPECT_GT(state.physicalMemoryBytes, 0u);
    EXPECT_TRUE(state.appearance.darkMode);
    EXPECT_EQ(state.appearance.pairedRemotes, 2u);
    EXPECT_EQ(state.appearance.sourceListOrder.size(), general->sourceOrder.size());

    const std::string text = Settings::composeSupportReport(state);
    EXPECT_NE(text.find("\n\tUI theme: dark\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\tUse media keys: yes\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tNumber of paired remotes: 2\n"), std::string::npos);
    EXPECT_EQ(text.find("PAIRINGKEY"), std::string::npos);
    EXPECT_EQ(text.find("phone-1"), std::string::npos);
    // The audio system is not started: the text ends with the banner.
    const std::string banner = "\n\n=================== AUDIO DEVICE ========================\n\n";
    EXPECT_EQ(text.substr(text.size() - banner.size()), banner);
}

}  // namespace TestFile_presenters_settings_SupportReportStateTest
}  // namespace Corvelane::Testing
