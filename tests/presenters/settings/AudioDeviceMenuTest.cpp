// SPDX-License-Identifier: GPL-3.0-or-later
// The output-device chooser's content from the selection model: rows and their marks, the
// interface choice, the warning while playing and the network part's visibility.

#include "presenters/settings/AudioDeviceMenu.h"

#include "foundation/strings/LocalizedString.h"

#include <gtest/gtest.h>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioDeviceMenuTest {
namespace {

using Settings::buildAudioDeviceMenu;

Audio::SelectableDevice entry(int type, const std::string& name)
{
    return {type, "uid-" + name, "model-" + name, name, ""};
}

TEST(AudioDeviceMenu, RowsMarksAndTheNetworkPart)
{
    Audio::AudioDeviceSelectionModel model;
    model.localDevices = {entry(0, "Built-in"), entry(0, "USB DAC")};
    model.selectedLocalIndex = 1;
    auto state = buildAudioDeviceMenu(model, false, {}, "", false);
    ASSERT_EQ(state.rows.size(), 2u);
    EXPECT_FALSE(state.rows[0].highlighted);
    EXPECT_TRUE(state.rows[1].highlighted);
    EXPECT_TRUE(state.rows[1].on);
    EXPECT_TRUE(state.rows[1].enabled);
    EXPECT_DOUBLE_EQ(state.rows[1].fontSize, 12);
    EXPECT_TRUE(state.separatorHidden);
    EXPECT_TRUE(state.networkLabelHidden);
    EXPECT_TRUE(state.interfacesButtonHidden);
    EXPECT_TRUE(state.alertHidden);
    EXPECT_EQ(state.networkStackConstraint, 999);
    EXPECT_EQ(state.warningConstraint, 990);
    EXPECT_TRUE(state.warningText.empty());

    // One interface, no error: its label shows, its pop-up does not.
    state = buildAudioDeviceMenu(model, false, {{"eth0", "Ethernet"}}, "", false);
    EXPECT_FALSE(state.networkLabelHidden);
    EXPECT_TRUE(state.interfacesButtonHidden);
    EXPECT_EQ(state.selectedInterface, 0);

    // An error with no device and no interface shows the whole network part.
    Audio::AudioDeviceSelectionModel failing;
    failing.networkError = "No network";
    state = buildAudioDeviceMenu(failing, false, {}, "", false);
    EXPECT_FALSE(state.alertHidden);
    EXPECT_FALSE(state.networkLabelHidden);
    EXPECT_FALSE(state.separatorHidden);
    EXPECT_FALSE(state.interfacesButtonHidden);
    EXPECT_EQ(state.networkStackConstraint, 1);
    EXPECT_EQ(state.selectedInterface, -1);
}

TEST(AudioDeviceMenu, InterfaceChoicePlayingAndLargeFont)
{
    Audio::AudioDeviceSelectionModel model;
    model.localDevices = {entry(0, "USB DAC")};
    model.networkDevices = {entry(1, "[UPnP] Streamer"), entry(2, "[Chromecast] Room")};
    model.selectedLocalIndex = 0;
    model.pendingNetworkIndex = 1;
    model.selectedNetworkIndex = 7;  // beyond the list: no row marked
    const std::vector<Remote::NetworkInterface> interfaces = {{"eth0", "Ethernet"}, {"wlan0", "Wi-Fi"}};
    auto state = buildAudioDeviceMenu(model, false, interfaces, "wlan0", true);
    EXPECT_EQ(state.selectedInterface, 1);
    EXPECT_EQ(state.interfaceItems, (std::vector<std::string>{"Ethernet", "Wi-Fi"}));
    ASSERT_EQ(state.rows.size(), 3u);
    EXPECT_TRUE(state.rows[2].network);
    EXPECT_EQ(state.rows[2].index, 1u);
    EXPECT_TRUE(state.rows[2].selecting);
    EXPECT_TRUE(state.rows[2].highlighted);
    EXPECT_FALSE(state.rows[1].highlighted);
    EXPECT_DOUBLE_EQ(state.rows[0].fontSize, 16);
    // A stored interface that is gone selects the first.
    EXPECT_EQ(buildAudioDeviceMenu(model, false, interfaces, "eth9", false).selectedInterface, 0);

    state = buildAudioDeviceMenu(model, true, interfaces, "", false);
    for (const auto& row : state.rows)
        EXPECT_FALSE(row.enabled) << row.title;
    EXPECT_EQ(state.warningText, Util::localizedString("SettingsAudioDisabledOnPlayback"));
    EXPECT_EQ(state.warningConstraint, 1);
    model.hideSettingsButtons = true;
    EXPECT_EQ(buildAudioDeviceMenu(model, false, interfaces, "", false).settingsButtonsConstraint, 999);
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioDeviceMenuTest
}  // namespace Corvelane::Testing
