// Decode and conversion throughput on one generated minute of 24-bit stereo audio. The files
// come from $CVL_BENCH_DIR when set (compare-decoders.sh runs the reference tools on the same
// ones), else from a temporary folder made here.

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/conversion/RateConverter.h"
#include "audio/loaders/AudioFileReader.h"
#include "audio/loaders/AudioFileWavPackLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/output/StreamFormat.h"
#include "audio/source/AudioFileLoader.h"

using namespace Corvelane::Audio;

namespace {

std::string benchFolder()
{
    static const std::string folder = [] {
        if (const char* given = std::getenv("CVL_BENCH_DIR"))
            return std::string(given);
        const auto dir = std::filesystem::temp_directory_path() / "cvl-bench-audio";
        std::filesystem::create_directories(dir);
        const std::string wav = (dir / "tone.wav").string();
        if (!std::filesystem::exists(wav)) {
            const std::string q = "'" + dir.string() + "'";
            const int status = std::system(("sox -q -n -r 44100 -c 2 -b 24 " + q + "/tone.wav synth 60 sine 440 sine 1000 vol 0.7 && "
                                            "flac -s -f " + q + "/tone.wav -o " + q + "/tone.flac 2>/dev/null && "
                                            "wavpack -q -y " + q + "/tone.wav -o " + q + "/tone.wv")
                                               .c_str());
            (void)status;
        }
        return dir.string();
    }();
    return folder;
}

std::string url(const std::string& name)
{
    return "file://" + benchFolder() + "/" + name;
}

template <typename Source>
void decodeAll(benchmark::State& state, const std::string& name)
{
    std::vector<std::int32_t> buffer(65536 * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto source = std::make_shared<Source>(url(name), 2, "", false);
        if (!source->open(url(name))) {
            state.SkipWithError("cannot open");
            return;
        }
        std::int32_t status = 0;
        std::int64_t n;
        while ((n = source->readInterleavedInt32(buffer.data(), 65536, status)) > 0)
            frames += n;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeFlac(benchmark::State& state)
{
    decodeAll<FlacDecoderSource>(state, "tone.flac");
}
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond);

void BM_DecodeWavPack(benchmark::State& state)
{
    decodeAll<AudioFileWavPackLoader>(state, "tone.wv");
}
BENCHMARK(BM_DecodeWavPack)->Unit(benchmark::kMillisecond);

// 44.1 kHz to 192 kHz, both channels, with the SoX-style converter as the device default sets it.
void BM_RateConvert192(benchmark::State& state)
{
    AudioFileReader reader(url("tone.wav"), 2, "");
    if (!reader.open(url("tone.wav"))) {
        state.SkipWithError("cannot open");
        return;
    }
    const std::size_t total = std::size_t(reader.totalFrames);
    std::vector<double> left(total), right(total);
    double* planes[] = {left.data(), right.data()};
    std::int32_t status = 0;
    reader.readPlanar(planes, total, status);
    const std::int64_t block = 44100 * 5;
    for (auto _ : state) {
        for (double* plane : planes) {
            auto converter = RateConverter::createSox(44100, 192000, block, SoxRateSettings{99.5, 30000, 100.0, 66});
            std::vector<double> out(std::size_t(converter->maxOutput()));
            for (std::size_t at = 0; at < total; at += std::size_t(block)) {
                const std::int64_t n = std::min<std::int64_t>(block, std::int64_t(total - at));
                benchmark::DoNotOptimize(converter->process(plane + at, n, out.data(), converter->maxOutput()));
            }
            benchmark::DoNotOptimize(converter->flush(out.data(), converter->maxOutput()));
        }
    }
}
BENCHMARK(BM_RateConvert192)->Unit(benchmark::kMillisecond);

// The whole loading path of one FLAC track into a 24-in-32 integer slot, to set beside the
// bare decoder above.
void BM_LoadFlacIntoSlot(benchmark::State& state)
{
    AudioDeviceDescription device;
    const std::uint64_t capacity = 64ull * 1024 * 1024;
    // The slot memory is reserved once and reused, as the output engine does; its first
    // filling (page faults) is not part of the loading path.
    std::uint8_t* buffer = nullptr;
    std::uint64_t size = 0;
    for (auto _ : state) {
        auto loader = AudioFileLoader::create(url("tone.flac"), 2, device, "", "");
        if (!loader) {
            state.SkipWithError("cannot open");
            return;
        }
        loader->outputFormat = StreamFormat::makePcm(44100, 2, 32, 24, false, 0);
        loader->integerOutput = true;
        loader->prepareConversion();
        loader->setupMqa(false);
        loader->prepareProcessing(nullptr, false);
        std::atomic<std::int64_t> target{0}, loaded{0};
        std::atomic<std::uint32_t> slotState{0};
        std::int64_t position = 0, end = 0;
        loader->startLoading({&buffer, &size, capacity, &target, &loaded, &slotState, &position, &end, 0});
        loader->setHold(false);
        loader->taskFinished.wait();
        benchmark::DoNotOptimize(loaded.load());
        loader.reset();
    }
    if (buffer)
        ::munmap(buffer, size);
}
BENCHMARK(BM_LoadFlacIntoSlot)->Unit(benchmark::kMillisecond);

}  // namespace
