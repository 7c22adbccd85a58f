// SPDX-License-Identifier: GPL-3.0-or-later
// Picture conversion throughput: a large cover scaled to 600 pixels, and a six-cover
// mosaic. compareImages.sh runs libvips' own thumbnailer on the same kind of input.

#include "foundation/images/ImageConversion.h"
#include "platform/vips/VipsPicture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using Corvelane::Platform::VipsPicture;
using namespace Corvelane::Util;

namespace {

// A picture with detail everywhere (a solid one would flatter the codec).
ImageBytes detailedJpeg(int width, int height)
{
    auto canvas = VipsPicture::canvas(width, height, 20, 20, 20);
    const int step = std::max(1, width / 24);
    for (int x = 0; x + step <= width; x += step) {
        const auto stripe = VipsPicture::canvas(step / 2 + 1, height, (x * 7) % 256, (x * 13) % 256, (x * 29) % 256);
        canvas = canvas.withInserted(stripe, x, 0);
    }
    return canvas.encodeJpeg(90);
}

void ScaleCoverTo600(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const auto input = detailedJpeg(side, side);
    for (auto _ : state) {
        auto data = input;
        scaleImageData(data, 600, 0.8f);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(ScaleCoverTo600)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

void MosaicOfSixCovers(benchmark::State& state)
{
    std::vector<SharedImageBytes> covers;
    for (int i = 0; i < 6; ++i)
        covers.push_back(std::make_shared<const ImageBytes>(detailedJpeg(1000 + 100 * i, 1000 + 100 * i)));
    for (auto _ : state) {
        SharedImageBytes result;
        coverMosaicImageData(result, covers, 600, 400, 0.9f);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(MosaicOfSixCovers)->Unit(benchmark::kMillisecond);

void PlaylistBanner(benchmark::State& state)
{
    const auto input = detailedJpeg(2400, 2400);
    for (auto _ : state)
        benchmark::DoNotOptimize(playlistBannerImageData(input));
}
BENCHMARK(PlaylistBanner)->Unit(benchmark::kMillisecond);

// The picture named by $CVL_BENCH_IMAGE, so the compare scripts can time the reference tool
// on the very same file; empty (and the benchmark skipped) without one.
ImageBytes benchFile(benchmark::State& state)
{
    const char* path = std::getenv("CVL_BENCH_IMAGE");
    if (!path) {
        state.SkipWithError("CVL_BENCH_IMAGE not set");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return ImageBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ScaleFileTo600(benchmark::State& state)
{
    const ImageBytes input = benchFile(state);
    if (input.empty()) return;
    for (auto _ : state) {
        auto data = input;
        scaleImageData(data, 600, 0.8f);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(ScaleFileTo600)->Unit(benchmark::kMillisecond);

// A large cover fitted within 2000 pixels at Q85, as a playlist picture is stored.
void MaxSizeFileTo2000(benchmark::State& state)
{
    const ImageBytes input = benchFile(state);
    if (input.empty()) return;
    for (auto _ : state) benchmark::DoNotOptimize(maxSizeJpegData(input, 2000, 0.85f));
}
BENCHMARK(MaxSizeFileTo2000)->Unit(benchmark::kMillisecond);

}  // namespace
