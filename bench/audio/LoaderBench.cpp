// SPDX-License-Identifier: GPL-3.0-or-later
// Decode and conversion throughput on one generated minute of 24-bit stereo audio. The files
// come from $CVL_BENCH_DIR when set (compare-decoders.sh runs the reference tools on the same
// ones), else from a temporary folder made here.

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "audio/conversion/RateConverter.h"
#include "audio/loaders/AudioFileReader.h"
#include "audio/loaders/AudioFileWavPackLoader.h"
#include "audio/loaders/FlacDecoderSource.h"
#include "audio/output/StreamFormat.h"
#include "audio/source/AudioFileLoader.h"
#include "platform/soxr/SoxrResampler.h"

#include <FLAC/stream_decoder.h>
#include <soxr.h>

using namespace Corvelane::Audio;
namespace Platform = Corvelane::Platform;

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
                                            "wavpack -q -y " + q + "/tone.wav -o " + q + "/tone.wv && "
                                            "ffmpeg -v error -y -i " + q + "/tone.wav -c:a libvorbis -q:a 6 " + q + "/vorbis.ogg && "
                                            "ffmpeg -v error -y -i " + q + "/tone.wav -c:a libopus -b:a 160k " + q + "/opus.ogg")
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

// Decodes the whole file on every iteration into a reused buffer, or, with `track`, into
// consecutive memory of `trackFrames` frames as loading a slot does.
template <typename Source>
void decodeAll(benchmark::State& state, const std::string& name, std::int32_t* track = nullptr, std::size_t trackFrames = 0)
{
    constexpr std::size_t Chunk = 65536;
    std::vector<std::int32_t> buffer(track ? 0 : Chunk * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        std::shared_ptr<Source> source;
        if constexpr (std::is_same_v<Source, AudioFileReader>)
            source = std::make_shared<Source>(url(name), 2, "");
        else
            source = std::make_shared<Source>(url(name), 2, "", false);
        if (!source->open(url(name))) {
            state.SkipWithError("cannot open");
            return;
        }
        std::int32_t status = 0;
        std::size_t at = 0;  // frames written into `track`
        while (true) {
            std::int32_t* into = track ? track + 2 * at : buffer.data();
            const std::size_t want = track ? std::min(Chunk, trackFrames - at) : Chunk;
            const std::int64_t n = want ? source->readInterleavedInt32(into, want, status) : 0;
            if (n <= 0)
                break;
            frames += n;
            if (track)
                at += std::size_t(n);
        }
        benchmark::DoNotOptimize(track ? track : buffer.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_DecodeFlac(benchmark::State& state)
{
    decodeAll<FlacDecoderSource>(state, "tone.flac");
}
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeWavPack(benchmark::State& state)
{
    decodeAll<AudioFileWavPackLoader>(state, "tone.wv");
}
BENCHMARK(BM_DecodeWavPack)->Unit(benchmark::kMillisecond);

// Ogg Vorbis and Opus go through FFmpeg, chosen by content like any .ogg file.
void BM_DecodeOggVorbis(benchmark::State& state)
{
    decodeAll<AudioFileReader>(state, "vorbis.ogg");
}
BENCHMARK(BM_DecodeOggVorbis)->Unit(benchmark::kMillisecond);

void BM_DecodeOggOpus(benchmark::State& state)
{
    decodeAll<AudioFileReader>(state, "opus.ogg");
}
BENCHMARK(BM_DecodeOggOpus)->Unit(benchmark::kMillisecond);

// Track memory for the benchmarks that write a whole track, reserved once like slot memory.
struct TrackMemory {
    static constexpr std::size_t Capacity = 64ull * 1024 * 1024;
    void* memory = ::mmap(nullptr, Capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ~TrackMemory()
    {
        if (memory != MAP_FAILED)
            ::munmap(memory, Capacity);
    }
    std::int32_t* words() const { return memory == MAP_FAILED ? nullptr : static_cast<std::int32_t*>(memory); }
    static constexpr std::size_t stereoFrames() { return Capacity / sizeof(std::int32_t) / 2; }
};

// The bare decoder writing the whole track once into memory of the slot's kind, as loading
// does: the baseline for what the conversion chain adds.
void BM_DecodeFlacIntoMemory(benchmark::State& state)
{
    TrackMemory memory;
    if (!memory.words()) {
        state.SkipWithError("no memory");
        return;
    }
    decodeAll<FlacDecoderSource>(state, "tone.flac", memory.words(), TrackMemory::stereoFrames());
}
BENCHMARK(BM_DecodeFlacIntoMemory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Both channels of the tone, 44.1 kHz to 192 kHz, in the loader's five-second blocks, one
// converter per channel as the chain has them.
template <typename Make>
void convertTone(benchmark::State& state, Make make)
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
            auto converter = make(block);
            std::vector<double> out(std::size_t(converter->maxOutput()));
            for (std::size_t at = 0; at < total; at += std::size_t(block)) {
                const std::int64_t n = std::min<std::int64_t>(block, std::int64_t(total - at));
                benchmark::DoNotOptimize(converter->process(plane + at, n, out.data(), converter->maxOutput()));
            }
            benchmark::DoNotOptimize(converter->flush(out.data(), converter->maxOutput()));
        }
    }
}

// The SoX-style converter with a device's default settings (33 bits, 99.5 % pass band,
// intermediate phase): compared with sox given the same rate options.
void BM_RateConvert192(benchmark::State& state)
{
    convertTone(state, [](std::int64_t block) {
        return RateConverter::createSox(44100, 192000, std::uint64_t(block), SoxRateSettings{99.5, 30000, 100.0, 66});
    });
}
BENCHMARK(BM_RateConvert192)->Unit(benchmark::kMillisecond);

// The same resampler at sox's own "very high" quality (28 bits, its default pass band, linear
// phase): compared with a plain "sox rate -v".
void BM_RateConvert192VeryHigh(benchmark::State& state)
{
    struct Converter {
        std::unique_ptr<Platform::SoxrResampler> resampler;
        std::int64_t capacity;
        std::int64_t maxOutput() const { return capacity; }
        std::int64_t process(const double* in, std::int64_t n, double* out, std::int64_t room)
        {
            return std::int64_t(resampler->process(in, std::size_t(n), out, std::size_t(room)));
        }
        std::int64_t flush(double* out, std::int64_t room) { return std::int64_t(resampler->flush(out, std::size_t(room))); }
    };
    convertTone(state, [](std::int64_t block) {
        Platform::SoxrSettings settings;
        settings.inputRate = 44100;
        settings.outputRate = 192000;
        settings.passbandEnd = 0.911328;  // what libsoxr's own very-high recipe gives
        settings.precision = 28;
        settings.phaseResponse = 50;
        // Room for a block's output and the resampler's whole tail.
        return std::make_unique<Converter>(Converter{std::make_unique<Platform::SoxrResampler>(settings), block * 5 + 1000000});
    });
}
BENCHMARK(BM_RateConvert192VeryHigh)->Unit(benchmark::kMillisecond);

// The reference for our FLAC decoder: libFLAC's own stream decoder in this process, MD5
// checking off as ours has it, its samples interleaved into the same kind of 32-bit buffer
// (reused per block), or with `track` into consecutive memory holding the whole track, as
// loading a slot writes it. (flac -d also checks the MD5 and writes a file;
// compare-decoders.sh keeps it as a second line.)
void libFlacDecode(benchmark::State& state, std::int32_t* track = nullptr, std::size_t trackFrames = 0)
{
    struct Sink {
        std::vector<std::int32_t> buffer;
        std::int32_t* track = nullptr;
        std::size_t trackFrames = 0;
        std::size_t at = 0;
        std::int64_t frames = 0;
    } sink;
    sink.track = track;
    sink.trackFrames = trackFrames;
    const std::string path = benchFolder() + "/tone.flac";
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const planes[],
                    void* data) -> FLAC__StreamDecoderWriteStatus {
        auto& out = *static_cast<Sink*>(data);
        const std::size_t n = frame->header.blocksize, channels = frame->header.channels;
        std::int32_t* to = nullptr;
        if (out.track) {
            if (out.at + n > out.trackFrames)
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            to = out.track + out.at * channels;
            out.at += n;
        } else {
            if (out.buffer.size() < n * channels)
                out.buffer.resize(n * channels);
            to = out.buffer.data();
        }
        if (channels == 2) {
            for (std::size_t i = 0; i < n; ++i) {
                to[2 * i] = planes[0][i];
                to[2 * i + 1] = planes[1][i];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < channels; ++c)
                    to[i * channels + c] = planes[c][i];
        }
        out.frames += std::int64_t(n);
        benchmark::DoNotOptimize(to);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    for (auto _ : state) {
        sink.at = 0;
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(decoder, false);
        if (FLAC__stream_decoder_init_file(decoder, path.c_str(), write, nullptr, error, &sink) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            FLAC__stream_decoder_delete(decoder);
            state.SkipWithError("cannot open");
            return;
        }
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
        FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);
    }
    state.counters["frames/s"] = benchmark::Counter(double(sink.frames), benchmark::Counter::kIsRate);
}

void BM_LibFlacDecode(benchmark::State& state)
{
    libFlacDecode(state);
}
BENCHMARK(BM_LibFlacDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same writing the whole track into memory: the like-for-like reference for loading a
// slot, which also writes every frame to memory once.
void BM_LibFlacDecodeIntoMemory(benchmark::State& state)
{
    TrackMemory memory;
    if (!memory.words()) {
        state.SkipWithError("no memory");
        return;
    }
    libFlacDecode(state, memory.words(), TrackMemory::stereoFrames());
}
BENCHMARK(BM_LibFlacDecodeIntoMemory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The reference for BM_RateConvert192: libsoxr called directly with the settings that
// device filter gives it (33 bits, pass band to 0.995, stop band from 1.0, phase 66), in the
// same blocks, one resampler per channel.
void BM_LibSoxrConvert192(benchmark::State& state)
{
    struct Converter {
        soxr_t handle = nullptr;
        std::int64_t capacity = 0;
        ~Converter() { soxr_delete(handle); }
        std::int64_t maxOutput() const { return capacity; }
        std::int64_t process(const double* in, std::int64_t n, double* out, std::int64_t room)
        {
            std::size_t consumed = 0, written = 0;
            while (written < std::size_t(room)) {
                std::size_t inDone = 0, outDone = 0;
                soxr_process(handle, in + consumed, std::size_t(n) - consumed, &inDone, out + written,
                             std::size_t(room) - written, &outDone);
                consumed += inDone;
                written += outDone;
                if (outDone == 0 && (inDone == 0 || consumed >= std::size_t(n))) break;
            }
            return std::int64_t(written);
        }
        std::int64_t flush(double* out, std::int64_t room)
        {
            std::size_t written = 0;
            while (written < std::size_t(room)) {
                std::size_t outDone = 0;
                soxr_process(handle, nullptr, 0, nullptr, out + written, std::size_t(room) - written, &outDone);
                if (outDone == 0) break;
                written += outDone;
            }
            return std::int64_t(written);
        }
    };
    convertTone(state, [](std::int64_t block) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        quality.precision = 33;
        quality.passband_end = 0.995;
        quality.stopband_begin = 1.0;
        quality.phase_response = 66;
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        auto converter = std::make_unique<Converter>();
        converter->handle = soxr_create(44100, 192000, 1, &error, &io, &quality, &runtime);
        // The same room as the chain gives a block: its output plus the filter's tail.
        converter->capacity = block * 5 + 1000000;
        return converter;
    });
}
BENCHMARK(BM_LibSoxrConvert192)->Unit(benchmark::kMillisecond);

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
        loader->startLoading({&buffer, &size, capacity, &target, &loaded, &slotState, &position, &end, 0, nullptr, nullptr, {}});
        loader->setHold(false);
        loader->taskFinished.wait();
        benchmark::DoNotOptimize(loaded.load());
        loader.reset();
    }
    if (buffer)
        ::munmap(buffer, size);
}
BENCHMARK(BM_LoadFlacIntoSlot)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The path to a track's first sample on a cheap file (16-bit stereo tone, about 0.4 Mb/s,
// where the fixed cost per track weighs most), as the output engine takes it: the source made
// and opened (open, folder cover look-up, fitting to the device), the chain set up (with the
// waveform the engine always asks for), then the loading run until the slot holds its first
// frames. Beside it libFLAC alone: a decoder made, opened, its metadata read and its first
// frame decoded. The two in turn, CVL_BENCH_FIRST_REPEAT times (41); medians in ms, the
// ratio ours / libFLAC, and the median of each of our phases (open_ms, chain_ms, first_ms,
// from the run's start to the first frames in the slot).
std::string cheapFlac()
{
    static const std::string path = [] {
        const std::string flac = benchFolder() + "/cheap.flac";
        if (!std::filesystem::exists(flac)) {
            const std::string wav = benchFolder() + "/cheap.wav";
            const int status = std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + wav + "' synth 60 sine 440 sine 1000 vol 0.5 && "
                                            "flac -s -f '" + wav + "' -o '" + flac + "' 2>/dev/null")
                                               .c_str());
            (void)status;
        }
        return flac;
    }();
    return path;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_FlacFirstSample(benchmark::State& state)
{
    const std::string path = cheapFlac();
    const std::string location = "file://" + path;
    const char* given = std::getenv("CVL_BENCH_FIRST_REPEAT");
    const int repeat = given ? std::atoi(given) : 41;
    AudioDeviceDescription device;
    const std::uint64_t capacity = 64ull * 1024 * 1024;
    std::uint8_t* buffer = nullptr;
    std::uint64_t size = 0;
    // Ours, as the output engine loads a slot; false when the file does not load.
    std::vector<double> opens, chains, firsts, ours, theirs;
    auto oursSide = [&] {
        const auto start = std::chrono::steady_clock::now();
        auto loader = AudioFileLoader::create(location, 2, device, "", "");
        if (!loader)
            return false;
        const double opened = msSince(start);
        loader->waveformRequested = true;
        loader->waveform = std::make_shared<std::vector<std::pair<double, double>>>(10000);
        loader->outputFormat = StreamFormat::makePcm(44100, 2, 32, 24, false, 0);
        loader->integerOutput = true;
        loader->prepareConversion();
        loader->setupMqa(false);
        loader->prepareProcessing(nullptr, false);
        const double chained = msSince(start);
        std::atomic<std::int64_t> target{0}, loaded{0};
        std::atomic<std::uint32_t> slotState{0};
        std::int64_t position = 0, end = 0;
        loader->startLoading({&buffer, &size, capacity, &target, &loaded, &slotState, &position, &end, 0, nullptr, nullptr, {}});
        loader->setHold(false);
        while (loaded.load() == 0 && (slotState.load() & SlotLoading))
            std::this_thread::yield();
        const double first = msSince(start);
        opens.push_back(opened);
        chains.push_back(chained - opened);
        firsts.push_back(first - chained);
        ours.push_back(first);
        const bool ok = loaded.load() > 0;
        // The run stops here: the slot and its counters are this call's.
        loader->close();
        return ok;
    };
    auto libFlacSide = [&] {
        auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const planes[],
                        void*) -> FLAC__StreamDecoderWriteStatus {
            benchmark::DoNotOptimize(planes[0][0]);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
        const auto start = std::chrono::steady_clock::now();
        FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
        FLAC__stream_decoder_set_md5_checking(decoder, false);
        const bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), write, nullptr, error, nullptr) ==
                            FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                        FLAC__stream_decoder_process_until_end_of_metadata(decoder) &&
                        FLAC__stream_decoder_process_single(decoder);
        theirs.push_back(msSince(start));
        FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);
        return ok;
    };
    for (auto _ : state) {
        for (int r = 0; r < repeat; ++r) {
            const bool ok = r % 2 == 0 ? oursSide() && libFlacSide() : libFlacSide() && oursSide();
            if (!ok) {
                state.SkipWithError("cannot load");
                return;
            }
        }
        state.SetIterationTime(medianOf(ours) / 1000);
    }
    state.counters["ours_ms"] = medianOf(ours);
    state.counters["libflac_ms"] = medianOf(theirs);
    state.counters["ratio"] = medianOf(ours) / std::max(medianOf(theirs), 1e-9);
    state.counters["open_ms"] = medianOf(opens);
    state.counters["chain_ms"] = medianOf(chains);
    state.counters["first_ms"] = medianOf(firsts);
    if (buffer)
        ::munmap(buffer, size);
}
BENCHMARK(BM_FlacFirstSample)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
