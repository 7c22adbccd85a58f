// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioDeviceSettings.h"
#include "tests/audio/output/TestPreferences.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace Corvelane::Audio {
namespace TestFile_audio_output_AudioDeviceSettingsTest {
namespace {

using Testing::PreferencesScope;

// Checks how device settings are written to JSON, read back, built from preferences and turned
// into a switching delay. Default-constructed settings are the baseline throughout: a case changes
// just the fields it is about, so a stray change elsewhere shows up too. Written JSON is compared
// as exact text, which makes key order and number format part of what is checked, while settings
// that were read are compared as whole objects. This text is the full default record of a local
// device, and it is also what out-of-range values must produce.
const char* const kDefaultsLocal =
    R"({"manufacturerCertified":false,"overrideManufacturerSettings":false,"mqaOverride":"notMqa",)"
    R"("nativeDsdCapability":"autoDetection","local":{"wasapiUseMaxIoBufferSize":true,)"
    R"("kernelStreamingDesiredBufferSize":"largeLatency","asioUseMaxIoBufferSize":true,)"
    R"("coreAudioExclusiveAccess":true,"coreAudioIntegerMode":true,"coreAudioUseMaxBufferSize":true,)"
    R"("alsaDesiredBufferSize":"largeLatency"},"processing":{"srcModel":"r8brain","r8brain":{"bandwidth":99.5,)"
    R"("stopBandAttenuation":218.0,"isPhaseLinear":true},"upsamplingForceType":"none"}})";

TEST(AudioDeviceSettings, WritesTheDocumentedJson)
{
    struct Case {
        const char* name;
        std::function<void(AudioDeviceSettings&)> edit;
        AudioDeviceType type;
        std::string expected;
    };
    // The device type picks which one of the local, upnp and chromecast groups is written; the
    // settings object holds them all.
    const std::vector<Case> cases = {
        {"defaults for a local device", [](AudioDeviceSettings&) {}, AudioDeviceType::local, kDefaultsLocal},
        {"sox writes its own group only, optional fields appear when set",
         [](AudioDeviceSettings& s) {
             // Choosing this converter swaps the r8brain group for the sox one. The name, rate
             // limit and polarity set below have no key at all in the default record.
             s.processing.srcModel = SrcModel::sox;
             s.modelNameOverride = "M";
             s.maxPcmSampleRate = MaxPcmSampleRate::max96;
             s.invertPolarity = true;
         },
         AudioDeviceType::chromecast,
         R"({"manufacturerCertified":false,"modelNameOverride":"M","overrideManufacturerSettings":false,)"
         R"("mqaOverride":"notMqa","nativeDsdCapability":"autoDetection","maxPcmSampleRate":"max96",)"
         R"("invertPolarity":true,"chromecast":{"forceHires":false},"processing":{"srcModel":"sox",)"
         R"("sox":{"bandwidth":99.5,"filterLength":30000,"antiAliasing":100.0,"phase":66},)"
         R"("upsamplingForceType":"none"}})"},
        {"custom targets in ascending source order, upnp group",
         [](AudioDeviceSettings& s) {
             s.processing.upsamplingForceType = UpsamplingForceType::custom;
             // Entered with 48000 first on purpose: the pairs must be written with 44100 first.
             s.processing.upsamplingCustomTarget = {{48000, 96000}, {44100, 88200}};
         },
         AudioDeviceType::upnp,
         R"({"manufacturerCertified":false,"overrideManufacturerSettings":false,"mqaOverride":"notMqa",)"
         R"("nativeDsdCapability":"autoDetection","upnp":{"maxPcmRate":192000,"maxPcmBitdepth":24,)"
         R"("maxDsdRate":0,"audioChannels":2,"avoidRawPcm":false,"gaplessWorkaround":false,)"
         R"("bufferCutWorkaround":false,"setVolumeNeedsSenderId":false},"processing":{"srcModel":"r8brain",)"
         R"("r8brain":{"bandwidth":99.5,"stopBandAttenuation":218.0,"isPhaseLinear":true},)"
         R"("upsamplingForceType":"custom","upsamplingCustomTarget":[[44100,88200],[48000,96000]]}})"},
        {"out-of-range values are written as the defaults",
         [](AudioDeviceSettings& s) {
             s.mqaOverride = static_cast<MqaOverride>(9);
             // The latency's default is to be left out, so a bad code here makes the key vanish,
             // whereas the bad MQA value is written as "notMqa".
             s.sampleRateSwitchingLatency = static_cast<SampleRateSwitchingLatency>(42);
         },
         AudioDeviceType::local, kDefaultsLocal},
    };
    for (const auto& c : cases) {
        AudioDeviceSettings s;
        c.edit(s);
        EXPECT_EQ(s.toJson(c.type), c.expected) << c.name;
    }
}

TEST(AudioDeviceSettings, ReadsJsonLeavingDefaultsForWhatDoesNotFit)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(AudioDeviceSettings&)> expect;
    };
    // Reading never fails as a whole. Text that does not parse or is not an object gives plain
    // defaults, and a single bad value, such as a rate of -5 or "Renderer" with a capital, leaves
    // just that field at its default.
    const std::vector<Case> cases = {
        {"empty object", "{}", [](AudioDeviceSettings&) {}},
        {"not an object", "[1,2]", [](AudioDeviceSettings&) {}},
        {"broken text", "{\"invertPolarity\":tru", [](AudioDeviceSettings&) {}},
        {"enum names are case-sensitive", R"({"mqaOverride":"Renderer"})", [](AudioDeviceSettings&) {}},
        {"a group that is an array is ignored", R"({"local":[true],"upnp":{"maxPcmRate":-5}})",
         [](AudioDeviceSettings&) {}},
        {"custom targets: last repeat wins, malformed pairs skipped",
         R"({"processing":{"upsamplingForceType":"custom","upsamplingCustomTarget":[[44100,176400],[44100,88200],[-1,5],[48000]]}})",
         [](AudioDeviceSettings& s) {
             s.processing.upsamplingForceType = UpsamplingForceType::custom;
             // 44100 comes twice and the later 88200 replaces 176400. The pair with a negative
             // rate and the one with a single number are skipped without losing the rest.
             s.processing.upsamplingCustomTarget = {{44100, 88200}};
         }},
        {"dependent keys read whatever the mode, every group read",
         R"({"processing":{"upsamplingDsdTarget":"dsd256","sox":{"phase":50}},"upnp":{"maxDsdRate":256},)"
         R"("chromecast":{"forceHires":true},"modelNameOverride":"","sampleRateSwitchingLatency":"latency2s"})",
         [](AudioDeviceSettings& s) {
             // The DSD target is taken although no upsampling mode is set, and so is the sox phase
             // although sox is not the chosen converter. The empty model name in the input counts
             // as no override.
             s.processing.upsamplingDsdTarget = DsdUpsamplingTarget::dsd256;
             s.processing.sox.phase = 50;
             s.upnp.maxDsdRate = 256;
             s.chromecast.forceHires = true;
             s.sampleRateSwitchingLatency = SampleRateSwitchingLatency::latency2s;
         }},
    };
    for (const auto& c : cases) {
        AudioDeviceSettings expected;
        c.expect(expected);
        EXPECT_TRUE(AudioDeviceSettings::fromJson(c.json) == expected) << c.name;
    }
}

TEST(AudioDeviceSettings, RoundTripsThroughJson)
{
    AudioDeviceSettings s;
    // The quotes in the name must be escaped on writing and restored on reading for the objects to
    // match.
    s.manufacturerNameOverride = "Maker \"Q\"";
    s.maxPcmSampleRate = MaxPcmSampleRate::max384;
    s.sampleRateSwitchingLatency = SampleRateSwitchingLatency::latency5s;
    s.processing.upsamplingForceType = UpsamplingForceType::toDsd;
    s.processing.upsamplingDsdTarget = DsdUpsamplingTarget::dsd512;
    s.processing.upsamplingDsdSdmFilterType = SdmFilterType::c;
    s.local.alsaDesiredBufferSize = BufferLatency::lowLatency;
    // The type has to be local here: the ALSA buffer size lives in the local group, which the
    // other types do not write, so it would come back as its default.
    EXPECT_TRUE(AudioDeviceSettings::fromJson(s.toJson(AudioDeviceType::local)) == s);
}

TEST(AudioDeviceSettings, BuildsFromPreferencesForTheDeviceKind)
{
    // Some of these are codes and not amounts: converter index 2 selects sox, and latency index 3
    // selects 1.5 s.
    PreferencesScope scope({{"HogMode", 0}, {"IntegerMode", 1}, {"UpnpMaxPcmRate", 96000}, {"SoxPhase", 50},
                            {"SampleRateConverterModelIndex", 2}, {"CustomSrc44100", 176400},
                            {"SampleRateSwitchingLatencyIndex", 3}, {"R8bBandwidth", 90.5}});
    AudioDeviceSettings upnp;
    // Set before the preferences are read, to show that the custom targets are added to and not
    // replaced.
    upnp.processing.upsamplingCustomTarget[22050] = 44100;
    upnp.fromPreferences(AudioDeviceType::upnp);
    // HogMode is 0 in the preferences, yet the access flag keeps its default of true, as that key
    // belongs to local devices.
    EXPECT_TRUE(upnp.local.coreAudioExclusiveAccess) << "a UPnP record ignores the local keys";
    EXPECT_EQ(upnp.upnp.maxPcmRate, 96000u);
    EXPECT_EQ(upnp.processing.srcModel, SrcModel::sox);
    EXPECT_EQ(upnp.processing.sox.phase, 50u);
    EXPECT_EQ(upnp.processing.r8brain.bandwidth, 90.5);
    EXPECT_EQ(upnp.sampleRateSwitchingLatency, SampleRateSwitchingLatency::latency1_5s);
    EXPECT_EQ(upnp.processing.upsamplingCustomTarget.size(), 9u) << "22050 kept, eight rates added";
    EXPECT_EQ(upnp.processing.upsamplingCustomTarget.at(22050), 44100u);
    EXPECT_EQ(upnp.processing.upsamplingCustomTarget.at(44100), 176400u);
    // A target is entered for this rate even though no preference names it.
    EXPECT_EQ(upnp.processing.upsamplingCustomTarget.count(384000), 1u);

    AudioDeviceSettings local;
    local.fromPreferences(AudioDeviceType::local);
    // The same HogMode of 0 does take effect for a local device.
    EXPECT_FALSE(local.local.coreAudioExclusiveAccess);
    EXPECT_TRUE(local.local.coreAudioIntegerMode);
    EXPECT_EQ(local.upnp.maxPcmRate, 192000u) << "a local record ignores the UPnP keys";
}

TEST(AudioDeviceSettings, SwitchingLatencyCodes)
{
    // Codes 0 to 7 are the defined steps, and they are not evenly spaced: half seconds up to code
    // 4 (2 s), then whole seconds up to 5 s. Codes on either side, 8 and -1, mean no delay. The
    // values are exact in binary, so comparing doubles for equality holds.
    const std::vector<std::pair<int, double>> cases = {{0, 0}, {1, 0.5}, {2, 1}, {3, 1.5}, {4, 2},
                                                       {5, 3}, {6, 4},   {7, 5}, {8, 0}, {-1, 0}};
    for (const auto& [code, seconds] : cases)
        EXPECT_EQ(switchingLatencySeconds(static_cast<SampleRateSwitchingLatency>(code)), seconds) << code;
}

}  // namespace
}  // namespace TestFile_audio_output_AudioDeviceSettingsTest
}  // namespace Corvelane::Audio
