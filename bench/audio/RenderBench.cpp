// SPDX-License-Identifier: GPL-3.0-or-later
// The render callback's cost per I/O cycle, stereo 32-bit into the in-process device, as a
// fraction of the cycle's real time: the mean ("period_fraction"; 0.01 is 1 %) and the
// worst cycles, the 99.9th percentile ("p999_fraction"). A cycle is the ALSA layer's period
// (5 ms), and the notifier is posted from inside it as in playback.

#include "audio/output/AlsaAudioHardware.h"
#include "bench/audio/PlayingOutput.h"
#include "tests/audio/output/TestPreferences.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace Corvelane::Audio;

void renderCycle(benchmark::State& state)
{
    Corvelane::Dispatch::MainQueue::instance().bindToCurrentThread();
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const auto cycleFrames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) *
                                                        AlsaAudioHardware::kPeriodMicroseconds / 1000000);
    Testing::PreferencesScope prefs({{"HogMode", 1}, {"IntegerMode", 1}, {"MaxAudioBufferSize", 128}});

    Corvelane::Bench::PlayingOutput playing = Corvelane::Bench::startPlayingOutput(rate, cycleFrames);
    auto& hardware = playing.hardware;
    auto& output = playing.output;
    const auto id = playing.deviceId;
    const std::int64_t frames = playing.frames;

    TrackSlot& slot = output->slotAt(0);
    const std::int64_t rewindAt = frames - 4 * cycleFrames;
    double seconds = 0;
    std::vector<double> cycles;
    cycles.reserve(1 << 20);
    for (auto _ : state) {
        if (slot.framesPlayed.load() > rewindAt)
            slot.framesPlayed.store(0);
        const auto begin = std::chrono::steady_clock::now();
        hardware->runCycles(id, 1);
        const double cycle = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        seconds += cycle;
        cycles.push_back(cycle);
    }
    const double period = static_cast<double>(cycleFrames) / rate;
    const auto at = cycles.begin() + static_cast<std::ptrdiff_t>(cycles.size() * 999 / 1000);
    std::nth_element(cycles.begin(), at, cycles.end());
    state.counters["period_fraction"] = seconds / static_cast<double>(state.iterations()) / period;
    state.counters["p999_fraction"] = cycles.empty() ? 0.0 : *at / period;
    state.counters["cycle_frames"] = cycleFrames;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * cycleFrames * 8);
    output->shutdown(true);
    Corvelane::Dispatch::MainQueue::instance().clear();
}

BENCHMARK(renderCycle)->Arg(44100)->Arg(192000)->Arg(384000);

}  // namespace
