// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA layer's output thread: it renders a period, writes it and recovers from what the
// device throws at it; the main thread starts it, watches its counters and stops it without
// ever waiting on a write that does not return.

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/RealtimeThread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>

namespace Corvelane::Audio {

namespace {

// After a system suspend the device wakes up by itself (resume), or must be prepared again.
bool resumeAfterSuspend(Platform::AlsaPcm& pcm, const std::atomic<bool>& stop)
{
    for (int attempt = 0; attempt < 300 && !stop.load(); ++attempt) {
        const int result = pcm.resume();
        if (result == -EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (result == 0)
            return true;
        break;
    }
    return pcm.prepare() >= 0;
}

}  // namespace

AlsaAudioHardware::OutputCounters AlsaAudioHardware::counters(std::uint32_t deviceId)
{
    OutputCounters result;
    if (Device* device = m_find(deviceId)) {
        result.underruns = device->words->underruns.load();
        result.resumes = device->words->resumes.load();
        result.realtime = device->words->realtime.load();
        result.underrunBurstsLogged = device->burstsLogged;
    }
    return result;
}

bool AlsaAudioHardware::start(std::uint32_t deviceId, RenderFunction render)
{
    Device* device = m_find(deviceId);
    if (!device || !m_isOpen(*device) || !render)
        return false;
    if (m_backend.callsOnWorker)
        return m_startOnThread(*device, std::move(render));
    m_stopThread(*device);
    // The first start configures the device in the format settled by then; a format the
    // device does not take at this rate waits for the format that follows.
    if (!device->configured && !m_configure(*device)) {
        device->waitingRender = std::move(render);
        return true;
    }
    device->render = std::move(render);
    m_startThread(*device);
    return true;
}

// The output thread: render a period, write it, recover what can be recovered. It never
// takes a lock or logs while it plays; the main thread reads its counters.
//
// Plugins such as "file" over "null" take data as fast as it comes: a paced writer keeps
// them to real time, never further ahead of the listener than a device's own buffer would
// hold. It renders, period by period, what the buffer has room for, hands it over in one
// write (the "file" plugin then writes it in one system call) and sleeps until a quarter of
// the buffer is left (three quarters through a sound server): a few dozen wake-ups a second
// instead of one per period, still well ahead of a shared plugin that does keep time.
void AlsaAudioHardware::m_runWriter(Writer& w, const std::function<void(const std::string&)>& lost)
{
    w.words->realtime.store(Platform::raiseToRealtime(kOutputPriority));
    const std::size_t periodBytes = static_cast<std::size_t>(w.frames) * w.frameBytes;
    const std::uint32_t mostPeriods = w.paced ? std::max<std::uint32_t>(1, w.leadFrames / std::max<std::uint32_t>(1, w.frames)) : 1;
    const double lead = static_cast<double>(mostPeriods) * w.frames;
    std::vector<std::uint8_t> buffer(periodBytes * mostPeriods);
    DeviceBufferList list;
    list.count = 1;
    const auto begin = std::chrono::steady_clock::now();
    // When `frames` frames from the start will have played.
    const auto playedAt = [&](double frames) {
        return begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(frames / w.framesPerSecond));
    };
    std::uint64_t written = 0;
    std::string failure;
    while (!w.stop.load() && failure.empty()) {
        std::uint32_t periods = 1;
        if (w.paced) {
            const double played =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() * w.framesPerSecond;
            const double room = played + lead - static_cast<double>(written);
            // To the nearest period: a wake-up a little early still fills the buffer.
            periods = static_cast<std::uint32_t>(
                std::clamp(std::round(room / w.frames), 1.0, static_cast<double>(mostPeriods)));
        }
        for (std::uint32_t p = 0; p < periods; ++p) {
            list.buffers[0] = DeviceBuffer{w.channels, static_cast<std::uint32_t>(periodBytes), buffer.data() + p * periodBytes};
            w.render(list);
        }
        // What was rendered is written also once a stop is asked: it may hold the end of a
        // track the engine has already reported finished. A write that never returns is
        // ended by the drop of the stopping thread.
        const std::uint8_t* at = buffer.data();
        std::uint32_t left = w.frames * periods;
        while (left > 0) {
            w.inWrite.store(true);
            const long result = w.pcm->writeFrames(at, left);
            w.inWrite.store(false);
            if (result >= 0) {
                left -= static_cast<std::uint32_t>(std::min<long>(result, left));
                at += static_cast<std::size_t>(result) * w.frameBytes;
            } else if (result == -EINTR || result == -EAGAIN) {
                continue;
            } else if (result == -EPIPE) {
                w.words->underruns.fetch_add(1);
                if (w.pcm->prepare() < 0) {
                    failure = "cannot recover from an under-run";
                    break;
                }
            } else if (result == -ESTRPIPE) {
                if (!resumeAfterSuspend(*w.pcm, w.stop)) {
                    failure = "cannot resume after a suspend";
                    break;
                }
                w.words->resumes.fetch_add(1);
            } else {
                // A write the main thread ended by dropping the PCM is no failure.
                if (!w.stop.load())
                    failure = std::string("write failed: ") + std::strerror(static_cast<int>(-result));
                break;
            }
        }
        written += static_cast<std::uint64_t>(w.frames) * periods;
        if (w.paced && failure.empty() && !w.stop.load())
            std::this_thread::sleep_until(playedAt(static_cast<double>(written) - lead * w.wakeShare));
    }
    if (!failure.empty() && !w.stop.load())
        lost(failure);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.finished = true;
    w.condition.notify_all();
}

void AlsaAudioHardware::m_describeWriter(const Device& device, Writer& writer) const
{
    writer.words = device.words;
    writer.channels = device.format.channels;
    writer.frameBytes = device.format.blockAlign;
    writer.frames = device.bufferFrames;
    const std::uint32_t unit = device.format.isNativeDsd() ? device.format.framesPerBlock : 1;
    writer.framesPerSecond = static_cast<double>(device.rate) / (unit ? unit : 1);
    writer.paced = !device.isHardware || device.openedShared;
    writer.leadFrames = std::max(device.totalBufferFrames, device.bufferFrames);
    writer.wakeShare = m_throughSoundServer(device) ? 0.75 : 0.25;
    writer.pcmName = device.openedShared ? m_sharedPcm : device.pcmName;
    writer.idleByte = device.format.isNativeDsd() ? 0xA5 : 0;
}

std::function<void(const std::string&)> AlsaAudioHardware::m_lostHandler(std::uint32_t deviceId, std::string pcmName)
{
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, deviceId, name = std::move(pcmName)](const std::string& why) {
        logMessage("ALSA: " + name + " lost: " + why, 3);
        // Checked on the main thread, where the layer is destroyed.
        Dispatch::runOnMain([this, alive, deviceId] {
            if (alive.lock() && m_listener.deviceDied)
                m_listener.deviceDied(deviceId);
        });
    };
}

void AlsaAudioHardware::m_startThread(Device& device)
{
    auto writer = std::make_shared<Writer>();
    writer->pcm = device.pcm;
    writer->render = device.render;
    m_describeWriter(device, *writer);
    device.writer = writer;
    const std::uint32_t id = device.id;
    auto lost = m_lostHandler(id, writer->pcmName);
    const bool direct = writer->pcm->usesMmapAccess();
    device.thread = std::thread([writer, lost, direct] {
        if (direct)
            m_runDirect(*writer, lost);
        else
            m_runWriter(*writer, lost);
    });
    m_watchUnderruns(id, writer);
}

void AlsaAudioHardware::m_watchUnderruns(std::uint32_t deviceId, std::weak_ptr<Writer> writer)
{
    std::weak_ptr<bool> alive = m_alive;
    Dispatch::runOnMainAfter(std::chrono::seconds(1), [this, alive, deviceId, writer] {
        if (!alive.lock())
            return;
        Device* device = m_find(deviceId);
        auto running = writer.lock();
        if (!device || !running || device->writer != running)
            return;
        m_checkUnderruns(*device, false);
        m_watchUnderruns(deviceId, writer);
    });
}

void AlsaAudioHardware::m_checkUnderruns(Device& device, bool final)
{
    const std::uint64_t now = device.words->underruns.load();
    if (now != device.underrunsSeen) {
        if (!device.inBurst) {
            device.inBurst = true;
            device.burstFrom = device.underrunsSeen;
        }
        device.underrunsSeen = now;
        if (!final)
            return;
    }
    if (!device.inBurst)
        return;
    device.inBurst = false;
    ++device.burstsLogged;
    logMessage("ALSA: " + std::to_string(now - device.burstFrom) + " under-runs on " + device.pcmName +
                   ", recovered (" + std::to_string(now) + " in all)",
               2);
}

void AlsaAudioHardware::m_stopThread(Device& device)
{
    if (!device.thread.joinable())
        return;
    auto writer = device.writer;
    writer->stop.store(true);
    auto waitFor = [&](std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(writer->mutex);
        return writer->condition.wait_for(lock, bound, [&] { return writer->finished; });
    };
    // A thread that writes normally ends within one buffer; one blocked in a write that the
    // device never completes is woken by dropping the PCM.
    const auto bufferTime = std::chrono::milliseconds(static_cast<long long>(
        1000.0 * std::max(device.totalBufferFrames, device.bufferFrames) / std::max(writer->framesPerSecond, 1.0)));
    const auto bound = std::max(std::chrono::milliseconds(250), bufferTime * 4);
    bool ended = waitFor(bound);
    // A thread outside a write is rendering or sleeping, and on a busy machine may wait long
    // for a processor: it ends by itself, and dropping the PCM under it would lose the end of
    // the track it still has to write. Only a write that does not return is dropped at once.
    for (int waited = 1; !ended && !writer->inWrite.load() && waited < 40; ++waited)
        ended = waitFor(bound);
    if (!ended) {
        writer->pcm->drop();
        ended = waitFor(std::chrono::seconds(1));
    }
    device.writer.reset();
    if (!ended) {
        // The write never returned: leave the thread with its own hold on the PCM and tell
        // the user the device is gone rather than hang here.
        device.thread.detach();
        device.pcm.reset();
        device.configured = false;
        if (device.openedShared)
            device.format = device.formatBeforeShared;
        device.openedShared = false;
        logMessage("ALSA: " + writer->pcmName + " stopped taking samples; the device is given up", 3);
        const std::uint32_t id = device.id;
        m_post([id](const Listener& l) {
            if (l.deviceDied)
                l.deviceDied(id);
        });
    } else {
        device.thread.join();
        if (device.pcm)
            device.pcm->drop();
        // After a drop the device needs preparing again before the next write.
        if (device.pcm && device.configured)
            m_configure(device);
    }
    m_checkUnderruns(device, true);
}

void AlsaAudioHardware::stop(std::uint32_t deviceId)
{
    if (Device* device = m_find(deviceId)) {
        if (m_backend.callsOnWorker)
            m_stopOnThread(*device);
        else
            m_stopThread(*device);
        device->render = nullptr;
        device->waitingRender = nullptr;
    }
}

}  // namespace Corvelane::Audio
