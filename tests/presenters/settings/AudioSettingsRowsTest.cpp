// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed audio settings page as data: which rows show and may be changed for three
// devices, playing or stopped; what each control writes, announces and says to a screen
// reader; the clamps of the sliders and their fields.

#include "presenters/settings/AudioSettingsRows.h"

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioSettingsRowsTest {
namespace {

using AudioSettingsFakes::FakeEngine;
using AudioSettingsFakes::sixChannelDevice;
using AudioSettingsFakes::stereoUsbDac;
using AudioSettingsFakes::upnpRenderer;
using namespace Settings;
using Util::UserDefaults;

// Treats the page as a table whose rows each name a control, its kind, its range and a rule. The
// rules work on a context built from the presenter's mirror and the engine, and yield whether a
// row shows, whether it is enabled and how it collapses. Changes go in by control name, as a
// number or as typed text, and the returned record is compared with the defaults, the mirror and
// the device. Row states are a snapshot and have to be evaluated again after a change.
struct RowsFixture {
    explicit RowsFixture(Audio::AudioDeviceDescription device = stereoUsbDac())
    {
        Util::registerUserDefaults();
        // The device is in place before the presenter is created, so the mirror starts with it and
        // no refresh is needed.
        engine->device = std::move(device);
        AudioSettingsPresenter::Links links;
        links.engine = engine;
        links.remoteControl = [this]() -> std::shared_ptr<Remote::RemoteControl> { return remote; };
        // A fixed memory size keeps the range of the buffer slider the same on every machine: with
        // 8192 it ends at 7168.
        links.physicalMemory = [] { return std::uint64_t{8192}; };
        presenter = AudioSettingsPresenter::create(std::move(links));
        // Events sent while the presenter was created are not counted as reloads.
        seen = remote->events().size();
    }
    // "v" visible, "e" enabled, then the collapse priority.
    std::map<std::string, std::string> states()
    {
        // The context is built anew on each call, so a test may write a field of the presenter or
        // the engine and see the effect at once.
        const auto all = evaluateAudioSettingsRows(audioRowsContext(*presenter, engine.get()));
        std::map<std::string, std::string> named;
        const auto& rows = audioSettingsRows();
        // The states come in the order of the rows, and the index joins the two lists. In "v-1"
        // the dash stands for the missing "e" and is no minus sign: the row is visible, greyed and
        // has priority 1. In the expectations below, hidden rows have 995 or 999.
        for (std::size_t n = 0; n < rows.size(); ++n)
            named[std::string(rows[n].control)] = std::string(all[n].visible ? "v" : "-") + (all[n].enabled ? "e" : "-") +
                                                  std::to_string(all[n].collapsePriority);
        return named;
    }
    // Returns the settings events since the last call and moves the mark, so a second call starts
    // empty. It does not run the main queue, and therefore shows just what has already been sent.
    std::vector<std::string> reloads()
    {
        std::vector<std::string> pages;
        const auto events = remote->events();
        for (std::size_t n = seen; n < events.size(); ++n)
            if (events[n].kind == "settings") pages.push_back(events[n].text);
        seen = events.size();
        return pages;
    }

    TempHome home;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AudioSettingsPresenter> presenter;
    std::size_t seen = 0;
};

TEST(AudioSettingsRows, OneRowPerControlWithItsMenu)
{
    const auto& rows = audioSettingsRows();
    std::map<std::string_view, int> seen;
    for (const auto& row : rows) {
        // A new entry of the map starts at 0, so the first row of a name counts 1 and a duplicate
        // would count 2.
        EXPECT_EQ(++seen[row.control], 1) << row.control;
        EXPECT_TRUE(row.rule) << row.control;
        // A menu's value is the index of its item from 0, so the maximum is one less than the
        // number of items: six items end at 5. Menus without listed keys are left out, having no
        // count to compare with.
        if (row.kind == AudioRowKind::menu && !row.menuKeys.empty()) {
            EXPECT_EQ(row.maximum, static_cast<double>(row.menuKeys.size() - 1)) << row.control;
        }
    }
    EXPECT_EQ(findAudioSettingsRow("upsamplingTypeButton")->menuKeys.back(), "SettingsAudioUpsplTypeToDsd");
    EXPECT_EQ(findAudioSettingsRow("capabilityUpnpPcmMaxRateButton")->menuKeys.size(), 6u);
    EXPECT_FALSE(findAudioSettingsRow("noSuchButton"));
    // A DAC with DSD64 and DSD128 only: the three higher targets greyed, DSD64 always offered.
    EXPECT_EQ(audioDsdTargetItemsEnabled({64, 128}), (std::vector<bool>{true, true, false, false, false}));
    // Even with no DSD rate known the first item stays on, so the menu always has something to
    // choose.
    EXPECT_EQ(audioDsdTargetItemsEnabled({}), (std::vector<bool>{true, false, false, false, false}));
    // The last item is the conversion to DSD, as the key checked above shows, and the argument
    // switches just that one on or off here.
    EXPECT_EQ(audioUpsamplingTypeItemsEnabled(false).back(), false);
    EXPECT_EQ(audioUpsamplingTypeItemsEnabled(true).back(), true);
}

// Each case lists only the controls that matter for it. Playing greys a row but does not hide it:
// with six channels the stereo-only row goes from "ve1" to "v-1". The kind of device is what hides
// rows, so a renderer loses exclusive access and gains the UPnP rows.
TEST(AudioSettingsRows, VisibilityAndEnablingPerDeviceAndPlayback)
{
    struct Case {
        const char* name;
        Audio::AudioDeviceDescription device;
        bool playing;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"usb stopped", stereoUsbDac(), false,
         {{"audioExclusiveModeButton", "ve1"}, {"capabilityStereoOnlyButton", "--999"},
          {"capabilityUpnpPcmMaxRateButton", "--999"}, {"bridgeLatencyButton", "ve1"},
          {"muteSplChangeButton", "ve1"}, {"capabilityNativeDsdButton", "ve1"}, {"hostTunEnableButton", "ve1"},
          {"audioIntModeButton", "--999"}, {"audioLargeCoreIoButton", "--999"},
          {"audioUnits1SetupButton", "v-1"}, {"audioUnitsItem1Button", "v-1"}}},
        // While the device plays nothing of it may change; the direct-mode switch is not the device's.
        {"usb playing", stereoUsbDac(), true,
         {{"audioExclusiveModeButton", "v-1"}, {"capabilityMqaButton", "v-1"}, {"audioBufferSlider", "v-1"},
          {"volumeUseSwButton", "v-1"}, {"bridgeMaxSplRateButton", "v-1"}}},
        {"six channels stopped", sixChannelDevice(), false,
         {{"capabilityStereoOnlyButton", "ve1"}, {"audioExclusiveModeButton", "ve1"}}},
        {"six channels playing", sixChannelDevice(), true, {{"capabilityStereoOnlyButton", "v-1"}}},
        {"renderer stopped", upnpRenderer(), false,
         {{"capabilityUpnpPcmMaxRateButton", "ve1"}, {"capabilityUpnpGaplessWorkaroundButton", "ve1"},
          {"capabilityUpnpDsdMaxRateButton", "--999"}, {"audioExclusiveModeButton", "--999"},
          {"bridgeLatencyButton", "--999"}, {"muteSplChangeButton", "--999"},
          {"capabilityChromecastForceHiresButton", "--999"}, {"bridgeMaxSplRateButton", "ve1"}}},
        {"renderer playing", upnpRenderer(), true,
         {{"capabilityUpnpPcmMaxRateButton", "v-1"}, {"capabilityUpnpAvoidRawPcmButton", "v-1"}}},
    };
    for (const auto& c : cases) {
        RowsFixture fixture(c.device);
        // Set after the presenter was created: whether something plays is asked of the engine when
        // the rows are evaluated.
        fixture.engine->started = c.playing;
        const auto states = fixture.states();
        // at throws for a name without a row, so a misspelt control fails the test instead of
        // being passed over.
        for (const auto& [control, expected] : c.expected)
            EXPECT_EQ(states.at(control), expected) << c.name << " " << control;
    }
}

// The system tuning's options answer while its switch is on; the backup and device-muxing
// switches have no counterpart and never show; restore-all reaches the player.
TEST(AudioSettingsRows, SystemTuningOptionsFollowTheirSwitch)
{
    struct Case {
        std::int64_t useHostTune;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {0,
         {{"hostTunEnableButton", "ve1"}, {"hostTunCUltraPrioButton", "v-1"}, {"hostTunNoSpotlightButton", "v-1"},
          {"hostTunRestartAllButton", "v-1"}, {"hostTunNoTmButton", "--999"}, {"hostTunNoiDevButton", "--999"}}},
        {1,
         {{"hostTunEnableButton", "ve1"}, {"hostTunCUltraPrioButton", "ve1"}, {"hostTunNoSpotlightButton", "ve1"},
          {"hostTunRestartAllButton", "ve1"}, {"hostTunNoTmButton", "--999"}, {"hostTunNoiDevButton", "--999"}}},
    };
    for (const auto& c : cases) {
        RowsFixture fixture;
        // The default is written behind the presenter's back and still counts, because the
        // evaluation takes its present value.
        UserDefaults::setInteger("UseHostTune", c.useHostTune);
        const auto states = fixture.states();
        for (const auto& [control, expected] : c.expected)
            EXPECT_EQ(states.at(control), expected) << "switch " << c.useHostTune << " " << control;
    }
    // A fixture of its own, so the count of restores starts at 0. A button has no value to read
    // back, which is why the call that reaches the engine is checked.
    RowsFixture fixture;
    EXPECT_TRUE(applyAudioSettingsRow(*fixture.presenter, "hostTunRestartAllButton", 1).applied);
    EXPECT_EQ(fixture.engine->tuningRestores, 1);
}

TEST(AudioSettingsRows, UpsamplingLowLevelAndCertifiedRules)
{
    RowsFixture fixture;
    auto& p = *fixture.presenter;
    // Type 0 hides the upsampling rows checked here, though not all with the same priority: the
    // algorithm and the DSD target have 995, the SoX slider 999.
    p.forcedUpsampling = 0;
    auto states = fixture.states();
    EXPECT_EQ(states["upsamplingAlgorithmButton"], "--995");
    EXPECT_EQ(states["upsamplingSoxBandwidthSlider"], "--999");
    EXPECT_EQ(states["upsamplingDsdTargetButton"], "--995");
    // Type 5 brings the DSD target and its volume reduction, and algorithm 3 is r8brain. So the
    // r8brain slider shows, the SoX one stays hidden, and the targets for single source rates are
    // hidden as well.
    p.forcedUpsampling = 5;
    p.upsamplingAlgorithm = 3;
    states = fixture.states();
    EXPECT_EQ(states["upsamplingDsdTargetButton"], "ve1");
    EXPECT_EQ(states["upsamplingDsdSafeVolButton"], "ve1");
    EXPECT_EQ(states["upsamplingR8bBandwidthSlider"], "ve1");
    EXPECT_EQ(states["upsamplingSoxPhaseSlider"], "--999");
    EXPECT_EQ(states["upsamplingCustom44_1Button"], "--995");
    // Type 4 is the one that opens the targets for single source rates.
    p.forcedUpsampling = 4;
    EXPECT_EQ(fixture.states()["upsamplingCustom384Button"], "ve1");

    // Direct mode on and supported with integer mode and exclusive access: the type row; a
    // renderer still follows that rule while its low-level section is collapsed.
    p.directModeAvailable = true;
    p.directMode = true;
    p.integerMode = true;
    p.hogMode = true;
    EXPECT_EQ(fixture.states()["audioIntModeTypeButton"], "ve1");
    EXPECT_EQ(fixture.states()["audioDirectModeButton"], "ve1");
    // Without exclusive access both rows go, although direct mode is still on and available: one
    // missing condition is enough.
    p.hogMode = false;
    EXPECT_EQ(fixture.states()["audioIntModeTypeButton"], "--999");
    EXPECT_EQ(fixture.states()["audioDirectModeButton"], "--999");
    // Exclusive access is given back first, so that the kind of device is the one thing that
    // differs from the state checked before.
    p.hogMode = true;
    p.deviceKind = 1;
    EXPECT_EQ(fixture.states()["audioIntModeTypeButton"], "ve1");
    EXPECT_EQ(fixture.states()["audioDirectModeButton"], "--999");

    // A certified model greys its device rows until the user overrides it.
    p.deviceKind = 0;
    // The device rows are greyed and stay visible, while the override itself must remain enabled,
    // since it is the way to unlock them.
    p.manufacturerCertified = true;
    states = fixture.states();
    EXPECT_EQ(states["dacInputOverrideMfgButton"], "ve1");
    EXPECT_EQ(states["audioExclusiveModeButton"], "v-1");
    EXPECT_EQ(states["capabilityDsdBoostButton"], "v-1");
    p.overrideManufacturerSettings = true;
    EXPECT_EQ(fixture.states()["audioExclusiveModeButton"], "ve1");
}

TEST(AudioSettingsRows, AnEngineWithoutADeviceLeavesTheMirrorsRule)
{
    RowsFixture fixture(sixChannelDevice());
    // Set only after the fixture is built, because the presenter needs a working device to fill
    // its mirror. That is where the six channels below come from.
    fixture.engine->throwing = true;
    // Declared outside the assertion, since the checks after it still need the context.
    AudioRowsContext context;
    ASSERT_NO_THROW(context = audioRowsContext(*fixture.presenter, fixture.engine.get()));
    EXPECT_EQ(context.channelCount, 6u);
    EXPECT_FALSE(context.playing);
}

TEST(AudioSettingsRows, AVolumeChangeReevaluatesOnlyTheVolumeRows)
{
    RowsFixture fixture;
    const auto context = audioRowsContext(*fixture.presenter, fixture.engine.get());
    // 7 is a marker that none of the expected states in these tests uses. A row that still holds
    // it afterwards was not evaluated. The vector must have one entry for each row, because states
    // are matched to rows by index.
    std::vector<AudioRowState> states(audioSettingsRows().size(), AudioRowState{false, false, 7});
    // The return value is the number of rows evaluated, here the four of the volume group.
    const auto evaluated = evaluateAudioSettingsRows(context, AudioRowGroup::volume, states);
    EXPECT_EQ(evaluated, 4u);
    const auto& rows = audioSettingsRows();
    // Comparing two truth values checks both directions at once: volume rows must have lost the
    // marker, and the other rows must have kept it.
    for (std::size_t n = 0; n < rows.size(); ++n)
        EXPECT_EQ(states[n].collapsePriority == 7, rows[n].group != AudioRowGroup::volume) << rows[n].control;
}

TEST(AudioSettingsRows, EachControlWritesAnnouncesAndSpeaks)
{
    struct Case {
        const char* control;
        double value;
        const char* key;  // the user default written
        std::int64_t stored;
        // Pages that must be among the reloads the remote hears. Others may come as well, because
        // each page is searched for and the list is not compared whole.
        std::vector<std::string> reloads;
        const char* accessibility;
    };
    // The stored number is not always the one sent: item 3 of the priority menu is stored as 0,
    // while item 2 stays 2. The bit depth switch has both states listed because its spoken texts
    // differ by a blank before the colon.
    const Case cases[] = {
        {"polarityGlobalButton", 1, "InvertPolarity", 1, {"audio", "audio/loading"}, "Enable for invert polarity globally: ON"},
        {"polarityTrackButton", 0, "InvertPolarityByTrackComment", 0, {"audio", "audio/loading"},
         "Enable to invert tracks with INVERTPOLARITY comment: OFF"},
        {"audioDirectModeButton", 1, "DirectMode", 1, {"audio/dacInput"}, "Enable for Direct Mode playback: ON"},
        {"audioIntModeTypeButton", 1, "AudioEngine", 1, {"audio/dacInput"}, ""},
        {"capabilityMqaAutoButton", 0, "MqaAutodetectDevices", 0, {"audio/dacInput"},
         "Enable to auto detect MQA devices: OFF"},
        {"capabilityDsdBoostButton", 4, "DSD2PCMBoostGain", 4, {"audio/dacInput"}, ""},
        {"audioUnitsUseApiV3Button", 1, "AUUseV3Api", 1, {"audio/processing"}, ""},
        {"hostTunEnableButton", 1, "UseHostTune", 1, {"audio"}, "Enable HostTuner: ON"},
        {"hostTunCUltraPrioButton", 2, "HostTuneCUltraPriorityLevel", 2, {"audio"}, ""},
        {"hostTunCUltraPrioButton", 3, "HostTuneCUltraPriorityLevel", 0, {"audio"}, ""},
        {"bridgeMaxBitdepthButton", 1, "MaxBitdepth24bit", 1, {"audio/dacInput"},
         "Use 24bit instead of 32bit for playback : ON"},
        {"bridgeMaxBitdepthButton", 0, "MaxBitdepth24bit", 0, {"audio/dacInput"},
         "Use 24bit instead of 32bit for playback: OFF"},
    };
    for (const auto& c : cases) {
        RowsFixture fixture;
        // A control of the page counts as a change made in the window, so it is the remote that
        // has to hear of it.
        const auto change = applyAudioSettingsRow(*fixture.presenter, c.control, c.value);
        EXPECT_TRUE(change.applied) << c.control;
        EXPECT_EQ(UserDefaults::getInteger(c.key), c.stored) << c.control;
        const auto reloads = fixture.reloads();
        for (const auto& page : c.reloads)
            EXPECT_NE(std::find(reloads.begin(), reloads.end(), page), reloads.end()) << c.control << " " << page;
        EXPECT_EQ(change.accessibility, c.accessibility) << c.control;
    }
    // The device record and the mirror follow a device control.
    RowsFixture fixture;
    EXPECT_TRUE(applyAudioSettingsRow(*fixture.presenter, "audioExclusiveModeButton", 0).applied);
    EXPECT_FALSE(fixture.engine->device->settings.local.coreAudioExclusiveAccess);
    EXPECT_FALSE(fixture.presenter->hogMode);
    // r8brain is item 1 of the algorithm menu, stored as 3; item 0 is SoX, stored as 2.
    fixture.presenter->forcedUpsampling = 1;
    // The upsampling type was set to 1 just above because with type 0 the algorithm row is hidden.
    applyAudioSettingsRow(*fixture.presenter, "upsamplingAlgorithmButton", 1);
    EXPECT_EQ(fixture.presenter->upsamplingAlgorithm, 3u);
    applyAudioSettingsRow(*fixture.presenter, "upsamplingAlgorithmButton", 0);
    EXPECT_EQ(fixture.presenter->upsamplingAlgorithm, 2u);
    // Effect slot item i is plug-in i - 1; item 0 empties the slot.
    EXPECT_TRUE(applyAudioSettingsRow(*fixture.presenter, "audioUnitsItem3Button", 4).applied);
    // The third button is slot index 2, and item 4 is plug-in 3.
    EXPECT_EQ(fixture.presenter->effectSlots[2], std::optional<std::uint64_t>(3));
    EXPECT_TRUE(applyAudioSettingsRow(*fixture.presenter, "audioUnitsItem3Button", 0).applied);
    // An emptied slot has no value at all. It could not be marked by 0, since that is the plug-in
    // behind item 1.
    EXPECT_FALSE(fixture.presenter->effectSlots[2]);
    // No selection changes nothing.
    EXPECT_FALSE(applyAudioSettingsRow(*fixture.presenter, "bridgeLatencyButton", -1).applied);
}

// What a page shows after a change is what the settings kept: every control the page may
// change reads back the value its change reported, on each kind of device.
TEST(AudioSettingsRows, EachControlReadsBackTheValueItsChangeKept)
{
    for (const auto& device : {stereoUsbDac(), upnpRenderer(), sixChannelDevice()}) {
        SCOPED_TRACE(device.name);
        RowsFixture fixture(device);
        auto& p = *fixture.presenter;
        // Three targets in place of eight. Items 0 and 1 are now 88200 and 176400, so a target
        // must be read back as a position in this list.
        p.upsamplingTargetRates = {88200, 176400, 352800};
        std::size_t tried = 0;
        for (const auto& row : audioSettingsRows()) {
            // Buttons and steppers are passed over. What is left is a toggle, a menu or a control
            // with a range, which the branches below treat in turn.
            if (row.kind == AudioRowKind::button || row.kind == AudioRowKind::stepper) continue;
            // Read anew for each row, since all rows of a device change the same presenter and an
            // earlier change may have moved this one.
            const double before = audioSettingsRowValue(p, row.control);
            // Another value than the shown one: the other state, the next item, the middle.
            double wanted = 0;
            // A menu showing item 3 goes to 0, and one showing item 0 or no selection goes to 1,
            // so the wanted item differs from the shown one. The buffer gets 512 in place of the
            // middle of its range.
            if (row.kind == AudioRowKind::toggle)
                wanted = before != 0 ? 0 : 1;
            else if (row.kind == AudioRowKind::menu)
                wanted = before >= 1 ? 0 : 1;
            else
                wanted = row.control == "audioBufferSlider" ? 512 : std::round((row.minimum + row.maximum) / 2);
            const auto change = applyAudioSettingsRow(p, row.control, wanted);
            // A refusal is no failure here, because some controls do not apply to every device or
            // state.
            if (!change.applied) continue;
            ++tried;
            // The certified override applies the maker's settings instead of keeping a value.
            if (row.control == "dacInputOverrideMfgButton") continue;
            // A device option some setters apply by opening the device again.
            Dispatch::MainQueue::instance().runPending();
            // Compared with the value the change reported and not with the wanted one, since a
            // setter may keep another value than it was given.
            EXPECT_DOUBLE_EQ(audioSettingsRowValue(p, row.control), change.shown) << row.control;
        }
        // Keeps the loop from passing by refusals alone: more than thirty controls must have taken
        // a value on each device.
        EXPECT_GT(tried, 30u);
    }
    // An unknown name reads as 0 and raises no error. The temporary fixture lives until the end of
    // the whole expression, so its presenter is still there when it is read.
    EXPECT_EQ(audioSettingsRowValue(*RowsFixture().presenter, "noSuchControl"), 0);
}

TEST(AudioSettingsRows, SlidersAndFieldsClampToTheirRanges)
{
    struct Case {
        const char* control;
        const char* text;
        bool applied;
        double shown;
    };
    // A finite number outside the range is pulled to the nearer end, but text that is not wholly a
    // finite number is refused, so "95 dB" does not become 95. The filter length drops its
    // fraction, 2500.9 becoming 2500 and not 2501, while the phase shows 45.5 as typed. 1e12 is
    // read as a number and then limited to 7168.
    const Case cases[] = {
        {"upsamplingSoxBandwidthSlider", "30", true, 74},
        {"upsamplingSoxBandwidthSlider", "99.7", true, 99.5},
        {"upsamplingSoxBandwidthSlider", "100", true, 99.5},
        {"upsamplingSoxBandwidthSlider", "-5", true, 74},
        {"upsamplingSoxBandwidthSlider", "nan", false, 0},
        {"upsamplingSoxBandwidthSlider", "inf", false, 0},
        {"upsamplingSoxBandwidthSlider", "95 dB", false, 0},
        {"upsamplingR8bBandwidthSlider", "30", true, 55},
        {"upsamplingR8bBandwidthSlider", "120", true, 99.5},
        {"upsamplingR8bStopBandAttnSlider", "250", true, 218},
        {"upsamplingR8bStopBandAttnSlider", "10", true, 49},
        {"upsamplingSoxFLenSlider", "50", true, 100},
        {"upsamplingSoxFLenSlider", "40000.7", true, 30000},
        {"upsamplingSoxFLenSlider", "2500.9", true, 2500},
        {"upsamplingSoxAASlider", "80", true, 85},
        {"upsamplingSoxAASlider", "101", true, 100},
        {"upsamplingSoxPhaseSlider", "-5", true, 0},
        {"upsamplingSoxPhaseSlider", "150", true, 100},
        {"upsamplingSoxPhaseSlider", "45.5", true, 45.5},
        {"audioBufferSlider", "100", true, 256},
        {"audioBufferSlider", "1e12", true, 7168},
        {"volumeMaxSlider", "-3", true, 0},
        {"dacVolumeMaxSlider", "140", true, 100},
    };
    for (const auto& c : cases) {
        RowsFixture fixture;
        fixture.presenter->forcedUpsampling = 1;
        const auto change = applyAudioSettingsText(*fixture.presenter, c.control, c.text);
        EXPECT_EQ(change.applied, c.applied) << c.control << " " << c.text;
        // For refused text the shown value carries no meaning and is not compared; the 0 in those
        // rows only fills the column.
        if (c.applied) { EXPECT_DOUBLE_EQ(change.shown, c.shown) << c.control << " " << c.text; }
    }
    // What the settings hold, and read back, is the clamped value: never a negative one
    // taken for a huge unsigned number.
    RowsFixture fixture;
    applyAudioSettingsText(*fixture.presenter, "upsamplingSoxPhaseSlider", "-5");
    EXPECT_EQ(fixture.presenter->soxPhase, 0u);
    EXPECT_EQ(UserDefaults::getInteger("SoxPhase"), 0);
    applyAudioSettingsText(*fixture.presenter, "upsamplingR8bBandwidthSlider", "30");
    EXPECT_DOUBLE_EQ(fixture.presenter->r8bBandwidth, 55);
    // 100000 ends at 7168 in the mirror, which is also what the text beside the slider must show.
    applyAudioSettingsText(*fixture.presenter, "audioBufferSlider", "100000");
    EXPECT_EQ(fixture.presenter->maxAudioBufferSize, 7168u);
    EXPECT_EQ(audioBufferSizeText(fixture.presenter->maxAudioBufferSize), "7168 MB");
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioSettingsRowsTest
}  // namespace Corvelane::Testing
