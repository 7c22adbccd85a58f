#pragma once
// The device layer over ALSA: every card's playback devices ("hw:" for exclusive, bit-exact
// output) plus named PCMs the program adds (the shared "default" device, or a plugin), hot-plug
// through udev, the output thread that writes what the render path gives, and the card's mixer
// for the device's own volume.

#include "audio/output/AudioHardware.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Platform {
class AlsaPcm;
class AlsaMixer;
class UdevMonitor;
}

namespace Corvelane::Audio {

class AlsaAudioHardware final : public AudioHardware {
public:
    // `extraPcms` are PCM names listed beside the cards (tried in that order). With
    // `watchHotplug` the list follows devices plugged in or out.
    explicit AlsaAudioHardware(std::vector<std::string> extraPcms = {}, bool watchHotplug = true);
    ~AlsaAudioHardware() override;

    void setListener(Listener listener) override;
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
    std::string name() const override { return "ALSA"; }

private:
    struct Device;
    Device* m_find(std::uint32_t deviceId);
    bool m_configure(Device& device);
    void m_startThread(Device& device);
    void m_stopThread(Device& device);
    void m_post(std::function<void(const Listener&)> call);
    Platform::AlsaMixer* m_mixer(Device& device);

    std::vector<std::string> m_extraPcms;
    std::map<std::string, std::uint32_t> m_ids;
    std::map<std::uint32_t, std::unique_ptr<Device>> m_devices;
    std::uint32_t m_nextId = 1;
    Listener m_listener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Platform::UdevMonitor> m_monitor;
};

}  // namespace Corvelane::Audio
