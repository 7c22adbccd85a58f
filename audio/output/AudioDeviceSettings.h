// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything remembered about how to drive one output device. One JSON form serves the
// user's stored record, the manufacturers' proposed models and the settings exchange.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Corvelane::Audio {

enum class AudioDeviceType : std::int32_t { local = 0, upnp = 1, chromecast = 2 };

enum class MqaOverride : std::int32_t { notMqa = 0, renderer = 1, decoder = 2 };
enum class NativeDsdCapability : std::int32_t {
    autoDetection = 0, dsdToPcmConversion = 1, olddCSMethod = 2, doP_1_0 = 3, doP_1_1 = 4
};
enum class MaxPcmSampleRate : std::int32_t {
    noLimit = 0, max44_1, max48, max88_2, max96, max176_4, max192, max352_8, max384
};
enum class SampleRateSwitchingLatency : std::int32_t {
    none = 0, latency0_5s, latency1s, latency1_5s, latency2s, latency3s, latency4s, latency5s
};
enum class BufferLatency : std::int32_t { lowLatency = 0, mediumLatency = 1, largeLatency = 2 };
enum class SrcModel : std::int32_t { sox = 2, r8brain = 3 };
enum class UpsamplingForceType : std::int32_t {
    none = 0, oversamplingOnly, maxUpsampling, oversampling2xOnly, custom, toDsd
};
enum class DsdUpsamplingTarget : std::int32_t { dsd64 = 0, dsd128, dsd256, dsd512, dsd1024 };
enum class SdmFilterType : std::int32_t { a4th = 0, a5th, a6th, a7th, a8th, b4th, b5th, b6th, b7th, b8th, c };

// The text name of a device type ("local", "upnp", "chromecast"); empty for other values.
std::string_view audioDeviceTypeName(AudioDeviceType type);

// Seconds to wait after a rate or bit-depth switch: 0.5 .. 5 for codes 1..7, else 0.
double switchingLatencySeconds(SampleRateSwitchingLatency latency);

struct AudioDeviceSettings {
    bool manufacturerCertified = false;
    std::string manufacturerNameOverride;
    std::string modelNameOverride;
    bool overrideManufacturerSettings = false;
    MqaOverride mqaOverride = MqaOverride::notMqa;
    NativeDsdCapability nativeDsdCapability = NativeDsdCapability::autoDetection;
    MaxPcmSampleRate maxPcmSampleRate = MaxPcmSampleRate::noLimit;
    bool muteDuringSampleRateChange = false;
    SampleRateSwitchingLatency sampleRateSwitchingLatency = SampleRateSwitchingLatency::none;
    bool bitdepthMaxTo24bit = false;
    bool useAsStereoOnly = false;
    bool disableVolumeControl = false;
    bool disableMaxVolumeAlert = false;
    bool invertPolarity = false;

    struct Local {
        bool wasapiUseMaxIoBufferSize = true;
        BufferLatency kernelStreamingDesiredBufferSize = BufferLatency::largeLatency;
        bool asioUseMaxIoBufferSize = true;
        bool coreAudioExclusiveAccess = true;
        bool coreAudioIntegerMode = true;
        bool coreAudioUseMaxBufferSize = true;
        BufferLatency alsaDesiredBufferSize = BufferLatency::largeLatency;
        bool operator==(const Local&) const = default;
    } local;

    struct Upnp {
        std::uint32_t maxPcmRate = 192000;
        std::uint32_t maxPcmBitdepth = 24;
        std::uint32_t maxDsdRate = 0;
        std::uint32_t audioChannels = 2;
        bool avoidRawPcm = false;
        bool gaplessWorkaround = false;
        bool bufferCutWorkaround = false;
        bool setVolumeNeedsSenderId = false;
        bool operator==(const Upnp&) const = default;
    } upnp;

    struct Chromecast {
        bool forceHires = false;
        bool operator==(const Chromecast&) const = default;
    } chromecast;

    struct Processing {
        SrcModel srcModel = SrcModel::r8brain;
        struct Sox {
            double bandwidth = 99.5;
            std::uint32_t filterLength = 30000;
            double antiAliasing = 100.0;
            std::uint32_t phase = 66;
            bool operator==(const Sox&) const = default;
        } sox;
        struct R8brain {
            double bandwidth = 99.5;
            double stopBandAttenuation = 218.0;
            bool isPhaseLinear = true;
            bool operator==(const R8brain&) const = default;
        } r8brain;
        UpsamplingForceType upsamplingForceType = UpsamplingForceType::none;
        std::map<std::uint32_t, std::uint32_t> upsamplingCustomTarget;
        DsdUpsamplingTarget upsamplingDsdTarget = DsdUpsamplingTarget::dsd64;
        SdmFilterType upsamplingDsdSdmFilterType = SdmFilterType::b7th;
        bool operator==(const Processing&) const = default;
    } processing;

    bool operator==(const AudioDeviceSettings&) const = default;

    // The record as one JSON object with the group of `type`. Values without a name (an
    // out-of-range preference) are written as the field's default. Any thread.
    std::string toJson(AudioDeviceType type) const;
    // A record from a JSON object's text; never fails: anything missing, mistyped or not an
    // object keeps the default. Any thread.
    static AudioDeviceSettings fromJson(std::string_view jsonText);
    // Overwrites the preference-backed fields from the preferences in use. Any thread.
    void fromPreferences(AudioDeviceType type);
};

}  // namespace Corvelane::Audio
