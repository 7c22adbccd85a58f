// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/DirectModeIo.h"

#include "foundation/log/Log.h"
#include "platform/process/RealtimeThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace Corvelane::Audio {

namespace {

// Feeds a device ring from one thread: each pass renders a block, sleeps on a monotonic clock
// until shortly before the ring needs it, then writes it. The timing derived from rate, cycle and
// offset fixes how early that wake-up comes. The write position is compared with the ring's
// reported head to choose between waiting for room, skipping ahead over silence and writing at
// once. A failed status or write, or an xrun, restarts the ring and its position count, and the
// stop flag ends the loop.
constexpr int kDirectPriority = 70;
std::atomic<bool> g_refusalLogged{false};

class MonotonicClock final : public DirectClock {
public:
    std::int64_t nowNs() override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }
    void sleepUntil(std::int64_t ns) override
    {
        if (ns <= 0)
            return;
        timespec due{};
        due.tv_sec = ns / 1000000000LL;
        due.tv_nsec = ns % 1000000000LL;
        // The due time is absolute, so a sleep cut short by a signal resumes with the same value
        // and does not drift. A time already past returns at once.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
    }
};

}  // namespace

// Shorter periods get a larger computation budget: 512 frames at 48000 Hz last 10666666 ns and get
// 100000, while 64 frames last 1333333 ns and get 500000. A zero rate returns the default policy,
// ahead of the division.
RealtimePolicy realtimeThreadPolicy(std::uint32_t frames, std::uint32_t rate)
{
    RealtimePolicy policy;
    if (rate == 0)
        return policy;
    policy.periodNs = static_cast<std::uint64_t>(frames) * 1000000000ULL / rate;
    std::uint64_t computation = 100000;
    if (policy.periodNs < 1500000)
        computation = 500000;
    else if (policy.periodNs <= 4443999)
        computation = 300000;
    // The budget may not exceed the period: 16 frames at 48000 Hz last 333333 ns, which replaces
    // the 500000.
    policy.computationNs = std::min(computation, policy.periodNs);
    policy.constraintNs = policy.periodNs;
    return policy;
}

bool setRealtimeThreadPolicy(std::uint32_t frames, std::uint32_t rate)
{
    // SCHED_FIFO has no period of its own; the figures still bound what a cycle may cost.
    (void)realtimeThreadPolicy(frames, rate);
    if (Platform::raiseToRealtime(kDirectPriority))
        return true;
    // The exchange lets a single refusal per process reach the log, however many threads ask.
    if (!g_refusalLogged.exchange(true))
        logMessage("Direct Mode: real-time scheduling not allowed, the I/O thread runs at normal priority", 2);
    return false;
}

DirectClock& monotonicClock()
{
    static MonotonicClock clock;
    return clock;
}

DirectIoTiming directIoTiming(const DirectIoConfig& config)
{
    DirectIoTiming timing;
    if (config.rate == 0)
        return timing;
    timing.nsPerFrame = 1e9 / config.rate;
    timing.cycleNs = static_cast<std::uint64_t>(config.cycleFrames * timing.nsPerFrame);
    // The device offset is a number of frames: it joins the lead as time.
    timing.leadNs = timing.cycleNs + timing.marginNs + static_cast<std::uint64_t>(config.offsetFrames * timing.nsPerFrame);
    return timing;
}

DirectIoLoop::DirectIoLoop(DirectRing& ring, DirectClock& clock, RenderFunction render, DirectIoConfig config,
                           const std::atomic<bool>& stop, Events events)
    : m_ring(ring),
      m_clock(clock),
      m_render(std::move(render)),
      m_config(config),
      m_timing(directIoTiming(config)),
      m_stop(stop),
      m_events(std::move(events))
{
    m_config.cycleFrames = std::max<std::uint32_t>(m_config.cycleFrames, 1);
    m_block.assign(static_cast<std::size_t>(m_config.cycleFrames) * m_config.frameBytes, 0);
    m_silence.assign(m_block.size(), m_config.silenceByte);
}

// Estimates when the head will reach the write position and subtracts the lead. The difference is
// taken in double because it turns negative once the head has passed the write position, where
// unsigned subtraction would wrap.
std::int64_t DirectIoLoop::m_dueNs(const DirectRingStatus& status) const
{
    const double ahead = static_cast<double>(m_write) - static_cast<double>(status.headFrame);
    return status.timeNs + static_cast<std::int64_t>(ahead * m_timing.nsPerFrame) -
           static_cast<std::int64_t>(m_timing.leadNs);
}

bool DirectIoLoop::m_fill(std::uint64_t toFrame)
{
    while (m_write < toFrame) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(toFrame - m_write, m_config.cycleFrames));
        if (m_config.renderIdle && m_render) {
            // The buffer is refilled for each chunk because the render function may have left its
            // idle signal in it.
            std::fill(m_silence.begin(), m_silence.end(), m_config.silenceByte);
            DeviceBufferList list;
            list.count = 1;
            list.idleOnly = true;
            list.buffers[0] = DeviceBuffer{m_config.channels, frames * m_config.frameBytes, m_silence.data()};
            m_render(list);
        }
        const long written = m_ring.write(m_silence.data(), frames);
        if (written < 0)
            return false;
        m_write += frames;
    }
    return true;
}

bool DirectIoLoop::m_startRing()
{
    m_write = 0;
    // The first block goes well ahead of the play head: 1024 frames and twice the offset.
    if (!m_fill(kFirstBlockAhead + 2ULL * m_config.offsetFrames))
        return false;
    m_ring.start();
    // About five seconds of cycles for the ring to report that it runs.
    const std::uint64_t attempts = static_cast<std::uint64_t>(m_config.rate) * 5 / m_config.cycleFrames;
    // At 48000 Hz with 512-frame cycles this makes 469 checks with 468 sleeps between them. A stop
    // request ends the wait without raising engineSilent.
    for (std::uint64_t attempt = 0; attempt <= attempts && !m_stop.load(); ++attempt) {
        DirectRingStatus status;
        if (m_ring.status(status) >= 0 && status.running)
            return true;
        if (attempt < attempts)
            m_clock.sleepUntil(m_clock.nowNs() + static_cast<std::int64_t>(m_timing.cycleNs));
    }
    if (!m_stop.load() && m_events.engineSilent)
        m_events.engineSilent();
    return false;
}

void DirectIoLoop::m_resync()
{
    m_counters.resyncs.fetch_add(1);
    // The flag stays set until a block is written, so a second resync with no block in between
    // counts as a restart and is reported with its result code.
    const bool again = m_justResynced;
    if (again)
        logMessage("Strong issue, need to restart playback", 0);
    m_ring.recover();
    const bool running = m_startRing();
    m_justResynced = true;
    if (again) {
        m_counters.restarts.fetch_add(1);
        const int code = running ? 0 : -EIO;
        logMessage("Restarted: " + std::to_string(code), 0);
        if (m_events.restarted)
            m_events.restarted(code);
    }
}

void DirectIoLoop::run()
{
    if (m_stop.load() || !m_startRing())
        return;
    const std::uint32_t cycle = m_config.cycleFrames;
    // At least one cycle, so a block can fit and the division for the wrap count never has a zero
    // divisor.
    const std::uint64_t ring = std::max<std::uint32_t>(m_ring.ringFrames(), cycle);
    DeviceBufferList list;
    list.count = 1;
    while (!m_stop.load()) {
        list.buffers[0] = DeviceBuffer{m_config.channels, static_cast<std::uint32_t>(m_block.size()), m_block.data()};
        m_render(list);
        DirectRingStatus status;
        if (m_ring.status(status) < 0 || status.xrun) {
            m_resync();
            continue;
        }
        m_clock.sleepUntil(m_dueNs(status));
        if (m_stop.load()) {
            // A block already rendered may hold the end of a track: hand it over before
            // leaving, the ring is dropped after the thread ends anyway.
            if (m_ring.write(m_block.data(), cycle) >= 0) {
                m_write += cycle;
                m_counters.blocks.fetch_add(1);
            }
            break;
        }
        // The head has moved during the sleep, so the room and lateness checks below need a fresh
        // reading.
        if (m_ring.status(status) < 0 || status.xrun) {
            m_resync();
            continue;
        }
        if (m_write + cycle > status.headFrame + ring) {
            // Too far ahead for the ring: wait until the head has made room, a frame's time
            // more than it seems to need, since the head is read truncated.
            m_counters.sleeps.fetch_add(1);
            while (m_write + cycle > status.headFrame + ring && !m_stop.load() && !status.xrun) {
                // With a 4096-frame ring, 512-frame cycles, the head at 10000 and the write
                // position at 13700, 116 frames are missing and 117 are waited for. The loop
                // condition keeps this unsigned sum above zero.
                const std::uint64_t missing = m_write + cycle - status.headFrame - ring + 1;
                m_clock.sleepUntil(m_clock.nowNs() + static_cast<std::int64_t>(missing * m_timing.nsPerFrame));
                if (m_ring.status(status) < 0)
                    break;
            }
        }
        const std::uint64_t head = status.headFrame;
        if (m_write <= head + m_config.offsetFrames) {
            // Late: skip ahead in whole cycles to two cycles and twice the offset past the head.
            std::uint64_t target = head + 2ULL * m_config.offsetFrames + 2ULL * cycle;
            std::uint64_t to = m_write;
            // With no offset, 512-frame cycles, the head at 10000 and the write position at 9900,
            // the target is 11024 and the position moves to 11436. The gap is filled with idle
            // frames, and the block already rendered follows them.
            while (to <= target)
                to += cycle;
            m_counters.jumps.fetch_add(1);
            if (!m_fill(to)) {
                m_resync();
                continue;
            }
        }
        const std::uint64_t before = m_write;
        if (m_ring.write(m_block.data(), cycle) < 0) {
            m_resync();
            continue;
        }
        m_write += cycle;
        m_justResynced = false;
        m_counters.blocks.fetch_add(1);
        // The quotient changes when a write reaches or crosses a multiple of the ring size: with
        // 4096 frames, going from 3900 to 4412 counts one wrap.
        if (m_write / ring != before / ring)
            m_counters.wraps.fetch_add(1);
    }
}

}  // namespace Corvelane::Audio
