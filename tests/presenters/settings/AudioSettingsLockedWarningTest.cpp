// SPDX-License-Identifier: GPL-3.0-or-later
// The settings-locked warning over a real library's preferences: when it shows, what each
// answer stores and stops; and the preferred device read back from the user defaults.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "foundation/defaults/UserDefaults.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioSettingsLockedWarningTest {
namespace {

using Settings::AudioSettingsPresenter;

// Runs the presenter's locked warning against real library preferences, with the popup and the
// stop command replaced by lambdas that record into the fixture. A test sets the lock and the
// stored opt-out, asks for the warning, then plays the user by calling the kept answer callback.
// What the answer did is read back from the preferences and the stop counter. The device test
// takes another path, from the user defaults into the presenter's fields.
struct WarningFixture {
    WarningFixture()
    {
        Util::registerUserDefaults();
        preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        AudioSettingsPresenter::Links links;
        links.engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
        links.preferences = [this] { return preferences; };
        links.showPopup = [this](const std::string& title, const std::string&, const std::vector<std::string>& buttons,
                                 bool canBeDisabled, std::function<void(int, bool)> onAnswer) {
            popups.push_back(title);
            EXPECT_EQ(buttons.size(), 2u);
            EXPECT_TRUE(canBeDisabled);
            answer = std::move(onAnswer);
        };
        links.stopPlayback = [this] { ++stops; };
        presenter = AudioSettingsPresenter::create(std::move(links));
    }

    // Declared first, so it is constructed before the library and before the constructor body
    // registers the defaults, and destroyed after every other member.
    TempHome home;
    LibraryFile library;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<AudioSettingsPresenter> presenter;
    std::vector<std::string> popups;
    std::function<void(int, bool)> answer;
    int stops = 0;
};

TEST(AudioSettingsLockedWarning, ShownUntilTheUserOptsOut)
{
    // The stored text counts as a number: "12" and "-3" silence the warning just as "1" does,
    // while "0" and the non-numeric "x" leave it on.
    const struct {
        const char* stored;
        bool shown;
    } cases[] = {{"0", true}, {"1", false}, {"12", false}, {"x", true}, {"-3", false}};
    for (const auto& c : cases) {
        WarningFixture f;
        f.presenter->settingsLocked = true;
        f.preferences->setValue("WarningIgnoreAudioSettingsLocked", c.stored);
        f.presenter->showSettingsLockedWarning();
        EXPECT_EQ(f.popups.size(), c.shown ? 1u : 0u) << "'" << c.stored << "'";
    }
    // Not locked: nothing is read and nothing shown.
    WarningFixture f;
    f.presenter->showSettingsLockedWarning();
    EXPECT_TRUE(f.popups.empty());
}

TEST(AudioSettingsLockedWarning, EachAnswerStoresAndStopsWhatItShould)
{
    // The two inputs act independently: button 0 stops playback whatever the checkbox says, and
    // the checkbox alone decides the stored "1" or "0", even when button 1 declines the stop.
    const struct {
        int button;
        bool doNotShowAgain;
        const char* stored;
        int stops;
    } cases[] = {{0, true, "1", 1}, {1, true, "1", 0}, {1, false, "0", 0}, {0, false, "0", 1}};
    for (const auto& c : cases) {
        WarningFixture f;
        f.presenter->settingsLocked = true;
        f.preferences->setValue("WarningIgnoreAudioSettingsLocked", "0");
        f.presenter->showSettingsLockedWarning();
        // Calling an empty std::function throws, so a popup that never appeared has to end the
        // test here.
        ASSERT_TRUE(f.answer);
        f.answer(c.button, c.doNotShowAgain);
        EXPECT_EQ(f.preferences->getValue("WarningIgnoreAudioSettingsLocked"), c.stored) << c.button;
        EXPECT_EQ(f.stops, c.stops) << c.button;
    }
    // An answer after the presenter is gone does nothing.
    WarningFixture f;
    f.presenter->settingsLocked = true;
    f.preferences->setValue("WarningIgnoreAudioSettingsLocked", "0");
    f.presenter->showSettingsLockedWarning();
    // The fixture still holds the callback after this, so the answer outlives the presenter it was
    // made for.
    f.presenter.reset();
    f.answer(0, true);
    EXPECT_EQ(f.stops, 0);
}

TEST(AudioSettingsLockedWarning, ThePreferredDeviceComesFromTheUserDefaults)
{
    WarningFixture f;
    Util::UserDefaults::setString("PreferredAudioDeviceUID", "upnp/uuid:r1");
    Util::UserDefaults::setString("PreferredAudioDeviceModelUID", "Streamer:1");
    Util::UserDefaults::setString("PreferredAudioDeviceName", "Streamer");
    // The type is stored as an integer, unlike the three text values, and arrives in deviceKind; 1
    // is the kind the audio page labels "UPnP".
    Util::UserDefaults::setInteger("PreferredAudioDeviceType", 1);
    f.presenter->selectPreferredDevice();
    EXPECT_EQ(f.presenter->deviceUid, "upnp/uuid:r1");
    EXPECT_EQ(f.presenter->deviceModelUid, "Streamer:1");
    EXPECT_EQ(f.presenter->dacName, "Streamer");
    EXPECT_EQ(f.presenter->deviceKind, 1);
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioSettingsLockedWarningTest
}  // namespace Corvelane::Testing
