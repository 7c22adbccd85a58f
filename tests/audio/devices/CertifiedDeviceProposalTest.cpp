// SPDX-License-Identifier: GPL-3.0-or-later
// The certified-device proposal: the capability line, the popup's content and the remote
// apps' "U" event against a golden copy.

#include "audio/devices/CertifiedDeviceProposal.h"
#include "tests/audio/output/EngineHarness.h"

#include <gtest/gtest.h>

namespace Corvelane::Audio::Testing {
namespace TestFile_audio_devices_CertifiedDeviceProposalTest {
namespace {

// Builds manufacturer records from JSON text and checks what the proposal makes of them together
// with a device description and an optional user record. Records go through
// MfrAudioDevice::fromJson, so the tests start from parsed input rather than hand-filled fields.
// CertifiedDeviceProposal::build then yields the content whose fields, remote event and popup
// priority are compared. Only the first model carries a processing setting, which is why DAC 1 has
// recommended settings and DAC 2 has none.
MfrAudioDevice makeRecord(const std::string& pageUrl, int models, std::optional<std::int64_t> selected)
{
    std::string list;
    for (int i = 0; i < models; ++i)
        list += std::string(i ? "," : "") + R"({"modelName":"DAC )" + std::to_string(i + 1) +
                R"(","imageUrl":"https://img.example/)" + std::to_string(i + 1) + R"(.png","settings":{)" +
                (i == 0 ? R"("processing":{"srcModel":"sox"})" : "") + "}}";
    std::string json = R"({"modelId":"local/usb/vid=1,pid=2","deviceType":"local","manufacturer":"Maker",)"
                       R"("manufacturerPageUrl":")" + pageUrl + R"(","brandImageUrl":"https://img.example/brand.png",)"
                       R"("deviceModels":[)" + list + "]";
    // Without a selection the key is left out altogether rather than written as null. The object
    // is still open here; its closing brace is added in the call below.
    if (selected)
        json += R"(,"selectedModel":)" + std::to_string(*selected);
    return MfrAudioDevice::fromJson(json + "}", nullptr);
}

TEST(CertifiedDeviceProposal, CapabilityLineNamesDepthRateAndDsd)
{
    struct Case {
        const char* name;
        AudioDeviceDescription device;
        std::string line;
    };
    auto noStreams = makeDeviceDescription({}, {48000});
    noStreams.streams.clear();
    auto restricted = makeDeviceDescription({{32, 32, false}, {32, 24, false}}, {44100, 96000});
    // The 32-bit format stays in the list, so it is this flag alone that brings the expected depth
    // down to 24.
    restricted.streams[0].allow32Bit = false;
    const std::vector<Case> cases = {
        {"24 bits to 352.8 kHz", makeDeviceDescription({{32, 24, false}, {16, 16, false}}, {44100, 352800}),
         "PCM: 24/352.8 kHz"},
        {"float counts as 24 bits", makeDeviceDescription({{32, 32, true}}, {44100, 192000}), "PCM: 24/192 kHz"},
        {"32 bits not allowed", restricted, "PCM: 24/96 kHz"},
        {"no stream", noStreams, "PCM: 16/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rfind with position 0 matches only at the start, so this is a prefix check: text after
        // the expected part is accepted, and for the device without streams the rate after "16/"
        // is left open.
        EXPECT_EQ(CertifiedDeviceProposal::capabilityLine(c.device).rfind(c.line, 0), 0u)
            << CertifiedDeviceProposal::capabilityLine(c.device);
    }
}

TEST(CertifiedDeviceProposal, RemoteEventEqualsTheGoldenCopy)
{
    const auto device = makeDeviceDescription({{32, 24, false}}, {44100, 96000});
    const auto record = makeRecord("https://maker.example/dac", 2, 0);
    UserAudioDevice user;
    // Giving the user the same processing settings as model 0, the selected one, is what makes the
    // proposal count them as already applied; the button text in the golden copy follows from
    // that.
    user.settings.processing = record.deviceModels[0].settings.processing;
    const auto proposal = CertifiedDeviceProposal::build(record, device, user);
    EXPECT_TRUE(proposal.deviceHasAlreadyRecommendedSettings);
    // The comparison is exact, so key order, spacing and the leading U all count. In a raw string
    // the \n stays a backslash and an n, which is the JSON escape the event must contain.
    const std::string golden =
        R"(U{"event":"show","popupType":"certifiedDevice","title":"Maker",)"
        R"("text":"The manufacturer of this audio device publishes the models it can be, with the settings )"
        R"(they recommend for it.\nYou can apply the manufacturer's recommended settings to this device.","buttons":["OK"],)"
        R"("deviceCertifiedLabel":"Certified device","manufacturerPageUrl":"https://maker.example/dac",)"
        R"("deviceCapabilities":"PCM: 24/96 kHz",)"
        R"("deviceModels":[{"name":"DAC 1","imageUrl":"https://img.example/1.png","hasRecommendedSettings":true},)"
        R"({"name":"DAC 2","imageUrl":"https://img.example/2.png","hasRecommendedSettings":false}],)"
        R"("deviceModelSelectRequest":"Which Maker model do you use?","selectedModel":0,)"
        R"("selectedDeviceImageUrl":"https://img.example/1.png","deviceHasAlreadyRecommendedSettings":true,)"
        R"("deviceApplyRecommendedSettingsButton":"Recommended settings applied",)"
        R"("deviceRecommendedSettingsAppliedButton":"Recommended settings applied"})";
    EXPECT_EQ(proposal.remoteEvent(), golden);
    EXPECT_FALSE(proposal.deviceModelSelectRequest.empty()) << "two models ask for the model";
}

TEST(CertifiedDeviceProposal, ContentFollowsTheRecord)
{
    const auto device = makeDeviceDescription({{16, 16, false}}, {44100});
    struct Case {
        const char* name;
        std::string page;
        int models;
        std::optional<std::int64_t> selected;
        std::string title, pageSent, imageUrl;
        bool requestShown;
        // An empty value means that no model is selected. The first case expects 0 although its
        // record selects nothing, since a single model needs no choice; index 9 of two models
        // expects none.
        std::optional<std::size_t> selectedSent;
    };
    const std::vector<Case> cases = {
        {"one model: named in the title", "https://maker.example/", 1, std::nullopt, "Maker - DAC 1",
         "https://maker.example/", "https://img.example/1.png", false, 0},
        {"a file page is not sent", "file:///etc/passwd", 1, 0, "Maker - DAC 1", "", "https://img.example/1.png",
         false, 0},
        {"an http page is not sent", "http://maker.example/", 2, std::nullopt, "Maker", "",
         "https://img.example/brand.png", true, std::nullopt},
        {"a selection past the models selects nothing", "", 2, 9, "Maker", "", "https://img.example/brand.png", true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No user record is passed, so even a model with recommended settings, such as DAC 1, must
        // not be reported as already applied.
        const auto p = CertifiedDeviceProposal::build(makeRecord(c.page, c.models, c.selected), device, std::nullopt);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.manufacturerPageUrl, c.pageSent);
        // The picture follows the selection: model 0 gives 1.png, and with nothing selected the
        // brand image takes its place.
        EXPECT_EQ(p.selectedDeviceImageUrl, c.imageUrl);
        EXPECT_EQ(!p.deviceModelSelectRequest.empty(), c.requestShown);
        EXPECT_EQ(p.selectedModel, c.selectedSent);
        EXPECT_FALSE(p.deviceHasAlreadyRecommendedSettings) << "no user record yet";
        // The request has the shown priority only while it is there and still unanswered. That
        // holds for the last two cases; the two with a single model expect the collapsed one.
        EXPECT_EQ(p.popupState().selectRequestPriority(),
                  c.requestShown && !c.selectedSent ? CertifiedDevicePopupState::kShownPriority
                                                    : CertifiedDevicePopupState::kCollapsedPriority);
    }
}

}  // namespace
}  // namespace TestFile_audio_devices_CertifiedDeviceProposalTest
}  // namespace Corvelane::Audio::Testing
