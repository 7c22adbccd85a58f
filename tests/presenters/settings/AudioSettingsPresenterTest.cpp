// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings over a fake output engine and the real user defaults: what a setter
// stores and writes into the selected device, the ranges and the lock that refuse a change,
// whom it tells, and the values the remote reads back by identifier.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/output/AudioDeviceDescription.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "remote/events/RemoteEvents.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioSettingsPresenterTest {
namespace {

using Settings::AudioSettingsPresenter;
using AudioSettingsFakes::FakeEngine;
using AudioSettingsFakes::stereoUsbDac;
using AudioSettingsFakes::upnpRenderer;
using Util::UserDefaults;

// Puts a presenter between a fake engine, a recording remote and the user defaults, then drops
// whatever was announced while it started. A change enters through post, which takes the remote's
// path of lookup, conversion and applySetting, or through a setter whose last argument says
// whether the remote asked. The outcome is checked in the defaults, the engine's device record,
// the presenter's fields and the list from heard. Completions and notices may wait on the main
// queue, so it has to run before they can be seen. The route tests send the same kind of change as
// requests and check status and body.
struct AudioFixture {
    AudioFixture()
    {
        Util::registerUserDefaults();
        AudioSettingsPresenter::Links links;
        links.engine = engine;
        // This callback and the reload one below capture this, so the fixture must stay at its
        // address while the presenter lives. The tests keep it as a local and do not copy it.
        links.remoteControl = [this] { return remote; };
        presenter = AudioSettingsPresenter::create(std::move(links));
        // The sub-page name may be empty. Such a reload is recorded as "window " with its trailing
        // blank, and a test has to look for exactly that text.
        presenter->onViewReload = [this](const std::string& subPage) { heardList.push_back("window " + subPage); };
        // What the player reported when the presenter began is not a change.
        settle();
    }
    // Forgets what was heard so far: the player's report after a refresh is not a change.
    void settle()
    {
        // The queue runs before the marks are reset. The other way round, a notice still waiting
        // would arrive later and count as an effect of the test's own change.
        Dispatch::MainQueue::instance().runPending();
        // Remote events are skipped by remembering how many there were, window reloads by emptying
        // the list. Both must happen together, or heard would mix old and new entries.
        eventsAtStart = remote->events().size();
        heardList.clear();
    }
    // What the remote heard and the window did since the start, after the main queue ran.
    std::vector<std::string> heard()
    {
        // Runs the queue first, so an expectation of an empty list also covers notices that were
        // only posted so far. The marks stay where they are: a second call returns the same
        // entries again until settle is called.
        Dispatch::MainQueue::instance().runPending();
        std::vector<std::string> all;
        const auto events = remote->events();
        // Events of another kind than settings are left out, so an empty result says nothing about
        // them.
        for (std::size_t n = eventsAtStart; n < events.size(); ++n)
            if (events[n].kind == "settings") all.push_back("remote " + events[n].text);
        // Remote entries come first and window entries after them, whatever order they happened
        // in. An expected list is therefore written in that order, as in "remote audio" before
        // "window dacInput".
        all.insert(all.end(), heardList.begin(), heardList.end());
        return all;
    }
    // The route's conversion, then the presenter's change; false when either refuses.
    bool post(std::string_view id, std::string_view text)
    {
        const auto setting = Remote::findSetting(id);
        EXPECT_TRUE(setting) << id;
        const auto change = Remote::convertSettingValue(*setting, text);
        // Text that cannot be converted does not reach the presenter. The route tests tell the two
        // refusals apart by status, 404 for this one and 400 for the presenter's; here both come
        // out as false.
        if (!change) return false;
        // The presenter refuses by throwing std::invalid_argument. An exception of another type is
        // not caught here and fails the test instead of passing for a refusal.
        try {
            presenter->applySetting(*change);
            return true;
        } catch (const std::invalid_argument&) {
            return false;
        }
    }
    // Gives the text the remote would get, made from the presenter's value and not from the
    // default. Decimals are written with six places, so 95.25 reads back as "95.250000". The
    // identifier must be in the settings table, because the lookup is dereferenced at once.
    std::string read(std::string_view id)
    {
        const auto setting = *Remote::findSetting(id);
        return Remote::formatSettingValue(setting, presenter->settingValue(setting));
    }

    // Declared first, so it is constructed before the engine, the remote and the presenter and
    // destroyed after them.
    TempHome home;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AudioSettingsPresenter> presenter;
    std::vector<std::string> heardList;
    // Index of the first remote event that counts, moved forward by settle.
    std::size_t eventsAtStart = 0;
};

// The fake engine has a device from the start, and its values are in the mirror once the fixture
// is built, without a call of refreshFromAudioSystem.
TEST(AudioSettingsPresenter, MirrorsTheSelectedDevice)
{
    AudioFixture fixture;
    const auto& presenter = *fixture.presenter;
    EXPECT_EQ(presenter.dacName, "Maker Stereo DAC");
    EXPECT_EQ(presenter.supportedPcmRates,
              (std::vector<std::uint32_t>{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}));
    EXPECT_EQ(presenter.supportedDsdRates, (std::vector<std::uint32_t>{64, 128}));
    // Targets stop at 44100·2^4 and 48000·2^4.
    EXPECT_EQ(presenter.upsamplingTargetRates,
              (std::vector<std::uint32_t>{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}));
    // The 1 is DoP 1.0 in the numbering that the next test spells out.
    EXPECT_EQ(presenter.dopMode, 1u);
    EXPECT_EQ(presenter.channelCount, 2u);

    // Without a device the page keeps showing the last device's identifiers and rates, and
    // names no device only once the sound system has answered that there is none.
    fixture.engine->device.reset();
    for (const bool stillLooked : {true, false}) {
        // The device is gone in both passes, so this flag alone decides between the two texts. The
        // name changes with the refresh, not with the flag itself.
        fixture.engine->stillLooked = stillLooked;
        fixture.presenter->refreshFromAudioSystem();
        EXPECT_EQ(fixture.presenter->dacName, stillLooked ? "Looking for audio devices…" : "No audio device");
    }
    EXPECT_EQ(fixture.presenter->deviceUid, "local/usb/vid=20b1,pid=3008");
    // Eight is the count from the first check: two refreshes without a device have not emptied
    // either list.
    EXPECT_EQ(fixture.presenter->supportedPcmRates.size(), 8u);
    EXPECT_EQ(fixture.presenter->upsamplingTargetRates.size(), 8u);
}

// dopMode is derived from two inputs. A device that takes raw DSD gives 0 whatever was chosen;
// otherwise DoP 1.0 gives 1, DoP 1.1 gives 2 and automatic detection 0. The remote uses the same
// 0, 1 and 2 for audioDeviceDop.
TEST(AudioSettingsPresenter, DsdOverPcmModeFollowsTheDetectedTransportFirst)
{
    struct Case {
        bool nativeRenderer;  // a renderer announcing raw DSD itself
        Audio::NativeDsdCapability chosen;
        std::uint32_t dopMode;
    };
    const Case cases[] = {
        {false, Audio::NativeDsdCapability::doP_1_0, 1},
        {false, Audio::NativeDsdCapability::doP_1_1, 2},
        {false, Audio::NativeDsdCapability::autoDetection, 0},
        // The device's own transport is no DoP: the user's choice is not what plays.
        {true, Audio::NativeDsdCapability::doP_1_1, 0},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so no mode or flag of an earlier device can be left in the
        // mirror.
        AudioFixture fixture;
        auto device = upnpRenderer();
        device.supportsNativeDsd = c.nativeRenderer;
        device.settings.nativeDsdCapability = c.chosen;
        fixture.engine->device = device;
        // Replacing the engine's device tells the presenter nothing; the mirror follows at this
        // refresh.
        fixture.presenter->refreshFromAudioSystem();
        EXPECT_EQ(fixture.presenter->dopMode, c.dopMode) << c.nativeRenderer << " " << static_cast<int>(c.chosen);
        // The flag depends on the transport alone. It stays true for the first two cases although
        // the user has picked a DoP version there.
        EXPECT_EQ(fixture.presenter->dsdCapabilityUndetected, !c.nativeRenderer);
    }
}

// The player's levelling, volume and agent reports reach the mirror and the step texts
// they feed, and each tells the window and the clients.
TEST(AudioSettingsPresenter, ThePlayersVolumeLevellingAndAgentReportsReachTheMirror)
{
    AudioFixture fixture;
    auto& presenter = *fixture.presenter;
    const auto& status = fixture.engine->status;
    // The presenter must have installed its callbacks in the engine when it was created. The
    // assertion ends the test here, because an empty callback could not be called below.
    ASSERT_TRUE(status.volumeStatus && status.levellingChanged && status.agentState);

    // Stored before the report because the report does not carry it: the 80 that the mirror shows
    // afterwards can come only from this default.
    UserDefaults::setDouble("CVLVolumeMaxLevel", 80.0);
    // The arguments are the device's volume in dB, the software volume in dB, whether the software
    // volume is in use, and the step in dB. The first two are easily swapped, so they differ here.
    status.volumeStatus(-6.0, -3.5, true, 0.5);
    EXPECT_EQ(presenter.swVolumeDb, -3.5);
    EXPECT_EQ(presenter.dacVolumeDb, -6.0);
    EXPECT_TRUE(presenter.softwareVolume);
    EXPECT_EQ(presenter.volumeStepDb, 0.5);
    EXPECT_EQ(presenter.volumeMaxLevel, 80.0);
    EXPECT_NE(presenter.swVolumeSummary.find("-3.5dB"), std::string::npos) << presenter.swVolumeSummary;
    auto heard = fixture.heard();
    // The trailing blank belongs to the entry: the window was told with an empty sub-page name.
    EXPECT_NE(std::find(heard.begin(), heard.end(), "window "), heard.end()) << ::testing::PrintToString(heard);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "remote audio"), heard.end()) << ::testing::PrintToString(heard);

    // Forgets what the volume report caused, so that the entries found after the next report
    // belong to the levelling.
    fixture.settle();
    UserDefaults::setInteger("CVLReplayGainNormalization", 1);
    // This report has no value of its own. The presenter reads the 1 from the default written just
    // before, which is why the default has to be stored first.
    status.levellingChanged();
    EXPECT_EQ(presenter.volumeLevelling, 1);
    EXPECT_NE(presenter.levellingSummary.find(Util::localizedString("SettingsAudioVolumeLevellingByAlbum")),
              std::string::npos);
    EXPECT_FALSE(fixture.heard().empty());

    status.agentState(2);
    EXPECT_EQ(presenter.hostTunerState, 2u);
}

// channelsOf needs only a description, so there is no fixture. The stereo switch cuts the count to
// 2, except for four channels under DoP 1.1. Where the text is not the stereo one, one channel
// becomes the ".1" just when bit 0x08 of the bitmap is set: six channels with 0x3f read 5.1, eight
// with 0x07 read 8.0.
TEST(AudioSettingsPresenter, ChannelRule)
{
    struct Case {
        std::uint32_t channels;
        std::uint64_t bitmap;
        bool stereoOnly;
        Audio::NativeDsdCapability dsd;
        std::uint32_t count;
        std::string text;  // empty: the localised stereo text
    };
    const Case cases[] = {
        {6, 0x3f, false, Audio::NativeDsdCapability::autoDetection, 6, "5.1 ch."},
        {8, 0x07, false, Audio::NativeDsdCapability::autoDetection, 8, "8.0 ch."},
        {8, 0xff, true, Audio::NativeDsdCapability::autoDetection, 2, ""},
        // Four channels of the DoP 1.1 transport cannot be cut to two.
        {4, 0x0f, true, Audio::NativeDsdCapability::doP_1_1, 4, "3.1 ch."},
        {4, 0x03, true, Audio::NativeDsdCapability::doP_1_1, 4, "4.0 ch."},
        {4, 0x03, true, Audio::NativeDsdCapability::doP_1_0, 2, ""},
    };
    for (const auto& c : cases) {
        auto device = stereoUsbDac();
        device.channelCount = c.channels;
        device.channelBitmap = c.bitmap;
        device.settings.useAsStereoOnly = c.stereoOnly;
        device.settings.nativeDsdCapability = c.dsd;
        const auto [count, text] = AudioSettingsPresenter::channelsOf(device);
        EXPECT_EQ(count, c.count) << c.channels;
        // The stereo text depends on the language, so it is compared with what a plain stereo
        // device gives and not with a literal.
        if (!c.text.empty()) EXPECT_EQ(text, c.text) << c.channels;
        else EXPECT_EQ(text, AudioSettingsPresenter::channelsOf(stereoUsbDac()).second) << c.channels;
    }
}

// Each setting is followed to every place it is kept, because these places may use different
// numbers: position 5 of the UPnP rates is stored as 768000, sits in the device as 768000 and
// still reads back as "5".
TEST(AudioSettingsPresenter, RemoteChangesStoreTheDefaultTheMirrorAndTheDevice)
{
    AudioFixture fixture;
    auto& engine = *fixture.engine;
    ASSERT_TRUE(fixture.post("audioLoadingBufferMaxSize", "1025"));
    // The default and the mirror hold different figures: 512 is stored, yet 1025 reads back. The
    // value read cannot come from the default, since 1025 could not be recovered from 512.
    EXPECT_EQ(UserDefaults::getInteger("MaxAudioBufferSize"), 512);
    EXPECT_EQ(fixture.read("audioLoadingBufferMaxSize"), "1025");

    ASSERT_TRUE(fixture.post("audioDeviceUPnpMaxPcm", "5"));
    EXPECT_EQ(UserDefaults::getInteger("UpnpMaxPcmRate"), 768000);
    EXPECT_EQ(engine.device->settings.upnp.maxPcmRate, 768000u);
    EXPECT_EQ(fixture.read("audioDeviceUPnpMaxPcm"), "5");
    // Two changes so far and one reselection. It is counted although the main queue has not run;
    // only the completion waits for the queue.
    EXPECT_EQ(engine.reselections, 1);

    ASSERT_TRUE(fixture.post("audioDeviceDop", "2"));
    // Three numberings meet in this setting: the remote sends 2, the device record holds the
    // enumerator for DoP 1.1, and the default stores 4. A change to one of them must keep the
    // other two in step.
    EXPECT_EQ(UserDefaults::getInteger("NativeDSDCapabilityOverride"), 4);
    EXPECT_EQ(engine.device->settings.nativeDsdCapability, Audio::NativeDsdCapability::doP_1_1);
    EXPECT_EQ(fixture.read("audioDeviceDop"), "2");

    ASSERT_TRUE(fixture.post("audioUpsamplingAlgorithm", "0"));
    EXPECT_EQ(engine.device->settings.processing.srcModel, Audio::SrcModel::sox);
    EXPECT_EQ(fixture.read("audioUpsamplingAlgorithm"), "0");

    ASSERT_TRUE(fixture.post("audioSoxBandwidth", "95.25"));
    EXPECT_DOUBLE_EQ(UserDefaults::getDouble("Sox0dbBandwidth"), 95.25);
    EXPECT_DOUBLE_EQ(engine.device->settings.processing.sox.bandwidth, 95.25);
    EXPECT_EQ(fixture.read("audioSoxBandwidth"), "95.250000");

    // Position 3 of the targets is 96 kHz; a source rate outside the eight writes no default.
    ASSERT_TRUE(fixture.post("audioUpsampling44_1Target", "3"));
    // The default's key ends in the source rate, and its value is the target rate in hertz, not
    // the position that was posted. Positions count from 0.
    EXPECT_EQ(UserDefaults::getInteger("CustomSrc44100"), 96000);
    EXPECT_EQ(engine.device->settings.processing.upsamplingCustomTarget.at(44100), 96000u);
    EXPECT_EQ(fixture.read("audioUpsampling44_1Target"), "3");
    const auto before50000 = UserDefaults::getInteger("CustomSrc50000");
    // The setter accepts the odd source rate and puts position 0, which is 44100, into the
    // device's map. Only the default is left alone, so the return value does not tell whether
    // something was stored.
    EXPECT_TRUE(fixture.presenter->setUpsamplingTarget(50000, 0, false));
    EXPECT_EQ(UserDefaults::getInteger("CustomSrc50000"), before50000);
    EXPECT_EQ(engine.device->settings.processing.upsamplingCustomTarget.at(50000), 44100u);

    ASSERT_TRUE(fixture.post("audioEffectFilterIdx2", "3"));
    EXPECT_EQ(fixture.read("audioEffectFilterIdx2"), "3");
    // Going back to 0 shows that a slot can leave a chosen effect and not only take one.
    ASSERT_TRUE(fixture.post("audioEffectFilterIdx2", "0"));
    EXPECT_EQ(fixture.read("audioEffectFilterIdx2"), "0");
}

// The remote's values are refused here, not clamped. The sliders of the page have ranges too, but
// pull a value to the nearest end: a phase of 101 is refused from the remote, while 150 typed into
// the page becomes 100.
TEST(AudioSettingsPresenter, RefusesValuesOutsideThePagesRanges)
{
    struct Case {
        const char* id;
        const char* text;
        const char* key;  // the default that must stay unwritten
    };
    // Several rows lie just past an end of a range, such as 54.9 below 55, 99.6 above 99.5 and
    // 218.5 above 218. The very large numbers, 4294967295 being the largest of 32 unsigned bits,
    // must not wrap round into a valid value, and "nan" must not slip through a comparison.
    const Case cases[] = {
        {"audioLoadingBufferMaxSize", "4294967295", "MaxAudioBufferSize"},
        {"audioLoadingBufferMaxSize", "255", "MaxAudioBufferSize"},
        {"audioSoxFilterLength", "4000000000", "SoxFilterLength"},
        {"audioSoxFilterLength", "99", "SoxFilterLength"},
        {"audioSoxBandwidth", "nan", "Sox0dbBandwidth"},
        {"audioSoxBandwidth", "inf", "Sox0dbBandwidth"},
        {"audioSoxBandwidth", "99.6", "Sox0dbBandwidth"},
        {"audioSoxAntiAliasing", "84", "SoxAntiAliasing"},
        {"audioSoxPhase", "101", "SoxPhase"},
        {"audioR8bBandwidth", "54.9", "R8bBandwidth"},
        {"audioR8bStopBandAttn", "218.5", "R8bStopBandAttn"},
        {"audioVolumeMaxLevel", "-1", "CVLVolumeMaxLevel"},
        {"audioVolumeMaxLevel", "101", "CVLVolumeMaxLevel"},
        {"audioUpsamplingDsdSafeVolumeReduction", "7", "DSDUpsamplingSafeVolumeReduction"},
        {"audioUpsamplingDsdSafeVolumeReduction", "-1", "DSDUpsamplingSafeVolumeReduction"},
        {"audioDeviceDsdPcmBoost", "-1", "DSD2PCMBoostGain"},
        {"audioDeviceDsdPcmBoost", "7", "DSD2PCMBoostGain"},
        {"audioDeviceIntModeType", "5", "AudioEngine"},
        {"audioDeviceUPnpMaxPcm", "6", "UpnpMaxPcmRate"},
        {"audioDeviceUpnpMaxBitdepth", "4", "UpnpMaxPcmBitdepth"},
        {"audioDeviceUpnpDsdMax", "6", "UpnpMaxDsdRate"},
        {"audioDeviceBridgeMaxSplRate", "9", "MaxSampleRateLimitIndex"},
        {"audioUpsamplingDsdSdmFilter", "11", "SRCDSDSDMFilterType"},
    };
    for (const auto& c : cases) {
        AudioFixture fixture;
        // A copy, not a reference, so that it keeps the settings as they were before the post.
        const auto before = fixture.engine->device->settings;
        // Some keys hold whole numbers and others decimals, so each key is read both ways. The
        // figures themselves do not matter, only that the pair is the same afterwards.
        const auto stored = std::make_pair(UserDefaults::getInteger(c.key), UserDefaults::getDouble(c.key));
        EXPECT_FALSE(fixture.post(c.id, c.text)) << c.id << " " << c.text;
        EXPECT_EQ(std::make_pair(UserDefaults::getInteger(c.key), UserDefaults::getDouble(c.key)), stored)
            << c.id << " " << c.text;
        EXPECT_EQ(fixture.engine->device->settings, before) << c.id << " " << c.text;
        EXPECT_EQ(fixture.engine->reselections, 0) << c.id;
        // heard runs the main queue, so this also rules out a notice that was posted before the
        // value was refused.
        EXPECT_TRUE(fixture.heard().empty()) << c.id << " " << c.text;
    }
}

TEST(AudioSettingsPresenter, DeviceSettingsAreRefusedWhileTheDeviceIsInUse)
{
    // There are two ways to be in use: the engine reports that it has started, or the lock was set
    // on the presenter. Either one alone must refuse the same changes.
    for (const bool lockedByController : {false, true}) {
        AudioFixture fixture;
        if (lockedByController)
            fixture.presenter->setLockedWhilePlaying(true);
        else
            fixture.engine->started = true;
        const auto before = fixture.engine->device->settings;
        const auto hogMode = UserDefaults::getInteger("HogMode");
        // The digit sent is the opposite of the stored stereo-only flag, so at least that post
        // asks for a real change and cannot be refused for being the same. The other identifiers
        // get the same digit.
        for (const auto* id : {"audioDeviceHogMode", "audioDeviceStereoOnly", "audioGlobalPolarityInversion",
                               "audioR8bPhaseLinear", "audioDeviceUpnpAvoidRawPcm"})
            EXPECT_FALSE(fixture.post(id, before.useAsStereoOnly ? "0" : "1")) << id;
        EXPECT_FALSE(fixture.post("audioDeviceBridgeSplChgLatency", "3"));
        EXPECT_EQ(fixture.engine->device->settings, before);
        EXPECT_EQ(UserDefaults::getInteger("HogMode"), hogMode);
        EXPECT_EQ(fixture.engine->reselections, 0);
        // A plain preference still changes.
        EXPECT_TRUE(fixture.post("audioDeviceAutodetectMqa", "1"));
        EXPECT_EQ(UserDefaults::getInteger("MqaAutodetectDevices"), 1);
    }
}

TEST(AudioSettingsPresenter, TheOtherSideHearsOfAChange)
{
    AudioFixture fixture;
    // From the remote: the window reloads, the remote clients already know.
    ASSERT_TRUE(fixture.post("audioSoxPhase", "50"));
    // The whole list is compared, so a remote entry would fail the test as surely as a missing
    // window entry.
    EXPECT_EQ(fixture.heard(), (std::vector<std::string>{"window upsampling"}));

    AudioFixture window;
    // False as the last argument marks a change made in the window, so the notices have to go to
    // the remote.
    ASSERT_TRUE(window.presenter->setSoxPhase(50, false));
    ASSERT_TRUE(window.presenter->setHogMode(false, false));
    // Two changes give three remote entries and none for the window, which already shows what its
    // user did.
    EXPECT_EQ(window.heard(), (std::vector<std::string>{"remote audio/upsampling", "remote audio", "remote audio/dacInput"}));

    // The converter choice reloads both sides whoever made it.
    AudioFixture both;
    ASSERT_TRUE(both.post("audioUpsamplingAlgorithm", "1"));
    EXPECT_EQ(both.heard(), (std::vector<std::string>{"remote audio", "remote audio/upsampling", "window upsampling"}));
}

TEST(AudioSettingsPresenter, TheReselectionRefreshesTheMirror)
{
    AudioFixture fixture;
    // The setter has the engine select the device again and leaves the completion on the main
    // queue. post does not run that queue, which leaves room for the changes below.
    ASSERT_TRUE(fixture.post("audioDeviceUpnpDsdMax", "4"));
    // The engine changes the device behind the presenter's back; the completion reads it.
    fixture.engine->device->name = "Renamed";
    // The manufacturer is emptied as well, so that nothing but the device's name can be left in
    // dacName.
    fixture.engine->device->manufacturer.clear();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(fixture.presenter->dacName, "Renamed");
    EXPECT_EQ(fixture.read("audioDeviceUpnpDsdMax"), "4");
    // Position 4 stands for DSD512. It survives the rereading because the setter had written it
    // into the device record, which the completion copies from.
    EXPECT_EQ(fixture.engine->device->settings.upnp.maxDsdRate, 512u);
}

// The default holds a JSON array of four objects, one for each slot. Choosing an effect removes x,
// y, w and h from its own slot and keeps other keys, such as "k", and the other slots. Text that
// is not JSON, an array of another length or an entry that is no object resets all four slots, so
// {"x":1} in slot 0 is lost even when slot 1 was chosen.
TEST(AudioSettingsPresenter, ChoosingAnEffectForgetsThatSlotsWindowFrame)
{
    struct Case {
        std::string stored;
        unsigned slot;
        std::string expected;
    };
    const Case cases[] = {
        {"", 2, "[{},{},{},{}]"},
        {"not json", 0, "[{},{},{},{}]"},
        {R"([{"x":1,"k":5,"y":2,"w":3,"h":4},{"x":9},{},{"w":1}])", 0, R"([{"k":5},{"x":9},{},{"w":1}])"},
        {R"([{"x":1},{},{}])", 1, "[{},{},{},{}]"},
        {R"([{"x":1},{},{},{},{}])", 1, "[{},{},{},{}]"},
        {R"([{"x":1},[],{},{}])", 1, "[{},{},{},{}]"},
    };
    for (const auto& c : cases) {
        AudioFixture fixture;
        // Written after the presenter was created, so the setter has to read the default at the
        // moment of the choice.
        UserDefaults::setString("EffectsWinPositions", c.stored);
        EXPECT_TRUE(fixture.presenter->setEffectFilter(c.slot, 4, true, false));
        EXPECT_EQ(UserDefaults::getString("EffectsWinPositions"), c.expected) << c.stored;
        // The setter keeps the number as it is given. The page's menu is shifted by one instead:
        // there item 4 is plug-in 3.
        EXPECT_EQ(fixture.presenter->effectSlots[c.slot], std::optional<std::uint64_t>(4));
    }
}

// Below 1.0 a step changes by 0.1 and above it by 0.5, between the ends 0.1 and 3.0. At 1.0 itself
// the direction decides: up adds 0.5, down takes 0.1. A half step down does not pass 1.0, because
// the tenths begin there.
TEST(AudioSettingsPresenter, VolumeStepSequence)
{
    AudioFixture fixture;
    auto& presenter = *fixture.presenter;
    struct Case {
        double from;
        bool up;
        double to;
    };
    // 2.8 up would be 3.3 and stops at 3.0; 1.2 down would be 0.7 and stops at 1.0; 0.95 up is
    // still below 1.0 and gains a tenth, which makes 1.05.
    const Case cases[] = {{0.95, true, 1.05}, {2.8, true, 3.0}, {3.0, true, 3.0}, {1.2, false, 1.0},
                          {1.0, false, 0.9}, {0.1, false, 0.1}, {1.5, false, 1.0}, {3.0, false, 2.5}};
    for (const auto& c : cases) {
        // The starting point is put straight into the mirror, which is what both methods step
        // from. The default and the engine still hold the result of the case before.
        presenter.volumeStepDb = c.from;
        c.up ? presenter.increaseVolumeStep(false) : presenter.decreaseVolumeStep(false);
        EXPECT_NEAR(presenter.volumeStepDb, c.to, 1e-9) << c.from << (c.up ? " up" : " down");
        // The step is kept in three places, and after each press the default and the engine must
        // equal the mirror, even at an end where nothing moved.
        EXPECT_DOUBLE_EQ(UserDefaults::getDouble("VolumeStepInDb"), presenter.volumeStepDb);
        EXPECT_DOUBLE_EQ(fixture.engine->step, presenter.volumeStepDb);
    }
    // The whole walk from 0.1 up to 3.0 and back lands on the figures the page shows: nine
    // tenths added make 1.0 (not 0.9999999999999999, which took a tenth more to 1.1), then
    // the half steps 1.5, 2.0, 2.5.
    const std::vector<double> up = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.5, 2.0, 2.5, 3.0, 3.0};
    presenter.volumeStepDb = 0.1;
    for (const double expected : up) {
        presenter.increaseVolumeStep(false);
        EXPECT_EQ(presenter.volumeStepDb, expected) << "up to " << expected;
    }
    // The way back takes the same figures in reverse. The repeated 0.1, like the repeated 3.0
    // above, shows that a press at the end stays there.
    const std::vector<double> down = {2.5, 2.0, 1.5, 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.1};
    for (const double expected : down) {
        presenter.decreaseVolumeStep(false);
        EXPECT_EQ(presenter.volumeStepDb, expected) << "down to " << expected;
    }
}

// The player's volume text and slider are relative to the maximum level: a new maximum, from
// the window or from a companion, redraws them; a refused one does not.
TEST(AudioSettingsPresenter, ANewMaximumLevelRedrawsThePlayersVolume)
{
    AudioFixture fixture;
    auto& presenter = *fixture.presenter;
    const struct {
        double percent;
        bool fromRemote;
        bool applied;
    } cases[] = {{50, false, true}, {80, true, true}, {120, false, false}};
    for (const auto& c : cases) {
        // The cases share one fixture, so the redraws are counted from here and not from zero.
        // Exactly one is wanted for an accepted level and none for 120, which is above 100.
        const int before = fixture.engine->volumeRedraws;
        EXPECT_EQ(presenter.setVolumeMaxLevel(c.percent, c.fromRemote), c.applied) << c.percent;
        EXPECT_EQ(fixture.engine->volumeRedraws, before + (c.applied ? 1 : 0)) << c.percent;
        if (c.applied) {
            EXPECT_DOUBLE_EQ(UserDefaults::getDouble("CVLVolumeMaxLevel"), c.percent);
        }
    }
}

TEST(AudioSettingsPresenter, WithoutAnEngineDefaultsStillChange)
{
    AudioFixture fixture;
    // The engine stays in place and only its device is gone, so there is no device record for a
    // setter to write into.
    fixture.engine->device.reset();
    fixture.presenter->refreshFromAudioSystem();
    // The refresh may announce the lost device. That is dropped here, since the list at the end is
    // compared whole.
    fixture.settle();
    ASSERT_TRUE(fixture.post("audioDeviceIntMode", "0"));
    EXPECT_EQ(UserDefaults::getInteger("IntegerMode"), 0);
    EXPECT_EQ(fixture.read("audioDeviceIntMode"), "0");
    // The remote is told of the page "audio" although it made the change itself, unlike with the
    // SoX phase, where only the window hears.
    EXPECT_EQ(fixture.heard(), (std::vector<std::string>{"remote audio", "window dacInput"}));
}

// The parameter route over this presenter: what it refuses answers 400 and changes nothing.
class AudioSettingsRoutes : public AudioSettingsFakes::AudioSettingsServer {
protected:
    // The body holds the key and the value, so two equal bodies for one identifier mean that the
    // setting still reads the same.
    std::string value(const std::string& id)
    {
        return send("GET", "/settings/parameter/" + id).body;
    }
};

// The status tells who refused. Text that fails the conversion gets 404, while a value that
// converts but is refused by the presenter gets 400.
TEST_F(AudioSettingsRoutes, RefusedChangesAnswerTheirStatusAndChangeNothing)
{
    struct Case {
        std::string id;
        std::string value;
        int status;
    };
    const Case cases[] = {
        {"audioSoxFilterLength", "4000000000", 400},   // the form takes it, the slider does not
        {"audioUpsamplingDsdSafeVolumeReduction", "9", 400},
        {"audioDeviceUPnpMaxPcm", "6", 400},           // above the list of rates
        {"audioSoxBandwidth", "nan", 404},              // refused by the route itself
        {"audioSoxBandwidth", "inf", 404},
        {"audioVolumeMaxLevel", "-1", 404},
        {"audioLoadingBufferMaxSize", "4294967295", 404},
    };
    for (const auto& c : cases) {
        const auto before = value(c.id);
        EXPECT_EQ(send("POST", "/settings/parameter/" + c.id, "value=" + c.value).status, c.status) << c.id;
        EXPECT_EQ(value(c.id), before) << c.id;
    }
    // The same identifier with a value inside its range, 100 to 30000, answers 204. The 400 above
    // was therefore about the number and not about the setting.
    EXPECT_EQ(send("POST", "/settings/parameter/audioSoxFilterLength", "value=20000").status, 204);
    EXPECT_EQ(value("audioSoxFilterLength"), R"({"key":"audioSoxFilterLength","value":"20000"})");
    EXPECT_EQ(engine->device->settings.processing.sox.filterLength, 20000u);

    // While the device plays its settings stay as they are.
    engine->started = true;
    EXPECT_EQ(send("POST", "/settings/parameter/audioDeviceHogMode", "value=0").status, 400);
    EXPECT_TRUE(engine->device->settings.local.coreAudioExclusiveAccess);
    EXPECT_EQ(value("audioDeviceHogMode"), R"({"key":"audioDeviceHogMode","value":"1"})");
    // Clearing the flag is enough for the same post to succeed. The lock is looked up with each
    // request, so no refresh is needed in between.
    engine->started = false;
    EXPECT_EQ(send("POST", "/settings/parameter/audioDeviceHogMode", "value=0").status, 204);
    EXPECT_FALSE(engine->device->settings.local.coreAudioExclusiveAccess);
}

// A device with DSD formats of its own plays DSD through them whatever DoP choice is stored:
// the remote's DoP is refused with its reason, and nothing is stored or changed.
TEST_F(AudioSettingsRoutes, DopOnADeviceWithNativeDsdIsRefusedWithItsReason)
{
    Audio::OutputStreamInfo stream;
    // 2822400 is 64 times 44100, the rate of DSD64. A stream format of this kind is what makes the
    // device count as native here; no separate flag is set.
    stream.virtualFormats.push_back(Audio::StreamFormat::makeDsd(
        2822400, 2, 8, Audio::StreamFormat::nonMixable | Audio::StreamFormat::bigEndian));
    engine->device->streams = {stream};
    // With automatic detection stored in the device, a DoP mode found later could only have come
    // from the refused posts.
    engine->device->settings.nativeDsdCapability = Audio::NativeDsdCapability::autoDetection;
    presenter->refreshFromAudioSystem();
    Dispatch::MainQueue::instance().runPending();
    const auto stored = UserDefaults::getInteger("NativeDSDCapabilityOverride");
    for (const char* mode : {"1", "2"}) {
        const auto reply = send("POST", "/settings/parameter/audioDeviceDop", std::string("value=") + mode);
        EXPECT_EQ(reply.status, 400) << mode;
        // The body carries the presenter's reason with the device's shown name, ended by a line
        // break. A client may show it as it stands.
        EXPECT_EQ(reply.body, "DoP does not apply to Maker Stereo DAC: it takes DSD natively\n") << mode;
        EXPECT_EQ(value("audioDeviceDop"), R"({"key":"audioDeviceDop","value":"0"})") << mode;
    }
    EXPECT_EQ(UserDefaults::getInteger("NativeDSDCapabilityOverride"), stored);
    EXPECT_EQ(engine->device->settings.nativeDsdCapability, Audio::NativeDsdCapability::autoDetection);
    // 0 asks for no DoP, which agrees with what the device does, so it is accepted where 1 and 2
    // are refused.
    EXPECT_EQ(send("POST", "/settings/parameter/audioDeviceDop", "value=0").status, 204);
}

TEST(AudioSettingsPresenter, AudioSubPageReloadNames)
{
    EXPECT_EQ(Remote::audioSettingsSubPageIndex("loading"), 0u);
    EXPECT_EQ(Remote::audioSettingsSubPageIndex("dacInput"), 6u);
    // "audio" is the page itself and not one of its sub-pages, so it has no index.
    EXPECT_FALSE(Remote::audioSettingsSubPageIndex("audio"));
    // The index is turned back into a name here, which ties both directions of the table together:
    // the event must say audio/swVolume again.
    EXPECT_EQ(Remote::settingsReloadEvent(0, Remote::audioSettingsSubPageIndex("swVolume"), ""),
              "R{\"type\":\"settings\",\n\"page\":\"audio/swVolume\"}");
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioSettingsPresenterTest
}  // namespace Corvelane::Testing
