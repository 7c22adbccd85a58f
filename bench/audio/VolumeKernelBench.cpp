// SPDX-License-Identifier: GPL-3.0-or-later
// The output kernels on 8,192 stereo frames, one benchmark per layout, beside memcpy of the
// same number of output bytes (Kernel/<layout>/copy). compare-kernels.sh prints the ratios.

#include "audio/output/VolumeKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Corvelane::Audio;

// Counts interleaved samples, not frames: 8192 frames of two channels make 16384.
constexpr std::size_t kSamples = 8192 * 2;

// The index is the benchmark's argument. The default takes 5 and anything above it, so a new
// layout needs its own case here and a wider range in both registrations below.
StreamFormat layout(int which)
{
    const auto be = StreamFormat::bigEndian;
    switch (which) {
    case 0: return StreamFormat::makePcm(44100, 2, 16, 16, false, 0);
    case 1: return StreamFormat::makePcm(44100, 2, 24, 24, false, 0);
    case 2: return StreamFormat::makePcm(44100, 2, 32, 24, false, StreamFormat::alignedLow);
    case 3: return StreamFormat::makePcm(44100, 2, 32, 32, false, 0);
    case 4: return StreamFormat::makePcm(44100, 2, 32, 32, false, be);
    default: return StreamFormat::makePcm(44100, 2, 32, 32, true, 0);
    }
}

std::vector<double> input()
{
    std::vector<double> samples(kSamples);
    // Peaks come near 1.1, past full scale; times the 0.8 gain that kernel() sets, that is 0.88.
    for (std::size_t i = 0; i < kSamples; ++i) samples[i] = std::sin(static_cast<double>(i) * 0.01) * 1.1;
    return samples;
}

void kernel(benchmark::State& state)
{
    const auto format = layout(static_cast<int>(state.range(0)));
    auto processor = makeVolumeProcessor(format, 8192);
    processor->setGain(0.8, false);
    const auto samples = input();
    // Sized in bytes from the format's sample width: at 16 bits, 16384 * 16 / 8 = 32768.
    std::vector<std::uint8_t> out(kSamples * format.bitsPerSample / 8);
    for (auto _ : state) {
        // The gain is read back from the processor, so setGain has to come before the loop.
        processor->kernel(samples.data(), out.data(), kSamples, processor->gain);
        benchmark::DoNotOptimize(out.data());
    }
}

void copy(benchmark::State& state)
{
    const auto format = layout(static_cast<int>(state.range(0)));
    // Same size formula as kernel()'s output, which keeps the two timings comparable.
    const std::vector<std::uint8_t> from(kSamples * format.bitsPerSample / 8, 1);
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Keeps the compiler from dropping a copy whose result nothing reads.
        benchmark::DoNotOptimize(to.data());
    }
}

}  // namespace

// Layouts: 0 16-bit, 1 24-bit packed, 2 24 in 32 low-aligned, 3 32-bit, 4 32-bit big-endian, 5 float.
BENCHMARK(kernel)->Name("Kernel/ours")->DenseRange(0, 5);
BENCHMARK(copy)->Name("Kernel/copy")->DenseRange(0, 5);
