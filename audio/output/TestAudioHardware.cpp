// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/TestAudioHardware.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Audio {

// Simulates audio devices in memory, so playback code can run without real hardware. Devices live
// in one map, keyed by the id handed out when they are added. Most calls look a device up through
// m_find, which treats a vanished one as unknown. Opening, starting and format changes only set
// fields and log events; sound moves when runCycles calls the stored render function with fresh
// buffers and appends the result to a recording. Notices to the listener go through m_post and
// arrive later on the main queue.
std::uint32_t TestAudioHardware::addDevice(AudioDeviceDescription description)
{
    const std::uint32_t id = m_nextId++;
    description.deviceId = id;
    Device device;
    device.description = std::move(description);
    // Read the stored copy from here on, because the parameter has been moved from.
    const auto& d = device.description;
    // The rate comes from the first virtual format of the first stream, else from the first listed
    // sample rate. With neither, it stays at the 44100 default.
    if (!d.streams.empty() && !d.streams[0].virtualFormats.empty()) {
        device.format = d.streams[0].virtualFormats.front();
        device.rate = device.format.sampleRate;
    } else if (!d.sampleRates.empty()) {
        device.rate = d.sampleRates.front();
    }
    // Bit 0 alone decides whether the volume and mute calls work; they refuse a device without it.
    device.hasVolume = (d.volumeControl & 1u) != 0;
    m_devices.emplace(id, std::move(device));
    return id;
}

// Null for an unknown id and for a vanished device alike. The pointer stays good while other
// devices are added, since std::map does not move its elements on insertion.
TestAudioHardware::Device* TestAudioHardware::m_find(std::uint32_t deviceId)
{
    auto it = m_devices.find(deviceId);
    if (it == m_devices.end() || it->second.vanished)
        return nullptr;
    return &it->second;
}

void TestAudioHardware::m_post(std::function<void(const Listener&)> call)
{
    // A real device's notices arrive later, on the main queue, never inside the call.
    std::weak_ptr<bool> alive = m_alive;
    // The listener is read when the notice runs, not when it is posted, so one set in between
    // still hears it. The weak pointer expires with this object, and a notice that runs afterwards
    // then does nothing.
    Dispatch::runOnMain([this, alive, call = std::move(call)] {
        if (alive.lock())
            call(m_listener);
    });
}

// Plays the part of an outside change: it notifies the listener but logs no event. setVolumeScalar
// does the reverse, logging an event and posting nothing.
void TestAudioHardware::turnVolumeKnob(std::uint32_t deviceId, double volume)
{
    Device* device = m_find(deviceId);
    if (!device)
        return;
    device->volume = volume;
    m_post([deviceId](const Listener& l) {
        if (l.volumeChanged)
            l.volumeChanged(deviceId);
    });
}

// Marks the device as gone but keeps its map entry, so its recording and events can still be read
// through device() and recorded().
void TestAudioHardware::vanish(std::uint32_t deviceId)
{
    auto it = m_devices.find(deviceId);
    if (it == m_devices.end())
        return;
    it->second.vanished = true;
    it->second.running = false;
    // Dropping the function also releases whatever it captured; runCycles checks for this before
    // each cycle.
    it->second.render = nullptr;
    // The death notice is posted ahead of the list change.
    m_post([deviceId](const Listener& l) {
        if (l.deviceDied)
            l.deviceDied(deviceId);
    });
    m_post([](const Listener& l) {
        if (l.deviceListChanged)
            l.deviceListChanged();
    });
}

void TestAudioHardware::reappear(std::uint32_t deviceId)
{
    // Looks in the map directly, since m_find would hide the vanished device this is meant to
    // restore.
    auto it = m_devices.find(deviceId);
    if (it == m_devices.end() || !it->second.vanished)
        return;
    it->second.vanished = false;
    // The device comes back closed and, since vanish cleared the running flag, stopped. Its rate,
    // format, volume and recording are as they were.
    it->second.open = false;
    m_post([](const Listener& l) {
        if (l.deviceListChanged)
            l.deviceListChanged();
    });
}

std::vector<AudioDeviceDescription> TestAudioHardware::enumerate()
{
    std::vector<AudioDeviceDescription> list;
    // The map gives ascending ids, which is the order of adding. A description is returned as it
    // was added; later rate or format changes are not written into it.
    for (const auto& [id, device] : m_devices)
        if (!device.vanished)
            list.push_back(device.description);
    return list;
}

// Refusals are tested in a fixed order: missing, then not answering, then held by another process.
// A device that is both silent and held therefore reports failed, not busy.
DeviceOpenResult TestAudioHardware::open(std::uint32_t deviceId, bool exclusive)
{
    DeviceOpenResult result;
    Device* device = m_find(deviceId);
    if (!device) {
        result.status = DeviceOpenResult::missing;
        result.message = "no such device";
        return result;
    }
    if (device->notAnswering) {
        result.status = DeviceOpenResult::failed;
        result.notAnswering = true;
        result.message = "the device does not answer";
        return result;
    }
    // Zero counts as a holder too; only a negative pid means the device is free.
    if (device->heldByPid >= 0) {
        result.status = DeviceOpenResult::busy;
        result.holderPid = device->heldByPid;
        result.holder = device->heldByName;
        result.message = "Device or resource busy";
        return result;
    }
    device->open = true;
    device->exclusive = exclusive;
    device->events.push_back(exclusive ? "open exclusive" : "open shared");
    result.status = DeviceOpenResult::opened;
    result.soundServer = device->soundServer;
    return result;
}

void TestAudioHardware::close(std::uint32_t deviceId)
{
    // Closing twice logs one event. Closing does not stop the device: the running flag and the
    // render function stay until stop is called.
    if (Device* device = m_find(deviceId); device && device->open) {
        device->open = false;
        device->events.push_back("close");
    }
}

std::uint32_t TestAudioHardware::nominalRate(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    return device ? device->rate : 0;
}

// Accepts only a rate listed in the description, so an empty list refuses every rate. Setting the
// current rate again still logs an event and posts a notice.
bool TestAudioHardware::setNominalRate(std::uint32_t deviceId, std::uint32_t rate)
{
    Device* device = m_find(deviceId);
    if (!device || device->failRateChange)
        return false;
    const auto& rates = device->description.sampleRates;
    if (std::find(rates.begin(), rates.end(), rate) == rates.end())
        return false;
    device->rate = rate;
    device->format.sampleRate = rate;
    // Keeps the byte rate in step with the new rate: a block of 8 bytes at 96000 gives 768000
    // bytes per second.
    device->format.avgBytesPerSecond = device->format.blockAlign * rate;
    device->events.push_back("rate " + std::to_string(rate));
    m_post([deviceId](const Listener& l) {
        if (l.nominalRateChanged)
            l.nominalRateChanged(deviceId);
    });
    return true;
}

std::optional<StreamFormat> TestAudioHardware::streamFormat(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    if (!device)
        return std::nullopt;
    return device->format;
}

bool TestAudioHardware::setStreamFormat(std::uint32_t deviceId, const StreamFormat& format)
{
    Device* device = m_find(deviceId);
    if (!device)
        return false;
    // Logged before the outcome is decided, so a request that never takes effect still shows up,
    // for example as "format 24/32 int".
    device->events.push_back("format " + std::to_string(format.validBits) + "/" + std::to_string(format.bitsPerSample) +
                             (format.isFloat() ? " float" : format.isNativeDsd() ? " dsd" : " int"));
    // True here means only that the request was taken. No notice follows, so a caller waiting for
    // formatChanged keeps waiting.
    if (device->formatNeverArrives)
        return true;
    device->format = format;
    // The device's rate wins over the one in the requested format; setNominalRate is the call that
    // changes it.
    device->format.sampleRate = device->rate;
    m_post([deviceId](const Listener& l) {
        if (l.formatChanged)
            l.formatChanged(deviceId);
    });
    return true;
}

std::uint32_t TestAudioHardware::bufferFrames(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    return device ? device->bufferFrames : 0;
}

bool TestAudioHardware::setBufferFrames(std::uint32_t deviceId, std::uint32_t frames)
{
    Device* device = m_find(deviceId);
    if (!device || frames == 0)
        return false;
    device->bufferFrames = frames;
    return true;
}

// Replaces any earlier render function. Nothing is rendered here; the first call to it comes from
// runCycles.
bool TestAudioHardware::start(std::uint32_t deviceId, RenderFunction render)
{
    Device* device = m_find(deviceId);
    if (!device || device->failStart)
        return false;
    device->render = std::move(render);
    device->running = true;
    device->events.push_back("start");
    return true;
}

void TestAudioHardware::stop(std::uint32_t deviceId)
{
    if (Device* device = m_find(deviceId); device && device->running) {
        device->running = false;
        device->render = nullptr;
        device->events.push_back("stop");
    }
}

void TestAudioHardware::runCycles(std::uint32_t deviceId, std::size_t cycles)
{
    Device* device = m_find(deviceId);
    if (!device)
        return;
    const auto& streams = device->description.streams;
    const std::uint32_t blockAlign = device->format.blockAlign;
    // A format with zero channels counts as one, which avoids a division by zero below. A block of
    // 8 bytes over 2 channels gives 4 bytes per sample.
    const std::uint32_t formatChannels = device->format.channels ? device->format.channels : 1;
    const std::uint32_t sampleBytes = blockAlign / formatChannels;
    // A device without streams still gets one buffer, holding all the channels of its format.
    std::vector<std::vector<std::uint8_t>> storage(std::max<std::size_t>(1, streams.size()));
    DeviceBufferList list;
    // At most 8 buffers are handed over; streams past the eighth are not rendered.
    list.count = static_cast<std::uint32_t>(std::min<std::size_t>(storage.size(), 8));
    for (std::size_t c = 0; c < cycles; ++c) {
        // Tested before each cycle, because the render function may itself have led to a stop or a
        // vanish in the one before.
        if (!device->running || !device->render)
            return;
        for (std::uint32_t b = 0; b < list.count; ++b) {
            const std::uint32_t channels = streams.empty() ? formatChannels : streams[b].channelCount;
            // Refilled each cycle with a non-zero byte, so anything the render function leaves
            // unwritten shows in the recording instead of passing for silence. With 512 frames, 2
            // channels and 4 bytes per sample the buffer is 4096 bytes.
            storage[b].assign(static_cast<std::size_t>(device->bufferFrames) * channels * sampleBytes, 0xEE);
            list.buffers[b] = DeviceBuffer{channels, static_cast<std::uint32_t>(storage[b].size()), storage[b].data()};
        }
        device->render(list);
        if (!device->record)
            continue;
        // A new segment begins when the rate or format differs from the last one, so every segment
        // holds bytes of a single layout. Otherwise later runs continue the same segment.
        if (device->recording.empty() || device->recording.back().rate != device->rate ||
            !(device->recording.back().format == device->format)) {
            Segment segment;
            segment.rate = device->rate;
            segment.format = device->format;
            segment.buffers.resize(list.count);
            device->recording.push_back(std::move(segment));
        }
        Segment& segment = device->recording.back();
        for (std::uint32_t b = 0; b < list.count; ++b)
            segment.buffers[b].insert(segment.buffers[b].end(), storage[b].begin(), storage[b].end());
        // A running total, not a length: two cycles of 4096 bytes store 4096 and then 8192.
        segment.cycleEnds.push_back(segment.buffers[0].size());
    }
}

// Joins the matching segments in the order they were recorded. Vanished devices can be read as
// well, but an id that was never added makes at() throw std::out_of_range.
std::vector<std::uint8_t> TestAudioHardware::recorded(std::uint32_t deviceId, std::uint32_t rate, std::size_t buffer) const
{
    std::vector<std::uint8_t> bytes;
    for (const auto& segment : m_devices.at(deviceId).recording)
        if ((rate == 0 || segment.rate == rate) && buffer < segment.buffers.size())
            bytes.insert(bytes.end(), segment.buffers[buffer].begin(), segment.buffers[buffer].end());
    return bytes;
}

void TestAudioHardware::clearRecording(std::uint32_t deviceId)
{
    m_devices.at(deviceId).recording.clear();
}

// The dB calls below also use this to test that the device exists and has a volume control.
std::optional<double> TestAudioHardware::volumeScalar(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    if (!device || !device->hasVolume)
        return std::nullopt;
    return device->volume;
}

bool TestAudioHardware::setVolumeScalar(std::uint32_t deviceId, double scalar)
{
    Device* device = m_find(deviceId);
    if (!device || !device->hasVolume)
        return false;
    device->volume = std::clamp(scalar, 0.0, 1.0);
    device->events.push_back("volume");
    return true;
}

// The test device's curve: 0..1 maps onto -100..0 dB linearly in dB.
std::optional<double> TestAudioHardware::volumeDb(std::uint32_t deviceId)
{
    auto scalar = volumeScalar(deviceId);
    if (!scalar)
        return std::nullopt;
    // A scalar of 0.5 reads as -50 dB.
    return scalarToDb(deviceId, *scalar);
}

std::optional<double> TestAudioHardware::dbToScalar(std::uint32_t deviceId, double dB)
{
    if (!volumeScalar(deviceId))
        return std::nullopt;
    // The inverse of scalarToDb, held to the valid range: -25 dB gives 0.75, while +6 dB gives 1.
    return std::clamp((dB + 100.0) / 100.0, 0.0, 1.0);
}

std::optional<double> TestAudioHardware::scalarToDb(std::uint32_t deviceId, double scalar)
{
    if (!volumeScalar(deviceId))
        return std::nullopt;
    return scalar * 100.0 - 100.0;
}

std::optional<std::pair<double, double>> TestAudioHardware::dbRange(std::uint32_t deviceId)
{
    if (!volumeScalar(deviceId))
        return std::nullopt;
    // The ends are what scalarToDb returns for 0 and 1.
    return std::make_pair(-100.0, 0.0);
}

std::optional<bool> TestAudioHardware::mute(std::uint32_t deviceId)
{
    Device* device = m_find(deviceId);
    if (!device || !device->hasVolume)
        return std::nullopt;
    return device->muted;
}

bool TestAudioHardware::setMute(std::uint32_t deviceId, bool mute)
{
    Device* device = m_find(deviceId);
    if (!device || !device->hasVolume)
        return false;
    // Mute is kept apart from the volume, so unmuting brings back the earlier level.
    device->muted = mute;
    device->events.push_back(mute ? "mute" : "unmute");
    return true;
}

}  // namespace Corvelane::Audio
