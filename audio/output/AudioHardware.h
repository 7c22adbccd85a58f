// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device layer under the local output: the devices the system offers, exclusive access,
// the stream format and rate, the I/O cycle that pulls frames from a render function, and
// the device's own volume. ALSA stands behind it in the program; the in-process test device
// stands behind it in tests and benchmarks.

#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/StreamFormat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

// One device buffer of a cycle: `channels` interleaved channels, `bytes` long.
struct DeviceBuffer {
    std::uint32_t channels = 0;
    std::uint32_t bytes = 0;
    std::uint8_t* data = nullptr;
};

struct DeviceBufferList {
    std::uint32_t count = 0;
    DeviceBuffer buffers[8];
    // Asks for the device's idle signal only: the route's own silence pattern (DoP markers,
    // the DSD idle byte), with no track frame taken. A render that fills nothing leaves the
    // buffers as they were given.
    bool idleOnly = false;
};

// Fills one cycle; returns 0, or 1 when it ended the cycle early. Output thread.
using RenderFunction = std::function<int(DeviceBufferList&)>;

// How an exclusive open ended.
struct DeviceOpenResult {
    enum Status { opened = 0, missing = 2, busy = 3, failed = 4 };
    Status status = failed;
    // For a busy device: what holds it, when the system says ("pid 1234 (aplay)").
    std::string holder;
    std::int64_t holderPid = -1;
    std::string message;
    // Opened through a sound server's PCM: it resamples whatever rate it is given, and a new
    // rate means a new stream there, which starts seconds late.
    bool soundServer = false;
    // Opened through a plugin PCM, not a card's own: a rate switch has no clock to settle.
    bool plugin = false;
    // Failed because the device did not answer (its open did not come back in time, now or
    // before).
    bool notAnswering = false;
};

class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    // What the layer reports; every call arrives on the main queue.
    struct Listener {
        std::function<void()> deviceListChanged;
        std::function<void(std::uint32_t deviceId)> nominalRateChanged;
        std::function<void(std::uint32_t deviceId)> formatChanged;
        std::function<void(std::uint32_t deviceId)> deviceDied;
        // A call into the device did not come back in time, and the layer gave it up (none:
        // told as deviceDied).
        std::function<void(std::uint32_t deviceId)> deviceNotAnswering;
        std::function<void(std::uint32_t deviceId)> volumeChanged;
    };
    // Main thread.
    virtual void setListener(Listener listener) = 0;

    // The devices found now, each with its formats, rates, buffer range and layout.
    // Main thread.
    virtual std::vector<AudioDeviceDescription> enumerate() = 0;

    // Takes the device for playback, exclusively when asked. Main thread.
    virtual DeviceOpenResult open(std::uint32_t deviceId, bool exclusive) = 0;
    // The same open, whose end `done` hears on the main queue, or at once: a layer that opens
    // on a thread of its own answers the caller before the device has. Main thread.
    virtual void openThen(std::uint32_t deviceId, bool exclusive, std::function<void(DeviceOpenResult)> done)
    {
        done(open(deviceId, exclusive));
    }
    virtual void close(std::uint32_t deviceId) = 0;
    // The same close, whose end `closed` hears on the main queue, or at once: the device is
    // given back once it runs. Main thread.
    virtual void closeThen(std::uint32_t deviceId, std::function<void()> closed)
    {
        close(deviceId);
        closed();
    }

    virtual std::uint32_t nominalRate(std::uint32_t deviceId) = 0;
    // Asks for a new nominal rate; the change is announced through the listener. Main thread.
    virtual bool setNominalRate(std::uint32_t deviceId, std::uint32_t rate) = 0;
    // The stream format the device runs at, and a request for another (announced likewise).
    virtual std::optional<StreamFormat> streamFormat(std::uint32_t deviceId) = 0;
    virtual bool setStreamFormat(std::uint32_t deviceId, const StreamFormat& format) = 0;
    virtual std::uint32_t bufferFrames(std::uint32_t deviceId) = 0;
    virtual bool setBufferFrames(std::uint32_t deviceId, std::uint32_t frames) = 0;

    // Starts the I/O cycle calling `render` on the output thread. Main thread.
    virtual bool start(std::uint32_t deviceId, RenderFunction render) = 0;
    // Stops it; once this returns `render` is never called again. Main thread.
    virtual void stop(std::uint32_t deviceId) = 0;

    // The device's own volume (scalar 0..1), its dB curve and mute; empty when it has none.
    virtual std::optional<double> volumeScalar(std::uint32_t deviceId) = 0;
    virtual bool setVolumeScalar(std::uint32_t deviceId, double scalar) = 0;
    virtual std::optional<double> volumeDb(std::uint32_t deviceId) = 0;
    virtual std::optional<double> dbToScalar(std::uint32_t deviceId, double dB) = 0;
    virtual std::optional<double> scalarToDb(std::uint32_t deviceId, double scalar) = 0;
    virtual std::optional<std::pair<double, double>> dbRange(std::uint32_t deviceId) = 0;
    virtual std::optional<bool> mute(std::uint32_t deviceId) = 0;
    virtual bool setMute(std::uint32_t deviceId, bool mute) = 0;

    // The layer's name and lines for the diagnostics.
    virtual std::string name() const = 0;

    // A listing of the devices is still under way, and enumerate() gave the devices known
    // before it; deviceListChanged follows when it is over. Main thread.
    virtual bool listingUnderway() const { return false; }
};

}  // namespace Corvelane::Audio
