// SPDX-License-Identifier: GPL-3.0-or-later
// The report's snapshot of a running controller: the appearance comes from the general
// settings as they are, the missing parts drop their blocks, and no pairing key of the
// paired remotes reaches the text.

#include "presenters/settings/SupportReport.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/LibraryPreferences.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "tests/audio/output/IdleNetworkOutput.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_SupportReportStateTest {

// Nothing is assigned to app->services here, so the six optional parts are expected to stay empty,
// while the appearance, the OS version and the memory are still filled.
TEST(SupportReportState, TheSnapshotOfAControllerWithItsGeneralSettingsOnly)
{
    Util::registerUserDefaults();
    LibraryFile library;
    const auto app = Controller::AppController::create(std::make_unique<RecordingPopupDisplay>(), nullptr);
    app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    Settings::GeneralSettingsPresenter::Links links;
    links.preferences = app->preferences;
    links.appController = app;
    // The map goes from device name to pairing key. Both sides hold easily recognised text, so the
    // searches at the end can show that neither reaches the report, while the two entries still
    // give a count of 2.
    links.pairedDevices = [] {
        return std::map<std::string, std::string>{{"phone-1", "PAIRINGKEY-0123456789"}, {"tablet-2", "PAIRINGKEY-ABCDEF"}};
    };
    const auto general = Settings::GeneralSettingsPresenter::create(links);
    general->darkMode = true;
    general->useMediaKeys = true;
    // The snapshot call gets only the controller, so the presenter has to be attached to it, with
    // its values already set, before the state is taken.
    app->generalSettings = general;

    const Settings::SupportReportState state = Settings::takeSupportReportState(*app, nullptr);
    EXPECT_FALSE(state.network);
    EXPECT_FALSE(state.processing);
    EXPECT_FALSE(state.library);
    EXPECT_FALSE(state.remoteServer);
    EXPECT_FALSE(state.streaming);
    EXPECT_FALSE(state.devices);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the version, like the memory size below, depends on the machine running the test.
    EXPECT_EQ(state.osVersionText.rfind("Linux ", 0), 0u);
    EXPECT_GT(state.physicalMemoryBytes, 0u);
    EXPECT_TRUE(state.appearance.darkMode);
    EXPECT_EQ(state.appearance.pairedRemotes, 2u);
    EXPECT_EQ(state.appearance.sourceListOrder.size(), general->sourceOrder.size());

    const std::string text = Settings::composeSupportReport(state);
    // The newline and tab in front and the newline behind pin the whole line, so extra words after
    // the value would fail the check.
    EXPECT_NE(text.find("\n\tUI theme: dark\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\tUse media keys: yes\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tNumber of paired remotes: 2\n"), std::string::npos);
    EXPECT_EQ(text.find("PAIRINGKEY"), std::string::npos);
    EXPECT_EQ(text.find("phone-1"), std::string::npos);
    // The audio system is not started: the text ends with the banner.
    const std::string banner = "\n\n=================== AUDIO DEVICE ========================\n\n";
    EXPECT_EQ(text.substr(text.size() - banner.size()), banner);
}

// A network output as the report sees it: its own diagnostics text.
class DescribedNetworkOutput final : public Audio::Testing::IdleNetworkOutput {
public:
    // The two texts differ so that the checks below can tell which call filled brief and which
    // filled full.
    std::string describeDevice(bool brief) const override
    {
        return brief ? "\n\nChromecast devices found : 1\n\n" : "\nPreferred device: Kitchen\n";
    }
};

// The Chromecast output writes its own text into the audio device section.
TEST(SupportReportState, TheCastOutputsTextReachesTheDeviceSection)
{
    Util::registerUserDefaults();
    const auto app = Controller::AppController::create(std::make_unique<RecordingPopupDisplay>(), nullptr);
    app->services = std::make_unique<Controller::Services>();
    auto playback = Controller::PlaybackController::create({}, nullptr, nullptr);
    auto sender = std::make_shared<DescribedNetworkOutput>();
    // One object serves as both the current output and the Chromecast output, while no UPnP output
    // is set, hence the empty upnp part below.
    playback->audioOutput = sender;
    playback->chromecastOutput = sender;
    app->services->playbackController = playback;

    const Settings::SupportReportState state = Settings::takeSupportReportState(*app, nullptr);
    // ASSERT stops the test here, because the following lines dereference these optionals.
    ASSERT_TRUE(state.devices);
    ASSERT_TRUE(state.devices->chromecast);
    EXPECT_EQ(state.devices->chromecast->brief, "\n\nChromecast devices found : 1\n\n");
    EXPECT_EQ(state.devices->chromecast->full, "\nPreferred device: Kitchen\n");
    EXPECT_FALSE(state.devices->upnp);
    const std::string text = Settings::composeSupportReport(state);
    // The three newlines are the one ending the heading plus the two that open the brief text
    // itself.
    EXPECT_NE(text.find("\n\nChromecast\n\n\nChromecast devices found : 1\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Chromecast not started"), std::string::npos) << text;
    // Playback lets go of the output while the local sender still holds it. Without these two
    // lines the output would outlive sender, which is destroyed before playback, and stay alive
    // through the controller's own fields.
    playback->audioOutput.reset();
    playback->chromecastOutput.reset();
}

}  // namespace TestFile_presenters_settings_SupportReportStateTest
}  // namespace Corvelane::Testing
