// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The in-process device: it records every byte the render path gives it, runs only when
// told to run cycles (its clock is the caller's), can be held by another process, fail or
// vanish on demand, and announces rate and format changes on the main queue as a real
// device does. Tests check bit-exactness against it; benchmarks drive it.

#include "audio/output/AudioHardware.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Audio {

class TestAudioHardware final : public AudioHardware {
public:
    // One stretch of recorded output in one format.
    struct Segment {
        std::uint32_t rate = 0;
        StreamFormat format;
        std::vector<std::vector<std::uint8_t>> buffers;  // per device buffer
        std::vector<std::size_t> cycleEnds;               // bytes of buffer 0 after each cycle
    };

    struct Device {
        AudioDeviceDescription description;
        std::uint32_t rate = 44100;
        StreamFormat format;
        std::uint32_t bufferFrames = 512;
        bool open = false;
        bool exclusive = false;
        bool running = false;
        RenderFunction render;
        std::vector<Segment> recording;
        // What another process holding the device looks like.
        std::int64_t heldByPid = -1;
        std::string heldByName;
        bool vanished = false;
        // An earlier call into the device never came back: its opens are refused as unanswered.
        bool notAnswering = false;
        bool failStart = false;
        bool failRateChange = false;
        // Format requests are taken but the format never changes (a device that hangs).
        bool formatNeverArrives = false;
        // It is a sound server's mixing device: it resamples whatever it is given.
        bool soundServer = false;
        double volume = 1.0;
        bool muted = false;
        bool hasVolume = false;
        // Off for benchmarks: cycles run but nothing is kept.
        bool record = true;
        std::vector<std::string> events;  // "open", "rate 96000", "format ...", "start", "stop", "close"
    };

    TestAudioHardware() = default;

    // Adds a device built from a description (its streams, rates and formats); the running
    // format starts as the first format of the first stream. Returns its id.
    std::uint32_t addDevice(AudioDeviceDescription description);
    Device& device(std::uint32_t deviceId) { return m_devices.at(deviceId); }
    // The device leaves the system: it dies for its user and the list changes.
    void vanish(std::uint32_t deviceId);
    // A vanished device is plugged in again, with the same id: the list changes.
    void reappear(std::uint32_t deviceId);
    // Someone else (a knob, the mixer) set the device's level: it tells its listener.
    void turnVolumeKnob(std::uint32_t deviceId, double volume);
    // Runs `cycles` I/O cycles of the running device. Main thread (the test's).
    void runCycles(std::uint32_t deviceId, std::size_t cycles);
    // All bytes of buffer `buffer` recorded at `rate` (every rate when 0).
    std::vector<std::uint8_t> recorded(std::uint32_t deviceId, std::uint32_t rate = 0, std::size_t buffer = 0) const;
    void clearRecording(std::uint32_t deviceId);

    void setListener(Listener listener) override { m_listener = std::move(listener); }
    std::vector<AudioDeviceDescription> enumerate() override;
    DeviceOpenResult open(std::uint32_t deviceId, bool exclusive) override;
    void close(std::uint32_t deviceId) override;
    std::uint32_t nominalRate(std::uint32_t deviceId) override;
    bool setNominalRate(std::uint32_t deviceId, std::uint32_t rate) override;
    std::optional<StreamFormat> streamFormat(std::uint32_t deviceId) override;
    bool setStreamFormat(std::uint32_t deviceId, const StreamFormat& format) override;
    std::uint32_t bufferFrames(std::uint32_t deviceId) override;
    bool setBufferFrames(std::uint32_t deviceId, std::uint32_t frames) override;
    bool start(std::uint32_t deviceId, RenderFunction render) override;
    void stop(std::uint32_t deviceId) override;
    std::optional<double> volumeScalar(std::uint32_t deviceId) override;
    bool setVolumeScalar(std::uint32_t deviceId, double scalar) override;
    std::optional<double> volumeDb(std::uint32_t deviceId) override;
    std::optional<double> dbToScalar(std::uint32_t deviceId, double dB) override;
    std::optional<double> scalarToDb(std::uint32_t deviceId, double scalar) override;
    std::optional<std::pair<double, double>> dbRange(std::uint32_t deviceId) override;
    std::optional<bool> mute(std::uint32_t deviceId) override;
    bool setMute(std::uint32_t deviceId, bool mute) override;
    std::string name() const override { return "Test device"; }

private:
    Device* m_find(std::uint32_t deviceId);
    void m_post(std::function<void(const Listener&)> call);

    std::map<std::uint32_t, Device> m_devices;
    std::uint32_t m_nextId = 0x100;
    Listener m_listener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace Corvelane::Audio
