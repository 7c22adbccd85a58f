// SPDX-License-Identifier: GPL-3.0-or-later
// PCM to DSD, stereo 44.1 kHz to DSD128, DSD256 and DSD512 (route 7), beside libsoxr's
// resampling of the same input alone, in the same run. Run it on two cores:
//   taskset -c 0,1 build-rel/bench/cvl_bench_audio --benchmark_filter='PcmToDsd|ResampleOnly'
// or on 1, 2 and 4 cores in turn with dsd-upsampling-cores.sh.
// "realtime" is seconds of music per second of wall time; "peakMiB" the process's peak
// resident memory after the conversion.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <atomic>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "audio/conversion/AudioDSDUpsampler.h"
#include "audio/conversion/RateConverter.h"
#include "platform/dispatch/Dispatch.h"

using namespace Corvelane::Audio;

namespace {

constexpr std::uint32_t InputRate = 44100;
constexpr int Seconds = 10;
constexpr std::int64_t RunFrames = InputRate;  // one-second runs, as the loading task hands them in

std::vector<double> music(unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> v(std::size_t(InputRate) * Seconds);
    for (std::size_t n = 0; n < v.size(); ++n)
        v[n] = 0.3 * std::sin(2 * M_PI * 440 * double(n) / InputRate) +
               0.1 * std::sin(2 * M_PI * 5000 * double(n) / InputRate) + noise(random);
    return v;
}

AudioDeviceDescription nativeDevice()
{
    AudioDeviceDescription d;
    d.channelCount = 2;
    d.sampleRates = {44100, 2822400, 5644800, 11289600, 22579200};
    OutputStreamInfo stream;
    stream.channelCount = 2;
    for (std::uint32_t rate : {2822400u, 5644800u, 11289600u, 22579200u})
        stream.virtualFormats.push_back(StreamFormat::makeDsd(rate, 2, 8, StreamFormat::nonMixable));
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    return d;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// CPU seconds the whole process has used, every thread counted.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// `channels` channels of music through the upsampler; on a loaded machine "cpuPerSecond" (CPU
// seconds per second of music, all threads) tells what idle cores would give where
// "realtime" cannot: n idle cores keep up while cpuPerSecond stays below n and no one
// channel's own share (the one-channel run's cpuPerSecond) passes 1.
void convert(benchmark::State& state, std::uint32_t channels)
{
    const auto multiple = std::uint32_t(state.range(0));
    const std::vector<double> left = music(1), right = music(2);
    std::vector<std::int32_t> indices = {0, 1};
    indices.resize(channels);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        auto u = AudioDSDUpsampler::create(InputRate, multiple, channels, channels, indices, nativeDevice());
        std::vector<double> out(std::size_t(u->maxOutputSamples(RunFrames) * 2));
        for (std::int64_t at = 0; at <= std::int64_t(left.size()); at += RunFrames) {
            const std::int64_t n = std::min<std::int64_t>(RunFrames, std::int64_t(left.size()) - at);
            const double* in[2] = {left.data() + at, right.data() + at};
            benchmark::DoNotOptimize(u->process(in, n, out.data(), 2, u->maxOutputSamples(RunFrames), nullptr));
            if (n == 0)
                break;
        }
    }
    const double played = double(Seconds) * double(state.iterations());
    state.counters["realtime"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
    state.counters["cpuPerSecond"] = (processCpuSeconds() - cpuBefore) / played;
    state.counters["peakMiB"] = peakMiB();
}

void PcmToDsd(benchmark::State& state) { convert(state, 2); }
void PcmToDsdOneChannel(benchmark::State& state) { convert(state, 1); }

// The resampling stage's work alone: both channels side by side on the pool, as the stage
// tasks run them.
void ResampleOnly(benchmark::State& state)
{
    const auto rate = std::uint32_t(state.range(0)) * 44100;
    const std::vector<double> left = music(1), right = music(2);
    for (auto _ : state) {
        std::atomic<int> done{0};
        for (const std::vector<double>* channel : {&left, &right}) {
            Corvelane::Dispatch::runAsync([&, channel] {
                // The stage's own pieces: a twentieth of a second in, room for a few times its output.
                const std::int64_t piece = InputRate / 20;
                auto converter = RateConverter::createR8brain(InputRate, rate, std::uint64_t(piece), R8brainSettings{99.5, 218, true});
                std::vector<double> out(std::size_t(piece) * (rate / InputRate) * 4);
                for (std::int64_t at = 0; at < std::int64_t(channel->size()); at += piece) {
                    for (std::int64_t taken = 0, consumed = 0; taken < piece; taken += consumed)
                        benchmark::DoNotOptimize(converter->process(channel->data() + at + taken, piece - taken, out.data(),
                                                                    std::int64_t(out.size()), consumed));
                }
                while (converter->flush(out.data(), std::int64_t(out.size())) > 0) {
                }
                done.fetch_add(1);
            }, Corvelane::Dispatch::Priority::Low);
        }
        while (done.load() < 2)
            std::this_thread::yield();
    }
    state.counters["realtime"] =
        benchmark::Counter(double(Seconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PcmToDsd)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PcmToDsdOneChannel)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ResampleOnly)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
