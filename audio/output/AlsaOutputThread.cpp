// The ALSA layer's output thread: it renders a period, writes it and recovers from what the
// device throws at it; the main thread starts it, watches its counters and stops it without
// ever waiting on a write that does not return.

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/RealtimeThread.h"

#include <algorithm>
#include <cerrno>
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
    if (!device || !device->pcm || !render)
        return false;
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
void AlsaAudioHardware::m_runWriter(Writer& w, const std::function<void(const std::string&)>& lost)
{
    w.words->realtime.store(Platform::raiseToRealtime(kOutputPriority));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w.frames) * w.frameBytes);
    DeviceBufferList list;
    list.count = 1;
    const auto begin = std::chrono::steady_clock::now();
    std::uint64_t written = 0;
    std::string failure;
    while (!w.stop.load() && failure.empty()) {
        list.buffers[0] = DeviceBuffer{w.channels, static_cast<std::uint32_t>(buffer.size()), buffer.data()};
        w.render(list);
        const std::uint8_t* at = buffer.data();
        std::uint32_t left = w.frames;
        while (left > 0 && !w.stop.load()) {
            const long result = w.pcm->writeFrames(at, left);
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
        written += w.frames;
        // Plugins such as "file" over "null" take data as fast as it comes; keep them to
        // real time so a stream is never rendered further ahead of the listener than a
        // device's own buffer would hold. The thread fills that buffer and sleeps until a
        // quarter of it is left: a few dozen wake-ups a second instead of one per period,
        // still well ahead of a shared plugin that does keep time.
        if (w.paced && failure.empty()) {
            const auto at = [&](double frames) {
                return begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(frames / w.framesPerSecond));
            };
            const double lead = std::max<double>(w.leadFrames, w.frames);
            // Room for one more period within the lead: render it now.
            if (std::chrono::steady_clock::now() >= at(static_cast<double>(written + w.frames) - lead))
                continue;
            std::this_thread::sleep_until(at(static_cast<double>(written) - lead / 4));
        }
    }
    if (!failure.empty() && !w.stop.load())
        lost(failure);
    std::lock_guard<std::mutex> lock(w.mutex);
    w.finished = true;
    w.condition.notify_all();
}

void AlsaAudioHardware::m_startThread(Device& device)
{
    auto writer = std::make_shared<Writer>();
    writer->pcm = device.pcm;
    writer->words = device.words;
    writer->render = device.render;
    writer->channels = device.format.channels;
    writer->frameBytes = device.format.blockAlign;
    writer->frames = device.bufferFrames;
    const std::uint32_t unit = device.format.isNativeDsd() ? device.format.framesPerBlock : 1;
    writer->framesPerSecond = static_cast<double>(device.rate) / (unit ? unit : 1);
    writer->paced = !device.isHardware || device.openedShared;
    writer->leadFrames = std::max(device.totalBufferFrames, device.bufferFrames);
    writer->pcmName = device.openedShared ? m_sharedPcm : device.pcmName;
    writer->idleByte = device.format.isNativeDsd() ? 0xA5 : 0;
    device.writer = writer;
    const std::uint32_t id = device.id;
    std::weak_ptr<bool> alive = m_alive;
    auto lost = [this, alive, id, name = writer->pcmName](const std::string& why) {
        logMessage("ALSA: " + name + " lost: " + why, 3);
        // Checked on the main thread, where the layer is destroyed.
        Dispatch::runOnMain([this, alive, id] {
            if (alive.lock() && m_listener.deviceDied)
                m_listener.deviceDied(id);
        });
    };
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
    bool ended = waitFor(std::max(std::chrono::milliseconds(250), bufferTime * 4));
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
        m_stopThread(*device);
        device->render = nullptr;
        device->waitingRender = nullptr;
    }
}

}  // namespace Corvelane::Audio
