// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The usual local output: the device layer pulls frames from the render path on its own
// output thread. Owns the device choice, exclusive access, the start and stop of the I/O,
// the rate and format switches and the device's volume.

#include "audio/output/CoreAudioOutput.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Audio {

// Finds the stored settings of a device by its settings key (makeUid); empty when none.
using DeviceSettingsLookup = std::function<std::optional<AudioDeviceSettings>(const std::string& key)>;

class HalIoProcOutput : public CoreAudioOutput {
public:
    static constexpr std::uint32_t kNoDevice = 0xFFFF;

    HalIoProcOutput(std::weak_ptr<OutputClient> client, SlotLoaderFactory factory,
                    std::shared_ptr<AudioHardware> hardware, DeviceSettingsLookup settings);
    ~HalIoProcOutput() override;

    int outputKind() const override { return 0; }
    void shutdown(bool quick) override;
    // Rebuilds the device list; a device that stays keeps its settings. Main thread.
    void refreshDeviceList() override;
    bool deviceListPending() const override;
    // Selects the device by UID, else model UID, else the first. Main thread.
    void openDevice(const std::string& uid, const std::string& modelUid,
                    const std::function<void(bool, const std::string&)>& done) override;
    // Takes the selected device: 0 requested, 2 no device, 3 held by another process,
    // 7 already started, else the status of openEngine. Main thread.
    void acquireDevice(const std::function<void(int)>& done) override;
    int openEngine();
    int startEngine();
    bool start() override;
    bool stop() override;
    void releaseDevice();

    std::string engineDescription() const override;
    void switchSampleRateAndBitDepth(std::uint32_t rate, std::uint32_t bits) override;
    void switchSampleRate(std::uint32_t rate) override;
    void switchBitDepth(std::uint32_t bits) override;
    bool holdsRunningRate() const override;

    double volumeScalar(int kind) const override { return volume(kind); }
    void setVolumeScalar(int kind, double relative) override
    {
        if (relative == relative)
            setVolume(kind, relative);
    }
    double volume(int kind) const;
    double volumeDb(int kind) const override;
    void setVolume(int kind, double value);
    void setVolumeDb(int kind, double dB) override;
    double minimumVolume(int kind) const;
    double gainFromDb(int kind, double value, double dB) const override;
    void setMute(bool mute, int kind) override;
    bool isMuted(int kind) const override;
    // The device's own decibel curve for its kinds, plain decibels for the software gain.
    double minimumVolumeScalar(int kind) const override { return minimumVolume(kind); }
    double steppedVolumeScalar(int kind, double scalar, double stepDb) const override
    {
        return gainFromDb(kind, scalar, stepDb);
    }

    std::uint32_t currentDeviceId() const { return m_currentDevice; }
    AudioHardware& hardware() { return *m_hardware; }

private:
    // The rest of acquireDevice once the layer has answered the open. Main thread.
    void m_acquired(const AudioDeviceDescription& device, bool exclusive, const DeviceOpenResult& result,
                    const std::function<void(int)>& done);
    void m_onFormatChanged(std::uint32_t deviceId);
    void m_readOutputFormat();
    void m_finishRelease();
    void m_muteForSwitch();
    // Marks a switch under way (`bit`), keeps the mute state, mutes when the device wants it
    // and lets the render path see the switch before the device is written.
    void m_beginSwitch(std::uint32_t bit);
    // The integer format of `bits` (or of the running depth) at the output rate. Main thread.
    bool m_formatForBits(std::uint32_t bits, StreamFormat& target) const;
    // Before the device starts: the playing slot's rate and bit depth. Main thread.
    void m_takeSlotFormatBeforeStart();
    void m_applyVolume(int kind, double scalar);
    bool m_deviceControl(int kind) const;

    std::shared_ptr<AudioHardware> m_hardware;
    DeviceSettingsLookup m_settings;
    std::uint32_t m_currentDevice = kNoDevice;
    // The open device is a sound server's PCM: set at each open, read by loaders.
    std::atomic<bool> m_soundServer{false};
    // The open device is a plugin PCM, not a card's own (main thread).
    bool m_pluginPcm = false;
    std::uint32_t m_deviceBufferFrames = 512;
    int m_releaseStage = 0;
    // The controller was told the device runs, and hears when it is given back.
    bool m_toldRunning = false;
    // Counts the runs told, so that the end of a release told late never follows a new run.
    std::uint64_t m_runningTokens = 0;
    // The token of the delayed release a stop in integer mode left waiting (0: none).
    std::uint64_t m_pendingRelease = 0;
    std::uint64_t m_releaseTokens = 0;
    bool m_awaitingFormat = false;
    bool m_shutDownDone = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace Corvelane::Audio
