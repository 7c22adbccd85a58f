// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Direct Mode's own I/O: a real-time thread that renders one cycle at a time and hands it to
// the device's mmap ring shortly before the play head reaches it. The ring and the clock are
// interfaces so the same loop runs on ALSA and on a simulated ring with a fake clock.

#include "audio/output/AudioHardware.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace Corvelane::Audio {

// Time-constraint figures of a thread that renders `frames` frames per cycle at `rate`: the
// cycle period, the computation time it is given (0.5 ms for short cycles, 0.3 ms up to
// about 4.4 ms, 0.1 ms above, never more than the period) and the constraint (the period).
struct RealtimePolicy {
    std::uint64_t periodNs = 0;
    std::uint64_t computationNs = 0;
    std::uint64_t constraintNs = 0;
    bool preemptible = true;
};
RealtimePolicy realtimeThreadPolicy(std::uint32_t frames, std::uint32_t rate);
// Moves the calling thread to SCHED_FIFO for that policy. Without the privilege it stays at
// normal priority, logs one line per process, and returns false. Any thread.
bool setRealtimeThreadPolicy(std::uint32_t frames, std::uint32_t rate);

// Where the play head is: frames played since the ring started, and when that was read.
struct DirectRingStatus {
    bool running = false;
    bool xrun = false;
    std::uint64_t headFrame = 0;
    std::int64_t timeNs = 0;
};

// A device ring written ahead of its play head. Output thread only.
class DirectRing {
public:
    virtual ~DirectRing() = default;
    virtual std::uint32_t ringFrames() const = 0;
    // Starts playing what was written so far.
    virtual int start() = 0;
    virtual int status(DirectRingStatus& out) = 0;
    // Copies `frames` frames at the write position (wrapping as needed); ALSA's negative
    // error on failure, -EPIPE once the play head overtook the writer.
    virtual long write(const std::uint8_t* data, std::uint32_t frames) = 0;
    // After an under-run: back to a prepared, empty ring (head and write position at 0).
    virtual int recover() = 0;
};

class DirectClock {
public:
    virtual ~DirectClock() = default;
    virtual std::int64_t nowNs() = 0;
    virtual void sleepUntil(std::int64_t ns) = 0;
};
// CLOCK_MONOTONIC and clock_nanosleep to absolute times.
DirectClock& monotonicClock();

struct DirectIoConfig {
    std::uint32_t rate = 44100;
    std::uint32_t cycleFrames = 512;
    // Frames the device keeps between its play head and what it still accepts.
    std::uint32_t offsetFrames = 0;
    std::uint32_t frameBytes = 4;
    std::uint32_t channels = 2;
    // Byte of one idle frame (0 for PCM, the DSD idle pattern otherwise).
    std::uint8_t silenceByte = 0;
    // The render function also fills the idle stretches (asked with `idleOnly`), over the
    // silence byte: a PCM device carrying DoP must see its markers there, never plain zeros.
    bool renderIdle = false;
};

// The loop's fixed times, all in nanoseconds: a cycle, the 125 µs margin, and the lead with
// which a block is handed over (cycle + margin + the device offset, converted from frames).
struct DirectIoTiming {
    double nsPerFrame = 0;
    std::uint64_t cycleNs = 0;
    std::uint64_t marginNs = 125000;
    std::uint64_t leadNs = 0;
};
DirectIoTiming directIoTiming(const DirectIoConfig& config);

class DirectIoLoop {
public:
    static constexpr std::uint32_t kFirstBlockAhead = 1024;

    struct Counters {
        std::atomic<std::uint64_t> blocks{0};
        std::atomic<std::uint64_t> wraps{0};
        std::atomic<std::uint64_t> sleeps{0};
        std::atomic<std::uint64_t> jumps{0};
        std::atomic<std::uint64_t> resyncs{0};
        std::atomic<std::uint64_t> restarts{0};
    };
    // What the loop reports; the owner forwards each to the main queue.
    struct Events {
        // The ring never ran within about 5 seconds.
        std::function<void()> engineSilent;
        // The loop could not catch up and started the ring again with this result.
        std::function<void(int)> restarted;
    };

    DirectIoLoop(DirectRing& ring, DirectClock& clock, RenderFunction render, DirectIoConfig config,
                 const std::atomic<bool>& stop, Events events = {});
    // Runs until `stop` is set or the ring never starts. Output thread; allocates nothing
    // once it runs.
    void run();
    const Counters& counters() const { return m_counters; }
    // Absolute frame (since the ring last started) at which the next block goes.
    std::uint64_t writeFrame() const { return m_write; }

private:
    bool m_startRing();
    bool m_fill(std::uint64_t toFrame);
    void m_resync();
    std::int64_t m_dueNs(const DirectRingStatus& status) const;

    DirectRing& m_ring;
    DirectClock& m_clock;
    RenderFunction m_render;
    DirectIoConfig m_config;
    DirectIoTiming m_timing;
    const std::atomic<bool>& m_stop;
    Events m_events;
    Counters m_counters;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_silence;
    std::uint64_t m_write = 0;
    bool m_justResynced = false;
};

}  // namespace Corvelane::Audio
