// SPDX-License-Identifier: GPL-3.0-or-later
// Direct Mode on ALSA: the device's mmap ring behind the Direct Mode I/O loop, run by the
// ALSA layer in place of its output thread when the output asks for Direct Mode.

#include "audio/output/AlsaAudioHardwareDevice.h"
#include "audio/output/DirectModeIo.h"
#include "foundation/log/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Corvelane::Audio {

namespace {

// The play head of a kernel device is what it has not yet played subtracted from what was
// written. A plugin chain (a file, a null sink) plays at no pace of its own: there the head
// follows the clock and waits for the writer instead of running past it.
class AlsaDirectRing final : public DirectRing {
public:
    AlsaDirectRing(Platform::AlsaPcm& pcm, std::uint32_t frameBytes, std::uint32_t rate, DirectClock& clock)
        : m_pcm(pcm), m_frameBytes(frameBytes), m_rate(rate ? rate : 1), m_clock(clock), m_hardware(pcm.isHardware())
    {
    }

    std::uint32_t ringFrames() const override { return m_pcm.bufferFrames(); }

    int start() override
    {
        const int result = m_pcm.start();
        m_started = result >= 0;
        m_startNs = m_clock.nowNs();
        return result;
    }

    int status(DirectRingStatus& out) override
    {
        Platform::AlsaStatus st;
        const int result = m_pcm.status(st);
        if (result < 0)
            return result;
        out.xrun = st.xrun;
        out.running = st.running;
        if (m_hardware) {
            const std::int64_t delay = std::max<std::int64_t>(st.delayFrames, 0);
            out.headFrame = m_written > static_cast<std::uint64_t>(delay) ? m_written - delay : 0;
            out.timeNs = st.timestampNs > 0 ? st.timestampNs : m_clock.nowNs();
            return 0;
        }
        const std::int64_t now = m_clock.nowNs();
        std::uint64_t head = 0;
        if (m_started && now > m_startNs)
            head = static_cast<std::uint64_t>(static_cast<double>(now - m_startNs) * m_rate / 1e9);
        const std::uint64_t limit = m_written > 0 ? m_written - 1 : 0;
        if (head > limit) {
            head = limit;
            m_startNs = now - static_cast<std::int64_t>(static_cast<double>(head) * 1e9 / m_rate);
        }
        out.headFrame = head;
        out.timeNs = now;
        out.running = m_started && !st.xrun;
        return 0;
    }

    long write(const std::uint8_t* data, std::uint32_t frames) override
    {
        std::uint32_t left = frames;
        while (left > 0) {
            Platform::AlsaMmapArea area;
            const int begun = m_pcm.mmapBegin(left, area);
            if (begun < 0)
                return begun;
            if (area.frames == 0)
                return -EAGAIN;
            std::memcpy(area.data, data, static_cast<std::size_t>(area.frames) * m_frameBytes);
            const long committed = m_pcm.mmapCommit(area, area.frames);
            if (committed < 0)
                return committed;
            data += static_cast<std::size_t>(area.frames) * m_frameBytes;
            left -= area.frames;
            m_written += area.frames;
        }
        return frames;
    }

    int recover() override
    {
        m_started = false;
        m_written = 0;
        m_pcm.drop();
        return m_pcm.prepare();
    }

private:
    Platform::AlsaPcm& m_pcm;
    std::uint32_t m_frameBytes;
    std::uint32_t m_rate;
    DirectClock& m_clock;
    bool m_hardware;
    bool m_started = false;
    std::int64_t m_startNs = 0;
    std::uint64_t m_written = 0;
};

}  // namespace

void AlsaAudioHardware::m_runDirect(Writer& w, const std::function<void(const std::string&)>& lost)
{
    const auto rate = static_cast<std::uint32_t>(w.framesPerSecond);
    w.words->realtime.store(setRealtimeThreadPolicy(w.frames, rate));
    AlsaDirectRing ring(*w.pcm, w.frameBytes, rate, monotonicClock());
    DirectIoConfig config;
    config.rate = rate;
    config.cycleFrames = w.frames;
    config.frameBytes = w.frameBytes;
    config.channels = w.channels;
    config.silenceByte = w.idleByte;
    config.renderIdle = true;
    DirectIoLoop::Events events;
    bool silent = false;
    events.engineSilent = [&silent] { silent = true; };
    DirectIoLoop loop(ring, monotonicClock(), w.render, config, w.stop, events);
    loop.run();
    w.words->underruns.fetch_add(loop.counters().resyncs.load());
    if (silent && !w.stop.load())
        lost("the device did not start within 5 seconds");
    else if (loop.counters().restarts.load() > 0 && !w.stop.load())
        logMessage("ALSA: " + w.pcmName + " restarted " + std::to_string(loop.counters().restarts.load()) + " times", 2);
    // Leave the ring as the layer expects after any output thread: stopped, to be prepared.
    w.pcm->drop();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.finished = true;
    w.condition.notify_all();
}

}  // namespace Corvelane::Audio
