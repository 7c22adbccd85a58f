// SPDX-License-Identifier: GPL-3.0-or-later
// DSD decoding throughput: DST frames decoded to raw DSD (and on to PCM), and our DSD-to-PCM
// conversion (route 0) of DSD64 and DSD128 files. The files are made here into
// $CVL_BENCH_DIR when set (compare-dsd.sh times ffmpeg on the same ones): a DST DSDIFF file
// from the tests' encoder, DSF files through wavpack and wvunpack.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/loaders/AudioFileDSDIFFLoader.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/source/AudioFileLoader.h"
#include "audio/source/DsdAudioFileLoader.h"
#include "tests/support/DstEncoder.h"

using namespace Corvelane::Audio;

namespace {

// Length of the generated tone. As a double it keeps the byte count in tone() in floating point
// until the final cast.
constexpr double Seconds = 10;

// A 1 kHz tone at half modulation on both channels, through a second-order sigma-delta loop.
std::vector<std::uint8_t> tone(std::uint32_t rate)
{
    // Bytes for one channel, eight samples to a byte: at 2822400 Hz, 10 * 2822400 / 8 = 3528000,
    // so the stereo buffer holds 7056000.
    const std::size_t bytes = std::size_t(Seconds * rate / 8);
    std::vector<std::uint8_t> raw(bytes * 2, 0);
    double i1 = 0, i2 = 0;
    for (std::size_t n = 0; n < bytes * 8; ++n) {
        const double x = 0.5 * std::sin(2 * M_PI * 1000.0 * double(n) / rate);
        // The output is the sign of the second integrator as the previous sample left it, fed back
        // into both integrators. At n = 0, x is 0 and y is 1, so i1 becomes -1 and i2 becomes -2,
        // which makes the next output -1.
        const double y = i2 >= 0 ? 1.0 : -1.0;
        i1 += x - y;
        i2 += i1 - y;
        // Only ones are written, as the buffer starts zeroed. The earliest sample takes the top
        // bit and channels alternate by byte: sample 9 is mask 0x40 in byte 1 of each channel, at
        // raw[2] and raw[3].
        if (y > 0)
            for (std::size_t c = 0; c < 2; ++c)
                raw[(n / 8) * 2 + c] |= std::uint8_t(0x80 >> (n % 8));
    }
    return raw;
}

void write(const std::string& path, const std::vector<std::uint8_t>& data)
{
    // The temporary stream closes at the end of this statement, so the data is flushed before
    // wavpack is started on the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::string benchFolder()
{
    // Runs once per process, at the first call, however often the benchmark library re-enters a
    // function to settle its iteration count.
    static const std::string folder = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "cvl-bench-dsd";
        if (const char* given = std::getenv("CVL_BENCH_DIR"))
            dir = given;
        std::filesystem::create_directories(dir);
        // The tests' encoder's own filter order (16), and the longest filters a frame may have.
        for (const int order : {16, 128}) {
            // An existing file is kept as it is, so after a change to tone() or the encoder
            // options the old ones must be deleted to take effect.
            const std::string name = order == 16 ? "dst64.dff" : "dst64-order128.dff";
            if (std::filesystem::exists(dir / name))
                continue;
            Corvelane::Testing::DstEncoderOptions options;
            options.order = order;
            const auto raw = tone(2822400);
            write((dir / name).string(),
                  Corvelane::Testing::dstDsdiffFile(Corvelane::Testing::encodeDstFrames(raw, 2, 64, options), 2, 2822400));
        }
        for (const int multiple : {64, 128}) {
            // The .dsf is the last product of the chain, so a leftover .raw or .wv alone does not
            // prevent a new attempt.
            const std::string base = (dir / ("tone" + std::to_string(multiple))).string();
            if (std::filesystem::exists(base + ".dsf"))
                continue;
            const std::uint32_t rate = std::uint32_t(multiple) * 44100;
            write(base + ".raw", tone(rate));
            // The raw input has no header, so its rate, one bit per sample and two channels are
            // given here.
            const std::string command = "wavpack -q -y --raw-pcm=" + std::to_string(rate) + ",1,2 '" + base + ".raw' -o '" +
                                        base + ".wv' && wvunpack -q -y --dsf '" + base + ".wv' -o '" + base + ".dsf'";
            if (std::system(command.c_str()) != 0)
                std::abort();
        }
        return dir.string();
    }();
    return folder;
}

std::string url(const std::string& name)
{
    return "file://" + benchFolder() + "/" + name;
}

AudioDeviceDescription pcmDevice(std::vector<std::uint32_t> rates)
{
    AudioDeviceDescription d;
    d.name = d.modelName = "Bench DAC";
    d.uid = d.modelUid = "bench:dsd";
    d.channelCount = 2;
    d.channelBitmap = 3;
    d.channelMap = {0, 1};
    // The parameter is empty after this move, so the loop below reads the rates from the device.
    d.sampleRates = std::move(rates);
    OutputStreamInfo stream;
    stream.channelCount = 2;
    for (auto rate : d.sampleRates)
        stream.virtualFormats.push_back(StreamFormat::makePcm(rate, 2, 32, 24, false, StreamFormat::nonMixable));
    stream.physicalFormats = stream.virtualFormats;
    d.streams.push_back(stream);
    return d;
}

void decodeDst(benchmark::State& state, const std::string& name)
{
    // Resolved before the timed loop, because the first call may have to generate the files.
    const std::string location = url(name);
    std::vector<std::uint8_t> buffer(65536 * 2);
    for (auto _ : state) {
        // A new loader for each iteration starts again at the first frame, and puts opening the
        // file inside the measured time.
        AudioFileDSDIFFLoader leaf(location, 2, "", false);
        if (!leaf.open(location))
            state.SkipWithError("cannot open");
        std::int64_t total = 0;
        for (std::int64_t got; (got = leaf.readRawDsd(buffer.data(), 65536, 0)) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
}
void BM_DecodeDst(benchmark::State& state) { decodeDst(state, "dst64.dff"); }
void BM_DecodeDstOrder128(benchmark::State& state) { decodeDst(state, "dst64-order128.dff"); }
BENCHMARK(BM_DecodeDst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDstOrder128)->Unit(benchmark::kMillisecond)->UseRealTime();

// DSD64 to 352800 Hz is a division by 8 (2822400 / 352800), DSD128 to the same rate one by 16. The
// second list adds 705600, which brings DSD128 back to 8.
constexpr std::uint32_t UpTo352k[] = {44100, 88200, 176400, 352800};
constexpr std::uint32_t UpTo705k[] = {44100, 88200, 176400, 352800, 705600};

// Reads a whole file through the factory to PCM at the highest rate the device has.
template <std::size_t N>
void readToPcm(benchmark::State& state, const std::string& name, const std::uint32_t (&rates)[N])
{
    const std::string location = url(name);
    std::vector<double> left(8192), right(8192);
    double* buffers[2] = {left.data(), right.data()};
    for (auto _ : state) {
        auto loader = AudioFileLoader::create(location, 2, pcmDevice({rates, rates + N}), "", "");
        if (!loader || !loader->prepareConversion()) {
            state.SkipWithError("cannot open");
            break;
        }
        std::int32_t status = 0;
        std::int64_t total = 0;
        while (status == 0) {
            // Frames delivered together with a non-zero status are still counted, since the loop
            // tests the status only afterwards.
            const std::int64_t got = loader->readPlanar(buffers, 8192, status);
            if (got < 0)
                break;
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
}

// Same tone and target rate as BM_Route0Dsd64, but from DST frames, so the two times can be set
// side by side.
void BM_DstToPcm(benchmark::State& state) { readToPcm(state, "dst64.dff", UpTo352k); }
void BM_Route0Dsd64(benchmark::State& state) { readToPcm(state, "tone64.dsf", UpTo352k); }
void BM_Route0Dsd128(benchmark::State& state) { readToPcm(state, "tone128.dsf", UpTo352k); }
// DSD128 to a rate an eighth of its own, the rate ffmpeg decodes it to.
void BM_Route0Dsd128To705k(benchmark::State& state) { readToPcm(state, "tone128.dsf", UpTo705k); }
BENCHMARK(BM_DstToPcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Route0Dsd64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Route0Dsd128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Route0Dsd128To705k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
