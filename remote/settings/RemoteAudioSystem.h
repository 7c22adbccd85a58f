// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the audio device routes and the audio-devices event need of the playback side: the
// devices the outputs know, the device in use and a way to switch. The application gives
// one over its playback controller; without it the routes answer as for an absent output.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

// The PCM rates event D reports, in the order it lists them.
inline constexpr std::array<std::uint32_t, 12> kAudioDevicesEventRates = {
    44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000, 1411200, 1536000};
// The DSD multiples it reports.
inline constexpr std::array<int, 4> kAudioDevicesEventDsdRates = {64, 128, 256, 512};

// The per-device options a client can change.
struct RemoteDeviceSettings {
    int mqaOverride = 0;          // 0 not MQA, 1 renderer, 2 decoder
    int nativeDsdCapability = 0;  // 0 automatic ... 3 DoP 1.0, 4 DoP 1.1
    std::int32_t maxPcmRate = 0;
    std::int32_t maxDsdRate = 0;
    std::int32_t maxPcmBitdepth = 0;
    bool avoidRawPcm = false;
    bool gaplessWorkaround = false;
    bool forceHires = false;
};

// One output device as the event describes it.
struct RemoteAudioDevice {
    int kind = 0;  // 0 local, 1 network renderer, 2 Chromecast
    std::string uid;
    std::string modelUid;
    std::string name;
    std::string upnpAddress;
    // The rates of kAudioDevicesEventRates and kAudioDevicesEventDsdRates the device takes
    // (the user's rate limit applied), in that order.
    std::vector<std::uint32_t> pcmRates;
    std::vector<int> dsdRates;
    int detectedMqaKind = 2;  // 0 renderer, 1 decoder, 2 undetermined
    // The device's own DSD transport, the user's choice left aside, and with it; 0: none.
    int ownDsdCapability = 0;
    int effectiveDsdCapability = 0;
    RemoteDeviceSettings settings;
};

struct RemoteAudioDevices {
    // Empty (no uid) while the current output has no device selected: the lists still
    // hold what every output found, so that a client can pick one.
    RemoteAudioDevice selected;
    // The devices of the local, renderer and Chromecast outputs, in that order.
    std::vector<RemoteAudioDevice> known;
};

class RemoteAudioSystem {
public:
    virtual ~RemoteAudioSystem() = default;
    // Copies of the selected device and of every output's list, each under its output's
    // lock. Throws "Audio system not started" without a current output. Main thread.
    virtual RemoteAudioDevices devices() const = 0;
    // True while playback holds the device, when its settings cannot change. Main thread.
    virtual bool settingsLocked() const = 0;
    // Switches to the device the preferences name; `done` runs on the main thread once the
    // switch is over. Main thread.
    virtual void selectAudioDevice(std::function<void()> done) = 0;
    // The user's pick of a device by kind (0 local, 1 renderer, 2 Chromecast) and the
    // identifiers its output lists it with: stored as the preferred device and opened. False,
    // and nothing changed, while playback holds the device; else `done` runs on the main
    // thread once the switch is over. Main thread.
    virtual bool chooseDevice(int kind, const std::string& uid, const std::string& modelUid, const std::string& name,
                              std::function<void()> done) = 0;
    // Restarts the renderer search on the interface now stored. Main thread.
    virtual void startUpnp() = 0;
    // A new search for renderers on the network output, unless playback holds the device
    // or there is no network output. Main thread.
    virtual void rescanRenderers() = 0;
    // Changes the selected device's options; throws as devices() does. Main thread.
    virtual void updateSelectedDevice(const std::function<void(RemoteDeviceSettings&)>& change) = 0;
    // The desktop's side of an audio-system change (device menus, audio page, volume);
    // the remote event is sent by the caller. Main thread.
    virtual void audioSystemChanged() = 0;
};

}  // namespace Corvelane::Remote

namespace Corvelane::Remote {

// The audio settings presenter's page documents, as the remote shows them.
class RemoteAudioSettingsPages {
public:
    virtual ~RemoteAudioSettingsPages() = default;
    // The overview (no page) or one step's page, as JSON. Main thread.
    virtual std::string pageJson(std::optional<int> page) = 0;
};

}  // namespace Corvelane::Remote
