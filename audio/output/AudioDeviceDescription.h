// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One output device as the engine, the loaders, the settings and the diagnostics see it.

#include "audio/output/AudioDeviceSettings.h"
#include "audio/output/ChannelLayout.h"
#include "audio/output/DsdCapability.h"
#include "audio/output/OutputStreamInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::MqaDevices {
class MqaDevice;
}

namespace Corvelane::Audio {

class DeviceControl;

// The four-character transport codes the records use.
inline constexpr std::uint32_t kTransportUsb = 0x75736220;      // 'usb '
inline constexpr std::uint32_t kTransportAirPlay = 0x61697270;  // 'airp'
inline constexpr std::uint32_t kTransportBluetooth = 0x626C7565;  // 'blue'
// A sound server's device that mixes every program's sound ('virt'): shared by nature.
inline constexpr std::uint32_t kTransportVirtual = 0x76697274;

// This build decodes no MQA (there is no MQA decoder core here): MQA streams are never
// unfolded, and nothing is passed through as MQA either.
inline constexpr bool kMqaDecodingAvailable = false;

// The MQA poll's shared state. Copies of a record share it, and so does a running poll, so a
// refresh that replaces the device list never leaves the poll pointing at a freed entry.
struct MqaPollState {
    std::mutex mutex;
    std::int32_t expectedKind = 0;
    std::int32_t budget = 0;
};

struct AudioDeviceDescription {
    std::int32_t kind = 0;
    std::string modelName;
    std::string name;
    std::string uid;
    std::string modelUid;
    std::string manufacturer;
    std::uint16_t usbVendorId = 0;
    std::uint16_t usbProductId = 0;
    std::uint32_t deviceId = 0;
    std::string networkAddress;
    std::string upnpDescription;
    bool isDlna15 = false;
    bool supportsNativeDsd = false;
    std::vector<std::string> protocolInfo;
    bool capabilitiesKnown = false;
    std::vector<OutputStreamInfo> streams;
    std::uint32_t transportType = 0;
    std::uint32_t channelCount = 2;
    std::uint64_t channelBitmap = 3;
    bool ratesFromRenderer = false;
    std::int32_t detectedMqaRole = 2;
    std::shared_ptr<MqaDevices::MqaDevice> mqaDevice;
    std::function<void(int state, int mqaKind, int sampleRate)> onMqaStatus;
    AudioDeviceSettings settings;
    std::vector<std::uint32_t> sampleRates;
    std::uint64_t minBufferFrames = 0;
    std::uint64_t maxBufferFrames = 0;
    std::vector<std::uint32_t> dataSources;
    std::vector<std::int32_t> channelMap{0, 1};
    std::array<std::uint32_t, 2> preferredStereo{0, 1};
    std::uint32_t volumeControl = 0;
    std::shared_ptr<MqaPollState> mqaPoll = std::make_shared<MqaPollState>();
    // Live calls on the device; null for records without a device behind them.
    std::shared_ptr<DeviceControl> control;

    AudioDeviceDescription() = default;
    AudioDeviceDescription(const AudioDeviceDescription&) = default;
    AudioDeviceDescription& operator=(const AudioDeviceDescription&) = default;
    AudioDeviceDescription(AudioDeviceDescription&&) noexcept = default;
    AudioDeviceDescription& operator=(AudioDeviceDescription&&) noexcept = default;

    // A local record with the preference settings, for decoding without an output device.
    static AudioDeviceDescription makeOffline();

    // The key of the device's stored settings ("local/usb/vid=…,pid=…", "upnp/…", …).
    std::string makeUid() const;
    // Fills the USB ids from a model UID ending in ":VVVV:PPPP" (USB transport only).
    void parseUsbIds();
    std::uint64_t preferredBufferFrames() const;
    // Stores the volume bits, except for the models that must run at full level. Main thread.
    void setVolumeControl(std::uint32_t bits);
    void readChannelLayout(const ChannelLayout& layout);
    int mqaRole() const;
    // Starts or refreshes the MQA status poll of this device. Main thread.
    void pollMqaStatus(int expectedKind, std::uint32_t expectedRate);
    // Loads the stored settings under makeUid() through `lookup`, else the preference
    // defaults; then applies the 24-bit limit to every stream.
    void applyUserSettings(const std::function<std::optional<AudioDeviceSettings>(const std::string&)>& lookup);
    // Diagnostics text. Main thread (it asks the device for its current buffer size).
    std::string describe() const;

    DsdCapability dsdCapability(bool useUserOverride) const;
    // The channels an output opens on this device: its count, or two for a device used as
    // stereo only, unless it takes DoP over four channels.
    std::uint32_t usableChannelCount() const;
    bool supportsDsdRate(std::uint32_t multiple) const;
    std::uint32_t maxSupportedSampleRate() const;
    bool supportsSampleRate(std::uint32_t rate, bool applyLimits, bool needRealtimeFormat) const;
    // False for devices that are never held exclusively, whatever "HogMode" says: AirPlay
    // devices and a sound server's mixing device.
    bool mayBeHeldExclusively() const { return transportType != kTransportAirPlay && transportType != kTransportVirtual; }
};

}  // namespace Corvelane::Audio
