// SPDX-License-Identifier: GPL-3.0-or-later
// Network stream input on loopback: an HLS stream (TS segments with AAC) decoded through the
// factory's source, a transport stream's audio demultiplexed, and the HTTP reader's
// throughput, and the DASH source's CPU while its segment trickles in. The addresses and files
// come from compare-streams.sh, which times ffmpeg and curl on the same ones and serves the
// slow segment; without them the benchmarks skip.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/source/AudioFileLoader.h"
#include "audio/stream/MtsStreamDemuxer.h"
#include "audio/stream/UrlReader.h"

using namespace Corvelane;
using namespace Corvelane::Audio;

namespace {

const char* given(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Frames the source gives, read to its end or its first error.
std::int64_t playToEnd(AudioFileLoader& source)
{
    source.processChannels = source.channels;
    std::vector<float> buffer(4096 * source.channels);
    std::int32_t status = 0;
    std::int64_t frames = 0;
    for (;;) {
        const std::int64_t n = source.readInterleavedFloat(buffer.data(), 4096, status);
        if (n <= 0)
            break;
        frames += n;
        if (status != 0)
            break;
    }
    return frames;
}

void BM_HlsDecode(benchmark::State& state)
{
    const char* url = given("CVL_BENCH_HLS_URL");
    if (!url) {
        state.SkipWithError("CVL_BENCH_HLS_URL not set");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto source = AudioFileLoader::create(url, 8, AudioDeviceDescription::makeOffline(),
                                              "application/vnd.apple.mpegurl", "");
        if (!source) {
            state.SkipWithError("the stream does not open");
            return;
        }
        frames = playToEnd(*source);
        source->release();
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_HlsDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TsDemux(benchmark::State& state)
{
    const char* path = given("CVL_BENCH_TS_FILE");
    if (!path) {
        state.SkipWithError("CVL_BENCH_TS_FILE not set");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto source = std::make_shared<File::UrlReader>(std::string("file://") + path, "");
        MtsStreamDemuxer demuxer(source);
        if (!demuxer.start()) {
            state.SkipWithError("no transport stream");
            return;
        }
        std::vector<char> buffer(65536);
        bytes = 0;
        for (std::int64_t n; (n = demuxer.read(buffer.data(), buffer.size())) > 0;)
            bytes += n;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TsDemux)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ReaderThroughput(benchmark::State& state)
{
    const char* url = given("CVL_BENCH_FILE_URL");
    if (!url) {
        state.SkipWithError("CVL_BENCH_FILE_URL not set");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        File::UrlReader reader(url, "");
        std::vector<char> buffer(65536);
        bytes = 0;
        for (std::int64_t n; (n = reader.read(buffer.data(), buffer.size())) > 0;)
            bytes += n;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReaderThroughput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Seconds of CPU the whole process has used, user and system.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A DASH presentation whose media segment the server sends a few kilobytes at a time: opened
// and played to its end, nearly all of it waiting for the segment. `cpu_percent` is the
// process's CPU over the wall time of that (its decoding of a few seconds of AAC included).
void BM_DashSlowSegmentCpu(benchmark::State& state)
{
    const char* url = given("CVL_BENCH_DASH_URL");
    if (!url) {
        state.SkipWithError("CVL_BENCH_DASH_URL not set");
        return;
    }
    double cpu = 0, wall = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        auto source =
            AudioFileLoader::create(url, 8, AudioDeviceDescription::makeOffline(), "application/dash+xml", "");
        if (!source) {
            state.SkipWithError("the presentation does not open");
            return;
        }
        frames = playToEnd(*source);
        source->release();
        source.reset();
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["frames"] = double(frames);
    state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
}
BENCHMARK(BM_DashSlowSegmentCpu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
