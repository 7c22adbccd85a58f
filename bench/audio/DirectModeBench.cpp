// SPDX-License-Identifier: GPL-3.0-or-later
// One Direct Mode cycle (render through the output's render path, hand the block to the
// ring) at 384 kHz, 512 frames of 32-bit stereo, as a fraction of the cycle's real time
// ("period_fraction"; 0.01 is 1 %). The ring is memory and the clock never sleeps, so the
// figure is the thread's own work per cycle.

#include "audio/output/DirectModeIo.h"
#include "bench/audio/PlayingOutput.h"
#include "tests/audio/output/TestPreferences.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using namespace Corvelane::Audio;

class MemoryRing final : public DirectRing {
public:
    explicit MemoryRing(std::uint32_t frameBytes) : m_bytes(kFrames * frameBytes), m_frameBytes(frameBytes) {}
    std::uint32_t ringFrames() const override { return kFrames; }
    int start() override { return 0; }
    int status(DirectRingStatus& out) override
    {
        // The head trails the writer by half the ring: never late, never full.
        out.running = true;
        // With 6000 frames written the head reads 1904; until more than 4096 are written it stays
        // at 0 rather than wrapping below zero.
        out.headFrame = m_written > kFrames / 2 ? m_written - kFrames / 2 : 0;
        out.timeNs = ++m_now;
        return 0;
    }
    long write(const std::uint8_t* data, std::uint32_t frames) override
    {
        // The modulo is taken per frame, so a block may straddle the end: frame 8192 lands at
        // offset 0.
        for (std::uint32_t i = 0; i < frames; ++i, ++m_written)
            std::memcpy(&m_bytes[(m_written % kFrames) * m_frameBytes], data + i * m_frameBytes, m_frameBytes);
        return frames;
    }
    int recover() override
    {
        m_written = 0;
        return 0;
    }

private:
    static constexpr std::uint32_t kFrames = 8192;
    // Declared before m_frameBytes and so built first, which is why its size comes from the
    // constructor's parameter.
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_frameBytes;
    std::uint64_t m_written = 0;
    std::int64_t m_now = 0;
};

class ImmediateClock final : public DirectClock {
public:
    // Moves on 1 ns per call, so time rises strictly however fast the loop runs.
    std::int64_t nowNs() override { return ++m_now; }
    void sleepUntil(std::int64_t) override {}

private:
    std::int64_t m_now = 0;
};

void directModeCycle(benchmark::State& state)
{
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kCycle = 512;
    constexpr std::uint32_t kCyclesPerRun = 1024;
    Testing::PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});
    Corvelane::Bench::PlayingOutput playing = Corvelane::Bench::startPlayingOutput(rate, kCycle);
    auto& output = playing.output;
    const std::int64_t frames = playing.frames;
    TrackSlot& slot = output->slotAt(0);

    DirectIoConfig config;
    config.rate = rate;
    config.cycleFrames = kCycle;
    config.frameBytes = 8;
    config.channels = 2;
    double seconds = 0;
    for (auto _ : state) {
        // One run renders 512 * 1024 = 524288 frames. Rewinding once fewer than two runs remain
        // keeps a run from reaching the track's end.
        if (slot.framesPlayed.load() > frames - 2 * kCycle * kCyclesPerRun)
            slot.framesPlayed.store(0);
        MemoryRing ring(config.frameBytes);
        ImmediateClock clock;
        std::atomic<bool> stop{false};
        std::uint32_t rendered = 0;
        DirectIoLoop loop(ring, clock,
                          [&](DeviceBufferList& list) {
                              const int result = output->render(list);
                              stop = ++rendered >= kCyclesPerRun;
                              return result;
                          },
                          config, stop);
        // Timed by hand so that allocating the ring stays out of period_fraction.
        const auto begin = std::chrono::steady_clock::now();
        loop.run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double period = static_cast<double>(kCycle) / rate;
    // At 384 kHz a period is 1.333 ms, so a run of 1024 cycles taking 13.65 ms gives 0.01.
    state.counters["period_fraction"] = seconds / (static_cast<double>(state.iterations()) * kCyclesPerRun) / period;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCyclesPerRun * kCycle * 8);
    output->shutdown(true);
    Corvelane::Dispatch::MainQueue::instance().clear();
}

BENCHMARK(directModeCycle)->Arg(384000)->Unit(benchmark::kMillisecond);

}  // namespace
