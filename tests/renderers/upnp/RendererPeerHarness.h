// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renderer output against a real renderer program in the test's network namespace
// (gmediarender, the scripted renderer): the controller as far as these tests need it, play
// slots filled with known bytes, and the steps from discovery to the start sequence.

#include "audio/output/OutputClient.h"
#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/upnp/UpnpStack.h"
#include "renderers/upnp/UpnpRendererDevice.h"
#include "tests/renderers/gapless/ServerHarness.h"
#include "tests/support/UpnpTestNamespace.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Renderers::Testing {

// The playback controller as far as these tests need it: what the device told it.
class PeerClient final : public Audio::OutputClient {
public:
    void reselectDevice(bool) override { ++reselects; }
    void stop(int reason) override { stops.push_back(reason); }
    void showFatalPlaybackError(const std::string& reason) override
    {
        fatalErrors.push_back(reason);
        stop(1);
    }
    void onSlotFinished(int slot) override
    {
        finished.push_back(slot);
        if (onFinished)
            onFinished(slot);
    }
    void rendererTaken(const std::string& name) override { taken.push_back(name); }
    void reloadCurrentTrack() override { ++reloads; }
    void refreshVolumeDisplay() override { ++volumeRefreshes; }
    void deviceVolumeChanged() override { ++volumeEvents; }
    void setTransportEnabled(int mask) override { masks.push_back(mask); }
    void setEngineRunning(bool on) override { running.push_back(on); }
    void notifyVolumeChanged(int state) override { playStates.push_back(state); }
    // The user's stored settings of the device's model, as the controller applies them.
    void onDeviceSettingsChanged(Audio::AudioDeviceDescription& device) override
    {
        if (storedSettings)
            storedSettings(device);
    }
    std::function<void(Audio::AudioDeviceDescription&)> storedSettings;
    std::vector<int> playStates;
    std::vector<bool> running;
    int reselects = 0;
    int reloads = 0;
    int volumeRefreshes = 0;
    int volumeEvents = 0;
    std::vector<int> stops;
    std::vector<std::string> fatalErrors;
    std::vector<std::string> taken;  // the renderers said to be taken by another control point
    std::vector<int> finished;
    std::vector<int> masks;
    std::function<void(int)> onFinished;
};

inline bool pumpUntil(const std::function<bool()>& done, int seconds)
{
    return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(seconds));
}

// Fills a play slot of the device with `frames` frames of distinct bytes in `format` (PCM,
// or native DSD with its frames per block); a slot still loading (`loadedFrames` below
// `frames`) holds the renderer's reads at its loaded end until finishLoading.
inline std::vector<std::uint8_t> fillPeerSlot(UpnpRendererDevice& device, int index, const Audio::StreamFormat& format,
                                              std::int64_t frames, std::uint32_t track, std::int64_t loadedFrames = -1)
{
    Audio::TrackSlot& slot = device.slotAt(index);
    auto loader = std::make_shared<FormatOnlyLoader>(format);
    const std::uint32_t perBlock = format.framesPerBlock ? format.framesPerBlock : 1;
    const std::size_t bytes = static_cast<std::size_t>(frames / perBlock) * format.blockAlign;
    slot.allocateBuffer(bytes + 4096);
    auto data = trackBytes(track, bytes);
    std::memcpy(slot.buffer, data.data(), bytes);
    slot.blockAlign = format.blockAlign;
    slot.framesPerBlock = perBlock;
    slot.sampleRate = format.sampleRate;
    slot.bitsPerSample = format.validBits;
    slot.isPcm = !format.isNativeDsd();
    slot.firstFrame = 0;
    slot.framesExpected.store(frames);
    slot.framesLoaded.store(loadedFrames < 0 ? frames : loadedFrames);
    slot.state.store(loadedFrames < 0 ? Audio::SlotEndOfTrack : Audio::SlotLoadingBit);
    slot.loader = loader;
    return data;
}

// Fills a play slot with `frames` frames of 16-bit stereo at 44.1 kHz; raw slots hold
// big-endian samples, as raw L16 goes over the wire.
inline std::vector<std::uint8_t> fillDeviceSlot(UpnpRendererDevice& device, int index, std::int64_t frames, std::uint32_t track,
                                                bool raw, std::int64_t loadedFrames = -1)
{
    const auto format = Audio::StreamFormat::makePcm(
        44100, 2, 16, 16, false, raw ? Audio::StreamFormat::bigEndian | Audio::StreamFormat::rawPcm : 0u);
    return fillPeerSlot(device, index, format, frames, track, loadedFrames);
}

inline void finishLoading(UpnpRendererDevice& device, int index)
{
    Audio::TrackSlot& slot = device.slotAt(index);
    slot.framesLoaded.store(slot.framesExpected.load());
    slot.state.store(Audio::SlotEndOfTrack);
}

// The output on libupnp with the controller above; the renderer itself is the test's.
class RendererPeerSession {
public:
    // Starts the control point on "v0". Inside the namespace only.
    void start()
    {
        Util::UserDefaults::setString("UPnpNetworkInterface", "v0");
        client = std::make_shared<PeerClient>();
        device = std::make_shared<UpnpRendererDevice>(client, nullptr, Platform::makeLibUpnpStack());
        device->startControlPoint();
    }
    void finish()
    {
        if (device)
            device->shutdownUpnp();
        device.reset();
        Dispatch::MainQueue::instance().clear();
        Util::UserDefaults::removeValue("UPnpNetworkInterface");
    }

    bool discovered(const std::string& udn)
    {
        return pumpUntil(
            [&] {
                for (const auto& d : device->devicesCopy())
                    if (d.uid == udn)
                        return true;
                return false;
            },
            20);
    }

    bool select(const std::string& udn)
    {
        bool done = false;
        bool ok = false;
        device->openDevice(udn, "", [&](bool success, const std::string&) {
            done = true;
            ok = success;
        });
        return pumpUntil([&] { return done; }, 40) && ok;
    }

    bool acquire()
    {
        int code = -1;
        device->acquireDevice([&](int c) { code = c; });
        return pumpUntil([&] { return code >= 0; }, 40) && code == 0;
    }

    std::shared_ptr<PeerClient> client;
    std::shared_ptr<UpnpRendererDevice> device;
};

}  // namespace Corvelane::Renderers::Testing
