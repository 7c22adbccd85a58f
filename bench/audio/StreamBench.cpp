// Network stream input on loopback: an HLS stream (TS segments with AAC) decoded through the
// factory's source, a transport stream's audio demultiplexed, and the HTTP reader's
// throughput. The addresses and files come from compare-streams.sh, which times ffmpeg and
// curl on the same ones; without them the benchmarks skip.

#include <benchmark/benchmark.h>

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
        source->processChannels = source->channels;
        std::vector<float> buffer(4096 * source->channels);
        std::int32_t status = 0;
        frames = 0;
        for (;;) {
            const std::int64_t n = source->readInterleavedFloat(buffer.data(), 4096, status);
            if (n <= 0)
                break;
            frames += n;
            if (status != 0)
                break;
        }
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

}  // namespace
