// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings page as the remote reads it: the overview object and the step pages
// written from the presenter over three devices (a stereo USB converter with DSD64 and
// DSD128, a six-channel device with a low-frequency channel, a network renderer), and the
// page served by the running server to curl.

#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioSettingsRows.h"

#include "controller/playback/PlayingTexts.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "remote/core/RemoteControl.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioSettingsPageTest {
namespace {

using AudioSettingsFakes::FakeEngine;
using AudioSettingsFakes::sixChannelDevice;
using AudioSettingsFakes::stereoUsbDac;
using AudioSettingsFakes::upnpRenderer;
using Settings::AudioSettingsPresenter;
using Util::localizedString;

// Reads the audio page's JSON in two ways: straight from a presenter over a fake engine, and from
// a running server asked by a client. In the direct tests the fixture hands a device and a memory
// size to the presenter, a test sets presenter fields, and the next page is built from them and
// parsed. The server tests post settings or apply table rows, then read the overview again or
// watch for reload messages. Pages 0 to 6 follow the order of the overview's steps, and no number
// selects the overview. Reload checks drain the main queue inside the watched action, after the
// changes.
struct PageFixture {
    explicit PageFixture(Audio::AudioDeviceDescription device, std::uint64_t memory = 8192)
    {
        Util::registerUserDefaults();
        engine->device = std::move(device);
        AudioSettingsPresenter::Links links;
        links.engine = engine;
        // The figure is in MiB: the default 8192 is what the overview shows as 8 GiB.
        links.physicalMemory = [memory] { return memory; };
        presenter = AudioSettingsPresenter::create(std::move(links));
    }
    rapidjson::Document page(std::optional<int> number)
    {
        const auto [ok, text] = presenter->buildAudioPageJson(number);
        EXPECT_TRUE(ok);
        rapidjson::Document document;
        // This form of Parse copies strings into the document, so the result stays valid after the
        // local text is gone.
        document.Parse(text.c_str());
        EXPECT_FALSE(document.HasParseError()) << text;
        return document;
    }
    // One line per item: its type, its setting or action, and "-" when it is disabled.
    std::vector<std::string> shape(int number)
    {
        // Lines without an identifier, such as titles and infos, contain no space. Tests rely on
        // that to tell controls from plain text.
        const auto document = page(number);
        std::vector<std::string> lines;
        for (const auto& item : document.GetArray()) {
            std::string line = item["type"].GetString();
            // A stepper has no settingId and is named by its minusActionId, which gives lines like
            // "stepper action:audioVolumeStepDecrease".
            for (const char* member : {"settingId", "actionId", "minusActionId"})
                if (item.HasMember(member)) line += std::string(" ") + item[member].GetString();
            // An item that has no "enabled" member counts as enabled.
            if (item.HasMember("enabled") && !item["enabled"].GetBool()) line += " -";
            lines.push_back(line);
        }
        return lines;
    }
    // The item of a setting.
    const rapidjson::Value* item(const rapidjson::Document& document, const std::string& settingId)
    {
        // The returned pointer refers into the caller's document and is valid only while that
        // document lives unchanged. A setting that is not on the page gives null, which tests also
        // use to prove a row is absent.
        for (const auto& entry : document.GetArray())
            if (entry.HasMember("settingId") && entry["settingId"].GetString() == settingId) return &entry;
        return nullptr;
    }

    TempHome home;
    // Initialized before the constructor body runs, so the links get this same object, and a test
    // can change the device or its state later and have the presenter see it.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<AudioSettingsPresenter> presenter;
};

TEST(AudioSettingsPage, OverviewLockedOnlyWhileTheDevicePlays)
{
    PageFixture fixture(stereoUsbDac());
    auto overview = fixture.page(std::nullopt);
    EXPECT_FALSE(overview["settingsLocked"].GetBool());
    EXPECT_FALSE(overview.HasMember("exclusiveAccess"));
    EXPECT_STREQ(overview["audioDevice"]["name"].GetString(), "Maker Stereo DAC");
    EXPECT_STREQ(overview["audioDevice"]["type"].GetString(), "Local");
    EXPECT_FALSE(overview["audioDevice"].HasMember("certifiedIcon"));
    const auto& groups = overview["processingPath"]["steps"];
    ASSERT_EQ(groups.Size(), 2u);
    // The steps are split over two groups, so the ids are joined across both. Their order gives
    // the page numbers: loading is 0 and dacInput is 6.
    std::string ids;
    for (const auto& group : groups.GetArray())
        for (const auto& step : group["steps"].GetArray())
            ids += std::string(step["id"].GetString()) + " ";
    EXPECT_EQ(ids, "loading processing upsampling volumeLevelling swVolume dacVolume dacInput ");
    EXPECT_EQ(std::string(groups[1]["title"].GetString()),
              localizedString("SettingsAudioOutputDeviceTitle") + " - Maker Stereo DAC");
    // Nothing plays: the loading step names no track, the others have no resolution.
    EXPECT_EQ(std::string(groups[0]["steps"][0]["format"].GetString()), localizedString("SettingsNoTrackPlaying"));
    // Index 4 of the first group is swVolume, the fifth id in the list above.
    EXPECT_STREQ(groups[0]["steps"][4]["format"].GetString(), "-- / --");
    // The memory line names 8 GiB.
    EXPECT_NE(std::string(overview["computer"]["ramLabel"].GetString()).find("8"), std::string::npos);

    std::vector<std::string> keys;
    // The presenter gets no call about the start; the next read of the page has to pick it up from
    // the engine.
    fixture.engine->started = true;
    fixture.presenter->manufacturerCertified = true;
    overview = fixture.page(std::nullopt);
    for (const auto& member : overview.GetObject())
        keys.push_back(member.name.GetString());
    // Comparing vectors fixes the order of the members as well as their presence. The
    // exclusiveAccess object, absent from the first read, now comes second.
    EXPECT_EQ(keys, (std::vector<std::string>{"settingsLocked", "exclusiveAccess", "audioDevice", "computer",
                                              "processingPath"}));
    EXPECT_STREQ(overview["exclusiveAccess"]["unlockButtonicon"].GetString(), "unlockButton");
    EXPECT_STREQ(overview["audioDevice"]["certifiedIcon"].GetString(), "playsWithCorvelane");
}

TEST(AudioSettingsPage, TheReportedSignalPathReachesTheSteps)
{
    PageFixture fixture(stereoUsbDac());
    Controller::SignalPath path;
    path.hasTrack = true;
    path.fileType = "FLAC";
    path.sourceBits = 24;
    // One rate at all four stages, so the path describes a track that is decoded and played
    // without a rate change.
    path.sourceRate = path.decodedRate = path.upsampledRate = path.finalRate = 96000;
    path.processingFloat = true;
    path.processingBits = 64;
    auto settings = Controller::signalPathSettings(0);
    // The expected texts come from the same call that supplies the presenter, so the checks
    // compare whole strings without depending on the language.
    const auto texts = Controller::signalPathTexts(path, settings);
    fixture.presenter->volumeLevelling = 1;
    fixture.presenter->setSignalPath(texts, false, -3.5);
    const auto overview = fixture.page(std::nullopt);
    const auto& steps = overview["processingPath"]["steps"][0]["steps"];
    EXPECT_EQ(steps[0]["format"].GetString(), texts.loading);
    // The loading text must span more than one line, with the continuation marked by "> ", and the
    // page has to carry that line break through JSON intact.
    EXPECT_NE(texts.loading.find("\n> "), std::string::npos) << texts.loading;
    EXPECT_EQ(steps[1]["format"].GetString(), texts.processing);
    // Levelling shows its gain only while the stream is processed.
    EXPECT_EQ(fixture.presenter->processingActive, texts.processingActive || texts.upsamplingActive ||
                                                       texts.volumeLevellingActive);
}

TEST(AudioSettingsPage, UpsamplingRowsFollowTheTypeAndTheAlgorithm)
{
    PageFixture fixture(stereoUsbDac());
    auto& presenter = *fixture.presenter;
    presenter.forcedUpsampling = 0;
    // With type 0 the algorithm and target rows disappear, leaving only the choice of the type.
    EXPECT_EQ(fixture.shape(2), (std::vector<std::string>{"pageTitle", "enum audioForcedUpsampling"}));

    // Type 5 is the conversion to DSD, which adds the DSD target, the modulator filter and the
    // volume reduction. Algorithm 2 brings the four SoX sliders, each under its own subtitle.
    presenter.forcedUpsampling = 5;
    presenter.upsamplingAlgorithm = 2;
    EXPECT_EQ(fixture.shape(2),
              (std::vector<std::string>{"pageTitle", "enum audioForcedUpsampling", "enum audioUpsamplingDsdTarget",
                                        "enum audioUpsamplingAlgorithm", "subtitle", "slider audioSoxBandwidth",
                                        "subtitle", "slider audioSoxFilterLength", "subtitle",
                                        "slider audioSoxAntiAliasing", "subtitle", "slider audioSoxPhase",
                                        "enum audioUpsamplingDsdSdmFilter",
                                        "enum audioUpsamplingDsdSafeVolumeReduction"}));

    // A device with only DSD128 and DSD256 offers two targets; the stored position stays.
    presenter.supportedDsdRates = {128, 256};
    presenter.dsdUpsamplingTarget = 4;
    auto page = fixture.page(2);
    const auto* target = fixture.item(page, "audioUpsamplingDsdTarget");
    ASSERT_TRUE(target);
    EXPECT_EQ((*target)["enumValues"].Size(), 2u);
    EXPECT_EQ((*target)["selectedValueIndex"].GetInt(), 4);

    // r8brain and custom targets: the target texts in the device's order.
    presenter.forcedUpsampling = 4;
    presenter.upsamplingAlgorithm = 3;
    presenter.upsamplingTargetRates = {44100, 88200, 96000};
    presenter.customUpsamplingTargets = {{44100, 96000}};
    // Assigning a new page ends the life of the values that pointers from the previous one
    // referred to, so each row is looked up again from here on.
    page = fixture.page(2);
    EXPECT_FALSE(fixture.item(page, "audioSoxBandwidth"));
    ASSERT_TRUE(fixture.item(page, "audioR8bStopBandAttn"));
    const auto& stopBand = *fixture.item(page, "audioR8bStopBandAttn");
    // The stop band limits are the r8brain slider's own range, and they must reach the client as
    // numbers rather than text.
    EXPECT_DOUBLE_EQ(stopBand["minValue"].GetDouble(), 49);
    EXPECT_DOUBLE_EQ(stopBand["maxValue"].GetDouble(), 218);
    // The list holds 88.2 kHz at position 1 and 96 kHz at position 2, so the stored pair 44100 to
    // 96000 selects 2. For 48 kHz there is no stored pair, and the selection falls to 0.
    const auto& from44 = *fixture.item(page, "audioUpsampling44_1Target");
    EXPECT_STREQ(from44["enumValues"][1].GetString(), "88.2 kHz");
    EXPECT_STREQ(from44["enumValues"][2].GetString(), "96 kHz");
    EXPECT_EQ(from44["selectedValueIndex"].GetInt(), 2);
    EXPECT_EQ((*fixture.item(page, "audioUpsampling48Target"))["selectedValueIndex"].GetInt(), 0);
    // The ToDsd choice needs a DSD device or the type itself.
    presenter.supportedDsdRates.clear();
    page = fixture.page(2);
    EXPECT_EQ((*fixture.item(page, "audioForcedUpsampling"))["enumValues"].Size(), 5u);
}

TEST(AudioSettingsPage, LoadingPageRangeAndBufferTime)
{
    // The maximum is the memory less 1024 MB, but never under the minimum of 256. So 8192 gives
    // 7168 and 1536 gives 512, while 1200 would leave 176 and 1024 would leave 0, and both are
    // raised to 256.
    const struct {
        std::uint64_t memory;
        std::int64_t maximum;
    } cases[] = {{8192, 7168}, {1536, 512}, {1200, 256}, {1024, 256}};
    for (const auto& c : cases) {
        PageFixture fixture(stereoUsbDac(), c.memory);
        const auto page = fixture.page(0);
        const auto* slider = fixture.item(page, "audioLoadingBufferMaxSize");
        ASSERT_TRUE(slider);
        EXPECT_EQ((*slider)["maxValue"].GetInt64(), c.maximum) << c.memory;
        EXPECT_EQ((*slider)["minValue"].GetInt64(), 256);
        EXPECT_STREQ((*slider)["text"].GetString(), "MB");
        EXPECT_TRUE((*slider)["isInt"].GetBool());
    }
    // 1 GiB, two channels, a 24-bit device up to 192 kHz: 2028 s and 466 s.
    PageFixture fixture(stereoUsbDac());
    Audio::OutputStreamInfo stream;
    // The sample counts by its 24 significant bits, three bytes, and not by its 32-bit container.
    stream.virtualFormats.push_back(Audio::StreamFormat::makePcm(192000, 2, 32, 24, false, 0));
    // Replaces the fake device's own rates, so 192 kHz becomes the highest and the second figure
    // is worked out for it.
    fixture.engine->device->sampleRates = {44100, 48000, 96000, 192000};
    fixture.engine->device->streams = {stream};
    fixture.presenter->maxAudioBufferSize = 1024;
    // The figures match half the buffer divided by the bytes per second. 536870912 / (44100 x 2 x
    // 3) is 2028.99, cut to 2028 s or 33 min 48 s; at 192 kHz it is 466.03, cut to 466 s or 7 min
    // 46 s.
    EXPECT_EQ(fixture.presenter->bufferDurationText(), "33 min 48 s @44.1kHz - 7 min 46 s @192kHz");
    // Without an audio system the device figure is at 96 kHz and 16 bits.
    fixture.engine->throwing = true;
    // With two bytes per sample the same half buffer lasts 3043 s at 44.1 kHz and 1398 s at 96
    // kHz. The failure of the engine also changes the first figure, because the bit depth is no
    // longer known.
    EXPECT_EQ(fixture.presenter->bufferDurationText(), "50 min 43 s @44.1kHz - 23 min 18 s @96kHz");
    // The engine's exception must not escape: the rate is reported as 0, and the duration text
    // falls back to its default.
    EXPECT_EQ(fixture.presenter->currentDeviceMaxSampleRate(), 0u);
}

TEST(AudioSettingsPage, DeviceInputRowsPerDevice)
{
    // These four lines open page 6 for every device. Index 2 holds the device choice with the
    // device's type, and index 3 the PCM rates, which the loop below reads by position.
    const std::vector<std::string> head = {"pageTitle", "title", "action show:audioDeviceSelection", "info"};
    const std::vector<std::string> localRows = {"title", "boolean audioDeviceHogMode", "boolean audioDeviceIntMode",
                                                "boolean audioDeviceCoreAudioLargeIoBuf"};
    const std::vector<std::string> mqaRows = {"title", "boolean audioDeviceAutodetectMqa", "enum audioDeviceMqaOverride"};
    const std::vector<std::string> dsdRows = {"title", "enum audioDeviceDop"};
    const std::vector<std::string> bridgeRows = {"title", "enum audioDeviceBridgeMaxSplRate",
                                                 "enum audioDeviceBridgeSplChgLatency", "boolean audioDeviceSplChgMute"};
    // Flattens the sections into one list, so each case names only the sections its device shows,
    // in page order.
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* name;
        Audio::AudioDeviceDescription device;
        std::vector<std::string> rows;
        std::string pcm;
    } cases[] = {
        // DSD over PCM 1.0 chosen: a DSD line, the DSD section without the PCM gain.
        {"usb", stereoUsbDac(),
         join({head, {"info", "info"}, localRows, mqaRows, dsdRows, bridgeRows}),
         "PCM 44.1 48 88.2 96 176.4 192 352.8 384"},
        {"six channels", sixChannelDevice(),
         join({head, {"info", "boolean audioDeviceStereoOnly"}, localRows, mqaRows, dsdRows,
               {"enum audioDeviceDsdPcmBoost"}, bridgeRows}),
         "PCM 44.1 48 96 192"},
        {"renderer", upnpRenderer(),
         join({head,
               {"info", "enum audioDeviceUPnpMaxPcm", "enum audioDeviceUpnpMaxBitdepth",
                "boolean audioDeviceUpnpAvoidRawPcm", "boolean audioDeviceUpnpGaplessWrk",
                "boolean audioDeviceUpnpBufferCutWrk", "enum audioDeviceUpnpDsdMax"},
               mqaRows, dsdRows, {"enum audioDeviceDsdPcmBoost"}, bridgeRows}),
         "PCM 44.1 48 88.2 96 176.4 192"},
    };
    // Each case gets a fresh fixture, so no presenter state carries over from one device to the
    // next.
    for (const auto& c : cases) {
        PageFixture fixture(c.device);
        EXPECT_EQ(fixture.shape(6), c.rows) << c.name;
        const auto page = fixture.page(6);
        EXPECT_EQ(page[3]["name"].GetString(), c.pcm) << c.name;
        EXPECT_EQ(page[2]["text"].GetString(), std::string(c.device.kind == 1 ? "UPnP" : "Local")) << c.name;
    }
    // Index 4 depends on the device: the USB converter has a DSD line there, while the six-channel
    // device has none and its channel line moves up into that place.
    EXPECT_STREQ(PageFixture(stereoUsbDac()).page(6)[4]["name"].GetString(), "DSD 64 128");
    EXPECT_STREQ(PageFixture(sixChannelDevice()).page(6)[4]["name"].GetString(), "5.1 ch.");

    // A certified renderer keeps its maker's settings until the user overrides them.
    PageFixture fixture(upnpRenderer());
    fixture.presenter->manufacturerCertified = true;
    const auto shape = fixture.shape(6);
    // The override switch comes right after the head and one info line, before the renderer's own
    // rows. The assertion must stop the test, since the loop below starts counting from this
    // position.
    ASSERT_EQ(shape[5], "boolean audioDacOverrideMfr");
    // Starts after the override switch, which has to stay usable or the user could not get out of
    // the maker's settings.
    for (std::size_t n = 6; n < shape.size(); ++n)
        if (shape[n].find(' ') != std::string::npos) {
            EXPECT_EQ(shape[n].back(), '-') << shape[n];
        }
    fixture.presenter->overrideManufacturerSettings = true;
    // No filter is needed here: plain lines never end in "-", so one at the end of a line could
    // only mean a disabled control.
    for (const auto& line : fixture.shape(6))
        EXPECT_NE(line.back(), '-') << line;
    // While locked nothing changes, the device choice included.
    fixture.presenter->settingsLocked = true;
    // Starts from the first line this time, so the device action and the override switch must be
    // disabled too, although the override is still on.
    for (const auto& line : fixture.shape(6))
        if (line.find(' ') != std::string::npos) {
            EXPECT_EQ(line.back(), '-') << line;
        }
}

TEST(AudioSettingsPage, OtherStepPagesAndTheTitleRule)
{
    PageFixture fixture(stereoUsbDac());
    // With effects off only their switch remains on the page; turning them on brings the info line
    // and the AuV3 switch.
    fixture.presenter->effectsEnabled = false;
    EXPECT_EQ(fixture.shape(1), (std::vector<std::string>{"pageTitle", "boolean audioIsUsingEffectFilters"}));
    fixture.presenter->effectsEnabled = true;
    EXPECT_EQ(fixture.shape(1),
              (std::vector<std::string>{"pageTitle", "boolean audioIsUsingEffectFilters", "info", "boolean audioEffectAuV3"}));
    EXPECT_EQ(fixture.shape(3), (std::vector<std::string>{"pageTitle", "enum audioVolumeLevellingType", "title",
                                                          "action show:audioBatchReplayGain"}));
    // The maximum volume slider appears on this page and on page 5 under the same identifier, so
    // both pages edit one setting.
    EXPECT_EQ(fixture.shape(4), (std::vector<std::string>{"pageTitle", "boolean audioSwVolume", "title",
                                                          "stepper action:audioVolumeStepDecrease", "title",
                                                          "slider audioVolumeMaxLevel"}));
    EXPECT_EQ(fixture.shape(5), (std::vector<std::string>{"pageTitle", "title", "slider audioVolumeMaxLevel",
                                                          "boolean audioVolumeDisableMaxAlert"}));
    const auto loading = fixture.page(0);
    const auto& title = loading[0];
    std::string expected;
    // Line breaks in the localized title become " / " and carriage returns vanish, so "A\r\nB" is
    // sent as "A / B".
    for (const char c : localizedString("SettingsLoadLoadingTitle"))
        if (c == '\n') expected += " / ";
        else if (c != '\r') expected += c;
    EXPECT_EQ(title["name"].GetString(), expected);
    EXPECT_EQ(title["helptext"].GetString(), localizedString("InAppHelp_AudioSettings_Loading_Decoding", true));
    // The first number past the seven steps. It gives false together with an error object, so a
    // caller must check the flag before treating the text as a page.
    const auto [ok, text] = fixture.presenter->buildAudioPageJson(7);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "{\"error\":\"unknown page requested\"}");
}

// The audio page on the running server, asked for by curl.
class AudioSettingsPageRoutes : public AudioSettingsFakes::AudioSettingsServer {};

TEST_F(AudioSettingsPageRoutes, CurlReadsTheOverviewAndTheSteps)
{
    const auto overview = send("GET", "/settings/audio");
    ASSERT_EQ(overview.status, 200) << overview.body;
    // The body must equal the presenter's text byte for byte, so the route adds and reformats
    // nothing.
    EXPECT_EQ(overview.body, presenter->buildAudioPageJson(std::nullopt).second);
    for (int page = 0; page < 7; ++page) {
        // The position of each word is its page number, which ties the route names to the numbers
        // the presenter takes.
        static const char* const words[] = {"loading",  "processing", "upsampling", "volumeLevelling",
                                            "swVolume", "dacVolume",  "dacInput"};
        const auto reply = send("GET", std::string("/settings/audio/") + words[page]);
        EXPECT_EQ(reply.status, 200) << words[page];
        EXPECT_EQ(reply.body, presenter->buildAudioPageJson(page).second) << words[page];
    }
    // Once the fixture lets go of the presenter the page answers 409, a state conflict, rather
    // than an empty page.
    presenter.reset();
    EXPECT_EQ(send("GET", "/settings/audio").status, 409);
}

// A control of the detailed page changed on the desktop reaches the remote clients as the
// reload of the step page it belongs to.
TEST_F(AudioSettingsPageRoutes, ADesktopChangeReachesTheClientsAsAStepReload)
{
    // The message has a real line break after the first comma, and the expected text has to
    // reproduce it exactly.
    const std::string dacInput = "R{\"type\":\"settings\",\n\"page\":\"audio/dacInput\"}";
    const std::string processing = "R{\"type\":\"settings\",\n\"page\":\"audio/processing\"}";
    // Each expected message is paired with the number of times it must arrive. The changes are
    // made inside the callback, so the client is there to hear them.
    const auto results = watch({{token, {{dacInput, 1}, {processing, 1}}}}, [&] {
        EXPECT_TRUE(Settings::applyAudioSettingsRow(*presenter, "audioDirectModeButton", 1).applied);
        EXPECT_TRUE(Settings::applyAudioSettingsRow(*presenter, "audioUnitsUseApiV3Button", 1).applied);
        // Runs the work the two changes left on the main queue before the callback returns.
        Dispatch::MainQueue::instance().runPending();
    });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].output.find("DONE"), std::string::npos) << results[0].output << results[0].errors;
}

// The overview's step summaries as a client reads them, in step order.
std::vector<std::string> overviewSummaries(const std::string& body)
{
    rapidjson::Document overview;
    overview.Parse(body.c_str());
    std::vector<std::string> summaries;
    // A body that is not an overview gives an empty list instead of touching missing members.
    // Callers therefore check for seven entries before they index by step.
    if (overview.HasParseError() || !overview.IsObject() || !overview.HasMember("processingPath")) return summaries;
    // Flattening the groups makes the index in the result equal to the step number.
    for (const auto& group : overview["processingPath"]["steps"].GetArray())
        for (const auto& step : group["steps"].GetArray()) summaries.emplace_back(step["summary"].GetString());
    return summaries;
}

// Each setter a client reaches through its identifier changes the overview's summary of
// the step it belongs to at the next read: the rows run in order on one presenter, each
// from the state the previous ones left.
TEST_F(AudioSettingsPageRoutes, EverySetterChangesTheOverviewTextItNamesAtTheNextRead)
{
    engine->deviceVolume = 1;
    // Brings the volume just set on the fake engine into the presenter before the first overview
    // is read.
    presenter->refreshFromAudioSystem();
    const auto L = [](const char* key) { return localizedString(key); };
    // The order matters: type 5 must be chosen before the DSD target can show in the summary,
    // which then goes from 64 to 256. The buffer row's 2048 MB reads as "2.0" because the summary
    // divides by 1024.
    const struct {
        const char* id;
        const char* value;
        std::size_t step;  // 0 loading ... 6 device input
        std::string needle;
    } rows[] = {
        {"audioLoadingBufferMaxSize", "2048", 0, "2.0"},
        {"audioGlobalPolarityInversion", "1", 0, L("SettingsInvertedPolarity")},
        {"audioUpsamplingAlgorithm", "0", 2, L("SettingsAudioUpsplAlgoSox")},
        {"audioForcedUpsampling", "5", 2, L("SettingsAudioUpsplTypeToDsd") + "64"},
        {"audioUpsamplingDsdTarget", "2", 2, L("SettingsAudioUpsplTypeToDsd") + "256"},
        {"audioVolumeLevellingType", "2", 3, L("SettingsAudioVolumeLevellingByTrack")},
        {"audioSwVolume", "1", 4, L("SettingsAudioVolumeSwActive")},
        {"audioVolumeMaxLevel", "40", 5, "40%"},
        {"audioDeviceIntMode", "0", 6, L("SettingsDACIntegerModeLabel") + L("OffValue")},
        {"audioDeviceBridgeMaxSplRate", "4", 6, L("SampleRate96")},
        {"audioDeviceHogMode", "0", 6, L("SettingsDACNoHogMode")},
    };
    auto before = overviewSummaries(send("GET", "/settings/audio").body);
    ASSERT_EQ(before.size(), 7u);
    for (const auto& row : rows) {
        // A successful change answers 204 without a body, so its effect can only be seen by
        // reading the overview again.
        ASSERT_EQ(send("POST", std::string("/settings/parameter/") + row.id, std::string("value=") + row.value).status, 204)
            << row.id;
        const auto after = overviewSummaries(send("GET", "/settings/audio").body);
        ASSERT_EQ(after.size(), 7u) << row.id;
        // Both checks are needed: this one fails if the expected words were already there before
        // the change, the next one if the summary changed to something else.
        EXPECT_NE(after[row.step], before[row.step]) << row.id;
        EXPECT_NE(after[row.step].find(row.needle), std::string::npos) << row.id << ": " << after[row.step];
        // The next row is compared with the state this one left, not with the first overview.
        before = after;
    }
}

// A refresh (here the one a changed MQA role makes) tells the clients to reload the whole
// page and each of its seven steps.
TEST_F(AudioSettingsPageRoutes, ARefreshSendsTheReloadOfThePageAndOfEveryStep)
{
    // Eight messages in all, the whole page and its seven steps, each expected once.
    std::vector<std::pair<std::string, int>> expected{{"R{\"type\":\"settings\",\n\"page\":\"audio\"}", 1}};
    for (const char* step : {"loading", "processing", "upsampling", "volumeLevelling", "swVolume", "dacVolume", "dacInput"})
        expected.emplace_back(std::string("R{\"type\":\"settings\",\n\"page\":\"audio/") + step + "\"}", 1);
    const auto heard = watch({{token, expected}}, [&] {
        // The change itself comes in as a client's request, so the reload also has to follow from
        // a remote change and not just from one made on the desktop.
        EXPECT_EQ(send("POST", "/settings/parameter/audioDeviceMqaOverride", "value=2").status, 204);
        Dispatch::MainQueue::instance().runPending();
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].output.find("DONE"), std::string::npos) << heard[0].output << heard[0].errors;
}

// A client's ask to stop playback shows the window's warning while playback holds the
// device, and nothing otherwise.
TEST_F(AudioSettingsPageRoutes, AskStopPlaybackShowsTheLockedWarningWhilePlaybackHoldsTheDevice)
{
    std::vector<std::string> popups;
    int stops = 0;
    AudioSettingsPresenter::Links links;
    links.engine = engine;
    // Answers at once, inside the popup call, with button 0 and no opt-out, so the stop is counted
    // before the queue run returns. No preferences are linked, and the warning has to show without
    // them.
    links.showPopup = [&](const std::string& title, const std::string&, const std::vector<std::string>&, bool,
                          std::function<void(int, bool)> answer) {
        popups.push_back(title);
        answer(0, false);
    };
    links.stopPlayback = [&] { ++stops; };
    presenter = AudioSettingsPresenter::create(std::move(links));
    // The reply is 204 whether or not a warning follows, so only the recorded popups tell the two
    // cases apart.
    EXPECT_EQ(send("POST", "/settings/action/askStopPlayback").status, 204);
    // Draining the queue before the check gives a wrongly queued popup the chance to appear;
    // without it the empty list would prove nothing.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(popups.empty());
    presenter->setLockedWhilePlaying(true);
    EXPECT_EQ(send("POST", "/settings/action/askStopPlayback").status, 204);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(popups, std::vector<std::string>{localizedString("WarningPopupAudioSettingLockedTitle")});
    // One stop in total: the request made before the lock must not have left one behind.
    EXPECT_EQ(stops, 1);
}

// Keeps the settings pages a presenter announces and hands each on to the running server.
class AnnouncedPages final : public Remote::RemoteControl {
public:
    // Shares ownership of the wrapped control, which stays alive as long as this recorder does.
    explicit AnnouncedPages(std::shared_ptr<Remote::RemoteControl> server) : m_server(std::move(server)) {}
    void setStartupPhase(int phase) override { m_server->setStartupPhase(phase); }
    Remote::Server& server() override { return m_server->server(); }
    void sendSettingsReload(const std::string& page) override
    {
        // Recorded before it is passed on, so the list keeps the order of the calls, repeats
        // included.
        pages.push_back(page);
        m_server->sendSettingsReload(page);
    }
    std::vector<std::string> pages;

private:
    std::shared_ptr<Remote::RemoteControl> m_server;
};

// Every control of the table, changed once on the desktop, announces the page (or step page)
// it belongs to, and each announcement reaches a client as its reload event.
TEST_F(AudioSettingsPageRoutes, EveryControlReachesTheClientsAsTheReloadOfItsPage)
{
    auto announced = std::make_shared<AnnouncedPages>(control);
    AudioSettingsPresenter::Links links;
    links.engine = engine;
    // The lambda holds its own reference, so the recorder lives at least as long as the presenter
    // that uses it.
    links.remoteControl = [announced]() -> std::shared_ptr<Remote::RemoteControl> { return announced; };
    presenter = AudioSettingsPresenter::create(std::move(links));
    // Announcements left over from building the presenter are run and then thrown away, so the
    // counts below start with the first control.
    Dispatch::MainQueue::instance().runPending();
    announced->pages.clear();

    // A value each control takes: a switch on, a menu's second item, a slider's middle.
    const auto valueFor = [](const Settings::AudioSettingsRow& row) {
        switch (row.kind) {
        case Settings::AudioRowKind::menu: return row.menuKeys.size() > 1 ? 1.0 : 0.0;
        case Settings::AudioRowKind::slider:
        case Settings::AudioRowKind::sliderWithField: return (row.minimum + row.maximum) / 2;
        default: return 1.0;
        }
    };
    std::map<std::string, int> expected;
    std::vector<std::string> silent;
    std::size_t applied = 0;
    for (const auto& row : Settings::audioSettingsRows()) {
        const std::size_t before = announced->pages.size();
        // A control that refuses the change is left out of both the count and the silent list,
        // since it has nothing to announce.
        if (!Settings::applyAudioSettingsRow(*presenter, row.control, valueFor(row)).applied) continue;
        ++applied;
        // Draining after each control lets the announcements be assigned to the row that caused
        // them.
        Dispatch::MainQueue::instance().runPending();
        if (announced->pages.size() == before) silent.emplace_back(row.control);
        // One change may announce several pages, as a refresh does, so all new entries are counted
        // and not only the last.
        for (std::size_t n = before; n < announced->pages.size(); ++n) ++expected[announced->pages[n]];
    }
    // Guards against a pass that proves little because most rows refused their value.
    EXPECT_GT(applied, 40u);
    EXPECT_TRUE(silent.empty()) << "controls that told no client: " << ::testing::PrintToString(silent);
    // Without any page the client below would have nothing to wait for.
    ASSERT_FALSE(expected.empty());

    // The same changes again with a client listening: every announcement arrives on the wire,
    // as often as it was made.
    std::vector<std::pair<std::string, int>> steps;
    // Turns each page name into the exact message a client receives, keeping its count.
    for (const auto& [page, count] : expected) steps.emplace_back("R{\"type\":\"settings\",\n\"page\":\"" + page + "\"}", count);
    announced->pages.clear();
    const auto heard = watch({{token, steps}}, [&] {
        // The values are the same as in the first pass, so a control set to what it already holds
        // must announce its page as well.
        for (const auto& row : Settings::audioSettingsRows())
            Settings::applyAudioSettingsRow(*presenter, row.control, valueFor(row));
        // The queue is drained once after all rows, while the first pass drained it after each.
        // Equal counts therefore also show that announcements waiting together are not merged.
        Dispatch::MainQueue::instance().runPending();
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].output.find("DONE"), std::string::npos) << heard[0].output << heard[0].errors;
    std::map<std::string, int> again;
    for (const auto& page : announced->pages) ++again[page];
    // Compares page by page, so an extra announcement fails the test even though the client
    // already had every message it was waiting for.
    EXPECT_EQ(again, expected);
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioSettingsPageTest
}  // namespace Corvelane::Testing
