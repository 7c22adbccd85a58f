// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis library on 10 minutes of 24-bit / 96 kHz stereo fed from memory in blocks of
// 131072 frames, as the application feeds it: Quali/engine is every detector through the class
// interface (counter xRealTime: audio seconds per second of wall time, target >= 200);
// Quali/loudness/<ours|libebur128> is the loudness detector alone beside libebur128's
// integrated loudness and sample peak on the same float samples in the same run
// (compare-quali.sh prints the ratio, target <= 1.2).

#include "analysis/src/loudness/Loudness.h"
#include "analysis/src/veriloxquali/VeriloxQuali.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kRate = 96000;
constexpr uint32_t kChannels = 2;
constexpr uint64_t kFrames = uint64_t{kRate} * 600;
constexpr uint32_t kBlock = 131072;
// One minute of content, fed ten times over: the cost does not depend on repeating it.
constexpr uint64_t kPoolFrames = uint64_t{kRate} * 60 / kBlock * kBlock;

// Pink-ish noise plus tones, faded in, as 24-bit left-justified words and as floats.
struct Pool {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    Pool()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> white(-1.0f, 1.0f);
        ints.resize(kPoolFrames * kChannels);
        floats.resize(ints.size());
        float b0 = 0, b1 = 0, b2 = 0;
        for (uint64_t f = 0; f < kPoolFrames; ++f) {
            for (uint32_t c = 0; c < kChannels; ++c) {
                const float w = white(random);
                b0 = 0.99765f * b0 + w * 0.0990460f;
                b1 = 0.96300f * b1 + w * 0.2965164f;
                b2 = 0.57000f * b2 + w * 1.0526913f;
                const float tone = 0.2f * std::sin(static_cast<float>(f) * (c ? 0.031f : 0.017f));
                const float v = std::tanh(0.1f * (b0 + b1 + b2 + w * 0.1848f) + tone) * std::min(1.0f, f / 4800.0f);
                const auto word = static_cast<int32_t>(std::lround(v * 8388607.0f));
                ints[f * kChannels + c] = static_cast<int32_t>(static_cast<uint32_t>(word) << 8);
                floats[f * kChannels + c] = static_cast<float>(word) / 8388607.0f;
            }
        }
    }
};

const Pool& pool()
{
    static const Pool p;
    return p;
}

template <class Feed>
void feedTenMinutes(Feed feed)
{
    for (uint64_t done = 0; done < kFrames; done += kBlock) {
        const uint64_t at = done % kPoolFrames;
        feed(at * kChannels, static_cast<int32_t>(std::min<uint64_t>(kBlock, kFrames - done)));
    }
}

// detector: -1 every detector, else only the one of that index (bit resolution, channel, DC,
// bandwidth, loudness, analog click, hard cut).
void engine(benchmark::State& state, int detector)
{
    std::vector<int32_t> block(kBlock * kChannels);
    const auto& ints = pool().ints;
    for (auto _ : state) {
        auto q = VeriloxQuali::create(kChannels, kRate, 24, kFrames);
        if (detector >= 0) {
            void (VeriloxQuali::*switches[])(bool) = {
                &VeriloxQuali::enableBitResolution, &VeriloxQuali::enableChannel, &VeriloxQuali::enableDcDetection,
                &VeriloxQuali::enableBandwidth,     &VeriloxQuali::enableLoudness, &VeriloxQuali::enableAnalogClick,
                &VeriloxQuali::enableHardCut};
            for (int i = 0; i < 7; ++i) (q.get()->*switches[i])(i == detector);
        }
        feedTenMinutes([&](uint64_t offset, int32_t frames) {
            // The caller's buffer: the engine takes it as non-const.
            std::copy_n(ints.begin() + static_cast<std::ptrdiff_t>(offset), static_cast<size_t>(frames) * kChannels,
                        block.begin());
            q->process(block.data(), frames);
        });
        benchmark::DoNotOptimize(q->check());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void loudnessOurs(benchmark::State& state)
{
    const auto& floats = pool().floats;
    for (auto _ : state) {
        vxq::Loudness loudness(wavHeaderInfo_t(kChannels, kRate, 24, kFrames));
        loudness.init();
        feedTenMinutes([&](uint64_t offset, int32_t frames) { loudness.process(floats.data() + offset, frames); });
        float lufs = 0, dbfs = 0;
        loudness.check(lufs, dbfs);
        benchmark::DoNotOptimize(lufs);
    }
}

void loudnessLibebur128(benchmark::State& state)
{
    const auto& floats = pool().floats;
    for (auto _ : state) {
        ebur128_state* meter = ebur128_init(kChannels, kRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
        feedTenMinutes([&](uint64_t offset, int32_t frames) {
            ebur128_add_frames_float(meter, floats.data() + offset, static_cast<size_t>(frames));
        });
        double lufs = 0, peak = 0;
        ebur128_loudness_global(meter, &lufs);
        ebur128_sample_peak(meter, 0, &peak);
        benchmark::DoNotOptimize(lufs);
        ebur128_destroy(&meter);
    }
}

} // namespace

BENCHMARK_CAPTURE(engine, all, -1)->Name("Quali/engine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, bitResolution, 0)->Name("Quali/detector/bitResolution")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, channel, 1)->Name("Quali/detector/channel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, dc, 2)->Name("Quali/detector/dc")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, bandwidth, 3)->Name("Quali/detector/bandwidth")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, loudness, 4)->Name("Quali/detector/loudness")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, analogClick, 5)->Name("Quali/detector/analogClick")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(engine, hardCut, 6)->Name("Quali/detector/hardCut")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loudnessOurs)->Name("Quali/loudness/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(loudnessLibebur128)->Name("Quali/loudness/libebur128")->Unit(benchmark::kMillisecond)->UseRealTime();
