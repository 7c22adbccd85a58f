// SPDX-License-Identifier: GPL-3.0-or-later
// The certified-device popup's rules and the device chooser's lists, one table each.

#include "audio/devices/AudioDeviceSelectionModel.h"
#include "audio/devices/CertifiedDevicePopupState.h"

#include <gtest/gtest.h>

namespace Corvelane::Audio {
namespace TestFile_audio_devices_DeviceChooserRulesTest {
namespace {

// Feeds plain state and device lists to two models that can be tested without a window, and checks
// what a view would read back. The popup state is filled in field by field, then asked which parts
// show, what the apply button says and what answer goes back to the caller. The selection model is
// given callbacks that return device lists, then one refresh builds the local and network lists
// and finds the device in use in them. Every case starts from a fresh object except the picking
// test, where one state is carried from step to step.
TEST(CertifiedDevicePopup, PartsShownAndAnswersFollowTheModels)
{
    struct Case {
        const char* name;
        std::size_t models;
        std::optional<std::size_t> selected;
        bool hasSettings;
        bool applied;
        bool listHidden;
        // The three parts trade places through these numbers: in each row a part that should give
        // way has 999 and one that should hold its place has 1. With two models and none selected
        // the list and the request both hold 1. Once a model is selected the request goes to 999,
        // and "no settings" takes 1 if that model has settings.
        int listPriority, requestPriority, noSettingsPriority;
        bool applyShown;
        const char* applyTitle;
        bool applyEnabled;
    };
    const char* apply = "SettingsCertDevSettingsApply";
    const char* applied = "SettingsCertDevSettingsApplied";
    const std::vector<Case> cases = {
        {"one model with settings", 1, 0, true, false, true, 999, 999, 1, true, apply, true},
        {"one model without settings", 1, 0, false, false, true, 999, 999, 999, false, apply, true},
        {"two models, none selected: the request shows", 2, std::nullopt, true, false, false, 1, 1, 999, false, apply,
         true},
        {"two models, one selected", 2, 1, true, false, false, 1, 999, 1, true, apply, true},
        {"three models, none selected", 3, std::nullopt, false, false, false, 1, 1, 999, false, apply, true},
        {"three models, settings already applied", 3, 2, true, true, false, 1, 999, 1, true, applied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertifiedDevicePopupState state;
        state.modelCount = c.models;
        state.selectedModel = c.selected;
        // Set even where no model is selected. The row with two models and no selection has this
        // flag true and still expects the apply part to be absent, so the flag counts only
        // together with a selection.
        state.selectedHasSettings = c.hasSettings;
        state.deviceHasAlreadyRecommendedSettings = c.applied;
        EXPECT_EQ(state.modelListHidden(), c.listHidden);
        EXPECT_EQ(state.modelListPriority(), c.listPriority);
        EXPECT_EQ(state.selectRequestPriority(), c.requestPriority);
        EXPECT_EQ(state.noSettingsPriority(), c.noSettingsPriority);
        EXPECT_EQ(state.applyShown(), c.applyShown);
        // Compared as text, because the keys are C strings and equal text need not share one
        // address.
        EXPECT_STREQ(state.applyTitleKey(), c.applyTitle);
        EXPECT_EQ(state.applyEnabled(), c.applyEnabled);
        // An answer without a selection carries -1, so a caller must test for it before using the
        // number as an index.
        const int index = c.selected ? static_cast<int>(*c.selected) : -1;
        // The text stays empty in the already-applied row too: settings the device had before do
        // not count as applying them in this popup.
        EXPECT_EQ(state.answer(), std::make_pair(index, std::string())) << "apply off: index and empty text";
    }
}

TEST(CertifiedDevicePopup, PickingModelsAndApplying)
{
    CertifiedDevicePopupState state;
    state.modelCount = 3;
    struct Step {
        // Signed, so that -1 can be passed in and refused instead of wrapping round to a huge
        // index.
        std::int64_t index;
        bool changes;
        int selectedAfter;
    };
    // The order matters, since each step starts from the selection the previous one left. Picking
    // 1 twice reports a change only the first time. With three models the valid indices are 0 to
    // 2, so 3, -1 and 99 are refused and leave 1 selected, and 0 is then accepted as a real
    // choice, not as "none".
    const std::vector<Step> steps = {{1, true, 1}, {1, false, 1}, {3, false, 1}, {-1, false, 1}, {99, false, 1}, {0, true, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(state.selectModel(s.index), s.changes);
        EXPECT_EQ(state.answer().first, s.selectedAfter);
    }
    state.applyRecommendedSettings();
    EXPECT_FALSE(state.applyEnabled());
    EXPECT_STREQ(state.applyTitleKey(), "SettingsCertDevSettingsApplied");
    // Applying leaves the selected index alone and turns the text half of the answer from empty to
    // "1".
    EXPECT_EQ(state.answer(), std::make_pair(0, std::string("1")));
}

TEST(CertifiedDevicePopup, ManufacturerPageIsHttpsOnly)
{
    // The match on the scheme is exact: upper-case HTTPS is refused although URL schemes ignore
    // case. An address with a space in it is refused as well, even under https.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://maker.example/dac", true},       {"http://maker.example/dac", false},
        {"file:///etc/passwd", false},             {"javascript:alert(1)", false},
        {"https://maker.example/a b", false},      {"", false},
        {"HTTPS://maker.example/", false},         {"customscheme://x", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(isAllowedManufacturerPage(address), allowed) << address;
}

AudioDeviceDescription device(std::int32_t kind, const std::string& uid, const std::string& name,
                              const std::string& manufacturer = "")
{
    AudioDeviceDescription d;
    // The tables below use 0 for local, 1 for UPnP and 2 for Chromecast devices.
    d.kind = kind;
    d.uid = uid;
    d.modelUid = uid + "-model";
    d.name = name;
    d.manufacturer = manufacturer;
    return d;
}

TEST(AudioDeviceSelection, ListsAndIndicesFollowTheEngines)
{
    const std::vector<AudioDeviceDescription> local = {device(0, "alsa:A:0", "DAC", "Maker"),
                                                       device(0, "alsa:B:0", "Maker DAC 2", "Maker"),
                                                       device(0, "alsa:C:0", "Speakers")};
    const std::vector<AudioDeviceDescription> upnp = {device(1, "uuid:1", "Room"), device(1, "uuid:2", "Hall")};
    const std::vector<AudioDeviceDescription> cast = {device(2, "cast:1", "Room")};
    struct Case {
        const char* name;
        bool withUpnp;
        std::optional<AudioDeviceDescription> current;
        std::optional<std::size_t> local, network;
        std::size_t networkCount;
    };
    const std::vector<Case> cases = {
        {"no engine in use", true, std::nullopt, std::nullopt, std::nullopt, 3},
        {"a local device in use", true, local[2], 2, std::nullopt, 3},
        {"a Chromecast receiver counts the UPnP entries before it", true, cast[0], std::nullopt, 2, 3},
        {"no UPnP engine", false, cast[0], std::nullopt, 0, 1},
        {"same uid, other kind: no match", true, device(1, "alsa:A:0", "x"), std::nullopt, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioDeviceSelectionModel model;
        // Both picks are seeded before the refresh, as the checks that they are cleared would
        // otherwise pass on a new model.
        model.pendingLocalIndex = 1;
        model.pendingNetworkIndex = 0;
        AudioDeviceSelectionModel::Sources sources;
        // The callbacks capture by reference, which holds because the refresh that calls them runs
        // within the same iteration.
        sources.localDevices = [&] { return local; };
        if (c.withUpnp)
            sources.upnpDevices = [&] { return upnp; };
        sources.chromecastDevices = [&] { return cast; };
        sources.currentDevice = [&] { return c.current; };
        sources.networkError = [] { return std::string("no network"); };
        model.refreshDeviceList(sources);
        EXPECT_FALSE(model.pendingLocalIndex) << "a refresh clears what was being picked";
        EXPECT_FALSE(model.pendingNetworkIndex);
        ASSERT_EQ(model.localDevices.size(), 3u);
        EXPECT_EQ(model.localDevices[0].name, "Maker DAC");
        EXPECT_EQ(model.localDevices[1].name, "Maker Maker DAC 2") << "the manufacturer goes first even when repeated";
        EXPECT_EQ(model.localDevices[2].name, "Speakers");
        EXPECT_EQ(model.localDevices[0].consolidatedModelId, local[0].makeUid());
        // Two UPnP entries and one Chromecast entry make 3. Without the UPnP callback only the
        // Chromecast entry is left, and its index drops from 2 to 0.
        ASSERT_EQ(model.networkDevices.size(), c.networkCount);
        EXPECT_EQ(model.networkDevices.back().name, "[Chromecast] Room");
        if (c.withUpnp) {
            EXPECT_EQ(model.networkDevices[0].name, "[UPnP] Room");
        }
        EXPECT_EQ(model.selectedLocalIndex, c.local);
        // Both kind and uid must match: the UPnP device that borrows the uid alsa:A:0 selects
        // nothing in either list.
        EXPECT_EQ(model.selectedNetworkIndex, c.network);
        EXPECT_EQ(model.networkError, "no network");
    }
}

}  // namespace
}  // namespace TestFile_audio_devices_DeviceChooserRulesTest
}  // namespace Corvelane::Audio
